#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "foundation/textrules.h"

// Field comparisons shared by the value records: texts are equal when they are
// canonically equivalent; optional texts when both are absent or both present and equal.
namespace RecordEquality {

inline bool sameText(const QString& a, const QString& b)
{
    return TextRules::canonicallyEqual(a, b);
}

inline bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || TextRules::canonicallyEqual(*a, *b);
}

} // namespace RecordEquality
