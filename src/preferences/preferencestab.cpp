/*
 * Maps a PreferencesTab to its raw value and title key, lists the cases, and looks titles up
 * through L10n. A new tab has to be added to both switches and to the list, as none is derived
 * from another.
 */
#include "preferencestab.h"

#include "settings/l10n.h"

QString rawValue(PreferencesTab tab)
{
    switch (tab) {
    case PreferencesTab::general: return QStringLiteral("General");
    case PreferencesTab::themes: return QStringLiteral("Themes");
    case PreferencesTab::templateDefaults: return QStringLiteral("Template Defaults");
    case PreferencesTab::vault: return QStringLiteral("Vault");
    case PreferencesTab::repositories: return QStringLiteral("Repositories");
    case PreferencesTab::advanced: return QStringLiteral("Advanced");
    }
    // Reached only by a value outside the enum, such as a cast integer. With no default label, a
    // compiler can warn about a tab left out of the switch.
    return {};
}

template <>
const QList<PreferencesTab>& allCases<PreferencesTab>()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QList<PreferencesTab> cases{PreferencesTab::general,          PreferencesTab::themes,
                                             PreferencesTab::templateDefaults, PreferencesTab::vault,
                                             PreferencesTab::repositories,     PreferencesTab::advanced};
    return cases;
}

namespace PreferencesTabs {

QString titleKey(PreferencesTab tab)
{
    switch (tab) {
    case PreferencesTab::general: return QStringLiteral("views.preferencesview.general");
    case PreferencesTab::themes: return QStringLiteral("views.preferencesview.themes");
    case PreferencesTab::templateDefaults: return QStringLiteral("views.preferencesview.template_defaults");
    case PreferencesTab::vault: return QStringLiteral("views.preferencesview.vault");
    case PreferencesTab::repositories: return QStringLiteral("views.preferencesview.repositories");
    case PreferencesTab::advanced: return QStringLiteral("views.preferencesview.advanced");
    }
    return {};
}

QString title(PreferencesTab tab)
{
    return L10n::f(titleKey(tab));
}

} // namespace PreferencesTabs
