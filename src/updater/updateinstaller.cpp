/*
 * Replaces the program's own folder with a downloaded update, leaving the swap itself to a shell
 * script that outlives the process. installUpdate checks the checksum on a worker, then runs
 * prepare on a worker to back up the installed folder and unpack the new one, and launch writes
 * and starts the script and quits. Results travel between the steps in Prepared, while prepare
 * gets copies of its inputs and touches no members. An accepted installation ends in finish, by
 * way of fail when something went wrong, and m_installing keeps a second one out meanwhile.
 */
#include "updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/futures.h"
#include "relaunchscript.h"
#include "settings/l10n.h"
#include "sha256file.h"
#include "updatearchive.h"
#include "updatechecker.h"
#include "updatedownloader.h"
#include "updaterlog.h"

// Carries the outcome of prepare to launch. The folder paths count only while problem is none:
// after a failure some can still be filled in although the folders were removed.
struct UpdateInstaller::Prepared {
    Problem problem = Problem::none; // none when everything is ready
    QString newFolder;
    QString stageFolder; // removed by the script after a successful swap; may be empty
    QString backupFolder;
    bool diskImage = false; // a macOS disk image, which cannot be installed here
};

namespace {

const QString programInFolder = QStringLiteral("bin/quillmere");

bool isProgramFolder(const QString& folder)
{
    // isFile follows links, so the separate isSymLink test is what turns away a link in the
    // program's place.
    const QFileInfo program(folder + u'/' + programInFolder);
    return program.isFile() && !program.isSymLink() && program.isExecutable();
}

bool removeTree(const QString& path)
{
    // An empty path counts as removed, which lets callers pass a stageFolder that was never set. A
    // path that does not exist is no error for remove_all either, so a first installation without
    // an old backup passes.
    if (path.isEmpty())
        return true;
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), error);
    if (error)
        qCWarning(lcUpdater) << "cannot remove" << path << error.message().c_str();
    return !error;
}

// The first folder, breadth first and without following links, that holds the program.
QString findProgramFolder(const QString& root, int depth = 3)
{
    QStringList level{root};
    // The root is level 0. With depth 3, an archive that unpacks to "app/bin/quillmere" is found
    // at level 1, and folders more than three levels below the root are not looked at; depth 0
    // tests the root alone.
    for (int d = 0; d <= depth && !level.isEmpty(); ++d) {
        QStringList next;
        for (const QString& folder : level) {
            if (isProgramFolder(folder))
                return folder;
            // Sorting by name makes the choice repeatable when several folders on one level hold a
            // program.
            const QFileInfoList children =
                QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            for (const QFileInfo& child : children)
                if (!child.isSymLink())
                    next << child.filePath();
        }
        level = next;
    }
    return {};
}

bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

UpdateInstaller& UpdateInstaller::shared()
{
    static auto* installer = [] {
        auto* i = new UpdateInstaller(UpdateChecker::shared());
        i->setEnvironment(runningProgramEnvironment());
        return i;
    }();
    return *installer;
}

UpdateInstaller::UpdateInstaller(UpdateChecker& checker, QObject* parent)
    : QObject(parent)
    , m_checker(checker)
{
}

InstallEnvironment UpdateInstaller::runningProgramEnvironment()
{
    InstallEnvironment environment;
    // Links are resolved first, so the root is the real folder and not a link to it: a program in
    // "/opt/quillmere/bin" gives the root "/opt/quillmere".
    const QString binFolder = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // Only a program started from the "bin" folder of its own folder can be replaced;
    // elsewhere (a build tree) the install root stays empty and installing fails.
    if (QFileInfo(binFolder).fileName() == u"bin")
        environment.installRoot = QFileInfo(binFolder).path();
    environment.processId = QCoreApplication::applicationPid();
    environment.workFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/'
        + UpdateDownloader::cacheFolderName + QStringLiteral("/install");
    return environment;
}

