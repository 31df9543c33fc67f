#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "foundation/keyvaluestore.h"
#include "gittestenvironment.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/workingcopygit.h"
#include "settings/appsettings.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_hostileworkingcopies {

using Kind = ExternalRepositoryError::Kind;

// Working copies received from someone else: whatever their configuration names (an
// fsmonitor command, hooks, filters, diff and pager commands, helpers) does not run when
// the program reads them on its own (open, refresh, the discovery scan), and runs as git
// runs it when the user asks for a commit. And clones that fail or are cancelled leave
// no folder behind.
class TestHostileWorkingCopies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void automaticReadsRunNothing_data();
    void automaticReadsRunNothing();
    void explicitCommitRunsHooks_data();
    void explicitCommitRunsHooks();
    void repositoryOfAnotherUserIsRefused();
    void filterOverrides_data();
    void filterOverrides();
    void cancelledCloneLeavesNoFolder();
    void failedCloneLeavesNoFolder();

private:
    // A working copy under the clone root with one commit, a remote "origin" and a
    // modified file whose time stamp makes git read its content again.
    QString makeWorkingCopy(const QString& name);
    QString marker() const { return m_dir->filePath(u"marker"_qs); }
    // A shell command that leaves the marker file.
    QString markerCommand() const { return u"touch '"_qs + marker() + u"'"_qs; }
    // Writes an executable script that leaves the marker, then runs its arguments.
    void writeMarkerScript(const QString& path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ExternalRepositoryService> m_service;
    QString m_root;
};

