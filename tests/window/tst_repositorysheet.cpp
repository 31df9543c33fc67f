#include <QTest>

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "foundation/commandbus.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/repositorybrowsermodel.h"
#include "repositories/repositoryservice.h"
#include "repositories/views/repositorybrowserview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "testregistry.h"
#include "window/editorstatusstrip.h"
#include "window/hostedsheet.h"
#include "window/statusindicator.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

namespace tst_repositorysheet {

// The repository browser as the window's sheet, and the Repository menu's pull and push.
class TestRepositorySheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void browserOpensInItsMode_data();
    void browserOpensInItsMode();
    void pullAndPushActOnSelectedWorkingCopy();
    void pulledTextReachesTheOpenNote_data();
    void pulledTextReachesTheOpenNote();
    void statusBarFollowsTheFolderCounters_data();
    void statusBarFollowsTheFolderCounters();

private:
    QTemporaryDir m_dir;
};

namespace {

// Runs git as the user would beside the program. The program's own git runs (a status
// read after a pull) hold the index for a moment: a run that meets the index lock is
// tried again, as the user would.
QString git(const QString& folder, const QStringList& arguments)
{
    for (int attempt = 0;; ++attempt) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(u"git"_qs, arguments);
        const bool finished = process.waitForFinished(60000);
        const QByteArray error = process.readAllStandardError();
        if (finished && process.exitCode() == 0)
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (finished && error.contains("index.lock") && attempt < 50) {
            QTest::qWait(100);
            continue;
        }
        qWarning() << "git" << arguments << "failed:" << error;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
}

// A bare remote, a clone that plays the work done elsewhere ("seed") and the working
// copy the program pulls into, each a folder under root; the remote holds one commit
// with the files.
struct Remote {
    QString bare;
    QString seed;
    QString copy;

    Remote(const QString& root, const QHash<QString, QByteArray>& files)
        : bare(root + u"/remote.git"_qs)
        , seed(root + u"/seed"_qs)
        , copy(root + u"/copy"_qs)
    {
        QDir().mkpath(bare);
        QDir().mkpath(seed);
        git(bare, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs});
        git(seed, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(seed + u'/' + it.key(), it.value());
        commitAndPush(u"First"_qs);
        git(root, {u"clone"_qs, u"-q"_qs, bare, copy});
    }
    // Commits all of the seed and pushes it to the remote.
    void commitAndPush(const QString& message) const
    {
        git(seed, {u"add"_qs, u"."_qs});
        git(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, message});
        git(seed, {u"push"_qs, u"-q"_qs, bare, u"main"_qs});
    }
    // The working copy as the one registered and selected.
    ExternalRepositoryWorkspace select() const
    {
        ExternalRepositoryWorkspace workspace;
        workspace.id = QUuid::createUuid();
        workspace.provider = ExternalGitProvider::github;
        workspace.name = QFileInfo(copy).fileName();
        workspace.localPath = copy;
        workspace.currentBranch = u"main"_qs;
        RepositorySettings settings = AppSettings::shared().repositorySettings();
        settings.workspaces = {workspace};
        AppSettings::shared().setRepositorySettings(settings);
        ExternalRepositoryService::shared().refreshFromSettings();
        return workspace;
    }
};

} // namespace

void TestRepositorySheet::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        qputenv(name, "Tess Ter");
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        qputenv(name, "tess@example.org");
    RepositorySettings settings = AppSettings::shared().repositorySettings();
    settings.defaultExternalCloneRoot = m_dir.filePath(u"clones"_qs);
    AppSettings::shared().setRepositorySettings(settings);
}

void TestRepositorySheet::browserOpensInItsMode_data()
{
    QTest::addColumn<bool>("fromToolbar");
    QTest::addColumn<int>("mode");
    QTest::newRow("Repository menu") << false << int(RepositoryAccessMode::externalGit);
    QTest::newRow("toolbar") << true << int(RepositoryAccessMode::tessaramind);
}

