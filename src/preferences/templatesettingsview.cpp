/*
 * Puts a live preview of the current theme above a grid of theme cards and the theme's name and
 * description. A click on a card only applies the theme to the settings; the view itself is
 * updated by refresh, which runs on the settings' changed signal. The preview, the cards' flags
 * and the two labels are thus always derived from the settings and not from the click.
 */
#include "templatesettingsview.h"

#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settingssection.h"
#include "templatecard.h"
#include "templatepreviewview.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TemplateSettingsView::TemplateSettingsView(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* previewSection = new SettingsSection(L10n::f(QStringLiteral("views.preferencesview.theme_preview")), this);
    m_preview = new TemplatePreviewView(m_settings.currentTemplate(), m_settings.resolvedThemeColors(), previewSection);
    m_preview->setFixedHeight(180);
    previewSection->contentLayout()->addWidget(m_preview);
    layout->addWidget(previewSection);

    auto* selectSection = new SettingsSection(L10n::f(QStringLiteral("views.preferencesview.select_template")), this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const bool dark = isDark(m_settings);
    const QList<EditorTemplate>& themes = EditorTemplate::all();
    for (int i = 0; i < themes.size(); ++i) {
        const EditorTemplate& theme = themes[i];
        auto* card = new TemplateCard(theme, theme.id == m_settings.currentTemplate().id, dark,
                                      m_settings.templatesFollowSystemAppearance(), selectSection);
        // Also the current theme: applying it again brings the line spacing back to the
        // theme's line height.
        connect(card, &TemplateCard::clicked, this, [this, theme] { m_settings.applyTemplate(theme); });
        // Fills two columns row by row: card 3 goes to row 1, column 1, and an odd last card
        // stands alone on the left.
        grid->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    selectSection->contentLayout()->addLayout(grid);
    layout->addWidget(selectSection);

    auto* about = new QVBoxLayout;
    about->setSpacing(4);
    m_name = new QLabel(this);
    QFont headline = m_name->font();
    headline.setBold(true);
    m_name->setFont(headline);
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    about->addWidget(m_name);
    about->addWidget(m_description);
    layout->addSpacing(8);
    layout->addLayout(about);
    layout->addStretch(1);

    connect(&m_settings, &AppSettings::changed, this, &TemplateSettingsView::refresh);
    // The name and description labels have no text until this first call.
    refresh();
}

bool TemplateSettingsView::isDark(const AppSettings& settings)
{
    // Dark is judged by the background of the colours in effect, not by asking the system. A
    // luminance of exactly 0.5 counts as light.
    return TemplateColors::relativeLuminance(nsColorFromHex(settings.resolvedThemeColors().background)) < 0.5;
}

void TemplateSettingsView::refresh()
{
    const EditorTemplate& current = m_settings.currentTemplate();
    // Does nothing if theme and colours are unchanged, so other settings changes do not rebuild
    // the preview.
    m_preview->setTemplate(current, m_settings.resolvedThemeColors());
    const bool dark = isDark(m_settings);
    for (TemplateCard* card : m_cards)
        card->setState(card->theme().id == current.id, dark, m_settings.templatesFollowSystemAppearance());
    m_name->setText(current.name);
    m_description->setText(current.description);
}
