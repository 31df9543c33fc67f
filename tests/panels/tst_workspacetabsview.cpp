#include <QTest>
#include <QScopeGuard>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>
#include <QLabel>
#include <QRawFont>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "documents/markdowndocument.h"
#include "foundation/isolatedtext.h"
#include "panels/tabstriporder.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "visualorder.h"

namespace tst_workspacetabsview {

// The tab strip: its order in a split, how each tab looks, and what its gestures ask.
class TestWorkspaceTabsView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void orderInASplit_data();
    void orderInASplit();
    void looksInASplit();
    void withoutSplitNothingIsUnderlined();
    void previewTabsAreItalicUntilModified();
    void aTabWaitingForItsFileSaysItOpens_data();
    void aTabWaitingForItsFileSaysItOpens();
    void namesDrawnInEveryScript_data();
    void namesDrawnInEveryScript();
    void longNamesAreCutAtTheEndOfTheirWords_data();
    void longNamesAreCutAtTheEndOfTheirWords();
    void clicksSelectCloseAndRename();
    void activeTabIsScrolledIntoView();
    void arrowsReachEveryTab_data();
    void arrowsReachEveryTab();
    void arrowsOnlyWhileTabsOverflow();
    void wheelScrollsTheStripSideways_data();
    void wheelScrollsTheStripSideways();

private:
    // A shown strip, 300 pixels wide, of sixteen tabs (or as many as asked); the given
    // tab is active.
    struct LongStrip;
    QList<WorkspaceTab> m_tabs; // A, B, C, D
    QStringList titles(const WorkspaceTabsView& view) const;
    WorkspaceTabsView::Inputs inputs(std::optional<int> active, std::optional<int> secondary, bool split) const;
};

void TestWorkspaceTabsView::initTestCase()
{
    TestEnvironment::isolate();
}

void TestWorkspaceTabsView::init()
{
    m_tabs.clear();
    for (const QString& name : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs})
        m_tabs << WorkspaceTab(QUuid::createUuid(), std::nullopt,
                               std::make_shared<MarkdownDocument>(name, QString(), Timestamp::now()), true);
}

QStringList TestWorkspaceTabsView::titles(const WorkspaceTabsView& view) const
{
    QStringList names;
    for (const WorkspaceTabView* tab : view.tabViews()) {
        // Shown isolated in the interface's direction (LRI ... PDI), its own words in
        // their own (FSI ... PDI) before ".md".
        const QString shown = tab->titleLabel()->text();
        if (!shown.startsWith(u"\u2066\u2068"_qs) || !shown.endsWith(u"\u2069.md\u2069"_qs))
            return {u"not isolated: "_qs + shown};
        names << shown.mid(2).chopped(5);
    }
    return names;
}

WorkspaceTabsView::Inputs TestWorkspaceTabsView::inputs(std::optional<int> active, std::optional<int> secondary,
                                                        bool split) const
{
    WorkspaceTabsView::Inputs in;
    in.tabs = m_tabs;
    if (active)
        in.activeTabID = *active < 0 ? QUuid::createUuid() : m_tabs[*active].id();
    if (secondary)
        in.secondaryTabID = *secondary < 0 ? QUuid::createUuid() : m_tabs[*secondary].id();
    in.splitActive = split;
    in.textColor = Qt::black;
    in.backgroundColor = Qt::white;
    in.accentColor = Qt::blue;
    return in;
}

void TestWorkspaceTabsView::orderInASplit_data()
{
    QTest::addColumn<std::optional<int>>("active");
    QTest::addColumn<std::optional<int>>("secondary");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("order");
    QTest::newRow("pair first") << std::optional(0) << std::optional(2) << true << "ACBD";
    QTest::newRow("pair first, right to left") << std::optional(3) << std::optional(1) << true << "DBAC";
    QTest::newRow("same tab") << std::optional(1) << std::optional(1) << true << "ABCD";
    QTest::newRow("secondary not open") << std::optional(0) << std::optional(-1) << true << "ABCD";
    QTest::newRow("no active tab") << std::optional<int>() << std::optional(2) << true << "ABCD";
    QTest::newRow("split off") << std::optional(0) << std::optional(2) << false << "ABCD";
}

