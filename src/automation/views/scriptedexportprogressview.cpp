#include "scriptedexportprogressview.h"

#include <QEvent>
#include <QProgressDialog>
#include <QTimer>

#include "settings/l10n.h"

namespace {

constexpr int progressInterval = 100; // ms

// Marks a close that the program makes (quitting closes every window) rather than the
// user, whose closing the window stops the export as its button does. The program's
// end stops the run itself, with that reason.
class ProgramCloseFilter : public QObject {
public:
    using QObject::QObject;
    bool programClose = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && !event->spontaneous())
            programClose = true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

ScriptedExportProgressView::ScriptedExportProgressView(ScriptedExports& exports, QObject* parent)
    : QObject(parent)
{
    connect(&exports, &ScriptedExports::runBegun, this, &ScriptedExportProgressView::show);
    connect(&exports, &ScriptedExports::runEnded, this, &ScriptedExportProgressView::close);
}

QProgressDialog* ScriptedExportProgressView::dialogFor(const ScriptedExportRun* run) const
{
    return m_dialogs.value(run);
}

void ScriptedExportProgressView::show(const ScriptedExportRunPtr& run)
{
    // A window of its own: no document window waits for it.
    auto* dialog = new QProgressDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(L10n::f(QStringLiteral("automation.export_progress.title")));
    dialog->setLabelText(L10n::f(QStringLiteral("automation.export_progress.label"), {run->title()}));
    dialog->setCancelButtonText(L10n::f(QStringLiteral("automation.export_progress.cancel")));
    dialog->setRange(0, 1000);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(500);
    dialog->setValue(0);
    const std::weak_ptr<ScriptedExportRun> weak = run;
    // The button (or the user closing the window) hides it at once; the run stops at
    // its next page.
    auto* closeFilter = new ProgramCloseFilter(dialog);
    dialog->installEventFilter(closeFilter);
    connect(dialog, &QProgressDialog::canceled, dialog, [weak, closeFilter] {
        if (closeFilter->programClose)
            return;
        if (const ScriptedExportRunPtr stopped = weak.lock())
            stopped->stop(ExportStopReason::cancelled);
    });
    auto* timer = new QTimer(dialog);
    timer->setInterval(progressInterval);
    connect(timer, &QTimer::timeout, dialog, [weak, dialog] {
        const ScriptedExportRunPtr running = weak.lock();
        if (running && !running->isStopped())
            dialog->setValue(int(running->progress()->fraction() * 1000));
    });
    timer->start();
    m_dialogs.insert(run.get(), dialog);
}

void ScriptedExportProgressView::close(const ScriptedExportRunPtr& run)
{
    const QPointer<QProgressDialog> dialog = m_dialogs.take(run.get());
    if (dialog)
        dialog->close();
}
