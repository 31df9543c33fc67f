/*
 * Tests the update sheet and the status indicator by driving one UpdateChecker and reading back
 * what the widgets show. A test sets a state directly, or lets the checker, downloader or
 * installer reach it through a local HTTP server. The window containers react to the state change,
 * and the test finds labels and buttons by object name, clicks them and compares the checker's
 * next state. Windows have to exist before the state changes, because a container opens its sheet
 * only on a change it witnesses. The checker, downloader, installer and windows are rebuilt for
 * each test run, while the server lives as long as the test object.
 */
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "colourprobe.h"
#include "foundation/infoplist.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "updater/releasenotes.h"
#include "updater/updatechecker.h"
#include "updater/updatedialogcontainer.h"
#include "updater/updatedialogview.h"
#include "updater/updatedownloader.h"
#include "updater/updateinstaller.h"
#include "updater/updatestatusindicator.h"
#include "updatertestkit.h"

namespace tst_updatedialog {

namespace {

using UpdateError = UpdateState::UpdateError;

// Builds an optional offer with notes and a size but no download address or checksum. Tests that
// really download have to fill in both, and those for a mandatory or incomplete offer alter the
// copy they get.
UpdateResult offer(const QString& version = QStringLiteral("2.0"))
{
    UpdateResult r;
    r.updateAvailable = true;
    r.version = version;
    r.releaseNotes = QStringLiteral("1. Faster search\n- Fewer crashes\n");
    r.fileSize = 12'300'000;
    return r;
}

// A main window stand-in with its sheet container.
struct Window {
    QWidget widget;
    // Null until newWindow() fills it in.
    UpdateDialogContainer* container = nullptr;
};

// The button of the pane in view (a replaced pane may linger until it is deleted).
QPushButton* buttonIn(const UpdateDialogContainer* container, const char* name)
{
    // Without an open sheet there is nothing to search, so the answer is the same null as for a
    // button that is not in view.
    if (!container->sheet())
        return nullptr;
    // isVisibleTo() asks whether the button would be visible once the sheet is shown. The result
    // therefore depends on the pane's own hiding and not on whether the window system has already
    // mapped the sheet.
    for (QPushButton* b : container->sheet()->findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->isVisibleTo(container->sheet()))
            return b;
    return nullptr;
}

// The text of the label or button of the pane in view with that object name; null when
// none is in view.
QString shownText(const UpdateDialogContainer* container, const QString& name)
{
    const QDialog* sheet = container->sheet();
    if (!sheet)
        return QString();
    // Labels are searched before buttons, so a name used by both would give the label's text.
    for (const QLabel* l : sheet->findChildren<QLabel*>(name))
        if (l->isVisibleTo(sheet))
            return l->text();
    for (const QPushButton* b : sheet->findChildren<QPushButton*>(name))
        if (b->isVisibleTo(sheet))
            return b->text();
    // QCOMPARE treats a null string as equal to an empty one. An expected text must therefore be
    // non-empty to prove that the widget is in view.
    return QString();
}

// Gives false both for a button that is hidden and for one that was never created, so a negative
// check does not tell the two apart.
bool visibleButton(const UpdateDialogContainer* container, const char* name)
{
    const QPushButton* b = buttonIn(container, name);
    return b && b->isVisibleTo(container->sheet());
}

} // namespace

// The update sheet of one window, its panes and buttons, and the status indicator.
class TestUpdateDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs a slot ending in _data first to fill a table, then calls the slot of the same
    // name once for each row. init() and cleanup() run around each of these rows, not just around
    // each function.
    void answerShowsOnceInOneWindow_data();
    void answerShowsOnceInOneWindow();
    void onlyChangesOpenTheSheet();
    void panesAndButtons();
    void panesReadInTheInterfaceLanguage_data();
    void panesReadInTheInterfaceLanguage();
    void offeredVersionIsShownAsWritten_data();
    void offeredVersionIsShownAsWritten();
    void mandatoryOfferCannotBeClosed();
    void closingDuringATransferStopsIt();
    void cancelShowsTheDownloadError();
    void downloadAndInstallRunsToTheQuit();
    void releaseNotes_data();
    void releaseNotes();
    void indicator_data();
    void indicator();
    void indicatorSymbolColours_data();
    void indicatorSymbolColours();
    void errorMessageIsShownWhole_data();
    void errorMessageIsShownWhole();

private:
    Window* newWindow();

    // Listens from initTestCase() on and is shared by the tests, so each test sets the replies it
    // needs before it starts a request.
    LocalHttpServer m_server;
    // The downloader and the installer are constructed on the checker, so it is declared first.
    // Members are destroyed in reverse order, which keeps the checker alive longest here too.
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<UpdateDownloader> m_downloader;
    std::unique_ptr<UpdateInstaller> m_installer;
    // Holds pointers rather than Window values, so the Window* handed out by newWindow() stays
    // valid when the vector grows.
    std::vector<std::unique_ptr<Window>> m_windows;
};

// A failed check in this slot keeps Qt Test from running the test functions, so none of them has
// to cope with a server that does not listen. English is set because tests that choose no language
// compare English texts.
void TestUpdateDialog::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
    QVERIFY(UpdaterTestKit::listen(m_server));
}

void TestUpdateDialog::init()
{
    // New objects for each data row, so a state, host or version set by one row cannot reach the
    // next.
    m_checker = std::make_unique<UpdateChecker>();
    m_downloader = std::make_unique<UpdateDownloader>(*m_checker);
    m_installer = std::make_unique<UpdateInstaller>(*m_checker);
}

