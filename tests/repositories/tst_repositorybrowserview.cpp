/*
 * Drives the repository browser's real widgets against a local HTTP server with canned JSON
 * replies and against git working copies made in a temporary directory. init() builds a new store,
 * settings, service and server kit for each test, and a test may replace a reply or the connection
 * state before it builds its Browser, which shows the view and starts the model. Tests then click
 * or type, let waitIdle() run the event loop until the model is no longer busy, and compare the
 * widgets with the model, the recorded requests or git's own log. The interface language outlives
 * a single test, so cleanup() puts it back to English.
 */
#include <QTest>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "foundation/keyvaluestore.h"
#include "colourprobe.h"
#include "gittestenvironment.h"
#include "platformtestkit.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/repositorybrowsermodel.h"
#include "repositories/repositoryservice.h"
#include "repositories/views/cloudrepositorypane.h"
#include "repositories/views/externalrepositorypane.h"
#include "repositories/views/repositorybrowserview.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/appearancepalette.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_repositorybrowserview {

using namespace Qt::StringLiterals;

namespace {
// Replies are keyed by method and path together, so kAgents can serve the agent list on GET and,
// in the token test, a separate reply on POST.
const QByteArray kTree = "/scrivlet/v1/repository/tree";
const QByteArray kShares = "/scrivlet/v1/repository/shares";
const QByteArray kAgents = "/scrivlet/v1/agents";
} // namespace

// The repository browser's widgets over its model: modes, enabling, plain-text alerts,
// the one-time agent token and the working-copy list.
class TestRepositoryBrowserView : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), so the isolation is in place before any test starts
    // git.
    void initTestCase() { isolateGitTest(); }
    void init();
    void cleanup();
    void opensInRequestedModeAndSwitches_data();
    void opensInRequestedModeAndSwitches();
    void platformTextsStayPlain();
    void deleteAlertComesOnce_data();
    void deleteAlertComesOnce();
    void agentTokenShownOnceWithCopy();
    void shareFormEnablesAddShare();
    void workingCopyListShowsDirtyAndEnablesCommit();
    void rowTextsReadableSelectedOrNot_data();
    void rowTextsReadableSelectedOrNot();
    void remoteOnThisMachineIsShownAsLocal_data();
    void remoteOnThisMachineIsShownAsLocal();
    void detailsReadInTheInterfaceLanguage_data();
    void detailsReadInTheInterfaceLanguage();
    void textsFollowALanguageSwitch_data();
    void textsFollowALanguageSwitch();

private:
    // A browser over the test's services, shown and started in the given mode.
    struct Browser {
        // The view is built on the model and shown before start(), so whatever start() sets off
        // already has widgets to land in. chooseFolder answers "Open Local" with a fixed path;
        // tests that open no local folder leave it empty.
        Browser(TestRepositoryBrowserView& test, RepositoryAccessMode mode,
                ExternalRepositoryPane::FolderChooser chooseFolder = {})
            : model(mode, *test.m_kit->service, *test.m_service, test.m_counters)
            , view(model, std::move(chooseFolder))
        {
            view.show();
            model.start();
        }
        // Must stay declared before the view: members are built in this order and destroyed in
        // reverse, so the view is made from a finished model and is gone before the model is.
        RepositoryBrowserModel model;
        RepositoryBrowserView view;
    };

    // Runs the event loop for up to 60 seconds until the model has nothing in flight. It returns
    // at once on an idle model, so call it after the action that starts the work. On a timeout
    // QVERIFY returns only from this helper: the test is marked failed, but its next line still
    // runs.
    void waitIdle(RepositoryBrowserModel& model)
    {
        QVERIFY(QTest::qWaitFor([&] { return !model.isBusy(); }, 60000));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    std::unique_ptr<PlatformServerKit> m_kit;
    // A plain member and not a pointer remade in init(), so the models of all the tests in a run
    // are given this same instance.
    RepositoryService m_counters;
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files, settings or recorded requests of another.
void TestRepositoryBrowserView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_s));
    m_settings = std::make_unique<AppSettings>(*m_store);
    RepositorySettings settings = RepositorySettings::defaultSettings();
    // Keeps the default clone root inside the temporary directory, which is deleted along with its
    // contents in cleanup().
    settings.defaultExternalCloneRoot = m_dir->filePath(u"clones"_s);
    m_settings->setRepositorySettings(settings);
    m_service = std::make_unique<ExternalRepositoryService>(*m_settings);
    m_kit = std::make_unique<PlatformServerKit>();
    // The platform tests need a connected state. Tests that work on a local git copy switch it to
    // disconnected before they build the browser for that copy.
    m_kit->connection.setConnectionState(PlatformConnectionState::connected());
    // The markup in the name is deliberate: platformTextsStayPlain() looks for these exact
    // characters in a label, and deleteAlertComesOnce() looks for them in its question.
    m_kit->server.setReply("GET", kTree,
                           LocalHttpServer::Reply::json(200,
                                                        R"({"workspaces":[{"id":"w1","name":"<b>Bold</b>",)"
                                                        R"("path":"/n","document_count":1,"sync_enabled":true,)"
                                                        R"("is_owner":true,"can_delete":true}]})"));
    m_kit->server.setReply("GET", kShares, LocalHttpServer::Reply::json(200, R"({"data":[]})"));
    m_kit->server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[]}})"));
}

