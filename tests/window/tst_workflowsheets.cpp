/*
 * Tests the text transforms behind the workflow sheets, then the sheets alone, then both joined in
 * a window. The data-driven tests feed strings through the pure transforms and compare whole
 * results, so an unwanted change elsewhere in the text fails too. The sheet tests drive widgets
 * directly and collect what the confirm callback receives. In the window tests a presenter
 * callback takes the place of a shown dialog: it operates the sheet, returns its result, and the
 * test then reads the document text and its modified and dirty flags.
 */
#include <QTest>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "documents/markerlineextractor.h"
#include "panels/rightinspectorpanel.h"
#include "settings/appsettings.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/inspectorwiring.h"
#include "templates/themedinputsheet.h"
#include "templates/workflowdocumenttransforms.h"
#include "templates/workflowpricingtiersheet.h"
#include "templates/workflowscalesheet.h"

#include "windowfixture.h"

namespace tst_workflowsheets {

// The workflow sheets the inspector opens (marker rename, scale, pricing tiers), the
// document edits their answers make, and the window that joins the two.
class TestWorkflowSheets : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so the isolation is in place before the sheet
    // tests read the shared settings.
    void initTestCase() { TestEnvironment::isolate(); }

    void bulkRename_data();
    void bulkRename();
    void scaling_data();
    void scaling();
    void pricingTiers_data();
    void pricingTiers();
    void toggling_data();
    void toggling();
    void togglingFindsTheInspectorsLine_data();
    void togglingFindsTheInspectorsLine();

    void scaleSheetPresetsAndField();
    void pricingSheetHandsOnEveryRow();

    void windowBulkRenameEditsTheDocument_data();
    void windowBulkRenameEditsTheDocument();
    void windowScaleAndPricingEditTheDocument();
    void windowToggleFromTheInspector();
};

namespace {

// The dash between name and price in a TIER line, kept apart so the expected strings below can
// splice it in.
const QString em = u"\u2014"_qs;

// These rows must equal the ones a new pricing sheet starts with, since
// pricingSheetHandsOnEveryRow compares the two. A changed default in the sheet needs the same
// change here and in the expected block of pricingTiers_data.
QList<PricingTier> defaultTiers()
{
    return {{u"Free"_qs, u"0 \u20ac/Mt"_qs, {u"1 Workspace"_qs, u"Basic-Templates"_qs}},
            {u"Plus"_qs, u"9 \u20ac/Mt"_qs, {u"Alles aus Free"_qs, u"10 Workspaces"_qs, u"AI-Autocomplete"_qs}},
            {u"Pro"_qs,
             u"29 \u20ac/Mt"_qs,
             {u"Alles aus Plus"_qs, u"Unlimited Workspaces"_qs, u"Mirror-Sync"_qs, u"Priority-Support"_qs}}};
}

} // namespace