void TestWorkspaceTabsView::orderInASplit()
{
    QFETCH(QString, order);
    QFETCH(std::optional<int>, active);
    QFETCH(std::optional<int>, secondary);
    QFETCH(bool, split);
    WorkspaceTabsView view;
    view.setInputs(inputs(active, secondary, split));
    QCOMPARE(titles(view).join(QString()), order);
}

void TestWorkspaceTabsView::looksInASplit()
{
    WorkspaceTabsView view;
    view.setInputs(inputs(0, 2, true));
    const QList<WorkspaceTabView*> tabs = view.tabViews(); // A, C, B, D
    QCOMPARE(tabs[0]->underlineColor(), QColor(Qt::blue));
    QCOMPARE(tabs[1]->underlineColor(), QColor(Qt::black));
    QCOMPARE(tabs[2]->underlineColor().alpha(), 0);
    QVERIFY(tabs[1]->isHighlighted());
    QCOMPARE(qRound(tabs[1]->titleLabel()->palette().color(QPalette::WindowText).alphaF() * 100), 100);
    QCOMPARE(qRound(tabs[2]->titleLabel()->palette().color(QPalette::WindowText).alphaF() * 100), 50);
    // Only the active tab has the active gradient (full colour at the top).
    QCOMPARE(qRound(tabs[0]->backgroundGradient().first.alphaF() * 100), 100);
    QCOMPARE(qRound(tabs[1]->backgroundGradient().first.alphaF() * 100), 10);
}

void TestWorkspaceTabsView::withoutSplitNothingIsUnderlined()
{
    WorkspaceTabsView view;
    view.setInputs(inputs(0, 2, false));
    for (const WorkspaceTabView* tab : view.tabViews())
        QCOMPARE(tab->underlineColor().alpha(), 0);
    // The secondary tab is drawn like any other inactive tab.
    QVERIFY(!view.tabViews()[2]->isHighlighted());
    view.setInputs(inputs(std::nullopt, std::nullopt, false));
    for (const WorkspaceTabView* tab : view.tabViews()) {
        QVERIFY(!tab->isHighlighted());
        QCOMPARE(qRound(tab->backgroundGradient().first.alphaF() * 100), 10);
    }
}

void TestWorkspaceTabsView::previewTabsAreItalicUntilModified()
{
    m_tabs[1].setIsPinned(false);
    WorkspaceTabsView view;
    view.setInputs(inputs(0, std::nullopt, false));
    QVERIFY(view.tabViews()[1]->hasPreviewLook());
    QVERIFY(view.tabViews()[1]->titleLabel()->font().italic());
    QVERIFY(!view.tabViews()[0]->titleLabel()->font().italic());
    QVERIFY(!view.tabViews()[1]->showsModifiedDot());

    m_tabs[1].document()->setIsModified(true);
    view.setInputs(inputs(0, std::nullopt, false));
    QVERIFY(!view.tabViews()[1]->titleLabel()->font().italic());
    QVERIFY(view.tabViews()[1]->showsModifiedDot());
}

void TestWorkspaceTabsView::namesDrawnInEveryScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("preview");
    const QStringList names{u"مقدمه‌ای بر پایگاه داده"_qs, // Persian, with a zero-width non-joiner
                            u"الدليل السريع"_qs,
                            u"מדריך התקנה"_qs,
                            u"はじめにのガイド"_qs,
                            u"安装指南"_qs,
                            u"Руководство пользователя"_qs,
                            u"Notes سریع 2024 über"_qs};
    for (const QString& name : names) {
        QTest::addRow("preview %s", qPrintable(name)) << name << true;
        QTest::addRow("pinned %s", qPrintable(name)) << name << false;
    }
}

