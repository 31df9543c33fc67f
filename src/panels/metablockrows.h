#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

// The fields of a document's trailing meta block in the order the inspector lists
// them: by field name, comparing the Unicode scalar values of the canonical (NFC)
// forms, so upper-case ASCII letters come before lower-case ones and no locale
// collation applies.
namespace MetaBlockRows {

QList<std::pair<QString, QString>> sorted(const QHash<QString, QString>& fields);
// The first count of them in that order (all of them when count is larger), at the
// cost of sorting only those.
QList<std::pair<QString, QString>> sorted(const QHash<QString, QString>& fields, qsizetype count);

} // namespace MetaBlockRows
