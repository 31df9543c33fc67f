#include "testregistry.h"
#include "windowfixture.h"

#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "interfacelanguage.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "testenvironment.h"
#include "textfit.h"
#include "window/editorstatusstrip.h"
#include "window/statusindicator.h"
#include "panels/rightinspectorpanel.h"
#include "panels/vaultsidebarview.h"
#include "window/inspectorwiring.h"
#include "window/vaultsidebarwiring.h"

namespace tst_interfacewords {

// The status bar of the real window in each interface language, from the narrowest width
// the window allows up: no element is drawn cut, the row's elements in sight are drawn
// whole, and the wheel brings every other element wholly into sight. The vault sidebar
// beside it shows its captions and buttons whole.
class TestInterfaceWords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyElementShowsWhole_data();
    void everyElementShowsWhole();
    void panelWordsShowWhole_data();
    void panelWordsShowWhole();

private:
    // The window at the width, its vault open and the note in a tab.
    void showNote(Window& w, int width);

    QTemporaryDir m_vault;
    QString m_notePath;
};

void TestInterfaceWords::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_vault.isValid());
    QVERIFY(QDir(m_vault.path()).mkpath(u"Handbuch"_qs));
    m_notePath = m_vault.filePath(u"Handbuch/Überblick der Einrichtung.md"_qs);
    QVERIFY(write(m_notePath, "---\ntemplate_id: meeting-notes\n---\n\n# Überblick\n\nDie Einrichtung in [[Schritte]].\n"));
    QVERIFY(write(m_vault.filePath(u"Schritte.md"_qs), "# Schritte\n"));
}

void TestInterfaceWords::init()
{
    AppSettings& settings = AppSettings::shared();
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);
}

void TestInterfaceWords::showNote(Window& w, int width)
{
    w.model()->openVault(m_vault.path(), VaultEnumerationMode::lazyTree);
    QVERIFY(w.model()->activeVault());
    w.model()->loadDocumentInNewTab(m_notePath);
    w.window->resize(width, 800);
    QTRY_COMPARE(w.window->width(), width);
}

void TestInterfaceWords::everyElementShowsWhole_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    for (const AppLanguage language : allCases<AppLanguage>()) {
        if (language == AppLanguage::system)
            continue;
        for (const int width : {int(ContentView::minimumContentWidth), 900, 1400})
            QTest::addRow("%s %d", qPrintable(rawValue(language)), width) << language << width;
    }
}

void TestInterfaceWords::everyElementShowsWhole()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, width);
    const InterfaceLanguage shown(language);
    AppSettings& settings = AppSettings::shared();
    for (const EditorTemplate& theme : EditorTemplate::all())
        if (theme.id == u"coder"_qs)
            settings.setCurrentTemplate(theme);
    QCOMPARE(settings.currentTemplate().name, u"Coder"_qs);

    Window w;
    showNote(w, width);
    if (QTest::currentTestFailed())
        return;
    EditorStatusStrip* strip = w.content()->statusStrip();
    QTRY_VERIFY(strip->vaultButton()->isVisible());
    QTRY_VERIFY(strip->templateMode()->isVisible());
    QApplication::processEvents();

    // Every element the row holds now.
    QList<QWidget*> elements{strip->lineNumbersButton(), strip->tokenButton(), strip->cursorButton(),
                             strip->linksButton(),       strip->vaultButton(), strip->templateMode(),
                             strip->repositories(),      strip->currentTheme()};
    auto* scroll = strip->findChild<QScrollArea*>();
    QVERIFY(scroll);
    if (width == ContentView::minimumContentWidth)
        QVERIFY2(scroll->widget()->width() > scroll->viewport()->width(), "the narrowest window is narrower than the row");

    // The row laid out with the pill that came last (as it is before it is painted).
    QTRY_VERIFY(strip->templateMode()->width() >= strip->templateMode()->sizeHint().width());
    QSet<QWidget*> seen;
    QTRY_VERIFY(!strip->elementsInSight().isEmpty());
    QCOMPARE(strip->elementsInSight().first(), strip->lineNumbersButton());
    if (width == ContentView::minimumContentWidth)
        QVERIFY(strip->elementsInSight().size() < elements.size());
    for (int turn = 0; turn <= elements.size(); ++turn) {
        const QStringList cut = TextFit::cutTexts(strip);
        QVERIFY2(cut.isEmpty(), qPrintable(u"turn %1: "_qs.arg(turn) + cut.join(u"\n"_qs)));
        for (QWidget* element : strip->elementsInSight())
            seen.insert(element);
        // A turn of the wheel, as a mouse gives it: down moves the row on.
        QWheelEvent wheel(QPointF(10, 5), scroll->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QApplication::processEvents();
    }
    for (QWidget* element : elements)
        QVERIFY2(seen.contains(element), element->metaObject()->className());
    // And back up to the start.
    for (int turn = 0; turn <= elements.size(); ++turn) {
        QWheelEvent wheel(QPointF(10, 5), scroll->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    QApplication::processEvents();
    QCOMPARE(strip->elementsInSight().first(), strip->lineNumbersButton());
    QVERIFY(TextFit::cutTexts(strip).isEmpty());
}

void TestInterfaceWords::panelWordsShowWhole_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    for (const AppLanguage language : allCases<AppLanguage>())
        if (language != AppLanguage::system)
            for (const int width : {900, 1400})
                QTest::addRow("%s %d", qPrintable(rawValue(language)), width) << language << width;
}

// The vault sidebar and the inspector column beside the editor: their titles, captions,
// count cards and buttons, at their columns' widths.
void TestInterfaceWords::panelWordsShowWhole()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, width);
    const InterfaceLanguage shown(language);
    Window w;
    // A note no other links to: the empty backlinks caption shows.
    showNote(w, width);
    if (QTest::currentTestFailed())
        return;
    VaultSidebarView* sidebar = vaultSidebarOf(*w.content());
    QVERIFY(sidebar);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    RightInspectorPanel* panel = wiring->panel();
    panel->refreshDocumentNow();
    QTRY_VERIFY(sidebar->isVisible());
    QTRY_VERIFY(panel->isVisible());
    QApplication::processEvents();
    const QStringList cut = TextFit::cutTexts(sidebar) + TextFit::cutTexts(panel);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"\n"_qs)));
}

QUILLMERE_TEST_MAIN(TestInterfaceWords)
} // namespace tst_interfacewords
#include "tst_interfacewords.moc"