void TestUpdateDialog::cleanup()
{
    // Qt Test calls cleanup() after a failed check as well, so a test that stops halfway in
    // another language does not pass that language on.
    L10n::setOverrideLanguage(AppLanguage::en);
    // The windows go first because their containers were given references to the three objects
    // below. The checker goes last because the other two were built on it.
    m_windows.clear();
    m_installer.reset();
    m_downloader.reset();
    m_checker.reset();
}

// Six error states for each named language, since the wording, and with it the number of wrapped
// lines, differs between languages.
void TestUpdateDialog::errorMessageIsShownWhole_data()
{
    QTest::addColumn<UpdateState>("state");
    QTest::addColumn<AppLanguage>("language");
    const QString longMessage = u"Unexpected response: 503 Service Unavailable. The update server is being "
                                u"maintained and answers every request with an error page; the check can be "
                                u"repeated once the maintenance window has ended, in about two hours."_qs;
    for (const AppLanguage language : allCases<AppLanguage>()) {
        if (language == AppLanguage::system)
            continue;
        // The byte array has to stay alive while the rows are added, because code points into its
        // buffer. addRow() formats the name at once, so nothing needs the buffer afterwards.
        const QByteArray raw = rawValue(language).toUtf8();
        const char* code = raw.constData();
        QTest::addRow("network, %s", code) << UpdateState::error(UpdateError::networkError()) << language;
        QTest::addRow("server, %s", code) << UpdateState::error(UpdateError::serverError()) << language;
        QTest::addRow("verification, %s", code) << UpdateState::error(UpdateError::verificationFailed()) << language;
        QTest::addRow("installation, %s", code) << UpdateState::error(UpdateError::installationFailed()) << language;
        // The reason is passed as a key and not as finished text. It is put into words together
        // with the general message, which makes this text longer than in the row before.
        QTest::addRow("installation with its reason, %s", code)
            << UpdateState::error(UpdateError::installationFailed(
                   UpdateInstaller::problemKey(UpdateInstaller::Problem::notReplaceable)))
            << language;
        QTest::addRow("long message, %s", code) << UpdateState::error(UpdateError::unknown(longMessage)) << language;
    }
}

// Opens the sheet with an error and measures the laid-out message label against the height its
// wrapped text needs. A label that is too low would still return the full text, so comparing the
// text alone would not notice lines that are cut off.
void TestUpdateDialog::errorMessageIsShownWhole()
{
    QFETCH(UpdateState, state);
    QFETCH(AppLanguage, language);
    L10n::setOverrideLanguage(language);
    // Worded after the language has been switched, because the description follows the language in
    // force when it is asked for. Taken earlier, it would be in English for each row.
    const QString expected = state.updateError()->errorDescription();
    Window* window = newWindow();
    m_checker->setState(state);
    QDialog* sheet = window->container->sheet();
    QVERIFY(sheet);
    // Sizes are only meaningful once the sheet is on screen and its layout has run, so the
    // measuring below has to wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QLabel* message = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>(u"message"_qs))
        if (label->isVisibleTo(sheet))
            message = label;
    QVERIFY(message);
    QCOMPARE(message->text(), expected);
    // Every line of the wrapped text fits the label, and the label fits the sheet.
    QVERIFY2(message->height() >= message->heightForWidth(message->width()),
             qPrintable(u"%1 px high, %2 needed"_qs.arg(message->height()).arg(message->heightForWidth(message->width()))));
    // The label may sit inside nested widgets, so its top left corner is translated into the
    // sheet's coordinates before the two rectangles are compared.
    const QRect inSheet(message->mapTo(sheet, QPoint(0, 0)), message->size());
    QVERIFY2(sheet->rect().contains(inSheet), qPrintable(u"%1,%2 %3x%4 in %5x%6"_qs.arg(inSheet.x()).arg(inSheet.y())
                                                              .arg(inSheet.width()).arg(inSheet.height())
                                                              .arg(sheet->width()).arg(sheet->height())));
    // The buttons below it stay whole too.
    QPushButton* close = buttonIn(window->container, "closeButton");
    QVERIFY(close);
    QVERIFY(sheet->rect().contains(QRect(close->mapTo(sheet, QPoint(0, 0)), close->size())));
    // QRect::bottom() is the top plus the height minus one. For a label at y 60 that is 80 high it
    // gives 139, so a button placed directly below, at 140, passes.
    QVERIFY(close->mapTo(sheet, QPoint(0, 0)).y() >= inSheet.bottom());
}

// Makes a shown window whose container listens to the shared checker. m_windows owns the result,
// and the returned pointer is valid until cleanup() clears that list. Call it before the state
// change that is meant to open a sheet.
Window* TestUpdateDialog::newWindow()
{
    auto window = std::make_unique<Window>();
    window->widget.resize(900, 700);
    window->container = new UpdateDialogContainer(&window->widget, *m_checker, *m_downloader, *m_installer);
    window->widget.show();
    m_windows.push_back(std::move(window));
    // The local pointer is empty after the move, so the address is read back from the list.
    return m_windows.back().get();
}

