/*
 * Checks the repository provider cards against settings, the secure store and a small HTTP server
 * on this machine. init() builds these anew for a test, with the service pointed at the server,
 * and the tests then create the view on the stack and reach a card through card(). A card's edits
 * are verified where they end up: in reloaded settings, in the secure store, or in the request the
 * server received. Tokens are saved through static functions and so do not go away with the
 * service, which is why cleanup() overwrites them.
 */
#include <QTest>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "localhttpserver.h"
#include "preferences/repositorypreferencesview.h"
#include "preferences/repositoryproviderpreferencecard.h"
#include "preferencesfixture.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_repositoriestab {

// The Repositories tab: provider cards over the settings, tokens through the secure
// store, and a connection check against a server on this machine.
class TestRepositoriesTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cardShowsWhatTheServiceUses_data();
    void cardShowsWhatTheServiceUses();
    void firstChangeAppendsAConfiguration();
    void tokenGoesToTheSecureStoreOnly();
    void failedTokenSaveIsShown();
    void connectionCheckAgainstLoopback();

private:
    // Returns the view's card for a provider, or nullptr if there is none. The view owns the card,
    // so the pointer is good no longer than the view.
    RepositoryProviderPreferenceCard* card(RepositoryPreferencesView& view, ExternalGitProvider provider);

    // The service is built on the settings and the server's address, so it is declared last and
    // released first.
    std::unique_ptr<PreferencesFixture> m_fixture;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<ExternalRepositoryService> m_service;
};

void TestRepositoriesTab::initTestCase()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestRepositoriesTab::init()
{
    m_fixture = std::make_unique<PreferencesFixture>();
    m_server = std::make_unique<LocalHttpServer>();
    // The server must be listening before its address is read below. If this fails, QtTest skips
    // the test function.
    QVERIFY(m_server->listen());
    const QString base = m_server->url().toString();
    // Three path prefixes on one server take the place of the public hosts. Gitea is not among
    // them; its address comes from the stored configuration, as in
    // connectionCheckAgainstLoopback().
    m_service = std::make_unique<ExternalRepositoryService>(
        *m_fixture->settings, ProviderApiHosts{base + u"/web"_qs, base + u"/ghapi"_qs, base + u"/bbapi"_qs});
}

void TestRepositoriesTab::cleanup()
{
    // An empty token is saved for each provider, so that a token from one test does not show up in
    // the cards of the next.
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        ExternalRepositoryService::saveToken(QString(), provider);
    // The service goes before the server and the settings it was given.
    m_service.reset();
    m_server.reset();
    m_fixture.reset();
}

RepositoryProviderPreferenceCard* TestRepositoriesTab::card(RepositoryPreferencesView& view,
                                                            ExternalGitProvider provider)
{
    for (RepositoryProviderPreferenceCard* each : view.cards())
        if (each->provider() == provider)
            return each;
    return nullptr;
}

void TestRepositoriesTab::cardShowsWhatTheServiceUses_data()
{
    QTest::addColumn<ExternalGitProvider>("provider");
    // Whether the user may type the server address: so for Gitea and GitBucket, while for GitHub
    // and Bitbucket the field is locked.
    QTest::addColumn<bool>("serverEditable");
    QTest::newRow("github") << ExternalGitProvider::github << false;
    QTest::newRow("gitea") << ExternalGitProvider::gitea << true;
    QTest::newRow("bitbucket") << ExternalGitProvider::bitbucket << false;
    QTest::newRow("gitbucket") << ExternalGitProvider::gitbucket << true;
}

