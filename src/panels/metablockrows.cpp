#include "metablockrows.h"

#include "foundation/textrules.h"

#include <algorithm>

namespace MetaBlockRows {

QList<std::pair<QString, QString>> sorted(const QHash<QString, QString>& fields)
{
    QList<std::pair<QString, QString>> rows;
    rows.reserve(fields.size());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        rows.append({it.key(), it.value()});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return TextRules::lessStandard(a.first, b.first); });
    return rows;
}

} // namespace MetaBlockRows
