#include <QTest>

#include "foundation/commandbus.h"
#include "testregistry.h"
#include "window/commandrouting.h"
#include "window/openfiledispatcher.h"

namespace tst_commandrouting {

using namespace Qt::StringLiterals;
using CommandRouting::Route;

namespace {

// Windows 1, 2 and 3 are editor windows; 9 is another window (the settings window).
CommandRouting::State state(std::optional<WindowID> key, std::optional<WindowID> last,
                            QList<WindowID> editors = {1, 2, 3})
{
    return CommandRouting::State{key, last, editors};
}

QVariantMap target(WindowID id)
{
    return {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(id)}};
}

} // namespace

// Which windows act on a command: one pure rule over the key window, the editor window
// active last and the open editor windows.
class TestCommandRouting : public QObject {
    Q_OBJECT
private slots:
    void routes_data();
    void routes();
    void actingWindows_data();
    void actingWindows();
    void onceOnlyCommandsReachOneWindow_data();
    void onceOnlyCommandsReachOneWindow();
    void targetMustBeAWindowIdentity();
    void dispatcherLetsTheFirstWindowHandleAFile();
};

void TestCommandRouting::routes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Route>("route");
    using namespace CommandNames;
    for (const QString& n : {newDocument, newTemplate, openDocument, openRecentDocument, saveDocument, saveDocumentAs,
                             saveAsTemplate, exportHTML, exportPDF, exportDOCX, closeKeyWindow})
        QTest::newRow(qPrintable(n)) << n << Route::windowScoped;
    for (const QString& n :
         {closeActiveTabOrWindow, openQuickSwitcher, openGlobalSearch, openCommandPalette, toggleSidebarKeyWindow,
          toggleInspectorKeyWindow, openActionPalette, openSkillBrowser, openFindBar})
        QTest::newRow(qPrintable(n)) << n << Route::keyWindowOnly;
    for (const QString& n : {openFileFromOS, dropFileInEditorWindow})
        QTest::newRow(qPrintable(n)) << n << Route::files;
    QTest::newRow("openPreferences") << openPreferences << Route::everyWindow;
    QTest::newRow("an editor command") << applyBold << Route::unrouted;
    QTest::newRow("an unknown name") << u"somethingElse"_s << Route::unrouted;
}

void TestCommandRouting::routes()
{
    QFETCH(QString, name);
    QFETCH(Route, route);
    QCOMPARE(CommandRouting::routeOf(name), route);
}

void TestCommandRouting::actingWindows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<CommandRouting::State>("windows");
    // The identity each window's root knows (0: not yet), for windows 1, 2, 3.
    QTest::addColumn<QList<WindowID>>("known");
    QTest::addColumn<QList<WindowID>>("acting");

    const QList<WindowID> allKnown{1, 2, 3};
    using namespace CommandNames;
    // Targeted: only the named window, whichever is key.
    QTest::newRow("targeted, named window not key")
        << newDocument << target(2) << state(1, 1) << allKnown << QList<WindowID>{2};
    QTest::newRow("targeted, named window key")
        << saveDocument << target(1) << state(1, 1) << allKnown << QList<WindowID>{1};
    QTest::newRow("targeted at a closed window")
        << closeKeyWindow << target(7) << state(1, 1) << allKnown << QList<WindowID>{};
    // No identity yet: takes a post for the key window only when it is that window.
    QTest::newRow("no identity yet, it is the named key window")
        << newDocument << target(2) << state(2, 2) << QList<WindowID>{1, 0, 3} << QList<WindowID>{2};
    QTest::newRow("no identity yet, named window is another")
        << newDocument << target(1) << state(1, 1) << QList<WindowID>{1, 0, 3} << QList<WindowID>{1};
    QTest::newRow("no identity yet, named window not key")
        << newDocument << target(2) << state(1, 1) << QList<WindowID>{1, 0, 3} << QList<WindowID>{};
    // Untargeted: the key editor window, else the one active last, else the only one.
    QTest::newRow("untargeted, key editor window")
        << saveDocument << QVariantMap() << state(2, 1) << allKnown << QList<WindowID>{2};
    QTest::newRow("untargeted, settings window key")
        << saveDocument << QVariantMap() << state(9, 3) << allKnown << QList<WindowID>{3};
    QTest::newRow("untargeted, application inactive")
        << exportHTML << QVariantMap() << state({}, 2) << allKnown << QList<WindowID>{2};
    QTest::newRow("untargeted, nothing active, one window")
        << openDocument << QVariantMap() << state({}, {}, {3}) << allKnown << QList<WindowID>{3};
    QTest::newRow("untargeted, nothing active, several windows")
        << openDocument << QVariantMap() << state({}, {}) << allKnown << QList<WindowID>{};
    // Key window only.
    QTest::newRow("key only") << closeActiveTabOrWindow << QVariantMap() << state(3, 1) << allKnown
                              << QList<WindowID>{3};
    QTest::newRow("key only, settings window key")
        << openQuickSwitcher << QVariantMap() << state(9, 1) << allKnown << QList<WindowID>{};
    QTest::newRow("key only, application inactive")
        << openFindBar << QVariantMap() << state({}, 1) << allKnown << QList<WindowID>{};
    // Every window.
    QTest::newRow("every window") << openPreferences << QVariantMap() << state(1, 1) << allKnown
                                  << QList<WindowID>{1, 2, 3};
    // Files: targeted like window commands, untargeted to every window (the dispatcher
    // picks the first).
    QTest::newRow("file, targeted") << openFileFromOS << target(3) << state(1, 1) << allKnown << QList<WindowID>{3};
    QTest::newRow("file, untargeted") << dropFileInEditorWindow << QVariantMap() << state(1, 1) << allKnown
                                      << QList<WindowID>{1, 2, 3};
    QTest::newRow("editor command, no window")
        << applyBold << QVariantMap() << state(1, 1) << allKnown << QList<WindowID>{};
}

