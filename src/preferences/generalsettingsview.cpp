/*
 * Builds a page of four cards in a two-by-two grid with a reset button below, and keeps its
 * controls in step with AppSettings. A change in a control goes straight to a setter of
 * m_settings; when AppSettings announces changed, refresh() copies the stored values back into the
 * controls and value texts. The language takes another path: it is held in m_selectedLanguage and
 * handed to L10n, and refresh() leaves it alone. The cards have to be built before the first
 * refresh(), which uses their controls without checking for null.
 */
#include "generalsettingsview.h"

#include "advancedcard.h"
#include "compactmenupicker.h"
#include "foundation/isolatedtext.h"
#include "preferencesicon.h"
#include "preferenceslog.h"
#include "segmentedpicker.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settingscaption.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The text of a check box that wraps in a narrow column (a check box's own text never
// does); a click on it toggles the box as a click on the box's own text would.
class CheckBoxText final : public QLabel {
public:
    // The box is borrowed and used without a null check, so it has to live as long as the label
    // can be clicked; here both are children of the same card.
    CheckBoxText(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(text, parent)
        , m_box(box)
    {
        setWordWrap(true);
        // Keeps Qt from taking a translation that contains markup characters for rich text.
        setTextFormat(Qt::PlainText);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the label cancels the click, as on a real button. The enabled check is
        // needed because toggle() also changes a disabled box.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box->isEnabled())
            m_box->toggle();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QCheckBox* m_box;
};

// Slider positions are whole numbers: line spacing in tenths, opacity in twentieths.
constexpr double lineSpacingScale = 10.0;
// An opacity of 0.85 is position 17 (0.85 * 20), and position 17 gives back 17 / 20 = 0.85.
constexpr double opacityScale = 20.0;

// Cuts the fraction off instead of rounding: 14.7 gives 14. The nudge of 1e-9 points away from
// zero, so 14.9999999999 gives 15 and -14.9999999999 gives -15.
int truncated(double value)
{
    // A value one representation step below a whole number (0.95 * 100) still counts
    // as that number.
    return static_cast<int>(std::trunc(value + (value >= 0 ? 1e-9 : -1e-9)));
}

// Blocks until the box is answered. Closing it or pressing Escape counts as cancel, so the result
// is true only for a click on the reset button.
bool askReset(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, L10n::f(QStringLiteral("views.preferencesview.reset_confirm_title")),
                    IsolatedText::sentence(L10n::f(QStringLiteral("views.preferencesview.reset_confirm_title"))),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(
        IsolatedText::sentence(L10n::f(QStringLiteral("views.preferencesview.reset_confirm_message"))));
    QPushButton* reset = box.addButton(L10n::f(QStringLiteral("views.preferencesview.reset_confirm_reset")),
                                       QMessageBox::DestructiveRole);
    QPushButton* cancel =
        box.addButton(L10n::f(QStringLiteral("views.preferencesview.reset_confirm_cancel")), QMessageBox::RejectRole);
    // Enter lands on cancel, so a key pressed without reading does not reset anything.
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == reset;
}

} // namespace

// The settings are kept by reference and must outlive the view. The language override is read
// once, here; afterwards m_selectedLanguage moves only through chooseLanguage().
GeneralSettingsView::GeneralSettingsView(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_selectedLanguage(L10n::overrideLanguage())
{
    // A caller may replace this after construction. It should not be left empty, since
    // requestReset() then goes ahead without a question.
    confirmReset = askReset;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->addWidget(makeLanguageCard(), 0, 0);
    grid->addWidget(makeAppearanceCard(), 0, 1);
    grid->addWidget(makeEditorCard(), 1, 0);
    grid->addWidget(makeOptionsCard(), 1, 1);
    // Equal stretch shares spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_reset = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.reset_to_defaults")), this);
    connect(m_reset, &QPushButton::clicked, this, &GeneralSettingsView::requestReset);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    layout->addLayout(resetRow);
    layout->addStretch(1);

    // The cards are made without their stored values, apart from the language; this first
    // refresh() fills them in, and the connection repeats it after later changes.
    connect(&m_settings, &AppSettings::changed, this, &GeneralSettingsView::refresh);
    refresh();
}

QWidget* GeneralSettingsView::makeLanguageCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.language")), this);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new QLabel(L10n::f(QStringLiteral("views.preferencesview.app_language")), card));
    QList<CompactMenuPicker::Option> options;
    // The language travels as an int inside the QVariant. The selection is passed with the same
    // cast, so the picker's comparison finds it, and the handler below casts it back.
    for (const AppLanguage language : allCases<AppLanguage>())
        options.append({QVariant::fromValue(static_cast<int>(language)), AppLanguages::displayName(language)});
    m_language = new CompactMenuPicker(options, static_cast<int>(m_selectedLanguage), card);
    connect(m_language, &CompactMenuPicker::chosen, this,
            [this](const QVariant& value) { chooseLanguage(static_cast<AppLanguage>(value.toInt())); });
    row->addWidget(m_language);
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    card->contentLayout()->addWidget(SettingsCaption::create(
        L10n::f(QStringLiteral("views.preferencesview.the_change_applies_to_new_dialogs_immediately_some")), card));
    return card;
}

void GeneralSettingsView::chooseLanguage(AppLanguage language)
{
    // Stored before the override is announced, so a listener that asks selectedLanguage() already
    // gets the new one. Updating the picker does not lead back here, as setSelection() emits
    // nothing.
    m_selectedLanguage = language;
    m_language->setSelection(static_cast<int>(language));
    // Also when unchanged: the override is stored and announced again.
    L10n::setOverrideLanguage(language);
}

QWidget* GeneralSettingsView::makeAppearanceCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.appearance")), this);
    card->contentLayout()->setSpacing(10);
    // The order of the segments has to match allCases<ColorScheme>() and the names in
    // tintSchemeSymbols(), because the index is all that links them.
    m_scheme = new SegmentedPicker({{L10n::f(QStringLiteral("views.preferencesview.color_scheme_automatic")), {}},
                                    {L10n::f(QStringLiteral("views.preferencesview.color_scheme_light")), {}},
                                    {L10n::f(QStringLiteral("views.preferencesview.color_scheme_dark")), {}}},
                                   card);
    tintSchemeSymbols();
    m_scheme->setAccessibleName(L10n::f(QStringLiteral("views.preferencesview.color_scheme")));
    connect(m_scheme, &SegmentedPicker::chosen, this,
            [this](int index) { m_settings.setColorScheme(allCases<ColorScheme>().value(index)); });
    card->contentLayout()->addWidget(m_scheme);
    // The longest text of the page (in German, French and Italian wider than its column).
    const QString followText =
        L10n::f(QStringLiteral("views.preferencesview.themes_follow_system_appearance_day_night"));
    // The box has no text of its own: the label beside it shows the text, and the accessible name
    // gives it to screen readers.
    m_followSystem = new QCheckBox(card);
    m_followSystem->setAccessibleName(followText);
    connect(m_followSystem, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setTemplatesFollowSystemAppearance(on); });
    auto* followRow = new QHBoxLayout;
    followRow->setSpacing(4);
    // Keeps the box level with the first line when the text wraps; the text's stretch of 1 gives
    // it the rest of the row to wrap in.
    followRow->addWidget(m_followSystem, 0, Qt::AlignTop);
    followRow->addWidget(new CheckBoxText(followText, m_followSystem, card), 1);
    card->contentLayout()->addLayout(followRow);
    return card;
}

