#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "conversion/exportprogress.h"

// Why an export that a script or an action started stopped before its end.
enum class ExportStopReason {
    cancelled, // the user's Cancel in the progress window
    timeLimit, // a run started over D-Bus went past its time limit
    quitting, // the program ends
};

// One export that a script or an action started (the D-Bus Export command, the
// current-pdf and batch-pdf actions): its progress, the wish to stop it and why. The
// worker reads progress() and isStopped() and writes its file only through
// commitUnlessStopped(); ScriptedExports::stop() stops it (main thread), and the first
// reason given stays.
class ScriptedExportRun {
public:
    explicit ScriptedExportRun(QString title)
        : m_title(std::move(title))
    {
    }

    // What is exported (a file or folder name), for the progress window.
    const QString& title() const { return m_title; }
    ExportProgress* progress() { return &m_progress; }
    const ExportProgress* progress() const { return &m_progress; }
    bool isStopped() const { return m_progress.isCancelled(); }
    std::optional<ExportStopReason> stopReason() const;
    // The time limit the run was given; zero for none.
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    // Whether the worker has begun on it (runs wait their turn on the exports' thread).
    bool hasStarted() const { return m_started.load(); }
    void markStarted() { m_started.store(true); }

    // Runs commit (the write of a finished file) unless the run is stopped; a stop that
    // comes during the commit takes effect once it has ended. False when stopped.
    bool commitUnlessStopped(const std::function<bool()>& commit);

    enum class StopEffect {
        now, // stopped: nothing more is written
        afterCommit, // a file is being written; the run stops once it is
        none, // stopped before
    };
    StopEffect stop(ExportStopReason reason);

private:
    friend class ScriptedExports;
    QString m_title;
    ExportProgress m_progress;
    std::atomic<int> m_reason{-1};
    std::atomic<bool> m_started{false};
    std::chrono::milliseconds m_timeLimit{0};
    std::mutex m_commitMutex;
    bool m_committing = false;
    int m_pendingReason = -1;
    // Main thread: gives the run's answer at once when it is stopped.
    std::function<void()> m_answerStopped;
};

using ScriptedExportRunPtr = std::shared_ptr<ScriptedExportRun>;

// How a scripted export ended.
struct ScriptedExportOutcome {
    enum class End { written, failed, stopped };
    End end = End::failed;
    std::optional<ExportStopReason> reason; // stopped only
    std::chrono::milliseconds timeLimit{0}; // the run's, for the message

    bool written() const { return end == End::written; }
    bool stopped() const { return end == End::stopped; }
    // The answer's text for a stopped run, in the fixed German of the automation
    // answers: "Export abgebrochen: " and the reason.
    QString stopMessage() const;
};

// The scripted exports under way. Each is shown in a progress window with a Cancel
// button (ScriptedExportProgressView), is stopped at its time limit when it has one, and
// is stopped when the program ends. Main thread.
class ScriptedExports : public QObject {
    Q_OBJECT
public:
    static ScriptedExports& shared();

    // The time limit of an export or an action that a D-Bus call starts.
    static std::chrono::milliseconds scriptTimeLimit();
    static void setScriptTimeLimitForTesting(std::chrono::milliseconds limit);

    // While a scope lives, runs begun on the main thread get its time limit: a D-Bus call
    // sets one around the command it starts.
    class TimeLimitScope {
    public:
        explicit TimeLimitScope(std::chrono::milliseconds limit);
        ~TimeLimitScope();
        TimeLimitScope(const TimeLimitScope&) = delete;
        TimeLimitScope& operator=(const TimeLimitScope&) = delete;

    private:
        std::chrono::milliseconds m_previous;
    };

    // A new run, listed until end(); with a time limit from the current scope, it is
    // stopped once the limit has passed.
    ScriptedExportRunPtr begin(const QString& title);
    // While the run's work goes on, answerStopped gives its caller the answer of a
    // stopped run at once when the run is stopped (the work's own result is then
    // dropped, and nothing more is written).
    void answerAtOnceWhenStopped(const ScriptedExportRunPtr& run, std::function<void()> answerStopped);
    // Stops the run (Stop Export, its time limit, the program's end) and answers its
    // caller at once where answerAtOnceWhenStopped() says how.
    void stop(const ScriptedExportRunPtr& run, ExportStopReason reason);
    // The run has given its answer: it leaves the list (and its progress window closes).
    void end(const ScriptedExportRunPtr& run);
    const QList<ScriptedExportRunPtr>& runs() const { return m_runs; }

    // Stops every run, then lets the main thread go on until each has given its answer or
    // the wait has passed (the program ends: callers still get an answer).
    void stopAllAndWait(ExportStopReason reason, std::chrono::milliseconds wait);

signals:
    void runBegun(const ScriptedExportRunPtr& run);
    void runEnded(const ScriptedExportRunPtr& run);

private:
    ScriptedExports() = default;
    QList<ScriptedExportRunPtr> m_runs;
    std::chrono::milliseconds m_scopeLimit{0};
};
