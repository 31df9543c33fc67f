/*
 * Runs real windows from the fixture, mostly by posting commands on the shared command bus, and
 * checks what follows in settings, models, the status strip, sheets, written files and the
 * requests a local HTTP server has received. The settings, the bus, the account key store, the
 * server and the temporary folder outlive the single case, so cases use file names of their own,
 * clear the recorded requests and compare counters with a value taken at their start. Work done
 * off the main thread is held back with semaphores or slow replies, so that the state halfway
 * through can be looked at, and is then awaited with QTRY checks. The set-up has to run before the
 * first window appears, because it points the platform client at the local server and replaces the
 * connect step with a counter.
 */
#include <QTest>

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

#include "foundation/isolatedtext.h"
#include "cloud/mirrorworkspacepickersheet.h"
#include "conversion/exportprogress.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "editor/editortextview.h"
#include "editor/findnotifications.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "localhttpserver.h"
#include "platform/accountkeystore.h"
#include "platform/tessaramindservice.h"
#include "platform/workspacemirrorsync.h"
#include "settings/appsettings.h"
#include "settings/commandregistry.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/autocompletefallbacktoast.h"
#include "window/documentexporter.h"
#include "window/editorstatusstrip.h"
#include "window/hostedsheet.h"
#include "window/messageboxasker.h"
#include "window/platformconnector.h"
#include "window/statusindicator.h"
#include "window/thememenu.h"

#include "windowfixture.h"

namespace tst_windowhandlers {

// The window's command handlers, one case per kind: a menu entry, a setting toggle, a
// pane command, a timed view, a command meant for one window, a run that must not
// overlap, and what every window does when it appears.
class TestWindowHandlers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void themeMenuAppliesTheTheme();
    void toolbarThemeMenusFillWhenOpened();
    void panelTogglesFlipTheirSettings();
    void findBarOpensInTheKeyWindowsPane();
    void toastHidesAfterThreeSeconds();
    void paletteCreateNoteCreatesOneNoteWithTwoWindows();
    void secondMirrorRunIsIgnoredWhileOneRuns();
    void pickedWorkspaceIsBoundAndMirrored();
    void pickWithoutAVaultSaysSo();
    void everyWindowConnectsThePlatformWhenItAppears();
    void pdfExportReturnsBeforeRendering();
    void pdfExportCancelled();
    void pdfExportTooLarge();
    void largePdfExportKeepsWindowAnswering();
    void longFileOpensWhileTheWindowGoesOn();
    void failedOpenLeavesNoReadingStatus_data();
    void failedOpenLeavesNoReadingStatus();

private:
    // Returns the path of a folder called name inside m_dir, holding one small Markdown file for
    // each entry of notes.
    QString makeVault(const QString& name, const QStringList& notes);

    // Shared by the cases and removed with its contents when the test object goes, so files and
    // vaults made in it need names that do not clash between cases.
    QTemporaryDir m_dir;
    // Replies stay set from one case to the next. Cases that count requests call clearRequests()
    // first.
    LocalHttpServer m_server;
    // Grows over the whole run, as windows of other cases count too. A case must compare it with a
    // value read at its own start, not with a fixed number.
    int m_connects = 0;
};

namespace {

int notesIn(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Commands that are posted without a target window act in the key window, so cases with such
// commands call this first. With two windows open it decides which one is to answer. Activation
// comes through the window system and takes a moment, hence the wait.
void activate(Window& w)
{
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
}

} // namespace

void TestWindowHandlers::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    // The shared platform client talks to this server only.
    QVERIFY(m_server.listen());
    // Follows the successful listen(), so the variable carries the address of a server that is
    // already listening, and precedes the first window, whose cases rely on it.
    qputenv(TessaramindService::siteRootVariable, m_server.url().toString().toUtf8());
    PlatformConnector::setConnect([this] { ++m_connects; });
}

void TestWindowHandlers::cleanupTestCase()
{
    // The hook captures this. Putting an empty function in its place keeps the connector from
    // holding a pointer to the test object after it is destroyed.
    PlatformConnector::setConnect({});
}

QString TestWindowHandlers::makeVault(const QString& name, const QStringList& notes)
{
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder);
    for (const QString& note : notes)
        write(folder + u'/' + note, "# note\n");
    return folder;
}

void TestWindowHandlers::themeMenuAppliesTheTheme()
{
    // Created without a parent, so the unique_ptr is the one owner and deletes the menu at the end
    // of the case.
    std::unique_ptr<QMenu> owner(ThemeMenu::create(nullptr));
    QMenu& menu = *owner;
    const QList<EditorTemplate>& themes = EditorTemplate::all();
    QCOMPARE(menu.actions().size(), themes.size());
    for (int i = 0; i < themes.size(); ++i) {
        QCOMPARE(menu.actions().at(i)->text(), themes.at(i).name);
        QVERIFY(menu.actions().at(i)->isEnabled());
    }
    // Takes a theme that is not the current one, so that the trigger below has something to
    // change: the last one, or the first if the last is current. Of A, B and C with C current it
    // takes A. This needs at least two themes.
    const EditorTemplate& other =
        themes.last().id == AppSettings::shared().currentTemplate().id ? themes.first() : themes.last();
    menu.actions().at(themes.indexOf(other))->trigger();
    QCOMPARE(menu.actions().at(themes.indexOf(other))->isChecked(), true);
    QCOMPARE(AppSettings::shared().currentTemplate().id, other.id);
}