void TestRepositoryBrowserView::cleanup()
{
    // cleanup() also runs after a failed check has left a test early, which makes it the place to
    // undo a language switch. Other tests look for English words such as "Agent" and "Dirty".
    L10n::setOverrideLanguage(AppLanguage::en);
    // Released in the reverse order of init(): the service was built from the settings, the
    // settings from the store, and the store's file lies in the directory that goes last.
    m_kit.reset();
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

void TestRepositoryBrowserView::opensInRequestedModeAndSwitches_data()
{
    // The mode travels as an int because the enum's value doubles as the button index: the test
    // passes the same number to modeButton() and casts it back to RepositoryAccessMode.
    QTest::addColumn<int>("mode");
    QTest::newRow("platform from the toolbar") << int(RepositoryAccessMode::tessaramind);
    QTest::newRow("external Git from the menu") << int(RepositoryAccessMode::externalGit);
}

// The two modes are 0 and 1, so 1 - mode is the other one. Opened in mode 0, the test clicks
// button 1 and expects selectedMode() to be 1; opened in mode 1, it clicks button 0 and expects 0.
void TestRepositoryBrowserView::opensInRequestedModeAndSwitches()
{
    QFETCH(int, mode);
    Browser browser(*this, RepositoryAccessMode(mode));
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    QVERIFY(view.modeButton(mode)->isChecked());
    QCOMPARE(view.modeButton(0)->text(), u"Tessaramind"_s);
    QCOMPARE(view.modeButton(1)->text(), u"External Git"_s);
    // Counted only after waitIdle(), so the requests made on opening are already included and any
    // increase must come from the switch.
    const int requests = m_kit->server.requestCount();
    view.modeButton(1 - mode)->click();
    QCOMPARE(int(model.selectedMode()), 1 - mode);
    QVERIFY(view.modeButton(1 - mode)->isChecked());
    QCOMPARE(m_kit->server.requestCount(), requests); // switching loads nothing
    bool closed = false;
    view.onDone = [&] { closed = true; };
    view.doneButton()->click();
    QVERIFY(closed);
}

// Checks both places where text from the server reaches the screen here: a workspace name in a
// label, and an error message in an alert.
void TestRepositoryBrowserView::platformTextsStayPlain()
{
    Browser browser(*this, RepositoryAccessMode::tessaramind);
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    // The platform's name is shown as typed, not as markup.
    bool found = false;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == u"<b>Bold</b>"_s) {
            // text() returns the source string whether or not it is drawn as markup, so finding it
            // proves little by itself; the format decides. Under Qt::AutoText, the QLabel default,
            // this name would be drawn in bold without its tags.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            found = true;
        }
    // Without this flag the loop would pass just as well if no label carried the name.
    QVERIFY(found);

    // The "[CODE] message" alert shows the platform's message as plain text.
    m_kit->server.setReply("GET", kTree, LocalHttpServer::Reply::json(500, R"({"message":"<a href='x'>click</a>"})"));
    // The load on opening got the good reply, so a second load is needed to meet the 500 set
    // above.
    model.loadRepositories();
    waitIdle(model);
    QVERIFY(QTest::qWaitFor([&] { return view.openAlert() != nullptr; }, 2000));
    QCOMPARE(view.openAlert()->textFormat(), Qt::PlainText);
    // The text opens with U+200E, the invisible left-to-right mark, so a prefix that began at the
    // bracket would not match.
    QVERIFY(view.openAlert()->text().startsWith(u"\u200E[SYNC_SERVER] "_s));
    view.openAlert()->reject();
    // Closing the alert has to clear the model's error too, not just hide the box.
    QVERIFY(QTest::qWaitFor([&] { return !model.errorMessage(); }, 2000));
}

