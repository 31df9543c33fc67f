/*
 * Settles the race between a worker that writes export files and a main thread that may stop it at
 * any moment. begin() lists a run and arms its timer if a limit applies, stop() marks the run and
 * fires its stored answer, and end() drops both answer and listing. Within a run, a mutex guards
 * the commit flag and the pending reason, so a stop either comes before a write or is held back
 * until the write has ended.
 */
#include "scriptedexports.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <utility>

#include "actionmessage.h"
#include "automationlog.h"

namespace {

// Long enough for a batch of large documents; a script that needs more runs the
// action from the palette, where only the user stops it.
std::chrono::milliseconds g_scriptTimeLimit = std::chrono::minutes(10);

} // namespace

std::optional<ExportStopReason> ScriptedExportRun::stopReason() const
{
    const int reason = m_reason.load();
    // The enum starts at 0 (cancelled), so -1 is free to mean that no reason was given.
    if (reason < 0)
        return std::nullopt;
    return ExportStopReason(reason);
}

ScriptedExportRun::StopEffect ScriptedExportRun::stop(ExportStopReason reason)
{
    const std::lock_guard lock(m_commitMutex);
    // A pending reason counts as a stop already made; a second stop during the same commit cannot
    // replace it.
    if (isStopped() || m_pendingReason >= 0)
        return StopEffect::none;
    if (m_committing) {
        // Progress is not cancelled yet, so isStopped() stays false while the file is being
        // written.
        m_pendingReason = int(reason);
        return StopEffect::afterCommit;
    }
    m_reason.store(int(reason));
    m_progress.cancel();
    return StopEffect::now;
}

bool ScriptedExportRun::commitUnlessStopped(const std::function<bool()>& commit)
{
    {
        // Held just to test and set the flag, not across commit(), so stop() on the main thread
        // need not wait for the write.
        const std::lock_guard lock(m_commitMutex);
        if (isStopped())
            return false;
        m_committing = true;
    }
    const bool committed = commit();
    const std::lock_guard lock(m_commitMutex);
    m_committing = false;
    if (m_pendingReason >= 0) {
        m_reason.store(m_pendingReason);
        m_progress.cancel();
    }
    // The commit's own result, even if a stop came meanwhile: true can go with isStopped() now
    // being true.
    return committed;
}

QString ScriptedExportOutcome::stopMessage() const
{
    switch (reason.value_or(ExportStopReason::cancelled)) {
    case ExportStopReason::cancelled:
        return ActionMessage::german(QStringLiteral("automation.result.export_cancelled"));
    case ExportStopReason::timeLimit:
        // Whole seconds, rounded down: 10 minutes gives 600, 1500 ms gives 1.
        return ActionMessage::german(QStringLiteral("automation.result.export_time_limit"),
                                     {qint64(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count())});
    case ExportStopReason::quitting: return ActionMessage::german(QStringLiteral("automation.result.export_quitting"));
    }
    return {};
}

ScriptedExports& ScriptedExports::shared()
{
    static ScriptedExports* exports = new ScriptedExports;
    return *exports;
}

std::chrono::milliseconds ScriptedExports::scriptTimeLimit()
{
    return g_scriptTimeLimit;
}

void ScriptedExports::setScriptTimeLimitForTesting(std::chrono::milliseconds limit)
{
    g_scriptTimeLimit = limit;
}

ScriptedExports::TimeLimitScope::TimeLimitScope(std::chrono::milliseconds limit)
    : m_previous(shared().m_scopeLimit)
{
    // Scopes nest: each puts back the limit it found, so they must end in reverse order.
    shared().m_scopeLimit = limit;
}

ScriptedExports::TimeLimitScope::~TimeLimitScope()
{
    shared().m_scopeLimit = m_previous;
}

ScriptedExportRunPtr ScriptedExports::begin(const QString& title)
{
    auto run = std::make_shared<ScriptedExportRun>(title);
    run->m_timeLimit = m_scopeLimit;
    m_runs.append(run);
    if (m_scopeLimit.count() > 0) {
        // The timer must not keep a finished run alive until its limit passes.
        const std::weak_ptr<ScriptedExportRun> weak = run;
        QTimer::singleShot(m_scopeLimit, this, [weak] {
            if (const ScriptedExportRunPtr limited = weak.lock()) {
                qCWarning(lcAutomation).noquote() << "Export of" << limited->title() << "stopped at its time limit";
                shared().stop(limited, ExportStopReason::timeLimit);
            }
        });
    }
    emit runBegun(run);
    return run;
}

void ScriptedExports::answerAtOnceWhenStopped(const ScriptedExportRunPtr& run, std::function<void()> answerStopped)
{
    run->m_answerStopped = std::move(answerStopped);
}

void ScriptedExports::stop(const ScriptedExportRunPtr& run, ExportStopReason reason)
{
    // After afterCommit the stored answer is not fired, as the file is still being written.
    if (run->stop(reason) != ScriptedExportRun::StopEffect::now)
        return;
    // The worker may be inside a step it cannot leave (a conversion, the layout of a long
    // piece); its caller does not wait for it.
    if (const std::function<void()> answer = std::exchange(run->m_answerStopped, {}))
        answer();
}

void ScriptedExports::end(const ScriptedExportRunPtr& run)
{
    run->m_answerStopped = {};
    // A second end() finds nothing to remove and emits no second signal.
    if (m_runs.removeAll(run) > 0)
        emit runEnded(run);
}

void ScriptedExports::stopAllAndWait(ExportStopReason reason, std::chrono::milliseconds wait)
{
    if (m_runs.isEmpty())
        return;
    // Iterates a copy, since an answer may call end() and change m_runs.
    for (const ScriptedExportRunPtr& run : QList<ScriptedExportRunPtr>(m_runs))
        stop(run, reason);
    // The answers come back to this thread: its events go on until the last one.
    const QDeadlineTimer deadline(wait);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_runs.isEmpty() || deadline.hasExpired())
            loop.quit();
    });
    tick.start();
    loop.exec();
    if (!m_runs.isEmpty())
        qCWarning(lcAutomation) << m_runs.size() << "exports did not stop in time";
}
