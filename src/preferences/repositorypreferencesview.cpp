/*
 * Builds a settings page with one editable folder field and one card per Git hosting provider.
 * What the user types goes straight into the shared settings, and the settings' changed signal
 * leads back to refresh(), which brings the field in line with the stored value. The cards get the
 * same settings and service objects and keep themselves current. Both objects are held by
 * reference, so they must outlive the page.
 */
#include "repositorypreferencesview.h"

#include "repositories/externalrepositoryservice.h"
#include "repositoryproviderpreferencecard.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settingscaption.h"
#include "settingssection.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

RepositoryPreferencesView::RepositoryPreferencesView(AppSettings& settings, ExternalRepositoryService& repositories,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_repositories(repositories)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* general = new SettingsSection(L10n::f(QStringLiteral("views.preferences.repositories.title")), this);
    general->contentLayout()->setSpacing(12);
    general->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferences.repositories.intro")), general));
    m_cloneRoot = new QLineEdit(general);
    m_cloneRoot->setPlaceholderText(L10n::f(QStringLiteral("views.preferences.repositories.clone_root_label")));
    m_cloneRoot->setAccessibleName(m_cloneRoot->placeholderText());
    // textEdited reports the user's typing but not setText(), so refresh() can fill the field
    // without causing another write. The whole record is copied and one member changed, which
    // keeps the provider configurations stored beside it.
    connect(m_cloneRoot, &QLineEdit::textEdited, this, [this](const QString& text) {
        RepositorySettings copy = m_settings.repositorySettings();
        copy.defaultExternalCloneRoot = text;
        m_settings.setRepositorySettings(copy);
    });
    general->contentLayout()->addWidget(m_cloneRoot);
    general->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferences.repositories.tokens_hint")), general));
    layout->addWidget(general);

    auto* providers = new SettingsSection(L10n::f(QStringLiteral("views.preferences.repositories.providers")), this);
    providers->contentLayout()->setSpacing(12);
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>()) {
        auto* card = new RepositoryProviderPreferenceCard(provider, m_settings, m_repositories, providers);
        providers->contentLayout()->addWidget(card);
        m_cards.append(card);
    }
    layout->addWidget(providers);
    layout->addStretch(1);

    connect(&m_settings, &AppSettings::changed, this, &RepositoryPreferencesView::refresh);
    refresh();
}

void RepositoryPreferencesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on showing rather than in the constructor, so a page that is built but not shown leaves
    // the service alone.
    m_repositories.refreshFromSettings();
}

void RepositoryPreferencesView::refresh()
{
    const QString& root = m_settings.repositorySettings().defaultExternalCloneRoot;
    // setText() moves the cursor to the end, so a field that already holds the stored text is left
    // as it is; otherwise an edit in the middle of the path would lose its place.
    if (m_cloneRoot->text() != root)
        m_cloneRoot->setText(root);
}
