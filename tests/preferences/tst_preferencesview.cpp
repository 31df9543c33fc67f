/*
 * Opens the settings window over throwaway settings and drives it by clicks, keys, posted commands
 * and direct settings changes, then reads back its tabs, texts, geometry and drawn colours. QtTest
 * calls init() before a test row and cleanup() after it, so a row starts with new settings and
 * services, and makeWindow() opens the window on them. Slots ending in _data supply the rows that
 * the slot of the same name fetches. The interface language and the application palette are shared
 * by the whole process, so tests that change them rely on cleanup() or on their own last lines to
 * put them back.
 */
#include <QTest>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

#include "advancedservicesfixture.h"
#include "foundation/commandbus.h"
#include "preferences/advancedsettingsview.h"
#include "preferences/compactmenupicker.h"
#include "preferences/generalsettingsview.h"
#include "preferences/preferencesvaultview.h"
#include "preferences/preferencesview.h"
#include "preferences/repositorypreferencesview.h"
#include "preferences/segmentedpicker.h"
#include "preferences/templatedefaultssettingsview.h"
#include "preferences/templatesettingsview.h"
#include "preferencesfixture.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/l10n.h"
#include "settings/securestore.h"
#include "colourprobe.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "typedtext.h"

namespace tst_preferencesview {

namespace {

} // namespace

// The settings window: its tab bar, the outside request for the Vault tab, the language
// change and the keys that close it.
class TestPreferencesView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabsInOrderWithTheirRawValues();
    void tabButtonsSwitchPages_data();
    void tabButtonsSwitchPages();
    void vaultRequestShowsTheVaultTab_data();
    void vaultRequestShowsTheVaultTab();
    void languageChangeRetitlesAtOnce();
    void tabTextsFollowTheLanguage_data();
    void tabTextsFollowTheLanguage();
    void tabTitlesWholeOnOneLine_data();
    void tabTitlesWholeOnOneLine();
    void advancedValuesInTheLanguage_data();
    void advancedValuesInTheLanguage();
    void typedFolderNameKeptAcrossTabsAndLanguages();
    void closeKeys_data();
    void closeKeys();
    void doneSavesAndCloses();
    void placedWhollyOnTheScreen_data();
    void placedWhollyOnTheScreen();
    void opensOnTheScreenOverItsWindow();
    void tabTitlesReadableAfterAThemeSwitch_data();
    void tabTitlesReadableAfterAThemeSwitch();
    void openTabRepaintedOnAnAppearanceSwitch_data();
    void openTabRepaintedOnAnAppearanceSwitch();

private:
    // Opens a window on the current fixture and remembers it in m_window, which is what cleanup()
    // deletes. Call it once per test, because a second call would overwrite the pointer to the
    // first window.
    PreferencesView* makeWindow();

    // The services below are built on the settings held here, so this member comes first and is
    // released last.
    std::unique_ptr<PreferencesFixture> m_fixture;
    std::unique_ptr<ExternalRepositoryService> m_repositories;
    std::unique_ptr<AdvancedServicesFixture> m_services;
    // Turns null by itself when the window is destroyed. The closing tests wait for that, and it
    // lets cleanup() run whether or not the window is still there.
    QPointer<PreferencesView> m_window;
};

void TestPreferencesView::initTestCase()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
    // Several tests compare with literal English texts such as "General" and "Done", so the
    // language must not depend on the machine.
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestPreferencesView::init()
{
    m_fixture = std::make_unique<PreferencesFixture>();
    // Needs the settings object of the fixture, so the fixture has to be made first.
    m_repositories = std::make_unique<ExternalRepositoryService>(*m_fixture->settings);
    m_services = std::make_unique<AdvancedServicesFixture>();
}

void TestPreferencesView::cleanup()
{
    // The window goes first because it was handed plain pointers to the objects released below. If
    // a test has already closed it, the pointer is null and the delete does nothing.
    delete m_window.data();
    // A test may end, or fail, in another language. Resetting it after the window is gone means no
    // open page has to be built again for it.
    L10n::setOverrideLanguage(AppLanguage::en);
    m_services.reset();
    m_repositories.reset();
    m_fixture.reset();
}