void TestRepositoryBrowserView::deleteAlertComesOnce_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("deleted") << 204;
    QTest::newRow("refused") << 404;
}

// Raises the question through the model, answers it by its button, then samples the open alert on
// every poll until the request is over. That way a question which comes back only while the
// request runs is noticed, not just one still open at the end.
void TestRepositoryBrowserView::deleteAlertComesOnce()
{
    // "Delete" answers the question for good: it is not asked again for the workspace
    // being deleted, and a failure is shown right after it.
    QFETCH(int, status);
    const QByteArray deletePath = "/scrivlet/v1/repository/delete";
    // HTTP 204 means a reply without content, hence the empty body; the refusal carries an empty
    // JSON object, so it brings no message of its own.
    m_kit->server.setReply("POST", deletePath, LocalHttpServer::Reply::make(status, status == 204 ? "" : "{}"));
    Browser browser(*this, RepositoryAccessMode::tessaramind);
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    QCOMPARE(model.folders().size(), 1);
    model.setFolderToDelete(model.folders().first());
    QTRY_VERIFY(view.openAlert());
    QMessageBox* question = view.openAlert();
    // Copied while the box is open, since the box may be gone once its button has been clicked and
    // the text is needed for the comparison at the end.
    const QString asked = question->text();
    QVERIFY(asked.contains(u"<b>Bold</b>"_s));
    QPushButton* remove = nullptr;
    // The button is found by its role, so the check does not hang on the wording of its label.
    for (QAbstractButton* button : question->buttons())
        if (question->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = qobject_cast<QPushButton*>(button);
    QVERIFY(remove);
    remove->click();
    QCoreApplication::processEvents();
    // Whatever shows from here on is not the question again.
    QStringList shown;
    // Adds the open alert's text only if it differs from the last one noted, so many polls of one
    // alert leave one entry: seeing A, A, B gives the list A, B.
    const auto note = [&] {
        if (QMessageBox* alert = view.openAlert(); alert && (shown.isEmpty() || shown.last() != alert->text()))
            shown << alert->text();
    };
    note();
    QVERIFY(QTest::qWaitFor(
        [&] {
            note();
            return !model.isBusy();
        },
        10000));
    // One more look after the model goes idle, because an alert may be opened by an event that is
    // still queued at that moment.
    QCoreApplication::processEvents();
    note();
    QVERIFY2(!shown.contains(asked), qPrintable(shown.join(u" | "_s)));
    // Holds for both replies: a refused delete must drop the pending folder as well, and must not
    // send the request a second time.
    QVERIFY(!model.folderToDelete());
    QCOMPARE(m_kit->server.requests("POST", deletePath).size(), 1);
    if (status == 204) {
        QVERIFY2(!view.openAlert(), qPrintable(view.openAlert() ? view.openAlert()->text() : QString()));
    } else {
        // The 404 is reported under the same SYNC_SERVER code as the 500 in
        // platformTextsStayPlain().
        QTRY_VERIFY(view.openAlert());
        QVERIFY(view.openAlert()->text().startsWith(u"\u200E[SYNC_SERVER] "_s));
    }
}

// Follows a new agent's token from the POST reply into the read-only field and on to its
// dismissal. The canned agent list stays empty throughout, so the token can only come from the
// POST reply.
void TestRepositoryBrowserView::agentTokenShownOnceWithCopy()
{
    m_kit->server.setReply("POST", kAgents,
                           LocalHttpServer::Reply::json(201,
                                                        R"({"data":{"id":"a2","name":"Bot","token":"agt_secret_1",)"
                                                        R"("token_last4":"et_1"}})"));
    Browser browser(*this, RepositoryAccessMode::tessaramind);
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    CloudRepositoryPane* pane = view.cloudPane();
    QVERIFY(!pane->createAgentButton()->isEnabled());
    QTest::keyClicks(pane->agentNameField(), u"Bot"_s);
    QVERIFY(pane->createAgentButton()->isEnabled());
    QVERIFY(!pane->createdTokenBox()->isVisible());
    pane->createAgentButton()->click();
    waitIdle(model);
    QVERIFY(pane->createdTokenBox()->isVisible());
    QCOMPARE(pane->createdTokenField()->text(), u"agt_secret_1"_s);
    QVERIFY(pane->createdTokenField()->isReadOnly());
    // No waitIdle() follows, so the pane has to react within this very call.
    model.dismissCreatedAgentToken();
    QVERIFY(!pane->createdTokenBox()->isVisible());
    // Hiding the box is not enough: the field must be emptied too, or the token would live on in a
    // hidden widget.
    QVERIFY(pane->createdTokenField()->text().isEmpty());
}

// What enables the button depends on the kind of share: text that is not blank for an invited
// person, a picked agent for an agent. The address typed first must not count once the kind has
// changed.
void TestRepositoryBrowserView::shareFormEnablesAddShare()
{
    m_kit->server.setReply("GET", kAgents, LocalHttpServer::Reply::json(200, R"({"data":{"items":[
        {"id":"a1","name":"Bot","token_last4":"4618"}]}})"));
    Browser browser(*this, RepositoryAccessMode::tessaramind);
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    CloudRepositoryPane* pane = view.cloudPane();
    QVERIFY(!pane->addShareButton()->isEnabled());
    // Three spaces make the field non-empty but still blank, so a plain isEmpty() test on the text
    // would enable the button too early.
    QTest::keyClicks(pane->inviteField(), u"   "_s);
    QVERIFY(!pane->addShareButton()->isEnabled());
    QTest::keyClicks(pane->inviteField(), u"ann@example.invalid"_s);
    QVERIFY(pane->addShareButton()->isEnabled());

    // An agent share needs an agent picked from the account's agents.
    auto* picker = pane->findChild<QComboBox*>();
    QVERIFY(picker);
    for (QPushButton* button : pane->findChildren<QPushButton*>())
        if (button->text() == u"Agent"_s)
            button->click();
    QCOMPARE(model.sharePrincipalType, u"agent"_s);
    QVERIFY(!pane->addShareButton()->isEnabled());
    // One prompt row plus the one agent in the reply makes two, which puts agent a1 at index 1.
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->itemText(0), u"Select agent"_s);
    picker->setCurrentIndex(1);
    // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the signal is emitted by hand to act out that choice.
    emit picker->activated(1);
    QCOMPARE(model.selectedAgentID, u"a1"_s);
    QVERIFY(pane->addShareButton()->isEnabled());
}