void TestUpdateDialog::answerShowsOnceInOneWindow_data()
{
    // The window Check Now is chosen in ("first", "second", or "none" for the start-up
    // check and the sheet's own Try Again), the window active at the time, and the
    // window that shows the answer.
    QTest::addColumn<QString>("askedFrom");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("shownIn");
    // The name "only" makes the test create a single window; the other rows create a first and a
    // second one.
    QTest::newRow("one window, asked there (the reference)") << u"only"_qs << u"only"_qs << u"only"_qs;
    QTest::newRow("asked from the first window, the second active")
        << u"first"_qs << u"second"_qs << u"first"_qs;
    QTest::newRow("asked from the second window") << u"second"_qs << u"second"_qs << u"second"_qs;
    QTest::newRow("no window asked, the first active") << u"none"_qs << u"first"_qs << u"first"_qs;
    QTest::newRow("no window asked, the second active") << u"none"_qs << u"second"_qs << u"second"_qs;
}

// One check shows its answer once, in the window it was asked from (else the active
// one), whatever the answer: an error, an offer or "up to date". The state the windows
// go through on the way is the one a single window goes through.
void TestUpdateDialog::answerShowsOnceInOneWindow()
{
    QFETCH(QString, askedFrom);
    QFETCH(QString, active);
    QFETCH(QString, shownIn);
    const QByteArray checkPath = "/api/v1/updates/check";
    UpdateConfig config;
    config.enabled = true;
    AppSettings::shared().setUpdateConfig(config);
    // Set before the first check, so that the request goes to the local server and is sent as
    // version 1.0, older than the 2.0 offered later.
    m_checker->setHostForTesting(UpdaterTestKit::host(m_server));
    m_checker->setCurrentVersionForTesting(QStringLiteral("1.0"));

    QHash<QString, Window*> windows;
    if (askedFrom == u"only") {
        windows.insert(u"only"_qs, newWindow());
    } else {
        windows.insert(u"first"_qs, newWindow());
        windows.insert(u"second"_qs, newWindow());
    }
    // active has to name a window created above: for an unknown key value() returns a null
    // pointer, which this line would dereference.
    QWidget* front = &windows.value(active)->widget;
    front->activateWindow();
    // activateWindow() is only a request to the window system, while setActiveWindow() records the
    // window inside Qt. The wait that follows matters for the "none" rows, where the active window
    // decides who shows the answer.
    QApplication::setActiveWindow(front);
    QVERIFY(QTest::qWaitForWindowActive(front));
    // Lists the windows whose sheet is open. Comparing it with a list of one name proves both that
    // this window shows the sheet and that the other does not.
    const auto shown = [&] {
        QStringList out;
        for (auto it = windows.cbegin(); it != windows.cend(); ++it)
            if (it.value()->container->isSheetShown())
                out << it.key();
        return out;
    };
    // Connected before the first check, so that the count at the end covers each transition of the
    // run.
    QList<UpdateState> states;
    connect(m_checker.get(), &UpdateChecker::stateChanged, this,
            [&states](const UpdateState& state) { states << state; });
    // "none" and "only" differ here: "only" is a key of the hash and gives its window, while
    // "none" is not, so the check is started with a null asker.
    QObject* asker = windows.contains(askedFrom) ? &windows.value(askedFrom)->widget : nullptr;
    const auto checkNow = [&] {
        // The spy exists before the check starts, so an answer emitted during the call is recorded
        // as well. It is examined before waiting because wait() only reacts to a further signal
        // and would otherwise run into its 15 seconds.
        QSignalSpy finished(m_checker.get(), &UpdateChecker::checkFinished);
        m_checker->checkForUpdates(true, false, asker);
        QVERIFY(!finished.isEmpty() || finished.wait(15000));
    };

    // A server failure: the error, with Try Again.
    m_server.setReply("POST", checkPath, LocalHttpServer::Reply::make(503, "down"));
    checkNow();
    QCOMPARE(shown(), QStringList{shownIn});
    Window* showing = windows.value(shownIn);
    QVERIFY(visibleButton(showing->container, "retryButton"));
    // Try Again in that sheet: the answer stays there.
    m_server.setReply("POST", checkPath, LocalHttpServer::Reply::json(200, R"({"update_available":false})"));
    // The click starts this check, not checkNow(), so it gets a spy of its own. The test names no
    // asker here; the sheet itself has to keep the answer in its window.
    QSignalSpy retried(m_checker.get(), &UpdateChecker::checkFinished);
    buttonIn(showing->container, "retryButton")->click();
    QVERIFY(!retried.isEmpty() || retried.wait(15000));
    QCOMPARE(m_checker->state(), UpdateState::noUpdate());
    QCOMPARE(shown(), QStringList{shownIn});
    buttonIn(showing->container, "closeButton")->click();
    // Closing the sheet is what returns the checker to idle, which the next check starts from.
    QCOMPARE(m_checker->state(), UpdateState::idle());
    QCOMPARE(shown(), QStringList());

    // An offer; Later closes the one sheet.
    m_server.setReply("POST", checkPath,
                      LocalHttpServer::Reply::json(200, R"({"update_available":true,"version":"2.0"})"));
    checkNow();
    QCOMPARE(shown(), QStringList{shownIn});
    // The container could report a sheet that hangs on another window, so the dialog's parent is
    // compared too.
    QCOMPARE(showing->container->sheet()->parentWidget(), &showing->widget);
    buttonIn(showing->container, "laterButton")->click();
    QCOMPARE(m_checker->state(), UpdateState::idle());
    QCOMPARE(shown(), QStringList());
    // The failed check adds two states, the retry two, Close one, the offer two and Later one,
    // which makes eight. A further transition caused by the second window would raise the count.
    QCOMPARE(states.size(), 8); // checking, error, checking, up to date, idle, checking, offer, idle
}

