/*
 * Checks GitCommandRunner, and the WorkingCopyGit status built on git's output, with the real git
 * and with a shell script of that name. initTestCase() saves the search path, fakeGit() puts the
 * script's folder in front of it, and cleanup() restores it after each test, so every test starts
 * with the real git. The temporary folder is shared by the whole class, which is why each
 * repository gets a subfolder of its own.
 */
#include <QTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "repositories/gitcommandrunner.h"
#include "repositories/workingcopygit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_gitcommandrunner {

using Kind = ExternalRepositoryError::Kind;

// Running git: results, failures, the environment every run gets, lenient decoding and
// outputs larger than a pipe holds.
class TestGitCommandRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanWorkingCopyHasEmptyStatus();
    void failures_data();
    void failures();
    void environmentIsCleanAndInputClosed();
    void outputThatIsNotUtf8IsKept();
    void largeOutputOnBothPipesDoesNotStall();
    void largeStatusListingDoesNotStall();

private:
    // Puts a "git" shell script with the body first on the search path.
    void fakeGit(const QByteArray& body);
    static void realGit(const QString& folder, const QStringList& arguments);

    QTemporaryDir m_dir;
    // The search path as it was at the start. fakeGit() builds on this value and not on the
    // current one, so repeated calls do not pile up.
    QByteArray m_path;
};

void TestGitCommandRunner::initTestCase()
{
    TestEnvironment::isolate();
    // The expected texts in failures_data() are localised, so the language is fixed before they
    // are looked up.
    L10n::setOverrideLanguage(AppLanguage::en);
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    // Keeps the machine's system-wide git configuration from changing results.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

void TestGitCommandRunner::cleanup()
{
    qputenv("PATH", m_path);
}

void TestGitCommandRunner::fakeGit(const QByteArray& body)
{
    const QString bin = m_dir.filePath(u"bin"_qs);
    QDir().mkpath(bin);
    QFile script(bin + u"/git"_qs);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body + "\n");
    // Closed before it is used: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The original path stays behind the script's folder, because the scripts call tools such as
    // cat, head and tr.
    qputenv("PATH", bin.toLocal8Bit() + ':' + m_path);
}

// Starts git directly, so preparing a repository does not rely on the runner under test. It looks
// git up on the search path, so call it before fakeGit() or it runs the script.
void TestGitCommandRunner::realGit(const QString& folder, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(u"git"_qs, arguments);
    QVERIFY(git.waitForFinished(60000));
    QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
}

void TestGitCommandRunner::cleanWorkingCopyHasEmptyStatus()
{
    const QString repo = m_dir.filePath(u"clean"_qs);
    QDir().mkpath(repo);
    realGit(repo, {u"init"_qs, u"-q"_qs});
    const GitRunOutcome result = GitCommandRunner::runBlocking({{u"status"_qs, u"--porcelain"_qs}, {}, repo, {}});
    QVERIFY(result.has_value());
    QCOMPARE(result->output, QString());
    const auto status = WorkingCopyGit::loadStatus(repo);
    QVERIFY(status.has_value());
    QCOMPARE(status->changedFiles, 0);
    // Empty output is reported as no output at all, not as an empty string.
    QCOMPARE(status->lastOutput, std::nullopt);
}

void TestGitCommandRunner::failures_data()
{
    // The rows fix which text an error carries: standard error unless it is blank, then standard
    // output, then a general message. Blanks matter only for that choice; the text itself is kept
    // whole, so " out " comes back with its spaces and newline.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("output");
    QTest::newRow("stdout only, status 1") << QByteArray("echo ' out '; exit 1") << u" out \n"_qs;
    QTest::newRow("nothing, status 128") << QByteArray("exit 128")
                                         << L10n::f(u"services.repository.error.unknown_git_error"_qs);
    QTest::newRow("stderr first") << QByteArray("echo out; echo err >&2; exit 2") << u"err\n"_qs;
    QTest::newRow("blank stderr") << QByteArray("echo out; echo '  ' >&2; exit 2") << u"out\n"_qs;
    // A run ended by a signal is a failure, never a success with status 0.
    QTest::newRow("crash") << QByteArray("echo dying >&2; kill -SEGV $$") << u"dying\n"_qs;
}

void TestGitCommandRunner::failures()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, output);
    fakeGit(script);
    // The second list is what an error may show. It lacks the third argument, so the text expected
    // below is "git pull --ff-only" without "secret".
    const GitRunOutcome result = GitCommandRunner::runBlocking(
        {{u"pull"_qs, u"--ff-only"_qs, u"secret"_qs}, QStringList{u"pull"_qs, u"--ff-only"_qs}, m_dir.path(), {}});
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().kind, Kind::gitCommandFailed);
    QCOMPARE(result.error().text, u"git pull --ff-only"_qs);
    QCOMPARE(result.error().output, output);
}

