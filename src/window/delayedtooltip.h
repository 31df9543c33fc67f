#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

// The delayed hover tooltip of the toolbar, status bar and window controls: shown once
// the pointer has rested 2.0 s on the control, hidden as soon as it leaves; a quick pass
// over several controls shows none. The text (already localised) is also the control's
// accessible description. An empty text never shows. Attach with DelayedTooltip::tip().
// A press or key press, a menu or other popup opening, and the control's window hiding,
// closing, moving, changing state or losing activation also hide it (and cancel a
// pending one): a tooltip never stays on screen without its control under the pointer.
class DelayedTooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int delayMs = 2000;

    // Attaches (or re-texts) the tooltip of a widget; gives the widget.
    static QWidget* tip(QWidget* widget, const QString& text);
    // The tooltip attached to a widget; null when none.
    static DelayedTooltip* of(QWidget* widget);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool isVisible() const;
    bool isPending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DelayedTooltip(QWidget* widget, const QString& text);
    void show();
    void hide();
    // Cancels a pending tooltip and hides a shown one.
    void dismiss();
    // While a tooltip is pending or shown, every event of the application passes this
    // object, so that the gestures that end it are seen wherever they land.
    void watchApplication(bool on);
    bool endsTooltip(QObject* watched, QEvent* event) const;

    QWidget* m_widget = nullptr;
    QString m_text;
    QTimer* m_pending = nullptr;
    QPointer<QLabel> m_popup;
    bool m_watching = false;
};
