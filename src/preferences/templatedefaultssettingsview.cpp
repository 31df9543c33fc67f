/*
 * Builds a form over the template defaults record held by the settings, which stay the single
 * source of truth. Each edit takes a fresh copy of the record, changes one member and hands the
 * whole copy to write. In the other direction, the settings' changed signal runs refresh, which
 * puts the stored values back into the widgets without triggering another write. Text fields share
 * one code path by being registered in m_fields together with a pointer to the member they edit.
 */
#include "templatedefaultssettingsview.h"

#include "compactmenupicker.h"
#include "segmentedpicker.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settingscaption.h"
#include "settingssection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The style's name in the interface language (its raw value is what is stored).
QString hintStyleTitle(TemplateAIHintStyle style)
{
    switch (style) {
    case TemplateAIHintStyle::concise: return L10n::f(QStringLiteral("views.preferencesview.ai_hint_style.concise"));
    case TemplateAIHintStyle::guided: return L10n::f(QStringLiteral("views.preferencesview.ai_hint_style.guided"));
    case TemplateAIHintStyle::structured:
        return L10n::f(QStringLiteral("views.preferencesview.ai_hint_style.structured"));
    case TemplateAIHintStyle::creative: return L10n::f(QStringLiteral("views.preferencesview.ai_hint_style.creative"));
    }
    // Reached only by a value that none of the cases names; the raw value then stands in for a
    // title.
    return rawValue(style);
}

} // namespace

TemplateDefaultsSettingsView::TemplateDefaultsSettingsView(AppSettings& settings, int labelColumnWidth, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_labelColumnWidth(labelColumnWidth)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* authoring = new SettingsSection(L10n::f(QStringLiteral("views.preferencesview.authoring_defaults")), this);
    authoring->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferencesview.authoring_defaults_hint")), authoring));
    addField(authoring, QStringLiteral("views.preferencesview.default_author"), &TemplateDefaults::author);
    addField(authoring, QStringLiteral("views.preferencesview.default_rights_notice"), &TemplateDefaults::rightsNotice);
    addField(authoring, QStringLiteral("views.preferencesview.default_license"), &TemplateDefaults::license);
    addField(authoring, QStringLiteral("views.preferencesview.default_language"), &TemplateDefaults::language);
    addField(authoring, QStringLiteral("views.preferencesview.default_unit"), &TemplateDefaults::unit);
    addField(authoring, QStringLiteral("views.preferencesview.default_category"), &TemplateDefaults::category);
    layout->addWidget(authoring);

    auto* presentation =
        new SettingsSection(L10n::f(QStringLiteral("views.preferencesview.template_presentation")), this);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* label = new QLabel(L10n::f(QStringLiteral("views.preferencesview.recommended_theme")), presentation);
        // The same fixed width is used for each row's label, so the inputs line up in one column
        // across the sections.
        label->setFixedWidth(m_labelColumnWidth);
        row->addWidget(label);
        QList<CompactMenuPicker::Option> options;
        for (const EditorTemplate& theme : EditorTemplate::all())
            options.append({theme.id, theme.name});
        m_theme = new CompactMenuPicker(options, m_settings.templateDefaults().recommendedTheme, presentation);
        m_theme->setAccessibleName(label->text());
        connect(m_theme, &CompactMenuPicker::chosen, this, [this](const QVariant& id) {
            // Copied at the moment of the choice, not when the tab was built, so changes made to
            // other members since then survive.
            TemplateDefaults copy = m_settings.templateDefaults();
            copy.recommendedTheme = id.toString();
            write(copy);
        });
        row->addWidget(m_theme);
        row->addStretch(1);
        presentation->contentLayout()->addLayout(row);
    }
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* label = new QLabel(L10n::f(QStringLiteral("views.preferencesview.default_ai_hint_style")), presentation);
        label->setFixedWidth(m_labelColumnWidth);
        row->addWidget(label);
        QList<SegmentedPicker::Segment> segments;
        // Segment positions follow the order of allCases. The handler below and refresh translate
        // through the same list, so all three must keep using it.
        for (const TemplateAIHintStyle style : allCases<TemplateAIHintStyle>())
            segments.append({hintStyleTitle(style), {}});
        m_hintStyle = new SegmentedPicker(segments, presentation);
        m_hintStyle->setAccessibleName(label->text());
        connect(m_hintStyle, &SegmentedPicker::chosen, this, [this](int index) {
            TemplateDefaults copy = m_settings.templateDefaults();
            // The value call returns a default-constructed style for an index outside the list,
            // where the index operator would not tolerate one.
            copy.aiHintStyle = allCases<TemplateAIHintStyle>().value(index);
            write(copy);
        });
        row->addWidget(m_hintStyle, 1);
        presentation->contentLayout()->addLayout(row);
    }
    layout->addWidget(presentation);

    auto* storage = new SettingsSection(L10n::f(QStringLiteral("views.preferencesview.storage")), this);
    addField(storage, QStringLiteral("views.preferencesview.default_template_storage_location"),
             &TemplateDefaults::storageLocation);
    storage->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferencesview.storage_hint")), storage));
    layout->addWidget(storage);
    layout->addStretch(1);

    m_reset = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.reset_template_defaults")), this);
    // Replaces the whole record, including members edited in other sections. The widgets are not
    // touched here; they follow through refresh when the settings announce a change.
    connect(m_reset, &QPushButton::clicked, this, [this] { write(TemplateDefaults::defaultValues()); });
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    layout->addLayout(resetRow);

    connect(&m_settings, &AppSettings::changed, this, &TemplateDefaultsSettingsView::refresh);
    // Has to come last: refresh uses both pickers and the registered fields, and until it runs the
    // text fields are empty and the style picker has no selection.
    refresh();
}

