#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "externalrepositorypane.h"

class CloudRepositoryPane;
#include <QMessageBox>
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RepositoryBrowserModel;

// The repository browser sheet: a header with the mode picker ("Tessaramind", "External
// Git"), a refresh button and Done, over the content of the chosen mode; the "Repository
// Error" and "Delete Repository?" alerts. Its texts follow a switch of the interface
// language at once. Done cancels the browser's git runs and closes
// the sheet through onDone.
class RepositoryBrowserView : public QWidget {
    Q_OBJECT
public:
    RepositoryBrowserView(RepositoryBrowserModel& model, ExternalRepositoryPane::FolderChooser chooseFolder,
                          QWidget* parent = nullptr);

    std::function<void()> onDone;

    RepositoryBrowserModel& model() const { return m_model; }
    CloudRepositoryPane* cloudPane() const { return m_cloud; }
    ExternalRepositoryPane* externalPane() const { return m_external; }
    QPushButton* modeButton(int index) const;
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* doneButton() const { return m_done; }
    // The alert shown now, if any (tests).
    QMessageBox* openAlert() const { return m_alert; }

private:
    void buildPanes();
    void retranslateHeader();
    void retranslate();
    void refresh();
    void showAlerts();

    RepositoryBrowserModel& m_model;
    ExternalRepositoryPane::FolderChooser m_chooseFolder;
    QLabel* m_headline = nullptr;
    QPushButton* m_modeButtons[2] = {nullptr, nullptr};
    QToolButton* m_refresh = nullptr;
    QPushButton* m_done = nullptr;
    QStackedWidget* m_content = nullptr;
    CloudRepositoryPane* m_cloud = nullptr;
    ExternalRepositoryPane* m_external = nullptr;
    QPointer<QMessageBox> m_alert;
};