PreferencesView* TestPreferencesView::makeWindow()
{
    // The window gets borrowed pointers; the fixtures keep ownership and must outlive it.
    m_window = new PreferencesView(PreferencesView::Services{m_fixture->settings.get(), m_repositories.get(),
                                                             &m_services->platform, &m_services->updater});
    m_window->show();
    return m_window;
}

void TestPreferencesView::tabsInOrderWithTheirRawValues()
{
    const QList<PreferencesTab>& tabs = allCases<PreferencesTab>();
    const QStringList raw{u"General"_qs, u"Themes"_qs,       u"Template Defaults"_qs,
                          u"Vault"_qs,   u"Repositories"_qs, u"Advanced"_qs};
    // A mismatch ends the test here, which keeps raw[i] in range in the loop below.
    QCOMPARE(tabs.size(), raw.size());
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        // Both directions are checked, so a tab's raw value must lead back to the same tab.
        QCOMPARE(rawValue(tabs[i]), raw[i]);
        QCOMPARE(fromRawValue<PreferencesTab>(raw[i]), tabs[i]);
    }
    // The lookup is exact: these two differ from valid values in the case of a single letter and
    // must give no tab.
    QCOMPARE(fromRawValue<PreferencesTab>(u"vault"_qs), std::nullopt);
    QCOMPARE(fromRawValue<PreferencesTab>(u"Template defaults"_qs), std::nullopt);
}

void TestPreferencesView::tabButtonsSwitchPages_data()
{
    QTest::addColumn<PreferencesTab>("tab");
    // Compared with the name in the page's meta object, which would carry a namespace prefix if
    // the class were moved into one.
    QTest::addColumn<QByteArray>("pageClass");
    QTest::newRow("general") << PreferencesTab::general << QByteArray("GeneralSettingsView");
    QTest::newRow("themes") << PreferencesTab::themes << QByteArray("TemplateSettingsView");
    QTest::newRow("template defaults") << PreferencesTab::templateDefaults
                                       << QByteArray("TemplateDefaultsSettingsView");
    QTest::newRow("vault") << PreferencesTab::vault << QByteArray("PreferencesVaultView");
    QTest::newRow("repositories") << PreferencesTab::repositories << QByteArray("RepositoryPreferencesView");
    QTest::newRow("advanced") << PreferencesTab::advanced << QByteArray("AdvancedSettingsView");
}

void TestPreferencesView::tabButtonsSwitchPages()
{
    QFETCH(PreferencesTab, tab);
    QFETCH(QByteArray, pageClass);
    PreferencesView* window = makeWindow();
    QCOMPARE(window->selectedTab(), PreferencesTab::general);
    // In the "general" row this clicks the tab that is already open, which must stay selected and
    // checked.
    QTest::mouseClick(window->tabButton(tab), Qt::LeftButton);
    QCOMPARE(window->selectedTab(), tab);
    QVERIFY(window->currentPage());
    QCOMPARE(QByteArray(window->currentPage()->metaObject()->className()), pageClass);
    // One checked button in total, together with the check on the wanted tab below, shows that the
    // previously open tab's button was released.
    int checked = 0;
    for (const PreferencesTab each : allCases<PreferencesTab>())
        checked += window->tabButton(each)->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    QVERIFY(window->tabButton(tab)->isChecked());
    // Pages differ in content, but showing one must not make the window grow or shrink.
    QCOMPARE(window->size(), QSize(PreferencesView::fixedWidth, PreferencesView::fixedHeight));
}

void TestPreferencesView::vaultRequestShowsTheVaultTab_data()
{
    QTest::addColumn<PreferencesTab>("shown");
    QTest::newRow("from themes") << PreferencesTab::themes;
    // The request must also leave the Vault tab open when it is already the one shown.
    QTest::newRow("from vault") << PreferencesTab::vault;
}

void TestPreferencesView::vaultRequestShowsTheVaultTab()
{
    QFETCH(PreferencesTab, shown);
    PreferencesView* window = makeWindow();
    window->selectTab(shown);
    // Nothing runs the event loop between this post and the checks, so the window has to switch
    // tabs before post() returns.
    CommandBus::shared().post(CommandNames::selectVaultSettingsTab);
    QCOMPARE(window->selectedTab(), PreferencesTab::vault);
    QVERIFY(qobject_cast<PreferencesVaultView*>(window->currentPage()));
}