// Opens a git repository holding one new file, expects it to be listed as dirty, commits it from
// the pane and reads the result back from git.
void TestRepositoryBrowserView::workingCopyListShowsDirtyAndEnablesCommit()
{
    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    const QString copy = m_dir->filePath(u"copy"_s);
    QDir().mkpath(copy);
    runGit(copy, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    // The .invalid domain is reserved and never resolves, so this remote cannot lead to a real
    // server.
    runGit(copy, {u"remote"_s, u"add"_s, u"origin"_s, u"https://example.invalid/team/copy.git"_s});
    // This untracked file is what makes the copy dirty. The test never runs git add, so the commit
    // made from the pane has to take in untracked files by itself.
    TestFiles::writeFile(copy + u"/a.md"_s, "a\n");

    // The chooser captures the path by value, and the optional lets a chooser also answer with no
    // folder.
    Browser browser(*this, RepositoryAccessMode::externalGit, [copy] { return std::optional(copy); });
    RepositoryBrowserModel& model = browser.model;
    RepositoryBrowserView& view = browser.view;
    waitIdle(model);
    ExternalRepositoryPane* pane = view.externalPane();
    QVERIFY(!pane->cloneButton()->isEnabled());
    QTest::keyClicks(pane->remoteField(), u"  "_s);
    QVERIFY(!pane->cloneButton()->isEnabled());
    // A short owner/name form is enough to enable cloning; a full URL is not required.
    QTest::keyClicks(pane->remoteField(), u"team/x"_s);
    QVERIFY(pane->cloneButton()->isEnabled());

    pane->openLocalButton()->click();
    waitIdle(model);
    QCOMPARE(pane->workingCopyList()->count(), 1);
    // The copy just opened must also be the selected one, because the commit form below is used
    // without picking a row first.
    QCOMPARE(pane->workingCopyList()->currentRow(), 0);
    bool dirty = false;
    for (QLabel* label : pane->workingCopyList()->findChildren<QLabel*>())
        dirty = dirty || label->text() == u"Dirty"_s;
    QVERIFY(dirty);
    // Changes alone do not enable the commit: the message must hold something other than white
    // space, which the next lines try with a blank text and then a real one.
    QVERIFY(!pane->commitButton()->isEnabled());
    QTest::keyClicks(pane->commitField(), u" \t"_s);
    QVERIFY(!pane->commitButton()->isEnabled());
    QTest::keyClicks(pane->commitField(), u"First notes"_s);
    QVERIFY(pane->commitButton()->isEnabled());
    pane->commitButton()->click();
    waitIdle(model);
    QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
    QVERIFY(pane->commitField()->text().isEmpty());
    // The format %s prints just the subject line of the latest commit, so this confirms the commit
    // in the repository itself and not only in the widgets.
    QCOMPARE(runGit(copy, {u"log"_s, u"-1"_s, u"--format=%s"_s}), u"First notes"_s);
}

// A working copy whose origin lies on this machine names no provider, in its row and in
// its detail; one on a server names the provider its host belongs to.
void TestRepositoryBrowserView::remoteOnThisMachineIsShownAsLocal_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("shown");
    // Both spellings of a local origin are covered, the file URL and the bare path, since only the
    // first has a scheme to go by.
    QTest::newRow("file URL") << u"file:///srv/git/notes.git"_s << u"Local remote"_s;
    QTest::newRow("absolute path") << u"/srv/git/notes.git"_s << u"Local remote"_s;
    QTest::newRow("github") << u"https://github.com/team/notes.git"_s << u"GitHub"_s;
    // A host that does not belong to GitHub is expected under the name Gitea here.
    QTest::newRow("other server") << u"https://example.invalid/team/notes.git"_s << u"Gitea"_s;
}

