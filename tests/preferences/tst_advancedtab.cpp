/*
 * Exercises AdvancedSettingsView through its own widgets and checks the outcome in the settings
 * object, in a second settings object read from the same store, and in the update and platform
 * services. init() builds fresh settings and services for each test function and data row,
 * makeView() joins them into a view, and cleanup() takes them down again. The plan test is the
 * exception: it runs a platform service of its own against a local HTTP server. The language
 * override and the update configuration in AppSettings::shared() lie outside these fixtures, so
 * tests that depend on a particular value set it before they build the view.
 */
#include <QTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include "advancedservicesfixture.h"
#include "localhttpserver.h"
#include "cloud/tessaramindstatusview.h"
#include "preferences/advancedsettingsview.h"
#include "preferences/compactmenupicker.h"
#include "panels/elidinglabel.h"
#include "preferencesfixture.h"
#include "settings/defaultappregistration.h"
#include "settings/l10n.h"
#include "colourprobe.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "updater/updatestatusindicator.h"

namespace tst_advancedtab {

// The Advanced tab: the default-application switches against the XDG lookup, the
// immediate update check and its indicator, the program's recent documents, the
// default folder and the platform card's connection rule.
class TestAdvancedTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultApplicationSwitch_data();
    void defaultApplicationSwitch();
    void checkNowCallsTheUpdater();
    void checkNowWithUpdatesOffStaysIdle();
    void updateSettingsControls();
    void recentDocumentsAreTheProgramsOwn();
    void longRecentNamesCutBetweenWords_data();
    void longRecentNamesCutBetweenWords();
    void defaultFolder();
    void platformControlsFollowTheConnection_data();
    void platformControlsFollowTheConnection();
    void dropModeIsStored();
    void accountCardOpensTheAccountStatus();
    void planRowFollowsThePlatform_data();
    void planRowFollowsThePlatform();

private:
    // Valid only between init() and cleanup(): the view is built on the objects the two members
    // below own, so it has to be destroyed before they are reset.
    std::unique_ptr<AdvancedSettingsView> makeView();

    // Both are rebuilt for each data row too, so what one row stores is not there for the next.
    std::unique_ptr<PreferencesFixture> m_fixture;
    std::unique_ptr<AdvancedServicesFixture> m_services;
};

void TestAdvancedTab::initTestCase()
{
    // The machine's own MIME associations and applications stay out of the lookup.
    TestEnvironment::isolateSystemDirs();
    // Expected texts are looked up through L10n::f() when a check runs, so the language then has
    // to be the one the view took its texts in.
    L10n::setOverrideLanguage(AppLanguage::en);
    // A check on the surroundings: if it fails, Qt Test runs none of the test functions, and a
    // missing MIME entry is not mistaken for a broken switch.
    QCOMPARE(DefaultAppRegistration::contentType(u"md"_qs), std::optional<QString>(u"text/markdown"_qs));
}

void TestAdvancedTab::init()
{
    m_fixture = std::make_unique<PreferencesFixture>();
    m_services = std::make_unique<AdvancedServicesFixture>();
}

void TestAdvancedTab::cleanup()
{
    // The views are locals of the test functions and are gone by now, even after a failed check,
    // which returns early.
    m_services.reset();
    m_fixture.reset();
}

std::unique_ptr<AdvancedSettingsView> TestAdvancedTab::makeView()
{
    return std::make_unique<AdvancedSettingsView>(*m_fixture->settings, m_services->platform, m_services->updater);
}

void TestAdvancedTab::defaultApplicationSwitch_data()
{
    QTest::addColumn<QString>("ext");
    QTest::newRow("markdown") << u"md"_qs;
    QTest::newRow("text") << u"txt"_qs;
}

