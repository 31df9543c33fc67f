/*
 * Feeds RightInspectorPanel a document and an InspectorPanelInputs, then reads the rows it builds
 * or clicks them, and compares texts, tooltips, clipboard contents or recorded callback calls. The
 * panel gets its document first, then its inputs, and callbacks are in place before the clicks
 * that need them. Expected rows are either written by hand or produced by the program's own
 * parsers and extractors from a small note. The clipboard and the interface language outlive a
 * single test, so tests set a known start value or restore it.
 */
#include "rightinspectorfixture.h"
#include "testregistry.h"

namespace tst_rightinspectorrows {

using namespace rightinspectorfixture;

// The right inspector's rows: meta rows and long lists, what marker and workflow rows do
// when clicked, their texts, and controls left without callbacks.
class TestRightInspectorRows : public RightInspectorTest {
    Q_OBJECT
private slots:
    // Qt Test calls the slot of this name once before the first test function. Hiding the base
    // function here means the shared setup runs only through this forwarding call.
    void initTestCase() { RightInspectorTest::initTestCase(); }
    void metaRowsAreSortedAndCopyTheirValue();
    // Qt Test pairs functions by the _data suffix: this one fills a table, and the test of the
    // same name then runs once per table row.
    void largeListsBuildBoundedRows_data();
    void largeListsBuildBoundedRows();
    void markerClickActions_data();
    void markerClickActions();
    void markerRowsTooltipsAndWarnings();
    void workflowRowClicks();
    void workflowNamesReadInTheInterfaceLanguage_data();
    void workflowNamesReadInTheInterfaceLanguage();
    void absentCallbacksLeaveTheControls();
};

void TestRightInspectorRows::metaRowsAreSortedAndCopyTheirValue()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.metaEndBlockFields = {{u"template"_qs, u"recipe"_qs},
                             {u"last_updated"_qs, u"2024-05-01"_qs},
                             {u"Status"_qs, u""_qs},
                             {u"a"_qs, u"first"_qs}};
    panel.setInputs(in);
    panel.resize(320, 800);
    panel.show();
    // The rows need their real geometry before the clicks below, which are placed by row width.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    MetaBlockSection* section = panel.metaBlockSection();
    QVERIFY(section);
    // Plain character order puts capitals before small letters, so Status comes first although it
    // was given third. An order that ignores case would give a, last_updated, Status, template.
    QCOMPARE(section->keys(), QStringList({u"Status"_qs, u"a"_qs, u"last_updated"_qs, u"template"_qs}));
    QCOMPARE(section->rows()[0]->toolTip(), L10n::f(u"Klicken zum Kopieren"_qs));

    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known start value, so that text left on the clipboard earlier cannot make the next
    // comparison pass.
    clipboard->setText(u"before"_qs);
    // Row 3 is template after sorting. The click lands two pixels from the right edge, so the
    // whole width of the row has to react, not just its text.
    QTest::mouseClick(section->rows()[3], Qt::LeftButton, {}, QPoint(section->rows()[3]->width() - 2, 4));
    QCOMPARE(clipboard->text(), u"recipe"_qs);
    // An empty value replaces what was there.
    QTest::mouseClick(section->rows()[0], Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(clipboard->text(), u""_qs);
}

void TestRightInspectorRows::largeListsBuildBoundedRows_data()
{
    QTest::addColumn<int>("metaFields");
    QTest::addColumn<int>("valueLength");
    QTest::addColumn<int>("properties");
    QTest::newRow("a meta block of 20,000 fields") << 20000 << 8 << 0;
    QTest::newRow("a meta block of 100,000 fields") << 100000 << 4 << 0;
    QTest::newRow("one meta value of 5 MB") << 1 << 5 * 1024 * 1024 << 0;
    // The boundary case: exactly maxRows fields must all be shown, with no extra row. The cast is
    // needed because Qt Test checks that each value has the type of its column, here int.
    QTest::newRow("as many fields as rows") << int(InspectorRowLimit::maxRows) << 4 << 0;
    QTest::newRow("5,000 properties") << 0 << 0 << 5000;
    QTest::newRow("as many properties as rows") << 0 << 0 << int(InspectorRowLimit::maxRows);
}

// Each data row fills either the meta block or the properties, not both. The checks at the end
// rely on that: the jumps list is shared by both branches and expected to hold a single line
// number.
void TestRightInspectorRows::largeListsBuildBoundedRows()
{
    // Rows for the first fields or properties only; one more row counts the rest and
    // leads to them in the text. A value of megabytes is shown cut, copied whole.
    QFETCH(int, metaFields);
    QFETCH(int, valueLength);
    QFETCH(int, properties);
    QString text;
    if (properties > 0) {
        text += u"---\n"_qs;
        for (int i = 0; i < properties; ++i)
            text += u"p%1: v\n"_qs.arg(i, 6, 10, QChar(u'0'));
        text += u"---\n"_qs;
    }
    text += u"# Note\n\nBody\n\n"_qs;
    const int blockLine = int(text.count(u'\n')) + 1;
    const QString longValue(valueLength, u'x');
    if (metaFields > 0) {
        text += u"<!-- quillmere::meta\n"_qs;
        // Six digits with leading zeros make text order equal to number order: k000002 sorts
        // before k000010, where k2 would sort after k10. The largest index here is 99999, so the
        // width suffices.
        for (int i = 0; i < metaFields; ++i)
            text += u"k%1: "_qs.arg(i, 6, 10, QChar(u'0')) + longValue + u'\n';
        text += u"-->\n"_qs;
    }
    RightInspectorPanel panel;
    const auto doc = document(text);
    panel.setDocument(doc);
    QList<int> jumps;
    panel.actions.onJumpToWorkflowLine = [&](const InspectorPanelActions::Document& shown, int line) {
        // A failed QCOMPARE returns from the lambda only. The test goes on, but the line is not
        // recorded and the later comparison of jumps fails too.
        QCOMPARE(shown, doc);
        jumps << line;
    };
    InspectorPanelInputs in = inputs();
    in.metaEndBlockFields = MetaEndBlockReplacer::parseAllFields(text);
    // Checks the parser before the panel is involved, so a wrong row count further down points to
    // the panel and not to the input.
    QCOMPARE(in.metaEndBlockFields.size(), metaFields);
    in.hasVaultContext = properties > 0;
    in.properties = Frontmatter::parsedProperties(text);
    QCOMPARE(in.properties.size(), properties);
    panel.setInputs(in);
    panel.resize(320, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    const qsizetype limit = InspectorRowLimit::maxRows;
    // The number of entries left out, for example 20000 minus maxRows. For lists within the limit
    // it is zero or negative, and the text is not used.
    const QString more = L10n::f(u"inspector.more_rows"_qs, {qint64(std::max(metaFields, properties) - limit)});
    const auto moreText = [](ClickableRow* row) { return row->findChild<QLabel*>()->text(); };
    if (metaFields > 0) {
        MetaBlockSection* section = panel.metaBlockSection();
        QVERIFY(section);
        QCOMPARE(section->rows().size(), std::min<qsizetype>(metaFields, limit));
        QCOMPARE(section->keys().first(), u"k000000"_qs);
        // The last key must be the row count minus one, which shows that the rows are the first
        // fields without gaps and not some other selection.
        QCOMPARE(section->keys().last(), u"k%1"_qs.arg(section->rows().size() - 1, 6, 10, QChar(u'0')));
        if (metaFields > limit) {
            QVERIFY(section->moreRow());
            QCOMPARE(moreText(section->moreRow()), more);
            section->moreRow()->click();
            QCOMPARE(jumps, QList<int>{blockLine});
        } else {
            QVERIFY(!section->moreRow());
        }
        const QList<ElidingLabel*> values = section->rows().first()->findChildren<ElidingLabel*>(u"value"_qs);
        QCOMPARE(values.size(), 1);
        // The shown text may be one character longer than the limit. For the 5 MB value this
        // proves the label holds a shortened text and not the whole value.
        QVERIFY(values.first()->text().size() <= InspectorRowLimit::maxShownCharacters + 1);
        QClipboard* clipboard = QGuiApplication::clipboard();
        section->rows().first()->click();
        // The copy must have the full length, 5242880 characters in the longest case, so it cannot
        // come from the shortened label.
        QCOMPARE(clipboard->text().size(), valueLength);
    }
    if (properties > 0) {
        WorkspaceInspectorView* view = panel.workspaceInspector();
        QCOMPARE(view->propertyRowCount(), std::min<qsizetype>(properties, limit));
        QVERIFY(view->valueField(u"p000000"_qs));
        // Indexes start at 0, so the property numbered limit is the first one without a row.
        QVERIFY(!view->valueField(u"p%1"_qs.arg(limit, 6, 10, QChar(u'0'))));
        if (properties > limit) {
            QVERIFY(view->morePropertiesRow());
            QCOMPARE(moreText(view->morePropertiesRow()), more);
            view->morePropertiesRow()->click();
            QCOMPARE(jumps, QList<int>{1});
        } else {
            QVERIFY(!view->morePropertiesRow());
        }
        // The same properties again change no row.
        view->setProperties(in.properties);
        QCOMPARE(view->propertyRowCount(), std::min<qsizetype>(properties, limit));
    }
}

void TestRightInspectorRows::markerClickActions_data()
{
    QTest::addColumn<MarkerKind>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("hint");
    // The kinds whose section shows a hint. This is not the same set as the kinds with an action
    // of their own: scene and tool are listed here but still jump on a click.
    const QSet<MarkerKind> hinted{MarkerKind::scene,   MarkerKind::character, MarkerKind::ingredient, MarkerKind::tier,
                                  MarkerKind::task,    MarkerKind::taskDone,  MarkerKind::tool,       MarkerKind::host,
                                  MarkerKind::speaker, MarkerKind::party};
    // A guard for new kinds: without it, the default branch below would quietly expect a jump from
    // them. Whoever adds a kind has to decide its action and hint here, then raise the number.
    QCOMPARE(allCases<MarkerKind>().size(), 37);
    for (const MarkerKind kind : allCases<MarkerKind>()) {
        QString action = u"jump"_qs;
        switch (kind) {
        case MarkerKind::character:
        case MarkerKind::host:
        case MarkerKind::speaker:
        case MarkerKind::party: action = u"rename"_qs; break;
        case MarkerKind::task:
        case MarkerKind::taskDone: action = u"toggle"_qs; break;
        case MarkerKind::tier: action = u"pricing"_qs; break;
        case MarkerKind::ingredient: action = u"scale"_qs; break;
        default: break;
        }
        QTest::newRow(qPrintable(rawValue(kind))) << kind << action << hinted.contains(kind);
    }
}

// Runs once per marker kind. Every callback is wired up and records its call, so a click that
// triggers the wrong action, or an additional one, shows in the list as well.
void TestRightInspectorRows::markerClickActions()
{
    QFETCH(bool, hint);
    QFETCH(MarkerKind, kind);
    QFETCH(QString, action);
    RightInspectorPanel panel;
    auto doc = document(u"x"_qs);
    panel.setDocument(doc);
    InspectorPanelInputs in = inputs();
    // One item with a line and one without. Jump and toggle need a line, so only BOB can trigger
    // them; rename, pricing and scale do not, so both rows must.
    in.markerGroups = {
        {kind,
         MarkerKinds::displayName(kind),
         {WorkflowItem::make(u"BOB"_qs, std::nullopt, 7, WorkflowItemStatus::neutral, kind),
          WorkflowItem::make(u"ANN"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::neutral, kind)}}};
    panel.setInputs(in);
    panel.resize(320, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList calls;
    const auto same = [&](const std::shared_ptr<MarkdownDocument>& d) { QCOMPARE(d, doc); };
    // The callbacks are assigned after the panel has its inputs and is on screen, so the rows must
    // look them up at the time of the click.
    panel.actions.onJumpToWorkflowLine = [&](const auto& d, int line) {
        same(d);
        calls << QStringLiteral("jump %1").arg(line);
    };
    panel.actions.onBulkRename = [&](const auto& d, MarkerKind k, const QString& label) {
        same(d);
        QCOMPARE(k, kind);
        calls << u"rename "_qs + label;
    };
    panel.actions.onToggleMarker = [&](const auto& d, MarkerKind k, int line) {
        same(d);
        QCOMPARE(k, kind);
        calls << QStringLiteral("toggle %1").arg(line);
    };
    panel.actions.onOpenPricingBuilder = [&](const auto& d) {
        same(d);
        calls << u"pricing"_qs;
    };
    panel.actions.onScaleIngredients = [&](const auto& d) {
        same(d);
        calls << u"scale"_qs;
    };
    // value(0) gives a null pointer for an empty list, so a missing section fails the check below
    // instead of reading past the end.
    MarkerSection* section = panel.markerSections().value(0);
    QVERIFY(section);
    QCOMPARE(section->showsActionHint(), hint);
    QCOMPARE(bool(section->findChild<QLabel*>(u"hint"_qs)), section->showsActionHint());
    for (InspectorItemRow* row : section->rows())
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, 3));
    // For kind task the list is "toggle 7" alone; for character it is "rename BOB", "rename ANN".
    // The second also shows that rows keep the order of the items and are not sorted by name.
    QStringList expected;
    if (action == u"jump")
        expected = {u"jump 7"_qs};
    else if (action == u"toggle")
        expected = {u"toggle 7"_qs};
    else if (action == u"rename")
        expected = {u"rename BOB"_qs, u"rename ANN"_qs};
    else
        expected = {action, action};
    QCOMPARE(calls, expected);
}

void TestRightInspectorRows::markerRowsTooltipsAndWarnings()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.markerGroups = {{MarkerKind::risk,
                        u"marker.risk"_qs,
                        {WorkflowItem::make(u"Fire"_qs, u"high"_qs, 12, WorkflowItemStatus::warning),
                         WorkflowItem::make(u"Flood"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::error)}}};
    in.workflowTitle = u"workflow.saas.completeness"_qs;
    panel.setInputs(in);
    // The panel is not shown in this test, so the rows have to exist as soon as setInputs returns.
    const QList<InspectorItemRow*> rows = panel.markerSections()[0]->rows();
    QCOMPARE(rows[0]->toolTip(), L10n::f(u"Springen zu Zeile %lld"_qs, {qint64(12)}));
    // The comparison above would also pass if both sides kept the bare placeholder. This one
    // proves that the line number was filled in.
    QVERIFY(rows[0]->toolTip().endsWith(u" 12"_qs));
    QVERIFY(rows[0]->showsWarningSign());
    QCOMPARE(rows[0]->detail()->text(), u"high"_qs);
    QCOMPARE(rows[1]->toolTip(), QString());
    // The sign belongs to the warning status alone; an error row goes without it. An item without
    // a line also has no tooltip, and one without a detail has no detail label, hence the null
    // check.
    QVERIFY(!rows[1]->showsWarningSign());
    QVERIFY(!rows[1]->detail());