// The toolbar's theme menu makes its items when opened, with the theme current at that
// time checked.
void TestWindowHandlers::toolbarThemeMenusFillWhenOpened()
{
    std::unique_ptr<QMenu> owner(ThemeMenu::createFilledWhenOpened(nullptr));
    QMenu& menu = *owner;
    QVERIFY(menu.actions().isEmpty());
    const QList<EditorTemplate>& themes = EditorTemplate::all();
    const EditorTemplate before = AppSettings::shared().currentTemplate();
    // Holds its own copy of the earlier theme and runs on leaving the function, also when a
    // failing check returns early, so the theme chosen here does not reach later cases.
    const auto restore = qScopeGuard([before] { AppSettings::shared().applyTemplate(before); });
    const EditorTemplate& other = themes.last().id == before.id ? themes.first() : themes.last();
    // The theme changes after the menu was made but before it opens. A menu that had noted the
    // theme when it was created would check the wrong item.
    AppSettings::shared().applyTemplate(other);
    // The menu is never put on screen. The signal is sent by hand, as Qt sends it just before a
    // menu pops up, and the items must be there as soon as emit returns.
    emit menu.aboutToShow();
    QCOMPARE(menu.actions().size(), themes.size());
    for (int i = 0; i < themes.size(); ++i) {
        QCOMPARE(menu.actions().at(i)->text(), themes.at(i).name);
        QCOMPARE(menu.actions().at(i)->isChecked(), themes.at(i).id == other.id);
    }
}

void TestWindowHandlers::panelTogglesFlipTheirSettings()
{
    Window w;
    activate(w);
    // One toggle: the command to post, the notification the window answers with, and a function
    // that reads the setting afresh at each call.
    struct Case {
        QString command;
        QString answer;
        std::function<bool()> setting;
    };
    const QList<Case> cases{
        {CommandNames::toggleSidebarKeyWindow, CommandNames::sidebarVisibilityChanged,
         [] { return AppSettings::shared().isSidebarVisible(); }},
        {CommandNames::toggleInspectorKeyWindow, CommandNames::inspectorVisibilityChanged,
         [] { return AppSettings::shared().isInspectorVisible(); }},
    };
    // Toggles twice, so the setting ends where it began. If the sidebar is visible at first, the
    // first post must give false with an answer carrying false, and the second must bring back
    // true with a second answer.
    for (const Case& c : cases) {
        QList<CommandNotification> answers;
        // Declared after answers and therefore destroyed before it, so the observer's context is
        // gone before the list that the callback writes to.
        QObject context;
        CommandBus::shared().observe(c.answer, &context, [&](const CommandNotification& n) { answers << n; });
        const bool before = c.setting();
        CommandBus::shared().post(c.command);
        QCOMPARE(c.setting(), !before);
        QCOMPARE(answers.size(), 1);
        // The answer names the window that carried out the command, so that a listener can tell
        // whose panel changed.
        QCOMPARE(answers.first().object.data(), w.window.data());
        QCOMPARE(answers.first().userInfo.value(CommandNames::visibleKey), QVariant(!before));
        CommandBus::shared().post(c.command);
        QCOMPARE(c.setting(), before);
        QCOMPARE(answers.size(), 2);
    }
}

// No target is given, so the key window alone must open its find bar. The second argument has
// three states: true shows the replace row, false hides it, and nullopt leaves it as it is.
void TestWindowHandlers::findBarOpensInTheKeyWindowsPane()
{
    Window other;
    Window w;
    activate(w);
    const auto state = [](Window& win) { return win.content()->editor()->findState(); };
    FindNotifications::postOpenFindBar(nullptr, true);
    QVERIFY(state(w).visible);
    QVERIFY(state(w).showReplaceRow);
    QVERIFY(!state(other).visible);
    // Without the entry the replace row keeps its state; false hides it.
    FindNotifications::postOpenFindBar(nullptr, std::nullopt);
    QVERIFY(state(w).showReplaceRow);
    FindNotifications::postOpenFindBar(nullptr, false);
    QVERIFY(state(w).visible);
    QVERIFY(!state(w).showReplaceRow);
    QVERIFY(!state(other).visible);
}