// The member pointer says which string of the record the new field edits, so one handler serves
// all of them. The section must really be a SettingsSection, because the cast below does not check
// it.
QLineEdit* TemplateDefaultsSettingsView::addField(QWidget* section, const QString& labelKey,
                                                  QString TemplateDefaults::*member)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* label = new QLabel(L10n::f(labelKey), section);
    label->setFixedWidth(m_labelColumnWidth);
    row->addWidget(label);
    auto* edit = new QLineEdit(section);
    label->setBuddy(edit);
    edit->setAccessibleName(label->text());
    // Only the user's own edits write; showing a stored value does not.
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        // Starting from the current record keeps what was typed in the other fields; only the
        // chosen member is replaced, with the text exactly as typed.
        TemplateDefaults copy = m_settings.templateDefaults();
        copy.*member = text;
        write(copy);
    });
    row->addWidget(edit, 1);
    static_cast<SettingsSection*>(section)->contentLayout()->addLayout(row);
    // Registration is what makes refresh fill the field and field find it; a field left out would
    // stay empty after loading.
    m_fields.append({member, edit});
    return edit;
}

QLineEdit* TemplateDefaultsSettingsView::field(QString TemplateDefaults::*member) const
{
    for (const auto& [field, edit] : m_fields)
        if (field == member)
            return edit;
    // Null for a member that was not added through addField, so callers have to check when they
    // pass an arbitrary one.
    return nullptr;
}

void TemplateDefaultsSettingsView::write(const TemplateDefaults& value)
{
    // The setter stores the record and saves the settings once.
    m_settings.setTemplateDefaults(value);
}

void TemplateDefaultsSettingsView::refresh()
{
    // The reference stays usable during the loop because setText emits textChanged but not
    // textEdited, so filling a field does not write to the record being read.
    const TemplateDefaults& defaults = m_settings.templateDefaults();
    for (const auto& [member, edit] : m_fields) {
        const QString& value = defaults.*member;
        // Leave the field alone while it already shows the value, so the cursor stays.
        if (edit->text() != value)
            edit->setText(value);
    }
    m_theme->setSelection(defaults.recommendedTheme);
    // A style missing from the list gives -1, for which the picker has no button, so its selection
    // stays unchanged. Setting it does not emit chosen and therefore does not save.
    m_hintStyle->setSelectedIndex(static_cast<int>(allCases<TemplateAIHintStyle>().indexOf(defaults.aiHintStyle)));
}
