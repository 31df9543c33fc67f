/*
 * Numbers top-level windows and reports to a child widget's owner which window hosts it. The
 * number is kept as a property on the window object itself, so it lasts exactly as long as that
 * object.
 */
#include "windowidentity.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace WindowIdentity {

WindowID of(QWidget* topLevel)
{
    // Counting starts at 1 and only goes up, so 0 is never handed out.
    static WindowID next = 1;
    constexpr const char* property = "quillmereWindowID";
    const QVariant existing = topLevel->property(property);
    if (existing.isValid())
        return existing.toULongLong();
    const WindowID id = next++;
    topLevel->setProperty(property, QVariant::fromValue<quint64>(id));
    return id;
}

} // namespace WindowIdentity

WindowIdentityProbe::WindowIdentityProbe(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

void WindowIdentityProbe::publishWindow()
{
    QPointer<WindowIdentityProbe> guard(this);
    // Window and visibility are read when the timer fires, not when the event came: a hide and
    // show within one turn give two reports, both with the final state.
    QTimer::singleShot(0, this, [guard] {
        if (!guard || !guard->onWindowChange)
            return;
        QWidget* top = guard->window();
        // A widget without a parent is its own window(), which counts here as having none.
        const bool inWindow = top != guard.data() && top->isVisible();
        guard->onWindowChange(inWindow ? top : nullptr);
    });
}

bool WindowIdentityProbe::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide: publishWindow(); break;
    default: break;
    }
    return QWidget::event(event);
}