void TestPreferencesView::languageChangeRetitlesAtOnce()
{
    PreferencesView* window = makeWindow();
    QCOMPARE(window->tabButton(PreferencesTab::general)->text(), u"General"_qs);
    QCOMPARE(window->doneButton()->text(), u"Done"_qs);
    // Kept to be compared with the page shown after the switch.
    auto* general = qobject_cast<GeneralSettingsView*>(window->currentPage());
    QVERIFY(general);
    // The call runs inside the very page that the language change replaces. That page has to
    // outlive the call, which is why it may not be destroyed on the spot.
    general->chooseLanguage(AppLanguage::de);
    QCOMPARE(window->tabButton(PreferencesTab::general)->text(), u"Allgemein"_qs);
    QCOMPARE(window->tabButton(PreferencesTab::advanced)->text(), u"Erweitert"_qs);
    // Looks the text up in the German table with the English one as fallback, so the check also
    // holds where a translation is absent.
    QCOMPARE(window->doneButton()->text(),
             L10n::resolve(u"views.preferencesview.done"_qs, L10n::table(u"de"_qs), L10n::table(u"en"_qs)));
    QCOMPARE(window->windowTitle(), L10n::f(u"views.preferences.window_title"_qs));
    // The tab shown was built again in the new language; the old one goes later.
    QVERIFY(window->currentPage() != general);
    QCOMPARE(window->selectedTab(), PreferencesTab::general);
    QCOMPARE(L10n::overrideLanguage(), AppLanguage::de);
}

void TestPreferencesView::tabTextsFollowTheLanguage_data()
{
    QTest::addColumn<PreferencesTab>("tab");
    // Text keys whose wording must turn up on a label or button of the tab. A key has to exist in
    // the English table and read differently in German, or the row fails.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("themes") << PreferencesTab::themes
                            << QStringList{u"views.preferencesview.theme_preview"_qs,
                                           u"views.preferencesview.select_template"_qs};
    QTest::newRow("general") << PreferencesTab::general
                             << QStringList{u"views.preferencesview.color_scheme_automatic"_qs,
                                            u"views.preferencesview.color_scheme_light"_qs,
                                            u"views.preferencesview.color_scheme_dark"_qs,
                                            u"views.preferencesview.appearance"_qs};
    QTest::newRow("vault modes") << PreferencesTab::vault
                                 << QStringList{u"Lazy-Tree"_qs, u"Indexed-Vault"_qs,
                                                u"preferences.vault.default_mode.hint"_qs};
    QTest::newRow("hint styles") << PreferencesTab::templateDefaults
                                 << QStringList{u"views.preferencesview.ai_hint_style.concise"_qs,
                                                u"views.preferencesview.ai_hint_style.guided"_qs,
                                                u"views.preferencesview.ai_hint_style.structured"_qs,
                                                u"views.preferencesview.ai_hint_style.creative"_qs};
    // A provider not checked yet, whose status is shown before any check.
    QTest::newRow("provider status") << PreferencesTab::repositories
                                     << QStringList{u"services.repository.not_checked_yet"_qs,
                                                    u"services.repository.not_checked_yet_detail"_qs};
}

// The tab shown follows a language switch made while it is open, and a switch back:
// the Themes tab's section titles, the colour-scheme, vault-mode and hint-style segments
// and the status of a provider not checked yet included.
void TestPreferencesView::tabTextsFollowTheLanguage()
{
    QFETCH(PreferencesTab, tab);
    QFETCH(QStringList, keys);
    PreferencesView* window = makeWindow();
    window->selectTab(tab);
    // Asks for the current page at every call, since a language switch puts a new page in place of
    // the old one and a remembered page would give outdated texts. The search goes through nested
    // widgets as well.
    const auto shownTexts = [window] {
        QStringList texts;
        for (QLabel* label : window->currentPage()->findChildren<QLabel*>())
            texts << label->text();
        for (QAbstractButton* button : window->currentPage()->findChildren<QAbstractButton*>())
            texts << button->text();
        return texts;
    };
    // The window opens in English, so German is a real change, and ending with English tests the
    // way back from Russian.
    for (const AppLanguage language : {AppLanguage::de, AppLanguage::ru, AppLanguage::en}) {
        L10n::setOverrideLanguage(language);
        const QStringList texts = shownTexts();
        for (const QString& key : std::as_const(keys)) {
            const QString expected =
                L10n::resolve(key, L10n::table(rawValue(language)), L10n::table(u"en"_qs));
            // Makes a misspelt key fail under its own name instead of as a text not found on the
            // page.
            QVERIFY2(L10n::table(u"en"_qs)->contains(key), qPrintable(key));
            QVERIFY2(texts.contains(expected), qPrintable(rawValue(language) + u": "_qs + expected));
        }
    }
    // Each language has its own words for them.
    for (const QString& key : std::as_const(keys))
        QVERIFY2(L10n::resolve(key, L10n::table(u"de"_qs), nullptr) != L10n::resolve(key, L10n::table(u"en"_qs), nullptr),
                 qPrintable(key));
}