void TestGitCommandRunner::environmentIsCleanAndInputClosed()
{
    // The fake git reads standard input to its end (at once when it is closed) and
    // prints its arguments and environment.
    fakeGit("cat >/dev/null; echo \"ARGS $*\"; env");
    // A child process inherits these unless the runner removes them. They would point git at
    // another repository or slip in configuration of their own.
    qputenv("GIT_DIR", "/nowhere");
    qputenv("GIT_WORK_TREE", "/nowhere");
    qputenv("GIT_INDEX_FILE", "/nowhere/index");
    qputenv("GIT_CONFIG_COUNT", "2");
    qputenv("GIT_CONFIG_KEY_1", "core.sshCommand");
    qputenv("GIT_CONFIG_VALUE_1", "touch /tmp/owned");
    qputenv("GIT_CONFIG_PARAMETERS", "'core.pager'='evil'");
    qputenv("GIT_TERMINAL_PROMPT", "1");
    auto future = GitCommandRunner::run(
        {{u"fetch"_qs}, {}, m_dir.path(), {{u"http.https://h/.extraHeader"_qs, u"Authorization: Basic c2VjcmV0"_qs}}});
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    // Unset only when the run has finished, and before the checks, because a failed check returns
    // at once and would leave them set for later tests.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_1",
                             "GIT_CONFIG_VALUE_1", "GIT_CONFIG_PARAMETERS", "GIT_TERMINAL_PROMPT"})
        qunsetenv(name);
    const GitRunOutcome result = future.result();
    QVERIFY(result.has_value());
    const QStringList lines = result->output.split(u'\n');
    // The configuration pair must not show up among the arguments; it travels in the environment,
    // as the next checks confirm.
    QVERIFY(lines.contains(u"ARGS fetch"_qs));
    QVERIFY(lines.contains(u"GIT_TERMINAL_PROMPT=0"_qs));
    // The inherited count was 2. The run passes one pair, so the count becomes 1 and the pair gets
    // index 0, and the inherited pair with index 1 has to be gone.
    QVERIFY(lines.contains(u"GIT_CONFIG_COUNT=1"_qs));
    QVERIFY(lines.contains(u"GIT_CONFIG_KEY_0=http.https://h/.extraHeader"_qs));
    QVERIFY(lines.contains(u"GIT_CONFIG_VALUE_0=Authorization: Basic c2VjcmV0"_qs));
    for (const QString& line : lines) {
        QVERIFY2(!line.startsWith(u"GIT_DIR=") && !line.startsWith(u"GIT_WORK_TREE=")
                     && !line.startsWith(u"GIT_INDEX_FILE=") && !line.startsWith(u"GIT_CONFIG_KEY_1=")
                     && !line.startsWith(u"GIT_CONFIG_PARAMETERS="),
                 qPrintable(line));
    }
}

void TestGitCommandRunner::outputThatIsNotUtf8IsKept()
{
    // Octal 351 is an accented e in Latin-1, but followed by a dot it is not valid UTF-8. The
    // script ignores its arguments, so any git call gets these two entries, one modified and one
    // untracked file.
    fakeGit("printf ' M caf\\351.md\\n?? b.md\\n'");
    const auto status = WorkingCopyGit::loadStatus(m_dir.path());
    QVERIFY(status.has_value());
    // A Latin-1 file name does not make a dirty working copy look clean.
    QCOMPARE(status->changedFiles, 2);
    QVERIFY(status->isDirty);
    QVERIFY(status->lastOutput->contains(u"b.md"));
}

void TestGitCommandRunner::largeOutputOnBothPipesDoesNotStall()
{
    // 4 MB on each pipe, written alternately, so a reader of one pipe alone would stall.
    fakeGit("i=0; while [ $i -lt 64 ]; do head -c 65536 /dev/zero | tr '\\0' o; head -c 65536 /dev/zero | tr '\\0' e "
            ">&2; i=$((i+1)); done");
    auto future = GitCommandRunner::run({{u"status"_qs}, {}, m_dir.path(), {}});
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    const GitRunOutcome result = future.result();
    QVERIFY(result.has_value());
    // 64 rounds of 65,536 bytes make 4,194,304. The output is plain ASCII, so characters and bytes
    // agree, and the separate counts show that neither stream lost data to the other.
    QCOMPARE(result->output.size(), 64 * 65536);
    QCOMPARE(result->errorOutput.size(), 64 * 65536);
}

void TestGitCommandRunner::largeStatusListingDoesNotStall()
{
    const QString repo = m_dir.filePath(u"big"_qs);
    QDir().mkpath(repo);
    realGit(repo, {u"init"_qs, u"-q"_qs});
    // 16,000 untracked files with long names: a porcelain listing of more than 1 MB.
    const QString stem = QString(60, u'n');
    for (int i = 0; i < 16000; ++i)
        QVERIFY(TestFiles::writeFile(repo + u'/' + stem + QString::number(i) + u".md"_qs, "x"));
    auto future = GitCommandRunner::run({{u"status"_qs, u"--porcelain"_qs, u"-uall"_qs}, {}, repo, {}});
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 120000);
    const GitRunOutcome result = future.result();
    QVERIFY(result.has_value());
    QVERIFY(result->output.toUtf8().size() > 1024 * 1024);
    // The branch name is supplied by hand, so this checks the parser alone: one changed file for
    // each line of the listing.
    const auto status = WorkingCopyGit::parseStatus(u"main\n"_qs, result->output);
    QCOMPARE(status.changedFiles, 16000);
}

QUILLMERE_TEST_GUILESS_MAIN(TestGitCommandRunner)
} // namespace tst_gitcommandrunner
#include "tst_gitcommandrunner.moc"