// Creates the window after the error is already set, so that the container meets an existing state
// rather than a change.
void TestUpdateDialog::onlyChangesOpenTheSheet()
{
    m_checker->setState(UpdateState::error(UpdateError::serverError()));
    Window* late = newWindow();
    QVERIFY(!late->container->isSheetShown()); // the state it found is not shown
    m_checker->setState(UpdateState::checking());
    QVERIFY(!late->container->isSheetShown());
    // The value is the same as at the start. What differs is that the container now sees the
    // checker arrive at it, and that opens the sheet.
    m_checker->setState(UpdateState::error(UpdateError::serverError()));
    QVERIFY(late->container->isSheetShown());
    // Busy states switch the pane of an open sheet but never open or close it.
    m_checker->setState(UpdateState::checking());
    QVERIFY(late->container->isSheetShown());
    // The pane for checking has this smaller size; the download pane in panesAndButtons() makes
    // the same sheet 480 by 300.
    QCOMPARE(late->container->sheet()->size(), QSize(480, 200));
}

// Leads one open sheet through a series of states without closing it in between, so each step also
// tests that the former pane's title and buttons are out of view.
void TestUpdateDialog::panesAndButtons()
{
    Window* window = newWindow();
    // Collects the visible titles instead of the first one found, so a former pane that is still
    // in view would add a second entry and fail the comparison. It needs an open sheet.
    const auto titles = [window] {
        QStringList out;
        for (const QLabel* l : window->container->sheet()->findChildren<QLabel*>(QStringLiteral("title")))
            if (l->isVisibleTo(window->container->sheet()))
                out << l->text();
        return out;
    };

    // An offer with its optional parts taken away: no version, no size, and notes made only of
    // white space.
    UpdateResult noVersion = offer();
    noVersion.version.reset();
    noVersion.releaseNotes = QStringLiteral("   \n\t\n");
    noVersion.fileSize.reset();
    m_checker->setState(UpdateState::updateAvailable(noVersion));
    // The two spaces are intended: the absent version becomes an empty text between the blank
    // before it and the one after it.
    QCOMPARE(titles(), QStringList{u"Quillmere  is available"_qs});
    QVERIFY(window->container->sheet()->findChild<QWidget*>(QStringLiteral("releaseNotes"))); // blank notes: empty box
    // findChild() also finds hidden widgets, so this shows that no size label was created at all.
    QVERIFY(!window->container->sheet()->findChild<QLabel*>(QStringLiteral("fileSize")));
    QVERIFY(visibleButton(window->container, "skipButton"));

    m_checker->setState(UpdateState::error(UpdateError::rateLimited()));
    // Repeats the comparison while events are processed, which gives a replaced pane time to go.
    QTRY_COMPARE(titles(), QStringList{u"Update Error"_qs});
    QVERIFY(visibleButton(window->container, "closeButton"));
    // Being rate limited offers no retry, whereas the network error set next does. The buttons
    // depend on the kind of error and not just on there being one.
    QVERIFY(!visibleButton(window->container, "retryButton"));
    m_checker->setState(UpdateState::error(UpdateError::networkError()));
    QVERIFY(visibleButton(window->container, "retryButton"));

    m_checker->setState(UpdateState::downloading(DownloadProgress{5, 10}));
    QCOMPARE(titles(), QStringList{u"Downloading Update…"_qs});
    QCOMPARE(window->container->sheet()->size(), QSize(480, 300));
    QVERIFY(visibleButton(window->container, "cancelButton"));

    m_checker->setState(UpdateState::installing());
    QCOMPARE(titles(), QStringList{u"Installing Update…"_qs});
    // Once the installation has begun, the sheet no longer offers a way to cancel.
    QVERIFY(!visibleButton(window->container, "cancelButton"));

    m_checker->setState(UpdateState::noUpdate());
    m_checker->setCurrentVersionForTesting(QStringLiteral("3.1"));
    m_checker->setState(UpdateState::error(UpdateError::serverError()));
    // Close leads the checker back to idle, and the sheet disappears with it.
    buttonIn(window->container, "closeButton")->click();
    QCOMPARE(m_checker->state(), UpdateState::idle());
    QVERIFY(!window->container->isSheetShown());
}

