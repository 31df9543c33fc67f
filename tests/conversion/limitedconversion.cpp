/*
 * Starts the runner program as a child process and turns the way it ended into an Outcome. The
 * exit code or the signal gives the end, the status lines on standard output give the status, and
 * standard error gives the diagnostic. An Outcome begins as Failed with status -1, so a path that
 * returns early reports a failure.
 */
#include "limitedconversion.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

// These words must equal the ones the runner compares with: "docx" imports, "docx-export" exports.
// An unknown word makes the runner exit with 2, which ends up as Failed.
QString operationName(LimitedConversion::Operation operation)
{
    switch (operation) {
    case LimitedConversion::Operation::DocxImport: return QStringLiteral("docx");
    case LimitedConversion::Operation::XlsxImport: return QStringLiteral("xlsx");
    case LimitedConversion::Operation::DocxFallback: return QStringLiteral("docx-fallback");
    case LimitedConversion::Operation::HtmlExport: return QStringLiteral("html");
    case LimitedConversion::Operation::PdfExport: return QStringLiteral("pdf");
    case LimitedConversion::Operation::DocxExport: return QStringLiteral("docx-export");
    case LimitedConversion::Operation::PdfService: return QStringLiteral("pdf-service");
    }
    return {};
}

} // namespace

QString LimitedConversion::Outcome::describe() const
{
    switch (end) {
    case End::Produced: return QStringLiteral("produced output (status %1)").arg(status);
    case End::Refused: return QStringLiteral("refused (status %1)").arg(status);
    case End::OutOfMemory: return QStringLiteral("ran out of memory: ") + diagnostic;
    case End::OutOfTime: return QStringLiteral("ran out of processor time");
    case End::Failed: return QStringLiteral("failed: ") + diagnostic;
    }
    return {};
}

LimitedConversion::Outcome LimitedConversion::run(Operation operation, const QString& input, const QString& output,
                                                  const Limits& limits)
{
    QProcess process;
    process.start(QStringLiteral(CONVERSION_RUNNER),
                  {operationName(operation), input, output, QString::number(limits.memoryMiB),
                   QString::number(limits.cpuSeconds)});
    Outcome outcome;
    // The runner's own time limit ends it; the test's timeout bounds the wall clock.
    if (!process.waitForFinished(-1)) {
        // With no timeout on the wait, this is reached when the program could not be started, for
        // instance because it does not exist.
        outcome.diagnostic = process.errorString();
        return outcome;
    }
    outcome.diagnostic = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // The last status printed: the runner may have converted a small text first.
    static const QRegularExpression statusLine(QStringLiteral("^status (-?\\d+)$"),
                                               QRegularExpression::MultilineOption);
    // Each match overwrites the one before: a warm-up's "status 0" followed by "status 5" leaves
    // 5. Operations that print no status, such as the imports, leave -1.
    for (const QRegularExpressionMatch& status :
         statusLine.globalMatch(QString::fromUtf8(process.readAllStandardOutput())))
        outcome.status = status.captured(1).toInt();
    // The runner's soft time limit raises SIGXCPU, and its hard limit, five seconds later,
    // SIGKILL; both therefore count as out of time.
    if (process.exitStatus() == QProcess::CrashExit) {
        // On a crash, QProcess gives the signal as the exit code.
        outcome.end = process.exitCode() == SIGXCPU || process.exitCode() == SIGKILL ? Outcome::End::OutOfTime
                                                                                     : Outcome::End::Failed;
        if (outcome.end == Outcome::End::Failed)
            outcome.diagnostic = QStringLiteral("signal %1 %2").arg(process.exitCode()).arg(outcome.diagnostic);
        return outcome;
    }
    // The numbers mirror the runner's Exit values; 2, for bad arguments or files, falls under
    // Failed with any other code.
    switch (process.exitCode()) {
    case 0: outcome.end = Outcome::End::Produced; break;
    case 1: outcome.end = Outcome::End::Refused; break;
    case 3: outcome.end = Outcome::End::OutOfMemory; break;
    default: outcome.end = Outcome::End::Failed; break;
    }
    return outcome;
}
