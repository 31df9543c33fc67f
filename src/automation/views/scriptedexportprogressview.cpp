/*
 * Keeps one window in step with the runs that a ScriptedExports object begins and ends. A begun
 * run gets a row through add(), an ended one loses it through remove(), and a timer lets refresh()
 * copy title and progress into the rows in between. m_listed finds a run's widgets by its address,
 * while m_order holds weak pointers, so the view keeps no run alive. The two are changed together,
 * which lets refresh() go from a locked run to its row.
 */
#include "scriptedexportprogressview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/isolatedtext.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

namespace {

constexpr int progressInterval = 100; // ms
constexpr int showAfter = 500; // ms

// The list's window: the user closing it stops what it lists; the program closing it
// (quitting closes every window) does not, the program's end stops the runs itself.
class ExportListWindow : public QWidget {
public:
    std::function<void()> userClosed;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // A close from the window system is spontaneous, a close() call from the program is not.
        // The base class then only hides the window, so a later run can show it again.
        if (event->spontaneous() && userClosed)
            userClosed();
        QWidget::closeEvent(event);
    }
};

} // namespace

ScriptedExportProgressView::ScriptedExportProgressView(ScriptedExports& exports, QObject* parent)
    : QObject(parent)
    , m_exports(exports)
{
    connect(&exports, &ScriptedExports::runBegun, this, &ScriptedExportProgressView::add);
    connect(&exports, &ScriptedExports::runEnded, this, &ScriptedExportProgressView::remove);
    auto* timer = new QTimer(this);
    timer->setInterval(progressInterval);
    connect(timer, &QTimer::timeout, this, &ScriptedExportProgressView::refresh);
    timer->start();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this,
            &ScriptedExportProgressView::retranslate);
}

void ScriptedExportProgressView::retranslate()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(L10n::f(QStringLiteral("automation.export_progress.title")));
    // Only the buttons are set here; the row labels get their new words from refresh().
    for (const Row& row : std::as_const(m_listed))
        row.stop->setText(L10n::f(QStringLiteral("automation.export_progress.cancel")));
    refresh();
}

ScriptedExportProgressView::~ScriptedExportProgressView()
{
    // The window has no parent that would delete it. Before the first run the pointer is null and
    // this does nothing.
    delete m_window;
}

void ScriptedExportProgressView::ensureWindow()
{
    if (m_window)
        return;
    // A window of its own: no document window waits for it.
    auto* window = new ExportListWindow;
    window->setWindowFlag(Qt::Window);
    window->setWindowTitle(L10n::f(QStringLiteral("automation.export_progress.title")));
    window->setMinimumWidth(360);
    window->userClosed = [this] {
        for (const std::weak_ptr<ScriptedExportRun>& weak : std::as_const(m_order))
            if (const ScriptedExportRunPtr run = weak.lock())
                m_exports.stop(run, ExportStopReason::cancelled);
    };
    m_rows = new QVBoxLayout(window);
    m_window = window;
}

void ScriptedExportProgressView::add(const ScriptedExportRunPtr& run)
{
    ensureWindow();
    auto* row = new QWidget(m_window);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    auto* label = new QLabel(row);
    label->setTextFormat(Qt::PlainText);
    auto* bar = new QProgressBar(row);
    // Progress is shown in thousandths: a fraction of 0.4567 sets the bar to 456, as refresh()
    // cuts off the rest.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    texts->addWidget(label);
    texts->addWidget(bar);
    line->addLayout(texts, 1);
    auto* stop = new QPushButton(L10n::f(QStringLiteral("automation.export_progress.cancel")), row);
    stop->setObjectName(QStringLiteral("stopExport"));
    line->addWidget(stop);
    m_rows->addWidget(row);
    const std::weak_ptr<ScriptedExportRun> weak = run;
    // The run stops, and its caller is answered, at once; the row goes with its answer.
    connect(stop, &QPushButton::clicked, this, [this, weak] {
        if (const ScriptedExportRunPtr stopped = weak.lock())
            m_exports.stop(stopped, ExportStopReason::cancelled);
    });
    // Both containers need the run before refresh() is called, since its lookup with [] would
    // otherwise insert a Row with null widgets and then use them.
    m_listed.insert(run.get(), Row{row, label, bar, stop});
    m_order.append(weak);
    refresh();
    // A lone run that ends after 300 ms has emptied the list by the time this fires, so the window
    // never flashes up for it. The weak pointer covers a run that no longer exists.
    QTimer::singleShot(showAfter, this, [this, weak] {
        if (weak.lock() && m_window && !m_listed.isEmpty())
            m_window->show();
    });
}

void ScriptedExportProgressView::remove(const ScriptedExportRunPtr& run)
{
    // For a run that is not listed, take() gives a Row whose pointers are null.
    const Row row = m_listed.take(run.get());
    // Entries whose run has already been destroyed are dropped in the same pass.
    m_order.removeIf([&run](const std::weak_ptr<ScriptedExportRun>& weak) {
        const ScriptedExportRunPtr listed = weak.lock();
        return !listed || listed == run;
    });
    delete row.row;
    // The empty window is hidden, not deleted: ensureWindow() and m_rows use it again for the next
    // run. With rows left it shrinks to fit them.
    if (m_listed.isEmpty() && m_window)
        m_window->hide();
    else if (m_window)
        m_window->adjustSize();
}

void ScriptedExportProgressView::refresh()
{
    for (const std::weak_ptr<ScriptedExportRun>& weak : std::as_const(m_order)) {
        const ScriptedExportRunPtr run = weak.lock();
        if (!run)
            continue;
        const Row& row = m_listed[run.get()];
        const QString key = run->hasStarted() ? QStringLiteral("automation.export_progress.label")
                                              : QStringLiteral("automation.export_progress.waiting");
        row.label->setText(L10n::f(key, {IsolatedText::name(run->title())}));
        // The bar of a stopped run stays at its last value until the row goes.
        if (!run->isStopped())
            row.bar->setValue(int(run->progress()->fraction() * 1000));
    }
}