// runningProgramEnvironment leaves both hooks unset, and launch calls the installation off while
// either is missing, so they have to be set before an update can be installed.
void UpdateInstaller::setQuitHooks(std::function<bool()> mayQuit, std::function<void()> quit)
{
    m_environment.mayQuit = std::move(mayQuit);
    m_environment.quit = std::move(quit);
}

bool UpdateInstaller::preparePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray native = QFile::encodeName(path);
    // mkdir gives a new folder its private mode from the start. A path that already exists is no
    // failure yet; the tests below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcUpdater) << "cannot create" << path << strerror(errno);
        return false;
    }
    struct stat st { };
    // lstat looks at the path itself, so a link is refused even when it leads to a folder. The
    // owner is checked before chmod, so only a folder of this user has its mode changed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qCWarning(lcUpdater) << path << "is not a folder of this user";
        return false;
    }
    // The mask includes the set-id and sticky bits, so 0755 and 02700 are both brought to exactly
    // 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        qCWarning(lcUpdater) << "cannot make" << path << "private:" << strerror(errno);
        return false;
    }
    return true;
}

void UpdateInstaller::installUpdate(const QString& file, const std::optional<QString>& expectedChecksum,
                                    Completion done)
{
    // The refused caller gets its answer directly: fail or finish would publish a state and use up
    // the m_done of the installation that is running.
    if (m_installing) {
        qCWarning(lcUpdater) << "an installation is already running";
        if (done)
            done(false);
        return;
    }
    m_installing = true;
    m_done = std::move(done);
    m_checker.setState(UpdateState::verifying());

    const QString checksum = expectedChecksum.value_or(QString());
    // Started from the event loop, so that whatever happens, this call returns first.
    QMetaObject::invokeMethod(
        this,
        [this, file, checksum] {
            Futures::then(
                QtConcurrent::run([file, checksum] { return Sha256File::matches(file, checksum); }), this,
                [this, file](bool matches) {
                    if (!matches) {
                        qCWarning(lcUpdater)
                            << "the update" << file << "does not match its SHA-256 checksum, or has none";
                        fail(UpdateState::error(UpdateState::UpdateError::verificationFailed()));
                        return;
                    }
                    m_checker.setState(UpdateState::installing());
                    // The worker gets its own copy, so a change to m_environment on this thread
                    // cannot reach it halfway through.
                    const InstallEnvironment environment = m_environment;
                    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                    Futures::then(
                        QtConcurrent::run([file, environment, runId] { return prepare(file, environment, runId); }),
                        this, [this](const Prepared& prepared) {
                            // Tested before problem, because prepare sets both for a disk image
                            // and the general archive message would otherwise win.
                            if (prepared.diskImage) {
                                fail(UpdateState::error(UpdateState::UpdateError::unknown(diskImageMessage())));
                                return;
                            }
                            if (prepared.problem != Problem::none) {
                                fail(UpdateState::error(
                                    UpdateState::UpdateError::installationFailed(problemKey(prepared.problem))));
                                return;
                            }
                            launch(prepared);
                        });
                });
        },
        Qt::QueuedConnection);
}