void TestWindowHandlers::toastHidesAfterThreeSeconds()
{
    Window w;
    // The reason sent along decides the text of the toast, which is compared below with the
    // wording for a used-up quota.
    CommandBus::shared().post(CommandNames::scrivletAutocompleteFallback, nullptr,
                              {{u"reason"_qs, u"quota_exhausted"_qs}});
    AutocompleteFallbackToast* toast = w.content()->autocompleteToast();
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), L10n::f(u"views.contentview.ai_quota_exhausted_typing_continues_normally"_qs));
    // In the bottom trailing corner.
    QCOMPARE(toast->geometry().right(), w.content()->width() - 16 - 1);
    // QRect::bottom() is top + height - 1, which is where the extra 1 comes from. In a content
    // area 600 high, a gap of 40 puts the toast's last row at 559. The right edge is reckoned the
    // same way with a gap of 16.
    QCOMPARE(toast->geometry().bottom(), w.content()->height() - 40 - 1);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 6000);
    // The clock starts when the toast is already up, so the time measured can fall a little short
    // of three seconds. The limit of 2900 ms allows for that and still catches a toast that goes
    // too early.
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
}

// The palette's commands belong to the application and not to a window, so with two windows open
// one call must make exactly one note, and make it in the key window.
void TestWindowHandlers::paletteCreateNoteCreatesOneNoteWithTwoWindows()
{
    const QString first = makeVault(u"palette-a"_qs, {u"One.md"_qs});
    const QString second = makeVault(u"palette-b"_qs, {u"Two.md"_qs});
    Window a;
    Window b;
    activate(b);
    // Looks the command up by its id and copies its function out, because the list is local to the
    // lambda. An unknown id gives an empty function, which must not be called; hence the check of
    // run before its first use.
    const auto paletteCommand = [](const QString& id) {
        const QList<AppCommand> commands = CommandRegistry::shared().commands();
        const auto found =
            std::find_if(commands.begin(), commands.end(), [&](const AppCommand& c) { return c.id == id; });
        return found == commands.end() ? std::function<void()>() : found->run;
    };
    // Without a vault: one new untitled document, in the key window.
    const auto run = paletteCommand(u"workspace.new_note"_qs);
    QVERIFY(run);
    run();
    // Gives a wrong reaction of the other window time to show up. After it, a must still have its
    // one starting tab, while b has gone from one to two.
    QTest::qWait(50);
    QCOMPARE(a.model()->openTabs().size(), 1);
    QCOMPARE(b.model()->openTabs().size(), 2);

    // Opening a vault goes on after openVault() returns. The three waits let the vault, its notes
    // and the index build settle, so that the command below meets a vault that is ready.
    for (auto [w, folder] : {std::pair{&a, first}, std::pair{&b, second}}) {
        w->model()->openVault(folder, VaultEnumerationMode::indexedVault);
        QTRY_VERIFY(w->model()->activeVault().has_value());
        QTRY_VERIFY(!w->model()->vaultNotes().isEmpty());
        QTRY_VERIFY(!w->model()->indexBuildProgress().has_value());
    }
    activate(b);
    paletteCommand(u"workspace.new_note"_qs)();
    // Two notes exist beforehand, one in each vault, so one more makes 3. The further 100 ms would
    // let a late second note appear, and the split of 1 and 2 shows that the new note went to the
    // key window's vault.
    QTRY_COMPARE(notesIn(first) + notesIn(second), 3);
    QTest::qWait(100);
    QCOMPARE(notesIn(first), 1);
    QCOMPARE(notesIn(second), 2);
    QVERIFY(a.asker.errors.isEmpty());
    QVERIFY(b.asker.errors.isEmpty());
}

