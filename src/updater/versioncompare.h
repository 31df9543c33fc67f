#pragma once

#include <QStringView>

// Version texts as the update server writes them ("1.10", "2.0.1", "1.2.0-beta"),
// compared the way people read them: runs of decimal digits by their numeric value,
// every other character by its character value, the first difference deciding, and
// a text that runs out first (all before being equal) the smaller one. So 1.10 is
// newer than 1.9, 2.0.1 and 2.0.0 are newer than 2.0, 1.2.0-beta is newer than 1.2.0.
namespace VersionCompare {

// Negative, zero or positive as a is older than, equal to or newer than b. Digit runs
// of any length compare exactly ("01" equals "1").
int compare(QStringView a, QStringView b);

// True only when offered compares strictly greater than current.
inline bool isNewer(QStringView offered, QStringView current)
{
    return compare(offered, current) > 0;
}

} // namespace VersionCompare