void TestPreferencesView::advancedValuesInTheLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("interval"); // one day between update checks
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("delay"); // two seconds before a suggestion
    QTest::newRow("de") << AppLanguage::de << u"24 Std."_qs << u"1 Woche"_qs << u"2,0 s"_qs;
    QTest::newRow("en") << AppLanguage::en << u"24 h"_qs << u"1 week"_qs << u"2.0s"_qs;
    QTest::newRow("fr") << AppLanguage::fr << u"24 h"_qs << u"1 semaine"_qs << u"2,0 s"_qs;
    QTest::newRow("es") << AppLanguage::es << u"24 h"_qs << u"1 semana"_qs << u"2,0 s"_qs;
    QTest::newRow("ru") << AppLanguage::ru << u"24 ч"_qs << u"1 неделя"_qs << u"2,0 с"_qs;
    QTest::newRow("it") << AppLanguage::it << u"24 h"_qs << u"1 settimana"_qs << u"2,0 s"_qs;
}

// The Advanced tab writes its intervals and the autocomplete delay as the interface
// language writes them (its unit, its decimal separator), also after a switch made while
// it is open; the delay is shown whole beside its slider.
void TestPreferencesView::advancedValuesInTheLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, interval);
    QFETCH(QString, week);
    QFETCH(QString, delay);
    // Two seconds and, below, 24 hours are the values that the delay and interval columns spell
    // out. They are set before the window opens so that the page starts from them.
    m_fixture->settings->setAutocompleteDebounceSeconds(2.0);
    UpdateConfig config = m_fixture->settings->updateConfig();
    config.checkIntervalHours = 24;
    m_fixture->settings->setUpdateConfig(config);
    // Opens in a language other than the one tested: Russian, or German when Russian is the row.
    // The switch further down is then always a real change made with the tab open.
    L10n::setOverrideLanguage(language == AppLanguage::ru ? AppLanguage::de : AppLanguage::ru);
    PreferencesView* window = makeWindow();
    window->selectTab(PreferencesTab::advanced);
    L10n::setOverrideLanguage(language);
    // Fetched after the switch, because the view that was there before it has been replaced.
    auto* view = qobject_cast<AdvancedSettingsView*>(window->currentPage());
    QVERIFY(view);
    QCOMPARE(view->intervalPicker()->selectedLabel(), interval);
    // The last option offered is the one-week interval; the second part of the pair is its label.
    QCOMPARE(view->intervalPicker()->options().last().second, week);
    QLabel* value = view->debounceValueLabel();
    QCOMPARE(value->text(), delay);
    // A label narrower than its text would cut the value off, for instance the unit at its end.
    QVERIFY(value->width() >= value->fontMetrics().horizontalAdvance(delay));
    // The widest delay too.
    QVERIFY(value->width() >= value->fontMetrics().horizontalAdvance(delay.replace(u'2', u'5')));
}