void TestWorkflowSheets::bulkRename_data()
{
    QTest::addColumn<MarkerKind>("kind");
    QTest::addColumn<QString>("oldLabel");
    QTest::addColumn<QString>("newLabel");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const auto c = MarkerKind::character;
    QTest::newRow("marker line") << c << u"Anna"_qs << u"Maria"_qs << u"CHAR: Anna"_qs << u"CHAR: Maria"_qs;
    // On a renamed marker line the indentation survives but the two trailing blanks go.
    QTest::newRow("indented, trailing blanks")
        << c << u"Anna"_qs << u"Maria"_qs << u"\tCHAR: Anna  "_qs << u"\tCHAR: Maria"_qs;
    // The label on the line is longer than the old one, yet the word Anna inside it is still
    // replaced.
    QTest::newRow("longer label") << c << u"Anna"_qs << u"Maria"_qs << u"CHAR: Anna Bell"_qs << u"CHAR: Maria Bell"_qs;
    // A digit or an apostrophe ends a word here, so Anna2 becomes Maria2. A regular expression's
    // \b would not do, as it counts digits as word characters.
    QTest::newRow("digits and punctuation bound words")
        << c << u"Anna"_qs << u"Maria"_qs << u"Anna2 meets Anna's dog."_qs << u"Maria2 meets Maria's dog."_qs;
    QTest::newRow("inside words and other case")
        << c << u"Anna"_qs << u"Maria"_qs << u"Annabel, MaryAnna and ANNA"_qs << u"Annabel, MaryAnna and ANNA"_qs;
    // Janö is the telling word: a boundary test that knew ASCII letters alone would take ö as a
    // word end and produce Pietö.
    QTest::newRow("umlauts are letters") << c << u"Jan"_qs << u"Piet"_qs << u"Jänner Jan Janö"_qs
                                         << u"Jänner Piet Janö"_qs;
    // The dot in the old label matches just a dot, so axb(1)+ stays, and $1 and the backslash in
    // the new label are inserted as they stand instead of acting as a group reference.
    QTest::newRow("expression characters match literally")
        << MarkerKind::host << u"a.b(1)+"_qs << u"$1\\x"_qs << u"HOST: a.b(1)+\nsee a.b(1)+ and axb(1)+"_qs
        << u"HOST: $1\\x\nsee $1\\x and axb(1)+"_qs;
    QTest::newRow("party") << MarkerKind::party << u"Meier"_qs << u"Müller"_qs << u"PARTEI: Meier\nHerr Meier"_qs
                           << u"PARTEI: Müller\nHerr Müller"_qs;
    // Each line keeps its own line end.
    QTest::newRow("CR LF lines stay single")
        << c << u"Anna"_qs << u"Maria"_qs << u"CHAR: Anna\r\nAnna\r\n"_qs << u"CHAR: Maria\r\nMaria\r\n"_qs;
    // Four different line ends in one text: CR LF, LF, a lone CR and the Unicode line separator.
    // Splitting and joining with a single line end would lose three of them.
    QTest::newRow("mixed line ends") << c << u"Anna"_qs << u"Maria"_qs << u"CHAR: Anna\r\nx\nAnna\rAnna\u2028y"_qs
                                     << u"CHAR: Maria\r\nx\nMaria\rMaria\u2028y"_qs;
    // Tasks carry no label to rename, so the text comes back unchanged although it contains the
    // old word.
    QTest::newRow("task kind: nothing") << MarkerKind::task << u"Anna"_qs << u"Maria"_qs << u"Anna"_qs << u"Anna"_qs;
    QTest::newRow("empty old label") << c << QString() << u"Maria"_qs << u"Anna"_qs << u"Anna"_qs;
    QTest::newRow("empty new label") << c << u"Anna"_qs << QString() << u"Anna"_qs << u"Anna"_qs;
    // The trailing blanks stay here, unlike in the indented row above: equal labels must not even
    // tidy the line.
    QTest::newRow("equal labels") << c << u"Anna"_qs << u"Anna"_qs << u"CHAR: Anna  "_qs << u"CHAR: Anna  "_qs;
}

void TestWorkflowSheets::bulkRename()
{
    QFETCH(MarkerKind, kind);
    QFETCH(QString, oldLabel);
    QFETCH(QString, newLabel);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(WorkflowDocumentTransforms::bulkRenamed(before, kind, oldLabel, newLabel), after);
}

