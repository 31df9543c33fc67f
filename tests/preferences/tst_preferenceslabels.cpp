/*
 * Opens the settings window once for each pair of language and tab, and fails if TextFit reports a
 * text that is cut. init() builds the settings first and then the services that work on them; the
 * test creates the window over all of these, and cleanup() removes everything in reverse.
 */
#include <QTest>

#include <QPointer>
#include <QPushButton>

#include "advancedservicesfixture.h"
#include "interfacelanguage.h"
#include "preferences/preferencesview.h"
#include "preferencesfixture.h"
#include "repositories/externalrepositoryservice.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "textfit.h"

namespace tst_preferenceslabels {

// The settings window in each interface language: every tab title, label and button
// shows its whole text, on every tab.
class TestPreferencesLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyWordShows_data();
    void everyWordShows();

private:
    std::unique_ptr<PreferencesFixture> m_fixture;
    std::unique_ptr<ExternalRepositoryService> m_repositories;
    std::unique_ptr<AdvancedServicesFixture> m_services;
    // The window is a member so that cleanup() can delete it even when a check fails and the test
    // returns early. The QPointer turns null if the window is destroyed sooner, and deleting null
    // does nothing.
    QPointer<PreferencesView> m_window;
};

void TestPreferencesLabels::initTestCase()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
}

void TestPreferencesLabels::init()
{
    m_fixture = std::make_unique<PreferencesFixture>();
    m_repositories = std::make_unique<ExternalRepositoryService>(*m_fixture->settings);
    m_services = std::make_unique<AdvancedServicesFixture>();
}

void TestPreferencesLabels::cleanup()
{
    // The window goes first because it was given pointers to the settings and all the services.
    delete m_window.data();
    m_services.reset();
    m_repositories.reset();
    m_fixture.reset();
}

void TestPreferencesLabels::everyWordShows_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<PreferencesTab>("tab");
    for (const AppLanguage language : allCases<AppLanguage>()) {
        // The system entry is passed over, so each row names its language outright.
        if (language == AppLanguage::system)
            continue;
        for (const PreferencesTab tab : allCases<PreferencesTab>())
            QTest::addRow("%s %s", qPrintable(rawValue(language)), qPrintable(rawValue(tab))) << language << tab;
    }
}

void TestPreferencesLabels::everyWordShows()
{
    QFETCH(AppLanguage, language);
    QFETCH(PreferencesTab, tab);
    // Comes before the window, whose texts are looked up while it is built.
    const InterfaceLanguage shown(language);
    m_window = new PreferencesView(PreferencesView::Services{m_fixture->settings.get(), m_repositories.get(),
                                                             &m_services->platform, &m_services->updater});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTest::mouseClick(m_window->tabButton(tab), Qt::LeftButton);
    QCOMPARE(m_window->selectedTab(), tab);
    // Lets pending layout and paint events of the new tab finish before anything is measured.
    QApplication::processEvents();
    // A long text may not widen the window: it has to fit the fixed size.
    QCOMPARE(m_window->size(), QSize(PreferencesView::fixedWidth, PreferencesView::fixedHeight));
    // The titles are the language's own, not the keys.
    QVERIFY(!m_window->tabButton(tab)->text().startsWith(u"views."_qs));
    const QStringList cut = TextFit::cutTexts(m_window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"\n"_qs)));
}

QUILLMERE_TEST_MAIN(TestPreferencesLabels)
} // namespace tst_preferenceslabels
#include "tst_preferenceslabels.moc"