namespace {

// The writing system a font is asked for when it draws a character of this script.
std::optional<QFontDatabase::WritingSystem> writingSystem(char32_t ucs4)
{
    switch (QChar::script(ucs4)) {
    case QChar::Script_Latin: return QFontDatabase::Latin;
    case QChar::Script_Arabic: return QFontDatabase::Arabic;
    case QChar::Script_Hebrew: return QFontDatabase::Hebrew;
    case QChar::Script_Cyrillic: return QFontDatabase::Cyrillic;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return QFontDatabase::Japanese;
    case QChar::Script_Han: return QFontDatabase::SimplifiedChinese;
    default: return std::nullopt;
    }
}

} // namespace

// A tab's name is drawn in every script, italic or not: each letter is drawn with a face
// that holds it (asked of the font database for that script), and every script that the
// italic face holds stays italic in a preview tab.
void TestWorkspaceTabsView::namesDrawnInEveryScript()
{
    QFETCH(QString, name);
    QFETCH(bool, preview);
    WorkspaceTabsView::Inputs in;
    in.tabs << WorkspaceTab(QUuid::createUuid(), std::nullopt,
                            std::make_shared<MarkdownDocument>(name, QString(), Timestamp::now()), !preview);
    in.textColor = Qt::black;
    in.backgroundColor = Qt::white;
    in.accentColor = Qt::blue;
    WorkspaceTabsView view;
    view.resize(600, 40);
    view.setInputs(in);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const ScriptFallbackLabel* title = view.tabViews().first()->titleLabel();
    QCOMPARE(title->font().italic(), preview);
    const QString shown = title->text();
    // After the isolates that keep the name's parts in order (LRI) and its own words in
    // their own direction (FSI).
    QVERIFY(shown.startsWith(u"\u2066\u2068"_qs + name));
    QTextLayout laidOut(shown, title->font());
    laidOut.setFormats(title->uprightRuns());
    laidOut.beginLayout();
    laidOut.createLine();
    laidOut.endLayout();
    int letters = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const char32_t ucs4 = shown.at(i).unicode();
        const std::optional<QFontDatabase::WritingSystem> system = writingSystem(ucs4);
        if (!system || !QChar::isLetter(ucs4))
            continue;
        ++letters;
        const QFont drawnWith = title->fontAt(i);
        // The letter as the label lays it out: the face it falls to (the style's own, an
        // upright one, or another family's) has a glyph for it.
        for (const QGlyphRun& run : laidOut.glyphRuns(i, 1)) {
            const QRawFont face = run.rawFont();
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0, qPrintable(u"%1 (U+%2) in %3 %4"_qs.arg(shown.at(i))
                                                    .arg(uint(ucs4), 4, 16, QLatin1Char('0'))
                                                    .arg(face.familyName(), face.styleName())));
        }
        // Italic wherever an italic face holds the letter.
        QFont italic = title->font();
        italic.setItalic(true);
        if (preview && QRawFont::fromFont(italic, *system).supportsCharacter(ucs4))
            QVERIFY2(drawnWith.italic(), qPrintable(shown.mid(i, 1)));
    }
    QVERIFY(letters > 0);
    // The label is as wide as its text drawn so, and paints.
    QVERIFY(title->width() >= title->sizeHint().width());
    QImage drawn(title->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    const_cast<ScriptFallbackLabel*>(title)->render(&drawn);
    bool inked = false;
    for (int y = 0; y < drawn.height() && !inked; ++y)
        for (int x = 0; x < drawn.width() && !inked; ++x)
            inked = qGray(drawn.pixel(x, y)) < 128;
    QVERIFY(inked);
}

void TestWorkspaceTabsView::longNamesAreCutAtTheEndOfTheirWords_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Arabic") << u"ملاحظات الاجتماع الأسبوعي حول خطة التحرير والتنسيق"_qs << true;
    QTest::newRow("Hebrew") << u"סיכום הפגישה השבועית על תוכנית העבודה"_qs << true;
    QTest::newRow("Latin") << u"Notes of the weekly meeting about the editing plan"_qs << false;
}