void TestUpdateDialog::panesReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<UpdateState>("state");
    QTest::addColumn<QStringList>("shown"); // object name, then its text, in pairs
    // Looked up in the bundle's information with 1.0 as the fallback, so the expected sentences
    // hold for whatever version the build carries.
    const QString version =
        InfoPlist::nonEmptyString(InfoPlist::dictionary(), u"CFBundleShortVersionString"_qs).value_or(u"1.0"_qs);
    UpdateResult mandatory = offer(u"2.4"_qs);
    mandatory.mandatory = true;
    // The test checks the size line against the French word, so an offer row in another language
    // must carry no size.
    mandatory.fileSize.reset();

    QTest::newRow("up to date, German") << AppLanguage::de << UpdateState::noUpdate()
                                        << QStringList{u"title"_qs,
                                                       u"Du bist auf dem neuesten Stand!"_qs,
                                                       u"message"_qs,
                                                       u"Quillmere "_qs + version + u" ist die neueste Version."_qs,
                                                       u"closeButton"_qs,
                                                       u"Schließen"_qs};
    QTest::newRow("up to date, Russian") << AppLanguage::ru << UpdateState::noUpdate()
                                         << QStringList{u"title"_qs,
                                                        u"У вас последняя версия!"_qs,
                                                        u"message"_qs,
                                                        u"Quillmere "_qs + version + u" — последняя версия."_qs,
                                                        u"closeButton"_qs,
                                                        u"Закрыть"_qs};
    QTest::newRow("offer, German") << AppLanguage::de << UpdateState::updateAvailable(mandatory)
                                   << QStringList{u"title"_qs, u"Quillmere 2.4 ist verfügbar"_qs, u"mandatoryNotice"_qs,
                                                  u"Dieses Update ist nötig, um Quillmere weiter zu nutzen."_qs};
    // Keeps the size set by offer(), which makes this the row that runs the check of the size
    // line.
    QTest::newRow("offer, French") << AppLanguage::fr << UpdateState::updateAvailable(offer(u"2.4"_qs))
                                   << QStringList{u"title"_qs, u"Quillmere 2.4 est disponible"_qs};
    QTest::newRow("downloading, German") << AppLanguage::de << UpdateState::downloading({5, 10})
                                         << QStringList{u"title"_qs, u"Update wird geladen…"_qs, u"cancelButton"_qs,
                                                        u"Abbrechen"_qs};
    QTest::newRow("downloading, Russian")
        << AppLanguage::ru << UpdateState::downloading({5, 10})
        << QStringList{u"title"_qs, u"Загрузка обновления…"_qs, u"cancelButton"_qs, u"Отмена"_qs};
    QTest::newRow("verifying, German") << AppLanguage::de << UpdateState::verifying()
                                       << QStringList{
                                              u"title"_qs, u"Update wird geprüft…"_qs, u"message"_qs,
                                              u"Die Integrität der Datei wird vor der Installation geprüft."_qs};
    QTest::newRow("installing, German")
        << AppLanguage::de << UpdateState::installing()
        << QStringList{u"title"_qs, u"Update wird installiert…"_qs, u"message"_qs,
                       u"Bitte warten, das Update wird installiert. Quillmere startet danach automatisch neu."_qs};
    QTest::newRow("installing, French") << AppLanguage::fr << UpdateState::installing()
                                        << QStringList{u"title"_qs, u"Installation de la mise à jour…"_qs};
    QTest::newRow("error, German") << AppLanguage::de << UpdateState::error(UpdateError::downloadFailed())
                                   << QStringList{u"title"_qs,       u"Update-Fehler"_qs,
                                                  u"message"_qs,     u"Das Update konnte nicht geladen werden."_qs,
                                                  u"closeButton"_qs, u"Schließen"_qs,
                                                  u"retryButton"_qs, u"Erneut versuchen"_qs};
    QTest::newRow("error, Russian") << AppLanguage::ru << UpdateState::error(UpdateError::downloadFailed())
                                    << QStringList{u"title"_qs,       u"Ошибка обновления"_qs,
                                                   u"message"_qs,     u"Не удалось загрузить обновление."_qs,
                                                   u"retryButton"_qs, u"Повторить"_qs};
    // The reason of a failed installation is worded when shown, in the language of that
    // moment, not in the one of the moment it failed.
    const QString reason = UpdateInstaller::problemKey(UpdateInstaller::Problem::backup);
    QTest::newRow("installation failed with its reason, French")
        << AppLanguage::fr << UpdateState::error(UpdateError::installationFailed(reason))
        << QStringList{u"message"_qs, u"L’installation a échoué. Réessayez ou téléchargez la mise à jour "
                                      u"manuellement. Impossible de sauvegarder le dossier du programme."_qs};
}

// Each pane reads in the interface language, with the values it names in their places,
// also when the language is switched while it is open.
void TestUpdateDialog::panesReadInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(UpdateState, state);
    QFETCH(QStringList, shown);
    L10n::setOverrideLanguage(language);
    Window* window = newWindow();
    // An offer opens the sheet; the busy states only switch its pane.
    m_checker->setState(UpdateState::updateAvailable(offer()));
    m_checker->setState(state);
    QVERIFY(window->container->isSheetShown());
    // Walks the list in pairs: four entries give i = 0 and 2. The bound i + 1 keeps a name without
    // a text from being read past the end.
    for (qsizetype i = 0; i + 1 < shown.size(); i += 2)
        QCOMPARE(shownText(window->container, shown.at(i)), shown.at(i + 1));
    // Only states that carry an offer with a known size go in here; the others give no result to
    // look at.
    if (const UpdateResult* offered = state.updateResult(); offered && offered->fileSize) {
        // The size after the language's word for it, as the interface's locale writes it.
        const QString size = shownText(window->container, u"fileSize"_qs);
        QVERIFY2(size.startsWith(u"Taille : "_qs), qPrintable(size));
        QVERIFY(size.endsWith(UpdateDialogView::byteCount(*offered->fileSize)));
    }
    // The open pane follows a switch of the language at once, and back.
    L10n::setOverrideLanguage(AppLanguage::en);
    // In English each listed text must read differently, so a row can only name texts that its
    // language words in another way. A widget that has vanished would pass this loop too, but not
    // the one after the switch back.
    for (qsizetype i = 0; i + 1 < shown.size(); i += 2)
        QVERIFY2(shownText(window->container, shown.at(i)) != shown.at(i + 1), qPrintable(shown.at(i)));
    L10n::setOverrideLanguage(language);
    for (qsizetype i = 0; i + 1 < shown.size(); i += 2)
        QCOMPARE(shownText(window->container, shown.at(i)), shown.at(i + 1));
}

void TestUpdateDialog::offeredVersionIsShownAsWritten_data()
{
    QTest::addColumn<QString>("version");
    // Both texts contain tags that Qt's automatic format detection takes for rich text, so a label
    // left on its default format would render them.
    QTest::newRow("bold") << u"<b>3.0</b>"_qs;
    QTest::newRow("image") << u"2.0<img src=\"file:///usr/share/pixmaps/debian-logo.png\">"_qs;
}