// Switches the registration on and off again and asks DefaultAppRegistration for the result, not
// just the check box. The second click also restores the starting state, which matters because the
// registration is not part of m_fixture and is not undone by cleanup().
void TestAdvancedTab::defaultApplicationSwitch()
{
    QFETCH(QString, ext);
    auto view = makeView();
    // Anything but "md" falls to the text switch, here and in the stored check below, so a row for
    // a third extension needs its own branch in both places.
    QCheckBox* box = ext == u"md" ? view->markdownSwitch() : view->textSwitch();
    QVERIFY(!box->isChecked());
    QVERIFY(!DefaultAppRegistration::isRegistered(ext));

    box->click();
    // One click has two effects that could drift apart: the handler the system lookup finds, and
    // the flag in the settings. Both are checked.
    QCOMPARE(DefaultAppRegistration::currentHandler(ext),
             std::optional<QString>(QString::fromLatin1(DefaultAppRegistration::applicationId)));
    const auto stored = m_fixture->reloaded();
    QVERIFY(ext == u"md" ? stored->isDefaultAppForMarkdown() : stored->isDefaultAppForText());

    box->click();
    QVERIFY(!DefaultAppRegistration::isRegistered(ext));
    QVERIFY(!box->isChecked());
}

void TestAdvancedTab::checkNowCallsTheUpdater()
{
    // The checker in AdvancedServicesFixture is built without m_fixture's settings, so the enabled
    // flag is set in the shared settings instead.
    UpdateConfig config;
    config.enabled = true;
    AppSettings::shared().setUpdateConfig(config);
    // Nothing listens on port 1 of this machine: the check ends in a network error.
    m_services->updater.setHostForTesting(u"127.0.0.1:1"_qs);
    auto view = makeView();
    QCOMPARE(view->statusIndicator()->text(), L10n::f(u"views.preferencesview.update_state_idle"_qs));
    // The spy has to exist before the click, or a check that ends at once would go unseen.
    QSignalSpy finished(&m_services->updater, &UpdateChecker::checkFinished);
    QTest::mouseClick(view->checkNowButton(), Qt::LeftButton);
    // wait() only notices a signal emitted after it starts. If the check already finished inside
    // the click, the count is 1 and waiting would run into the 30 second limit.
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QCOMPARE(m_services->updater.state().kind(), UpdateState::Kind::error);
    // The indicator has to carry the checker's own state, error details included as far as the
    // comparison covers them, and not merely look like some error.
    QCOMPARE(view->statusIndicator()->state(), m_services->updater.state());
    QCOMPARE(view->statusIndicator()->text(), UpdateStatusIndicator::textFor(m_services->updater.state()));
    QVERIFY(view->checkNowButton()->isEnabled());

    // While a check runs the button waits.
    m_services->updater.setState(UpdateState::checking());
    // setState() changes the state without a request. No event loop runs between it and this
    // check, so the view has to react to the change directly.
    QVERIFY(!view->checkNowButton()->isEnabled());
    QCOMPARE(view->statusIndicator()->text(), L10n::f(u"views.preferencesview.update_state_checking"_qs));
    m_services->updater.setState(UpdateState::noUpdate());
    QVERIFY(view->checkNowButton()->isEnabled());
}

void TestAdvancedTab::checkNowWithUpdatesOffStaysIdle()
{
    UpdateConfig config;
    config.enabled = false;
    AppSettings::shared().setUpdateConfig(config);
    m_services->updater.setHostForTesting(u"127.0.0.1:1"_qs);
    // Starting from noUpdate makes the move to idle visible. A checker that was idle from the
    // start would pass even if the click did nothing.
    m_services->updater.setState(UpdateState::noUpdate());
    auto view = makeView();
    QSignalSpy finished(&m_services->updater, &UpdateChecker::checkFinished);
    QTest::mouseClick(view->checkNowButton(), Qt::LeftButton);
    // checkFinished is expected although updates are off, so whoever waits for it is not left
    // hanging.
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QCOMPARE(m_services->updater.state(), UpdateState::idle());
    QCOMPARE(view->statusIndicator()->text(), L10n::f(u"views.preferencesview.update_state_idle"_qs));
    // A check that was turned away does not count as a check, so no date is recorded.
    QVERIFY(!m_services->updater.lastCheckDate().has_value());
}