void TestWorkflowSheets::scaling_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("result");
    QTest::newRow("whole") << u"INGR: 200 g flour"_qs << 1.5 << u"INGR: 300 g flour"_qs;
    // A decimal comma is read but a dot is written: 1,5 × 1.5 gives 2.25. The missing blank after
    // the colon is kept.
    QTest::newRow("comma, indented") << u"  INGR:1,5 kg sugar"_qs << 1.5 << u"  INGR:2.25 kg sugar"_qs;
    QTest::newRow("fraction") << u"INGR: 3 eggs"_qs << 1.5 << u"INGR: 4.5 eggs"_qs;
    QTest::newRow("half") << u"INGR: 1 l milk"_qs << 0.5 << u"INGR: 0.5 l milk"_qs;
    QTest::newRow("comma times three") << u"INGR: 0,5 l water"_qs << 3.0 << u"INGR: 1.5 l water"_qs;
    // Just the numerator is multiplied, 1 × 2 = 2, which doubles the fraction as a whole.
    QTest::newRow("slash fraction") << u"INGR: 1/2 cup"_qs << 2.0 << u"INGR: 2/2 cup"_qs;
    QTest::newRow("range") << u"INGR: 2-3 eggs"_qs << 2.0 << u"INGR: 4-3 eggs"_qs;
    QTest::newRow("no number") << u"INGR: pepper to taste"_qs << 2.0 << u"INGR: pepper to taste"_qs;
    // The product 1851850.5 is written with six significant digits, which turns it into exponent
    // form.
    QTest::newRow("exponent form") << u"INGR: 1234567 g"_qs << 1.5 << u"INGR: 1.85185e+06 g"_qs;
    // U+0663 is a digit three in Arabic script. It is not read as a quantity, so the line stays as
    // it is.
    QTest::newRow("other script digits") << u"INGR: \u0663 cups"_qs << 2.0 << u"INGR: \u0663 cups"_qs;
    // A quantity too large to multiply stays as written, not "inf".
    QTest::newRow("product too large") << u"INGR: 2 g flour"_qs << 1e308 << u"INGR: 2 g flour"_qs;
    QTest::newRow("infinite factor") << u"INGR: 2 eggs"_qs << qInf() << u"INGR: 2 eggs"_qs;
    QTest::newRow("factor 1") << u"INGR: 2 eggs"_qs << 1.0 << u"INGR: 2 eggs"_qs;
    QTest::newRow("factor 0") << u"INGR: 2 eggs"_qs << 0.0 << u"INGR: 2 eggs"_qs;
    QTest::newRow("negative") << u"INGR: 2 eggs"_qs << -2.0 << u"INGR: 2 eggs"_qs;
    // NaN compares false with everything, so a check such as factor <= 0 would not stop it by
    // itself.
    QTest::newRow("not a number") << u"INGR: 2 eggs"_qs << qQNaN() << u"INGR: 2 eggs"_qs;
}

// The line is set between a heading and a closing line without a marker, so the comparison also
// proves that the neighbours and the line ends are left alone.
void TestWorkflowSheets::scaling()
{
    QFETCH(QString, line);
    QFETCH(double, factor);
    QFETCH(QString, result);
    QCOMPARE(WorkflowDocumentTransforms::scaled(u"# Recipe\n"_qs + line + u"\nStir."_qs, factor),
             u"# Recipe\n"_qs + result + u"\nStir."_qs);
}

