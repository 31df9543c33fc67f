/*
 * Drives an account status view against a local HTTP server and checks what a user would see: the
 * state shown, the texts, the colours and the dialogs. A fixture joins server, connection, service
 * and view. A case stores an account key, sets the server's reply, shows the view and then waits
 * for the state it expects, because replies arrive through the event loop. Hiding and showing the
 * view again is how a case makes it connect anew. The key store, the interface language and the
 * palette belong to the whole process, so what one case leaves there reaches the next unless it is
 * reset. Addresses, tints and margins are also checked directly, without a server.
 */
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include "cloud/accountkeydialog.h"
#include "cloud/cloudviewstyle.h"
#include "cloud/tessaramindstatuspresentation.h"
#include "cloud/tessaramindstatusview.h"
#include "cloud/topupsheetview.h"
#include "colourprobe.h"
#include "localhttpserver.h"
#include "platform/accountkeystore.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestsupport.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_accountstatus {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kAccountPath = "/scrivlet/v1/account";
const QByteArray kTreePath = "/scrivlet/v1/repository/tree";
// The figures sit at or just past the thresholds of the usage bars: 81 of 100 requests used, and
// 50 of 1000 tokens left. Accounts without an expiry date and a quota, as in the name cases below,
// show neither a renewal date nor a usage section.
const QByteArray kAccount =
    R"({"username":"ada","display_name":"Ada L.","tier":"plus","expires_at":"2027-01-01",)"
    R"("quota":{"used":81,"limit":100,"resets_at":"2026-12-31",)"
    R"("aiTokensMonthly":{"remaining":50,"limit":1000},"topUp":{"enabled":true}}})";

// Looks for the raw bytes in hidden files and subfolders as well. A file that cannot be opened is
// passed over, and a folder that holds no files gives false.
bool anyFileUnderContains(const QString& folder, const QByteArray& needle)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

// The texts of the labels and buttons the view shows.
QStringList shownTexts(const QWidget* view)
{
    QStringList texts;
    // isVisibleTo asks whether the widget would be visible once the view is, so parts hidden
    // within the view are left out without the answer depending on the window itself.
    for (const QLabel* l : view->findChildren<QLabel*>())
        if (l->isVisibleTo(view) && !l->text().isEmpty())
            texts << l->text();
    for (const QAbstractButton* b : view->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(view) && !b->text().isEmpty())
            texts << b->text();
    return texts;
}

// Every text shown as it stands, and a text beginning with each beginning and going on.
void verifyShown(const QWidget* view, const QStringList& texts, const QStringList& beginnings)
{
    // The texts are collected once, so one call judges a single moment. A failing QVERIFY2 returns
    // from this helper only, so a caller that goes on afterwards has to ask whether the test has
    // failed.
    const QStringList shown = shownTexts(view);
    for (const QString& text : texts)
        QVERIFY2(shown.contains(text), qPrintable(text + u" is not among: "_s + shown.join(u" | "_s)));
    for (const QString& beginning : beginnings) {
        // The text must be longer than the beginning, so a label like "Resets " with its date
        // missing does not count as found.
        const auto found = std::find_if(shown.cbegin(), shown.cend(), [&](const QString& text) {
            return text.startsWith(beginning) && text.size() > beginning.size();
        });
        QVERIFY2(found != shown.cend(), qPrintable(beginning + u"… is not among: "_s + shown.join(u" | "_s)));
    }
}

QColor tintOf(const QWidget* bar)
{
    // A missing bar gives an invalid colour, so the comparison fails with a message and no null
    // pointer is followed.
    return bar ? bar->property("tint").value<QColor>() : QColor();
}

} // namespace

// The account status view against a local platform server: its four states, the
// account key dialog, the disconnect confirmation, the usage figures and the top-up.
class TestAccountStatus : public QObject {
    Q_OBJECT

