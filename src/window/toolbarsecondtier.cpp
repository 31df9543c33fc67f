/*
 * Lays out the workspace tools in a row and keeps the look of the three whose state varies: find,
 * autocomplete and split. The setters store a flag or the colours and then call refresh(), which
 * works out those looks from the stored values, the shared settings and the platform connection.
 * Changes of the settings or the connection lead to refresh() too. Most clicks are passed on as
 * signals of this widget, while the autocomplete switch writes to the settings.
 */
#include "toolbarsecondtier.h"

#include "formatmenu.h"
#include "foundation/hexcolor.h"
#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "toolbariconbutton.h"

#include <QHBoxLayout>

ToolbarSecondTier::ToolbarSecondTier(QWidget* parent)
    : QWidget(parent)
    , m_colors(AppSettings::shared().resolvedThemeColors())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // A little tighter than the row around it, so that every tool fits a 700 px row.
    row->setSpacing(10);
    const QColor text = colorFromHex(m_colors.text);
    // The signal is a parameter, so a click is forwarded from signal to signal with no handler
    // between. The order of the calls below is the order in the row.
    const auto button = [&](const char* name, const QString& symbol, const QString& tipKey, auto signal) {
        auto* b = new ToolbarIconButton(symbol, text, L10n::f(tipKey), false, nullptr, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QToolButton::clicked, this, signal);
        row->addWidget(b);
        return b;
    };
    m_quickSwitcher =
        button("quickSwitcherButton", QStringLiteral("rectangle.stack"),
               QStringLiteral("toolbar.tooltip.quick_switcher"), &ToolbarSecondTier::quickSwitcherRequested);
    m_find = button("findButton", QStringLiteral("magnifyingglass"), QStringLiteral("views.contentview.find"),
                    &ToolbarSecondTier::findToggleRequested);
    m_globalSearch = button("globalSearchButton", QStringLiteral("text.viewfinder"),
                            QStringLiteral("toolbar.tooltip.global_search"), &ToolbarSecondTier::globalSearchRequested);
    m_palette = button("commandPaletteButton", QStringLiteral("command.square"),
                       QStringLiteral("toolbar.tooltip.command_palette"), &ToolbarSecondTier::commandPaletteRequested);
    m_skills = button("skillBrowserButton", QStringLiteral("books.vertical"),
                      QStringLiteral("toolbar.tooltip.skill_browser"), &ToolbarSecondTier::skillBrowserRequested);
    m_dictation = button("dictationButton", QStringLiteral("mic"), QStringLiteral("toolbar.tooltip.dictation"),
                         &ToolbarSecondTier::dictationRequested);
    m_format = new FormatMenu(text, this);
    row->addWidget(m_format);
    // Starts disabled and without a tooltip; refresh() at the end of the constructor gives it its
    // real state.
    m_autocomplete = new ToolbarIconButton(QStringLiteral("sparkles"), text, QString(), true, nullptr, this);
    m_autocomplete->setObjectName(QStringLiteral("autocompleteButton"));
    // The handler changes only the stored setting and saves it; the look of the switch is left to
    // refresh().
    connect(m_autocomplete, &QToolButton::clicked, this, [] {
        AppSettings& settings = AppSettings::shared();
        settings.setEnableAutocomplete(!settings.enableAutocomplete());
        settings.saveSettings();
    });
    row->addWidget(m_autocomplete);
    m_split = button("splitButton", QStringLiteral("rectangle.split.2x1"),
                     QStringLiteral("views.contentview.toggle_split_view"), &ToolbarSecondTier::splitToggleRequested);

    connect(&AppSettings::shared(), &AppSettings::changed, this, &ToolbarSecondTier::refresh);
    connect(&PlatformConnection::shared(), &PlatformConnection::connectionStateChanged, this,
            &ToolbarSecondTier::refresh);
    // Must come after all the buttons are made, since refresh() uses the find, autocomplete and
    // split buttons without a null check.
    refresh();
}

QString ToolbarSecondTier::autocompleteTooltipKey(bool platformAvailable, bool enabled)
{
    // The connection outranks the setting: offline, the locked text is chosen whether autocomplete
    // is on or off.
    if (!platformAvailable)
        return QStringLiteral("toolbar.ai_autocomplete_locked");
    return enabled ? QStringLiteral("toolbar.ai_autocomplete_on") : QStringLiteral("toolbar.ai_autocomplete_off");
}

void ToolbarSecondTier::applyTheme(const TemplateColors& colors)
{
    // Stored before refresh(), which takes its text and accent colours from m_colors.
    m_colors = colors;
    const QColor text = colorFromHex(colors.text);
    // The find, autocomplete and split buttons are left out because their colour depends on state;
    // refresh() colours them below.
    for (ToolbarIconButton* b : {m_quickSwitcher, m_globalSearch, m_palette, m_skills, m_dictation})
        b->setColor(text);
    m_format->setTextColor(text);
    refresh();
}

void ToolbarSecondTier::setFindActive(bool active)
{
    m_findActive = active;
    refresh();
}

void ToolbarSecondTier::setSplitState(bool effective, bool disabled)
{
    // The flags are independent: a split that is shown while its switch is disabled keeps the
    // filled accent symbol but gets the hint as tooltip. Until the first call the switch is
    // disabled, as m_splitDisabled starts true.
    m_splitEffective = effective;
    m_splitDisabled = disabled;
    refresh();
}

void ToolbarSecondTier::setAutocompleteWaiting(bool waiting)
{
    m_waiting = waiting;
    refresh();
}

void ToolbarSecondTier::refresh()
{
    const QColor text = colorFromHex(m_colors.text);
    const QColor accent = colorFromHex(m_colors.accent);
    m_find->setColor(m_findActive ? accent : text);

    const bool available = PlatformConnection::shared().connectionState().isOnline();
    const bool enabled = AppSettings::shared().enableAutocomplete();
    // Online and on gives the accent, online and off the plain text colour, and offline a faint
    // text colour.
    QColor sparkle = text;
    if (available && enabled)
        sparkle = accent;
    else if (!available)
        sparkle.setAlphaF(0.3 / 0.7);
    // Waiting shows only while autocomplete is on, so switching it off during a request brings
    // back the usual symbol at the next refresh.
    m_autocomplete->setImageName(enabled && m_waiting ? QStringLiteral("circle.dashed") : QStringLiteral("sparkles"));
    m_autocomplete->setColor(sparkle);
    m_autocomplete->setEnabled(available);
    m_autocomplete->setHelp(L10n::f(autocompleteTooltipKey(available, enabled)));

    m_split->setImageName(m_splitEffective ? QStringLiteral("rectangle.split.2x1.fill")
                                           : QStringLiteral("rectangle.split.2x1"));
    m_split->setColor(m_splitEffective ? accent : text);
    m_split->setEnabled(!m_splitDisabled);
    // The tooltip is set again at each refresh because it explains why the switch cannot be used
    // while it is disabled.
    m_split->setHelp(L10n::f(m_splitDisabled ? QStringLiteral("toolbar.split_disabled_hint")
                                             : QStringLiteral("views.contentview.toggle_split_view")));
}