void TestAdvancedTab::updateSettingsControls()
{
    auto view = makeView();
    // isVisible() is false for every child of a window that is not shown, so without this the
    // visibility checks below would mean nothing.
    view->show();
    QList<qint64> offered;
    // The first part of an option is the interval in hours, written as text.
    for (const CompactMenuPicker::Option& option : view->intervalPicker()->options())
        offered.append(option.first.toLongLong());
    QCOMPARE(offered, QList<qint64>({1, 6, 12, 24, 168}));
    // Nothing has been stored yet, so this is the default interval.
    QCOMPARE(view->intervalPicker()->selectedLabel(), u"24 h"_qs);
    // choose() takes a position, not a number of hours: position 4 of 1, 6, 12, 24, 168 is 168, a
    // week.
    view->intervalPicker()->choose(4);
    QCOMPARE(m_fixture->reloaded()->updateConfig().checkIntervalHours, 168);

    QVERIFY(view->startupSwitch()->isVisible());
    // This click turns automatic checks off. The controls that depend on them are hidden, not
    // reset.
    view->autoCheckSwitch()->click();
    QVERIFY(!m_fixture->settings->updateConfig().enabled);
    QVERIFY(!view->startupSwitch()->isVisible());
    QVERIFY(!view->intervalPicker()->isVisible());
    // Their values stay stored.
    QCOMPARE(m_fixture->reloaded()->updateConfig().checkIntervalHours, 168);
    QVERIFY(m_fixture->reloaded()->updateConfig().checkOnStartup);
}

void TestAdvancedTab::recentDocumentsAreTheProgramsOwn()
{
    QList<RecentDocument> documents;
    for (int i = 0; i < 10; ++i) {
        RecentDocument document;
        document.id = QUuid::createUuid();
        document.path = m_fixture->dir.filePath(QStringLiteral("note%1.draft.md").arg(i));
        document.title = QStringLiteral("note %1").arg(i);
        // Note 1 is gone from disk.
        if (i != 1) {
            QFile file(document.path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        documents.append(document);
    }
    // The list is stored as given, with the missing file still in it. Leaving that file out is the
    // job of recentFileItems().
    m_fixture->settings->setRecentDocuments(documents);
    const QList<AdvancedSettingsView::RecentFileItem> items =
        AdvancedSettingsView::recentFileItems(*m_fixture->settings, QDateTime::currentDateTime());
    // Ten documents less the missing one leave nine, and the card stops at eight.
    QCOMPARE(items.size(), 8);
    // The name comes from the file and not from the title "note 0", and loses only its last
    // suffix: "note0.draft.md" becomes "note0.draft".
    QCOMPARE(items.first().name, u"note0.draft"_qs);
    // Position 1 holds document 2 because document 1 has no file. The others keep their order.
    QCOMPARE(items.at(1).path, documents.at(2).path);
    QVERIFY(!items.first().date.isEmpty());

    auto view = makeView();
    auto* clear = view->recentDocumentsCard()->findChild<QPushButton*>(u"clearRecentDocuments"_qs);
    QVERIFY(clear);
    clear->click();
    QVERIFY(m_fixture->settings->recentDocuments().isEmpty());
    QVERIFY(m_fixture->reloaded()->recentDocuments().isEmpty());
    // The card shows the list it cleared: now empty.
    QTRY_VERIFY(!view->recentDocumentsCard()->findChild<QPushButton*>(u"clearRecentDocuments"_qs));
    // Collected only once the button has gone, so the labels are those of the emptied card.
    const QList<QLabel*> labels = view->recentDocumentsCard()->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == L10n::f(u"views.preferencesview.no_recent_documents"_qs);
    }));
}