void TestRepositorySheet::browserOpensInItsMode()
{
    QFETCH(bool, fromToolbar);
    QFETCH(int, mode);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    bool up = false;
    bool browserShown = false;
    bool noteShown = false;
    int initialMode = -1;
    bool modeChecked = false;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        up = true;
        auto* browser = dialog->findChild<RepositoryBrowserView*>();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            noteShown = noteShown || label->text() == L10n::f(u"window.sheet.not_yet_available"_qs);
        if (!browser) {
            dialog->reject();
            return;
        }
        browserShown = true;
        initialMode = int(browser->model().initialMode());
        modeChecked = browser->modeButton(initialMode)->isChecked();
        browser->doneButton()->click();
    });
    if (fromToolbar) {
        auto* toolbar = w.content()->findChild<WindowToolbar*>();
        QVERIFY(toolbar);
        emit toolbar->repositoryRequested();
    } else {
        CommandBus::shared().post(CommandNames::openRepositoryBrowser);
    }
    QTRY_VERIFY(up);
    QVERIFY(browserShown);
    QVERIFY(!noteShown);
    QCOMPARE(initialMode, mode);
    QVERIFY(modeChecked);
    QTRY_VERIFY(!w.content()->presentedSheet());
}

void TestRepositorySheet::pullAndPushActOnSelectedWorkingCopy()
{
    const Remote remote(m_dir.path(), {{u"README.md"_qs, "# Project\n"}});
    const QString& bare = remote.bare;
    const QString& seed = remote.seed;
    const QString& copy = remote.copy;
    const ExternalRepositoryWorkspace workspace = remote.select();
    QCOMPARE(ExternalRepositoryService::shared().selectedWorkspaceID(), std::optional(workspace.id));

    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));

    // Work from elsewhere arrives with Repository > Pull.
    QVERIFY(write(seed + u"/later.md"_qs, "later\n"));
    git(seed, {u"add"_qs, u"."_qs});
    git(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"Later"_qs});
    git(seed, {u"push"_qs, u"-q"_qs, bare, u"main"_qs});
    QSignalSpy statusRecorded(&ExternalRepositoryService::shared(),
                              &ExternalRepositoryService::lastStatusByWorkspaceChanged);
    CommandBus::shared().post(CommandNames::pullExternalRepository);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy + u"/later.md"_qs), 30000);
    // The pull ends by reading the copy's status; git holds the index meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!statusRecorded.isEmpty(), 30000);
    QTRY_VERIFY(!QFile::exists(copy + u"/.git/index.lock"_qs));

    // A commit made here leaves with Repository > Push.
    QVERIFY(write(copy + u"/mine.md"_qs, "mine\n"));
    git(copy, {u"add"_qs, u"."_qs});
    git(copy, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"Mine"_qs});
    CommandBus::shared().post(CommandNames::pushExternalRepository);
    QTRY_COMPARE_WITH_TIMEOUT(git(bare, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs, u"main"_qs}), u"Mine"_qs, 30000);
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));

    // A failing push shows git's reason in the window's alert.
    git(seed, {u"commit"_qs, u"-q"_qs, u"--allow-empty"_qs, u"-m"_qs, u"Diverged"_qs});
    git(seed, {u"push"_qs, u"-q"_qs, u"-f"_qs, bare, u"main"_qs});
    QVERIFY(write(copy + u"/more.md"_qs, "more\n"));
    git(copy, {u"add"_qs, u"."_qs});
    git(copy, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"More"_qs});
    CommandBus::shared().post(CommandNames::pushExternalRepository);
    QTRY_COMPARE_WITH_TIMEOUT(w.asker.errors.size(), 1, 30000);
    QVERIFY(w.asker.errors.first().contains(u"git push"_qs));
}

void TestRepositorySheet::pulledTextReachesTheOpenNote_data()
{
    QTest::addColumn<QString>("typed"); // typed into the note before the pull; empty: nothing
    // The answer to the question about the file's change (none asked without edits).
    QTest::addColumn<int>("answer");
    QTest::newRow("no unsaved edits") << QString() << 0;
    QTest::newRow("unsaved edits kept") << u"mine "_qs << int(Asker::secondButton);
    QTest::newRow("unsaved edits, the file's text loaded") << u"mine "_qs << int(Asker::firstButton);
}