// A folder name typed in the Vault tab but not yet added stays, with its caret and
// selection, while another tab is shown and when a language switch builds the tab again.
void TestPreferencesView::typedFolderNameKeptAcrossTabsAndLanguages()
{
    PreferencesView* window = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->selectTab(PreferencesTab::vault);
    // Finds the field anew at each use: the page may have been replaced by a tab or language
    // switch since the last one, and a kept pointer could refer to the old field.
    const auto field = [window] {
        return qobject_cast<PreferencesVaultView*>(window->currentPage())->newSkipFolderField();
    };
    field()->setFocus();
    typeText(field(), u"Entwürfe 📝"_qs);
    // The emoji takes two UTF-16 units but is one step for the caret. The first Shift+Left selects
    // it and the second adds the space, leaving the caret behind "Entwürfe", at position 8.
    QTest::keyClick(field(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(field()->selectedText(), u" 📝"_qs);

    QTest::mouseClick(window->tabButton(PreferencesTab::general), Qt::LeftButton);
    QCOMPARE(window->selectedTab(), PreferencesTab::general);
    QTest::mouseClick(window->tabButton(PreferencesTab::vault), Qt::LeftButton);
    QCOMPARE(field()->text(), u"Entwürfe 📝"_qs);
    // Leaving a field takes its selection away, as it always does; the caret stays.
    QCOMPARE(field()->cursorPosition(), int(u"Entwürfe"_qs.size()));

    // Switched while another tab shows, and while this one shows.
    QTest::mouseClick(window->tabButton(PreferencesTab::general), Qt::LeftButton);
    // The Vault tab is not on show here, so the typed text has to be carried over to a page that
    // appears in the new language later.
    L10n::setOverrideLanguage(AppLanguage::it);
    QTest::mouseClick(window->tabButton(PreferencesTab::vault), Qt::LeftButton);
    QCOMPARE(field()->placeholderText(), L10n::table(u"it"_qs)->value(u"preferences.vault.skip_folders.placeholder"_qs));
    QCOMPARE(field()->text(), u"Entwürfe 📝"_qs);
    field()->setFocus();
    // The caret still stands at 8, so it is moved to the end first; the same two steps then select
    // the space and the emoji again.
    QTest::keyClick(field(), Qt::Key_End);
    QTest::keyClick(field(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field(), Qt::Key_Left, Qt::ShiftModifier);
    // This time the field is on show with a live selection. Text, caret and selection must all
    // pass to the field of the newly built page.
    L10n::setOverrideLanguage(AppLanguage::ru);
    QCOMPARE(field()->placeholderText(), L10n::table(u"ru"_qs)->value(u"preferences.vault.skip_folders.placeholder"_qs));
    QCOMPARE(field()->text(), u"Entwürfe 📝"_qs);
    QCOMPARE(field()->selectedText(), u" 📝"_qs);
    // The new page must treat the restored text like typed text, so that the folder can be added
    // without another keystroke.
    QVERIFY(qobject_cast<PreferencesVaultView*>(window->currentPage())->addButton()->isEnabled());

    // Once added, the field starts empty on the next visit.
    QTest::keyClick(field(), Qt::Key_End);
    QTest::keyClick(field(), Qt::Key_Return);
    // The name arrives in the settings complete, with its space and emoji.
    QVERIFY(m_fixture->settings->vaultScanSkipFolders().contains(u"Entwürfe 📝"_qs));
    QTest::mouseClick(window->tabButton(PreferencesTab::general), Qt::LeftButton);
    QTest::mouseClick(window->tabButton(PreferencesTab::vault), Qt::LeftButton);
    QVERIFY(field()->text().isEmpty());
}

void TestPreferencesView::tabTitlesWholeOnOneLine_data()
{
    QTest::addColumn<AppLanguage>("language");
    for (const AppLanguage language : allCases<AppLanguage>())
        if (language != AppLanguage::system)
            QTest::newRow(qPrintable(rawValue(language))) << language;
}

// At the window's size every tab title stands whole on one line ("Шаблоны по умолчанию"
// was broken in two while narrower padding would have held it).
void TestPreferencesView::tabTitlesWholeOnOneLine()
{
    QFETCH(AppLanguage, language);
    // Set before the window opens, so the titles are laid out in this language from the start.
    L10n::setOverrideLanguage(language);
    PreferencesView* window = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const PreferencesTab tab : allCases<PreferencesTab>()) {
        QPushButton* button = window->tabButton(tab);
        const QString title = L10n::f(PreferencesTabs::titleKey(tab));
        QCOMPARE(button->text(), title);
        // Measured in the button's own font: a button narrower than the title's advance could not
        // hold it on one line.
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(title), qPrintable(title));
    }
}

void TestPreferencesView::closeKeys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("ctrl+w") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

void TestPreferencesView::closeKeys()
{
    QFETCH(QKeySequence, keys);
    PreferencesView* window = makeWindow();
    window->activateWindow();
    // Shortcuts are matched in the active window, so keys sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, keys);
    // Waits for the window to be destroyed, not just hidden, as m_window turns null only then. The
    // macro runs the event loop, which a deferred deletion needs.
    QTRY_VERIFY(!m_window);
}

void TestPreferencesView::doneSavesAndCloses()
{
    PreferencesView* window = makeWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Removes the stored record, so that finding it again at the end proves that closing this way
    // saved the settings.
    m_fixture->store->remove(AppSettings::settingsKey);
    QVERIFY(!m_fixture->store->contains(AppSettings::settingsKey));
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Return));
    // From here on the local pointer window dangles; m_window is the one to ask.
    QTRY_VERIFY(!m_window);
    QVERIFY(m_fixture->store->contains(AppSettings::settingsKey));
}