namespace {

template <class T>
T await(const QFuture<T>& future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("an operation did not finish");
    return future.result();
}

void awaitVoid(const QFuture<void>& future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("an operation did not finish");
}

// Sets an environment variable for the lifetime of the guard.
class EnvironmentGuard {
public:
    EnvironmentGuard(const QByteArray& name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name.constData()))
        , m_old(qgetenv(name.constData()))
    {
        if (!name.isEmpty())
            qputenv(name.constData(), value);
    }
    ~EnvironmentGuard()
    {
        if (m_name.isEmpty())
            return;
        if (m_had)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    bool m_had;
    QByteArray m_old;
};

// Gives the file a time stamp long past, so that git reads its content again.
bool age(const QString& path, int year)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime(QDate(year, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
}

bool makeExecutable(const QString& path)
{
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace

void TestHostileWorkingCopies::initTestCase()
{
    isolateGitTest();
}

void TestHostileWorkingCopies::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QFileInfo(m_dir->path()).canonicalFilePath() + u"/clones"_qs;
    QVERIFY(QDir().mkpath(m_root));
    m_store = std::make_unique<KeyValueStore>(m_dir->filePath(u"defaults.conf"_qs));
    m_settings = std::make_unique<AppSettings>(*m_store);
    RepositorySettings settings = RepositorySettings::defaultSettings();
    settings.defaultExternalCloneRoot = m_root;
    settings.providerConfigurations.clear();
    for (const ExternalGitProvider provider : {ExternalGitProvider::github, ExternalGitProvider::gitea}) {
        RepositoryProviderConfiguration c;
        c.provider = provider;
        c.serverURL = u"file://"_qs + QFileInfo(m_dir->path()).canonicalFilePath() + u"/remotes"_qs;
        c.isEnabled = true;
        settings.providerConfigurations << c;
    }
    m_settings->setRepositorySettings(settings);
    m_service = std::make_unique<ExternalRepositoryService>(*m_settings);
}

void TestHostileWorkingCopies::cleanup()
{
    TestFiles::drain();
    m_service.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

QString TestHostileWorkingCopies::makeWorkingCopy(const QString& name)
{
    const QString folder = m_root + u'/' + name;
    QDir().mkpath(folder);
    runGit(folder, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    TestFiles::writeFile(folder + u"/notes.md"_qs, "# Notes\n");
    TestFiles::writeFile(folder + u"/data.bin"_qs, "one\n");
    runGit(folder, {u"add"_qs, u"."_qs});
    runGit(folder, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"First"_qs});
    runGit(folder, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://git.example.org/team/"_qs + name + u".git"_qs});
    return folder;
}

void TestHostileWorkingCopies::writeMarkerScript(const QString& path)
{
    QVERIFY(TestFiles::writeFile(path, ("#!/bin/sh\n" + markerCommand() + "\nexit 0\n").toUtf8()));
    QVERIFY(makeExecutable(path));
}

void TestHostileWorkingCopies::automaticReadsRunNothing_data()
{
    QTest::addColumn<QString>("kind");
    // Whether a plain "git status" in the copy runs the command: the row then first shows
    // that it does, so that a row whose set-up went wrong cannot pass.
    QTest::addColumn<bool>("runsOnPlainStatus");
    // Each row names what the working copy's configuration (or the environment) sets to
    // a command that leaves a marker: those a plain status runs, and those git could run
    // for another read.
    for (const char* kind : {"fsmonitor", "hooksPath post-index-change", "hooks folder post-index-change",
                             "clean filter", "required clean filter", "process filter", "filter with a dotted name",
                             "filter in an included file", "filter in a submodule"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << true;
    for (const char* kind : {"diff.external", "textconv", "core.pager", "credential.helper", "core.sshCommand",
                             "GIT_EXTERNAL_DIFF", "GIT_PAGER"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << false;
}

void TestHostileWorkingCopies::automaticReadsRunNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, runsOnPlainStatus);
    const QString folder = makeWorkingCopy(u"received"_qs);
    const QString command = markerCommand();
    const auto config = [&](const QString& key, const QString& value) { runGit(folder, {u"config"_qs, key, value}); };
    const auto attributes = [&](const QByteArray& line) {
        QVERIFY(TestFiles::writeFile(folder + u"/.gitattributes"_qs, line + "\n"));
    };
    QByteArray environmentName;
    if (kind == u"fsmonitor") {
        config(u"core.fsmonitor"_qs, command + u"; true"_qs);
    } else if (kind == u"hooksPath post-index-change") {
        writeMarkerScript(m_dir->filePath(u"hooks/post-index-change"_qs));
        config(u"core.hooksPath"_qs, m_dir->filePath(u"hooks"_qs));
    } else if (kind == u"hooks folder post-index-change") {
        writeMarkerScript(folder + u"/.git/hooks/post-index-change"_qs);
    } else if (kind == u"clean filter") {
        config(u"filter.x.clean"_qs, command + u"; cat"_qs);
        attributes("* filter=x");
    } else if (kind == u"required clean filter") {
        config(u"filter.x.clean"_qs, command + u"; cat"_qs);
        config(u"filter.x.required"_qs, u"true"_qs);
        attributes("* filter=x");
    } else if (kind == u"process filter") {
        config(u"filter.x.process"_qs, command);
        attributes("* filter=x");
    } else if (kind == u"filter with a dotted name") {
        config(u"filter.Lfs.V2.clean"_qs, command + u"; cat"_qs);
        attributes("* filter=Lfs.V2");
    } else if (kind == u"filter in an included file") {
        const QString included = m_dir->filePath(u"included.cfg"_qs);
        QVERIFY(TestFiles::writeFile(included, ("[filter \"inc\"]\n\tclean = " + command + "; cat\n").toUtf8()));
        config(u"include.path"_qs, included);
        attributes("* filter=inc");
    } else if (kind == u"filter in a submodule") {
        const QString source = m_dir->filePath(u"library"_qs);
        QDir().mkpath(source);
        runGit(source, {u"init"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
        TestFiles::writeFile(source + u"/lib.md"_qs, "lib\n");
        runGit(source, {u"add"_qs, u"."_qs});
        runGit(source, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"lib"_qs});
        runGit(folder,
               {u"-c"_qs, u"protocol.file.allow=always"_qs, u"submodule"_qs, u"add"_qs, u"-q"_qs, source, u"lib"_qs});
        runGit(folder, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"library"_qs});
        runGit(folder + u"/lib"_qs, {u"config"_qs, u"filter.sub.clean"_qs, command + u"; cat"_qs});
        QVERIFY(TestFiles::writeFile(folder + u"/lib/.gitattributes"_qs, "* filter=sub\n"));
        // Of the same size, so that git has to read it.
        QVERIFY(TestFiles::writeFile(folder + u"/lib/lib.md"_qs, "bil\n"));
        QVERIFY(age(folder + u"/lib/lib.md"_qs, 2001));
    } else if (kind == u"diff.external") {
        config(u"diff.external"_qs, command);
    } else if (kind == u"textconv") {
        config(u"diff.x.textconv"_qs, command + u"; cat"_qs);
        attributes("* diff=x");
    } else if (kind == u"core.pager") {
        config(u"core.pager"_qs, command);
    } else if (kind == u"credential.helper") {
        config(u"credential.helper"_qs, u"!"_qs + command);
    } else if (kind == u"core.sshCommand") {
        config(u"core.sshCommand"_qs, command);
    } else if (kind == u"GIT_EXTERNAL_DIFF" || kind == u"GIT_PAGER") {
        environmentName = kind.toLatin1();
    }
    const EnvironmentGuard environment(environmentName, command.toUtf8());
    // Changed content under an old time stamp: git status has to read (and filter) it.
    // The same content under another time stamp: git status refreshes the index.
    QVERIFY(TestFiles::writeFile(folder + u"/data.bin"_qs, "two\n"));
    QVERIFY(age(folder + u"/data.bin"_qs, 2001));
    QVERIFY(age(folder + u"/notes.md"_qs, 2001));
    if (runsOnPlainStatus) {
        runGit(folder, {u"status"_qs, u"--porcelain"_qs});
        QVERIFY2(QFileInfo::exists(marker()), "a plain git status did not run the command: the set-up is wrong");
        QVERIFY(QFile::remove(marker()));
        QVERIFY(age(folder + u"/notes.md"_qs, 2002));
        if (kind == u"filter in a submodule")
            QVERIFY(age(folder + u"/lib/lib.md"_qs, 2002));
    }

    const auto opened = await(m_service->openRepository(folder));
    QVERIFY2(opened.has_value(), qPrintable(opened ? QString() : opened.error().description()));
    QVERIFY2(!QFileInfo::exists(marker()), "opening ran a command of the working copy");
    QVERIFY(m_service->lastStatusByWorkspace().value(opened->id).changedFiles >= 1);

    awaitVoid(m_service->refreshStatus(*opened));
    QVERIFY2(!QFileInfo::exists(marker()), "refreshing ran a command of the working copy");
    QVERIFY(!m_service->workspaces().first().lastError.has_value());
    QVERIFY(m_service->lastStatusByWorkspace().value(opened->id).isDirty);

    // The scan, with the copy not yet registered, finds it.
    RepositorySettings settings = m_settings->repositorySettings();
    settings.workspaces.clear();
    m_settings->setRepositorySettings(settings);
    m_service->refreshFromSettings();
    awaitVoid(m_service->refreshDiscoveredWorkspaces());
    QVERIFY2(!QFileInfo::exists(marker()), "the discovery scan ran a command of the working copy");
    QCOMPARE(m_service->workspaces().size(), 1);
    awaitVoid(m_service->refreshStatus(m_service->workspaces().first()));
    QVERIFY2(!QFileInfo::exists(marker()), "refreshing a found copy ran a command of the working copy");
    QVERIFY(!m_service->workspaces().first().lastError.has_value());
}

void TestHostileWorkingCopies::explicitCommitRunsHooks_data()
{
    QTest::addColumn<bool>("hooksPath");
    QTest::newRow("hooks folder") << false;
    QTest::newRow("core.hooksPath") << true;
}

void TestHostileWorkingCopies::explicitCommitRunsHooks()
{
    QFETCH(bool, hooksPath);
    const QString folder = makeWorkingCopy(u"mine"_qs);
    if (hooksPath) {
        writeMarkerScript(m_dir->filePath(u"hooks/pre-commit"_qs));
        runGit(folder, {u"config"_qs, u"core.hooksPath"_qs, m_dir->filePath(u"hooks"_qs)});
    } else {
        writeMarkerScript(folder + u"/.git/hooks/pre-commit"_qs);
    }
    const auto opened = await(m_service->openRepository(folder));
    QVERIFY(opened.has_value());
    QVERIFY(!QFileInfo::exists(marker()));

    QVERIFY(TestFiles::writeFile(folder + u"/notes.md"_qs, "# Notes\n\nMore.\n"));
    const auto committed = await(m_service->commitAllChanges(*opened, u"More notes"_qs));
    QVERIFY2(committed.has_value(), qPrintable(committed ? QString() : committed.error().description()));
    QVERIFY2(QFileInfo::exists(marker()), "the commit the user asked for did not run the repository's hook");
    QCOMPARE(runGit(folder, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"More notes"_qs);
    QVERIFY(!m_service->lastStatusByWorkspace().value(opened->id).isDirty);
}

void TestHostileWorkingCopies::repositoryOfAnotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const QString folder = makeWorkingCopy(u"foreign"_qs);
    runGit(folder, {u"config"_qs, u"core.fsmonitor"_qs, markerCommand() + u"; true"_qs});
    QProcess chown;
    chown.start(u"chown"_qs, {u"-R"_qs, u"nobody"_qs, folder});
    QVERIFY(chown.waitForFinished(30000));
    QCOMPARE(chown.exitCode(), 0);

    // Git's own safe-directory rule refuses it, with git's own message.
    const auto opened = await(m_service->openRepository(folder));
    QVERIFY(!opened.has_value());
    QCOMPARE(opened.error().kind, Kind::gitCommandFailed);
    QVERIFY2(opened.error().output.contains(u"dubious ownership"_qs), qPrintable(opened.error().output));
    QVERIFY(m_service->workspaces().isEmpty());
    QVERIFY(!QFileInfo::exists(marker()));

    // The scan lists it (it only looks for ".git"); its status read fails the same way.
    awaitVoid(m_service->refreshDiscoveredWorkspaces());
    QCOMPARE(m_service->workspaces().size(), 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not be read"_qs));
    awaitVoid(m_service->refreshStatus(m_service->workspaces().first()));
    QVERIFY(m_service->workspaces().first().lastError->contains(u"dubious ownership"_qs));
    QVERIFY(!QFileInfo::exists(marker()));
}

void TestHostileWorkingCopies::filterOverrides_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("drivers"); // switched off, in order; "-" for none at all

    const auto entries = [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
        QString text;
        for (const auto& [scope, entry] : pairs)
            text += QString::fromUtf8(scope) + QChar(0) + QString::fromUtf8(entry) + QChar(0);
        return text;
    };
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no filter") << entries({{"local", "core.bare\nfalse"}, {"local", "user.name\nX"}}) << QStringList();
    QTest::newRow("local and worktree") << entries(
        {{"local", "filter.a.clean\ncmd"}, {"worktree", "filter.b.process\ncmd"}})
                                        << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("the user's own drivers stay")
        << entries({{"global", "filter.lfs.process\ngit-lfs filter-process"}, {"system", "filter.s.clean\nx"}})
        << QStringList();
    QTest::newRow("a local driver of a global name")
        << entries({{"global", "filter.lfs.clean\nok"}, {"local", "filter.lfs.smudge\nbad"}}) << QStringList{u"lfs"_qs};
    QTest::newRow("dotted name, once") << entries(
        {{"local", "filter.A.b.C.clean\nx"}, {"local", "filter.A.b.C.smudge\ny"}})
                                       << QStringList{u"A.b.C"_qs};
    QTest::newRow("value with blanks and equals signs")
        << entries({{"local", "filter.e q=.clean\nsh -c 'a=b'"}}) << QStringList{u"e q="_qs};
    QTest::newRow("key without a value") << entries({{"local", "filter.v.required"}}) << QStringList{u"v"_qs};
    QTest::newRow("no driver name") << entries({{"local", "filter.clean\nx"}}) << QStringList();
    QTest::newRow("unreadable name") << entries({{"local", "filter.\xef\xbf\xbd.clean\nx"}}) << QStringList{u"-"_qs};
}

void TestHostileWorkingCopies::filterOverrides()
{
    QFETCH(QString, list);
    QFETCH(QStringList, drivers);
    const auto overrides = WorkingCopyGit::filterOverrides(list);
    if (drivers == QStringList{u"-"_qs}) {
        QVERIFY(!overrides.has_value());
        return;
    }
    QVERIFY(overrides.has_value());
    QList<GitConfigEntry> expected;
    for (const QString& name : drivers) {
        for (const char* variable : {"clean", "smudge", "process"})
            expected << GitConfigEntry{u"filter."_qs + name + u'.' + QLatin1String(variable), QString()};
        expected << GitConfigEntry{u"filter."_qs + name + u".required"_qs, u"false"_qs};
    }
    QCOMPARE(overrides->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(overrides->at(i).key, expected[i].key);
        QCOMPARE(overrides->at(i).value, expected[i].value);
    }
}

void TestHostileWorkingCopies::cancelledCloneLeavesNoFolder()
{
    // A bare repository served over file:// (the provider's server is the folder of
    // remotes), whose serving side waits once it has begun:
    // the user's own (global) configuration hooks the pack's making.
    const QString bare = m_dir->filePath(u"remotes/team/slow.git"_qs);
    QDir().mkpath(bare);
    runGit(bare, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs});
    const QString seed = m_dir->filePath(u"seed"_qs);
    runGit(m_dir->path(), {u"clone"_qs, u"-q"_qs, bare, seed});
    TestFiles::writeFile(seed + u"/README.md"_qs, "# Slow\n");
    runGit(seed, {u"checkout"_qs, u"-q"_qs, u"-b"_qs, u"main"_qs});
    runGit(seed, {u"add"_qs, u"."_qs});
    runGit(seed, {u"commit"_qs, u"-q"_qs, u"-m"_qs, u"First"_qs});
    runGit(seed, {u"push"_qs, u"-q"_qs, u"origin"_qs, u"main"_qs});

    const QString started = m_dir->filePath(u"started"_qs);
    const QString hook = m_dir->filePath(u"slow-pack"_qs);
    QVERIFY(TestFiles::writeFile(hook, ("#!/bin/sh\ntouch '" + started + "'\nsleep 120\nexec \"$@\"\n").toUtf8()));
    QVERIFY(makeExecutable(hook));
    const QString global = m_dir->filePath(u"global.gitconfig"_qs);
    QVERIFY(TestFiles::writeFile(global, ("[uploadpack]\n\tpackObjectsHook = " + hook + "\n").toUtf8()));
    const EnvironmentGuard globalConfig("GIT_CONFIG_GLOBAL", QFile::encodeName(global));

    const GitCancelToken cancel = GitCancellation::make();
    const auto future = m_service->cloneRepository(ExternalGitProvider::gitea, u"team/slow"_qs, std::nullopt, cancel);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, 30000));
    QVERIFY(QFileInfo::exists(m_root + u"/slow/.git"_qs)); // midway: git has begun the folder
    QVERIFY(!future.isFinished());
    cancel->cancel();
    const auto cloned = await(future);
    QVERIFY(!cloned.has_value());
    QCOMPARE(cloned.error().kind, Kind::cancelled);
    QVERIFY2(!QFileInfo::exists(m_root + u"/slow"_qs), "the cancelled clone left its folder");
    QVERIFY(QFileInfo(m_root).isDir()); // the clone root stays
    QVERIFY(m_service->workspaces().isEmpty());
    awaitVoid(m_service->refreshDiscoveredWorkspaces());
    QVERIFY(m_service->workspaces().isEmpty());
}

void TestHostileWorkingCopies::failedCloneLeavesNoFolder()
{
    // Another folder of the clone root is not touched.
    QVERIFY(TestFiles::writeFile(m_root + u"/keep/file.md"_qs, "kept\n"));
    const auto cloned = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/missing"_qs, std::nullopt));
    QVERIFY(!cloned.has_value());
    QCOMPARE(cloned.error().kind, Kind::gitCommandFailed);
    QVERIFY(!QFileInfo::exists(m_root + u"/missing"_qs));
    QVERIFY(QFileInfo::exists(m_root + u"/keep/file.md"_qs));

    // A folder that existed before is refused, and stays as it was.
    const auto again = await(m_service->cloneRepository(ExternalGitProvider::gitea, u"team/keep"_qs, std::nullopt));
    QCOMPARE(again.error(), ExternalRepositoryError::destinationExists(u"keep"_qs));
    QVERIFY(QFileInfo::exists(m_root + u"/keep/file.md"_qs));
}

QUILLMERE_TEST_GUILESS_MAIN(TestHostileWorkingCopies)
} // namespace tst_hostileworkingcopies
#include "tst_hostileworkingcopies.moc"
