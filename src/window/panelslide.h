#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// Shows or hides one side panel of the window: its slot and the resize handle beside
// it. At once, or sliding the slot's width in from (or out to) its edge of the window
// while fading it, over 0.2 s ease-in-out. Either way it ends in the same state: a
// shown slot at the panel's width with no effect on it, or a hidden slot and handle.
// A change while a slide runs starts from where the slide stands. A shown panel whose
// width is 0 (no room for it) stays hidden, handle included.
class PanelSlide : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMilliseconds = 200;

    // width gives the panel's width when shown.
    PanelSlide(QWidget* slot, QWidget* handle, std::function<int()> width, QObject* parent = nullptr);

    void setShown(bool shown, bool animated);
    bool isSliding() const;
    // The slide's end state, at once (nothing while no slide runs).
    void finish();
    // The panel's width may have changed: a settled panel takes it (a running slide
    // reaches it at its end).
    void refresh();

private:
    void settle();

    QPointer<QWidget> m_slot;
    QPointer<QWidget> m_handle;
    std::function<int()> m_width;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QGraphicsOpacityEffect> m_fade;
    bool m_shown = true;
};