void GeneralSettingsView::tintSchemeSymbols()
{
    // Drawn in the colour of the segments' text, the selected one's too (the icon
    // theme's grey vanishes on a dark palette), and drawn again when the palette changes.
    const QColor ink = m_scheme->textColor();
    const QColor selectedInk = m_scheme->selectedTextColor();
    // Indexed by segment. The loop below runs to the picker's count, so another segment needs
    // another name here.
    const char* names[] = {"circle.lefthalf.filled", "sun.max", "moon"};
    for (int i = 0; i < m_scheme->count(); ++i) {
        QAbstractButton* segment = m_scheme->segment(i);
        const QString name = QString::fromLatin1(names[i]);
        QIcon icon;
        // Off and On follow the button's checked state, so the icon changes colour with the
        // selection without being drawn again.
        icon.addPixmap(PreferencesIcon::tinted(name, ink, 14), QIcon::Normal, QIcon::Off);
        icon.addPixmap(PreferencesIcon::tinted(name, selectedInk, 14), QIcon::Normal, QIcon::On);
        segment->setIcon(icon);
        // A tool button's default style shows just the icon once it has one, which would hide the
        // scheme's name.
        if (auto* tool = qobject_cast<QToolButton*>(segment))
            tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

void GeneralSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette event can arrive before makeAppearanceCard() has created the picker, hence the
    // null check.
    if (event->type() == QEvent::PaletteChange && m_scheme)
        tintSchemeSymbols();
}

// Adds a titled slider whose range is in slider positions; scaling is left to the caller. The
// value label is handed out through valueLabel, which must not be null, and is filled by
// refresh(). The card must really be an AdvancedCard, since the cast below is unchecked.
QSlider* GeneralSettingsView::addSlider(QWidget* card, const QString& titleKey, int minimum, int maximum,
                                        QLabel** valueLabel)
{
    auto* field = new QVBoxLayout;
    field->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(L10n::f(titleKey), card);
    row->addWidget(title);
    row->addStretch(1);
    *valueLabel = new QLabel(card);
    QFont font = (*valueLabel)->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    (*valueLabel)->setFont(font);
    (*valueLabel)->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(*valueLabel);
    field->addLayout(row);
    auto* slider = new QSlider(Qt::Horizontal, card);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    // Qt's default page step of 10 would cross most of a short range such as 10 to 25 in one
    // press.
    slider->setPageStep(1);
    slider->setAccessibleName(title->text());
    title->setBuddy(slider);
    field->addWidget(slider);
    static_cast<AdvancedCard*>(card)->contentLayout()->addLayout(field);
    return slider;
}

QWidget* GeneralSettingsView::makeEditorCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.editor")), this);
    card->contentLayout()->setSpacing(12);
    m_fontSize = addSlider(card, QStringLiteral("views.preferencesview.font_size"), 10, 24, &m_fontSizeValue);
    // Positions 10 to 25 stand for a spacing of 1.0 to 2.5.
    m_lineSpacing = addSlider(card, QStringLiteral("views.preferencesview.line_spacing"), 10, 25, &m_lineSpacingValue);
    m_padding = addSlider(card, QStringLiteral("views.preferencesview.editor_padding"), 0, 100, &m_paddingValue);
    // Positions 12 to 20 stand for an opacity of 0.6 to 1.0 in steps of 0.05, so this slider
    // cannot make the window fainter than 60 %.
    m_opacity = addSlider(card, QStringLiteral("views.preferencesview.window_opacity"), 12, 20, &m_opacityValue);
    // Every position the slider passes through is written (and saved) once.
    connect(m_fontSize, &QSlider::valueChanged, this, [this](int v) { m_settings.setFontSize(v); });
    connect(m_lineSpacing, &QSlider::valueChanged, this,
            [this](int v) { m_settings.setLineSpacing(v / lineSpacingScale); });
    connect(m_padding, &QSlider::valueChanged, this, [this](int v) { m_settings.setEditorPadding(v); });
    connect(m_opacity, &QSlider::valueChanged, this, [this](int v) { m_settings.setWindowOpacity(v / opacityScale); });
    return card;
}

