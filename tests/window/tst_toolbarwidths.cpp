#include <QAbstractButton>
#include <QMenu>
#include <QTemporaryDir>

#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/formatmenu.h"
#include "window/toolbariconbutton.h"
#include "window/toolbarsecondtier.h"
#include "window/tooloverflowmenu.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

namespace tst_toolbarwidths {

using namespace Qt::StringLiterals;

namespace {

// One action of the toolbar: its button, and the overflow menu's item that stands in for
// it in the narrow tiers (no key: the button shows in every tier).
struct ToolbarAction {
    const char* name;
    QWidget* (*button)(WindowToolbar*);
    const char* overflowKey = nullptr;
};

QWidget* named(WindowToolbar* toolbar, const char* name)
{
    return toolbar->findChild<QWidget*>(QLatin1String(name));
}

const QList<ToolbarAction>& toolbarActions()
{
    static const QList<ToolbarAction> actions{
        {"open", [](WindowToolbar* t) -> QWidget* { return t->openButton(); }},
        {"open folder as vault", [](WindowToolbar* t) { return named(t, "openVaultButton"); },
         "app.scrivletapp.open_folder_as_vault"},
        {"repositories", [](WindowToolbar* t) { return named(t, "repositoryButton"); },
         "app.scrivletapp.repository_manager"},
        {"templates", [](WindowToolbar* t) { return named(t, "templatesButton"); }, "app.scrivletapp.browse_templates"},
        {"theme", [](WindowToolbar* t) -> QWidget* { return t->themeMenuButton(); }, "app.scrivletapp.theme"},
        {"export", [](WindowToolbar* t) { return named(t, "exportButton"); }, "app.scrivletapp.export"},
        {"quick switcher", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->quickSwitcherButton(); }},
        {"find", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->findButton(); }},
        {"global search", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->globalSearchButton(); }},
        {"command palette", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->commandPaletteButton(); }},
        {"skill browser", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->skillBrowserButton(); }},
        {"dictation", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->dictationButton(); }},
        {"format menu", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->formatMenu(); }},
        {"autocomplete", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->autocompleteButton(); }},
        {"split view", [](WindowToolbar* t) -> QWidget* { return t->secondTier()->splitButton(); }},
        {"undo", [](WindowToolbar* t) -> QWidget* { return t->undoButton(); }},
        {"redo", [](WindowToolbar* t) -> QWidget* { return t->redoButton(); }},
        {"save", [](WindowToolbar* t) -> QWidget* { return t->saveButton(); }, "toolbar.tooltip.save"},
        {"settings", [](WindowToolbar* t) -> QWidget* { return t->settingsButton(); }, "toolbar.tooltip.settings"},
    };
    return actions;
}

// Why a control cannot be clicked where it stands in the window: hidden, or cut off by
// an ancestor (the window included); empty when the whole control shows.
QString unreachable(QWidget* control, QWidget* window)
{
    if (!control->isVisible())
        return u"hidden"_s;
    if (control->width() <= 0 || control->height() <= 0)
        return u"of no size"_s;
    const QString clipper = clippedBy(control, window);
    return clipper.isEmpty() ? QString() : u"cut off by "_s + clipper;
}

// The overflow menu's item that stands for a key, by its shown title (a key shown beside
// it is not part of the title).
QAction* overflowItem(ToolOverflowMenu* overflow, const char* key)
{
    const QString title = L10n::f(QLatin1String(key));
    for (QAction* item : overflow->items())
        if (!item->isSeparator() && item->text().section(u'\t', 0, 0) == title)
            return item;
    return nullptr;
}

