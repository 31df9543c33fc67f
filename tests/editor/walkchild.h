// Runs a walk in a child process, so that a key that crashes the editor fails that walk
// alone and the rest of the table still runs: the child writes each step to a journal
// before it makes it, and its failure message to a report, which the parent reads. A
// crash is reported with the steps up to and including the one that crashed.
//
// QUILLMERE_WALK_IN_PROCESS runs the walks in the test's own process instead (for a
// debugger), and QUILLMERE_WALK_BACKTRACE has the test library print a crashed child's
// backtrace.

#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include "boundedchild.h"

using namespace Qt::StringLiterals;

namespace {

class Journal {
public:
    // The journal the walks of this process write to, if any.
    static Journal*& current()
    {
        static Journal* journal = nullptr;
        return journal;
    }
    explicit Journal(const QString& path)
        : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    void write(const QString& line)
    {
        m_file.write(line.toUtf8() + '\n');
        m_file.flush();
    }

private:
    QFile m_file;
};

// Before a step is made: it goes to the journal, if any.
void journalStep(qsizetype number, const QString& description)
{
    if (Journal* journal = Journal::current())
        journal->write(QString::number(number) + u". "_s + description);
}

// The kinds of step QUILLMERE_WALK_WITHOUT names (comma-separated: inputMethod, keyText,
// shiftEnter, wordKeys, upDown, switchNotes, reload, rename, redoCheck), which the walks
// leave out: to look past a known fault for the next one.
inline bool walksLeaveOut(const QString& kind)
{
    static const QStringList left = qEnvironmentVariable("QUILLMERE_WALK_WITHOUT").split(u',', Qt::SkipEmptyParts);
    return left.contains(kind);
}

inline bool walksInProcess()
{
    return qEnvironmentVariableIsSet("QUILLMERE_WALK_IN_PROCESS");
}

// Runs `work` (its answer: a failure message, empty when it passed) in a child process.
// The answer is the child's message, or what ended it with the steps it had made.
QString runWalkInChild(const std::function<QString()>& work)
{
    if (walksInProcess())
        return work();
    QTemporaryDir dir;
    const QString journalPath = dir.filePath(u"journal"_s);
    const QString reportPath = dir.filePath(u"report"_s);
    const BoundedChild::Outcome outcome = BoundedChild::run(qint64(3) << 30, 900, [&] {
        // A crash ends the child at once; the test library's handler would first ask a
        // debugger for a backtrace of it (QUILLMERE_WALK_BACKTRACE keeps that).
        if (!qEnvironmentVariableIsSet("QUILLMERE_WALK_BACKTRACE"))
            for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
                std::signal(signal, SIG_DFL);
        Journal journal(journalPath);
        Journal::current() = &journal;
        const QString failure = work();
        QFile report(reportPath);
        if (report.open(QIODevice::WriteOnly))
            report.write(failure.toUtf8());
        report.close();
        return failure.isEmpty();
    });
    if (outcome.passed)
        return {};
    QFile report(reportPath);
    if (report.open(QIODevice::ReadOnly)) {
        const QString failure = QString::fromUtf8(report.readAll());
        if (!failure.isEmpty())
            return failure;
    }
    QStringList steps;
    QFile journal(journalPath);
    if (journal.open(QIODevice::ReadOnly))
        steps = QString::fromUtf8(journal.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return u"the walk's process ended: %1, at step %2\n  steps: %3"_s.arg(outcome.description)
        .arg(steps.isEmpty() ? u"?"_s : steps.last().section(u'.', 0, 0))
        .arg(steps.join(u"; "_s));
}

} // namespace