// The version comes from the update server's answer: the title shows it as written,
// never as markup.
void TestUpdateDialog::offeredVersionIsShownAsWritten()
{
    QFETCH(QString, version);
    Window* window = newWindow();
    m_checker->setState(UpdateState::updateAvailable(offer(version)));
    QDialog* sheet = window->container->sheet();
    QVERIFY(sheet);
    QLabel* title = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>(u"title"_qs))
        if (label->isVisibleTo(sheet))
            title = label;
    QVERIFY(title);
    // A reference label with the same text, font and wrapping, but fixed to plain text. text()
    // returns the raw string whichever way it is rendered, so only the size reveals whether the
    // tags were interpreted.
    QLabel written(title->text());
    written.setTextFormat(Qt::PlainText);
    written.setFont(title->font());
    written.setWordWrap(true);
    QCOMPARE(title->text(), u"Quillmere "_qs + version + u" is available"_qs);
    // Interpreted tags would take up no room as characters, and the title would then ask for a
    // different size from the reference label.
    QCOMPARE(title->sizeHint(), written.sizeHint());
}

// Besides the missing buttons, this tries the two ways out that need no button: reject(), which
// QDialog also calls for the Escape key, and closing the window.
void TestUpdateDialog::mandatoryOfferCannotBeClosed()
{
    Window* window = newWindow();
    UpdateResult mandatory = offer();
    mandatory.mandatory = true;
    m_checker->setState(UpdateState::updateAvailable(mandatory));
    QVERIFY(!visibleButton(window->container, "skipButton"));
    QVERIFY(!visibleButton(window->container, "laterButton"));
    QVERIFY(visibleButton(window->container, "downloadButton"));
    QVERIFY(window->container->sheet()->findChild<QLabel*>(QStringLiteral("mandatoryNotice")));
    window->container->sheet()->reject();
    // close() returns false when the dialog refuses the close event, so the return value itself is
    // the proof.
    QVERIFY(!window->container->sheet()->close());
    QVERIFY(window->container->isSheetShown());
    // The refused attempts must leave the offer in place, with the same contents.
    QCOMPARE(m_checker->state(), UpdateState::updateAvailable(mandatory));
}

void TestUpdateDialog::closingDuringATransferStopsIt()
{
    // 48 MiB, or 50,331,648 bytes, so that the transfer is still under way when the test looks at
    // it and then stops it.
    const QByteArray body(48 * 1024 * 1024, 'u');
    m_server.setReply("GET", "/u.tar.gz", LocalHttpServer::Reply::make(200, body));
    UpdateResult result = offer();
    result.downloadUrl = m_server.url(QStringLiteral("/u.tar.gz")).toString();
    // The server's body and this checksum belong together, so a change to the body has to go
    // through here as well.
    result.checksumSha256 = UpdaterTestKit::sha256(body);

    Window* first = newWindow();
    Window* second = newWindow();
    m_checker->setState(UpdateState::updateAvailable(result));
    // One sheet, in one window.
    QVERIFY(first->container->isSheetShown() != second->container->isSheetShown());
    UpdateDialogContainer* showing = first->container->isSheetShown() ? first->container : second->container;
    buttonIn(showing, "downloadButton")->click();
    // Checked without returning to the event loop: the click itself must have started the transfer
    // and changed the state.
    QVERIFY(m_downloader->isDownloading());
    QCOMPARE(m_checker->state().kind(), UpdateState::Kind::downloading);
    QVERIFY(showing->isSheetShown());
    QVERIFY(first->container->isSheetShown() != second->container->isSheetShown());
    QVERIFY(visibleButton(showing, "cancelButton"));

    // Putting it off stops the transfer quietly and closes the sheet.
    showing->sheet()->reject();
    QVERIFY(!m_downloader->isDownloading());
    QCOMPARE(m_checker->state(), UpdateState::idle());
    // Lets signals from the stopped transfer arrive. A late failure report would turn idle into an
    // error here, which the comparison after the wait would catch.
    QTest::qWait(300);
    QCOMPARE(m_checker->state(), UpdateState::idle());
    QVERIFY(!first->container->isSheetShown() && !second->container->isSheetShown());
}

// The counterpart of closing the sheet: the Cancel button also ends the transfer, but it leaves
// the sheet open with the download error instead of going quietly to idle.
void TestUpdateDialog::cancelShowsTheDownloadError()
{
    const QByteArray body(48 * 1024 * 1024, 'u');
    m_server.setReply("GET", "/u.tar.gz", LocalHttpServer::Reply::make(200, body));
    UpdateResult result = offer();
    result.downloadUrl = m_server.url(QStringLiteral("/u.tar.gz")).toString();
    result.checksumSha256 = UpdaterTestKit::sha256(body);

    Window* window = newWindow();
    m_checker->setState(UpdateState::updateAvailable(result));
    buttonIn(window->container, "downloadButton")->click();
    QVERIFY(visibleButton(window->container, "cancelButton"));
    buttonIn(window->container, "cancelButton")->click();
    // Polled, so that the error may arrive through the event loop after the click.
    QTRY_COMPARE(m_checker->state(), UpdateState::error(UpdateError::downloadFailed()));
    QVERIFY(window->container->isSheetShown());
    QVERIFY(!m_downloader->isDownloading());
}