// A tab wider than the strip: its title is cut at the end of its words, which read in
// their own direction with the ellipsis where the cut is, and its extension stays; the
// tip holds the whole title. With room again, the whole title shows.
void TestWorkspaceTabsView::longNamesAreCutAtTheEndOfTheirWords()
{
    QFETCH(QString, title);
    QFETCH(bool, rightToLeft);
    m_tabs = {WorkspaceTab(QUuid::createUuid(), std::nullopt,
                           std::make_shared<MarkdownDocument>(title, QString(), Timestamp::now()), true)};
    WorkspaceTabsView view;
    view.setInputs(inputs(0, std::nullopt, false));
    view.resize(240, 40);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const WorkspaceTabView* tab = view.tabViews().first();
    const QString whole = IsolatedText::name(title + u".md"_qs);
    QTRY_VERIFY(tab->titleLabel()->text() != whole);
    const QString shown = tab->titleLabel()->text();
    const QString plain = VisualOrder::withoutMarks(shown);
    QVERIFY2(plain.endsWith(u"\u2026.md"_qs), qPrintable(plain));
    const QString kept = plain.chopped(4);
    QVERIFY2(!kept.isEmpty() && title.startsWith(kept), qPrintable(plain));
    QCOMPARE(tab->titleLabel()->toolTip(), whole);
    QVERIFY(tab->sizeHint().width() <= view.width());
    // The words kept, the ellipsis and the extension as they stand from left to right.
    QStringList words = kept.split(u' ', Qt::SkipEmptyParts);
    QStringList seen = words;
    if (rightToLeft)
        std::reverse(seen.begin(), seen.end());
    seen.insert(rightToLeft ? 0 : seen.size(), u"\u2026"_qs);
    seen << u".md"_qs;
    QCOMPARE(VisualOrder::of(shown, words + QStringList{u"\u2026"_qs, u".md"_qs}, Qt::LayoutDirectionAuto,
                             tab->titleLabel()->font()),
             seen);
    view.resize(2400, 40);
    QTRY_COMPARE(tab->titleLabel()->text(), whole);
    QVERIFY(tab->titleLabel()->toolTip().isEmpty());
}

void TestWorkspaceTabsView::clicksSelectCloseAndRename()
{
    WorkspaceTabsView view;
    view.resize(600, 40);
    view.setInputs(inputs(0, std::nullopt, false));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList calls;
    view.onSelect = [&](const WorkspaceTab& tab) { calls << u"select "_qs + tab.document()->title(); };
    view.onClose = [&](const WorkspaceTab& tab) { calls << u"close "_qs + tab.document()->title(); };
    view.onRename = [&](const WorkspaceTab& tab) { calls << u"rename "_qs + tab.document()->title(); };
    WorkspaceTabView* background = view.tabViews()[2];
    QTRY_VERIFY(background->width() > 0);
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(calls, QStringList{u"select C"_qs});
    calls.clear();
    // A double click selects on its first click and then asks to rename.
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseDClick(background, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(calls.startsWith(u"select C"_qs));
    QCOMPARE(calls.last(), u"rename C"_qs);
    calls.clear();
    QTest::mouseClick(view.tabViews()[1]->closeButton(), Qt::LeftButton);
    QCOMPARE(calls, QStringList{u"close B"_qs});
}

struct TestWorkspaceTabsView::LongStrip {
    WorkspaceTabsView view;
    WorkspaceTabsView::Inputs in;

    explicit LongStrip(int count = 16)
    {
        for (int i = 0; i < count; ++i)
            in.tabs << WorkspaceTab(
                QUuid::createUuid(), std::nullopt,
                std::make_shared<MarkdownDocument>(u"Tab %1"_qs.arg(i), QString(), Timestamp::now()), true);
        in.textColor = Qt::black;
        in.backgroundColor = Qt::white;
        in.accentColor = Qt::blue;
        view.resize(300, 40);
        view.show();
    }
    void activate(int index)
    {
        in.activeTabID = in.tabs[index].id();
        view.setInputs(in);
    }
    // Whether the active tab shows whole in the strip.
    bool activeInSight() const { return inSight(view.activeTabView()); }
    // Whether the tab shows whole in the strip, or, wider than the part of the row shown,
    // from its start on.
    bool inSight(const WorkspaceTabView* tab) const
    {
        if (!tab || !tab->isVisible())
            return false;
        const QRect shown(tab->mapTo(view.viewport(), QPoint(0, 0)), tab->size());
        const QRect area = view.viewport()->rect();
        if (shown.width() > area.width())
            return shown.left() == area.left();
        return area.contains(shown);
    }
    int scroll() const { return view.horizontalScrollBar()->value(); }
};

void TestWorkspaceTabsView::activeTabIsScrolledIntoView()
{
    LongStrip strip;
    QVERIFY(QTest::qWaitForWindowExposed(&strip.view));
    strip.activate(0);
    QTRY_VERIFY(strip.activeInSight());
    QCOMPARE(strip.scroll(), 0);
    // A tab opened at the end of a full strip.
    strip.activate(15);
    QTRY_VERIFY(strip.activeInSight());
    QVERIFY(strip.scroll() > 0);
    // One in the middle, and back to the first.
    strip.activate(7);
    QTRY_VERIFY(strip.activeInSight());
    strip.activate(0);
    QTRY_COMPARE(strip.scroll(), 0);
    // A narrower strip keeps it in sight too.
    strip.activate(15);
    QTRY_VERIFY(strip.activeInSight());
    strip.view.resize(160, 40);
    QTRY_VERIFY(strip.activeInSight());
}

void TestWorkspaceTabsView::arrowsReachEveryTab_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("room for a few tabs") << 300;
    QTest::newRow("narrower than a tab") << 80;
}

