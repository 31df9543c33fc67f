/*
 * Drives GeneralSettingsView with keys, mouse clicks and direct calls, and counts the changed
 * signal of AppSettings to show that one user action makes one write. Each test that needs
 * settings builds a PreferencesFixture of its own and declares the view after it, so the view is
 * destroyed before the settings it works on. Results are often read back through reloaded(), which
 * shows that they reached the store. The interface language is shared by all test functions: some
 * change it, and cleanup() returns it to English.
 */
#include <QTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

#include "preferences/generalsettingsview.h"
#include "preferences/segmentedpicker.h"
#include "preferencesfixture.h"
#include "settings/colorscheme.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/settingkey.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_generalsettings {

// The General tab: the value texts of its sliders, one write per slider step or switch,
// the language menu, and the reset that asks first.
class TestGeneralSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void valueTexts_data();
    void valueTexts();
    void sliderStepWritesOnce_data();
    void sliderStepWritesOnce();
    void storedValueAboveTheSliderIsShown();
    void switchesWriteTheirSetting();
    void wrappedSwitchTextToggles();
    void schemeSegmentShowsTheSetting_data();
    void schemeSegmentShowsTheSetting();
    void languageMenuSetsTheOverride();
    void resetAsksFirst_data();
    void resetAsksFirst();
};

void TestGeneralSettings::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestGeneralSettings::cleanup()
{
    // Runs after a failed test as well. valueTexts() leaves German behind,
    // languageMenuSetsTheOverride() French and resetAsksFirst() Italian.
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestGeneralSettings::valueTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("font 14") << u"font"_qs << 14.0 << u"14 pt"_qs;
    // The font size drops its fraction instead of rounding: 14.9 reads "14 pt", not "15 pt".
    QTest::newRow("font 14.9 truncates") << u"font"_qs << 14.9 << u"14 pt"_qs;
    QTest::newRow("spacing 1.6") << u"spacing"_qs << 1.6 << u"1.6"_qs;
    QTest::newRow("spacing 2.5") << u"spacing"_qs << 2.5 << u"2.5"_qs;
    QTest::newRow("padding 15") << u"padding"_qs << 15.0 << u"15 px"_qs;
    QTest::newRow("opacity 0.6") << u"opacity"_qs << 0.6 << u"60 %"_qs;
    QTest::newRow("opacity 0.95") << u"opacity"_qs << 0.95 << u"95 %"_qs;
    QTest::newRow("opacity 1.0") << u"opacity"_qs << 1.0 << u"100 %"_qs;
}

void TestGeneralSettings::valueTexts()
{
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(QString, text);
    // A German interface still writes a point.
    L10n::setOverrideLanguage(AppLanguage::de);
    QString shown;
    // Any kind other than the three named here ends up in opacityText(), so a new kind needs its
    // branch before the last else.
    if (kind == u"font")
        shown = GeneralSettingsView::fontSizeText(value);
    else if (kind == u"spacing")
        shown = GeneralSettingsView::lineSpacingText(value);
    else if (kind == u"padding")
        shown = GeneralSettingsView::paddingText(value);
    else
        shown = GeneralSettingsView::opacityText(value);
    QCOMPARE(shown, text);
}

void TestGeneralSettings::sliderStepWritesOnce_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("expected");
    // The titles are looked up here, before the view exists, and later matched against slider
    // names. Both happen in English, which cleanup() guarantees after the tests that change the
    // language.
    QTest::newRow("font size") << L10n::f(u"views.preferencesview.font_size"_qs) << SettingKey::fontSize << 15.0;
    QTest::newRow("line spacing") << L10n::f(u"views.preferencesview.line_spacing"_qs) << SettingKey::lineSpacing
                                  << 1.7;
    QTest::newRow("padding") << L10n::f(u"views.preferencesview.editor_padding"_qs) << SettingKey::editorPadding
                             << 16.0;
}