void TestAdvancedTab::longRecentNamesCutBetweenWords_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("name");
    QTest::newRow("es") << AppLanguage::es << u"Notas de la reunión semanal con el equipo de diseño y producto"_qs;
    QTest::newRow("ru") << AppLanguage::ru << u"Заметки о еженедельной встрече с командой дизайна и продукта"_qs;
    QTest::newRow("de") << AppLanguage::de << u"Protokoll der wöchentlichen Besprechung mit dem Gestaltungsteam"_qs;
    // An Arabic name under the English interface: this row is about right-to-left text in a
    // left-to-right layout.
    QTest::newRow("ar") << AppLanguage::en << u"ملاحظات الاجتماع الأسبوعي مع فريق التصميم والإنتاج في الشركة"_qs;
}

// A recent document's name too long for its row gives way to the date: it is cut after
// a whole word with an ellipsis, never inside a letter, and the date stays whole.
void TestAdvancedTab::longRecentNamesCutBetweenWords()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, name);
    // Set before the view is built, so that the date beside the name is laid out in this language.
    L10n::setOverrideLanguage(language);
    RecentDocument document;
    document.id = QUuid::createUuid();
    document.path = m_fixture->dir.filePath(name + u".md"_qs);
    document.title = name;
    {
        // The file has to exist, because a recent document missing from disk is not listed.
        QFile file(document.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_fixture->settings->setRecentDocuments({document});
    auto view = makeView();
    view->show();
    // The cut depends on the width the label really gets, which is settled only once the window is
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto* label = view->recentDocumentsCard()->findChild<ElidingLabel*>(u"recentDocumentName"_qs);
    QVERIFY(label);
    // text() keeps the whole name. What is drawn is asked for separately through shownText().
    QCOMPARE(label->text(), name);
    const QString shown = label->shownText();
    // Put back before the checks on the cut text: a failed check leaves the function at once, and
    // the override would stay for the tests that follow.
    L10n::setOverrideLanguage(AppLanguage::en);
    QVERIFY2(shown != name && shown.endsWith(QChar(0x2026)), qPrintable(shown));
    // The ellipsis is a single QChar, so chopping one leaves the part of the name that was kept.
    QString kept = shown.chopped(1);
    QVERIFY(name.startsWith(kept));
    // The first character dropped has to be a space. For "Notas de la…" eleven characters are kept
    // and position 11 of the name is the space before "reunión"; a cut inside "reunión" would find
    // a letter there.
    QVERIFY2(!kept.isEmpty() && name.at(kept.size()) == u' ', qPrintable(shown));
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
    QWidget* row = label->parentWidget();
    // The remaining labels of the row, the date among them, may not be cut to make room for the
    // name. Empty ones have nothing to cut.
    for (QLabel* other : row->findChildren<QLabel*>()) {
        if (other == label || other->text().isEmpty())
            continue;
        QVERIFY2(other->fontMetrics().horizontalAdvance(other->text()) <= other->contentsRect().width(),
                 qPrintable(other->text()));
        QVERIFY(row->rect().contains(other->geometry()));
    }
}

void TestAdvancedTab::defaultFolder()
{
    auto view = makeView();
    QVERIFY(!AdvancedSettingsView::defaultFolderPath(*m_fixture->settings));
    // The view asks chooseFolder for the path, so the test answers in place of a dialog. An empty
    // optional stands for a cancelled choice, which must leave the setting unset.
    view->chooseFolder = [](QWidget*) { return std::optional<QString>(); };
    view->browseDefaultFolder();
    QVERIFY(!m_fixture->settings->defaultWorkspaceFolderBookmark());

    const QString folder = m_fixture->dir.filePath(u"vault"_qs);
    QVERIFY(QDir().mkpath(folder));
    view->chooseFolder = [folder](QWidget*) { return std::optional<QString>(folder); };
    view->browseDefaultFolder();
    // Read through reloaded(), so the folder has made its way into the store and back.
    QCOMPARE(AdvancedSettingsView::defaultFolderPath(*m_fixture->reloaded()), folder);
    // The folder's house is blue, not the icon theme's grey.
    QTRY_VERIFY(view->findChild<QLabel*>(u"defaultFolderSymbol"_qs));
    const std::optional<QColor> house = ColourProbe::ink(view->findChild<QLabel*>(u"defaultFolderSymbol"_qs));
    QVERIFY(house && ColourProbe::near(*house, QColor(0, 122, 255)));

    // A bookmark that names no absolute path shows as none.
    m_fixture->settings->setDefaultWorkspaceFolderBookmark(QByteArray("relative/path"));
    QVERIFY(!AdvancedSettingsView::defaultFolderPath(*m_fixture->settings));
}

void TestAdvancedTab::platformControlsFollowTheConnection_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("online");
    using Kind = PlatformConnectionState::Kind;
    QTest::newRow("disconnected") << int(Kind::disconnected) << false;
    QTest::newRow("connecting") << int(Kind::connecting) << false;
    QTest::newRow("error") << int(Kind::error) << false;
    QTest::newRow("connected") << int(Kind::connected) << true;
    // A quota warning is still a working connection, so the controls stay usable and the button
    // offers to disconnect.
    QTest::newRow("quota warning") << int(Kind::quotaWarning) << true;
}

