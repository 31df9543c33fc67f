/*
 * Shows and edits the settings, access token and connection check of one Git hosting provider.
 * Edits to the check boxes, server and user name take the stored configuration, change one member
 * and write it back at once; the settings' changed signal then refreshes the widgets. The token
 * takes another path: it is kept in the secure store and written only on request. Check results
 * live in the shared service, which announces changes by provider, and the card redraws when its
 * own provider is named.
 */
#include "repositoryproviderpreferencecard.h"

#include "preferencesicon.h"
#include "preferenceslog.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "settingscaption.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The names are looked up by PreferencesIcon. The switch has no default, so a compiler that checks
// enum switches can point out a provider added later; a value outside the enum gives an empty
// name.
QString symbolOf(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ExternalGitProvider::gitea: return QStringLiteral("server.rack");
    case ExternalGitProvider::bitbucket: return QStringLiteral("shippingbox");
    case ExternalGitProvider::gitbucket: return QStringLiteral("tray.full");
    }
    return {};
}

// The result is put into a "color: %1;" style sheet by refreshCheck(), so it must be a colour that
// Qt style sheets understand. Idle takes a palette role and so follows the theme, while the other
// states have fixed colours.
QString statusColour(RepositoryConnectionCheckStatus status)
{
    switch (status) {
    case RepositoryConnectionCheckStatus::idle: return QStringLiteral("palette(placeholder-text)");
    case RepositoryConnectionCheckStatus::checking: return QStringLiteral("#0a84ff");
    case RepositoryConnectionCheckStatus::success: return QStringLiteral("#28a745");
    case RepositoryConnectionCheckStatus::warning: return QStringLiteral("#ff9500");
    case RepositoryConnectionCheckStatus::failure: return QStringLiteral("#d70015");
    }
    return {};
}

} // namespace

