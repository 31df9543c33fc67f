/*
 * Drives the theme and template settings widgets directly and checks both what they show and what
 * they store. The picker, preview and palette tests need no settings. The two settings views are
 * built on a PreferencesFixture created inside the test, so one test's changes stay out of the
 * next. Input arrives as mouse clicks, key presses or direct calls to a widget's methods. The
 * result is read from the live AppSettings and, for most stored values, again through
 * fixture.reloaded().
 */
#include <QTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "preferences/compactmenupicker.h"
#include "preferences/segmentedpicker.h"
#include "preferences/templatecard.h"
#include "preferences/templatedefaultssettingsview.h"
#include "preferences/templatepreviewview.h"
#include "preferences/templatesettingsview.h"
#include "preferencesfixture.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_themesandtemplates {

using Kind = TemplatePreviewView::PreviewLine::Kind;

// The Themes and Template Defaults tabs and the compact menu they share.
class TestThemesAndTemplates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test finds these private slots by name and runs them in the order declared; a slot ending
    // in _data fills the rows for the slot it is named after.
    void compactPickerFindsTheFirstMatchingLabel();
    void previewShowsTheSampleText();
    void cardPalette_data();
    void cardPalette();
    void clickingACardAppliesItsTheme();
    void templateDefaultsWriteEveryKeystroke();
    void templateDefaultsReset();
};

void TestThemesAndTemplates::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestThemesAndTemplates::compactPickerFindsTheFirstMatchingLabel()
{
    // Two entries share the value 1, so the label for selection 1 must come from the first of
    // them, "A", and not from "C".
    CompactMenuPicker picker({{1, u"A"_qs}, {2, u"B"_qs}, {1, u"C"_qs}}, 1);
    QCOMPARE(picker.selectedLabel(), u"A"_qs);
    // No entry has the value 3. The selection is accepted all the same and the label is empty.
    picker.setSelection(3);
    QCOMPARE(picker.selectedLabel(), QString());
    QSignalSpy chosen(&picker, &CompactMenuPicker::chosen);
    // choose() takes a position in the list and not a value: position 1 is the entry "B", whose
    // value is 2. Unlike the value 1, it leaves no doubt about which entry was taken.
    picker.choose(1);
    QCOMPARE(picker.selection(), QVariant(2));
    QCOMPARE(chosen.count(), 1);
}

void TestThemesAndTemplates::previewShowsTheSampleText()
{
    const QList<TemplatePreviewView::PreviewLine> lines = TemplatePreviewView::previewLines();
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.first().kind, Kind::heading);
    QCOMPARE(lines.first().text, u"Welcome to Quillmere"_qs);
    // Index 0 is the heading checked above. From there on only index 7, the line with the
    // backquoted print call, is code.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QCOMPARE(lines[i].kind, i == 7 ? Kind::code : Kind::body);
    // The markup stays in the text: "## Features" keeps its hashes and counts as a body line, not
    // as a heading.
    QCOMPARE(lines[2].text, u"## Features"_qs);
    QCOMPARE(lines[7].text, u"Use `print(\"hello\")` for output."_qs);
    QCOMPARE(lines[10].text, u"Enjoy writing!"_qs);

    // The widget must show one label per preview line, in the same order, so a changed sample text
    // means changing the counts and indices here as well.
    TemplatePreviewView view(EditorTemplate::coder(), EditorTemplate::coder().colors);
    QCOMPARE(view.lineLabels().size(), 11);
    QCOMPARE(view.lineLabels().first()->text(), u"Welcome to Quillmere"_qs);
    QCOMPARE(view.lineLabels().at(3)->text(), u"- Live formatting"_qs);
}

void TestThemesAndTemplates::cardPalette_data()
{
    QTest::addColumn<bool>("followSystem");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("hasDarkPalette");
    QTest::addColumn<bool>("usesDark");
    // With followSystem off the dark palette is left alone, even though the system is dark and the
    // theme has one. It is used only when followSystem, dark and hasDarkPalette are all true.
    QTest::newRow("follow off, dark") << false << true << true << false;
    QTest::newRow("follow on, light") << true << false << true << false;
    QTest::newRow("follow on, dark") << true << true << true << true;
    QTest::newRow("follow on, dark, no dark palette") << true << true << false << false;
}