    // Workflow rows never show the sign and have no tooltip.
    in.markerGroups.clear();
    in.workflowItems = {WorkflowItem::make(u"Pricing"_qs, std::nullopt, 4, WorkflowItemStatus::warning)};
    panel.setInputs(in);
    QVERIFY(!panel.workflowSection()->rows()[0]->showsWarningSign());
    QCOMPARE(panel.workflowSection()->rows()[0]->toolTip(), QString());
}

void TestRightInspectorRows::workflowRowClicks()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    in.workflowItems = {WorkflowItem::make(u"Flour"_qs, u"200 g"_qs, 5, WorkflowItemStatus::success),
                        WorkflowItem::make(u"Total"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::neutral)};
    panel.setInputs(in);
    QList<int> lines;
    panel.actions.onJumpToWorkflowLine = [&](const auto&, int line) { lines << line; };
    for (InspectorItemRow* row : panel.workflowSection()->rows())
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 1, 2));
    QCOMPARE(lines, QList<int>{5});
}

void TestRightInspectorRows::workflowNamesReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QStringList>("rows"); // "label | detail" of the canvas's first, third and last rows
    QTest::addColumn<QString>("toolDetail"); // the detail of a bullet under "## Tools"
    QTest::newRow("en") << AppLanguage::en
                        << QStringList{u"Customer Segments | 3"_qs, u"Channels | 1"_qs, u"Cost Structure | empty"_qs}
                        << u"Tools"_qs;
    QTest::newRow("de, the canvas's own words") << AppLanguage::de
                        << QStringList{u"Kundensegmente | 3"_qs, u"Kanäle | 1"_qs, u"Kostenstruktur | leer"_qs}
                        << u"Werkzeuge"_qs;
    QTest::newRow("ru") << AppLanguage::ru
                        << QStringList{u"Сегменты клиентов | 3"_qs, u"Каналы | 1"_qs, u"Структура издержек | пусто"_qs}
                        << u"Инструменты"_qs;
    QTest::newRow("fr") << AppLanguage::fr
                        << QStringList{u"Segments de clientèle | 3"_qs, u"Canaux | 1"_qs, u"Structure de coûts | vide"_qs}
                        << u"Outils"_qs;
}