// Checks the name in its two shapes: the row joins it to the branch, as in "GitHub · main", while
// the detail shows it in a label of its own.
void TestRepositoryBrowserView::remoteOnThisMachineIsShownAsLocal()
{
    QFETCH(QString, remote);
    QFETCH(QString, shown);
    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    const QString copy = m_dir->filePath(u"copy"_s);
    QDir().mkpath(copy);
    // Naming the branch with -b keeps it "main" whatever git's init.defaultBranch says; the row
    // text expected below ends in it.
    runGit(copy, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    runGit(copy, {u"remote"_s, u"add"_s, u"origin"_s, remote});

    Browser browser(*this, RepositoryAccessMode::externalGit, [copy] { return std::optional(copy); });
    waitIdle(browser.model);
    ExternalRepositoryPane* pane = browser.view.externalPane();
    pane->openLocalButton()->click();
    waitIdle(browser.model);
    QCOMPARE(pane->workingCopyList()->count(), 1);
    QStringList rowTexts;
    for (QLabel* label : pane->workingCopyList()->findChildren<QLabel*>())
        rowTexts << label->text();
    QVERIFY2(rowTexts.contains(shown + u" · main"_s), qPrintable(rowTexts.join(u" | "_s)));
    // The detail of the working copy, beside its commit field, names it the same way.
    QWidget* detail = pane->commitField()->parentWidget();
    // The detail is reached as the parent of the commit field, so moving that field into another
    // container would make this test look in the wrong place.
    QVERIFY(detail->isVisibleTo(pane));
    QStringList detailTexts;
    for (QLabel* label : detail->findChildren<QLabel*>())
        if (label->isVisibleTo(pane))
            detailTexts << label->text();
    QVERIFY2(detailTexts.contains(shown), qPrintable(detailTexts.join(u" | "_s)));
}

void TestRepositoryBrowserView::detailsReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    // Feeds both sides of the test: it is written into the server's reply and decides the expected
    // word, "Aktiviert" for true in German and "Désactivé" for false in French.
    QTest::addColumn<bool>("softLock");
    QTest::addColumn<QStringList>("workspace"); // texts of a cloud workspace's detail
    QTest::addColumn<QStringList>("workingCopy"); // texts of a working copy's detail
    // This row lists values as well as headings: 3 is the reply's document_count, Ada its
    // owner_name, 1234 the agent's token_last4, and the 1 in the second list counts the single new
    // file.
    QTest::newRow("German") << AppLanguage::de << true
                            << QStringList{u"BERECHTIGUNG"_s,  u"WRITE"_s,      u"DOKUMENTE"_s, u"3"_s,
                                           u"PFAD"_s,          u"EIGENTÜMER"_s, u"Ada"_s,       u"ROLLE IM TEAM"_s,
                                           u"WEICHE SPERRE"_s, u"Aktiviert"_s,  u"Mitglied"_s,  u"Token ••••1234"_s}
                            << QStringList{u"ZWEIG"_s, u"main"_s, u"GEÄNDERTE DATEIEN"_s,
                                           u"1"_s,     u"PFAD"_s, u"REMOTE-REPOSITORY"_s};
    QTest::newRow("Russian") << AppLanguage::ru << true
                             << QStringList{u"ПРАВА"_s,    u"ДОКУМЕНТЫ"_s,      u"ПУТЬ"_s,
                                            u"ВЛАДЕЛЕЦ"_s, u"РОЛЬ В КОМАНДЕ"_s, u"МЯГКАЯ БЛОКИРОВКА"_s,
                                            u"Включено"_s, u"Участник"_s,       u"Токен ••••1234"_s}
                             << QStringList{u"ВЕТКА"_s, u"ИЗМЕНЁННЫЕ ФАЙЛЫ"_s, u"ПУТЬ"_s, u"УДАЛЁННЫЙ РЕПОЗИТОРИЙ"_s};
    QTest::newRow("French")
        << AppLanguage::fr << false
        << QStringList{u"AUTORISATION"_s,       u"NOMBRE DE DOCUMENTS"_s, u"CHEMIN"_s,    u"PROPRIÉTAIRE"_s,
                       u"RÔLE DANS L’ÉQUIPE"_s, u"VERROUILLAGE SOUPLE"_s, u"Désactivé"_s, u"Membre"_s,
                       u"Jeton ••••1234"_s}
        << QStringList{u"BRANCHE"_s, u"FICHIERS MODIFIÉS"_s, u"CHEMIN"_s, u"DÉPÔT DISTANT"_s};
}