void TestRepositoriesTab::cardShowsWhatTheServiceUses()
{
    QFETCH(ExternalGitProvider, provider);
    QFETCH(bool, serverEditable);
    // A stored record that lists no provider at all.
    RepositorySettings settings = m_fixture->settings->repositorySettings();
    settings.providerConfigurations.clear();
    // Stored before the view is built, so the cards are filled from the empty list.
    m_fixture->settings->setRepositorySettings(settings);
    RepositoryPreferencesView view(*m_fixture->settings, *m_service);
    RepositoryProviderPreferenceCard* c = card(view, provider);
    QVERIFY(c);
    // The switch shows what a check or a clone would use: GitHub counts as enabled.
    const RepositoryProviderConfiguration used = m_fixture->settings->repositorySettings().configuration(provider);
    // The list has no entry for the provider, so configuration() has to supply defaults. The card
    // must show those same values and not blanks of its own.
    QCOMPARE(c->enabledSwitch()->isChecked(), used.isEnabled);
    QCOMPARE(c->serverField()->text(), used.serverURL);
    QCOMPARE(c->serverField()->isEnabled(), serverEditable);
    QCOMPARE(c->checkTitle()->text(), RepositoryConnectionCheck::idle().title());
}

void TestRepositoriesTab::firstChangeAppendsAConfiguration()
{
    RepositorySettings settings = m_fixture->settings->repositorySettings();
    settings.providerConfigurations.removeIf([](const auto& c) { return c.provider == ExternalGitProvider::gitea; });
    // Counted after Gitea's entry is taken out, so one new entry makes the size before + 1.
    const qsizetype before = settings.providerConfigurations.size();
    m_fixture->settings->setRepositorySettings(settings);
    RepositoryPreferencesView view(*m_fixture->settings, *m_service);
    RepositoryProviderPreferenceCard* gitea = card(view, ExternalGitProvider::gitea);
    gitea->usernameField()->setFocus();
    // Two keystrokes make two edits: the first has to append an entry and the second has to change
    // that same entry, or the count below would be before + 2.
    QTest::keyClicks(gitea->usernameField(), u"me"_qs);
    // Read through reloaded() instead of the live object, which shows that typing alone stored the
    // change, without a save button.
    const RepositorySettings stored = m_fixture->reloaded()->repositorySettings();
    QCOMPARE(stored.providerConfigurations.size(), before + 1);
    QCOMPARE(stored.configuration(ExternalGitProvider::gitea).username, u"me"_qs);
}

