#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RepositoryBrowserModel;

// The Tessaramind mode of the repository browser: the workspace list with creation on
// the left, the selected workspace's facts, shares and the account's agents on the right;
// a Connect placeholder while the platform is not connected.
class CloudRepositoryPane : public QWidget {
    Q_OBJECT
public:
    explicit CloudRepositoryPane(RepositoryBrowserModel& model, QWidget* parent = nullptr);

    void refresh();

    // For tests.
    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    QListWidget* workspaceList() const { return m_list; }
    QLineEdit* inviteField() const { return m_invite; }
    QPushButton* addShareButton() const { return m_addShare; }
    QLineEdit* agentNameField() const { return m_agentName; }
    QPushButton* createAgentButton() const { return m_createAgent; }
    QLineEdit* createdTokenField() const { return m_tokenField; }
    QWidget* createdTokenBox() const { return m_tokenBox; }

private:
    QWidget* buildListColumn();
    QWidget* buildDetail();
    void refreshList();
    void refreshDetail();

    RepositoryBrowserModel& m_model;
    QStackedWidget* m_connectedStack = nullptr; // placeholder, panes
    QLineEdit* m_name = nullptr;
    QPushButton* m_create = nullptr;
    QStackedWidget* m_listStack = nullptr; // loading, list, empty
    QListWidget* m_list = nullptr;
    QString m_listSignature;

    QStackedWidget* m_detailStack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_visibility = nullptr;
    QVBoxLayout* m_facts = nullptr;
    QButtonGroup* m_principal = nullptr;
    QStackedWidget* m_principalStack = nullptr;
    QLineEdit* m_invite = nullptr;
    QComboBox* m_agentPicker = nullptr;
    QButtonGroup* m_permission = nullptr;
    QPushButton* m_addShare = nullptr;
    QVBoxLayout* m_shares = nullptr;
    QLineEdit* m_agentName = nullptr;
    QPushButton* m_createAgent = nullptr;
    QWidget* m_tokenBox = nullptr;
    QLabel* m_tokenTitle = nullptr;
    QLineEdit* m_tokenField = nullptr;
    QVBoxLayout* m_agents = nullptr;
};
