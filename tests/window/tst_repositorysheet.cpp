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
#include "window/editorstatusstrip.h"
#include "window/hostedsheet.h"
#include "window/statusindicator.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

// The repository browser as the window's sheet, and the Repository menu's pull and push.
class TestRepositorySheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void browserOpensInItsMode_data();
    void browserOpensInItsMode();
    void pullAndPushActOnSelectedWorkingCopy();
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
    const QString bare = m_dir.filePath(u"remote.git"_qs);
    const QString seed = m_dir.filePath(u"seed"_qs);
    const QString copy = m_dir.filePath(u"copy"_qs);
    QDir().mkpath(bare);
    QDir().mkpath(seed);
    git(bare, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs});
    git(seed, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    QVERIFY(write(seed + u"/README.md"_qs, "# Project\n"));
    git(seed, {u"add"_qs, u"."_qs});
    git(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"First"_qs});
    git(seed, {u"push"_qs, u"-q"_qs, bare, u"main"_qs});
    git(m_dir.path(), {u"clone"_qs, u"-q"_qs, bare, copy});

    ExternalRepositoryWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.provider = ExternalGitProvider::github;
    workspace.name = u"copy"_qs;
    workspace.localPath = copy;
    workspace.currentBranch = u"main"_qs;
    RepositorySettings settings = AppSettings::shared().repositorySettings();
    settings.workspaces = {workspace};
    AppSettings::shared().setRepositorySettings(settings);
    ExternalRepositoryService::shared().refreshFromSettings();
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

QTEST_MAIN(TestRepositorySheet)
#include "tst_repositorysheet.moc"