void TestRepositoriesTab::tokenGoesToTheSecureStoreOnly()
{
    const QString secret = u"tok-9f8e7d6c5b4a"_qs;
    RepositoryPreferencesView view(*m_fixture->settings, *m_service);
    RepositoryProviderPreferenceCard* github = card(view, ExternalGitProvider::github);
    QVERIFY(github->tokenField()->echoMode() == QLineEdit::Password);
    // Blanks in front and a line break behind, as a pasted token may have them; they must not
    // reach the store.
    github->tokenField()->setText(u"  "_qs + secret + u"\n"_qs);
    github->saveToken();
    QCOMPARE(SecureStore::get(ExternalRepositoryService::tokenKey(ExternalGitProvider::github)), secret);
    QCOMPARE(github->tokenStatus()->text(), L10n::f(u"views.preferences.repositories.token_saved"_qs));
    // The field keeps what was typed; a card shown anew reads the trimmed token.
    QCOMPARE(github->tokenField()->text(), u"  "_qs + secret + u"\n"_qs);
    {
        // A second view in its own scope, gone again before the first card is used further.
        RepositoryPreferencesView again(*m_fixture->settings, *m_service);
        QCOMPARE(card(again, ExternalGitProvider::github)->tokenField()->text(), secret);
    }
    // Written out first, so that the file searched below holds the current settings.
    m_fixture->settings->saveSettings();
    QFile file(m_fixture->storeFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes, so the token would be found under whatever key it had been written.
    QVERIFY(!file.readAll().contains(secret.toUtf8()));

    github->clearToken();
    // Clearing removes the entry itself: the store answers with no value, not with an empty one.
    QCOMPARE(SecureStore::get(ExternalRepositoryService::tokenKey(ExternalGitProvider::github)), std::nullopt);
    QCOMPARE(github->tokenField()->text(), QString());
    QCOMPARE(github->tokenStatus()->text(), L10n::f(u"views.preferences.repositories.token_removed"_qs));
}

void TestRepositoriesTab::failedTokenSaveIsShown()
{
    // A folder where the secure store's file belongs: nothing can be written there.
    const QString path = SecureStore::fallbackFilePath();
    // A directory cannot be created where a file of that name exists, so the file goes first.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    RepositoryPreferencesView view(*m_fixture->settings, *m_service);
    RepositoryProviderPreferenceCard* gitea = card(view, ExternalGitProvider::gitea);
    gitea->tokenField()->setText(u"abc"_qs);
    gitea->saveToken();
    // The message is copied and the folder removed before the checks on the message, because a
    // failing check ends the test and would leave the folder in the way of later saves.
    const QString shown = gitea->tokenStatus()->text();
    QVERIFY(QDir(path).removeRecursively());
    // The view is never shown, so isVisible() would be false in any case. isHidden() tells whether
    // the label itself was hidden.
    QVERIFY(!gitea->tokenStatus()->isHidden());
    QCOMPARE(shown, L10n::f(u"views.preferences.repositories.token_save_failed"_qs));
}

void TestRepositoriesTab::connectionCheckAgainstLoopback()
{
    RepositorySettings settings = m_fixture->settings->repositorySettings();
    // Takes out an existing Gitea entry first, so that the one appended below is the sole one for
    // this provider.
    settings.providerConfigurations.removeIf([](const auto& c) { return c.provider == ExternalGitProvider::gitea; });
    RepositoryProviderConfiguration gitea;
    gitea.provider = ExternalGitProvider::gitea;
    gitea.serverURL = m_server->url().toString();
    gitea.isEnabled = true;
    settings.providerConfigurations.append(gitea);
    m_fixture->settings->setRepositorySettings(settings);
    // The reply has to be in place before the click, since the check sends its request to this
    // path.
    m_server->setReply("GET", "/api/v1/user", LocalHttpServer::Reply::json(200, R"({"login":"me"})"));

    RepositoryPreferencesView view(*m_fixture->settings, *m_service);
    RepositoryProviderPreferenceCard* c = card(view, ExternalGitProvider::gitea);
    // A typed token that was not saved is not used: the check reads the stored one.
    c->tokenField()->setText(u"typed-only"_qs);
    // Saved after the card was built and typed into, so the field and the store now hold different
    // tokens.
    QVERIFY(ExternalRepositoryService::saveToken(u"stored"_qs, ExternalGitProvider::gitea));
    QTest::mouseClick(c->checkButton(), Qt::LeftButton);
    // The check runs asynchronously, so this waits up to 20 seconds for it to end. A check that
    // never started would get past this line as well, and then fail on the success status below.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->connectionCheck(ExternalGitProvider::gitea).status
                                 != RepositoryConnectionCheckStatus::checking,
                             20000);
    const RepositoryConnectionCheck outcome = m_service->connectionCheck(ExternalGitProvider::gitea);
    QCOMPARE(outcome.status, RepositoryConnectionCheckStatus::success);
    QCOMPARE(c->checkTitle()->text(), outcome.title());
    QCOMPARE(c->checkDetail()->text(), outcome.detail());
    // Once the check is over, the button carries its ordinary caption.
    QCOMPARE(c->checkButton()->text(), L10n::f(u"views.preferences.repositories.check_connection"_qs));
    QCOMPARE(m_server->requestCount(), 1);
    // The server's view of which token was used: taking the typed one would have sent "token
    // typed-only".
    QCOMPARE(m_server->requests().first().header("Authorization"), QByteArray("token stored"));
}

QUILLMERE_TEST_MAIN(TestRepositoriesTab)
} // namespace tst_repositoriestab
#include "tst_repositoriestab.moc"