void TestWorkflowSheets::pricingTiers_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<PricingTier>>("tiers");
    QTest::addColumn<QString>("after");
    // Expected text for the default tiers: a blank line between tiers and no line end after the
    // last, which the row below adds itself.
    const QString block = u"TIER: Free "_qs + em + u" 0 \u20ac/Mt\nFEATURE: 1 Workspace\nFEATURE: Basic-Templates\n\n"_qs
                          + u"TIER: Plus "_qs + em
                          + u" 9 \u20ac/Mt\nFEATURE: Alles aus Free\nFEATURE: 10 Workspaces\nFEATURE: AI-Autocomplete\n\n"_qs
                          + u"TIER: Pro "_qs + em
                          + u" 29 \u20ac/Mt\nFEATURE: Alles aus Plus\nFEATURE: Unlimited Workspaces\n"
                            u"FEATURE: Mirror-Sync\nFEATURE: Priority-Support"_qs;
    // Blank lines at both ends of the text are trimmed before the new section is added, and the
    // result ends in one line end.
    QTest::newRow("no heading, no meta block") << u"\n# Concept\n\nText.\n\n"_qs << defaultTiers()
                                               << u"# Concept\n\nText.\n\n## Pricing\n\n"_qs + block + u'\n';
    // The first second-level heading that starts with the word, in whatever case, receives the
    // tiers. The later exact heading is not preferred, and no new heading is added.
    QTest::newRow("heading in capitals, old lines stay below")
        << u"# C\n## PRICING plans\nTIER: Old\n## Pricing\n"_qs << QList<PricingTier>{{u"A"_qs, u"1"_qs, {}}}
        << u"# C\n## PRICING plans\n\nTIER: A "_qs + em + u" 1\n\nTIER: Old\n## Pricing\n"_qs;
    QTest::newRow("one or three number signs do not match")
        << u"# Pricing\n### Pricing"_qs << QList<PricingTier>{{u"A"_qs, u"1"_qs, {}}}
        << u"# Pricing\n### Pricing\n\n## Pricing\n\nTIER: A "_qs + em + u" 1\n"_qs;
    // Name and price are written with their own blanks, which is why two blanks follow the colon.
    // The blank after the price disappears because it would end the section.
    QTest::newRow("before the meta block")
        << u"Text\n\n<!-- quillmere::meta\nx: y\n-->\n"_qs << QList<PricingTier>{{u" A "_qs, u" 1 "_qs, {}}}
        << u"Text\n\n## Pricing\n\nTIER:  A  "_qs + em + u"  1\n\n<!-- quillmere::meta\nx: y\n-->\n"_qs;
    // Meta blocks written or touched by hand are found as the documents library finds them.
    const QList<PricingTier> one{{u"A"_qs, u"1"_qs, {}}};
    // The section as it stands in front of a meta block, with the blank line that parts the two.
    const QString tier = u"## Pricing\n\nTIER: A "_qs + em + u" 1\n\n"_qs;
    // The spellings vary in blanks, case, a trailing tab and the prefix word. The opening line
    // must come out exactly as it went in, and it also makes the row names distinct.
    for (const QString& opening : {u"<!-- quillmere::meta "_qs, u"<!--  quillmere::meta"_qs, u"<!-- QUILLMERE::META"_qs,
                                   u"<!-- scrivlet::meta"_qs, u"<!-- Quillmere::Meta\t"_qs})
        QTest::newRow(qPrintable(u"meta block opened by \""_qs + opening + u'"')) << u"Text\n\n"_qs + opening
                + u"\nx: y\n-->\n"_qs << one << u"Text\n\n"_qs + tier + opening + u"\nx: y\n-->\n"_qs;
    // Indented, the block goes on from its marker.
    QTest::newRow("indented meta block") << u"Text\n  <!-- quillmere::meta\nx: y\n-->"_qs << one
                                         << u"Text\n\n"_qs + tier + u"<!-- quillmere::meta\nx: y\n-->"_qs;
    // The text before the block loses its CR blank lines and gets LF ones, while the block itself
    // keeps its CR line ends.
    QTest::newRow("meta block with CR line ends") << u"Text\r\r<!-- quillmere::meta\rx: y\r-->\r"_qs << one
                                                  << u"Text\n\n"_qs + tier + u"<!-- quillmere::meta\rx: y\r-->\r"_qs;
    QTest::newRow("meta block with CR LF line ends")
        << u"Text\r\n\r\n<!-- quillmere::meta\r\nx: y\r\n-->\r\n"_qs << one
        << u"Text\n\n"_qs + tier + u"<!-- quillmere::meta\r\nx: y\r\n-->\r\n"_qs;
    // Words stand before the marker on its line, so the section goes to the end of the text and
    // not in front of that line.
    QTest::newRow("the marker within a line is no block")
        << u"See <!-- quillmere::meta here.\n"_qs << one
        << u"See <!-- quillmere::meta here.\n\n## Pricing\n\nTIER: A "_qs + em + u" 1\n"_qs;
    // A tier with a blank name is dropped along with its price and features. Tier B is kept and
    // loses just its blank feature.
    QTest::newRow("blank names and features are left out")
        << u"T"_qs
        << QList<PricingTier>{{u"  "_qs, u"1"_qs, {u"x"_qs}},
                              {u"B"_qs, u"2"_qs, {u" "_qs, u"f"_qs}},
                              {u""_qs, u""_qs, {}}}
        << u"T\n\n## Pricing\n\nTIER: B "_qs + em + u" 2\nFEATURE: f\n"_qs;
    // With nothing left to write, the heading is not added either.
    QTest::newRow("no named tier: nothing") << u"T"_qs << QList<PricingTier>{{u" \t"_qs, u"1"_qs, {}}} << u"T"_qs;
}