// A cloud workspace's facts, shares and agents and a working copy's rows read in the
// interface language, each value under its heading.
void TestRepositoryBrowserView::detailsReadInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(bool, softLock);
    QFETCH(QStringList, workspace);
    QFETCH(QStringList, workingCopy);
    // Set before either browser is built, so this test covers texts created in the language;
    // textsFollowALanguageSwitch() covers a change while the browser is open.
    L10n::setOverrideLanguage(language);
    const auto shownIn = [](QWidget* within) {
        QStringList texts;
        // isVisibleTo() asks whether a label would show if the given widget did, so hidden parts
        // are left out without depending on the state of the window.
        for (QLabel* label : within->findChildren<QLabel*>())
            if (label->isVisibleTo(within) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    };
    // Rows come in as the shares and agents arrive and show with the next events.
    const auto showsAll = [&](QWidget* within, const QStringList& texts) {
        // The labels are read again on each call because QTRY_VERIFY2 polls this. Only the listed
        // texts must be present; further ones on screen do not matter.
        const QStringList shown = shownIn(within);
        return std::all_of(texts.cbegin(), texts.cend(), [&](const QString& text) { return shown.contains(text); });
    };

    // The flag is spliced in as a bare JSON boolean: with softLock false the reply ends in
    // "soft_lock_enabled":false followed by the closing brackets.
    m_kit->server.setReply(
        "GET", kTree,
        LocalHttpServer::Reply::json(
            200,
            R"({"workspaces":[{"id":"w1","name":"Team","path":"/team","document_count":3,"sync_enabled":false,)"
            R"("visibility":"shared","permission":"write","can_write":true,"owner_name":"Ada",)"
            R"("team_role":"editor","soft_lock_enabled":)"
                + QByteArray(softLock ? "true" : "false") + "}]}"));
    m_kit->server.setReply("GET", kShares,
                           LocalHttpServer::Reply::json(200,
                                                        R"({"data":[{"id":"s1","principal_type":"user",)"
                                                        R"("principal_id":"u1","permission":"read"}]})"));
    m_kit->server.setReply("GET", kAgents,
                           LocalHttpServer::Reply::json(200,
                                                        R"({"data":{"items":[{"id":"a1","name":"Bot",)"
                                                        R"("token_last4":"1234"}]}})"));
    {
        // The enclosing block ends this browser before the connection is set to disconnected and
        // the second browser is built.
        Browser browser(*this, RepositoryAccessMode::tessaramind);
        waitIdle(browser.model);
        QCOMPARE(browser.model.folders().size(), 1);
        // The detail describes the selected workspace, and selecting it may start more requests,
        // hence the second wait.
        browser.model.setSelectedFolderID(browser.model.folders().first().id);
        waitIdle(browser.model);
        QTRY_VERIFY2(showsAll(browser.view.cloudPane(), workspace),
                     qPrintable(shownIn(browser.view.cloudPane()).join(u" | "_s)));
    }

    m_kit->connection.setConnectionState(PlatformConnectionState::disconnected());
    const QString copy = m_dir->filePath(u"copy"_s);
    QDir().mkpath(copy);
    runGit(copy, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    runGit(copy, {u"remote"_s, u"add"_s, u"origin"_s, u"https://github.com/team/notes.git"_s});
    QVERIFY(TestFiles::writeFile(copy + u"/new.md"_s, "# New\n"));
    Browser browser(*this, RepositoryAccessMode::externalGit, [copy] { return std::optional(copy); });
    waitIdle(browser.model);
    ExternalRepositoryPane* pane = browser.view.externalPane();
    pane->openLocalButton()->click();
    waitIdle(browser.model);
    QWidget* detail = pane->commitField()->parentWidget();
    QTRY_VERIFY(detail->isVisibleTo(pane));
    QTRY_VERIFY2(showsAll(detail, workingCopy), qPrintable(shownIn(detail).join(u" | "_s)));
}

void TestRepositoryBrowserView::textsFollowALanguageSwitch_data()
{
    QTest::addColumn<AppLanguage>("language");
    // One row for each language that has a bundle code. word() dereferences that code without a
    // check, so a language lacking one must not get a row.
    for (const AppLanguage language : allCases<AppLanguage>())
        if (const std::optional<QString> code = AppLanguages::bundleCode(language))
            QTest::newRow(qPrintable(*code)) << language;
}

// An open browser reads in the new language as soon as the language is switched, its
// header and both modes' forms, and keeps what was typed into them.
void TestRepositoryBrowserView::textsFollowALanguageSwitch()
{
    QFETCH(AppLanguage, language);
    // Picks a starting language that differs from the target, so the switch is a real change: the
    // French row starts in German, the German row in Russian.
    const AppLanguage before = language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de;
    // Takes the expected text from the given language's own table, so it does not depend on which
    // language is switched on at the time.
    const auto word = [](AppLanguage in, const char* key) {
        return L10n::table(*AppLanguages::bundleCode(in))->value(QString::fromLatin1(key));
    };
    // Covers buttons, box titles and line edits besides labels. For a line edit it takes the
    // placeholder, since the typed text belongs to the user and is not translated.
    const auto shownIn = [](QWidget* within) {
        QStringList texts;
        for (QWidget* widget : within->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(within))
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            else if (auto* box = qobject_cast<QGroupBox*>(widget))
                texts << box->title();
            else if (auto* field = qobject_cast<QLineEdit*>(widget))
                texts << field->placeholderText();
        }
        return texts;
    };
    const QList<const char*> header{"Repositories", "External Git", "views.repositorybrowser.done"};
    const QList<const char*> external{"Connect or Clone", "Provider", "Open Local…", "Clone",
                                      "Destination folder name (optional)"};
    const QList<const char*> cloud{"New repository name", "Create"};
    const auto readsIn = [&](QWidget* within, AppLanguage in, const QList<const char*>& keys) {
        const QStringList shown = shownIn(within);
        for (const char* key : keys)
            if (!shown.contains(word(in, key))) {
                // QTRY_VERIFY reports just the failed expression, so the log names the missing
                // key. It appears on every unsuccessful poll, and so may also show up in a run
                // that passes.
                qWarning().noquote() << key << "is not" << word(in, key) << "in" << shown.join(u" | "_s);
                return false;
            }
        return true;
    };

    L10n::setOverrideLanguage(before);
    Browser browser(*this, RepositoryAccessMode::externalGit);
    waitIdle(browser.model);
    QTRY_VERIFY(readsIn(&browser.view, before, header + external));
    // Typed before the switch and compared after it: a form rebuilt with empty fields to change
    // its language would lose this text.
    QTest::keyClicks(browser.view.externalPane()->destinationField(), u"notes"_s);

    L10n::setOverrideLanguage(language);
    QTRY_VERIFY(readsIn(&browser.view, language, header + external));
    QCOMPARE(browser.view.externalPane()->destinationField()->text(), u"notes"_s);
    // The cloud pane was not the selected mode when the language changed, so this checks that it
    // has followed as well.
    browser.view.modeButton(0)->click();
    QTRY_VERIFY(readsIn(browser.view.cloudPane(), language, cloud));
}