void TestUpdateDialog::downloadAndInstallRunsToTheQuit()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u"/opt/quillmere"_qs;
    QVERIFY(UpdaterTestKit::writeProgramFolder(root, u"old"_qs));
    const QString archive = dir.path() + u"/q.tar.gz"_qs;
    QVERIFY(UpdaterTestKit::writeArchive(archive, UpdaterTestKit::Format::tarGz,
                                         UpdaterTestKit::programEntries(u"quillmere/"_qs, u"new"_qs)));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray body = file.readAll();
    m_server.setReply("GET", "/files/quillmere-2.0.tar.gz", LocalHttpServer::Reply::make(200, body));

    QProcess program; // stands in for this program
    program.start(u"sleep"_qs, {u"60"_qs});
    // The process id is only valid after the start has succeeded, and the environment below needs
    // it.
    QVERIFY(program.waitForStarted());
    int guards = 0;
    int quits = 0;
    InstallEnvironment environment;
    environment.installRoot = root;
    environment.processId = program.processId();
    environment.workFolder = dir.path() + u"/work"_qs;
    // Counts how often permission to quit is asked and grants it each time: the first call raises
    // guards to 1, and 1 > 0 is true.
    environment.mayQuit = [&guards] { return ++guards > 0; };
    environment.quit = [&quits] { ++quits; };
    // Set before the download starts, because the installer goes on by itself when the transfer is
    // complete.
    m_installer->setEnvironment(environment);

    UpdateResult result = offer();
    result.downloadUrl = m_server.url(u"/files/quillmere-2.0.tar.gz"_qs).toString();
    // Upper case on purpose: the checksum has to match whatever the case of its hexadecimal
    // digits.
    result.checksumSha256 = UpdaterTestKit::sha256(body).toUpper();
    Window* window = newWindow();
    m_checker->setState(UpdateState::updateAvailable(result));
    buttonIn(window->container, "downloadButton")->click();
    // Waits for the last step of the chain. The counters and the state are compared only
    // afterwards, when permission must have been asked exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 30000);
    QCOMPARE(guards, 1);
    QCOMPARE(m_checker->state(), UpdateState::installing());
    QVERIFY(window->container->isSheetShown());

    program.kill();
    // Also collects the ended child process. Until that happens its id would still exist, and it
    // would look as if the program were running.
    QVERIFY(program.waitForFinished());
    // The script goes on outside this process, so its disappearance from the work folder is the
    // sign that it has finished. Reading version.txt earlier could still find the old folder.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(environment.workFolder).entryList({u"*.sh"_qs}, QDir::Files), QStringList(), 15000);
    QFile version(root + u"/version.txt"_qs);
    QVERIFY(version.open(QIODevice::ReadOnly));
    QCOMPARE(version.readAll(), QByteArray("new"));
}

// Each row gives raw notes and the lines expected from them. The plain literals fit the QString
// column because Qt Test converts them when a row is filled.
void TestUpdateDialog::releaseNotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("markers") << "- one\n* two\n• three" << QStringList{"one", "two", "three"};
    QTest::newRow("indented marker") << "   - item" << QStringList{"item"};
    // Only one marker is removed from a line; the second belongs to the text.
    QTest::newRow("two markers") << "- - item" << QStringList{"- item"};
    QTest::newRow("ordinal") << "1. First\n2. Second" << QStringList{"First", "Second"};
    // Digits and dots up to the space count as one number, so 2.0.1 goes as a whole. The next row
    // shows that a year at the start of a line is dropped by the same rule.
    QTest::newRow("dotted version") << "2.0.1 Fixes" << QStringList{"Fixes"};
    QTest::newRow("year") << "2024 was long" << QStringList{"was long"};
    QTest::newRow("signed numbers") << "-3 less\n+4 more" << QStringList{"less", "more"};
    QTest::newRow("parenthesis stays") << "1) First" << QStringList{"1) First"};
    QTest::newRow("heading stays") << "## New" << QStringList{"## New"};
    QTest::newRow("lone dot stays") << ". dot" << QStringList{". dot"};
    // A number is removed only when a space follows it; a tab leaves the line as it is.
    QTest::newRow("tab after number") << "1.\tFirst" << QStringList{"1.\tFirst"};
    // The number has twenty digits and is larger than 18446744073709551615, the greatest unsigned
    // 64-bit value. It is not recognised as a number, so the line stays whole.
    QTest::newRow("beyond 64 bits") << "99999999999999999999 big" << QStringList{"99999999999999999999 big"};
    // The blank at the end is gone in the result, and without a blank after it the hyphen is text
    // and not a marker.
    QTest::newRow("hyphen and space") << "- " << QStringList{"-"};
    // Carriage returns and blank lines leave no entries, and the Unicode line separator U+2028
    // divides lines just as a line feed does.
    QTest::newRow("CR LF and blanks") << "a\r\n\r\n  \r\nb\u2028c" << QStringList{"a", "b", "c"};
    QTest::newRow("repeats kept") << "x\nx" << QStringList{"x", "x"};
    QTest::newRow("only blank") << " \n\t" << QStringList{};
}

void TestUpdateDialog::releaseNotes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(ReleaseNotes::parse(text), lines);
}

