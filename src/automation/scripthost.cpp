/*
 * Finds a shipped script and runs it under /bin/sh as a QProcess, answering through a future. run
 * connects its handlers before the start; they share the result, the process group's number and a
 * done flag through shared pointers. A run ends in the finished handler, or in the error handler
 * when the shell could not start, and finish then hands over the result and releases the process.
 * The handlers need the calling thread's event loop.
 */
#include "scripthost.h"

#include "automationlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace ScriptHost {

namespace {

QString& testFolder()
{
    static QString folder;
    return folder;
}

std::chrono::milliseconds& limit()
{
    static std::chrono::milliseconds value{60000};
    return value;
}

constexpr qsizetype keptErrorBytes = 64 * 1024;

} // namespace

QString scriptsFolder()
{
    if (!testFolder().isEmpty())
        return testFolder();
    // For a program in /usr/bin this gives /usr/share/quillmere/scripts.
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmere/scripts"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString located = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("quillmere/scripts"), QStandardPaths::LocateDirectory);
    // With no folder found, the path beside the program is returned all the same; scriptPath then
    // answers empty, as no file is there.
    return located.isEmpty() ? beside : located;
}

void setScriptsFolderForTesting(const QString& folder)
{
    testFolder() = folder;
}

QString scriptPath(const QString& name)
{
    const QString path = scriptsFolder() + u'/' + name + QStringLiteral(".sh");
    return QFileInfo(path).isFile() ? path : QString();
}

std::chrono::milliseconds timeLimit()
{
    return limit();
}

void setTimeLimit(std::chrono::milliseconds value)
{
    limit() = value;
}

QFuture<ScriptRun> run(const QString& scriptPath, const QHash<QString, QString>& environment)
{
    // QPromise cannot be copied, but the handlers hold copies of finish, so the promise is shared.
    auto promise = std::make_shared<QPromise<ScriptRun>>();
    promise->start();
    QFuture<ScriptRun> future = promise->future();

    auto* process = new QProcess();
    auto* timer = new QTimer(process);
    auto result = std::make_shared<ScriptRun>();
    auto done = std::make_shared<bool>(false);
    auto group = std::make_shared<qint64>(0);
    auto finish = [promise, process, result, done] {
        if (*done)
            return;
        *done = true;
        promise->addResult(*result);
        promise->finish();
        // Deleted later, because finish runs inside a signal of this very process; the timer, its
        // child, goes with it.
        process->deleteLater();
    };

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({scriptPath});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that the time limit ends what the script started too.
    process->setChildProcessModifier([] { ::setsid(); });

    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, result] {
        result->standardError += process->readAllStandardError();
        // Trimmed after each read, so the kept text stays bounded: 65,536 bytes plus 4,096 new
        // ones lose the oldest 4,096.
        if (result->standardError.size() > keptErrorBytes)
            result->standardError = result->standardError.right(keptErrorBytes);
    });
    // setsid makes the shell the leader of its group, so its process id is also the group's
    // number. It is kept because processId gives 0 once the process has ended.
    QObject::connect(process, &QProcess::started, process, [process, group] { *group = process->processId(); });
    QObject::connect(timer, &QTimer::timeout, process, [process, result, group] {
        qCWarning(lcAutomation).noquote()
            << "Script" << process->arguments().value(0) << "ran past" << limit().count() << "ms and is ended";
        result->outcome = ScriptRun::Outcome::timedOut;
        // A negative number addresses the whole group; with 0 the signal would go to this
        // program's own group, hence the test. The future is answered later, by the finished
        // handler that the kill brings about.
        if (*group > 0)
            ::kill(-pid_t(*group), SIGKILL);
        process->kill();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, result, finish, group](int exitCode, QProcess::ExitStatus status) {
                         // What the script left running in the background ends with it.
                         if (*group > 0 && ::kill(-pid_t(*group), SIGKILL) == 0)
                             qCInfo(lcAutomation).noquote() << "Ended what the script"
                                                            << process->arguments().value(0)
                                                            << "left running in the background";
                         result->standardError += process->readAllStandardError();
                         if (result->standardError.size() > keptErrorBytes)
                             result->standardError = result->standardError.right(keptErrorBytes);
                         // A script killed at the limit finishes as a crash; this test keeps
                         // timedOut from being overwritten.
                         if (result->outcome != ScriptRun::Outcome::timedOut) {
                             result->outcome = status == QProcess::NormalExit ? ScriptRun::Outcome::exited
                                                                              : ScriptRun::Outcome::crashed;
                             result->exitCode = exitCode;
                         }
                         finish();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, result, finish](QProcess::ProcessError error) {
                         // A crash is reported here too, but finished follows it and answers the
                         // run; after FailedToStart no finished comes.
                         if (error != QProcess::FailedToStart)
                             return;
                         result->outcome = ScriptRun::Outcome::failedToStart;
                         result->errorText = process->errorString();
                         qCWarning(lcAutomation).noquote() << "Could not start /bin/sh for"
                                                           << process->arguments().value(0) << ":" << result->errorText;
                         finish();
                     });

    timer->setSingleShot(true);
    // The limit is read at the start, so a later setTimeLimit leaves this run's timer alone.
    timer->start(limit());
    process->start();
    return future;
}

} // namespace ScriptHost