// The Workspace menu's mirror command on an unbound vault shows the picker; a pick binds
// the vault and starts its mirror sync.
void TestWindowHandlers::pickedWorkspaceIsBoundAndMirrored()
{
    // A false result means the key could not be stored, and the case is then skipped. The key
    // store is shared, so the key is taken out again at the end.
    if (!AccountKeyStore::shared().setAccountKey(u"test-key"_qs))
        QSKIP("no secure store to hold the account key here");
    const QByteArray mirror = "/scrivlet/v1/workspaces/w7/mirror";
    const QByteArray notes = "/scrivlet/v1/workspaces/w7/notes";
    m_server.setReply("GET", "/scrivlet/v1/repository/tree",
                      LocalHttpServer::Reply::json(200,
                                                   R"({"workspaces":[{"id":"w7","name":"Cloud","path":"/c",)"
                                                   R"("document_count":0,"sync_enabled":true}]})"));
    m_server.setReply("POST", mirror,
                      LocalHttpServer::Reply::json(200,
                                                   R"({"success":true,"workspace_id":"w7","notes_upserted":1,)"
                                                   R"("links_upserted":0,"properties_upserted":0,"deleted":0})"));
    m_server.setReply("GET", notes, LocalHttpServer::Reply::json(200, "{}"));
    // From here on the server's list holds only the requests of this case, which the count of one
    // POST below depends on.
    m_server.clearRequests();

    const QString folder = makeVault(u"picked"_qs, {u"One.md"_qs});
    Window w;
    activate(w);
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QTRY_VERIFY(!w.model()->vaultNotes().isEmpty());
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    // Makes sure that the vault has no bound workspace, since that is the state in which the
    // command shows the picker.
    w.model()->setMirrorWorkspace(std::nullopt);

    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    QTRY_VERIFY(w.content()->presentedSheet() && w.content()->presentedSheet()->isVisible());
    auto* picker = w.content()->presentedSheet()->findChild<MirrorWorkspacePickerSheet*>();
    QVERIFY(picker);
    // The rows come from the tree request answered by the local server, so there is nothing to
    // click before the picker has switched to its list.
    QTRY_COMPARE(picker->content(), MirrorWorkspacePickerSheet::Content::list);
    // The click on the row chooses the workspace, and the confirm button then acts on that choice,
    // so the order matters.
    QTest::mouseClick(picker->rows().constFirst(), Qt::LeftButton);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);

    QTRY_VERIFY(!w.content()->presentedSheet());
    // The binding must be in place as soon as the sheet has gone. It is therefore compared
    // directly, whereas the sync that it starts goes over HTTP and is awaited.
    QCOMPARE(w.model()->activeVault()->mirrorWorkspaceId, std::optional<QString>(u"w7"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("POST", mirror).size(), 1, 10000);
    WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*w.model());
    // The POST having arrived does not mean that the run has ended. The state is read only once
    // the run is over.
    QTRY_VERIFY_WITH_TIMEOUT(!sync.isRunning(), 10000);
    QCOMPARE(sync.mirrorSyncState(), MirrorSyncState::success);
    AccountKeyStore::shared().removeAccountKey();
}

// Without an open vault there is nothing to bind: the pick says so instead of closing as
// if it had bound something.
void TestWindowHandlers::pickWithoutAVaultSaysSo()
{
    if (!AccountKeyStore::shared().setAccountKey(u"test-key"_qs))
        QSKIP("no secure store to hold the account key here");
    m_server.setReply("GET", "/scrivlet/v1/repository/tree",
                      LocalHttpServer::Reply::json(200,
                                                   R"({"workspaces":[{"id":"w8","name":"Cloud","path":"/c",)"
                                                   R"("document_count":0,"sync_enabled":true}]})"));
    m_server.clearRequests();
    Window w;
    activate(w);
    // Precondition of the case: a new window starts without a vault.
    QVERIFY(!w.model()->activeVault());

    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    QTRY_VERIFY(w.content()->presentedSheet() && w.content()->presentedSheet()->isVisible());
    auto* picker = w.content()->presentedSheet()->findChild<MirrorWorkspacePickerSheet*>();
    QVERIFY(picker);
    QTRY_COMPARE(picker->content(), MirrorWorkspacePickerSheet::Content::list);
    QTest::mouseClick(picker->rows().constFirst(), Qt::LeftButton);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);

    QTRY_VERIFY(!w.content()->presentedSheet());
    QCOMPARE(w.model()->errorMessage(),
             std::optional<QString>(L10n::f(QStringLiteral("workspace.error.mirror_needs_open_vault"))));
    // Nothing tells when a request will not come, so the case waits 200 ms for a wrongly started
    // sync to reach the server before checking that none did.
    QTest::qWait(200);
    QVERIFY(m_server.requests("POST", "/scrivlet/v1/workspaces/w8/mirror").isEmpty());
    AccountKeyStore::shared().removeAccountKey();
}

// The second command is dropped and not queued: after both posts the server has seen one run, and
// a command posted once that run has ended starts the next.
void TestWindowHandlers::secondMirrorRunIsIgnoredWhileOneRuns()
{
    if (!AccountKeyStore::shared().setAccountKey(u"test-key"_qs))
        QSKIP("no secure store to hold the account key here");
    const QByteArray mirror = "/scrivlet/v1/workspaces/w1/mirror";
    const QByteArray notes = "/scrivlet/v1/workspaces/w1/notes";
    auto slow = LocalHttpServer::Reply::json(
        200,
        R"({"success":true,"workspace_id":"w1","notes_upserted":1,"links_upserted":0,"properties_upserted":0,)"
        R"("deleted":0})");
    // The held-back reply keeps the first run going well past the second command.
    slow.delayMs = 300;
    m_server.setReply("POST", mirror, slow);
    m_server.setReply("GET", notes, LocalHttpServer::Reply::json(200, "{}"));
    m_server.clearRequests();

    const QString folder = makeVault(u"mirror"_qs, {u"Only.md"_qs});
    Window w;
    activate(w);
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QTRY_VERIFY(!w.model()->vaultNotes().isEmpty());
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    // With a workspace bound beforehand the command goes straight to the sync and no picker comes
    // up.
    w.model()->setMirrorWorkspace(u"w1"_qs);
    WorkspaceMirrorSync& sync = WorkspaceMirrorSync::of(*w.model());
    // Set up before the first command so that no change of state is missed.
    QSignalSpy states(&sync, &WorkspaceMirrorSync::mirrorSyncStateChanged);

    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    // The run counts as started by the time post() returns. No events are handled before the next
    // post, so the second command is certain to fall within the first run.
    QVERIFY(sync.isRunning());
    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.isRunning(), 10000);
    QCOMPARE(m_server.requests("POST", mirror).size(), 1);
    QCOMPARE(m_server.requests("GET", notes).size(), 1);
    // Counts how often the state turned to syncing. This would also give away a second run that
    // started but sent no request.
    int runs = 0;
    for (const QList<QVariant>& change : states)
        runs += change.first().value<MirrorSyncState>() == MirrorSyncState::syncing;
    QCOMPARE(runs, 1);
    QCOMPARE(sync.mirrorSyncState(), MirrorSyncState::success);
    // Once it has ended, the next command runs again.
    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.isRunning(), 10000);
    QCOMPARE(m_server.requests("POST", mirror).size(), 2);
    AccountKeyStore::shared().removeAccountKey();
}

