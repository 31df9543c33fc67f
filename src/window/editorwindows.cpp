/*
 * Keeps weak pointers to the editor windows in two lists, one in the order they were added and one
 * with the latest activation first. Lookups skip entries whose window is gone. Commands find their
 * target through the activation list, so it depends on noteActivated being called.
 */
#include "editorwindows.h"

#include "mainwindow.h"

#include <QApplication>

EditorWindows& EditorWindows::shared()
{
    // Never deleted, so it stays usable while static objects are destroyed at exit.
    static EditorWindows* registry = new EditorWindows;
    return *registry;
}

EditorWindows::EditorWindows() = default;

QList<MainWindow*> EditorWindows::windows() const
{
    QList<MainWindow*> out;
    for (const QPointer<MainWindow>& w : m_windows)
        if (w)
            out.append(w);
    return out;
}

QList<MainWindow*> EditorWindows::visibleWindows() const
{
    QList<MainWindow*> out;
    for (MainWindow* w : windows())
        if (w->isVisible())
            out.append(w);
    return out;
}

MainWindow* EditorWindows::lastActive() const
{
    for (const QPointer<MainWindow>& w : m_activation)
        if (w && w->isVisible())
            return w;
    return nullptr;
}

MainWindow* EditorWindows::frontmost() const
{
    // With a dialog active the cast gives null, and the choice falls to the last active visible
    // window, then the visible one added last.
    if (auto* key = qobject_cast<MainWindow*>(QApplication::activeWindow()); key && m_windows.contains(key))
        return key;
    if (MainWindow* last = lastActive())
        return last;
    const QList<MainWindow*> visible = visibleWindows();
    return visible.isEmpty() ? nullptr : visible.last();
}

CommandRouting::State EditorWindows::routingState() const
{
    CommandRouting::State state;
    if (QWidget* key = QApplication::activeWindow())
        state.keyWindow = WindowIdentity::of(key);
    if (MainWindow* last = lastActive())
        state.lastActiveEditorWindow = WindowIdentity::of(last);
    for (MainWindow* w : visibleWindows())
        state.editorWindows.append(WindowIdentity::of(w));
    return state;
}

void EditorWindows::add(MainWindow* window)
{
    if (!m_windows.contains(window))
        m_windows.append(window);
}

void EditorWindows::remove(MainWindow* window)
{
    m_windows.removeAll(window);
    m_activation.removeAll(window);
    // Also drops entries whose windows were destroyed without a call to remove.
    m_windows.removeAll(nullptr);
    m_activation.removeAll(nullptr);
}

void EditorWindows::noteActivated(MainWindow* window)
{
    // Removing first keeps one entry per window: activating A, B, A leaves A, B.
    m_activation.removeAll(window);
    m_activation.prepend(window);
}