RepositoryProviderPreferenceCard::RepositoryProviderPreferenceCard(ExternalGitProvider provider, AppSettings& settings,
                                                                   ExternalRepositoryService& repositories,
                                                                   QWidget* parent)
    : QFrame(parent)
    , m_provider(provider)
    , m_settings(settings)
    , m_repositories(repositories)
{
    setObjectName(QStringLiteral("providerCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the background and rounded corners don't spread to
    // the labels and fields inside the card. An alpha of 20 out of 255 is about 8 % grey, which
    // tints a light or a dark page alike.
    setStyleSheet(QStringLiteral("#providerCard { background: rgba(128, 128, 128, 20); border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const QIcon symbol = PreferencesIcon::forSymbol(symbolOf(provider));
    icon->setPixmap(symbol.pixmap(16, 16));
    // A symbol without an icon hides the label, so the name moves to the left edge instead of
    // standing after a gap.
    icon->setVisible(!symbol.isNull());
    auto* name = new QLabel(displayName(provider), this);
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    header->addWidget(icon);
    header->addWidget(name);
    header->addStretch(1);
    m_enabled = new QCheckBox(L10n::f(QStringLiteral("views.preferences.repositories.enabled")), this);
    // toggled also fires when code changes the box, which is why refreshConfiguration() blocks
    // signals around setChecked(). The configuration is read afresh here, so the write carries the
    // current values of the other members.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        RepositoryProviderConfiguration c = configuration();
        c.isEnabled = on;
        writeConfiguration(c);
    });
    header->addWidget(m_enabled);
    layout->addLayout(header);

    layout->addWidget(SettingsCaption::create(ExternalGitProviders::shortDescription(provider), this));
    layout->addWidget(SettingsCaption::create(ExternalGitProviders::authHelpText(provider), this, 2));

    m_server = new QLineEdit(this);
    m_server->setPlaceholderText(L10n::f(QStringLiteral("views.preferences.repositories.server_url")));
    m_server->setAccessibleName(displayName(provider) + u' ' + m_server->placeholderText());
    m_server->setEnabled(serverEditable(provider));
    // Runs for each edit by the user, so the settings follow the text as it is typed,
    // half-finished addresses included. Text set by refreshConfiguration() does not come through
    // here.
    connect(m_server, &QLineEdit::textEdited, this, [this](const QString& text) {
        RepositoryProviderConfiguration c = configuration();
        c.serverURL = text;
        writeConfiguration(c);
    });
    layout->addWidget(m_server);

    m_username = new QLineEdit(this);
    m_username->setPlaceholderText(L10n::f(QStringLiteral("views.preferences.repositories.default_username")));
    m_username->setAccessibleName(displayName(provider) + u' ' + m_username->placeholderText());
    connect(m_username, &QLineEdit::textEdited, this, [this](const QString& text) {
        RepositoryProviderConfiguration c = configuration();
        c.username = text;
        writeConfiguration(c);
    });
    layout->addWidget(m_username);

    m_ssh = new QCheckBox(L10n::f(QStringLiteral("views.preferences.repositories.prefer_ssh")), this);
    connect(m_ssh, &QCheckBox::toggled, this, [this](bool on) {
        RepositoryProviderConfiguration c = configuration();
        c.useSSH = on;
        writeConfiguration(c);
    });
    layout->addWidget(m_ssh);

    auto* tokenRow = new QHBoxLayout;
    tokenRow->setSpacing(8);
    m_token = new QLineEdit(this);
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(ExternalGitProviders::tokenFieldLabel(provider));
    m_token->setAccessibleName(displayName(provider) + u' ' + m_token->placeholderText());
    // The token is read from the secure store once, when the card is built; with none stored the
    // field stays empty. refreshConfiguration() doesn't touch this field, so a token typed but not
    // yet saved survives changes to the other settings.
    m_token->setText(SecureStore::get(ExternalRepositoryService::tokenKey(provider)).value_or(QString()));
    // Unlike the fields above, the token is stored only on Return or the save button, so partial
    // tokens never reach the secure store.
    connect(m_token, &QLineEdit::returnPressed, this, &RepositoryProviderPreferenceCard::saveToken);
    auto* save = new QPushButton(L10n::f(QStringLiteral("views.preferences.repositories.save_token")), this);
    save->setDefault(false);
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &RepositoryProviderPreferenceCard::saveToken);
    auto* clear = new QPushButton(L10n::f(QStringLiteral("views.preferences.repositories.clear")), this);
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &RepositoryProviderPreferenceCard::clearToken);
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(save);
    tokenRow->addWidget(clear);
    layout->addLayout(tokenRow);
    m_tokenStatus = SettingsCaption::create(QString(), this);
    // Hidden until showTokenResult() has something to report, so the empty line takes no room in
    // the card.
    m_tokenStatus->hide();
    layout->addWidget(m_tokenStatus);

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(12);
    m_check = new QPushButton(this);
    m_check->setAutoDefault(false);
    connect(m_check, &QPushButton::clicked, this, &RepositoryProviderPreferenceCard::checkConnection);
    checkRow->addWidget(m_check, 0, Qt::AlignTop);
    auto* result = new QVBoxLayout;
    result->setSpacing(3);
    m_checkTitle = new QLabel(this);
    m_checkTitle->setWordWrap(true);
    m_checkDetail = SettingsCaption::create(QString(), this, 2);
    result->addWidget(m_checkTitle);
    result->addWidget(m_checkDetail);
    checkRow->addLayout(result, 1);
    layout->addLayout(checkRow);

    connect(&m_settings, &AppSettings::changed, this, &RepositoryProviderPreferenceCard::refreshConfiguration);
    // The service is shared by the cards and its signal names the provider whose check changed;
    // the others ignore it.
    connect(&m_repositories, &ExternalRepositoryService::connectionChecksChanged, this,
            [this](ExternalGitProvider changed) {
                if (changed == m_provider)
                    refreshCheck();
            });
    // The widgets have been built without configuration values or check state; these two calls
    // fill them in. As the check is kept by the service, a card built again while a check runs
    // shows it as running.
    refreshConfiguration();
    refreshCheck();
}

QString RepositoryProviderPreferenceCard::displayName(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return QStringLiteral("GitHub");
    case ExternalGitProvider::gitea: return QStringLiteral("Gitea");
    case ExternalGitProvider::bitbucket: return QStringLiteral("Bitbucket");
    case ExternalGitProvider::gitbucket: return QStringLiteral("GitBucket");
    }
    return {};
}

// Decides whether the server field accepts typing: Gitea and GitBucket are hosted at addresses of
// the user's choosing. For the other providers the field is disabled but still filled.
bool RepositoryProviderPreferenceCard::serverEditable(ExternalGitProvider provider)
{
    return provider == ExternalGitProvider::gitea || provider == ExternalGitProvider::gitbucket;
}

RepositoryProviderConfiguration RepositoryProviderPreferenceCard::configuration() const
{
    // One fallback for the card and the Git service: a provider without a stored
    // configuration shows exactly what a check or a clone would use.
    return m_settings.repositorySettings().configuration(m_provider);
}