void TestWorkflowSheets::pricingTiers()
{
    QFETCH(QString, before);
    QFETCH(QList<PricingTier>, tiers);
    QFETCH(QString, after);
    QCOMPARE(WorkflowDocumentTransforms::withPricingTiers(before, tiers), after);
}

void TestWorkflowSheets::toggling_data()
{
    QTest::addColumn<MarkerKind>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const auto task = MarkerKind::task;
    const QString agenda = u"# Agenda\n  TODO: call supplier  \nDONE: book room"_qs;
    QTest::newRow("indented task") << task << 2 << agenda << u"# Agenda\n  DONE: call supplier\nDONE: book room"_qs;
    QTest::newRow("done back to open") << MarkerKind::taskDone << 3 << agenda
                                       << u"# Agenda\n  TODO: call supplier  \nTODO: book room"_qs;
    QTest::newRow("no blank after colon") << task << 1 << u"TODO:x"_qs << u"DONE:x"_qs;
    QTest::newRow("lower case") << task << 1 << u"todo: x"_qs << u"todo: x"_qs;
    // The kind must agree with the marker found on the line. Asking to finish a task on a DONE
    // line does nothing, so a stale request cannot reopen it.
    QTest::newRow("already done") << task << 3 << agenda << agenda;
    QTest::newRow("wrong line") << task << 1 << agenda << agenda;
    // Zero lies below the first line and 4 beyond the last; neither may wrap round or be clamped
    // to a real line.
    QTest::newRow("line 0") << task << 0 << agenda << agenda;
    QTest::newRow("beyond the last line") << task << 4 << agenda << agenda;
    QTest::newRow("other kind") << MarkerKind::character << 2 << agenda << agenda;
    // CR LF ends one line, as the item's line number counts it.
    QTest::newRow("CR LF") << task << 3 << u"# A\r\nx\r\nTODO: y\r\n"_qs << u"# A\r\nx\r\nDONE: y\r\n"_qs;
    QTest::newRow("lone CR") << task << 2 << u"x\rTODO: y"_qs << u"x\rDONE: y"_qs;
    QTest::newRow("mixed line ends") << task << 3 << u"a\r\nb\nTODO: y\r\nc\n"_qs << u"a\r\nb\nDONE: y\r\nc\n"_qs;
    QTest::newRow("empty last line") << task << 2 << u"TODO: a\n"_qs << u"TODO: a\n"_qs;
}

void TestWorkflowSheets::toggling()
{
    QFETCH(MarkerKind, kind);
    QFETCH(int, line);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(WorkflowDocumentTransforms::toggled(before, kind, line), after);
}

void TestWorkflowSheets::togglingFindsTheInspectorsLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // A form feed or vertical tab stands inside its line (no line of the enumeration
    // ends there) and stays as it is; the other breaks end a line and stay as they are.
    QTest::newRow("form feed") << u"Page 1\fnotes\nTODO: y\n"_qs << u"Page 1\fnotes\nDONE: y\n"_qs;
    QTest::newRow("vertical tab") << u"a\vb\nTODO: y"_qs << u"a\vb\nDONE: y"_qs;
    QTest::newRow("not the task after the form feed")
        << u"TODO: a\fTODO: b\nTODO: c"_qs << u"TODO: a\fTODO: b\nDONE: c"_qs;
    QTest::newRow("line separator") << u"a\u2028TODO: y"_qs << u"a\u2028DONE: y"_qs;
}