// Takes the setter as a member pointer, so one handler serves each option. The box starts
// unchecked and gets its stored state from refresh(). The card must be an AdvancedCard here too.
QCheckBox* GeneralSettingsView::addCheckBox(QWidget* card, const QString& key, void (AppSettings::*setter)(bool))
{
    auto* box = new QCheckBox(L10n::f(key), card);
    connect(box, &QCheckBox::toggled, this, [this, setter](bool on) { (m_settings.*setter)(on); });
    static_cast<AdvancedCard*>(card)->contentLayout()->addWidget(box);
    return box;
}

QWidget* GeneralSettingsView::makeOptionsCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.options")), this);
    m_lineNumbers =
        addCheckBox(card, QStringLiteral("views.preferencesview.show_line_numbers"), &AppSettings::setShowLineNumbers);
    m_wordWrap = addCheckBox(card, QStringLiteral("views.preferencesview.word_wrap"), &AppSettings::setWordWrap);
    m_autoSave = addCheckBox(card, QStringLiteral("views.preferencesview.auto_save"), &AppSettings::setAutoSave);
    m_spellCheck = addCheckBox(card, QStringLiteral("views.preferencesview.spell_check"), &AppSettings::setSpellCheck);
    return card;
}

void GeneralSettingsView::refresh()
{
    // Signals are blocked because the controls hold less than the settings do. A stored font size
    // of 13.5 puts the slider at 14, and one of 30 stops at its end, 24; unblocked, those
    // positions would be written back over the stored values.
    const auto set = [](auto* control, auto value) {
        const QSignalBlocker blocker(control);
        // A bool picks setChecked() and any other type setValue(), so a check box given a value
        // that is not exactly bool would not compile.
        if constexpr (std::is_same_v<decltype(value), bool>)
            control->setChecked(value);
        else
            control->setValue(value);
    };
    // The reverse of the picker's handler, which turns the index back into a scheme through the
    // same list.
    m_scheme->setSelectedIndex(static_cast<int>(allCases<ColorScheme>().indexOf(m_settings.colorScheme())));
    set(m_followSystem, m_settings.templatesFollowSystemAppearance());
    set(m_fontSize, static_cast<int>(std::lround(m_settings.fontSize())));
    set(m_lineSpacing, static_cast<int>(std::lround(m_settings.lineSpacing() * lineSpacingScale)));
    set(m_padding, static_cast<int>(std::lround(m_settings.editorPadding())));
    set(m_opacity, static_cast<int>(std::lround(m_settings.windowOpacity() * opacityScale)));
    // The texts come from the stored values, not from the slider positions: an opacity of 0.87
    // puts the slider at 17 (0.87 * 20 = 17.4) while the text reads 87 %.
    m_fontSizeValue->setText(fontSizeText(m_settings.fontSize()));
    m_lineSpacingValue->setText(lineSpacingText(m_settings.lineSpacing()));
    m_paddingValue->setText(paddingText(m_settings.editorPadding()));
    m_opacityValue->setText(opacityText(m_settings.windowOpacity()));
    set(m_lineNumbers, m_settings.showLineNumbers());
    set(m_wordWrap, m_settings.wordWrap());
    set(m_autoSave, m_settings.autoSave());
    set(m_spellCheck, m_settings.spellCheck());
}

void GeneralSettingsView::requestReset()
{
    // The reset also replaces the repository settings, and with them the list of
    // registered working copies, so it is never done without the user's yes.
    if (confirmReset && !confirmReset(this)) {
        qCDebug(lcPreferences) << "reset to defaults cancelled";
        return;
    }
    // No control is touched here; they follow through refresh() when the settings announce the
    // change.
    m_settings.resetToDefaults();
}

// A size of 13.6 reads "13 pt", although refresh() rounds the slider to 14.
QString GeneralSettingsView::fontSizeText(double value)
{
    return QString::number(truncated(value)) + QStringLiteral(" pt");
}

// Rounds to one decimal where the other value texts cut off: 1.46 reads "1.5".
QString GeneralSettingsView::lineSpacingText(double value)
{
    // Without a locale: always a point as the decimal separator.
    return QString::asprintf("%.1f", value);
}

QString GeneralSettingsView::paddingText(double value)
{
    return QString::number(truncated(value)) + QStringLiteral(" px");
}

// The fraction is scaled before it is cut off, so 0.65 reads "65 %".
QString GeneralSettingsView::opacityText(double value)
{
    return QString::number(truncated(value * 100.0)) + QStringLiteral(" %");
}
