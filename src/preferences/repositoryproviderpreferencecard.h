#pragma once

#include <QFrame>

#include "settings/externalgitprovider.h"
#include "settings/repositoryproviderconfiguration.h"

class AppSettings;
class ExternalRepositoryService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One Git hosting provider in the Repositories tab: whether it is enabled, its server
// address (fixed for GitHub and Bitbucket), the default user name, the SSH preference,
// the access token (kept in the secure store, never in the settings) and the provider's
// connection check. Every change of a field is saved at once.
class RepositoryProviderPreferenceCard : public QFrame {
    Q_OBJECT
public:
    RepositoryProviderPreferenceCard(ExternalGitProvider provider, AppSettings& settings,
                                     ExternalRepositoryService& repositories, QWidget* parent = nullptr);

    ExternalGitProvider provider() const { return m_provider; }
    // The provider's name as shown ("GitHub", "Gitea", "Bitbucket", "GitBucket").
    static QString displayName(ExternalGitProvider provider);
    static bool serverEditable(ExternalGitProvider provider);
    // The configuration the card shows: the first stored one of the provider, else the
    // same default the Git service uses.
    RepositoryProviderConfiguration configuration() const;
    // Replaces the provider's first stored configuration (or appends one) and saves.
    void writeConfiguration(const RepositoryProviderConfiguration& configuration);

    // Stores the typed token (trimmed; an empty one removes the stored token) and shows
    // whether that worked.
    void saveToken();
    void clearToken();
    void checkConnection();

    QCheckBox* enabledSwitch() const { return m_enabled; }
    QLineEdit* serverField() const { return m_server; }
    QLineEdit* usernameField() const { return m_username; }
    QCheckBox* sshBox() const { return m_ssh; }
    QLineEdit* tokenField() const { return m_token; }
    QLabel* tokenStatus() const { return m_tokenStatus; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* checkTitle() const { return m_checkTitle; }
    QLabel* checkDetail() const { return m_checkDetail; }

private:
    void refreshConfiguration();
    void refreshCheck();
    void showTokenResult(bool ok, bool removed);

    ExternalGitProvider m_provider;
    AppSettings& m_settings;
    ExternalRepositoryService& m_repositories;
    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_username = nullptr;
    QCheckBox* m_ssh = nullptr;
    QLineEdit* m_token = nullptr;
    QLabel* m_tokenStatus = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_checkTitle = nullptr;
    QLabel* m_checkDetail = nullptr;
};
