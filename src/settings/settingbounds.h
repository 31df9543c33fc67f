#pragma once

#include <QLatin1StringView>
#include <QtGlobal>
#include <optional>

// The range each numeric setting is kept in, so that a value typed into the settings
// file by hand, left by an older version or passed by mistake can never make the
// program unusable (an editor font of 1e300 points, a negative padding, a scan cap of
// zero). Values are bounded when the settings are loaded and whenever one is set.
//
// | setting                      | range           | where the range comes from            |
// |------------------------------|-----------------|---------------------------------------|
// | fontSize                     | 6 ... 72 pt     | the usual range of font-size choosers |
// | lineSpacing                  | 1.0 ... 4.0     | below 1 adds nothing; themes use 2.6  |
// | editorPadding                | 0 ... 100 pt    | the preferences slider                |
// | autocompleteDebounceSeconds  | 0.5 ... 5 s     | the preferences slider                |
// | windowOpacity                | 0 ... 1         | an alpha value (applied within 0.6...1) |
// | vaultSidebarWidth            | 200 ... 460 pt  | the sidebar divider                   |
// | inspectorSidebarWidth        | 240 ... 520 pt  | the inspector divider                 |
// | splitViewRatio               | 0.2 ... 0.8     | the split editor's divider            |
// | vaultScanFileCap             | 1 ... 10000000  | at least one file; ten million at most |
//
// A value that is no number at all (NaN) gives the setting's first value; infinities
// go to the nearer end of the range.
namespace SettingBounds {

struct Range {
    double lowest = 0;
    double highest = 0;
    double initial = 0; // the setting's first value, taken for NaN
};

// The range of a setting by its name; nothing for settings without one.
std::optional<Range> rangeOf(QLatin1StringView setting);

// The value kept within the setting's range; unchanged for settings without one.
double bounded(QLatin1StringView setting, double value);
qint64 bounded(QLatin1StringView setting, qint64 value);

} // namespace SettingBounds