// A window connects the platform the first time it appears and not on later shows. Starting from
// 5, window a makes 6 and window b makes 7, and hiding and showing b leaves it at 7.
void TestWindowHandlers::everyWindowConnectsThePlatformWhenItAppears()
{
    const int before = m_connects;
    Window a;
    QTRY_COMPARE(m_connects, before + 1);
    // The editor has the keyboard.
    activate(a);
    QTRY_VERIFY(a.content()->editor()->textView()->hasFocus());
    Window b;
    QTRY_COMPARE(m_connects, before + 2);
    // Hiding and showing a window again does not connect once more.
    b.window->hide();
    b.window->show();
    // Leaves time for a wrong further connect to be counted before the comparison.
    QTest::qWait(20);
    QCOMPARE(m_connects, before + 2);
}

// The converter blocks until the test releases it. If it ran on the main thread, post() could not
// return before that, so the checks between the post and the release show that the rendering
// happens elsewhere.
void TestWindowHandlers::pdfExportReturnsBeforeRendering()
{
    Window w;
    w.model()->updateContent(u"# PDF\n"_qs);
    w.model()->document()->setTitle(u"Report"_qs);
    // The rendering waits until the test lets it go.
    QSemaphore letGo;
    std::atomic<int> rendered = 0;
    w.content()->exporter()->setConverter([&](DocumentExporter::ExportType type, const ExportSource&) {
        // The time limit keeps the rendering thread from waiting for ever if the release never
        // comes. In that case rendered stays 0.
        if (letGo.tryAcquire(1, 60000))
            ++rendered;
        return type == DocumentExporter::ExportType::pdf ? std::optional<QByteArray>("%PDF-1.4 test")
                                                         : std::optional<QByteArray>();
    });
    const QString target = m_dir.filePath(u"Report.pdf"_qs);
    // The fixture's picker answers with this path in place of a file panel, and records the names
    // proposed to it in proposedNames.
    w.picker.paths = {target};
    StatusIndicator* busy = w.content()->statusStrip()->pdfExportStatus();
    CommandBus::shared().post(CommandNames::exportPDF, nullptr, targeting(w.id()));
    // The command has returned: nothing rendered, no panel yet, and the window says a
    // PDF is being made while it goes on with its events.
    QCOMPARE(w.content()->exporter()->pendingPDFExports(), 1);
    // isVisibleTo() asks whether the indicator would show if the content did, so the answer does
    // not depend on the window really being on screen.
    QVERIFY(busy->isVisibleTo(w.content()));
    QTest::qWait(20);
    QCOMPARE(rendered.load(), 0);
    QVERIFY(w.picker.proposedNames.isEmpty());
    letGo.release();
    // The file panel comes only after the rendering, and its proposed name is built from the
    // document's title, here Report.
    QTRY_COMPARE(w.picker.proposedNames, QStringList{u"Report.pdf"_qs});
    QCOMPARE(rendered.load(), 1);
    QCOMPARE(w.content()->exporter()->pendingPDFExports(), 0);
    QVERIFY(!busy->isVisibleTo(w.content()));
    QCOMPARE(readAll(target), QByteArray("%PDF-1.4 test"));
}