// The workspace list on a light and on a dark palette: every text of a row, its badges
// included, stands at least 3:1 against what it lies on, on the selected row (the
// selection colour) as on the others.
void TestRepositoryBrowserView::rowTextsReadableSelectedOrNot_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestRepositoryBrowserView::rowTextsReadableSelectedOrNot()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    // Applied before the browser exists, so its widgets are created under the palette being
    // tested.
    QApplication::setPalette(AppearancePalette::forScheme(dark));
    // The two workspaces differ in visibility and permission, so the rows are not copies of each
    // other.
    m_kit->server.setReply(
        "GET", kTree,
        LocalHttpServer::Reply::json(
            200, R"({"workspaces":[{"id":"w1","name":"Shared","path":"/s","document_count":1,"sync_enabled":false,)"
                 R"("visibility":"shared","permission":"write","can_write":true,"is_owner":true},)"
                 R"({"id":"w2","name":"Mine","path":"/m","document_count":2,"sync_enabled":false,)"
                 R"("visibility":"private","permission":"read","is_owner":true}]})"));
    Browser browser(*this, RepositoryAccessMode::tessaramind);
    waitIdle(browser.model);
    QListWidget* list = nullptr;
    // The list is recognised by its two rows. The shares and agents replies from init() are empty;
    // another list that came to hold two rows could be taken for it.
    for (QListWidget* each : browser.view.findChildren<QListWidget*>())
        if (each->count() == 2)
            list = each;
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(&browser.view));
    // Selects each row in turn and measures both rows each time, so every row is seen selected and
    // unselected: four row checks for each palette.
    for (const int selected : {0, 1}) {
        list->setCurrentRow(selected);
        QCoreApplication::processEvents();
        // Rendered after the events have run, so the image shows the new selection; the one image
        // then serves all labels of both rows.
        const QImage shown = ColourProbe::rendered(list->viewport());
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || !label->isVisible())
                    continue;
                // The label's corner is mapped into the viewport because the image shows the
                // viewport, while a label's own position is relative to its parent.
                const QRect area(label->mapTo(list->viewport(), QPoint(0, 0)), label->size());
                const ColourProbe::Colours colours = ColourProbe::coloursOf(shown, area);
                QVERIFY2(colours.ratio() >= 3.0,
                         qPrintable(u"row %1%2, \"%3\": %4 on %5, %6:1"_s.arg(i)
                                        .arg(i == selected ? u" (selected)"_s : QString(), label->text(),
                                             colours.foreground.name(), colours.background.name())
                                        .arg(colours.ratio(), 0, 'f', 2)));
            }
        }
    }
    QApplication::setPalette(before);
}

QUILLMERE_TEST_MAIN(TestRepositoryBrowserView)
} // namespace tst_repositorybrowserview
#include "tst_repositorybrowserview.moc"