void TestWorkflowSheets::togglingFindsTheInspectorsLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The line the inspector's row carries is the one the toggle edits.
    const QList<WorkflowItem> items = MarkerLineExtractor(u"TODO"_qs, MarkerKind::task).extract(before);
    QVERIFY(!items.isEmpty());
    // The expected results change the last task, so the last item's line number is used. It is
    // optional and is checked before it is dereferenced.
    const WorkflowItem& last = items.constLast();
    QVERIFY(last.lineNumber());
    QCOMPARE(WorkflowDocumentTransforms::toggled(before, MarkerKind::task, *last.lineNumber()), after);
}

void TestWorkflowSheets::scaleSheetPresetsAndField()
{
    WorkflowScaleSheet sheet(u"Scale"_qs, AppSettings::shared().resolvedThemeColors(), 2.0, u"2.0"_qs,
                             {0.5, 1, 1.5, 2, 3, 4});
    QList<double> confirmed;
    sheet.onConfirm = [&](double f) { confirmed << f; };
    QStringList labels;
    for (QPushButton* b : sheet.presetButtons())
        labels << b->text();
    QCOMPARE(labels, (QStringList{u"0.5×"_qs, u"1×"_qs, u"1.5×"_qs, u"2×"_qs, u"3×"_qs, u"4×"_qs}));
    // The preset is matched by value, not by text: the field opens with 2.0 while the button reads
    // 2×.
    QVERIFY(sheet.presetButtons().at(3)->property("chosen").toBool());
    QVERIFY(sheet.applyButton()->isEnabled());
    sheet.presetButtons().at(2)->click();
    QCOMPARE(sheet.field()->text(), u"1.5"_qs);
    QCOMPARE(sheet.selectedFactor(), 1.5);
    QVERIFY(sheet.presetButtons().at(2)->property("chosen").toBool());
    QVERIFY(!sheet.presetButtons().at(3)->property("chosen").toBool());
    sheet.presetButtons().at(1)->click();
    QCOMPARE(sheet.field()->text(), u"1"_qs);
    // The field takes a decimal comma too. 1.25 equals no preset, so the loop below expects none
    // to be marked.
    sheet.field()->setText(u"1,25"_qs);
    QCOMPARE(sheet.selectedFactor(), 1.25);
    for (QPushButton* b : sheet.presetButtons())
        QVERIFY(!b->property("chosen").toBool());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    QCOMPARE(confirmed, QList<double>{1.25});
    // Besides words and numbers not above zero, this covers a leading blank, a trailing letter,
    // spelled-out infinities and NaN, and 1e999, which is too large for a double.
    for (const QString& bad :
         {u"0"_qs, u"-2"_qs, u"abc"_qs, u""_qs, u" 2"_qs, u"2x"_qs, u"inf"_qs, u"Infinity"_qs, u"1e999"_qs, u"nan"_qs}) {
        sheet.field()->setText(bad);
        QVERIFY2(!sheet.applyButton()->isEnabled(), qPrintable(bad));
        // Refused input leaves the last valid factor in place, here the 1.25 typed before.
        QCOMPARE(sheet.selectedFactor(), 1.25);
        // Called directly, this bypasses the disabled button, so apply has to refuse by itself.
        // The count checked after the loop is still the one from the Return key.
        sheet.apply();
    }
    QCOMPARE(confirmed.size(), 1);
    sheet.field()->setText(u"3"_qs);
    QVERIFY(sheet.presetButtons().at(4)->property("chosen").toBool());
}

