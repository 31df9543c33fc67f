#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;
class IndexBuildProgressView;
class WorkspaceViewModel;

// The index build's band in the vault sidebar: shown while the window's view model
// publishes a progress value, gone when it publishes none. The view model announces
// every file of a scan; the band takes a new value at most every 50 ms, but appears
// and goes at once.
class VaultIndexProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int redrawIntervalMs = 50;

    explicit VaultIndexProgressBar(WorkspaceViewModel* viewModel, QWidget* parent = nullptr);

    // The band's view, made when a progress value first comes (or it is asked for here).
    IndexBuildProgressView* progressView() const;
    // How many values the band has taken (tests of the throttle).
    int updateCount() const { return m_updates; }

private:
    void follow();
    void apply();
    void buildView();

    QPointer<WorkspaceViewModel> m_viewModel;
    IndexBuildProgressView* m_view = nullptr;
    QTimer* m_throttle = nullptr;
    bool m_pending = false;
    int m_updates = 0;
};
