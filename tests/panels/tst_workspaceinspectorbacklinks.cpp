#include "testregistry.h"
#include "workspaceinspectorfixture.h"

namespace tst_workspaceinspectorbacklinks {

using namespace workspaceinspectorfixture;

// A vault note's backlinks: opening a backlink's note, cards wrapped in their width, and
// long lists laid out in batches as they grow and shrink.
class TestWorkspaceInspectorBacklinks : public WorkspaceInspectorTest {
    Q_OBJECT
private slots:
    void initTestCase() { WorkspaceInspectorTest::initTestCase(); }
    void backlinksOpenTheirNote();
    void backlinkCardsWrapInTheirWidth_data();
    void backlinkCardsWrapInTheirWidth();
    void manyBacklinksAreLaidOutInBatches();
    void backlinkListGrowsAndShrinks_data();
    void backlinkListGrowsAndShrinks();
};

void TestWorkspaceInspectorBacklinks::backlinksOpenTheirNote()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.resize(300, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.noBacklinksLine()->isHidden());
    QVERIFY(view.backlinkList()->isHidden());
    BacklinkItem first{u"a-1"_qs, {u"a"_qs, u"Alpha"_qs, u"alpha.md"_qs, u"/v/alpha.md"_qs}, u"see [[Here]]"_qs, {}};
    BacklinkItem second{u"b-1"_qs, {u"b"_qs, u"Beta"_qs, u"b/beta.md"_qs, u"/v/b/beta.md"_qs}, u"[[Here]]"_qs, {}};
    view.setBacklinks({first, second});
    QVERIFY(view.noBacklinksLine()->isHidden());
    BacklinkList* list = view.backlinkList();
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->backlinks(), (QList<BacklinkItem>{first, second}));
    QCOMPARE(list->titleLinesOf(0), QStringList{u"Alpha"_qs});
    QCOMPARE(list->previewLinesOf(1), QStringList{u"[[Here]]"_qs});
    QList<BacklinkItem> opened;
    view.onOpenBacklink = [&](const BacklinkItem& item) { opened << item; };
    QTRY_VERIFY(list->width() > 10);
    // A card's empty space takes the click; the space between cards does not.
    const QRect card = list->cardRect(1);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(card.right() - 3, card.top() + 3));
    QCOMPARE(opened, QList<BacklinkItem>{second});
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(card.right() - 3, card.top() - BacklinkList::gap / 2));
    QCOMPARE(opened.size(), 1);
    // Pressed on one card and released on another: no click.
    QTest::mousePress(list, Qt::LeftButton, {}, list->cardRect(0).center());
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->cardRect(1).center());
    QCOMPARE(opened.size(), 1);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(0).center());
    QCOMPARE(opened, (QList<BacklinkItem>{second, first}));

    // No backlinks any more: the line that says so instead of the list.
    view.setBacklinks({});
    QVERIFY(!view.noBacklinksLine()->isHidden());
    QVERIFY(list->isHidden());
    QCOMPARE(list->count(), 0);
}

void TestWorkspaceInspectorBacklinks::backlinkCardsWrapInTheirWidth_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("width");
    // The lines expected (-1: more than one, wrapped) and whether the last is cut.
    QTest::addColumn<int>("titleLines");
    QTest::addColumn<bool>("titleCut");
    QTest::addColumn<int>("previewLines");
    QTest::addColumn<bool>("previewCut");
    const QString sentence = u"We agreed on [[Topic]] and the plan for the quarter."_qs;
    const QString paragraph = (u"The review of [[Topic]] went on for an hour, "_qs).repeated(12);
    QTest::newRow("short") << u"Alpha"_qs << u"see [[Topic]]"_qs << 300 << 1 << false << 1 << false;
    QTest::newRow("a sentence in a wide column") << u"Meeting notes"_qs << sentence << 1200 << 1 << false << 1
                                                 << false;
    QTest::newRow("a sentence in a narrow column") << u"Notes"_qs << sentence << 120 << 1 << false << 2
                                                   << true;
    QTest::newRow("a paragraph of a preview") << u"Review"_qs << paragraph << 300 << 1 << false << 2 << true;
    QTest::newRow("a title of words") << u"Minutes of the quarterly review board with every member present"_qs
                                      << paragraph << 200 << -1 << false << 2 << true;
    QTest::newRow("a title of one long word")
        << u"Weekly-status-report-of-the-customer-success-team-for-the-enterprise-accounts"_qs << paragraph << 200
        << -1 << false << 2 << true;
    QTest::newRow("a title past eight lines") << (u"word "_qs).repeated(200).trimmed() << paragraph << 200 << 8
                                              << true << 2 << true;
    QTest::newRow("no preview") << u"Alpha"_qs << QString() << 300 << 1 << false << 0 << false;
    QTest::newRow("right to left, emoji and combining marks")
        << u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \U0001F469\u200D\U0001F4BB e\u0301te\u0301"_qs
        << u"\u0645\u0631\u062D\u0628\u0627 [[Topic]] \U0001F44D\U0001F3FD"_qs << 300 << 1 << false << 1 << false;
}