void TestPreferencesView::placedWhollyOnTheScreen_data()
{
    // The size of the window with its frame, the usable area of the screen, the window it is
    // opened from (an empty rectangle for none), and the expected frame.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("over");
    QTest::addColumn<QRect>("placed");
    // The window framed by a title bar of 20 and borders of 1: 682 by 601.
    const QSize framed(682, 601);
    const QRect screen(0, 0, 1280, 1000);
    // Plain centring: x is 100 + (902 - 682) / 2 = 210 and y is 100 + (721 - 601) / 2 = 160.
    QTest::newRow("centred over its window")
        << framed << screen << QRect(100, 100, 902, 721) << QRect(210, 160, 682, 601);
    // Centring would give 610, 460. The farthest position that still fits is 1280 - 682 = 598 and
    // 1000 - 601 = 399, so both coordinates are pulled back.
    QTest::newRow("its window low on the screen: moved up and in")
        << framed << screen << QRect(500, 400, 902, 721) << QRect(598, 399, 682, 601);
    // x is (900 - 682) / 2 = 109. Centring puts y above the screen, so it is raised to 32, the
    // first row the panel leaves free.
    QTest::newRow("its window past the top, under a panel")
        << framed << QRect(0, 32, 1280, 968) << QRect(0, -200, 900, 700) << QRect(109, 32, 682, 601);
    // With no window to sit over, the available area takes its place: (1280 - 682) / 2 = 299, and
    // (1000 - 601) / 2 = 199.5, rounded down to 199.
    QTest::newRow("no window: the screen's middle") << framed << screen << QRect() << QRect(299, 199, 682, 601);
    // The height shrinks from 601 to 540 while the width stays, so x is still centred: (1024 -
    // 682) / 2 = 171.
    QTest::newRow("a screen lower than the window: as high as the screen")
        << framed << QRect(0, 0, 1024, 540) << QRect() << QRect(171, 0, 682, 540);
    QTest::newRow("a screen narrower and lower: both clamped")
        << framed << QRect(0, 0, 600, 400) << QRect(10, 10, 300, 200) << QRect(0, 0, 600, 400);
    // y is 100 - 0.5 = 99.5, rounded down to 99. Dividing the difference of -1 by 2 as integers
    // would give 0 and so 100, which is why the way of rounding matters here.
    QTest::newRow("the second screen") << framed << QRect(1280, 0, 1920, 1080) << QRect(1500, 100, 800, 600)
                                       << QRect(1559, 99, 682, 601);
}

// The window's frame lies wholly on the screen's available area, centred over the window
// it is opened from as far as that allows.
void TestPreferencesView::placedWhollyOnTheScreen()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, over);
    QFETCH(QRect, placed);
    // placedFrame() is a plain calculation on its arguments, so screens of any size can be tried
    // without a window.
    const QRect result = PreferencesView::placedFrame(frame, available, over);
    QCOMPARE(result, placed);
    // Holds for the expected values too: a row whose target lies partly off the screen cannot
    // pass.
    QVERIFY(available.contains(result));
}

