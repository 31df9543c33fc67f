/*
 * Checks what a new WorkspaceViewModel holds and how it reacts to state that lives outside it: the
 * interface language, the shared CommandRegistry and CommandBus, and the default workspace folder
 * in AppSettings. That state is shared across the process, so init() puts language, commands and
 * folder back to a known start before each test function and each data row. The folder tests store
 * their bookmark before they build the model, because the vault is expected to be open, or the
 * error set, as soon as the constructor returns. Results are mostly read straight after the call,
 * without an event loop in between.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "foundation/commandbus.h"
#include "foundation/isolatedtext.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_workspacestate {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

// How a tab's document is prepared before the interface language changes.
enum class Untitled { clean, edited, renamed, otherLanguage, withFile };

} // namespace

class TestWorkspaceState : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init() touches AppSettings.
    void initTestCase() { TestEnvironment::isolate(); }
    void init()
    {
        // Titles are compared with literals such as "Untitled", so the language has to be fixed.
        // The retitling test also leaves German behind.
        L10n::setOverrideLanguage(AppLanguage::en);
        // Commands stay registered after their window is gone. Emptying the registry makes the
        // count of seven come from the windows of the running test.
        CommandRegistry::shared().removeAll();
        // A bookmark left by one of the folder tests would otherwise open a vault, or set an
        // error, in the windows of the next test.
        AppSettings::shared().setDefaultWorkspaceFolderBookmark(std::nullopt);
    }
    // The override outlives the test functions, so the last one set is undone here.
    void cleanupTestCase() { L10n::setOverrideLanguage(AppLanguage::system); }

    void newWindow();
    void sevenCommandsForAnyNumberOfWindows();
    void commandsPostTheirNotifications_data();
    void commandsPostTheirNotifications();
    void languageChangeRetitlesUntitledDocuments_data();
    void languageChangeRetitlesUntitledDocuments();
    void derivedStateFollowsTheActiveTab();
    void unresolvableDefaultFolder_data();
    void unresolvableDefaultFolder();
    void defaultFolderOpensAsTheVault();
    void staleDefaultFolder();
};

void TestWorkspaceState::newWindow()
{
    WorkspaceViewModel model;
    QCOMPARE(model.openTabs().size(), 1);
    QVERIFY(model.openTabs().first().isPinned());
    // The active id, the first tab and the current document have to describe one and the same tab.
    QCOMPARE(model.activeTabID(), std::optional<QUuid>(model.openTabs().first().id()));
    QCOMPARE(model.document(), model.openTabs().first().document());
    QCOMPARE(model.document()->title(), u"Untitled"_qs);
    QVERIFY(model.documentProperties().isEmpty());
    QVERIFY(model.backlinks().isEmpty());
    QVERIFY(!model.isDirty());
    QVERIFY(!model.activeVault());
    QVERIFY(!model.errorMessage());
}

void TestWorkspaceState::sevenCommandsForAnyNumberOfWindows()
{
    WorkspaceViewModel first;
    QCOMPARE(CommandRegistry::shared().commands().size(), 7);
    {
        // The inner scope destroys two of the three windows, so the count is checked both with
        // several windows alive and after some have gone. A window that registers the same
        // commands again must not add duplicates.
        WorkspaceViewModel second;
        WorkspaceViewModel third;
        QCOMPARE(CommandRegistry::shared().commands().size(), 7);
    }
    // The commands refer to no window, so they outlive the windows that made them.
    QCOMPARE(CommandRegistry::shared().commands().size(), 7);
    // Lists compare element by element, so the order of registration is checked along with the
    // ids.
    QStringList ids;
    for (const AppCommand& command : CommandRegistry::shared().commands())
        ids << command.id;
    QCOMPARE(ids,
             (QStringList{u"workspace.open_vault"_qs, u"workspace.new_note"_qs, u"workspace.new_folder"_qs,
                          u"workspace.quick_switcher"_qs, u"workspace.global_search"_qs,
                          u"workspace.command_palette"_qs, u"workspace.mirror_sync"_qs}));
}

// The shortcut row cannot be derived from the command id: "workspace.open_vault" uses the row
// "file.open_folder_as_vault", and three of the seven commands have no row at all.
void TestWorkspaceState::commandsPostTheirNotifications_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<QString>("shortcutRow"); // the menus' shortcut row; empty: none
    QTest::addColumn<QString>("notification");
    QTest::newRow("open vault") << u"workspace.open_vault"_qs << u"app.scrivletapp.open_folder_as_vault"_qs
                                << u"file.open_folder_as_vault"_qs << u"openVault"_qs;
    QTest::newRow("new note") << u"workspace.new_note"_qs << u"app.scrivletapp.new_note_in_vault"_qs << QString()
                              << u"createVaultNote"_qs;
    QTest::newRow("new folder") << u"workspace.new_folder"_qs << u"app.scrivletapp.new_folder_in_vault"_qs << QString()
                                << u"createVaultFolder"_qs;
    QTest::newRow("quick switcher") << u"workspace.quick_switcher"_qs << u"app.scrivletapp.quick_switcher"_qs
                                    << u"workspace.quick_switcher"_qs << u"openQuickSwitcher"_qs;
    QTest::newRow("global search") << u"workspace.global_search"_qs << u"app.scrivletapp.global_search"_qs
                                   << u"workspace.global_search"_qs << u"openGlobalSearch"_qs;
    QTest::newRow("command palette") << u"workspace.command_palette"_qs << u"app.scrivletapp.command_palette"_qs
                                     << u"workspace.command_palette"_qs << u"openCommandPalette"_qs;
    QTest::newRow("mirror sync") << u"workspace.mirror_sync"_qs << u"app.scrivletapp.mirror_sync_workspace_graph"_qs
                                 << QString() << u"mirrorActiveVault"_qs;
}

void TestWorkspaceState::commandsPostTheirNotifications()
{
    QFETCH(QString, id);
    QFETCH(QString, titleKey);
    QFETCH(QString, shortcutRow);
    QFETCH(QString, notification);
    // Holds a copy, because the model below is destroyed before run() is called. The command
    // therefore has to work with no window of this test alive.
    std::optional<AppCommand> command;
    {
        WorkspaceViewModel model;
        for (const AppCommand& registered : CommandRegistry::shared().commands()) {
            if (registered.id == id)
                command = registered;
        }
    }
    QVERIFY(command);
    QCOMPARE(command->title, L10n::f(titleKey));
    // Rules out a title that is merely the key, which the comparison above would accept if the
    // lookup handed the key back.
    QVERIFY(command->title != titleKey);
    QCOMPARE(command->category, std::optional<QString>(L10n::f(u"app.scrivletapp.workspace"_qs)));
    // The keys themselves come from the menus' table, by the row's name.
    QCOMPARE(command->shortcutCommandID, shortcutRow.isEmpty() ? std::nullopt : std::optional<QString>(shortcutRow));
    QCOMPARE(command->shortcut, std::nullopt);

    QList<CommandNotification> posted;
    // Declared after posted and so destroyed before it; the observer writes to that list by
    // reference.
    QObject context;
    CommandBus::shared().observe(notification, &context, [&](const CommandNotification& n) { posted << n; });
    command->run();
    // Counted right after run(), so the notification has to arrive synchronously and exactly once.
    QCOMPARE(posted.size(), 1);
    QVERIFY(!posted.first().object);
    QVERIFY(posted.first().userInfo.isEmpty());
}

// The expected title is the one after a switch from English to German. "Unbenannt" means the
// document was retitled; the other values are titles that have to survive the switch.
void TestWorkspaceState::languageChangeRetitlesUntitledDocuments_data()
{
    QTest::addColumn<Untitled>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("untitled, no edits") << Untitled::clean << u"Unbenannt"_qs;
    QTest::newRow("untitled in another language") << Untitled::otherLanguage << u"Unbenannt"_qs;
    QTest::newRow("untitled with edits") << Untitled::edited << u"Untitled"_qs;
    QTest::newRow("renamed by the user") << Untitled::renamed << u"Shopping"_qs;
    QTest::newRow("with a file") << Untitled::withFile << u"Untitled"_qs;
}

void TestWorkspaceState::languageChangeRetitlesUntitledDocuments()
{
    QFETCH(Untitled, kind);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    WorkspaceViewModel model;
    // Some other tabs first, so the document in question is not the first one.
    QVERIFY(writeFile(dir.filePath(u"Other.md"_qs), "x"));
    model.loadDocumentInNewTab(dir.filePath(u"Other.md"_qs));
    model.createNewDocument();
    const std::shared_ptr<MarkdownDocument> document = model.document();
    switch (kind) {
    case Untitled::clean: break;
    case Untitled::edited: model.updateContent(u"typed"_qs); break;
    case Untitled::renamed: document->setTitle(u"Shopping"_qs); break;
    case Untitled::otherLanguage: document->setTitle(u"Senza titolo"_qs); break;
    // The file is called Untitled.md, so its title equals the default one and the file is all that
    // tells it from an untitled document.
    case Untitled::withFile:
        QVERIFY(writeFile(dir.filePath(u"Untitled.md"_qs), ""));
        model.loadDocumentInNewTab(dir.filePath(u"Untitled.md"_qs));
        break;
    }
    // Read again here because the withFile case has opened one more tab; in the other cases this
    // is still the document created above.
    const std::shared_ptr<MarkdownDocument> subject = model.document();
    // Moves the subject to the background, so retitling has to reach tabs that are not active.
    model.selectTab(model.openTabs().first());

    L10n::setOverrideLanguage(AppLanguage::de);
    QCOMPARE(subject->title(), expected);
    // The first tab is an untouched untitled document in every row, so it is retitled each time,
    // while Other.md at index 1 keeps the name of its file.
    QCOMPARE(model.openTabs().first().document()->title(), u"Unbenannt"_qs);
    QCOMPARE(model.openTabs()[1].document()->title(), u"Other"_qs);
}

void TestWorkspaceState::derivedStateFollowsTheActiveTab()
{
    QTemporaryDir dir;
    // The keys stand in the order b, a, and the check below expects a first: properties come
    // sorted by key, not in file order.
    QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "---\nb: 2\na: 1\n---\n"));
    WorkspaceViewModel model;
    QSignalSpy properties(&model, &WorkspaceViewModel::documentPropertiesChanged);
    model.loadDocumentInNewTab(dir.filePath(u"a.md"_qs));
    QVERIFY(properties.count() > 0);
    QCOMPARE(model.documentProperties().size(), 2);
    QCOMPARE(model.documentProperties().first().key(), u"a"_qs);
    model.selectTab(model.openTabs().first());
    QVERIFY(model.documentProperties().isEmpty());
    // The edit alone has to refresh the properties, without a change of tab.
    model.updateContent(u"---\nc: 3\n---\n"_qs);
    QCOMPARE(model.documentProperties().size(), 1);
    model.selectTab(model.openTabs().last());
    QCOMPARE(model.documentProperties().size(), 2);
}

void TestWorkspaceState::unresolvableDefaultFolder_data()
{
    QTest::addColumn<QByteArray>("bookmark");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("relative path") << QByteArray("notes/vault");
}

// A stored value that gives no absolute folder is passed over silently: no vault, no message, and
// the setting is left as it was. A folder that is merely gone is reported instead, see
// staleDefaultFolder().
void TestWorkspaceState::unresolvableDefaultFolder()
{
    QFETCH(QByteArray, bookmark);
    AppSettings::shared().setDefaultWorkspaceFolderBookmark(bookmark);
    WorkspaceViewModel model;
    QVERIFY(!model.activeVault());
    QVERIFY(!model.errorMessage());
    QCOMPARE(AppSettings::shared().defaultWorkspaceFolderBookmark(), std::optional<QByteArray>(bookmark));
}

void TestWorkspaceState::defaultFolderOpensAsTheVault()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(u"Note.md"_qs), "# Note\n"));
    // The bookmark is simply the folder's path in the file system's encoding.
    AppSettings::shared().setDefaultWorkspaceFolderBookmark(QFile::encodeName(dir.path()));
    {
        // The window ends inside this scope while dir still exists, and drain() runs both before
        // and after its end.
        WorkspaceViewModel model;
        QVERIFY(model.activeVault());
        QCOMPARE(model.activeVault()->path, dir.path());
        QVERIFY(!model.errorMessage());
        // Opening the vault adds no tab to the one a new window has.
        QCOMPARE(model.openTabs().size(), 1);
        drain();
    }
    drain();
}

void TestWorkspaceState::staleDefaultFolder()
{
    QTemporaryDir dir;
    // An absolute path that is never created, so the bookmark can be read but its folder is not
    // there.
    const QString gone = dir.filePath(u"Moved away"_qs);
    const QByteArray bookmark = QFile::encodeName(gone);
    AppSettings::shared().setDefaultWorkspaceFolderBookmark(bookmark);
    WorkspaceViewModel model;
    // The window opens without a vault and says why; the stored folder stays.
    QVERIFY(!model.activeVault());
    QVERIFY(model.errorMessage());
    QVERIFY(model.errorMessage()->contains(IsolatedText::path(gone)));
    QCOMPARE(AppSettings::shared().defaultWorkspaceFolderBookmark(), std::optional<QByteArray>(bookmark));
    QCOMPARE(model.openTabs().size(), 1);
}

QUILLMERE_TEST_GUILESS_MAIN(TestWorkspaceState)
} // namespace tst_workspacestate
#include "tst_workspacestate.moc"
