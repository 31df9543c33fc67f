/*
 * Runs the updater's installation end to end against a throwaway program folder. For each test,
 * init sets up a temporary prefix, a checker, an installer and a sleeping process whose id the
 * installer is given. A test writes an archive, passes it to install with a checksum and gets back
 * the callback's answer. The swap comes later, from a separate script, once the test has killed
 * the sleeping process. Results are then read from disk: the version text, the launch log and
 * whatever is left in the folders. Since the script runs on its own, reads that expect a change
 * poll with a timeout.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "testenvironment.h"
#include "testregistry.h"
#include "updater/relaunchscript.h"
#include "updater/updatearchive.h"
#include "updater/updatechecker.h"
#include "updater/updateinstaller.h"
#include "updatertestkit.h"

namespace tst_updateinstaller {

namespace {

using UpdateError = UpdateState::UpdateError;
using UpdaterTestKit::Entry;
using UpdaterTestKit::Format;

// A file that is missing or cannot be opened reads as empty, the same as an empty file. So
// installedVersion gives an empty string when version.txt is gone, which matches neither "old" nor
// "new", and launches gives an empty list before the first start.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Installing into a fake program folder in a temporary prefix, with a dummy process in
// the place of the running program: the relaunch script swaps the folders only after
// that process has ended, and puts the old folder back when the new one is broken.
class TestUpdateInstaller : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replacesTheFolderAfterTheProgramEnds_data();
    void replacesTheFolderAfterTheProgramEnds();
    void brokenNewFolderIsRolledBack();
    void archiveTable_data();
    void archiveTable();
    void scriptStartsOnlyOnceTheGuardAgrees();
    void refusedArchives_data();
    void refusedArchives();
    void checksumIsRequired_data();
    void checksumIsRequired();
    void keptOpenByTheGuard();
    void notAProgramFolder();
    void unpackedFolderRoad();
    void privateWorkFolder();
    void linkStaysInside_data();
    void linkStaysInside();

private:
    // Runs one installation to its end; the value given to done.
    std::optional<bool> install(const QString& file, const std::optional<QString>& checksum);
    QString writeArchive(const QString& name, Format format, const QList<Entry>& entries);
    QString installedVersion() const { return QString::fromUtf8(readAll(m_root + QStringLiteral("/version.txt"))); }
    QStringList launches() const;
    QStringList leftovers() const;
    // Every entry below the temporary prefix except the installed folder and the work
    // folder: what an installation must not add to.
    QStringList outside() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root; // the installed program folder
    // Only a path until an installation needs it: init does not create the folder, and listing it
    // while it is missing simply gives no names.
    QString m_work;
    QString m_launchLog;
    QProcess m_program; // stands in for the running program
    // The installer is built on a reference to this checker, so the checker has to outlive it. The
    // order of the two members and the resets in cleanup both keep to that.
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<UpdateInstaller> m_installer;
    // Counts calls of mayQuit. Zero shows that an archive was turned down before the user would
    // have been asked anything.
    int m_guardCalls = 0;
    bool m_guardAnswer = true;
    int m_quitCalls = 0;
    // Runs inside mayQuit, before the answer is returned, so a test can look at the disk while the
    // question is still open.
    std::function<void()> m_whileGuardAsks;
};

void TestUpdateInstaller::initTestCase()
{
    TestEnvironment::isolate();
}

void TestUpdateInstaller::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + QStringLiteral("/opt/quillmere");
    m_work = m_dir->path() + QStringLiteral("/work");
    m_launchLog = m_dir->path() + QStringLiteral("/launch.log");
    // Child processes inherit the environment, so this has to be set before an installation starts
    // anything that should write to this test's log.
    qputenv("QUILLMERE_TEST_LAUNCH_LOG", QFile::encodeName(m_launchLog));
    QVERIFY(UpdaterTestKit::writeProgramFolder(m_root, QStringLiteral("old")));

    // Sleeps for 120 seconds, longer than any single wait in these tests, so that it ends when a
    // test kills it and not by chance. It must have started before its process id is read below.
    m_program.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    QVERIFY(m_program.waitForStarted());

    m_checker = std::make_unique<UpdateChecker>();
    m_installer = std::make_unique<UpdateInstaller>(*m_checker);
    // The same test object serves every test and every data row, so the counters and the guard's
    // answer have to be put back each time.
    m_guardCalls = m_quitCalls = 0;
    m_guardAnswer = true;
    InstallEnvironment environment;
    environment.installRoot = m_root;
    environment.processId = m_program.processId();
    environment.workFolder = m_work;
    // A hook left from an earlier test would still hold references to that test's local variables.
    m_whileGuardAsks = nullptr;
    // The answer is read when the guard is called, not when the environment is set, so a test may
    // change m_guardAnswer after init.
    environment.mayQuit = [this] {
        ++m_guardCalls;
        if (m_whileGuardAsks)
            m_whileGuardAsks();
        return m_guardAnswer;
    };
    environment.quit = [this] { ++m_quitCalls; };
    m_installer->setEnvironment(environment);
}

// The first wait ends when the installer is idle or as soon as quit has been counted, since from
// then on the work is with the script. Neither wait fails the test when it times out; the folders
// are removed regardless.
void TestUpdateInstaller::cleanup()
{
    // An installation a failed test left behind ends before its folders go.
    (void)QTest::qWaitFor([this] { return !m_installer->isInstalling() || m_quitCalls > 0; }, 30000);
    // Killing the program can release a script that is waiting for it. That is why the wait for
    // the work folder's *.sh files to vanish comes after this step and not before.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    // Let a script that is still winding up finish before its folders go.
    (void)QTest::qWaitFor([this] { return QDir(m_work).entryList({QStringLiteral("*.sh")}, QDir::Files).isEmpty(); }, 3000);
    // The installer goes before the checker it refers to, and the temporary prefix goes last,
    // because both may still use paths below it.
    m_installer.reset();
    m_checker.reset();
    m_dir.reset();
}

// Gives an empty optional if no answer comes within 30 seconds. Callers compare with optional true
// or optional false, so a timeout fails either comparison instead of passing for a refusal.
std::optional<bool> TestUpdateInstaller::install(const QString& file, const std::optional<QString>& checksum)
{
    // Shared with the callback, because after a timeout the callback may still be called when this
    // function has long returned.
    auto answer = std::make_shared<std::optional<bool>>();
    m_installer->installUpdate(file, checksum, [answer](bool relaunching) { *answer = relaunching; });
    // The caller's comparisons say whether the installation answered.
    (void)QTest::qWaitFor([&] { return answer->has_value(); }, 30000);
    return *answer;
}

// Returns an empty path when writing fails, which callers can check. The name and the format are
// independent, so a zip can be written under a name without a suffix. The downloads folder lies
// outside the program and work folders and therefore shows up in outside().
QString TestUpdateInstaller::writeArchive(const QString& name, Format format, const QList<Entry>& entries)
{
    const QString path = m_dir->path() + QStringLiteral("/downloads/") + name;
    QDir().mkpath(QFileInfo(path).path());
    return UpdaterTestKit::writeArchive(path, format, entries) ? path : QString();
}

// One element for each start of a program. A line keeps its trailing blank, which is why the tests
// expect "new " and not "new".
QStringList TestUpdateInstaller::launches() const
{
    return QString::fromUtf8(readAll(m_launchLog)).split(u'\n', Qt::SkipEmptyParts);
}

// What an installation may leave beside the installed folder and in the work folder.
QStringList TestUpdateInstaller::leftovers() const
{
    QStringList out = QDir(m_dir->path() + QStringLiteral("/opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Takes out just the exact name, so a sibling such as quillmere.bak is still reported.
    out.removeOne(QStringLiteral("quillmere"));
    // The script's log is meant to stay after an installation and is left out. Other names get the
    // prefix "work/" to tell them from entries beside the program folder: "extract-1" is listed as
    // "work/extract-1".
    for (const QString& name : QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name != RelaunchScript::logName)
            out << u"work/"_qs + name;
    return out;
}

// Taken before and after an installation, the two lists must be equal. Links are listed but not
// followed, so a link back to the prefix itself does not make the walk go round in circles.
QStringList TestUpdateInstaller::outside() const
{
    QStringList out;
    const QString base = m_dir->path() + u'/';
    // Hidden and System are needed for names with a leading dot and for links whose target is
    // missing; without them such strays would go unnoticed.
    QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(base.size());
        // The slash in the prefix matters: "opt/quillmere/bin" is left out, while
        // "opt/quillmere.bak" is kept and would show as a stray.
        if (relative != u"opt/quillmere" && !relative.startsWith(u"opt/quillmere/") && relative != u"work"
            && !relative.startsWith(u"work/") && relative != u"launch.log")
            out << relative;
    }
    // The iterator promises no order, so two walks can be compared only after sorting.
    out.sort();
    return out;
}

void TestUpdateInstaller::replacesTheFolderAfterTheProgramEnds_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("zip") << Format::zip << "quillmere-2.0.zip"
                         << "quillmere/";
    QTest::newRow("tar.gz") << Format::tarGz << "quillmere-2.0.tar.gz"
                            << "quillmere-2.0/";
    // With an empty prefix there is no enclosing folder in the archive, so the program folder has
    // to be recognised at the archive's top.
    QTest::newRow("tar.gz, program at the top") << Format::tarGz << "quillmere-2.0.tgz"
                                                << "";
    // The name has no suffix, which leaves the content as the only way to tell the format.
    QTest::newRow("zip named by its bytes") << Format::zip << "download"
                                            << "quillmere/";
}

// Follows a good installation through its two halves. Up to the kill, the archive is checked and
// unpacked, the backup made and quit called, but the installed folder stays as it was. After the
// kill, the script swaps the folders, starts the new program and clears away its own traces.
void TestUpdateInstaller::replacesTheFolderAfterTheProgramEnds()
{
    QFETCH(Format, format);
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QList<Entry> entries = UpdaterTestKit::programEntries(prefix, QStringLiteral("new"));
    // A data file and a relative link go along so that the checks at the end can show that
    // contents and links survive both the unpacking and the copy.
    entries << Entry{prefix + u"lib/libq.so"_qs, Entry::file, "library", 0644}
            << Entry{prefix + u"bin/q"_qs, Entry::symlink, "quillmere", 0777};
    const QString archive = writeArchive(name, format, entries);
    QVERIFY(!archive.isEmpty());

    QList<UpdateState> states;
    connect(m_checker.get(), &UpdateChecker::stateChanged, m_installer.get(),
            [&](const UpdateState& s) { states << s; });
    // The checksum is given in capitals on purpose: the comparison has to accept either case of
    // the hexadecimal digits.
    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive)).toUpper()), std::optional<bool>(true));
    // No further state follows installing on success, because the program is expected to quit at
    // that point.
    QCOMPARE(states, (QList<UpdateState>{UpdateState::verifying(), UpdateState::installing()}));
    QCOMPARE(m_guardCalls, 1);
    QCOMPARE(m_quitCalls, 1);
    // The backup is already complete while the old program still runs, so there is something to go
    // back to before the swap begins.
    QVERIFY(QFileInfo(m_root + QStringLiteral(".bak/bin/quillmere")).isExecutable());
    const QFileInfo work(m_work);
    // Qt's permission bits are grouped by hexadecimal digit: 0x0070 covers the group and 0x0007
    // everybody else.
    QCOMPARE(int(work.permissions() & 0x0077), 0); // nobody but the owner: mode 0700

    // While the program still runs nothing changes.
    QTest::qWait(600);
    QCOMPARE(installedVersion(), u"old"_qs);
    QVERIFY(launches().isEmpty());

    // This is what the script has been waiting for; from here on the test follows it by polling.
    m_program.kill();
    QVERIFY(m_program.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(launches(), QStringList{u"new "_qs}, 15000);
    QCOMPARE(installedVersion(), u"new"_qs);
    QCOMPARE(readAll(m_root + QStringLiteral("/lib/libq.so")), QByteArray("library"));
    // symLinkTarget gives an absolute path: the stored text "quillmere" is resolved from the
    // link's own folder, bin, and so has to name the program in the installed folder, not the one
    // in the unpacked copy.
    QCOMPARE(QFileInfo(m_root + QStringLiteral("/bin/q")).symLinkTarget(),
             QFileInfo(m_root + QStringLiteral("/bin/quillmere")).absoluteFilePath());
    // The new program may write its log line before the script has finished tidying up, hence a
    // second wait.
    QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 5000); // set-aside, backup, unpacked folder, script
    QVERIFY(!m_installer->reportFailedInstallIfAny());
}

// The installer answers true here although the swap fails later: the answer says that the script
// has taken over, not that the new version is in place. The failure reaches the user through a
// note in the work folder, which the next start reads.
void TestUpdateInstaller::brokenNewFolderIsRolledBack()
{
    const QString archive =
        writeArchive(u"q.tar.gz"_qs, Format::tarGz, UpdaterTestKit::programEntries(u"q/"_qs, u"new"_qs));
    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive))), std::optional<bool>(true));

    // The unpacked program goes missing before the swap: the copy fails its check.
    const QStringList unpacked = QDir(m_work).entryList({u"extract-*"_qs}, QDir::Dirs);
    // Exactly one unpacked folder is expected; with none, first() below would have nothing to
    // return.
    QCOMPARE(unpacked.size(), 1);
    QVERIFY(QFile::remove(m_work + u'/' + unpacked.first() + u"/q/bin/quillmere"_qs));

    m_program.kill();
    QVERIFY(m_program.waitForFinished());
    // The old version is back and started again, and tells of the failure when it starts.
    QTRY_COMPARE_WITH_TIMEOUT(launches(), QStringList{u"old "_qs}, 15000);
    QCOMPARE(installedVersion(), u"old"_qs);
    QVERIFY(QFileInfo(m_root + QStringLiteral("/bin/quillmere")).isExecutable());
    // The old folder is set aside under a pending-delete name during the swap. After the rollback
    // it must be back under its own name, with nothing left under the other.
    QVERIFY(QDir(m_dir->path() + u"/opt"_qs).entryList({u"*pending-delete*"_qs}, QDir::AllEntries).isEmpty());
    QVERIFY(QFileInfo::exists(m_work + u'/' + RelaunchScript::failureNoteName));
    // Nothing was installed, so nothing of the attempt stays: no backup, no unpacked
    // folder, no script; only the note.
    QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList{u"work/"_qs + RelaunchScript::failureNoteName}, 5000);

    // A second checker and installer play the program after its restart. They share nothing with
    // the first pair but the environment, so the failure can reach them only through the work
    // folder.
    UpdateChecker checker;
    UpdateInstaller restarted(checker);
    InstallEnvironment environment = m_installer->environment();
    restarted.setEnvironment(environment);
    QVERIFY(restarted.reportFailedInstallIfAny());
    QCOMPARE(checker.state(), UpdateState::error(UpdateError::installationFailed()));
    QVERIFY(!restarted.reportFailedInstallIfAny()); // shown once
    // Reporting uses up the note but leaves the log, so the details of the failure can still be
    // looked up.
    QVERIFY(QFile::exists(m_work + u'/' + RelaunchScript::logName));
}

// Two rows need tracing. "here/../outside" reads as quillmere/outside when taken as text, but
// "here" leads to quillmere itself, so ".." goes to the archive's top and the link ends at
// outside. The link a/b/s with "../../bin" reaches quillmere/bin from quillmere/a/b; the same text
// at quillmere/h starts two levels higher and climbs above the archive's top.
void TestUpdateInstaller::archiveTable_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QList<Entry>>("extra"); // beside the program folder "quillmere/"
    QTest::addColumn<bool>("throughLink"); // the program and work folders are reached through a link
    QTest::addColumn<bool>("installs");
    const QList<Entry> none;
    // Gives the escaping links a target that really exists in the archive, so they are refused for
    // where they lead and not for leading nowhere.
    const QList<Entry> outsideFolder{{u"outside/"_qs, Entry::folder, {}, 0755},
                                     {u"outside/x"_qs, Entry::file, "x", 0644}};

    QTest::newRow("normal") << Format::zip << none << false << true;
    // A symbolic link's target counts from the link's own folder, a hard link's from the top of
    // the archive. "lib/../bin" therefore ends at quillmere/bin and "." at quillmere itself, which
    // still counts as inside. The hard link libq.so.2 repeats a symbolic link within the same
    // folder, so its text "libq.so" still means the same file.
    QTest::newRow("links pointing in")
        << Format::tarGz
        << QList<Entry>{{u"quillmere/lib/libq.so"_qs, Entry::file, "library", 0644},
                        {u"quillmere/lib/libq.so.1"_qs, Entry::symlink, "libq.so", 0777},
                        {u"quillmere/tools"_qs, Entry::symlink, "lib/../bin", 0777},
                        {u"quillmere/self"_qs, Entry::symlink, ".", 0777},
                        {u"quillmere/lib/same"_qs, Entry::hardlink, "quillmere/lib/libq.so", 0644},
                        {u"quillmere/lib/libq.so.2"_qs, Entry::hardlink, "quillmere/lib/libq.so.1", 0777}}
        << false << true;
    QTest::newRow("links pointing in, home through a link")
        << Format::zip
        << QList<Entry>{{u"quillmere/lib/libq.so"_qs, Entry::file, "library", 0644},
                        {u"quillmere/lib/libq.so.1"_qs, Entry::symlink, "libq.so", 0777}}
        << true << true;
    // From quillmere, the first ".." reaches the archive's top and the second leaves it.
    QTest::newRow("link escaping") << Format::tarGz
                                   << QList<Entry>{{u"quillmere/up"_qs, Entry::symlink, "../../outside", 0777}} << false
                                   << false;
    // Inside the archive, but out of the folder that is installed.
    QTest::newRow("top-level link escaping")
        << Format::tarGz << outsideFolder + QList<Entry>{{u"quillmere/share"_qs, Entry::symlink, "../outside", 0777}}
        << false << false;
    QTest::newRow("top-level link escaping, zip")
        << Format::zip << outsideFolder + QList<Entry>{{u"quillmere/share"_qs, Entry::symlink, "../outside", 0777}}
        << false << false;
    // Each link on its own stays in; read through the first, the second climbs out.
    QTest::newRow("link climbing out through a link")
        << Format::tarGz
        << QList<Entry>{{u"quillmere/here"_qs, Entry::symlink, ".", 0777},
                        {u"quillmere/share"_qs, Entry::symlink, "here/../outside", 0777}}
        << false << false;
    // The symbolic link points in from where it lies; its hard link, higher up, out.
    QTest::newRow("hard link to an escaping link")
        << Format::tarGz
        << QList<Entry>{{u"quillmere/a/b/s"_qs, Entry::symlink, "../../bin", 0777},
                        {u"quillmere/h"_qs, Entry::hardlink, "quillmere/a/b/s", 0777}}
        << false << false;
    // The target outside/x is a proper entry of the archive, yet it lies beside the program folder
    // and would not be part of what is installed.
    QTest::newRow("hard link out of the program folder")
        << Format::tarGz << outsideFolder + QList<Entry>{{u"quillmere/h"_qs, Entry::hardlink, "outside/x", 0644}}
        << false << false;
    QTest::newRow("absolute path, home through a link")
        << Format::tarGz << QList<Entry>{{u"/tmp/quillmere-archive-table-evil"_qs, Entry::file, "x", 0644}} << true
        << false;
    // "quillmere/.." is the archive's top, so the second ".." puts the file one level above the
    // folder being unpacked into.
    QTest::newRow("dot-dot, home through a link")
        << Format::zip << QList<Entry>{{u"quillmere/../../evil"_qs, Entry::file, "x", 0644}} << true << false;
}

// Real archives through the whole installation: each either installs (and the swap
// happens once the program ends) or is refused; either way nothing lands outside the
// installed folder and no folder of the attempt stays behind.
void TestUpdateInstaller::archiveTable()
{
    QFETCH(Format, format);
    QFETCH(QList<Entry>, extra);
    QFETCH(bool, throughLink);
    QFETCH(bool, installs);
    if (throughLink) {
        // A home or cache folder that is reached through a symbolic link.
        const QString link = m_dir->path() + u"/home-link"_qs;
        // The link leads to the temporary prefix itself, so both ways reach the same folders.
        // m_root and m_work keep the direct paths, and the checks below go on using those.
        QVERIFY(QFile::link(m_dir->path(), link));
        InstallEnvironment environment = m_installer->environment();
        environment.installRoot = link + u"/opt/quillmere"_qs;
        environment.workFolder = link + u"/work"_qs;
        m_installer->setEnvironment(environment);
    }
    const QString archive = writeArchive(format == Format::zip ? u"u.zip"_qs : u"u.tar.gz"_qs, format,
                                         UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs) + extra);
    QVERIFY(!archive.isEmpty());
    // Taken after the archive and the link have been created, so that neither counts as something
    // the installation added.
    const QStringList before = outside();

    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive))), std::optional<bool>(installs));
    if (installs) {
        m_program.kill();
        QVERIFY(m_program.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(launches(), QStringList{u"new "_qs}, 15000);
        QCOMPARE(installedVersion(), u"new"_qs);
        // Every link of the installed folder leads into it.
        const QString root = QFileInfo(m_root).canonicalFilePath();
        // The installed folder's canonical path is the yardstick, because the temporary folder may
        // itself be reached through a link.
        QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            if (!entry.isSymLink())
                continue;
            // For a link whose target is missing this is an empty string, which fails the check
            // below just as a target outside does.
            const QString target = entry.canonicalFilePath();
            // With the slash added, a sibling such as quillmere.bak cannot pass as lying inside
            // quillmere.
            QVERIFY2(target == root || target.startsWith(root + u'/'), qPrintable(entry.filePath()));
        }
    } else {
        QCOMPARE(m_checker->state(), UpdateState::error(UpdateError::installationFailed()));
        QCOMPARE(m_guardCalls, 0);
        QCOMPARE(installedVersion(), u"old"_qs);
        QVERIFY(!m_installer->isInstalling());
    }
    QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 5000);
    QCOMPARE(outside(), before);
    QVERIFY(!QFile::exists(u"/tmp/quillmere-archive-table-evil"_qs));
}

void TestUpdateInstaller::scriptStartsOnlyOnceTheGuardAgrees()
{
    // The guard may ask about unsaved changes for as long as the user takes; the script
    // gives up on a program that does not end in time, so it must not be waiting yet.
    const QString archive =
        writeArchive(u"u.zip"_qs, Format::zip, UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs));
    bool scriptRanWhileAsking = false;
    // Runs while mayQuit is still being answered. The wait gives a script started too early the
    // time to create its log, and that log is the evidence looked for.
    m_whileGuardAsks = [&] {
        QTest::qWait(800);
        scriptRanWhileAsking = QFile::exists(m_work + u'/' + RelaunchScript::logName);
    };
    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive))), std::optional<bool>(true));
    QVERIFY(!scriptRanWhileAsking);
    QCOMPARE(m_quitCalls, 1);

    m_program.kill();
    QVERIFY(m_program.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(launches(), QStringList{u"new "_qs}, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 5000);
}

// The extra entries are added to an otherwise good program folder, so the one bad entry is what
// gets the archive refused. The README row is the exception, as its archive must hold no program
// at all; the last two rows do not use their entries.
void TestUpdateInstaller::refusedArchives_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QList<Entry>>("extra");
    const QList<Entry> none;
    QTest::newRow("dot-dot entry, zip") << "u.zip" << Format::zip
                                        << QList<Entry>{{u"quillmere/../../evil"_qs, Entry::file, "x", 0644}};
    QTest::newRow("dot-dot entry, tar") << "u.tar.gz" << Format::tarGz
                                        << QList<Entry>{{u"../evil"_qs, Entry::file, "x", 0644}};
    QTest::newRow("absolute entry") << "u.tar.gz" << Format::tarGz << QList<Entry>{{u"/tmp/evil"_qs, Entry::file, "x"}};
    QTest::newRow("link out of the folder")
        << "u.tar.gz" << Format::tarGz << QList<Entry>{{u"quillmere/up"_qs, Entry::symlink, "../../..", 0777}};
    QTest::newRow("absolute link, zip") << "u.zip" << Format::zip
                                        << QList<Entry>{{u"quillmere/etc"_qs, Entry::symlink, "/etc", 0777}};
    QTest::newRow("hard link out of the folder")
        << "u.tar.gz" << Format::tarGz << QList<Entry>{{u"quillmere/h"_qs, Entry::hardlink, "../../evil", 0644}};
    QTest::newRow("no program in it") << "u.zip" << Format::zip << QList<Entry>{{u"README"_qs, Entry::file, "x"}};
    QTest::newRow("disk image") << "u.dmg" << Format::zip << none;
    QTest::newRow("not an archive") << "u.bin" << Format::zip << none;
}

// Each archive comes with its correct checksum. Verification therefore passes, and the refusal has
// to come from the name or the contents.
void TestUpdateInstaller::refusedArchives()
{
    QFETCH(QString, name);
    QFETCH(Format, format);
    QFETCH(QList<Entry>, extra);
    QString archive;
    // The good zip is written under a longer name first. For .dmg it is renamed, so only the name
    // speaks against it; for .bin, opening for writing creates an empty file, and the zip stays
    // unused beside it.
    if (name.endsWith(u".dmg") || name.endsWith(u".bin")) {
        archive = m_dir->path() + u"/downloads/"_qs + name;
        QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
        QVERIFY(UpdaterTestKit::writeArchive(archive + u".zip"_qs, Format::zip,
                                             UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs)));
        if (name.endsWith(u".dmg"))
            QVERIFY(QFile::rename(archive + u".zip"_qs, archive)); // a zip in disguise: the name decides
        else
            QVERIFY(QFile(archive).open(QIODevice::WriteOnly));
    } else if (name == u"u.zip" && extra.first().path == u"README") {
        // Written without the program entries, since adding them would turn this into an archive
        // that can be installed.
        archive = writeArchive(name, format, extra);
    } else {
        archive = writeArchive(name, format, UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs) + extra);
    }
    QVERIFY(!archive.isEmpty());

    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive))), std::optional<bool>(false));
    // A disk image is named for what it is: something Linux cannot install.
    QCOMPARE(m_checker->state(),
             name.endsWith(u".dmg") ? UpdateState::error(UpdateError::unknown(UpdateInstaller::diskImageMessage()))
                                    : UpdateState::error(UpdateError::installationFailed()));
    QCOMPARE(m_guardCalls, 0);
    QCOMPARE(installedVersion(), u"old"_qs);
    QVERIFY(!QFile::exists(m_dir->path() + u"/evil"_qs));
    QVERIFY(!QFile::exists(m_dir->path() + u"/opt/evil"_qs));
    // Compared once, without polling: no script has been started that could tidy up later, so the
    // work folder has to be clear by the time the answer is given.
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(!m_installer->isInstalling());
}

// A checksum that was not given and one that is empty are different values of the optional, and
// both are refused. The third row has the proper 64 digits but the wrong value, while the last has
// the wrong length.
void TestUpdateInstaller::checksumIsRequired_data()
{
    QTest::addColumn<std::optional<QString>>("checksum");
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("different") << std::optional<QString>(QString(64, u'1'));
    QTest::newRow("short") << std::optional<QString>(u"abc"_qs);
}

void TestUpdateInstaller::checksumIsRequired()
{
    QFETCH(std::optional<QString>, checksum);
    const QString archive =
        writeArchive(u"u.zip"_qs, Format::zip, UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs));
    QCOMPARE(install(archive, checksum), std::optional<bool>(false));
    // The state is verificationFailed and not installationFailed, which shows that the refusal
    // came at the checksum step, with a good archive in hand.
    QCOMPARE(m_checker->state(), UpdateState::error(UpdateError::verificationFailed()));
    QCOMPARE(m_guardCalls, 0);
    QCOMPARE(installedVersion(), u"old"_qs);
    QCOMPARE(leftovers(), QStringList());
}

// When the guard says no, the installation ends as a failure and quit is not called. It also has
// to take back the unpacked folder, the backup and the script, so that the program can be closed
// normally later without being replaced.
void TestUpdateInstaller::keptOpenByTheGuard()
{
    const QString archive =
        writeArchive(u"u.zip"_qs, Format::zip, UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs));
    m_guardAnswer = false;
    auto first = std::make_shared<std::optional<bool>>();
    m_installer->installUpdate(archive, UpdaterTestKit::sha256(readAll(archive)),
                               [first](bool relaunching) { *first = relaunching; });
    // One installation at a time: a second one is turned away at once.
    std::optional<bool> second;
    // This callback writes to a local variable by reference and is checked without waiting,
    // because a turned-away call has to answer before installUpdate returns.
    m_installer->installUpdate(archive, UpdaterTestKit::sha256(readAll(archive)),
                               [&second](bool relaunching) { second = relaunching; });
    QCOMPARE(second, std::optional<bool>(false));
    QTRY_VERIFY_WITH_TIMEOUT(first->has_value(), 30000);
    QCOMPARE(*first, std::optional<bool>(false));
    // One call in all: the installation that was turned away did not ask the guard.
    QCOMPARE(m_guardCalls, 1);
    QCOMPARE(m_quitCalls, 0);
    QCOMPARE(m_checker->state(), UpdateState::error(UpdateError::installationFailed()));

    // The script was stopped: the program ending now changes nothing.
    m_program.kill();
    QVERIFY(m_program.waitForFinished());
    // That nothing happens cannot be polled for, so the test allows a fixed time in which a script
    // still alive would have acted.
    QTest::qWait(1200);
    QCOMPARE(installedVersion(), u"old"_qs);
    QVERIFY(launches().isEmpty());
    QCOMPARE(leftovers(), QStringList());
}

void TestUpdateInstaller::notAProgramFolder()
{
    // A program run from elsewhere than its folder's "bin" (a build tree) cannot update itself.
    InstallEnvironment environment = m_installer->environment();
    // An empty root is how the environment says that there is no program folder to replace.
    environment.installRoot.clear();
    m_installer->setEnvironment(environment);
    const QString archive =
        writeArchive(u"u.zip"_qs, Format::zip, UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs));
    QCOMPARE(install(archive, UpdaterTestKit::sha256(readAll(archive))), std::optional<bool>(false));
    QCOMPARE(m_checker->state(), UpdateState::error(UpdateError::installationFailed()));
    // The user is told why, not only that it failed.
    QCOMPARE(m_checker->state().updateError()->errorDescription(),
             u"Installation failed. Please try again or download manually. Quillmere does not run from a program "
             u"folder of its own (<folder>/bin/quillmere) that can be replaced."_qs);
    QCOMPARE(leftovers(), QStringList());
}

void TestUpdateInstaller::unpackedFolderRoad()
{
    // An unpacked program folder is copied in whole; the folder itself is left alone.
    const QString folder = m_dir->path() + u"/downloads/quillmere-new"_qs;
    QVERIFY(UpdaterTestKit::writeProgramFolder(folder, u"new"_qs));
    // A folder has no checksum of its own to give; it is refused like any unverified file.
    QCOMPARE(install(folder, QString(64, u'0')), std::optional<bool>(false));
    // A verification error shows that the folder was stopped at the checksum step, before any
    // copying.
    QCOMPARE(m_checker->state(), UpdateState::error(UpdateError::verificationFailed()));
    QVERIFY(QFileInfo::exists(folder + u"/bin/quillmere"_qs));
    QCOMPARE(installedVersion(), u"old"_qs);
}

void TestUpdateInstaller::privateWorkFolder()
{
    const QString loose = m_dir->path() + u"/loose"_qs;
    QVERIFY(QDir().mkpath(loose));
    // The owner has full access and others may read and enter. Preparing the folder has to take
    // the others' rights away from a folder that already exists, not just set them on a new one.
    QVERIFY(QFile::setPermissions(loose,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(UpdateInstaller::preparePrivateFolder(loose));
    QCOMPARE(int(QFileInfo(loose).permissions() & 0x0077), 0);

    const QString link = m_dir->path() + u"/link"_qs;
    QVERIFY(QFile::link(loose, link));
    QVERIFY(!UpdateInstaller::preparePrivateFolder(link)); // a link in its place is not ours to use
    // Neither "new" nor "deeper" exists yet, so the missing parent has to be created along the
    // way.
    QVERIFY(UpdateInstaller::preparePrivateFolder(m_dir->path() + u"/new/deeper"_qs));
}

// Targets count from the folder of the entry, and the top of the archive is the limit. For
// a/bin/q, "../lib/x" gives a/lib/x; for a/b, ".." gives the top itself, which is still allowed,
// and "../.." goes one too far. "../../a/c" would end inside again but is refused, because it
// leaves the top on the way.
void TestUpdateInstaller::linkStaysInside_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inside");
    QTest::newRow("sibling") << "a/bin/q"
                             << "quillmere" << true;
    QTest::newRow("up one, in the folder") << "a/bin/q"
                                           << "../lib/x" << true;
    QTest::newRow("to the top") << "a/b"
                                << ".." << true;
    QTest::newRow("out by one") << "a/b"
                                << "../.." << false;
    QTest::newRow("out and back") << "a/b"
                                  << "../../a/c" << false;
    QTest::newRow("absolute") << "a/b"
                              << "/etc/passwd" << false;
    QTest::newRow("empty") << "a/b"
                           << "" << false;
    QTest::newRow("dots") << "a/b"
                          << "./././c" << true;
}

void TestUpdateInstaller::linkStaysInside()
{
    QFETCH(QString, entry);
    QFETCH(QString, target);
    QFETCH(bool, inside);
    QCOMPARE(UpdateArchive::linkStaysInside(entry, target), inside);
}

QUILLMERE_TEST_GUILESS_MAIN(TestUpdateInstaller)
} // namespace tst_updateinstaller
#include "tst_updateinstaller.moc"
