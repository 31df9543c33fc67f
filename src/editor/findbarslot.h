#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// The place above an editor pane's text where its find bar shows. A bar moves in from
// the top edge while it fades in, and leaves the same way before it is deleted: the
// slot is as tall as the part of the bar that shows, and the bar sits at its bottom.
// While no bar is in it, the slot is hidden. Main thread only.
class FindBarSlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 150;

    explicit FindBarSlot(QWidget* parent = nullptr);
    ~FindBarSlot() override;

    // The bar shown or coming in; null while none is or while one leaves.
    QWidget* bar() const { return m_bar; }
    // Takes the bar (the slot becomes its parent) and moves it in. A bar still leaving
    // goes at once.
    void present(QWidget* bar);
    // Moves the bar out, then deletes it.
    void dismiss();
    bool isAnimating() const;

    // As tall as the part of the bar that shows; it may be squeezed to nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int barHeight() const;
    int shownHeight() const;
    void updateHeight();
    void placeBar();
    void animate(bool in);
    void finishAnimation();
    void removeLeavingBar();

    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_leaving;
    // The shown part of the bar, 0 to 1.
    qreal m_reveal = 0;
    bool m_comingIn = false;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QGraphicsOpacityEffect> m_opacity;
};