// Each card draws its title and preview inside the list's width, on at most eight and
// two lines, the last cut with an ellipsis only when the text goes on; cards follow one
// another a gap, a divider and a gap apart, each as high as its lines.
void TestWorkspaceInspectorBacklinks::backlinkCardsWrapInTheirWidth()
{
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(int, width);
    QFETCH(int, titleLines);
    QFETCH(bool, titleCut);
    QFETCH(int, previewLines);
    QFETCH(bool, previewCut);
    TemplateColors colors;
    colors.text = u"#202020"_qs;
    colors.background = u"#FFFFFF"_qs;
    WorkspaceInspectorView view(colors);
    view.resize(width + 24, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const BacklinkItem other{u"o-1"_qs, {u"o"_qs, u"Other"_qs, u"o.md"_qs, u"/v/o.md"_qs}, u"[[Topic]]"_qs, {}};
    const BacklinkItem item{u"t-1"_qs, {u"t"_qs, title, u"t.md"_qs, u"/v/t.md"_qs}, preview, {}};
    view.setBacklinks({other, item, other});
    BacklinkList* list = view.backlinkList();
    QTRY_COMPARE(list->width(), width);
    QTRY_COMPARE(list->laidOutCount(), 3);

    const auto check = [&](const QStringList& lines, const QString& text, const QFont& font, int expected,
                           bool cut, int most) {
        if (expected >= 0)
            QCOMPARE(lines.size(), expected);
        else
            QVERIFY2(lines.size() > 1 && lines.size() <= most, qPrintable(lines.join(u'|')));
        const QFontMetrics metrics(font);
        // The blank a line breaks at takes no room.
        for (QString line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        }
        // The lines give the text in order, without its blanks at the breaks; a cut text's
        // last line ends in an ellipsis.
        QString joined = lines.join(QString());
        QCOMPARE(joined.endsWith(QChar(0x2026)), cut);
        if (cut)
            joined.chop(1);
        QString whole = text;
        whole.remove(u' ');
        joined.remove(u' ');
        if (cut)
            QVERIFY2(whole.startsWith(joined) && joined.size() < whole.size(), qPrintable(joined));
        else
            QCOMPARE(joined, whole);
    };
    const QStringList titleShown = list->titleLinesOf(1);
    const QStringList previewShown = list->previewLinesOf(1);
    check(titleShown, title, list->titleFont(), titleLines, titleCut, BacklinkList::titleLines);
    if (QTest::currentTestFailed())
        return;
    check(previewShown, preview, list->previewFont(), previewLines, previewCut, BacklinkList::previewLines);
    if (QTest::currentTestFailed())
        return;

    // Heights: a line of each at least.
    const int titleHeight = QFontMetrics(list->titleFont()).lineSpacing();
    const int previewHeight = QFontMetrics(list->previewFont()).lineSpacing();
    const auto heightOf = [&](qsizetype titleCount, qsizetype previewCount) {
        return int(std::max<qsizetype>(1, titleCount)) * titleHeight + BacklinkList::titleGap
            + int(std::max<qsizetype>(1, previewCount)) * previewHeight;
    };
    QCOMPARE(list->cardRect(1).height(), heightOf(titleShown.size(), previewShown.size()));
    QCOMPARE(list->cardRect(0).height(), heightOf(1, 1));
    QCOMPARE(list->cardRect(0).top(), 0);
    for (int i = 1; i < 3; ++i)
        QCOMPARE(list->cardRect(i).top(), list->cardRect(i - 1).bottom() + 1 + 2 * BacklinkList::gap + 1);
    QCOMPARE(list->cardRect(1).width(), width);
    // The last card's divider closes the list.
    QCOMPARE(list->heightForWidth(width), list->cardRect(2).bottom() + 1 + BacklinkList::gap + 1);
    // Drawn: the title's first line in its colour somewhere in the card's first line.
    QImage image(list->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    list->render(&image);
    const QRect firstLine(0, list->cardRect(1).top(), width, titleHeight);
    bool inked = false;
    for (int y = firstLine.top(); y <= firstLine.bottom() && !inked; ++y)
        for (int x = 0; x < width && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(inked);
}

// A note of hundreds of backlinks: the cards are laid out a batch at a time, those in
// sight first, the event loop answering in between; each card's texts are laid out once
// per width, whatever the layouts ask, and the last card opens its note.
void TestWorkspaceInspectorBacklinks::manyBacklinksAreLaidOutInBatches()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new WorkspaceInspectorView(TemplateColors{});
    area.setWidget(view);
    area.resize(320, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QList<BacklinkItem> items;
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        const QString name = u"Note %1"_qs.arg(i) + (i % 7 == 0 ? u" with a name long enough to wrap in the column"_qs
                                                                : QString());
        items.append(BacklinkItem{name + u"-1"_qs,
                                  {name, name, name + u".md"_qs, u"/v/"_qs + name + u".md"_qs},
                                  u"Line %1 that links to [[Topic]] among other words"_qs.arg(i),
                                  {}});
    }
    BacklinkList* list = view->backlinkList();
    QList<BacklinkItem> opened;
    view->onOpenBacklink = [&](const BacklinkItem& item) { opened << item; };
    view->setBacklinks(items);
    // The first batch is laid out at once: the cards in sight are right when first drawn.
    const qsizetype first = list->laidOutCount();
    QVERIFY(first > 0);
    QVERIFY(first <= 2 * BacklinkList::batchSize);
    qsizetype seenByTimer = -1;
    QTimer::singleShot(0, &area, [&] { seenByTimer = list->laidOutCount(); });
    QTRY_VERIFY(seenByTimer >= 0);
    QVERIFY2(seenByTimer < count, qPrintable(QString::number(seenByTimer)));
    QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
    QTRY_COMPARE(list->height(), list->cardRect(count - 1).bottom() + 1 + BacklinkList::gap + 1);

    // Every card's two texts once at this width, however often heights are asked and
    // the cards drawn.
    const qsizetype layouts = list->textLayoutCount();
    QVERIFY(layouts <= 2 * qsizetype(count) * 2);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->heightForWidth(list->width()), list->height());
        list->updateGeometry();
        view->layout()->invalidate();
        view->layout()->activate();
        QCoreApplication::processEvents();
        list->repaint();
    }
    QCOMPARE(list->textLayoutCount(), layouts);
    // A new width lays each out once more.
    area.resize(260, 600);
    QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
    QTRY_VERIFY(list->width() < 320 - 24);
    QTRY_COMPARE(list->textLayoutCount(), layouts + 2 * count);
    QCOMPARE(list->textLayoutCount(), layouts + 2 * count);

    // The last card, scrolled into sight, opens its note.
    const QRect last = list->cardRect(count - 1);
    const QPoint inView = list->mapTo(view, last.center());
    area.ensureVisible(inView.x(), inView.y(), 0, last.height());
    QVERIFY(!list->visibleRegion().intersected(last).isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, last.center());
    QCOMPARE(opened, QList<BacklinkItem>{items.last()});
}