void TestWindowHandlers::pdfExportCancelled()
{
    // The progress window follows the rendering; its Cancel button stops it, and a
    // stopped export shows no error and asks for no file.
    Window w;
    w.model()->updateContent(u"# PDF\n"_qs);
    QSemaphore started;
    // Stands in for the renderer with one that reports a quarter done and then waits. Nothing but
    // Cancel ends it: the flag is polled every 5 ms, and the cancelled kind it returns must lead
    // to neither an alert nor a file panel.
    w.content()->exporter()->setPDFConverter(
        [&](const ExportSource&, ExportProgress* progress) -> std::expected<QByteArray, PDFExportError> {
            progress->setFraction(0.25);
            started.release();
            while (!progress->isCancelled())
                QThread::msleep(5);
            return std::unexpected(PDFExportError{PDFExportError::Kind::cancelled});
        });
    CommandBus::shared().post(CommandNames::exportPDF, nullptr, targeting(w.id()));
    // Blocks the main thread until the converter is running. The progress it has set reaches the
    // dialog through later events, so the value below is awaited and not read at once.
    QVERIFY(started.tryAcquire(1, 60000));
    const QList<QProgressDialog*> dialogs = w.content()->exporter()->progressDialogs();
    QCOMPARE(dialogs.size(), 1);
    QProgressDialog* dialog = dialogs.first();
    // The dialog counts in thousandths: 0.25 of the work is shown as 250.
    QTRY_COMPARE(dialog->value(), 250);
    auto* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), L10n::f(u"views.contentview.cancel_pdf_export"_qs));
    cancel->click();
    QTRY_COMPARE(w.content()->exporter()->pendingPDFExports(), 0);
    QTRY_VERIFY(w.content()->exporter()->progressDialogs().isEmpty());
    QVERIFY(w.asker.errors.isEmpty());
    QVERIFY(w.picker.proposedNames.isEmpty());
}

void TestWindowHandlers::pdfExportTooLarge()
{
    // A document past the size a PDF takes is refused at once with a message naming its
    // size and the limit, through the real renderer.
    if (!MdfmtBridge::shared().isLibraryLoaded())
        QSKIP("the conversion library is not loaded");
    Window w;
    QString rows = u"| A |\n|---|\n"_qs;
    // Running from 0 to 100000 inclusive adds 100001 body rows. With the header row that makes
    // 100002, the number the message must name; the delimiter line does not count as a row.
    for (int i = 0; i <= 100000; ++i)
        rows += u"| r |\n"_qs;
    w.model()->updateContent(rows);
    CommandBus::shared().post(CommandNames::exportPDF, nullptr, targeting(w.id()));
    QTRY_COMPARE_WITH_TIMEOUT(w.asker.errors.size(), 1, 60000);
    // The number may be written with or without a thousands separator, so both forms pass.
    QVERIFY2(w.asker.errors.first().contains(u"100002"_qs) || w.asker.errors.first().contains(u"100,002"_qs),
             qPrintable(w.asker.errors.first()));
    QVERIFY(w.asker.errors.first().contains(u"100000"_qs) || w.asker.errors.first().contains(u"100,000"_qs));
    QVERIFY(w.picker.proposedNames.isEmpty());
}

void TestWindowHandlers::largePdfExportKeepsWindowAnswering()
{
    // A megabyte of Markdown through the real renderer: while it renders, the main
    // thread goes on with its timers, and the PDF written afterwards is whole.
    if (!MdfmtBridge::shared().isLibraryLoaded())
        QSKIP("the conversion library is not built here");
    // The title in the front matter differs from the document title set below. The proposed file
    // name must follow the latter, and the front matter must not appear in the printed text.
    QString text = u"---\ntitle: Large Report\n---\n# Heading\n\n"_qs;
    for (int i = 1; text.size() < 1024 * 1024; ++i)
        text += u"Paragraph %1 of the large report, with enough words to fill a line or two.\n\n"_qs.arg(i);
    text += u"The closing paragraph.\n"_qs;
    Window w;
    w.model()->updateContent(text);
    w.model()->document()->setTitle(u"Large"_qs);
    // The rendering reports when it is under way, and does not end before the main
    // thread has answered a timer meanwhile (which it could not if it were rendering).
    std::atomic<bool> rendering = false;
    QSemaphore answered;
    std::atomic<bool> sawAnswer = false;
    w.content()->exporter()->setConverter([&](DocumentExporter::ExportType type, const ExportSource& source) {
        rendering = true;
        std::optional<QByteArray> pdf = DocumentExporter::convertWithLibrary(type, source);
        // Taken after the real rendering, so the converter cannot end before the timer has ticked
        // at least once, even if the rendering itself was very fast. On a timeout sawAnswer stays
        // false and the case fails.
        sawAnswer = answered.tryAcquire(1, 60000);
        rendering = false;
        return pdf;
    });
    // A plain int is enough, as it is touched on the main thread alone. The flags shared with the
    // rendering thread are atomic.
    int ticksWhileRendering = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        if (rendering) {
            ++ticksWhileRendering;
            // The converter takes the semaphore once, so it is released on the first tick only.
            if (ticksWhileRendering == 1)
                answered.release();
        }
    });
    timer.start(1);
    const QString target = m_dir.filePath(u"Large.pdf"_qs);
    w.picker.paths = {target};
    CommandBus::shared().post(CommandNames::exportPDF, nullptr, targeting(w.id()));
    QTRY_COMPARE_WITH_TIMEOUT(w.picker.proposedNames, QStringList{u"Large.pdf"_qs}, 180000);
    timer.stop();
    QVERIFY(sawAnswer);
    QVERIFY(ticksWhileRendering >= 1);
    QVERIFY(w.asker.errors.isEmpty());
    const QByteArray pdf = readAll(target);
    QVERIFY(pdf.startsWith("%PDF-"));
    // A PDF ends with this marker, so finding it in the last 64 bytes shows that the file was not
    // cut short.
    QVERIFY(pdf.right(64).contains("%%EOF"));
    // Comes last so that a machine without the tool still runs the checks above and skips just
    // those on the printed text.
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
        QSKIP("poppler-utils (pdftotext) are not installed");
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {target, u"-"_qs});
    QVERIFY(pdftotext.waitForFinished(120000));
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QCOMPARE(printed.trimmed().section(u'\n', 0, 0).trimmed(), u"Heading"_qs);
    QVERIFY(printed.contains(u"The closing paragraph."_qs));
}

