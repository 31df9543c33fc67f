#pragma once

#include <QObject>
#include <Qt>
#include <functional>
#include <optional>

// The application's key monitor: an application event filter that takes a few keys in
// every window before the menus and shortcuts see them. Each key is matched with its
// exact set of modifiers, so Ctrl+Alt+N passes on to the menus (New Template) and only
// Ctrl+N is New Document:
//   Ctrl+W            close the active tab (closeActiveTabOrWindow)
//   Ctrl+Shift+W      close the key window
//   Ctrl+N            New Document
//   Ctrl+O            Open (openDocument)
//   Ctrl++ or Ctrl+=  text size up (to 30 at most)
//   Ctrl+-            text size down (to 10 at least)
// Keys typed while a modal dialog is up are left to the dialog. The menus' other keys
// (AppMenuShortcuts) go to the menus even when a text field would take them for one of
// its own bindings.
class KeyMonitor : public QObject {
    Q_OBJECT
public:
    enum class Action { closeTab, closeWindow, newDocument, openDocument, textBigger, textSmaller };

    // The action of a key with its modifiers (the keypad flag is ignored); none for
    // every other combination.
    static std::optional<Action> match(int key, Qt::KeyboardModifiers modifiers);

    // Whether a key with its modifiers is one of the menus' shortcuts. Text fields do
    // not get to claim these keys for their own bindings.
    static bool isMenuShortcut(int key, Qt::KeyboardModifiers modifiers);

    // `perform` runs each matched action.
    explicit KeyMonitor(std::function<void(Action)> perform, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(Action)> m_perform;
};
