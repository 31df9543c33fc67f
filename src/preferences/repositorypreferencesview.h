#pragma once

#include <QList>
#include <QWidget>

class AppSettings;
class ExternalRepositoryService;
class QLineEdit;
class RepositoryProviderPreferenceCard;

// The Repositories tab: the folder new clones go into, and one card per Git hosting
// provider (GitHub, Gitea, Bitbucket, GitBucket). Showing the tab hands the working
// copies registered in the settings to the Git service.
class RepositoryPreferencesView : public QWidget {
    Q_OBJECT
public:
    RepositoryPreferencesView(AppSettings& settings, ExternalRepositoryService& repositories,
                              QWidget* parent = nullptr);

    QLineEdit* cloneRootField() const { return m_cloneRoot; }
    QList<RepositoryProviderPreferenceCard*> cards() const { return m_cards; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppSettings& m_settings;
    ExternalRepositoryService& m_repositories;
    QLineEdit* m_cloneRoot = nullptr;
    QList<RepositoryProviderPreferenceCard*> m_cards;
};