// File > Open of a long file: it is read on a pool thread while the status bar says so,
// then given to the editor in pieces, read-only meanwhile. A save asked for meanwhile
// writes the whole text (the document's, never the part the editor holds); closing the
// window meanwhile stops the pieces.
void TestWindowHandlers::longFileOpensWhileTheWindowGoesOn()
{
    const QString path = m_dir.filePath(u"Long.md"_qs);
    // Holds what a careless round trip would lose: a byte order mark at the start of each repeated
    // line, a two-byte and a four-byte character, CRLF ends and a last line without one. A line
    // takes 20 bytes, so the file has 20 × 3000 + 3 = 60003. The literal is split after the mark
    // because c, a and f are hex digits and would be read as part of the escape \xBF.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 \xF0\x9F\x98\x80 line\r\n").repeated(3000) + "end";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    auto w = std::make_unique<Window>();
    // With a threshold of 0 this file too is read in the background, although it is not large.
    w->model()->documentLoads().setBackgroundBytes(0);
    QSemaphore letGo;
    // Holds the reading thread just before it reads, so that the reading status can be seen and
    // the document is known to have no file yet.
    w->model()->documentLoads().setBeforeReadForTesting([&letGo] { letGo.acquire(); });
    EditorTextView* view = w->content()->editor()->textView();
    // Pieces this short keep the text coming in over many turns of the event loop, so the checks
    // and the save below fall within the loading.
    view->setPiecewiseLoadLengths(1000, 256, 8);
    StatusIndicator* reading = w->content()->statusStrip()->readingStatus();

    w->picker.paths = {path};
    CommandBus::shared().post(CommandNames::openDocument, nullptr, targeting(w->id()));
    QTRY_VERIFY(reading->isVisibleTo(w->content()));
    QVERIFY(!w->model()->document()->fileURL());
    letGo.release();
    QTRY_COMPARE(w->model()->document()->fileURL(), std::optional<QString>(path));
    QTRY_VERIFY(!reading->isVisibleTo(w->content()));
    // Reading and loading are separate stages: the status bar is done once the file is read, while
    // the editor is still taking in the text and must refuse typing.
    QVERIFY(view->isLoadingText());
    QVERIFY(view->isReadOnly());
    QVERIFY(w->content()->editor()->loadingStrip()->isVisibleTo(w->content()));

    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w->id()));
    QTRY_VERIFY(!w->model()->documentSession().isSaving());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The editor holds just a part at the time of the save. Getting all the bytes back shows that
    // the save took the document's text, and the file would lose its end otherwise.
    QCOMPARE(saved.readAll(), bytes);
    saved.close();

    QTRY_VERIFY(!view->isLoadingText());
    QVERIFY(!view->isReadOnly());
    // Joining the pieces must not split a character, drop a mark or change a line end, and, as the
    // next check shows, must not count as an edit by the user.
    QCOMPARE(view->documentText().toUtf8(), bytes);
    QVERIFY(!w->model()->document()->isModified());

    // Opened again and closed while it comes into the editor: nothing is left running.
    w->model()->documentLoads().setBeforeReadForTesting({});
    view->setPiecewiseLoadLengths(1000, 256, 1);
    w->picker.paths = {path};
    w->model()->closeTab(*w->model()->activeTab(), true);
    CommandBus::shared().post(CommandNames::openDocument, nullptr, targeting(w->id()));
    // Waits for the middle of the loading, with some text in and more to come, so that closing the
    // window really interrupts it.
    QTRY_VERIFY(view->isLoadingText() && view->loadedShare() > 0);
    // Destroys the window and its editor. The pointers view and reading dangle from here on and
    // must not be used.
    w.reset();
    // Runs the event loop so that a piece still scheduled would fire now, and then checks that
    // closing halfway did not write the partial text to the file.
    QTest::qWait(20);
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