// Works on a copy of the whole repository record, since the settings are replaced as one. The
// first entry for this provider is overwritten; if there is none, one is appended. With only a
// Gitea entry stored, ticking the GitHub card's box leaves that entry alone and adds a second one.
void RepositoryProviderPreferenceCard::writeConfiguration(const RepositoryProviderConfiguration& configuration)
{
    RepositorySettings settings = m_settings.repositorySettings();
    bool replaced = false;
    for (RepositoryProviderConfiguration& entry : settings.providerConfigurations) {
        if (entry.provider == m_provider) {
            entry = configuration;
            // The entry is always filed under the card's own provider, whatever the configuration
            // passed in says, so one card can't take over another's entry.
            entry.provider = m_provider;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        RepositoryProviderConfiguration entry = configuration;
        entry.provider = m_provider;
        settings.providerConfigurations.append(entry);
    }
    // The setter stores the record and saves the settings once.
    m_settings.setRepositorySettings(settings);
}

// A field with only blanks becomes an empty token, which makes the same service call as
// clearToken() and is reported as a removal. For example, "  abc " is stored as "abc", while "   "
// counts as removed.
void RepositoryProviderPreferenceCard::saveToken()
{
    // Stored without surrounding white space and line breaks; the field keeps what was
    // typed.
    const QString token = m_token->text().trimmed();
    showTokenResult(ExternalRepositoryService::saveToken(token, m_provider), token.isEmpty());
}

// The field is emptied whatever the store answers; the status line tells whether the removal
// worked.
void RepositoryProviderPreferenceCard::clearToken()
{
    m_token->clear();
    showTokenResult(ExternalRepositoryService::saveToken(QString(), m_provider), true);
}

// The two flags choose one of four messages: ok false with removed true, for instance, gives
// token_remove_failed.
void RepositoryProviderPreferenceCard::showTokenResult(bool ok, bool removed)
{
    // A token that did not reach the secure store would otherwise look saved until the
    // next check failed to sign in.
    QString key;
    if (!ok)
        key = removed ? QStringLiteral("views.preferences.repositories.token_remove_failed")
                      : QStringLiteral("views.preferences.repositories.token_save_failed");
    else
        key = removed ? QStringLiteral("views.preferences.repositories.token_removed")
                      : QStringLiteral("views.preferences.repositories.token_saved");
    m_tokenStatus->setText(L10n::f(key));
    // The empty sheet takes off the red left by an earlier failure.
    m_tokenStatus->setStyleSheet(ok ? QString() : QStringLiteral("color: #d70015;"));
    m_tokenStatus->show();
    // The log names the provider and never the token itself.
    if (!ok)
        qCWarning(lcPreferences).noquote()
            << "the token of" << displayName(m_provider) << "could not be written to the secure store";
}

// Only asks for the check; progress and result come back through connectionChecksChanged to
// refreshCheck(). The card hands over just the provider, so a token typed but not saved is not
// passed along.
void RepositoryProviderPreferenceCard::checkConnection()
{
    m_repositories.checkConnection(m_provider);
}

// Copies the stored configuration into the widgets without writing anything back. It also runs
// after changes made elsewhere, including by other cards, so it must be harmless when nothing here
// differs.
void RepositoryProviderPreferenceCard::refreshConfiguration()
{
    const RepositoryProviderConfiguration c = configuration();
    {
        // Without the blocker setChecked() would emit toggled, and the handler would write the
        // settings in the middle of a refresh.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(c.isEnabled);
    }
    // The server field of GitHub and Bitbucket shows the stored value, which is used.
    if (m_server->text() != c.serverURL)
        m_server->setText(c.serverURL);
    // As with the server field, equal text is not set again, so the cursor stays where the user is
    // typing.
    if (m_username->text() != c.username)
        m_username->setText(c.username);
    const QSignalBlocker blocker(m_ssh);
    m_ssh->setChecked(c.useSSH);
}

// Draws the button and the result from a single copy of the service's check, so the icon, texts
// and colour belong to the same state. The card keeps no check state of its own.
void RepositoryProviderPreferenceCard::refreshCheck()
{
    const RepositoryConnectionCheck check = m_repositories.connectionCheck(m_provider);
    const bool checking = check.status == RepositoryConnectionCheckStatus::checking;
    m_check->setIcon(PreferencesIcon::forSymbol(checking ? QStringLiteral("hourglass") : QStringLiteral("network")));
    m_check->setText(L10n::f(checking ? QStringLiteral("views.preferences.repositories.checking")
                                      : QStringLiteral("views.preferences.repositories.check_connection")));
    m_checkTitle->setText(check.title());
    QFont font = m_checkTitle->font();
    font.setWeight(QFont::DemiBold);
    m_checkTitle->setFont(font);
    m_checkTitle->setStyleSheet(QStringLiteral("color: %1;").arg(statusColour(check.status)));
    m_checkDetail->setText(check.detail());
}