    // A client that reads the account key from the secure store, as the program's does.
    struct Fixture {
        // Members are destroyed in reverse order, so the view goes before the service it was built
        // on, and the service before the connection and the scheduler it was given by pointer.
        // Moving the declarations would leave pointers to destroyed objects.
        LocalHttpServer server;
        ManualScheduler scheduler{true};
        PlatformConnection connection;
        std::unique_ptr<TessaramindService> service;
        std::unique_ptr<TessaramindStatusView> view;
        Fixture()
        {
            // The server has to listen before its address is taken as the site root further down.
            server.listen();
            server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, R"({"workspaces":[]})"));
            TessaramindService::Options options;
            options.scheduler = &scheduler;
            options.connection = &connection;
            options.siteRoot = server.url();
            service = std::make_unique<TessaramindService>(options);
            view = std::make_unique<TessaramindStatusView>(*service);
            // Replaces the opening of addresses with a stub that reports success, so a click in a
            // test starts no browser.
            view->openUrl = [](const QUrl&) { return true; };
        }
        void show()
        {
            // Waits until the window is really exposed. A case may call this again after hiding
            // the view, which starts another connection.
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        }
    };

private slots:
    void initTestCase()
    {
        // Has to come before the first use of the stores, so that keys and settings written by the
        // cases land in the test's own folders.
        TestEnvironment::isolate();
        // The keyring when the test session has one, else the store's private file.
        SecureStore::setModeOverrideForTesting(SecureStore::keyringOpen());
    }

    void init()
    {
        // The key store is shared by all cases in the process. A key left over from the case
        // before would make the next view connect at once, where the case expects it to start
        // disconnected.
        AccountKeyStore::shared().removeAccountKey();
        // The texts compared read in English unless a test sets a language.
        L10n::setOverrideLanguage(AppLanguage::en);
    }

    void showsEachStateAgainstTheServer()
    {
        Fixture f;
        // No key: disconnected, nothing sent.
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::disconnected);
        QVERIFY(f.view->connectButton());
        QCOMPARE(f.server.requests("GET", kAccountPath).size(), 0);

        // A key and a slow platform: connecting while the request is under way.
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_state"_s));
        // The delay of 400 ms holds the view in the connecting state long enough to be seen. With
        // an immediate reply the state could come and go between two polls.
        auto slow = LocalHttpServer::Reply::json(200, kAccount);
        slow.delayMs = 400;
        f.server.enqueue("GET", kAccountPath, slow);
        f.view->hide();
        f.show(); // every appearance connects anew
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connecting);
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);
        QCOMPARE(f.view->accountNameLabel()->text(), u"Ada L."_s);
        QCOMPARE(f.view->tierBadge()->text(), u"Plus"_s);
        QVERIFY(f.view->renewalLabel());
        QVERIFY(f.view->disconnectButton());
        QVERIFY(f.view->usageSection());
        // 81 of 100 requests passes 0.8: orange; 50 of 1000 tokens left is exactly 5 %: orange.
        QCOMPARE(tintOf(f.view->requestsBar()), QColor(255, 149, 0));
        QCOMPARE(tintOf(f.view->tokensBar()), QColor(255, 149, 0));
        QVERIFY(f.view->topUpButton());
        QCOMPARE(f.view->topUpButton()->text(), u"Add Token Credit in Tessaramind"_s);

        // A refusal: the error state with the platform's message and code; Try again
        // repeats the connection.
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::make(500, "{}"));
        // The view keeps its connected state until it appears again, so the new reply takes effect
        // only after hiding and showing.
        f.view->hide();
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::error);
        QCOMPARE(f.view->errorCodeLabel()->text(), u"Code: "_s + TessaramindError::serverError().code());
        QCOMPARE(f.view->errorMessageLabel()->text(), TessaramindError::serverError().userMessage());
        QVERIFY(f.view->reconnectButton());
        // Counted before the click, so that the larger number afterwards can only come from a
        // request made by Try again. The good reply has to be set before the click too, or the
        // repeated attempt would meet the 500 again.
        const int before = f.server.requests("GET", kAccountPath).size();
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, kAccount));
        QTest::mouseClick(f.view->tryAgainButton(), Qt::LeftButton);
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);
        QVERIFY(f.server.requests("GET", kAccountPath).size() > before);
    }

    // The symbols keep their own colours on a light and on a dark palette (the icon
    // theme's grey would vanish on the dark one): the cloud blue, the disconnected cross
    // grey, the connection error's triangle orange, the close button and the renewal
    // date's calendar in the secondary text colour.
    void symbolsInTheirOwnColours_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xEC, 0xEC, 0xEC) << QColor(0x1D, 0x1D, 0x1F);
        QTest::newRow("dark") << QColor(0x2B, 0x2B, 0x2B) << QColor(0xF5, 0xF5, 0xF7);
    }
    void symbolsInTheirOwnColours()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        // The palette belongs to the whole application, so the earlier one is kept here and set
        // again as the last step.
        const QPalette before = QApplication::palette();
        QPalette palette(text, window);
        // This role is the one compared as the secondary text colour. Giving it a fixed value
        // makes the expected colour the same in both rows and independent of the desktop's theme.
        palette.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
        QApplication::setPalette(palette);
        const QColor secondary = palette.color(QPalette::PlaceholderText);
        // Symbols are found by object name, "symbol:" followed by the symbol's name. If no label
        // has that name the result is empty, which expect reports as a failure with the symbol's
        // name.
        const auto inkOf = [](QWidget* view, const QString& symbol) {
            const auto labels = view->findChildren<QLabel*>(u"symbol:"_s + symbol);
            return labels.isEmpty() ? std::nullopt : ColourProbe::ink(labels.last());
        };
        // A failed check in here leaves only this lambda, not the test around it. The symbol's
        // name is in both messages because they are the only hint to which call failed.
        const auto expect = [&](QWidget* view, const QString& symbol, const QColor& colour) {
            const std::optional<QColor> ink = inkOf(view, symbol);
            QVERIFY2(ink, qPrintable(symbol));
            QVERIFY2(ColourProbe::near(*ink, colour),
                     qPrintable(symbol + u" is drawn in "_s + ink->name() + u", not "_s + colour.name()));
        };

        Fixture f;
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::disconnected);
        expect(f.view.get(), u"cloud.fill"_s, CloudViewStyle::blue);
        expect(f.view.get(), u"xmark.circle.fill"_s, CloudViewStyle::grey);
        auto* close = f.view->findChild<QToolButton*>(u"statusHeaderClose"_s);
        QVERIFY(close);
        // The close button is no label, so its icon is drawn into an 18 by 18 image and the colour
        // is read from that.
        const std::optional<QColor> cross = ColourProbe::ink(close->icon().pixmap(18, 18).toImage());
        QVERIFY(cross && ColourProbe::near(*cross, secondary));

        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_colours"_s));
        // The key is stored and the failing reply set before the view appears again, because the
        // reappearance sends the request. The same order brings the view to the connected state
        // below.
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::make(500, "{}"));
        f.view->hide();
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::error);
        expect(f.view.get(), u"exclamationmark.triangle.fill"_s, CloudViewStyle::orange);

        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, kAccount));
        f.view->hide();
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);
        expect(f.view.get(), u"calendar"_s, secondary);
        QApplication::setPalette(before);
    }

    void keyFromTheDialogGoesToTheSecureStoreOnly()
    {
        Fixture f;
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, kAccount));
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::disconnected);
        QTest::mouseClick(f.view->connectButton(), Qt::LeftButton);
        QTRY_VERIFY(f.view->accountKeyDialog() && f.view->accountKeyDialog()->isVisible());
        AccountKeyDialog* dialog = f.view->accountKeyDialog();
        // The typed key must not be readable on screen, and Connect stays disabled as long as the
        // field is empty.
        QCOMPARE(dialog->keyField()->echoMode(), QLineEdit::Password);
        QVERIFY(!dialog->connectButton()->isEnabled());
        // Typed with two spaces on either side. The checks below expect the key without them in
        // the store and in the request header, so it is trimmed before either use.
        QTest::keyClicks(dialog->keyField(), u"  tk_typed_7731  "_s);
        QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);

        QCOMPARE(AccountKeyStore::shared().accountKey(), std::optional<QString>(u"tk_typed_7731"_s));
        // Reads the entry from the secure store directly as well, so the check does not rest on
        // AccountKeyStore alone, which could answer from memory.
        QCOMPARE(SecureStore::get(AccountKeyStore::secureStoreKey()), std::optional<QString>(u"tk_typed_7731"_s));
        const auto requests = f.server.requests("GET", kAccountPath);
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().header("X-Scrivlet-Key"), QByteArray("tk_typed_7731"));
        // Never in the settings file.
        AppSettings::shared().setFontSize(AppSettings::shared().fontSize() + 1); // writes the settings record
        QVERIFY(!anyFileUnderContains(TestEnvironment::root() + u"/config"_s, "tk_typed_7731"));
    }

    void disconnectAsksFirst()
    {
        // The key is stored before the fixture is built, so the first appearance already connects
        // and no dialog is needed.
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_disconnect"_s));
        Fixture f;
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, kAccount));
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);

        // Cancelled: the connection stays.
        QTest::mouseClick(f.view->disconnectButton(), Qt::LeftButton);
        // The click returns while the question is still open, so the test can look at the
        // connection in the meantime. Opening the question must not disconnect anything yet.
        QTRY_VERIFY(f.view->disconnectConfirmation() && f.view->disconnectConfirmation()->isVisible());
        QCOMPARE(f.connection.connectionState().kind, PlatformConnectionState::Kind::connected);
        // The buttons are found by object name, which keeps the case independent of the language
        // of their texts.
        f.view->disconnectConfirmation()->findChild<QPushButton*>(u"cancelDisconnect"_s)->click();
        // The accessor gives null once the question is closed. This is waited for, so that the
        // next click opens a new question and does not meet the old one.
        QTRY_VERIFY(!f.view->disconnectConfirmation());
        QCOMPARE(f.connection.connectionState().kind, PlatformConnectionState::Kind::connected);

        // Confirmed: disconnected, and the usage section goes with it.
        QTest::mouseClick(f.view->disconnectButton(), Qt::LeftButton);
        QTRY_VERIFY(f.view->disconnectConfirmation() && f.view->disconnectConfirmation()->isVisible());
        f.view->disconnectConfirmation()->findChild<QPushButton*>(u"confirmDisconnect"_s)->click();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::disconnected);
        QVERIFY(!f.view->usageSection());
        // Disconnecting also clears the user held by the connection, not only the view's display
        // of it.
        QVERIFY(!f.connection.user());
    }

    void accountNameAndTier_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tier");
        const AppLanguage en = AppLanguage::en;
        // The display name wins over the user name, and the tier "pro" is shown as "Pro".
        QTest::newRow("display name") << en << u"{\"username\":\"ada\",\"display_name\":\"Ada\",\"tier\":\"pro\"}"_s
                                      << u"Ada"_s << u"Pro"_s;
        // A display name that is present but empty is shown as it is and does not fall back to the
        // user name. The unknown tier "basic" reads as Free.
        QTest::newRow("empty display name")
            << en << u"{\"username\":\"ada\",\"display_name\":\"\",\"tier\":\"basic\"}"_s << QString() << u"Free"_s;
        // Without a display name the user name is shown. The tier is compared with its case, so
        // "Pro" with a capital is not the plan "pro" and reads as Free.
        QTest::newRow("user name") << en << u"{\"username\":\"ada\",\"tier\":\"Pro\"}"_s << u"ada"_s << u"Free"_s;
        QTest::newRow("no name") << en << u"{}"_s << u"Connected User"_s << u"Free"_s;
        // A plan's name stays as it is; "Free" and the stand-in name are words of the language.
        QTest::newRow("no name, German") << AppLanguage::de << u"{}"_s << u"Verbundener Benutzer"_s << u"Kostenlos"_s;
        QTest::newRow("no name, Russian")
            << AppLanguage::ru << u"{}"_s << u"Подключённый пользователь"_s << u"Бесплатный"_s;
        QTest::newRow("display name, French")
            << AppLanguage::fr << u"{\"display_name\":\"Ada\",\"tier\":\"plus\"}"_s << u"Ada"_s << u"Plus"_s;
    }

    void accountNameAndTier()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, tier);
        // Overrides the English set before each case. It has to happen before the fixture is
        // built, so the view starts in this language.
        L10n::setOverrideLanguage(language);
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_names"_s));
        Fixture f;
        f.server.setReply("GET", kAccountPath, LocalHttpServer::Reply::json(200, json.toUtf8()));
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);
        QCOMPARE(f.view->accountNameLabel()->text(), name);
        QCOMPARE(f.view->tierBadge()->text(), tier);
        // These accounts carry no expiry date, so there is no renewal date to show.
        QVERIFY(!f.view->renewalLabel());
        QVERIFY(!f.view->usageSection()); // no quota, no usage
    }

    void statusReadsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<int>("status"); // of the account request
        QTest::addColumn<QStringList>("texts"); // shown as they stand
        QTest::addColumn<QStringList>("beginnings"); // of texts that go on with a date
        // The middle list holds texts that must match whole. The last one holds beginnings,
        // because the date after them is formatted for the language and is only required to be
        // there.
        QTest::newRow("usage, German")
            << AppLanguage::de << 200
            << QStringList{u"Nutzung in diesem Monat"_s,
                           u"KI-Anfragen"_s,
                           u"81 / 100"_s,
                           u"KI-Tokens (monatlich)"_s,
                           u"Token-Guthaben in Tessaramind aufladen"_s,
                           u"Zusätzliches KI-Token-Guthaben über Tessaramind kaufen, mit 5 % Aufschlag in EUR."_s}
            << QStringList{u"Wird zurückgesetzt: "_s, u"Verlängerung am "_s};
        QTest::newRow("usage, Russian")
            << AppLanguage::ru << 200
            << QStringList{u"ИИ-запросы"_s, u"ИИ-токены (в месяц)"_s, u"Пополнить баланс токенов в Tessaramind"_s,
                           u"Купите дополнительные ИИ-токены через Tessaramind с наценкой 5 % в валюте EUR."_s}
            << QStringList{u"Сброс: "_s};
        QTest::newRow("usage, English")
            << AppLanguage::en << 200
            << QStringList{u"AI Requests"_s, u"AI Tokens (Monthly)"_s, u"Add Token Credit in Tessaramind"_s,
                           u"Buy additional AI token credit through Tessaramind with a 5% margin in EUR."_s}
            << QStringList{u"Resets "_s};
        // The French label has a space before the colon, unlike the German one. The punctuation
        // belongs to the translated text and must not be appended by the view.
        QTest::newRow("error, French") << AppLanguage::fr << 500
                                       << QStringList{u"Code : "_s + TessaramindError::serverError().code()}
                                       << QStringList();
        QTest::newRow("error, German") << AppLanguage::de << 500
                                       << QStringList{u"Fehlercode: "_s + TessaramindError::serverError().code()}
                                       << QStringList();
    }

    // The account, its usage and its failure read in the interface language, with the
    // figures and dates in their places.
    void statusReadsInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, status);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, beginnings);
        L10n::setOverrideLanguage(language);
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_language"_s));
        Fixture f;
        f.server.setReply("GET", kAccountPath,
                          status == 200 ? LocalHttpServer::Reply::json(200, kAccount)
                                        : LocalHttpServer::Reply::make(status, "{}"));
        f.show();
        // Rows with status 200 end connected and the others end in the error state, so either one
        // ends the wait. The texts checked next tell the two apart.
        QTRY_VERIFY(f.view->section() == TessaramindStatusView::Section::connected
                    || f.view->section() == TessaramindStatusView::Section::error);
        verifyShown(f.view.get(), texts, beginnings);
    }

    void textsFollowALanguageSwitch_data() { statusReadsInTheInterfaceLanguage_data(); }

    // An open status view, its top-up sheet and an account key dialog read in the newly
    // chosen language at once.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, status);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, beginnings);
        // Starts in another language than the one under test: Russian when the target is German,
        // German otherwise. If they were the same, a view that ignores the switch would still
        // pass.
        L10n::setOverrideLanguage(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_switch"_s));
        Fixture f;
        f.server.setReply("GET", kAccountPath,
                          status == 200 ? LocalHttpServer::Reply::json(200, kAccount)
                                        : LocalHttpServer::Reply::make(status, "{}"));
        f.show();
        QTRY_VERIFY(f.view->section() == TessaramindStatusView::Section::connected
                    || f.view->section() == TessaramindStatusView::Section::error);
        // Only the connected rows have this button. In the error rows no sheet is opened, and the
        // checks on the sheet further down are passed over.
        if (f.view->topUpButton()) {
            QTest::mouseClick(f.view->topUpButton(), Qt::LeftButton);
            QTRY_VERIFY(f.view->topUpSheet());
        }
        // Built before the switch, so its texts start in the old language and have to be replaced
        // in place. It is never shown, so a change made only on appearance would not be enough.
        AccountKeyDialog keyDialog;

        // Nothing waits between this line and the checks, so the texts have to change during the
        // call itself and not at a later turn of the event loop.
        L10n::setOverrideLanguage(language);
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        // A key that is not in the table gives an empty string, so a misspelt key shows up as a
        // comparison with an empty text.
        const auto word = [&](const QString& key) { return table.value(key); };
        verifyShown(f.view.get(), texts, beginnings);
        // verifyShown can fail without ending this function. Stopping here keeps the lines below
        // from running on a view that is already known to be wrong.
        if (QTest::currentTestFailed())
            return;
        const QString base = u"views.preferences.tessaramindstatusview."_s;
        QCOMPARE(f.view->findChild<QLabel*>(u"statusSubtitle"_s)->text(), word(base + u"pro_header_subtitle"_s));
        QCOMPARE(f.view->closeButton()->text(), word(base + u"close"_s));
        QCOMPARE(f.view->findChild<QWidget*>(u"statusHeaderClose"_s)->toolTip(), word(base + u"close"_s));
        if (TopUpSheetView* topUp = f.view->topUpSheet()) {
            // The title is read from the top-level window around the sheet, which may be another
            // widget than the sheet itself.
            QCOMPARE(topUp->window()->windowTitle(), word(u"views.topup.title"_s));
            const QStringList shown = shownTexts(topUp);
            for (const char* key : {"views.topup.title", "views.topup.choose_package", "views.topup.buy_button"})
                QVERIFY2(shown.contains(word(QLatin1String(key))), qPrintable(shown.join(u" | "_s)));
            QCOMPARE(topUp->closeButton()->text(), word(u"general.close"_s));
            QCOMPARE(topUp->buyButtons().size(), 2);
        }
        QCOMPARE(keyDialog.windowTitle(), word(u"cloud.account_key.title"_s));
        QCOMPARE(keyDialog.findChild<QLabel*>(u"accountKeyMessage"_s)->text(), word(u"cloud.account_key.message"_s));
        QCOMPARE(keyDialog.keyField()->placeholderText(), word(u"cloud.account_key.placeholder"_s));
        QCOMPARE(keyDialog.connectButton()->text(), word(u"cloud.account_key.connect"_s));
        QCOMPARE(keyDialog.findChild<QPushButton*>(u"accountKeyCancel"_s)->text(), word(u"general.cancel"_s));
    }

    void monthlyTint_data()
    {
        // A table column of numbers cannot hold an absent value, so -1 stands for it, and the test
        // then leaves the field unset.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("remaining"); // -1: absent
        QTest::addColumn<qint64>("used"); // -1: absent
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<qint64>("shownUsed");
        const QColor red(255, 59, 48), orange(255, 149, 0), blue(0, 122, 255);
        // 50 of 1000 is exactly 5 %, which is still orange, while 49 of 1000 is 4.9 % and red. The
        // used figure is the limit less the remainder, here 1000 - 50 = 950.
        QTest::newRow("5 % left") << qint64(1000) << qint64(50) << qint64(-1) << orange << qint64(950);
        QTest::newRow("4.9 % left") << qint64(1000) << qint64(49) << qint64(-1) << red << qint64(951);
        // Exactly 25 % left is already blue, so orange ends below this point.
        QTest::newRow("25 % left") << qint64(1000) << qint64(250) << qint64(-1) << blue << qint64(750);
        // With a limit of 0 no share can be worked out. The bar is red and the used figure is 0,
        // so the limit must not be divided by without a check.
        QTest::newRow("no limit") << qint64(0) << qint64(-1) << qint64(-1) << red << qint64(0);
        // An absent remainder is not the same as a remainder of 0: the bar stays blue and nothing
        // counts as used.
        QTest::newRow("nothing given") << qint64(1000) << qint64(-1) << qint64(-1) << blue << qint64(0);
        QTest::newRow("remaining 300") << qint64(1000) << qint64(300) << qint64(-1) << blue << qint64(700);
    }

    void monthlyTint()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, remaining);
        QFETCH(qint64, used);
        QFETCH(QColor, tint);
        QFETCH(qint64, shownUsed);
        MonthlyTokenQuota monthly;
        monthly.limit = limit;
        if (remaining >= 0)
            monthly.remaining = remaining;
        if (used >= 0)
            monthly.used = used;
        QCOMPARE(TessaramindStatusView::monthlyQuotaTint(monthly), tint);
        QCOMPARE(TessaramindStatusView::monthlyUsed(monthly), shownUsed);
    }

    // Addresses the platform sends are opened or fetched only when they are https (http
    // only to the loopback host); any other leads to the site's billing page.
    void platformAddressesAreChecked_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << u"https://tessaramind.com/billing?x=1"_s << true;
        QTest::newRow("loopback http") << u"http://127.0.0.1:8080/top-up"_s << true;
        QTest::newRow("localhost http") << u"http://localhost/top-up"_s << true;
        QTest::newRow("plain http") << u"http://tessaramind.com/top-up"_s << false;
        // A name and password before the host make even an https address unacceptable.
        QTest::newRow("user info") << u"https://user:pw@tessaramind.com/"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false;
        QTest::newRow("custom scheme") << u"x-handler://tessaramind.com/run"_s << false;
        // A relative address has neither scheme nor host, so it is turned down and is not
        // completed with the site's own.
        QTest::newRow("relative") << u"/app/billing"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void platformAddressesAreChecked()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        // Strict mode leaves a malformed address invalid, where the tolerant mode would try to
        // repair it first.
        QCOMPARE(TessaramindStatusPresentation::isSafeWebAddress(QUrl(address, QUrl::StrictMode)), safe);

        const QString site = u"https://tessaramind.com"_s;
        QuotaInfo quota;
        // The top-up is marked as not enabled here and an address still comes back, so
        // tokenTopUpURL does not look at that flag. Whether buying is offered is decided in the
        // sheet, through its buttons.
        quota.topUp = TokenTopUpInfo{false, address, std::nullopt, std::nullopt, std::nullopt};
        const auto topUp = TessaramindStatusPresentation::tokenTopUpURL(quota, std::nullopt, site);
        QVERIFY(topUp);
        if (safe) {
            QCOMPARE(*topUp, QUrl(address));
        } else {
            // The fallback is compared in two parts, the address without its query and then the
            // one item that matters, so further query items do not disturb the check.
            QCOMPARE(topUp->toString(QUrl::RemoveQuery), u"https://tessaramind.com/app"_s);
            QCOMPARE(QUrlQuery(*topUp).queryItemValue(u"section"_s), u"billing"_s);
        }

        const auto checkout = TopUpSheetView::checkoutURL(quota.topUp, u"tokens_50k"_s, site);
        QVERIFY(checkout);
        QCOMPARE(checkout->toString(QUrl::RemoveQuery),
                 safe ? QUrl(address).toString(QUrl::RemoveQuery) : u"https://tessaramind.com/app"_s);
        // The package must be the last item, after whatever the address already had. For the first
        // row that means x=1 and then package.
        QCOMPARE(QUrlQuery(*checkout).queryItems().constLast(), qMakePair(u"package"_s, u"tokens_50k"_s));
    }

    // The avatar is fetched from a safe address only, and only up to its size limit; in
    // every other case the person symbol stays.
    void avatarIsFetchedWithinItsLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<bool>("shown");
        QTest::newRow("picture") << u"/a.png"_s << true << true;
        QTest::newRow("too large") << u"/big.png"_s << true << false;
        QTest::newRow("plain http elsewhere") << u"/a.png"_s << false << false;
    }

    void avatarIsFetchedWithinItsLimits()
    {
        QFETCH(QString, path);
        QFETCH(bool, loopback);
        QFETCH(bool, shown);
        QVERIFY(AccountKeyStore::shared().setAccountKey(u"tk_avatar"_s));
        Fixture f;
        // A real picture, encoded in memory, so the first row can only pass if the view decodes
        // what it fetched.
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        f.server.setReply("GET", "/a.png", LocalHttpServer::Reply::make(200, png, {{"Content-Type", "image/png"}}));
        // The picture comes first and is followed by zero bytes that alone exceed the limit by
        // one. A PNG reader stops at the end of the picture, so without the limit this file could
        // be shown.
        QByteArray big = png + QByteArray(TessaramindStatusView::maxAvatarBytes + 1, '\0');
        f.server.setReply("GET", "/big.png", LocalHttpServer::Reply::make(200, big, {{"Content-Type", "image/png"}}));
        // The other host ends in .invalid, a top-level name reserved so that it never resolves,
        // which keeps the row away from any real server.
        const QString address = loopback ? f.server.url(path).toString() : u"http://avatar.invalid"_s + path;
        f.server.setReply("GET", kAccountPath,
                          LocalHttpServer::Reply::json(200, R"({"username":"ada","avatar_url":")" + address.toUtf8()
                                                                + R"("})"));
        f.show();
        QTRY_COMPARE(f.view->section(), TessaramindStatusView::Section::connected);
        if (shown) {
            QTRY_VERIFY(f.view->showsAvatarPicture());
            return;
        }
        // For the oversized file the request must have arrived. Otherwise the missing picture
        // could mean that nothing was fetched, and the limit would not have been tested.
        if (loopback)
            QTRY_COMPARE(f.server.requests("GET", path.toUtf8()).size(), 1);
        // That something does not appear cannot be polled for, so the view gets a fixed 300 ms in
        // which a wrongly accepted picture would show.
        QTest::qWait(300);
        QVERIFY(!f.view->showsAvatarPicture());
    }

    void checkoutReplacesThePackageItem()
    {
        const TokenTopUpInfo topUp{true, u"https://tessaramind.com/pay?package=old&a=1&package=x&b=2"_s, std::nullopt,
                                   std::nullopt, std::nullopt};
        const auto url = TopUpSheetView::checkoutURL(topUp, u"tokens_200k"_s, u"https://tessaramind.com"_s);
        QVERIFY(url);
        // Both old package items are gone, a and b keep their order, and the new package comes
        // last. Replacing just the first match would leave package=x behind and the shop with two
        // answers.
        QCOMPARE(url->query(), u"a=1&b=2&package=tokens_200k"_s);
        // Without top-up settings: the fixed billing page; buttons enabled, and disabled
        // when the top-up is switched off.
        TopUpSheetView open(std::nullopt, std::nullopt, {}, u"https://tessaramind.com"_s);
        QList<QUrl> opened;
        // Collects the addresses instead of opening them and returns true, as a successful opening
        // would.
        open.openUrl = [&opened](const QUrl& u) {
            opened << u;
            return true;
        };
        QCOMPARE(open.buyButtons().size(), 2);
        QVERIFY(open.buyButtons().constFirst()->isEnabled());
        open.buyButtons().constFirst()->click();
        QCOMPARE(opened.size(), 1);
        // The first button stands for the smaller package, tokens_50k. Its item is added after the
        // fixed ones of the billing page.
        QCOMPARE(opened.first().query(), u"section=billing&context=ai-tokens&source=quillmere&package=tokens_50k"_s);
        TopUpSheetView off(TokenTopUpInfo{false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                           std::nullopt, {}, u"https://tessaramind.com"_s);
        for (QPushButton* buy : off.buyButtons())
            QVERIFY(!buy->isEnabled());
    }

    void marginFallsBackWhereItCannotBeAWholeNumber_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("margin");
        // 0.125 times 100 is 12.5, and the half is rounded up to 13.
        QTest::newRow("12.5 %") << 0.125 << 13;
        QTest::newRow("huge") << 1e300 << 5;
        // 3e7 times 100 is 3e9, above the largest int of 2,147,483,647. Converting such a double
        // to int is undefined in C++, so the range has to be checked before the conversion. The
        // margin then falls back to 5.
        QTest::newRow("past int") << 3e7 << 5;
        QTest::newRow("negative past int") << -3e7 << 5;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 5;
        // Comparisons with a NaN are false, so a check that only asks whether the value is too
        // large or too small would let it through to the conversion.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 5;
    }

    void marginFallsBackWhereItCannotBeAWholeNumber()
    {
        QFETCH(double, rate);
        QFETCH(int, margin);
        QCOMPARE(TessaramindStatusPresentation::marginPercent(rate), margin);
        QuotaInfo quota;
        quota.topUp = TokenTopUpInfo{true, std::nullopt, rate, std::nullopt, std::nullopt};
        // The help text has to use the same margin as marginPercent, so an unusable rate reads as
        // 5% there too and never as a stray number.
        QCOMPARE(TessaramindStatusPresentation::tokenTopUpHelpText(quota),
                 u"Buy additional AI token credit through Tessaramind with a "_s + QString::number(margin)
                     + u"% margin in EUR."_s);
    }
};

QUILLMERE_TEST_MAIN(TestAccountStatus)
} // namespace tst_accountstatus
#include "tst_accountstatus.moc"