void TestAdvancedTab::platformControlsFollowTheConnection()
{
    QFETCH(int, kind);
    QFETCH(bool, online);
    auto view = makeView();
    view->show();
    PlatformConnectionState state;
    state.kind = static_cast<PlatformConnectionState::Kind>(kind);
    // The state is set on the connection itself, with no network involved, and the view has to
    // follow before the next line.
    m_services->connection.setConnectionState(state);
    QCOMPARE(view->autocompleteSwitch()->isEnabled(), online);
    QCOMPARE(view->debounceSlider()->isEnabled(), online);
    QCOMPARE(view->connectButton()->text(),
             L10n::f(online ? u"views.preferencesview.disconnect"_qs : u"views.preferencesview.connect"_qs));
    if (online) {
        QSignalSpy changes(m_fixture->settings.get(), &AppSettings::changed);
        // One step up from the default value lands on 2.5 seconds, and has to cause a single
        // change signal, not one for each control that shows the value.
        view->debounceSlider()->setValue(view->debounceSlider()->value() + 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(m_fixture->settings->autocompleteDebounceSeconds(), 2.5);
        const QList<QLabel*> labels = view->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"2.5s"_qs; }));
    }
}

void TestAdvancedTab::dropModeIsStored()
{
    auto view = makeView();
    // button() looks up the id given to the button in the group, which need not be its position on
    // screen.
    view->dropModeGroup()->button(2)->click();
    QCOMPARE(m_fixture->reloaded()->dropFileMode(), DropFileMode::insertContent);
}

void TestAdvancedTab::accountCardOpensTheAccountStatus()
{
    auto view = makeView();
    view->show();
    QPushButton* details = nullptr;
    // The button is found by its translated text, so the language must not change between building
    // the view and this loop.
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->text() == L10n::f(u"views.preferencesview.open_detailed_status"_qs))
            details = button;
    QVERIFY(details);
    details->click();
    QDialog* dialog = view->accountStatusDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<TessaramindStatusView*>());
    QTRY_VERIFY(dialog->isVisible());
    // A second press brings the same sheet forward.
    details->click();
    QCOMPARE(view->accountStatusDialog(), dialog);
    dialog->reject();
    // Once dismissed, the dialog is no longer handed out. The check waits, as its removal may need
    // a turn of the event loop.
    QTRY_VERIFY(!view->accountStatusDialog());
}

