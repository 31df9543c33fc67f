/*
 * Follows the view model's progress signal and passes on only some of its values to a view made on
 * first need. follow decides whether a signal is applied now or only noted; apply reads the
 * model's current value, so a noted signal shows the newest progress, not the one that raised it.
 * The single-shot timer and m_pending carry the waiting state between them.
 */
#include "vaultindexprogressbar.h"

#include <QTimer>
#include <QVBoxLayout>

#include "indexbuildprogressview.h"
#include "latefocusplace.h"
#include "workspace/workspaceviewmodel.h"

VaultIndexProgressBar::VaultIndexProgressBar(WorkspaceViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_throttle = new QTimer(this);
    m_throttle->setSingleShot(true);
    m_throttle->setInterval(redrawIntervalMs);
    connect(m_throttle, &QTimer::timeout, this, [this] {
        if (std::exchange(m_pending, false))
            apply();
    });
    if (m_viewModel)
        connect(m_viewModel, &WorkspaceViewModel::indexBuildProgressChanged, this, &VaultIndexProgressBar::follow);
    // Picks up a build already running; without one, or without a model, it hides the band.
    apply();
}

IndexBuildProgressView* VaultIndexProgressBar::progressView() const
{
    const_cast<VaultIndexProgressBar*>(this)->buildView();
    return m_view;
}

void VaultIndexProgressBar::buildView()
{
    if (m_view)
        return;
    m_view = new IndexBuildProgressView(this);
    layout()->addWidget(m_view);
    m_view->setOnCancel([this] {
        if (m_viewModel)
            m_viewModel->cancelIndexBuild();
    });
    LateFocusPlace::takePlace(this);
}

// For example, with signals at 0, 10 and 30 ms, the first is applied at once and starts the timer,
// the other two only set m_pending, and the timeout at 50 ms applies once.
void VaultIndexProgressBar::follow()
{
    const bool present = m_viewModel && m_viewModel->indexBuildProgress().has_value();
    // Appearing and going are shown at once; values in between wait for the interval.
    if (!present || isHidden() || !m_throttle->isActive()) {
        // Cleared so that a timer still running doesn't apply the same value a second time.
        m_pending = false;
        apply();
        if (present)
            m_throttle->start();
        return;
    }
    m_pending = true;
}

void VaultIndexProgressBar::apply()
{
    std::optional<IndexBuildProgress> progress;
    if (m_viewModel)
        progress = m_viewModel->indexBuildProgress();
    // The view must exist before setProgress below uses it.
    if (progress)
        buildView();
    setVisible(progress.has_value());
    if (progress) {
        m_view->setProgress(*progress);
        ++m_updates;
    }
}