// Presses the Right key once on one slider and checks that one setting, the right one, was
// written. The expected values are one step above the ones set here: 14 to 15, 1.6 to 1.7 and 15
// to 16.
void TestGeneralSettings::sliderStepWritesOnce()
{
    QFETCH(QString, title);
    QFETCH(QString, setting);
    QFETCH(double, expected);
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    // Fixed starting values keep the expected results independent of the defaults.
    settings.setFontSize(14);
    settings.setLineSpacing(1.6);
    settings.setEditorPadding(15);
    GeneralSettingsView view(settings);
    QSlider* slider = nullptr;
    // The accessible name is what tells the sliders apart, so it has to equal the setting's title.
    for (QSlider* each : view.findChildren<QSlider*>())
        if (each->accessibleName() == title)
            slider = each;
    QVERIFY(slider);
    // Created after the view and the starting values, so that only the key press is counted.
    QSignalSpy changes(&settings, &AppSettings::changed);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(changes.count(), 1);
    // The signal's first argument is the key of the setting that changed.
    QCOMPARE(changes.first().first().toString(), setting);
    const auto reloaded = fixture.reloaded();
    const double stored = setting == SettingKey::fontSize ? reloaded->fontSize()
        : setting == SettingKey::lineSpacing              ? reloaded->lineSpacing()
                                                          : reloaded->editorPadding();
    // Decimal steps are not exact in a double: 1.6 + 0.1 gives 1.7000000000000002, so a plain
    // comparison with 1.7 could fail.
    QVERIFY(qFuzzyCompare(stored, expected));
}

void TestGeneralSettings::storedValueAboveTheSliderIsShown()
{
    PreferencesFixture fixture;
    // QSlider keeps its value within its range. For a stored size above that range the text has to
    // come from the setting, and the slider's clamped value must not be written back over it.
    fixture.settings->setFontSize(30);
    GeneralSettingsView view(*fixture.settings);
    const QList<QLabel*> labels = view.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"30 pt"_qs; }));
    // Showing it writes nothing back.
    QCOMPARE(fixture.settings->fontSize(), 30.0);
}

void TestGeneralSettings::switchesWriteTheirSetting()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    GeneralSettingsView view(settings);
    QCheckBox* lineNumbers = nullptr;
    for (QCheckBox* box : view.findChildren<QCheckBox*>())
        if (box->text() == L10n::f(u"views.preferencesview.show_line_numbers"_qs))
            lineNumbers = box;
    QVERIFY(lineNumbers);
    // Read instead of assumed, so the test holds whatever the default is.
    const bool before = settings.showLineNumbers();
    QSignalSpy changes(&settings, &AppSettings::changed);
    // Clicks near the left edge, where the box itself is. The widget may be wider than its
    // content, and a click in the middle could land beside it.
    QTest::mouseClick(lineNumbers, Qt::LeftButton, {}, QPoint(4, lineNumbers->height() / 2));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(settings.showLineNumbers(), !before);
    QCOMPARE(fixture.reloaded()->showLineNumbers(), !before);
}

// The follow-the-system switch carries its text in a label that wraps in a narrow
// column; a click on that text toggles the switch and writes the setting once.
void TestGeneralSettings::wrappedSwitchTextToggles()
{
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    GeneralSettingsView view(settings);
    const QString text = L10n::f(u"views.preferencesview.themes_follow_system_appearance_day_night"_qs);
    QLabel* label = nullptr;
    for (QLabel* candidate : view.findChildren<QLabel*>())
        if (candidate->text() == text)
            label = candidate;
    QVERIFY(label);
    // A check box cannot wrap its own text, which is why the text sits in a label of its own.
    QVERIFY(label->wordWrap());
    const bool before = settings.templatesFollowSystemAppearance();
    QSignalSpy changes(&settings, &AppSettings::changed);
    // A plain QLabel does nothing on a click, so this works only because the view ties the label
    // to its switch.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, label->height() / 2));
    // Exactly one signal: a click handled by both label and switch would toggle twice and end
    // where it began.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(settings.templatesFollowSystemAppearance(), !before);
}

void TestGeneralSettings::schemeSegmentShowsTheSetting_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    // One row for each scheme, so a scheme added to the enum is tested without a change here.
    for (const ColorScheme scheme : allCases<ColorScheme>())
        QTest::newRow(qPrintable(rawValue(scheme))) << scheme;
}