// Runs on a worker thread. The checks that change nothing come first, then the work folder, the
// backup and the unpacking; the installed folder itself is only read. Failures after the backup
// remove what this attempt created.
UpdateInstaller::Prepared UpdateInstaller::prepare(const QString& file, const InstallEnvironment& environment,
                                                   const QString& runId)
{
    Prepared out;
    const QString root = environment.installRoot;
    if (root.isEmpty() || !isProgramFolder(root)) {
        qCWarning(lcUpdater) << "this program does not run from a replaceable program folder:" << root;
        out.problem = Problem::notReplaceable;
        return out;
    }
    // The backup is made beside the root, so for "/opt/quillmere" the user must be able to write
    // to "/opt" as well.
    const QString parent = QFileInfo(root).path();
    if (!writable(parent) || !writable(root)) {
        qCWarning(lcUpdater) << "cannot replace" << root << ": its folder is not writable for this user";
        out.problem = Problem::folderNotWritable;
        return out;
    }

    const UpdateArchive::Kind kind = UpdateArchive::detect(file);
    if (kind == UpdateArchive::Kind::diskImage || kind == UpdateArchive::Kind::unknown) {
        qCWarning(lcUpdater) << "cannot install" << file
                             << (kind == UpdateArchive::Kind::diskImage
                                     ? ": disk images are not supported on Linux"
                                     : ": not a .zip or .tar.gz archive of the program folder");
        out.diskImage = kind == UpdateArchive::Kind::diskImage;
        out.problem = Problem::notAnArchive;
        return out;
    }
    if (!preparePrivateFolder(environment.workFolder)) {
        out.problem = Problem::workFolder;
        return out;
    }

    // The backup is copied under a name of its own and takes the backup's name only
    // once it is complete, so an interrupted copy never passes for a backup.
    const QString backup = root + backupSuffix;
    const QString partialBackup = backup + QStringLiteral(".partial-") + runId;
    {
        std::error_code error;
        // copy_symlinks keeps links as links; without it their targets would be copied in their
        // place and the backup would differ from the installed folder.
        std::filesystem::copy(QFile::encodeName(root).toStdString(), QFile::encodeName(partialBackup).toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        // The order matters: the old backup goes only after the new copy is complete, and it must
        // be gone before the rename, which cannot replace a folder that has contents. Both names
        // share one parent, so the rename is a single step within one file system.
        if (error || !removeTree(backup)
            || ::rename(QFile::encodeName(partialBackup).constData(), QFile::encodeName(backup).constData()) != 0) {
            qCWarning(lcUpdater) << "cannot back up" << root << (error ? error.message().c_str() : strerror(errno));
            removeTree(partialBackup);
            out.problem = Problem::backup;
            return out;
        }
    }
    out.backupFolder = backup;

    if (kind == UpdateArchive::Kind::folder) {
        // Depth 0 accepts only the given folder itself. stageFolder stays empty here, so no later
        // cleanup removes a folder that this code did not create.
        out.newFolder = findProgramFolder(file, 0);
    } else {
        out.stageFolder = environment.workFolder + QStringLiteral("/extract-") + runId;
        // Unpacks into a folder named after this run, so leftovers of an interrupted attempt
        // cannot mix with the new files.
        if (!QDir().mkpath(out.stageFolder) || !UpdateArchive::extract(file, out.stageFolder)) {
            removeTree(out.stageFolder);
            removeTree(backup);
            out.problem = Problem::unpacking;
            return out;
        }
        out.newFolder = findProgramFolder(out.stageFolder);
    }
    if (out.newFolder.isEmpty())
        qCWarning(lcUpdater) << "the update" << file << "holds no program folder with" << programInFolder;
    // The folder is copied into place as it is, so none of its links may lead out of it.
    if (out.newFolder.isEmpty() || !UpdateArchive::linksStayInside(out.newFolder)) {
        // launch does not run after a problem, so its cleanup is not reached and both folders have
        // to go here.
        removeTree(out.stageFolder);
        removeTree(backup);
        out.problem = Problem::noProgramFolder;
    }
    return out;
}

// Everything that can be called off without the user noticing comes before mayQuit. From a started
// script on there is no way back, and the program has to quit.
void UpdateInstaller::launch(const Prepared& prepared)
{
    const InstallEnvironment& environment = m_environment;
    const QString script =
        environment.workFolder + QStringLiteral("/quillmere-update-%1.sh").arg(environment.processId);
    // Nothing was installed: no file of the attempt stays behind.
    auto callOff = [&](const char* why, Problem problem) {
        qCWarning(lcUpdater) << "installation called off:" << why;
        QFile::remove(script);
        removeTree(prepared.stageFolder);
        removeTree(prepared.backupFolder);
        fail(UpdateState::error(UpdateState::UpdateError::installationFailed(problemKey(problem))));
    };
    if (!environment.mayQuit || !environment.quit) {
        callOff("the program offers no way to quit safely", Problem::cannotQuit);
        return;
    }

    // QSaveFile puts the script under its name only on commit, so a failed write leaves no
    // half-written script there.
    QSaveFile out(script);
    if (!out.open(QIODevice::WriteOnly) || out.write(RelaunchScript::text()) < 0 || !out.commit()) {
        callOff("cannot write the relaunch script", Problem::relaunch);
        return;
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Drops a note from an earlier attempt, which the next start would otherwise report as a
    // failure of this one.
    QFile::remove(environment.workFolder + u'/' + RelaunchScript::failureNoteName);

    // The guard may ask about unsaved changes for as long as the user takes, while the
    // script gives up on a program that does not end within its wait: it starts only
    // once the program is about to quit.
    if (!environment.mayQuit()) {
        callOff("the user kept the program open", Problem::cannotQuit);
        return;
    }

    qint64 scriptPid = 0;
    const QStringList arguments = QStringList{script}
        + RelaunchScript::arguments(environment.processId, environment.installRoot, prepared.newFolder,
                                    prepared.stageFolder, prepared.backupFolder);
    // The script path is the first argument to sh, and the rest are the script's own. Starting in
    // "/" keeps the script's working directory out of the folders being swapped.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, QStringLiteral("/"), &scriptPid)
        || scriptPid <= 0) {
        // The windows are closed already and the user agreed to quit: the program quits
        // unchanged and tells of the failure when it next starts.
        callOff("cannot start the relaunch script", Problem::relaunch);
        // Nothing is written into the note: reportFailedInstallIfAny looks only at whether it
        // exists.
        QFile note(environment.workFolder + u'/' + RelaunchScript::failureNoteName);
        if (!note.open(QIODevice::WriteOnly))
            qCWarning(lcUpdater) << "cannot write" << note.fileName() << note.errorString();
        environment.quit();
        return;
    }
    qCInfo(lcUpdater) << "relaunch script started; quitting";
    // Comes before quit, so that done and the listeners of installFinished hear of the relaunch
    // while the program is still running.
    finish(true);
    environment.quit();
}

void UpdateInstaller::fail(const UpdateState& state)
{
    // The state is published first, so that done and the listeners already find the error in the
    // checker.
    m_checker.setState(state);
    finish(false);
}

void UpdateInstaller::finish(bool relaunching)
{
    // After a successful launch the flag stays set, which refuses further installations while the
    // program quits. After a failure it is cleared before done runs, so done may start a new
    // attempt at once.
    if (!relaunching)
        m_installing = false;
    Completion done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(relaunching);
    emit installFinished(relaunching);
}

QString UpdateInstaller::diskImageMessage()
{
    return L10n::f(QStringLiteral("services.update.install.disk_image"));
}

QString UpdateInstaller::problemKey(Problem problem)
{
    // Having no default case lets compilers warn when a new Problem lacks a key; the return after
    // the switch covers values outside the enum.
    switch (problem) {
    case Problem::none: return {};
    case Problem::notReplaceable: return QStringLiteral("services.update.install.not_replaceable");
    case Problem::folderNotWritable: return QStringLiteral("services.update.install.folder_not_writable");
    case Problem::notAnArchive: return QStringLiteral("services.update.install.not_an_archive");
    case Problem::workFolder: return QStringLiteral("services.update.install.work_folder");
    case Problem::backup: return QStringLiteral("services.update.install.backup");
    case Problem::unpacking: return QStringLiteral("services.update.install.unpacking");
    case Problem::noProgramFolder: return QStringLiteral("services.update.install.no_program_folder");
    case Problem::cannotQuit: return QStringLiteral("services.update.install.cannot_quit");
    case Problem::relaunch: return QStringLiteral("services.update.install.relaunch");
    }
    return {};
}

bool UpdateInstaller::reportFailedInstallIfAny()
{
    const QString note = m_environment.workFolder + u'/' + RelaunchScript::failureNoteName;
    // Without a work folder the note's path would begin at the file system root, so the empty case
    // returns before that path is looked up.
    if (m_environment.workFolder.isEmpty() || !QFileInfo::exists(note))
        return false;
    // Removed before the state is published, so one failed installation is reported at one start
    // and not at each later one.
    QFile::remove(note);
    m_checker.setState(UpdateState::error(UpdateState::UpdateError::installationFailed()));
    return true;
}