void TestThemesAndTemplates::cardPalette()
{
    QFETCH(bool, followSystem);
    QFETCH(bool, dark);
    QFETCH(bool, hasDarkPalette);
    QFETCH(bool, usesDark);
    EditorTemplate theme = EditorTemplate::coder();
    TemplateColors night = theme.colors;
    night.background = u"#000000"_qs;
    theme.darkColors = hasDarkPalette ? std::optional<TemplateColors>(night) : std::nullopt;
    // The result is bound as a reference because the check below compares addresses: paletteFor()
    // must hand back the theme's own colors object, not an equal copy.
    const TemplateColors& chosen = TemplateCard::paletteFor(theme, dark, followSystem);
    // On rows where usesDark is false this compares false with false. Those rows are decided by
    // the address check that follows.
    QCOMPARE(chosen == night && usesDark, usesDark);
    QCOMPARE(&chosen == &theme.colors, !usesDark);
}

void TestThemesAndTemplates::clickingACardAppliesItsTheme()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    TemplateSettingsView view(settings);
    view.resize(600, 800);
    QCOMPARE(view.cards().size(), EditorTemplate::all().size());
    TemplateCard* target = nullptr;
    // There is no break, so target ends as the last card whose theme is not the current one. It
    // stays null if there is no such card, and QVERIFY then leaves the test before the pointer is
    // used.
    for (TemplateCard* card : view.cards())
        if (card->theme().id != settings.currentTemplate().id)
            target = card;
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(settings.currentTemplate().id, target->theme().id);
    QCOMPARE(fixture.reloaded()->currentTemplate().id, target->theme().id);
    // Counting over all cards shows that the card selected before has let go, which
    // target->isSelected() alone would not tell.
    int selected = 0;
    for (TemplateCard* card : view.cards())
        selected += card->isSelected() ? 1 : 0;
    QCOMPARE(selected, 1);
    QVERIFY(target->isSelected());

    // The current theme again: the line spacing returns to the theme's line height.
    settings.setLineSpacing(2.4);
    // The theme id does not change with this click, so the reset of the line spacing must not
    // depend on a change of theme.
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(settings.lineSpacing(), target->theme().spacing.lineHeight);
}

void TestThemesAndTemplates::templateDefaultsWriteEveryKeystroke()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    TemplateDefaultsSettingsView view(settings);
    QLineEdit* author = view.field(&TemplateDefaults::author);
    QVERIFY(author);
    // With the old text selected, the first typed letter replaces it, so the field ends as "Ada"
    // and not as the old text with "Ada" added.
    author->selectAll();
    QSignalSpy changes(&settings, &AppSettings::changed);
    QTest::keyClicks(author, u"Ada"_qs);
    // One signal per key: "A", "Ad" and "Ada" are each written without waiting for Return or for
    // the field to lose focus.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(fixture.reloaded()->templateDefaults().author, u"Ada"_qs);

    // Clearing a field stores the empty text.
    QLineEdit* unit = view.field(&TemplateDefaults::unit);
    unit->selectAll();
    QTest::keyClick(unit, Qt::Key_Delete);
    QCOMPARE(fixture.reloaded()->templateDefaults().unit, QString());

    // Segments and picker entries are addressed by position. Segment 3 must stand for creative,
    // and entry 0 for the first theme in EditorTemplate::all().
    view.hintStylePicker()->segment(3)->click();
    QCOMPARE(settings.templateDefaults().aiHintStyle, TemplateAIHintStyle::creative);
    view.themePicker()->choose(0);
    QCOMPARE(settings.templateDefaults().recommendedTheme, EditorTemplate::all().first().id);
}

void TestThemesAndTemplates::templateDefaultsReset()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    TemplateDefaults changed = settings.templateDefaults();
    changed.author = u"Someone"_qs;
    changed.recommendedTheme = u"no-such-theme"_qs;
    changed.aiHintStyle = TemplateAIHintStyle::concise;
    // The changed defaults go in before the view is built, so the view has to cope with an unknown
    // theme id from the start.
    settings.setTemplateDefaults(changed);
    TemplateDefaultsSettingsView view(settings);
    // A theme id that names no theme shows an empty label.
    QCOMPARE(view.themePicker()->selectedLabel(), QString());
    QTest::mouseClick(view.resetButton(), Qt::LeftButton);
    QCOMPARE(settings.templateDefaults(), TemplateDefaults::defaultValues());
    QCOMPARE(fixture.reloaded()->templateDefaults(), TemplateDefaults::defaultValues());
    // The reset must also reach the widgets already on screen. Segment 1 has to be the one for the
    // default hint style.
    QCOMPARE(view.field(&TemplateDefaults::author)->text(), TemplateDefaults::defaultValues().author);
    QCOMPARE(view.hintStylePicker()->selectedIndex(), 1);
}

QUILLMERE_TEST_MAIN(TestThemesAndTemplates)
} // namespace tst_themesandtemplates
#include "tst_themesandtemplates.moc"