// The segment of the colour scheme in force is the one marked, filled with the
// highlight colour, whether the setting changed elsewhere or by a click on a segment.
void TestGeneralSettings::schemeSegmentShowsTheSetting()
{
    QFETCH(ColorScheme, scheme);
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    GeneralSettingsView view(settings);
    view.resize(720, 480);
    view.show();
    // The colours are read from what the segments paint, so the window has to be laid out and on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* picker = view.findChild<SegmentedPicker*>();
    QVERIFY(picker);
    QCOMPARE(picker->count(), allCases<ColorScheme>().size());
    // Collects every segment that is checked and every one that is filled, so that no marked
    // segment, two marked segments, or a fill that disagrees with the checked state all show up in
    // the comparison.
    const auto marked = [picker] {
        QList<int> checked;
        QList<int> filled;
        const QColor highlight = picker->palette().color(QPalette::Highlight);
        for (int i = 0; i < picker->count(); ++i) {
            QAbstractButton* segment = picker->segment(i);
            if (segment->isChecked())
                checked << i;
            // Below the text, inside the segment's frame.
            const QImage image = segment->grab().toImage();
            if (image.pixelColor(image.width() / 2, image.height() - 3).rgb() == highlight.rgb())
                filled << i;
        }
        return std::pair{checked, filled};
    };

    settings.setColorScheme(scheme);
    // The segments follow the order of allCases(), so a scheme's position there is also its
    // segment's index.
    const int index = int(allCases<ColorScheme>().indexOf(scheme));
    QCOMPARE(marked(), std::pair(QList<int>{index}, QList<int>{index}));

    // The next segment, wrapping round: from the last one the remainder leads back to 0. It always
    // differs from the current one as long as there are at least two.
    const int other = (index + 1) % picker->count();
    QTest::mouseClick(picker->segment(other), Qt::LeftButton);
    QCOMPARE(settings.colorScheme(), allCases<ColorScheme>().at(other));
    QCOMPARE(marked(), std::pair(QList<int>{other}, QList<int>{other}));
}

void TestGeneralSettings::languageMenuSetsTheOverride()
{
    PreferencesFixture fixture;
    GeneralSettingsView view(*fixture.settings);
    // The bus is shared by the whole process. The spy starts after the view is built and so counts
    // only what chooseLanguage() announces.
    QSignalSpy bus(&LocalizationBus::shared(), &LocalizationBus::versionChanged);
    view.chooseLanguage(AppLanguage::fr);
    QCOMPARE(L10n::overrideLanguage(), AppLanguage::fr);
    QCOMPARE(bus.count(), 1);
    // The language already chosen is stored and announced again.
    view.chooseLanguage(AppLanguage::fr);
    QCOMPARE(bus.count(), 2);
    // The view's own idea of the language has to agree with the override.
    QCOMPARE(view.selectedLanguage(), AppLanguage::fr);
}

void TestGeneralSettings::resetAsksFirst_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("declined") << false;
    QTest::newRow("confirmed") << true;
}

void TestGeneralSettings::resetAsksFirst()
{
    QFETCH(bool, confirmed);
    PreferencesFixture fixture;
    AppSettings& settings = *fixture.settings;
    // This is a copy, so the new workspace counts only once the whole object is set again below.
    RepositorySettings repositories = settings.repositorySettings();
    ExternalRepositoryWorkspace copy;
    copy.id = QUuid::createUuid();
    copy.name = u"notes"_qs;
    copy.localPath = fixture.dir.filePath(u"notes"_qs);
    repositories.workspaces.append(copy);
    settings.setRepositorySettings(repositories);
    // The font size and the workspace above are the two witnesses: both survive a declined reset
    // and both go in a confirmed one.
    settings.setFontSize(20);
    L10n::setOverrideLanguage(AppLanguage::it);

    GeneralSettingsView view(settings);
    int asked = 0;
    // Stands in for the question to the user. It refers to locals of this function, which outlive
    // the call to requestReset() below.
    view.confirmReset = [&](QWidget*) {
        ++asked;
        return confirmed;
    };
    view.requestReset();
    // The question is put once, whatever the answer.
    QCOMPARE(asked, 1);
    if (confirmed) {
        QVERIFY(settings.repositorySettings().workspaces.isEmpty());
        // A reset goes back to the size in the default template.
        QCOMPARE(settings.fontSize(), EditorTemplate::defaultTemplate().fonts.editorFontSize);
    } else {
        // Nothing is lost without the user's yes: the working copies stay registered.
        QCOMPARE(fixture.reloaded()->repositorySettings().workspaces.size(), 1);
        QCOMPARE(settings.fontSize(), 20.0);
    }
    // The interface language is never part of the reset.
    QCOMPARE(L10n::overrideLanguage(), AppLanguage::it);
}

QUILLMERE_TEST_MAIN(TestGeneralSettings)
} // namespace tst_generalsettings
#include "tst_generalsettings.moc"
