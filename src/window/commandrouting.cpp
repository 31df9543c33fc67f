/*
 * Decides whether a window's root acts on a posted command. The command's name gives a route and
 * the user info may give a target window; shouldHandle weighs both against the receiver and the
 * present state of the windows. Nothing but the route table is kept here, so the answer depends on
 * the arguments alone, and roots that ask with the same state judge by the same facts.
 */
#include "commandrouting.h"

#include "foundation/commandbus.h"

#include <QHash>

namespace CommandRouting {

namespace {

const QHash<QString, Route>& routes()
{
    using namespace CommandNames;
    // Filled on the first call. A name belongs in one list only: a second insert would replace the
    // route given by the first.
    static const QHash<QString, Route> table = [] {
        QHash<QString, Route> t;
        for (const QString& name : {newDocument, newTemplate, openDocument, openRecentDocument, saveDocument,
                                    saveDocumentAs, saveAsTemplate, exportHTML, exportPDF, exportDOCX, closeKeyWindow})
            t.insert(name, Route::windowScoped);
        for (const QString& name :
             {closeActiveTabOrWindow, openQuickSwitcher, openGlobalSearch, openCommandPalette, toggleSidebarKeyWindow,
              toggleInspectorKeyWindow, openActionPalette, openSkillBrowser, openFindBar})
            t.insert(name, Route::keyWindowOnly);
        for (const QString& name : {newWindow, openVault, openRecentVault, createVaultNote, createVaultFolder,
                                    mirrorActiveVault, openTemplateBrowser, openRepositoryBrowser, cloneRepository,
                                    pullExternalRepository, pushExternalRepository, openJumpToLine, formatBold,
                                    formatItalic, formatCode, formatHeading1, formatHeading2, formatHeading3})
            t.insert(name, Route::oneWindow);
        t.insert(openPreferences, Route::everyWindow);
        t.insert(openFileFromOS, Route::files);
        t.insert(dropFileInEditorWindow, Route::files);
        return t;
    }();
    return table;
}

// The key window need not be an editor window, so an id counts only if it is among the open editor
// windows.
bool isEditorWindow(const State& state, std::optional<WindowID> window)
{
    return window && state.editorWindows.contains(*window);
}

} // namespace

Route routeOf(const QString& name)
{
    // A name missing from the table is not an error: it becomes unrouted, which shouldHandle
    // refuses for every receiver.
    return routes().value(name, Route::unrouted);
}

QList<QString> commandNames()
{
    QList<QString> names = routes().keys();
    // A hash returns its keys in no fixed order; sorting makes the list the same each time.
    names.sort();
    return names;
}

std::optional<WindowID> targetOf(const QVariantMap& userInfo)
{
    const auto found = userInfo.constFind(CommandNames::targetWindowIDKey);
    if (found == userInfo.constEnd())
        return std::nullopt;
    // Only whole-number types are taken: a string "5" would convert too, but is refused. A refused
    // value, like an id of 0, counts as no target, so the command is then routed as if none had
    // been given.
    switch (found->typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Int: {
        bool ok = false;
        const qulonglong id = found->toULongLong(&ok);
        if (ok && id != 0)
            return WindowID(id);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// With editor windows 3 and 5 open and the key window neither of them, a last active window of 5
// gives 5. If none was last active the answer is none, since with two open there is no single one
// to fall back on.
std::optional<WindowID> oneWindow(const State& state)
{
    if (isEditorWindow(state, state.keyWindow))
        return state.keyWindow;
    if (isEditorWindow(state, state.lastActiveEditorWindow))
        return state.lastActiveEditorWindow;
    if (state.editorWindows.size() == 1)
        return state.editorWindows.first();
    return std::nullopt;
}

bool shouldHandle(Route route, std::optional<WindowID> target, const Receiver& receiver, const State& state)
{
    switch (route) {
    case Route::unrouted: return false;
    case Route::everyWindow: return true;
    // A target in the post is ignored here: the key window alone decides.
    case Route::keyWindowOnly: return state.keyWindow && *state.keyWindow == receiver.window;
    case Route::files:
        // Without a target, every receiver that asks is told yes; with one, files are routed like
        // the two cases below.
        if (!target)
            return true;
        [[fallthrough]];
    case Route::windowScoped:
    case Route::oneWindow:
        // A target outranks the key window: a root that knows its id answers for that id even
        // while another window is key.
        if (target) {
            if (receiver.knownID)
                return *receiver.knownID == *target;
            // Not yet knowing its own window, a root takes a post for the key window
            // only when it sits in that very window.
            return state.keyWindow && *state.keyWindow == *target && receiver.window == *state.keyWindow;
        }
        // Without a target, windowScoped and oneWindow act alike, and both go to the window that
        // oneWindow picks.
        return oneWindow(state) == receiver.window;
    }
    return false;
}

bool shouldHandle(const QString& name, const QVariantMap& userInfo, const Receiver& receiver, const State& state)
{
    return shouldHandle(routeOf(name), targetOf(userInfo), receiver, state);
}

} // namespace CommandRouting