void TestUpdateDialog::indicator_data()
{
    QTest::addColumn<UpdateState>("state");
    QTest::addColumn<int>("leading");
    QTest::addColumn<QString>("text");
    using L = UpdateStatusIndicator::Leading;
    UpdateResult noVersion;
    noVersion.updateAvailable = true;
    QTest::newRow("idle") << UpdateState::idle() << int(L::symbol) << "Not checked yet";
    QTest::newRow("checking") << UpdateState::checking() << int(L::spinner) << "Checking for updates…";
    QTest::newRow("available") << UpdateState::updateAvailable(offer(u"2.1"_qs)) << int(L::symbol)
                               << "Version 2.1 available";
    // The absent version leaves an empty text between two blanks, as in the title of the sheet.
    QTest::newRow("available without version")
        << UpdateState::updateAvailable(noVersion) << int(L::symbol) << "Version  available";
    QTest::newRow("up to date") << UpdateState::noUpdate() << int(L::symbol) << "Up to date";
    QTest::newRow("half") << UpdateState::downloading({50, 100}) << int(L::bar) << "50%";
    // 999 of 1000 is 99.9 percent and reads 99%: the value is cut off, not rounded, so 100% does
    // not appear before the end.
    QTest::newRow("just below a whole percent") << UpdateState::downloading({999, 1000}) << int(L::bar) << "99%";
    // With a total of zero or less there is no share to work out, so this row and the next read
    // 0%.
    QTest::newRow("unknown size") << UpdateState::downloading({10, 0}) << int(L::bar) << "0%";
    QTest::newRow("negative size") << UpdateState::downloading({10, -1}) << int(L::bar) << "0%";
    QTest::newRow("more than announced") << UpdateState::downloading({300, 100}) << int(L::bar) << "100%";
    QTest::newRow("verifying") << UpdateState::verifying() << int(L::spinner) << "Verifying…";
    QTest::newRow("installing") << UpdateState::installing() << int(L::spinner) << "Installing…";
    QTest::newRow("error") << UpdateState::error(UpdateError::unknown(u"Unexpected response: 404"_qs)) << int(L::symbol)
                           << "Unexpected response: 404";
}

// Checks the text twice: once for an indicator constructed with the state and once for one that
// gets it from a checker's change.
void TestUpdateDialog::indicator()
{
    QFETCH(UpdateState, state);
    QFETCH(int, leading);
    QFETCH(QString, text);
    UpdateStatusIndicator indicator(state);
    QCOMPARE(int(indicator.leading()), leading);
    QCOMPARE(indicator.text(), text);
    QVERIFY(indicator.findChildren<QPushButton*>().isEmpty());
    // Recomputes the expected bar value: {50, 100} gives 0.5, {300, 100} gives 3.0 and is held at
    // 1.0, and totals below 1 give 0.0 without a division.
    if (const DownloadProgress* p = state.downloadProgress())
        QCOMPARE(indicator.barValue(), qMin(1.0, p->totalBytes < 1 ? 0.0 : double(p->bytesDownloaded) / p->totalBytes));

    // Following a checker, it shows every change.
    UpdateChecker checker;
    // Declared after the checker it follows, so it is destroyed before it.
    UpdateStatusIndicator follower;
    follower.follow(checker);
    checker.setState(state);
    QCOMPARE(follower.text(), text);
}

// The indicator's symbols in their own colours, on a light and on a dark palette (the
// icon theme's grey would vanish on the dark one); the idle circle in the secondary
// text colour follows a change of palette.
void TestUpdateDialog::indicatorSymbolColours_data()
{
    QTest::addColumn<UpdateState>("state");
    QTest::addColumn<QColor>("colour"); // invalid: the secondary text colour
    QTest::addColumn<bool>("dark");
    // Each state appears on both palettes. Only the idle rows expect a colour that differs between
    // them.
    for (const bool dark : {false, true}) {
        const char* look = dark ? "dark" : "light";
        QTest::addRow("idle, %s", look) << UpdateState::idle() << QColor() << dark;
        QTest::addRow("available, %s", look)
            << UpdateState::updateAvailable(offer(u"2.1"_qs)) << QColor(52, 199, 89) << dark;
        QTest::addRow("up to date, %s", look) << UpdateState::noUpdate() << QColor(52, 199, 89) << dark;
        QTest::addRow("error, %s", look) << UpdateState::error(UpdateError::unknown(u"404"_qs)) << QColor(255, 149, 0)
                                         << dark;
    }
}

void TestUpdateDialog::indicatorSymbolColours()
{
    QFETCH(UpdateState, state);
    QFETCH(QColor, colour);
    QFETCH(bool, dark);
    QPalette palette(dark ? QColor(0xF5, 0xF5, 0xF7) : QColor(0x1D, 0x1D, 0x1F),
                     dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xEC, 0xEC, 0xEC));
    // Set explicitly because the expected colour of the idle circle is read back from this role.
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x8E, 0x8E, 0x93) : QColor(0x6E, 0x6E, 0x73));
    UpdateStatusIndicator indicator(state);
    // The palette arrives after the symbol has been made for the state, so the indicator has to
    // redraw it on the change. A colour fixed in the constructor would fail the idle rows.
    indicator.setPalette(palette);
    const QColor expected = colour.isValid() ? colour : palette.color(QPalette::PlaceholderText);
    const std::optional<QColor> ink = ColourProbe::ink(indicator.findChild<QLabel*>(u"updateSymbol"_qs));
    // The probe may return no colour at all, so this is checked before the value is used.
    QVERIFY(ink);
    QVERIFY2(ColourProbe::near(*ink, expected), qPrintable(ink->name() + u" for "_qs + expected.name()));
}

// The class is declared in a .cpp file, so the code moc generates for it has to be included by
// hand. That include stands after the closing brace because the generated code names the class
// with its full namespace.
QUILLMERE_TEST_MAIN(TestUpdateDialog)
} // namespace tst_updatedialog
#include "tst_updatedialog.moc"