// The fixed names of a template's workflow rows (its blocks and sections, "empty") read
// in the interface's language, and follow it when it changes; what the rows take from
// the note (a bullet, a count) stays as written.
void TestRightInspectorRows::workflowNamesReadInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QStringList, rows);
    QFETCH(QString, toolDetail);
    // The language override is global. The guard resets it even when a failed check returns early;
    // otherwise the next data row would start in the wrong language and fail its first comparison,
    // which expects English.
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    const QString canvas = u"## Kundensegmente\n- a\n- b\n- c\n## Kanäle\n- d\n"_qs;
    const QList<WorkflowItem> items = BMCBlockStatusWorkflow().extract(canvas);
    // The canvas has two headings, yet nine items come out: blocks missing from the note get a row
    // too, marked as empty. The last row tests that case.
    QCOMPARE(items.size(), 9);
    QCOMPARE(items[8].detail(), std::optional<QString>(u"leer"_qs)); // the row as the extractor makes it

    RightInspectorPanel panel;
    panel.setDocument(document(canvas, u"business-model-canvas"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.bmc.blocks"_qs;
    in.workflowItems = items;
    panel.setInputs(in);
    // Fetches the row afresh on each call, so no pointer is kept across a language change or a
    // second setInputs, either of which may replace the rows.
    const auto shown = [&panel](qsizetype row) {
        InspectorItemRow* item = panel.workflowSection()->rows().at(row);
        return item->label()->text() + u" | "_qs + (item->detail() ? item->detail()->text() : QString());
    };
    // The note's heading is German, but the name shown is English. The 3 is the count of bullets
    // a, b and c.
    QCOMPARE(shown(0), u"Customer Segments | 3"_qs);
    // setInputs is not called again before the next check, so rows already built must take up the
    // new language by themselves.
    L10n::setOverrideLanguage(language);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the list at its commas into more macro arguments.
    QCOMPARE((QStringList{shown(0), shown(2), shown(8)}), rows);

    const QString briefing = u"## Tools\n- Search the web\n"_qs;
    in.workflowTitle = u"workflow.aiagent.tools"_qs;
    in.workflowItems = AIAgentBriefingToolsWorkflow().extract(briefing);
    // Here the language is already switched when the rows arrive, the opposite order to the check
    // above. The bullet's text stays in English while the section name in its detail is
    // translated.
    panel.setInputs(in);
    QCOMPARE(shown(0), u"Search the web | "_qs + toolDetail);
}

// No member of panel.actions is assigned, so the clicks below meet unset callbacks. There is
// nothing to compare afterwards; the test passes if the clicks return normally.
void TestRightInspectorRows::absentCallbacksLeaveTheControls()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs, u"podcast-episode"_qs));
    InspectorPanelInputs in = inputs();
    in.markerGroups = {{MarkerKind::tier,
                        u"marker.tier"_qs,
                        {WorkflowItem::make(u"Pro"_qs, std::nullopt, 3, WorkflowItemStatus::neutral)}}};
    in.activeMirrorWorkspaceName = u"Team"_qs;
    panel.setInputs(in);
    // The panel itself is never shown, so isVisible() would be false. isVisibleTo asks whether the
    // button would appear if the panel did.
    QVERIFY(panel.aiSkillSection()->button()->isVisibleTo(&panel));
    panel.aiSkillSection()->button()->click();
    panel.markerSections()[0]->rows()[0]->click();
    panel.platformSection()->syncButton()->click();
    panel.platformSection()->unbindButton()->click();
}

QUILLMERE_TEST_MAIN(TestRightInspectorRows)
} // namespace tst_rightinspectorrows
#include "tst_rightinspectorrows.moc"