// Lets the window settle as a user would see it once the event loop is idle: every
// posted layout request and resize handled.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The toolbar at rest, as the user sees it: empty when it is right, else what is wrong.
// exactTier: the document has a file, so no warning takes room and the tier is the one
// the table gives for the toolbar's width.
QString toolbarFault(Window& w, bool exactTier)
{
    WindowToolbar* toolbar = w.content()->toolbar();
    QWidget* window = w.window;
    const int width = toolbar->width();
    const bool twoRows = width < 870;
    const int compactness = (width < 700 || (width >= 870 && width < 1100)) ? 1 : 0;
    const QString at = u" (toolbar %1 px wide, window %2)"_s.arg(width).arg(window->width());
    if (const QString why = unreachable(toolbar, window); !why.isEmpty())
        return u"the toolbar is "_s + why + at;
    if (toolbar->useCompactToolbar() != twoRows)
        return u"the toolbar keeps the %1 of a stale tier"_s.arg(twoRows ? u"one row"_s : u"two rows"_s) + at;
    if (exactTier ? toolbar->toolbarCompactness() != compactness : toolbar->toolbarCompactness() < compactness)
        return u"compactness %1 where the width gives %2"_s.arg(toolbar->toolbarCompactness()).arg(compactness) + at;
    // The row is as high as its tier, and so is the place the column gives it: no band
    // of a second row under one row, no second row cut off under the first.
    const int rowHeight = twoRows ? 68 : 32;
    if (toolbar->height() != rowHeight)
        return u"the toolbar is %1 px high"_s.arg(toolbar->height()) + at;
    QWidget* slot = w.content()->toolbarSlot();
    if (slot->height() != rowHeight || toolbar->geometry() != slot->rect())
        return u"the toolbar's place is %1 px high with the toolbar at %2,%3 %4x%5"_s.arg(slot->height())
                   .arg(toolbar->x())
                   .arg(toolbar->y())
                   .arg(toolbar->width())
                   .arg(toolbar->height())
               + at;
    // The action icons stand in their row: the second under the tab strip, or the only one.
    QWidget* actions = toolbar->openButton()->parentWidget();
    if (actions->height() != 32 || !toolbar->rect().contains(actions->geometry())
        || actions->y() < (twoRows ? 28 : 0) || (!twoRows && actions->y() != 0))
        return u"the action icons stand at %1..%2"_s.arg(actions->geometry().top()).arg(actions->geometry().bottom())
               + at;

    ToolOverflowMenu* overflow = toolbar->overflowMenu();
    const QString overflowWhy = unreachable(overflow, window);
    for (const ToolbarAction& action : toolbarActions()) {
        QWidget* button = action.button(toolbar);
        if (!button)
            return u"no button for "_s + QLatin1String(action.name);
        const QString buttonWhy = unreachable(button, window);
        if (buttonWhy.isEmpty())
            continue;
        if (!action.overflowKey)
            return QLatin1String(action.name) + u" is "_s + buttonWhy + at;
        if (!overflowWhy.isEmpty())
            return QLatin1String(action.name) + u" is "_s + buttonWhy + u" and the overflow menu "_s + overflowWhy + at;
        QAction* item = overflowItem(overflow, action.overflowKey);
        if (!item || !item->isVisible() || !item->isEnabled())
            return QLatin1String(action.name) + u" is "_s + buttonWhy + u" and not in the overflow menu"_s + at;
    }
    // The overflow menu shows only where the tier asks for it.
    if (toolbar->toolbarCompactness() == 0 && overflow->isVisible())
        return u"the overflow menu shows beside save and settings"_s + at;
    return {};
}

// The window widths of a sweep from one width to another in steps, ending on the last.
QList<int> sweep(int from, int to, int step)
{
    QList<int> widths;
    for (int width = from; from < to ? width < to : width > to; width += from < to ? step : -step)
        widths << width;
    widths << to;
    return widths;
}

} // namespace

// The toolbar of the real window at every width the window allows: always there, in the
// tier its own width gives after every resize, with every action one click away.
class TestToolbarWidths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyActionWithinReach_data();
    void everyActionWithinReach();
    void panelsShownAndHiddenAtEachWidth_data();
    void panelsShownAndHiddenAtEachWidth();

private:
    QTemporaryDir m_dir;
    QString m_note;
};

void TestToolbarWidths::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    m_note = m_dir.filePath(u"Notiz über Größen.md"_s);
    QVERIFY(write(m_note, "# Größen\n\nEin Absatz.\n"));
}

void TestToolbarWidths::init()
{
    AppSettings& settings = AppSettings::shared();
    settings.setVaultSidebarWidth(260);
    settings.setInspectorSidebarWidth(300);
}

void TestToolbarWidths::everyActionWithinReach_data()
{
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<bool>("inspector");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QList<int>>("widths");
    // From the narrowest width the window allows (0 stands for it) to 2,400 px and back,
    // in steps that land between the tiers' edges; where the toolbar crossed an edge the
    // sweep closes in on it to the pixel. Then jumps a user makes by hand.
    const int narrowest = ContentView::minimumContentWidth;
    const QList<int> upAndDown = sweep(narrowest, 2400, 53) + sweep(2400, narrowest, 59);
    const QList<int> jumps{900, 1100, 1200, 900, 1600, 900, 1200, 1100, 2400, 0, 1200, 0, 1600, 1100, 900};
    for (const bool sidebar : {true, false})
        for (const bool inspector : {true, false}) {
            const char* panels = sidebar ? (inspector ? "both panels" : "sidebar") : (inspector ? "inspector" : "none");
            QTest::addRow("%s, note, up and down", panels) << sidebar << inspector << true << upAndDown;
            QTest::addRow("%s, note, jumps", panels) << sidebar << inspector << true << jumps;
            QTest::addRow("%s, never saved, up and down", panels) << sidebar << inspector << false << upAndDown;
        }
}

