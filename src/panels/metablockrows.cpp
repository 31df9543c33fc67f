#include "metablockrows.h"

#include "foundation/textrules.h"

#include <algorithm>
#include <vector>

namespace MetaBlockRows {

QList<std::pair<QString, QString>> sorted(const QHash<QString, QString>& fields)
{
    return sorted(fields, fields.size());
}

QList<std::pair<QString, QString>> sorted(const QHash<QString, QString>& fields, qsizetype count)
{
    // The names alone are ordered; only the values of the rows kept are copied.
    std::vector<QHash<QString, QString>::const_iterator> order;
    order.reserve(size_t(fields.size()));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        order.push_back(it);
    // Names that are canonically equal but written differently keep one order too.
    const auto less = [](const auto& a, const auto& b) {
        if (const int order = TextRules::compareStandard(a.key(), b.key()))
            return order < 0;
        return a.key() < b.key();
    };
    const auto kept = order.begin() + std::clamp<qsizetype>(count, 0, qsizetype(order.size()));
    std::partial_sort(order.begin(), kept, order.end(), less);
    QList<std::pair<QString, QString>> rows;
    rows.reserve(kept - order.begin());
    for (auto it = order.begin(); it != kept; ++it)
        rows.append({(*it).key(), (*it).value()});
    return rows;
}

} // namespace MetaBlockRows