void TestWorkflowSheets::pricingSheetHandsOnEveryRow()
{
    WorkflowPricingTierSheet sheet(AppSettings::shared().resolvedThemeColors());
    QList<QList<PricingTier>> confirmed;
    sheet.onConfirm = [&](const QList<PricingTier>& tiers) { confirmed << tiers; };
    QCOMPARE(sheet.tiers(), defaultTiers());
    sheet.columns().at(0).name->setText(u" Basic "_qs);
    sheet.columns().at(0).features->setPlainText(u"\n  one  \n\n\ttwo\n"_qs);
    // Two of the three names are made blank; a single named column is enough to keep the button
    // enabled.
    sheet.columns().at(1).name->setText(u"  "_qs);
    sheet.columns().at(2).name->clear();
    QVERIFY(sheet.applyButton()->isEnabled());
    sheet.applyButton()->click();
    QCOMPARE(confirmed.size(), 1);
    // The unnamed rows are passed on as well. Leaving them out is the work of withPricingTiers.
    QCOMPARE(confirmed.first().size(), 3);
    // The name keeps its blanks, while the feature text is split into lines that are trimmed, with
    // empty ones dropped.
    QCOMPARE(confirmed.first().at(0), (PricingTier{u" Basic "_qs, u"0 \u20ac/Mt"_qs, {u"one"_qs, u"two"_qs}}));
    // This was the last remaining name, and a tab with a blank does not count as one. The apply
    // call below must then confirm nothing.
    sheet.columns().at(0).name->setText(u"\t "_qs);
    QVERIFY(!sheet.applyButton()->isEnabled());
    sheet.apply();
    QCOMPARE(confirmed.size(), 1);
    // A new sheet starts from the default rows again.
    WorkflowPricingTierSheet again(AppSettings::shared().resolvedThemeColors());
    QCOMPARE(again.tiers(), defaultTiers());
}

void TestWorkflowSheets::windowBulkRenameEditsTheDocument_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expectedTitle");
    // The blanks around the typed label are removed before the rename, as the document ends up
    // with CHAR: Maria.
    QTest::newRow("new label") << u"  Maria "_qs << true << AppLanguage::de << u"Umbenennen"_qs;
    QTest::newRow("the old label") << u"Anna"_qs << false << AppLanguage::de << u"Umbenennen"_qs;
    // A null string stands for pressing Cancel; the presenter below tells it apart with isNull.
    QTest::newRow("cancelled") << QString() << false << AppLanguage::de << u"Umbenennen"_qs;
    // The sheet speaks the interface language.
    QTest::newRow("new label, English") << u"Maria"_qs << true << AppLanguage::en << u"Rename"_qs;
    QTest::newRow("cancelled, French") << QString() << false << AppLanguage::fr << u"Renommer"_qs;
}

void TestWorkflowSheets::windowBulkRenameEditsTheDocument()
{
    QFETCH(QString, typed);
    QFETCH(bool, changes);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expectedTitle);
    // Declared ahead of the window and held to the end of the test, so the language already
    // applies when the sheet takes its title.
    const InterfaceLanguage interfaceLanguage(language);
    Window w;
    w.model()->updateContent(u"CHAR: Anna\nAnna waves."_qs);
    // Filling the document may itself mark it as changed. Both flags are cleared so that their
    // later values come from the rename alone.
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    int shown = 0;
    bool flagged = false;
    QString title;
    QString initial;
    w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
        // Another kind of dialog is rejected without being counted, so the check on shown would
        // then fail.
        auto* sheet = qobject_cast<ThemedInputSheet*>(&dialog);
        if (!sheet)
            return QDialog::Rejected;
        ++shown;
        // Read while the sheet is being presented, since the flag is expected to be false again
        // once the request returns.
        flagged = w.content()->showingBulkRenameSheet();
        title = sheet->windowTitle();
        initial = sheet->field()->text();
        if (typed.isNull()) {
            sheet->cancelButton()->click();
        } else {
            sheet->field()->setText(typed);
            sheet->commit();
        }
        return dialog.result();
    });
    w.content()->requestBulkRenameMarker(MarkerKind::character, u"Anna"_qs);
    QCOMPARE(shown, 1);
    QVERIFY(flagged);
    QCOMPARE(title, expectedTitle);
    QCOMPARE(initial, u"Anna"_qs);
    QVERIFY(!w.content()->showingBulkRenameSheet());
    // The rename reaches the marker line and the plain mention below it. Cancelling or confirming
    // the old label leaves the text and both flags as they were.
    QCOMPARE(w.text(), changes ? u"CHAR: Maria\nMaria waves."_qs : u"CHAR: Anna\nAnna waves."_qs);
    QCOMPARE(w.model()->document()->isModified(), changes);
    QCOMPARE(w.model()->isDirty(), changes);
}

