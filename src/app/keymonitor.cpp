#include "keymonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSet>

#include "window/appmenushortcuts.h"
#include <QWidget>

std::optional<KeyMonitor::Action> KeyMonitor::match(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_W:
        if (ctrl)
            return Action::closeTab;
        if (ctrlShift)
            return Action::closeWindow;
        return std::nullopt;
    case Qt::Key_N: return ctrl ? std::optional(Action::newDocument) : std::nullopt;
    case Qt::Key_O: return ctrl ? std::optional(Action::openDocument) : std::nullopt;
    // "+" needs Shift on many layouts; Ctrl+= is the same key without it.
    case Qt::Key_Plus: return ctrl || ctrlShift ? std::optional(Action::textBigger) : std::nullopt;
    case Qt::Key_Equal: return ctrl ? std::optional(Action::textBigger) : std::nullopt;
    case Qt::Key_Minus: return ctrl ? std::optional(Action::textSmaller) : std::nullopt;
    default: return std::nullopt;
    }
}

bool KeyMonitor::isMenuShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    static const QSet<QKeyCombination> menuKeys = [] {
        QSet<QKeyCombination> keys;
        for (const AppMenuShortcuts::Spec& row : AppMenuShortcuts::all())
            for (const QKeySequence& sequence : AppMenuShortcuts::keySequences(row.commandID))
                keys.insert(sequence[0]);
        return keys;
    }();
    return menuKeys.contains(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
}

KeyMonitor::KeyMonitor(std::function<void(Action)> perform, QObject* parent)
    : QObject(parent)
    , m_perform(std::move(perform))
{
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Only events on their way to a widget or window; each key reaches the filter once
    // per object it is sent to, and only the first one of these (the focus object) acts.
    if (!watched->isWidgetType() && !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    if (QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<Action> action = match(key->key(), key->modifiers());
    if (!action) {
        // The menus' keys win over a text field's own bindings (Ctrl+K deletes to the
        // end of the line in X11 text fields): the field does not get to claim them.
        if (type == QEvent::ShortcutOverride && isMenuShortcut(key->key(), key->modifiers())) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::ShortcutOverride) {
        // Keep the menus' shortcuts from taking the key: it comes back as a key press.
        event->accept();
        return true;
    }
    if (key->isAutoRepeat() && (*action == Action::closeTab || *action == Action::closeWindow))
        return true;
    m_perform(*action);
    return true;
}
