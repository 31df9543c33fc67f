#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "updatestate.h"

class UpdateChecker;

// Where and how an update is installed. The installed program is a relocatable folder
// holding "bin/quillmere"; updates replace that folder as a whole.
struct InstallEnvironment {
    QString installRoot; // the installed program folder
    qint64 processId = 0; // the process the relaunch script waits for
    QString workFolder; // per-user folder (mode 0700) for the script, its log and notes
    // The unsaved-changes guard: true when the program may quit now. When it answers
    // false the installation is called off.
    std::function<bool()> mayQuit;
    // Ends the program the normal way, once the guard has agreed.
    std::function<void()> quit;
};

// Installs a downloaded update: checks its SHA-256, keeps a backup of the installed
// folder, unpacks the new folder (from a .zip or .tar.gz archive, or an unpacked
// folder) and, once the unsaved-changes guard has let the program quit, starts the
// relaunch script, which swaps the folders once this process has ended. The new folder
// is refused when a link in it leads out of it. Whatever fails, the backup and the
// unpacked folder are removed again. Progress and failures are published through the checker's state:
// verifying, installing, error(verificationFailed) or error(installationFailed).
//
// The installed folder itself is never changed by this process. One installation runs
// at a time. Main thread only; the checksum, backup and unpacking run in the
// background.
class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    // The folder name prefix of a backup under construction, beside the installed one.
    static inline const QString backupSuffix = QStringLiteral(".bak");

    using Completion = std::function<void(bool relaunching)>;

    static UpdateInstaller& shared();
    explicit UpdateInstaller(UpdateChecker& checker, QObject* parent = nullptr);

    // The running program's environment: the folder above the executable's "bin"
    // folder, this process, "<cache>/com.tessaramind.quillmere/install", and a guard
    // and quit that only the application can supply (set with setQuitHooks).
    static InstallEnvironment runningProgramEnvironment();

    const InstallEnvironment& environment() const { return m_environment; }
    void setEnvironment(const InstallEnvironment& environment) { m_environment = environment; }
    // The application's unsaved-changes guard and its normal quit.
    void setQuitHooks(std::function<bool()> mayQuit, std::function<void()> quit);

    bool isInstalling() const { return m_installing; }

    // Installs file, whose SHA-256 must equal expectedChecksum (64 hexadecimal digits).
    // done runs once on the main thread: true when the relaunch script runs and the
    // program is quitting, false on every failure (a second call while one runs is
    // refused with false and changes nothing).
    void installUpdate(const QString& file, const std::optional<QString>& expectedChecksum, Completion done = nullptr);

    // At start-up: when the last relaunch script failed and put the old version back,
    // removes its note and shows error(installationFailed). True when it did.
    bool reportFailedInstallIfAny();

    // Creates the work folder with mode 0700 and checks that it is a folder of this user
    // that nobody else can enter. False (logged) otherwise.
    static bool preparePrivateFolder(const QString& path);

    // What the user is told when the update is a macOS disk image.
    static QString diskImageMessage();

    // Why an installation could not go ahead, told to the user after the installation
    // failed message.
    enum class Problem {
        none,
        notReplaceable, // the program does not run from a program folder of its own
        folderNotWritable,
        notAnArchive,
        workFolder,
        backup,
        unpacking,
        noProgramFolder, // the update holds no usable program folder
        cannotQuit,
        relaunch, // the script that swaps the folders could not be written or started
    };
    // The key of the problem's text, worded where it is shown; empty for none.
    static QString problemKey(Problem problem);

signals:
    void installFinished(bool relaunching);

private:
    struct Prepared;
    // The long part, in the background: backup and unpacking. Touches nothing of ours.
    static Prepared prepare(const QString& file, const InstallEnvironment& environment, const QString& runId);
    void launch(const Prepared& prepared);
    void finish(bool relaunching);
    void fail(const UpdateState& state);

    UpdateChecker& m_checker;
    InstallEnvironment m_environment;
    bool m_installing = false;
    Completion m_done;
};
