/*
 * Drives a real window over a small vault and fails if Qt logs a painter warning meanwhile. For
 * each data row init() swaps in a message handler that collects such warnings, the test picks one
 * kind of change by its Drive value and repaints at chosen moments, and the collected list must be
 * empty at the end. The list and the handler that was replaced live in function-local statics,
 * because a Qt message handler is a plain function and can carry no state of its own.
 */
#include "testregistry.h"
#include "windowfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "editor/findreplacebar.h"
#include "panels/rightinspectorpanel.h"
#include "panels/searchsheetbase.h"
#include "panels/workspaceinspectorview.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "window/inspectorwiring.h"

namespace tst_paintwarnings {

// The window's views painted while they move, open and change: no painter of Qt's
// complains. A warning of QPainter means something was not drawn (an effect painted
// inside another's, a device painted twice at once).
class TestPaintWarnings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void viewsPaintWithoutPainterWarnings_data();
    void viewsPaintWithoutPainterWarnings();

private:
    QTemporaryDir m_dir;
    QString m_vault;
};

namespace {

QStringList& painterWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Holds what qInstallMessageHandler returned in init(), so that messages can be passed on and
// cleanup() can put it back. It is null until the first init() has stored it, hence the check
// before the call.
QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Passes every message on, kept or not, so the test log still shows it.
void keepPainterWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(u"QPainter") || message.contains(u"Painter not active"))
        painterWarnings() << message;
    if (previousHandler())
        previousHandler()(type, context, message);
}

enum class Drive { findBarWithCount, sidePanels, sheets, themesAndWidths, propertyTyping };

// Paints the whole window now, whatever is moving in it.
void paintNow(Window& w)
{
    // repaint() paints before it returns. update() would only queue a request that Qt may merge
    // with others, and the moment to be tested would be lost.
    w.window->repaint();
}

// Returns null both when the label does not exist and when it is hidden, so callers can wait for
// the count to appear and to go.
QWidget* findBarCount(Window& w)
{
    for (QLabel* label : w.window->findChildren<QLabel*>(u"findMatchCount"_qs))
        if (label->isVisible())
            return label;
    return nullptr;
}

} // namespace

void TestPaintWarnings::initTestCase()
{
    TestEnvironment::isolate();
    m_vault = m_dir.filePath(u"vault"_qs);
    // Creates the vault folder as well, which the writes below need.
    QDir().mkpath(m_vault + u"/Projects"_qs);
    write(m_vault + u"/Plan.md"_qs,
          "---\ntitle: Plan\nstatus: open\n---\n# Plan\n\nSee [[River]]; the river, the river again.\n");
    write(m_vault + u"/River.md"_qs, "# River\n\nA river note linking [[Plan]].\n> quoted\n");
    write(m_vault + u"/Projects/Lantern.md"_qs, "# Lantern\n\nBy the river.\n");
}

void TestPaintWarnings::init()
{
    // A warning left from an earlier row would fail this one.
    painterWarnings().clear();
    previousHandler() = qInstallMessageHandler(keepPainterWarnings);
}

void TestPaintWarnings::cleanup()
{
    qInstallMessageHandler(previousHandler());
    // The themes row leaves the last theme applied in the shared settings.
    AppSettings::shared().applyTemplate(EditorTemplate::defaultTemplate());
}

void TestPaintWarnings::viewsPaintWithoutPainterWarnings_data()
{
    QTest::addColumn<Drive>("drive");
    // The find bar slides out while its match count shows (the count fades on its own).
    QTest::newRow("find bar with its count") << Drive::findBarWithCount;
    QTest::newRow("side panels slide") << Drive::sidePanels;
    QTest::newRow("sheets") << Drive::sheets;
    QTest::newRow("themes and widths") << Drive::themesAndWidths;
    QTest::newRow("property typed") << Drive::propertyTyping;
}

void TestPaintWarnings::viewsPaintWithoutPainterWarnings()
{
    QFETCH(Drive, drive);
    Window w;
    w.window->resize(1100, 750);
    w.window->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, and the find
    // bar steps type into it.
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(m_vault, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 3);
    w.model()->loadDocumentInNewTab(m_vault + u"/Plan.md"_qs);
    QTRY_VERIFY(w.text().contains(u"the river again"_qs));
    paintNow(w);

    switch (drive) {
    case Drive::findBarWithCount:
        for (int round = 0; round < 2; ++round) {
            CommandBus::shared().post(CommandNames::openFindBar, nullptr, targeting(w.id()));
            // The keys go to whatever has the focus, so typing waits until a line edit has it.
            QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
            paintNow(w);
            QTest::keyClicks(QApplication::focusWidget(), u"river"_qs);
            QTRY_VERIFY(findBarCount(w));
            // The count has faded in.
            QTest::qWait(FindReplaceBar::countFadeMs + 50);
            paintNow(w);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // Painted while the bar leaves, its count still in it.
            paintNow(w);
            QTest::qWait(50);
            paintNow(w);
            // The next round must not take this round's count for its own.
            QTRY_VERIFY(!findBarCount(w));
        }
        break;
    case Drive::sidePanels:
        for (const QString& command : {CommandNames::toggleSidebarKeyWindow, CommandNames::toggleInspectorKeyWindow}) {
            // Two rounds toggle the panel and toggle it back, so it is painted moving both ways.
            for (int round = 0; round < 2; ++round) {
                CommandBus::shared().post(command, nullptr, targeting(w.id()));
                paintNow(w);
                QTest::qWait(80);
                paintNow(w);
                QTest::qWait(300);
            }
        }
        break;
    case Drive::sheets:
        for (const QString& command :
             {CommandNames::openQuickSwitcher, CommandNames::openGlobalSearch, CommandNames::openCommandPalette}) {
            // The desktop makes the window active again once a sheet has closed.
            w.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.window));
            // The sheet is a window of its own, so it and the window behind it are repainted
            // separately.
            withSheet<SearchSheetBase>(w, command, [&](SearchSheetBase* view, QDialog* sheet) {
                QTest::keyClicks(view->queryField(), u"riv"_qs);
                sheet->repaint();
                paintNow(w);
            });
            paintNow(w);
        }
        break;
    case Drive::themesAndWidths:
        for (const EditorTemplate& theme : EditorTemplate::all()) {
            AppSettings::shared().applyTemplate(theme);
            paintNow(w);
        }
        for (const int width : {640, 820, 1000, 1280}) {
            w.window->resize(width, 720);
            QTest::qWait(20);
            paintNow(w);
        }
        break;
    case Drive::propertyTyping: {
        InspectorWiring* wiring = InspectorWiring::of(*w.content());
        wiring->refreshNow();
        QLineEdit* status = wiring->panel()->workspaceInspector()->valueField(u"status"_qs);
        // A missing field ends the test here instead of being dereferenced below.
        QVERIFY(status);
        status->setFocus();
        // With the caret at the end, the typed keys turn the note's "open" into "opened" before
        // the undo.
        status->end(false);
        QTest::keyClicks(status, u"ed"_qs);
        paintNow(w);
        QTest::keyClick(status, Qt::Key_Z, Qt::ControlModifier);
        paintNow(w);
        break;
    }
    }
    // Lets paints that are still queued run, so their warnings count too.
    QTest::qWait(50);
    QVERIFY2(painterWarnings().isEmpty(), qPrintable(painterWarnings().join(u'\n')));
}

QUILLMERE_TEST_MAIN(TestPaintWarnings)
} // namespace tst_paintwarnings
#include "tst_paintwarnings.moc"
