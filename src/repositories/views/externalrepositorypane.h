#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RepositoryBrowserModel;
struct ExternalRepositoryWorkspace;

// The external Git mode of the repository browser: the connect-or-clone form and the
// list of working copies on the left, the selected working copy's detail pane with
// refresh, pull, push and commit on the right.
class ExternalRepositoryPane : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a folder to open; nothing when cancelled.
    using FolderChooser = std::function<std::optional<QString>()>;

    ExternalRepositoryPane(RepositoryBrowserModel& model, FolderChooser chooseFolder, QWidget* parent = nullptr);

    // Shows the model's current state.
    void refresh();

    // For tests.
    QLineEdit* remoteField() const { return m_remote; }
    QLineEdit* destinationField() const { return m_destination; }
    QComboBox* providerPicker() const { return m_provider; }
    QPushButton* cloneButton() const { return m_clone; }
    QPushButton* openLocalButton() const { return m_openLocal; }
    QListWidget* workingCopyList() const { return m_list; }
    QLineEdit* commitField() const { return m_commitMessage; }
    QPushButton* commitButton() const { return m_commit; }
    QPushButton* pullButton() const { return m_pull; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* refreshButton() const { return m_refresh; }

    // What a working copy's rows name as its host: the provider's display name, or
    // "Local remote" when its remote is on this machine.
    static QString remoteKindName(const ExternalRepositoryWorkspace& workspace);

private:
    QWidget* buildForm();
    QWidget* buildDetail();
    void refreshList();
    void refreshDetail();
    void openLocal();

    RepositoryBrowserModel& m_model;
    FolderChooser m_chooseFolder;

    QStackedWidget* m_modeStack = nullptr; // scanning, or the two columns
    QComboBox* m_provider = nullptr;
    QLineEdit* m_remote = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_openLocal = nullptr;
    QPushButton* m_clone = nullptr;
    QLabel* m_help = nullptr;
    QStackedWidget* m_listStack = nullptr; // working, list, empty
    QListWidget* m_list = nullptr;
    QString m_listSignature;

    QStackedWidget* m_detailStack = nullptr; // placeholder, detail
    QLabel* m_name = nullptr;
    QLabel* m_providerName = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_pull = nullptr;
    QPushButton* m_push = nullptr;
    QLineEdit* m_commitMessage = nullptr;
    QPushButton* m_commit = nullptr;
};