void TestCommandRouting::actingWindows()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, userInfo);
    QFETCH(CommandRouting::State, windows);
    QFETCH(QList<WindowID>, known);
    QFETCH(QList<WindowID>, acting);
    QList<WindowID> acted;
    for (const WindowID window : {WindowID(1), WindowID(2), WindowID(3)}) {
        const WindowID id = known[window - 1];
        const CommandRouting::Receiver receiver{id ? std::optional(id) : std::nullopt, window};
        if (CommandRouting::shouldHandle(name, userInfo, receiver, windows))
            acted.append(window);
    }
    QCOMPARE(acted, acting);
}

void TestCommandRouting::onceOnlyCommandsReachOneWindow_data()
{
    QTest::addColumn<QString>("name");
    using namespace CommandNames;
    for (const QString& n :
         {newWindow, openVault, openRecentVault, createVaultNote, createVaultFolder, mirrorActiveVault,
          openTemplateBrowser, openRepositoryBrowser, cloneRepository, pullExternalRepository, pushExternalRepository,
          openJumpToLine, formatBold, formatItalic, formatCode, formatHeading1, formatHeading2, formatHeading3})
        QTest::newRow(qPrintable(n)) << n;
}

// Commands that create, open or change something act in exactly one window: the key
// editor window, else the one active last, else the only one, never in every window.
void TestCommandRouting::onceOnlyCommandsReachOneWindow()
{
    QFETCH(QString, name);
    QCOMPARE(CommandRouting::routeOf(name), Route::oneWindow);
    const struct {
        CommandRouting::State windows;
        std::optional<WindowID> expected;
    } cases[] = {
        {state(2, 1), 2}, // the key editor window
        {state(9, 3), 3}, // the settings window is key: the one active last
        {state({}, 1), 1}, // the application is inactive
        {state({}, {}, {2}), 2}, // nothing active, one window
        {state({}, {}), std::nullopt}, // nothing active, several windows: none guesses
        {state(9, 5), std::nullopt}, // the one active last has closed
        {state({}, {}, {}), std::nullopt} // no window at all
    };
    for (const auto& c : cases) {
        QList<WindowID> acted;
        for (const WindowID window : c.windows.editorWindows)
            if (CommandRouting::shouldHandle(name, {}, {window, window}, c.windows))
                acted.append(window);
        QCOMPARE(acted.size(), c.expected ? 1 : 0);
        if (c.expected)
            QCOMPARE(acted.first(), *c.expected);
    }
}

void TestCommandRouting::targetMustBeAWindowIdentity()
{
    QCOMPARE(CommandRouting::targetOf(target(4)), std::optional<WindowID>(4));
    QCOMPARE(CommandRouting::targetOf({{CommandNames::targetWindowIDKey, u"4"_s}}), std::nullopt);
    QCOMPARE(CommandRouting::targetOf({{CommandNames::targetWindowIDKey, 0}}), std::nullopt);
    QCOMPARE(CommandRouting::targetOf({}), std::nullopt);
    // A post whose target is not an identity is handled as untargeted.
    QVERIFY(CommandRouting::shouldHandle(CommandNames::saveDocument, {{CommandNames::targetWindowIDKey, u"2"_s}},
                                         {1, 1}, state(1, 1)));
}

void TestCommandRouting::dispatcherLetsTheFirstWindowHandleAFile()
{
    qint64 now = 10'000;
    OpenFileDispatcher dispatcher([&now] { return now; });
    QVERIFY(dispatcher.shouldHandle(u"/a.md"_s));
    QVERIFY(!dispatcher.shouldHandle(u"/a.md"_s)); // a second window hears of it
    QVERIFY(dispatcher.shouldHandle(u"/b.md"_s));
    now += 999;
    QVERIFY(!dispatcher.shouldHandle(u"/a.md"_s));
    now += 1;
    QVERIFY(dispatcher.shouldHandle(u"/a.md"_s)); // 1.0 s later it is a new request
}

QUILLMERE_TEST_GUILESS_MAIN(TestCommandRouting)
} // namespace tst_commandrouting
#include "tst_commandrouting.moc"
