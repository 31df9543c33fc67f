/*
 * Looks a setting up by name in one fixed table and clamps numbers to the range found there, so
 * that a limit is changed in the table alone.
 */
#include "settingbounds.h"

#include <cmath>

namespace SettingBounds {

std::optional<Range> rangeOf(QLatin1StringView setting)
{
    struct Entry {
        QLatin1StringView name;
        Range range;
    };
    static const Entry table[] = {
        {QLatin1StringView("fontSize"), {6.0, 72.0, 14.0}},
        {QLatin1StringView("lineSpacing"), {1.0, 4.0, 1.6}},
        {QLatin1StringView("editorPadding"), {0.0, 100.0, 15.0}},
        {QLatin1StringView("autocompleteDebounceSeconds"), {0.5, 5.0, 2.0}},
        {QLatin1StringView("windowOpacity"), {0.0, 1.0, 1.0}},
        {QLatin1StringView("vaultSidebarWidth"), {200.0, 460.0, 260.0}},
        {QLatin1StringView("inspectorSidebarWidth"), {240.0, 520.0, 300.0}},
        {QLatin1StringView("splitViewRatio"), {0.2, 0.8, 0.5}},
        {QLatin1StringView("vaultScanFileCap"), {1.0, 10000000.0, 20000.0}},
    };
    for (const Entry& entry : table) {
        if (entry.name == setting)
            return entry.range;
    }
    return std::nullopt;
}

double bounded(QLatin1StringView setting, double value)
{
    const std::optional<Range> range = rangeOf(setting);
    if (!range)
        return value;
    // NaN is sorted out first, because every ordering comparison with it is false and qBound could
    // not place it.
    if (std::isnan(value))
        return range->initial;
    return qBound(range->lowest, value, range->highest);
}

qint64 bounded(QLatin1StringView setting, qint64 value)
{
    const std::optional<Range> range = rangeOf(setting);
    if (!range)
        return value;
    // The bounds lose any fraction here; vaultScanFileCap has whole ones, so a cap of 0 becomes 1
    // and 20000 stays.
    return qBound(qint64(range->lowest), value, qint64(range->highest));
}

} // namespace SettingBounds
