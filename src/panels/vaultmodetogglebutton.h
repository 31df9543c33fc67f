#pragma once

#include <QPointer>
#include <QToolButton>

#include "settings/templatecolors.h"

class BusySpinner;
class QLabel;
class WorkspaceViewModel;

// The bolt button in the vault sidebar's header that switches the open vault between
// lazy mode and indexed mode. On while the vault is indexed; a spinner over it while
// an index build runs, a warning badge while the file-cap state is raised. Switching
// an indexed vault to lazy mode raises the downgrade warning first, unless the user
// suppressed it.
class VaultModeToggleButton : public QToolButton {
    Q_OBJECT
public:
    explicit VaultModeToggleButton(WorkspaceViewModel* viewModel, QWidget* parent = nullptr);

    void setColors(const TemplateColors& colors);

    bool isOn() const;
    bool isBuilding() const;
    bool isCapReached() const;
    QString tooltipText() const;

    // The click: decided by the mode of the vault at the click, carried out on the next
    // turn of the event loop.
    void toggleMode();

    BusySpinner* spinner() const { return m_spinner; }
    QLabel* badge() const { return m_badge; }

private:
    void refresh();

    QPointer<WorkspaceViewModel> m_viewModel;
    TemplateColors m_colors;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_badge = nullptr;
};
