#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QToolButton>

class QStyleOptionToolButton;

// A flat tool button of the status bar: in every state (at rest, hovered, pressed) it
// draws only its icon and label as the style lays them out, never a frame or plate, the
// label in its label colour; it has no background of its own. Its size is the style's
// label box, 3 pixels wider and 3 taller.
//
// This is the look a style sheet "QToolButton { color: …; border: none; background:
// transparent; }" gives, without a style sheet: one makes every button under it polish,
// measure and paint through the style sheet's style, which costs a good part of the
// status bar's making and of each of its paints. Main thread only.
class StatusStripButton : public QToolButton {
    Q_OBJECT
public:
    explicit StatusStripButton(QWidget* parent = nullptr);

    // The colour of the label (the palette's text roles); the palette's background roles
    // are transparent.
    void setLabelColor(const QColor& color);
    QColor labelColor() const { return m_labelColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The size hint the button would have with another text.
    QSize sizeHintFor(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label box of an option's icon and text, 3 pixels wider and taller.
    static QSize measure(const QStyleOptionToolButton& option);

    QColor m_labelColor;
    // The last size worked out and what it was worked out for.
    mutable QSize m_sizeHint;
    mutable QString m_sizeText;
    mutable QFont m_sizeFont;
    mutable QSize m_sizeIcon;
    mutable int m_sizeStyle = -1;
};