void TestWindowHandlers::failedOpenLeavesNoReadingStatus_data()
{
    // How the file is asked for, what is wrong with it, and whether it is long enough to
    // be read away from the window.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("longFile");
    QTest::addColumn<AppLanguage>("language");
    // Four faults in three languages make 12 rows. The tag keeps the row names apart.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::ru}) {
        const QByteArray tag = rawValue(language).toUtf8();
        QTest::newRow("Open Recent, missing, " + tag) << u"recent"_qs << u"missing"_qs << false << language;
        QTest::newRow("Open, unreadable, " + tag) << u"open"_qs << u"unreadable"_qs << false << language;
        QTest::newRow("Open, not UTF-8, " + tag) << u"open"_qs << u"notUtf8"_qs << false << language;
        QTest::newRow("Open, long and not UTF-8, " + tag) << u"open"_qs << u"notUtf8"_qs << true << language;
    }
}

// An open that fails says why in the error alert, as the window's own message box shows
// it; by then, and once the alert is closed, the status bar no longer says that a
// document is being opened.
void TestWindowHandlers::failedOpenLeavesNoReadingStatus()
{
    QFETCH(QString, command);
    QFETCH(QString, fault);
    QFETCH(bool, longFile);
    QFETCH(AppLanguage, language);
    // Set before the window is built, so that its texts and the alert come in this language. The
    // guard goes back to English also when a check or a skip leaves early.
    L10n::setOverrideLanguage(language);
    const auto english = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    // Fault, length and language are all part of the name, so no two rows share a file. The flag
    // prints as 1 or 0, as in Failing-notUtf8-1- followed by the language.
    const QString path = m_dir.filePath(u"Failing-%1-%2-%3.md"_qs.arg(fault).arg(longFile).arg(rawValue(language)));
    QFile::remove(path);
    if (fault != u"missing") {
        // Not valid UTF-8: E9 would have to be followed by continuation bytes but a space comes
        // next, and FF and FE do not occur in UTF-8 at all.
        QByteArray bytes = fault == u"notUtf8" ? QByteArray("caf\xE9 \xFF\xFE\n") : QByteArray("# Fine\n");
        bytes = bytes.repeated(longFile ? 4096 : 4);
        QVERIFY(write(path, bytes));
        if (fault == u"unreadable")
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    // Gives the owner access again before removing the file, and is set up before the skip below
    // so that the file goes in that case too. For the missing file both calls simply fail.
    const auto cleanUp = qScopeGuard([path] {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path);
    });
    // Permission bits do not hold back a privileged user such as root, for whom the open would
    // succeed and no alert would come.
    if (fault == u"unreadable" && QFileInfo(path).isReadable())
        QSKIP("the test runs as a user who reads every file");

    Window w;
    // The long row has 8 × 4096 = 32768 bytes, far past the 1024 set here, so it is read in the
    // background. The short rows have some 30 bytes and keep the default threshold.
    w.model()->documentLoads().setBackgroundBytes(longFile ? 1024 : DocumentLoads::defaultBackgroundBytes);
    // The window's own alert, a modal message box, closed with its button once it is up.
    MessageBoxAsker alerts(w.content());
    w.content()->setAsker(&alerts);
    StatusIndicator* reading = w.content()->statusStrip()->readingStatus();
    QStringList shown;
    // Noted while the alert is up. Looking after the command has returned would miss a reading
    // status that stood beside the alert and went away with it.
    QList<bool> openingBesideTheAlert;
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, this, [&] {
        // Once clicked, the box is no longer visible, so a later tick does not record the same
        // alert twice. The count of exactly one below relies on this.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            shown << box->informativeText();
            openingBesideTheAlert << reading->isVisibleTo(w.content());
            box->buttons().first()->click();
        }
    });
    // Started before the command, since a modal box can hold up the code that opened it in an
    // event loop of its own. Timers still fire there, and this one then closes the box.
    closer.start();
    // Open Recent carries the path in the command itself, while Open asks the picker for it. Both
    // must end in the same alert.
    if (command == u"recent") {
        CommandBus::shared().post(CommandNames::openRecentDocument, nullptr,
                                  {{CommandNames::urlKey, QUrl::fromLocalFile(path)},
                                   {CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(w.id())}});
    } else {
        w.picker.paths = {path};
        CommandBus::shared().post(CommandNames::openDocument, nullptr, targeting(w.id()));
    }
    QTRY_COMPARE(shown.size(), 1);
    QVERIFY(IsolatedText::plain(shown.first()).contains(QFileInfo(path).fileName()));
    QCOMPARE(openingBesideTheAlert, QList<bool>{false});
    QTRY_VERIFY(!w.model()->isLoading());
    // Lets updates of the status strip that are still queued arrive before its final state is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(!reading->isVisibleTo(w.content()));
    QVERIFY(!w.model()->document()->fileURL());
    // alerts is declared after w and so is destroyed first. Handing back the fixture's asker keeps
    // the window from holding a dangling pointer while it is torn down.
    w.content()->setAsker(&w.asker);
}

QUILLMERE_TEST_MAIN(TestWindowHandlers)
} // namespace tst_windowhandlers
#include "tst_windowhandlers.moc"