void TestWorkflowSheets::windowScaleAndPricingEditTheDocument()
{
    Window w;
    w.model()->updateContent(u"INGR: 200 g flour"_qs);
    QStringList seen;
    // One presenter serves both requests and tells the sheets apart by type. It notes a sheet in
    // seen if the window's matching flag is set at that moment.
    w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
        if (auto* scale = qobject_cast<WorkflowScaleSheet*>(&dialog)) {
            // Opens with 2.0 chosen.
            if (w.content()->showingScaleSheet())
                seen << u"scale "_qs + scale->field()->text();
            // Applied without touching the field, so the opening factor counts: 200 × 2 = 400.
            scale->applyButton()->click();
        } else if (auto* pricing = qobject_cast<WorkflowPricingTierSheet*>(&dialog)) {
            if (w.content()->showingPricingTierSheet())
                seen << u"pricing"_qs;
            // With the second and third names cleared, just the Free tier reaches the document.
            pricing->columns().at(1).name->clear();
            pricing->columns().at(2).name->clear();
            pricing->apply();
        }
        return dialog.result();
    });
    w.content()->requestScaleSheet();
    QCOMPARE(w.text(), u"INGR: 400 g flour"_qs);
    w.content()->requestPricingTierSheet();
    QCOMPARE(w.text(),
             u"INGR: 400 g flour\n\n## Pricing\n\nTIER: Free "_qs + em
                 + u" 0 \u20ac/Mt\nFEATURE: 1 Workspace\nFEATURE: Basic-Templates\n"_qs);
    QCOMPARE(seen, (QStringList{u"scale 2.0"_qs, u"pricing"_qs}));
    QVERIFY(!w.content()->showingScaleSheet());
    QVERIFY(!w.content()->showingPricingTierSheet());
    // Cancelled sheets change nothing.
    const QString before = w.text();
    // Replaces the earlier presenter, so both sheets now end as rejected.
    w.content()->setSheetPresenter([](QDialog& dialog) -> int {
        dialog.reject();
        return dialog.result();
    });
    w.content()->requestScaleSheet();
    w.content()->requestPricingTierSheet();
    QCOMPARE(w.text(), before);
}

void TestWorkflowSheets::windowToggleFromTheInspector()
{
    Window w;
    w.model()->updateContent(u"# Agenda\r\nTODO: call supplier\r\nDONE: book room"_qs);
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    // The panel belongs to the window's own wiring, so calling markerItemClicked on it takes the
    // same route to the document as the inspector's row.
    RightInspectorPanel* panel = InspectorWiring::of(*w.content())->panel();
    // An item without a line is not toggled.
    panel->markerItemClicked(
        MarkerKind::task,
        WorkflowItem::make(u"call supplier"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::warning));
    QVERIFY(!w.model()->isDirty());
    panel->markerItemClicked(MarkerKind::task,
                             WorkflowItem::make(u"call supplier"_qs, std::nullopt, 2, WorkflowItemStatus::warning));
    QCOMPARE(w.text(), u"# Agenda\r\nDONE: call supplier\r\nDONE: book room"_qs);
    QVERIFY(w.model()->document()->isModified());
    QVERIFY(w.model()->isDirty());
    panel->markerItemClicked(MarkerKind::taskDone,
                             WorkflowItem::make(u"book room"_qs, std::nullopt, 3, WorkflowItemStatus::success));
    QCOMPARE(w.text(), u"# Agenda\r\nDONE: call supplier\r\nTODO: book room"_qs);
}

QUILLMERE_TEST_MAIN(TestWorkflowSheets)
} // namespace tst_workflowsheets
#include "tst_workflowsheets.moc"