void TestToolbarWidths::everyActionWithinReach()
{
    QFETCH(bool, sidebar);
    QFETCH(bool, inspector);
    QFETCH(bool, saved);
    QFETCH(QList<int>, widths);
    AppSettings::shared().setIsSidebarVisible(sidebar);
    AppSettings::shared().setIsInspectorVisible(inspector);
    Window w;
    if (saved) {
        w.model()->loadDocumentInNewTab(m_note);
        QTRY_VERIFY(w.model()->document()->fileURL().has_value());
    }
    const int narrowest = w.window->minimumWidth();
    QCOMPARE(narrowest, ContentView::minimumContentWidth);
    WindowToolbar* toolbar = w.content()->toolbar();
    int checked = 0;
    const auto check = [&](int width, const char* how) {
        w.window->resize(width, 700);
        QTRY_COMPARE(w.window->width(), width);
        settle();
        QCOMPARE(toolbar->unsavedWarning()->isVisible(), !saved);
        const QString fault = toolbarFault(w, saved);
        QVERIFY2(fault.isEmpty(), qPrintable(u"%1 %2 px: "_s.arg(QLatin1String(how)).arg(width) + fault));
        ++checked;
    };
    int previousWidth = -1;
    int previousToolbar = -1;
    for (int width : widths) {
        width = width == 0 ? narrowest : width;
        check(width, "resized to");
        if (QTest::currentTestFailed())
            return;
        // Where the toolbar's width crossed an edge of the tiers, the window is resized
        // by halves between the two widths until it stands one pixel on either side of
        // the edge.
        const int toolbarWidth = toolbar->width();
        const auto crossesAnEdge = [](int fromToolbar, int toToolbar) {
            return std::ranges::any_of(std::array{700, 870, 1100}, [&](int edge) {
                return (fromToolbar < edge) != (toToolbar < edge);
            });
        };
        if (previousToolbar >= 0 && crossesAnEdge(previousToolbar, toolbarWidth)) {
            int before = previousWidth;
            int beforeToolbar = previousToolbar;
            int after = width;
            while (std::abs(after - before) > 1) {
                const int middle = (before + after) / 2;
                check(middle, "halved to");
                if (QTest::currentTestFailed())
                    return;
                if (crossesAnEdge(beforeToolbar, toolbar->width())) {
                    after = middle;
                } else {
                    before = middle;
                    beforeToolbar = toolbar->width();
                }
            }
            check(before, "one side of the edge at");
            check(after, "other side of the edge at");
            check(width, "back to");
            if (QTest::currentTestFailed())
                return;
        }
        previousWidth = width;
        previousToolbar = toolbar->width();
    }
    QVERIFY(checked >= widths.size());
}

void TestToolbarWidths::panelsShownAndHiddenAtEachWidth_data()
{
    QTest::addColumn<int>("width");
    for (const int width : {0, 700, 900, 1100, 1200, 1600, 2400})
        QTest::addRow("%d", width) << width;
}

// Showing or hiding a panel changes the main column's width without resizing the window:
// the toolbar takes its tier from that width, whichever panel moved and however often.
void TestToolbarWidths::panelsShownAndHiddenAtEachWidth()
{
    QFETCH(int, width);
    AppSettings::shared().setIsSidebarVisible(true);
    AppSettings::shared().setIsInspectorVisible(true);
    Window w;
    w.model()->loadDocumentInNewTab(m_note);
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    width = width == 0 ? w.window->minimumWidth() : width;
    w.window->resize(width, 700);
    QTRY_COMPARE(w.window->width(), width);
    settle();
    QVERIFY2(toolbarFault(w, true).isEmpty(), qPrintable(toolbarFault(w, true)));
    for (const QString& toggle : {CommandNames::toggleSidebarKeyWindow, CommandNames::toggleInspectorKeyWindow,
                                  CommandNames::toggleSidebarKeyWindow, CommandNames::toggleInspectorKeyWindow,
                                  CommandNames::toggleInspectorKeyWindow, CommandNames::toggleInspectorKeyWindow}) {
        CommandBus::shared().post(toggle);
        // Checked at rest, once the panel has slid in or out.
        QTest::qWait(300);
        settle();
        const QString fault = toolbarFault(w, true);
        QVERIFY2(fault.isEmpty(), qPrintable(toggle + u": "_s + fault));
    }
}

QUILLMERE_TEST_MAIN(TestToolbarWidths)
} // namespace tst_toolbarwidths
#include "tst_toolbarwidths.moc"