void TestWorkspaceInspectorBacklinks::backlinkListGrowsAndShrinks_data()
{
    QTest::addColumn<QList<int>>("counts");
    // The list on its own, shown while it has no cards; else in the inspector, which
    // hides it while there are none.
    QTest::addColumn<bool>("alone");
    QTest::newRow("3, 200, 0, 5 in the inspector") << QList<int>{3, 200, 0, 5} << false;
    QTest::newRow("200, 3, 200 in the inspector") << QList<int>{200, 3, 200} << false;
    QTest::newRow("shown empty, then 5") << QList<int>{0, 5} << true;
    QTest::newRow("shown empty, then 200, then 3, then none") << QList<int>{0, 200, 3, 0} << true;
}

// The same list given more cards, fewer, none and some again: every card in its place,
// one after the other, the list as high as they are, and the last one opening its note.
void TestWorkspaceInspectorBacklinks::backlinkListGrowsAndShrinks()
{
    QFETCH(QList<int>, counts);
    QFETCH(bool, alone);
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WorkspaceInspectorView* view = nullptr;
    BacklinkList* list = nullptr;
    if (alone) {
        list = new BacklinkList(TemplateColors{});
        area.setWidget(list);
    } else {
        view = new WorkspaceInspectorView(TemplateColors{});
        area.setWidget(view);
        list = view->backlinkList();
    }
    QList<BacklinkItem> opened;
    const auto onOpen = [&](const BacklinkItem& item) { opened << item; };
    if (view)
        view->onOpenBacklink = onOpen;
    else
        list->onOpen = onOpen;
    area.resize(320, 500);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Short titles and previews: one line each.
    const int cardHeight = QFontMetrics(list->titleFont()).lineSpacing() + BacklinkList::titleGap
        + QFontMetrics(list->previewFont()).lineSpacing();
    const int pitch = cardHeight + 2 * BacklinkList::gap + 1;
    for (const int count : counts) {
        QList<BacklinkItem> items;
        for (int i = 0; i < count; ++i)
            items.append(BacklinkItem{u"n%1-1"_qs.arg(i),
                                      {u"n%1"_qs.arg(i), u"Note %1"_qs.arg(i), u"n%1.md"_qs.arg(i),
                                       u"/v/n%1.md"_qs.arg(i)},
                                      u"see [[Topic]] %1"_qs.arg(i),
                                      {}});
        if (view)
            view->setBacklinks(items);
        else
            list->setBacklinks(items);
        QCOMPARE(list->count(), qsizetype(count));
        if (view)
            QCOMPARE(list->isHidden(), count == 0);
        if (count == 0) {
            QCOMPARE(list->cardAt(QPoint(10, 10)), qsizetype(-1));
            QCOMPARE(list->cardRect(0), QRect());
            if (alone)
                QTRY_COMPARE(list->height(), area.viewport()->height());
            continue;
        }
        QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
        QTRY_COMPARE(list->height(), std::max(count * pitch - BacklinkList::gap, alone ? area.viewport()->height() : 0));
        QCOMPARE(list->heightForWidth(list->width()), count * pitch - BacklinkList::gap);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(list->cardRect(i), QRect(0, i * pitch, list->width(), cardHeight));
            QCOMPARE(list->titleLinesOf(i), QStringList{u"Note %1"_qs.arg(i)});
            QCOMPARE(list->cardAt(QPoint(5, i * pitch + 2)), qsizetype(i));
        }
        QCOMPARE(list->cardRect(count), QRect());
        // Drawn whole, every card.
        QImage image(list->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        list->render(&image);
        // The last card, scrolled into sight, opens its note.
        opened.clear();
        const QRect last = list->cardRect(count - 1);
        area.ensureVisible(0, list->mapTo(area.widget(), last.center()).y(), 0, last.height());
        QVERIFY(!list->visibleRegion().intersected(last).isEmpty());
        QTest::mouseClick(list, Qt::LeftButton, {}, last.center());
        QCOMPARE(opened, QList<BacklinkItem>{items.last()});
    }
}

QUILLMERE_TEST_MAIN(TestWorkspaceInspectorBacklinks)
} // namespace tst_workspaceinspectorbacklinks
#include "tst_workspaceinspectorbacklinks.moc"