// Repository > Pull changes a note open in the window: without unsaved edits it shows the
// pulled text at once, clean, and a save then asks nothing and writes the pulled bytes;
// with edits the window asks as it asks about any change on disk, and keeps the edits
// or takes the file's text. Reference: the file's bytes as git left them.
void TestRepositorySheet::pulledTextReachesTheOpenNote()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QTemporaryDir root;
    const QByteArray before = "# Plan\n\nline one\n";
    const QByteArray pulled = "# Plan\n\nline one\nline two from elsewhere\n";
    const Remote remote(root.path(), {{u"plan.md"_qs, before}, {u"other.md"_qs, "# Other\n"}});
    remote.select();
    const QString note = remote.copy + u"/plan.md"_qs;

    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QVERIFY(w.model()->loadDocument(note));
    const auto document = w.model()->document();
    EditorTextView* editor = w.content()->editor()->textView();
    QTRY_COMPARE(editor->documentText(), QString::fromUtf8(before));
    if (!typed.isEmpty()) {
        editor->setFocus();
        editor->setSelectedRange({0, 0});
        QTest::keyClicks(editor, typed);
        QVERIFY(document->isModified());
    }
    const QString edited = document->content();

    write(remote.seed + u"/plan.md"_qs, pulled);
    remote.commitAndPush(u"Elsewhere"_qs);
    if (answer)
        w.asker.answers = {answer};
    QSignalSpy statusRecorded(&ExternalRepositoryService::shared(),
                              &ExternalRepositoryService::lastStatusByWorkspaceChanged);
    CommandBus::shared().post(CommandNames::pullExternalRepository);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(note), pulled, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!statusRecorded.isEmpty(), 30000);
    QTRY_VERIFY(!QFile::exists(remote.copy + u"/.git/index.lock"_qs));

    const QString external = L10n::f(u"window.external_change_title"_qs);
    if (typed.isEmpty()) {
        QTRY_COMPARE(document->content().toUtf8(), pulled);
        QCOMPARE(editor->documentText().toUtf8(), pulled);
        QVERIFY(!document->isModified());
        QVERIFY(!w.model()->isDirty());
        QVERIFY(w.asker.questions.isEmpty());
    } else {
        QTRY_COMPARE(w.asker.questions.size(), 1);
        QCOMPARE(w.asker.questions.first().messageText, external);
        if (answer == Asker::secondButton) {
            QCOMPARE(document->content(), edited);
            QCOMPARE(editor->documentText(), edited);
            QVERIFY(document->isModified());
        } else {
            QCOMPARE(document->content().toUtf8(), pulled);
            QCOMPARE(editor->documentText().toUtf8(), pulled);
            QVERIFY(!document->isModified());
        }
    }
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));

    // A save now: without edits left it asks nothing and writes what the note shows; the
    // kept edits meet the change again (Cancel keeps the file as git left it).
    const qsizetype asked = w.asker.questions.size();
    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QTRY_VERIFY(!w.model()->isSaving());
    if (answer == Asker::secondButton) {
        QTRY_COMPARE(w.asker.questions.size(), asked + 1);
        QCOMPARE(w.asker.questions.last().messageText, external);
        QCOMPARE(readAll(note), pulled);
    } else {
        QCOMPARE(w.asker.questions.size(), asked);
        QCOMPARE(readAll(note), pulled);
    }
}

void TestRepositorySheet::statusBarFollowsTheFolderCounters_data()
{
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("none known") << 0LL << 0LL << QColor(142, 142, 147);
    QTest::newRow("all loaded") << 4LL << 4LL << QColor(52, 199, 89);
    QTest::newRow("none loaded") << 0LL << 4LL << QColor(255, 59, 48);
    QTest::newRow("some loaded") << 2LL << 4LL << QColor(255, 149, 0);
}

void TestRepositorySheet::statusBarFollowsTheFolderCounters()
{
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(QColor, colour);
    Window w;
    RepositoryService::shared().setLoadedFolderCount(loaded);
    RepositoryService::shared().setTotalFolderCount(total);
    StatusIndicator* indicator = w.content()->statusStrip()->repositories();
    QCOMPARE(indicator->label(), u"Repos %1/%2"_qs.arg(loaded).arg(total));
    QCOMPARE(indicator->color(), colour);
    QCOMPARE(indicator->isActive(), loaded >= 1);
}

QUILLMERE_TEST_MAIN(TestRepositorySheet)
} // namespace tst_repositorysheet
#include "tst_repositorysheet.moc"