// Opened from a window low at the right of the screen, the settings window still shows
// whole, at its full size, on that window's screen.
void TestPreferencesView::opensOnTheScreenOverItsWindow()
{
    QWidget main;
    QScreen* screen = main.screen();
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    // The top left corner lies 300 by 200 inside the bottom right corner of the screen and the
    // size is twice that, so the window's centre falls on the corner and about three quarters of
    // it hang outside.
    main.setGeometry(QRect(available.bottomRight() - QPoint(300, 200), QSize(600, 400)));
    main.show();
    // makeWindow() names no window to open over, so the test first makes this one the active
    // window.
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(QApplication::activeWindow(), &main);
    PreferencesView* window = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(u"%1,%2 %3x%4"_qs.arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())));
    // It must be moved, not squeezed: the size is the same as anywhere else.
    QCOMPARE(window->size(), QSize(PreferencesView::fixedWidth, PreferencesView::fixedHeight));
    // As near its window as the screen allows: against the screen's right and bottom edges.
    QCOMPARE(window->frameGeometry().right(), available.right());
    // Centred on the screen's corner it would hang out on both sides, so the nearest position that
    // fits touches the right and the bottom edge.
    QCOMPARE(window->frameGeometry().bottom(), available.bottom());
}

// Every tab title stands at least 3:1 against its button, in every theme, also when the
// theme is switched from a light one or a dark one while the window is open.
void TestPreferencesView::tabTitlesReadableAfterAThemeSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        // Two rows per theme, one from each start. The row whose start and target are the same
        // theme applies it a second time.
        QTest::addRow("neutral to %s", qPrintable(theme.id)) << u"neutral"_qs << theme.id;
        QTest::addRow("coder to %s", qPrintable(theme.id)) << u"coder"_qs << theme.id;
    }
}

void TestPreferencesView::tabTitlesReadableAfterAThemeSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Themes change the palette of the whole application, so the present one is kept and put back
    // in the last line.
    const QPalette before = QApplication::palette();
    AppSettings& settings = *m_fixture->settings;
    // Set the same for all rows, so that they differ in the themes alone.
    settings.setColorScheme(ColorScheme::automatic);
    settings.applyTemplate(EditorTemplate::byId(from));
    PreferencesView* window = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Opening the Themes tab leaves one button checked and the others not, so both looks are
    // measured below.
    QTest::mouseClick(window->tabButton(PreferencesTab::themes), Qt::LeftButton);
    settings.applyTemplate(EditorTemplate::byId(to));
    // Palette and style changes may leave events waiting; they are handled before the window is
    // drawn into the image.
    QCoreApplication::processEvents();
    // The window as it is drawn, each tab title measured on what lies behind it there.
    const QImage shown = ColourProbe::rendered(window);
    for (const PreferencesTab tab : allCases<PreferencesTab>()) {
        QPushButton* button = window->tabButton(tab);
        // The button's area in window coordinates, as the image is of the whole window.
        const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
        const ColourProbe::Colours colours = ColourProbe::coloursOf(shown, area);
        QVERIFY2(colours.ratio() >= 3.0,
                 qPrintable(u"%1: %2 on %3, %4:1"_qs.arg(rawValue(tab), colours.foreground.name(),
                                                       colours.background.name())
                                .arg(colours.ratio(), 0, 'f', 2)));
    }
    // The window's own texts on its background, the secondary ones included.
    const QPalette now = window->palette();
    QVERIFY(ColourProbe::contrast(now.color(QPalette::WindowText), now.color(QPalette::Window)) >= 3.0);
    QVERIFY(ColourProbe::contrast(now.color(QPalette::PlaceholderText), now.color(QPalette::Window)) >= 3.0);
    // Secondary text is also measured on Base, the background of entry fields, and not just on the
    // window's own background.
    QVERIFY(ColourProbe::contrast(now.color(QPalette::PlaceholderText), now.color(QPalette::Base)) >= 3.0);
    QVERIFY(ColourProbe::contrast(now.color(QPalette::Text), now.color(QPalette::Base)) >= 3.0);
    QVERIFY(ColourProbe::contrast(now.color(QPalette::HighlightedText), now.color(QPalette::Highlight)) >= 3.0);
    QApplication::setPalette(before);
}