void TestWorkspaceTabsView::arrowsReachEveryTab()
{
    QFETCH(int, width);
    LongStrip strip(12);
    strip.view.resize(width, 40);
    QVERIFY(QTest::qWaitForWindowExposed(&strip.view));
    strip.activate(0);
    QTRY_VERIFY(strip.activeInSight());
    QToolButton* left = strip.view.scrollLeftButton();
    QToolButton* right = strip.view.scrollRightButton();
    QVERIFY(left->isVisible());
    QVERIFY(right->isVisible());
    // At the start only the right arrow leads anywhere.
    QVERIFY(!left->isEnabled());
    QVERIFY(right->isEnabled());
    // The arrows sit at the strip's ends, beside the tabs shown rather than over them.
    const QRect row = strip.view.viewport()->geometry();
    QVERIFY(left->geometry().right() < row.left());
    QVERIFY(right->geometry().left() > row.right());
    QVERIFY(strip.view.rect().contains(left->geometry()));
    QVERIFY(strip.view.rect().contains(right->geometry()));

    // The right arrow brings every tab into sight in turn and stops at the last.
    QSet<int> reached;
    const auto look = [&] {
        for (int i = 0; i < strip.view.tabViews().size(); ++i)
            if (strip.inSight(strip.view.tabViews()[i]))
                reached.insert(i);
    };
    look();
    for (int clicks = 0; right->isEnabled() && clicks < 50; ++clicks) {
        QTest::mouseClick(right, Qt::LeftButton);
        look();
    }
    QCOMPARE(reached.size(), 12);
    QVERIFY(!right->isEnabled());
    QVERIFY(left->isEnabled());
    QCOMPARE(strip.scroll(), strip.view.horizontalScrollBar()->maximum());
    // The left arrow goes back to the first.
    for (int clicks = 0; left->isEnabled() && clicks < 50; ++clicks)
        QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(strip.scroll(), 0);
    QVERIFY(strip.inSight(strip.view.tabViews().first()));

    // Whichever tab becomes active shows, clear of the arrows.
    for (int i : {11, 0, 6, 10, 1, 5}) {
        strip.activate(i);
        QTRY_VERIFY2(strip.activeInSight(), qPrintable(u"tab %1"_qs.arg(i)));
    }
}