void TestAdvancedTab::planRowFollowsThePlatform_data()
{
    QTest::addColumn<QByteArray>("header"); // "X-Plan-Active" of every reply; empty: none
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<bool>("valid");
    QTest::newRow("header true, account silent") << QByteArray("true") << QByteArray(R"({"tier":"pro"})") << true;
    QTest::newRow("header false outranks the account")
        << QByteArray("false") << QByteArray(R"({"plan_active":true})") << false;
    QTest::newRow("header 1") << QByteArray("1") << QByteArray("{}") << true;
    QTest::newRow("no header, account active") << QByteArray() << QByteArray(R"({"plan_active":true})") << true;
    QTest::newRow("no header, account inactive") << QByteArray() << QByteArray(R"({"plan_active":false})") << false;
    // A tier alone proves no plan: without a readable header or a plan flag the answer is no.
    QTest::newRow("neither says") << QByteArray() << QByteArray(R"({"tier":"plus"})") << false;
    // A header value that cannot be read counts as no header, so the account decides. This row
    // also covers the "planActive" spelling beside "plan_active".
    QTest::newRow("unreadable header, account active")
        << QByteArray("maybe") << QByteArray(R"({"planActive":true})") << true;
}

void TestAdvancedTab::planRowFollowsThePlatform()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, account);
    QFETCH(bool, valid);
    LocalHttpServer server;
    QVERIFY(server.listen());
    LocalHttpServer::Headers headers;
    // An empty column means the header is not sent at all, which differs from sending it with an
    // empty value.
    if (!header.isEmpty())
        headers.append({"X-Plan-Active", header});
    server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::json(200, account, headers));
    // This reply carries no plan header and an empty workspace list, so the plan is decided by the
    // account reply.
    server.setReply("GET", "/scrivlet/v1/repository/tree", LocalHttpServer::Reply::json(200, R"({"workspaces":[]})"));
    // The fixture's service has no account key, so this test builds its own with a key and the
    // local server as its site. The declaration order matters: the view is destroyed first, then
    // the service, its connection and the server.
    PlatformConnection connection;
    TessaramindService::Options options;
    options.connection = &connection;
    options.accountKey = [] { return std::optional<QString>(u"key"_qs); };
    options.siteRoot = server.url();
    TessaramindService platform(options);
    AdvancedSettingsView view(*m_fixture->settings, platform, m_services->updater);
    view.show();

    // No plan row and a grey dot before the account is known.
    QVERIFY(!view.planRow()->isVisible());
    // Only the alpha is compared: 0.6 belongs to the grey dot, while both plan colours below are
    // opaque.
    QCOMPARE(view.statusDotColor().alphaF(), 0.6f);

    platform.connect();
    // The wait is for the connection alone. The checks after it do not wait, so the plan has to be
    // known by the time the state turns online.
    QTRY_VERIFY(connection.connectionState().isOnline());
    QCOMPARE(platform.hasValidPlan(), valid);
    QVERIFY(view.planRow()->isVisible());
    QCOMPARE(view.planText()->text(),
             L10n::f(valid ? u"views.preferencesview.valid_plan"_qs : u"views.preferencesview.no_active_plan"_qs));
    QCOMPARE(AdvancedSettingsView::planSymbolName(valid),
             valid ? u"checkmark.seal.fill"_qs : u"exclamationmark.triangle"_qs);
    QVERIFY(!view.planSymbol()->pixmap().isNull());
    // Green with a plan in force, orange without.
    QCOMPARE(view.statusDotColor(), valid ? QColor(52, 199, 89) : QColor(255, 149, 0));

    // A disconnect forgets what the platform said: no row, a grey dot, no plan.
    platform.disconnect();
    // Checked without waiting: the row has to go as part of the disconnect itself.
    QVERIFY(!view.planRow()->isVisible());
    QVERIFY(!platform.hasValidPlan());
    QCOMPARE(view.statusDotColor().alphaF(), 0.6f);
}

QUILLMERE_TEST_MAIN(TestAdvancedTab)
} // namespace tst_advancedtab
#include "tst_advancedtab.moc"