// Switching the colour scheme while the window is open (from the General tab's segments,
// or from elsewhere while another tab shows): every text of the tab shown (card titles,
// labels, check boxes, segment titles) takes the new palette at once, measured on the
// window as drawn.
void TestPreferencesView::openTabRepaintedOnAnAppearanceSwitch_data()
{
    QTest::addColumn<PreferencesTab>("tab");
    QTest::addColumn<ColorScheme>("from");
    QTest::addColumn<ColorScheme>("to");
    const std::pair<const char*, PreferencesTab> tabs[] = {
        {"general", PreferencesTab::general},   {"themes", PreferencesTab::themes},
        {"vault", PreferencesTab::vault},       {"advanced", PreferencesTab::advanced},
        {"defaults", PreferencesTab::templateDefaults},
    };
    // Five tabs in both directions give ten rows.
    for (const auto& [name, tab] : tabs) {
        QTest::addRow("%s, dark to light", name) << tab << ColorScheme::dark << ColorScheme::light;
        QTest::addRow("%s, light to dark", name) << tab << ColorScheme::light << ColorScheme::dark;
    }
}

void TestPreferencesView::openTabRepaintedOnAnAppearanceSwitch()
{
    QFETCH(PreferencesTab, tab);
    QFETCH(ColorScheme, from);
    QFETCH(ColorScheme, to);
    const QPalette before = QApplication::palette();
    AppSettings& settings = *m_fixture->settings;
    settings.applyTemplate(EditorTemplate::neutral());
    // The first scheme is in place before the window opens, so the later change meets a window
    // already painted in the other one.
    settings.setColorScheme(from);
    PreferencesView* window = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->selectTab(tab);
    // The cast succeeds just for the General tab. There the segment is found by the position of
    // the scheme in allCases(), so the picker's segments must keep that order.
    if (auto* general = qobject_cast<GeneralSettingsView*>(window->currentPage())) {
        // The user's click on the segment.
        general->findChild<SegmentedPicker*>()->segment(int(allCases<ColorScheme>().indexOf(to)))->click();
    } else {
        // From elsewhere (the Themes tab, another window) while this tab is shown.
        settings.setColorScheme(to);
    }
    // For the click this proves that it reached the settings; without it an unchanged window could
    // pass as readable.
    QCOMPARE(settings.colorScheme(), to);
    QCoreApplication::processEvents();
    const QImage shown = ColourProbe::rendered(window);
    const QWidget* viewport = window->findChild<QScrollArea*>()->viewport();
    // The part of the scroll area that can be seen, in window coordinates. Widgets scrolled beyond
    // it have no pixels of their own in the image.
    const QRect visibleArea(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
    int measured = 0;
    // Measures one widget in the drawn image. A failed QVERIFY2 returns from this lambda alone:
    // the failure is recorded, the other widgets are still measured and the palette is still
    // restored.
    const auto measure = [&](QWidget* widget, const QString& text) {
        // A control that cannot be used (greyed out) is not held to the measure.
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || text.trimmed().isEmpty() || widget->width() < 4
            || widget->height() < 4)
            return;
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // A widget that is partly cut off is skipped too, since its area would take in pixels that
        // belong to something else.
        if (!visibleArea.contains(area))
            return; // scrolled out of sight
        const ColourProbe::Colours colours = ColourProbe::coloursOf(shown, area);
        ++measured;
        QVERIFY2(colours.ratio() >= 3.0, qPrintable(u"\"%1\": %2 on %3, %4:1"_qs.arg(text, colours.foreground.name(),
                                                                                   colours.background.name())
                                                       .arg(colours.ratio(), 0, 'f', 2)));
    };
    // Labels that show a picture are left out, as they have no text colour to measure.
    for (QLabel* label : window->currentPage()->findChildren<QLabel*>())
        if (label->pixmap().isNull())
            measure(label, label->text());
    // Check boxes are abstract buttons too, so this loop covers them along with the push buttons.
    for (QAbstractButton* button : window->currentPage()->findChildren<QAbstractButton*>())
        measure(button, button->text());
    // The filters above can skip widgets, so at least four must have been measured; otherwise an
    // empty page would pass.
    QVERIFY(measured > 3);
    QApplication::setPalette(before);
}

QUILLMERE_TEST_MAIN(TestPreferencesView)
} // namespace tst_preferencesview
#include "tst_preferencesview.moc"