void TestWorkspaceTabsView::arrowsOnlyWhileTabsOverflow()
{
    LongStrip strip(3);
    strip.view.resize(600, 40);
    QVERIFY(QTest::qWaitForWindowExposed(&strip.view));
    strip.activate(2);
    QTRY_VERIFY(strip.activeInSight());
    QVERIFY(!strip.view.scrollLeftButton()->isVisible());
    QVERIFY(!strip.view.scrollRightButton()->isVisible());
    // The tabs have the whole strip.
    QCOMPARE(strip.view.viewport()->width(), 600);
    strip.view.resize(100, 40);
    QTRY_VERIFY(strip.view.scrollRightButton()->isVisible());
    QVERIFY(strip.view.scrollLeftButton()->isVisible());
    QTRY_VERIFY(strip.activeInSight());
    strip.view.resize(600, 40);
    QTRY_VERIFY(!strip.view.scrollRightButton()->isVisible());
    QVERIFY(!strip.view.scrollLeftButton()->isVisible());
    QCOMPARE(strip.view.viewport()->width(), 600);
    QCOMPARE(strip.scroll(), 0);
}

void TestWorkspaceTabsView::wheelScrollsTheStripSideways_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QPoint>("pixels");
    QTest::newRow("vertical wheel") << QPoint(0, -120) << QPoint();
    QTest::newRow("horizontal wheel") << QPoint(-120, 0) << QPoint();
    QTest::newRow("touchpad, vertical") << QPoint(0, -120) << QPoint(0, -30);
}

void TestWorkspaceTabsView::wheelScrollsTheStripSideways()
{
    QFETCH(QPoint, angle);
    QFETCH(QPoint, pixels);
    LongStrip strip;
    QVERIFY(QTest::qWaitForWindowExposed(&strip.view));
    strip.activate(0);
    QTRY_VERIFY(strip.activeInSight());
    QCOMPARE(strip.scroll(), 0);
    const auto turn = [&](int sign) {
        const QPointF at(strip.view.viewport()->rect().center());
        QWheelEvent wheel(at, strip.view.viewport()->mapToGlobal(at), pixels * sign, angle * sign, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip.view.viewport(), &wheel);
    };
    // Turned towards the user: the row moves on to the right.
    turn(1);
    const int moved = strip.scroll();
    QVERIFY(moved > 0);
    // Turned away again: back to the left.
    turn(-1);
    QVERIFY(strip.scroll() < moved);
}

void TestWorkspaceTabsView::aTabWaitingForItsFileSaysItOpens_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown"); // with the name where %1 stands
    QTest::newRow("English") << AppLanguage::en << u"/tmp/b100.md"_qs << u"Opening %1\u2026"_qs;
    QTest::newRow("German, right-to-left name")
        << AppLanguage::de << u"/tmp/\u0627\u0633\u062A\u064A\u0631\u0627\u062F \u0645\u0646 Notion.md"_qs
        << u"%1 wird ge\u00F6ffnet \u2026"_qs;
    QTest::newRow("Russian") << AppLanguage::ru << u"/tmp/\u0417\u0430\u043C\u0435\u0442\u043A\u0430.md"_qs
                             << u"\u041E\u0442\u043A\u0440\u044B\u0442\u0438\u0435 %1\u2026"_qs;
}

// A tab put in front for a file still being read says that it opens, with the file's name
// isolated in its own direction; once the file is in, it shows the note's title.
void TestWorkspaceTabsView::aTabWaitingForItsFileSaysItOpens()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, file);
    QFETCH(QString, shown);
    L10n::setOverrideLanguage(language);
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    m_tabs[2].setOpeningFile(file);
    WorkspaceTabsView view;
    view.setInputs(inputs(2, std::nullopt, false));
    const QString name = file.sliced(5);
    QCOMPARE(view.tabViews()[2]->titleLabel()->text(), shown.arg(IsolatedText::name(name)));
    QVERIFY(view.tabViews()[2]->titleLabel()->text().contains(u"\u2068"_qs + name.chopped(3)));
    m_tabs[2].setOpeningFile(std::nullopt);
    view.setInputs(inputs(2, std::nullopt, false));
    QCOMPARE(titles(view).value(2), u"C"_qs);
}

QUILLMERE_TEST_MAIN(TestWorkspaceTabsView)
} // namespace tst_workspacetabsview
#include "tst_workspacetabsview.moc"
