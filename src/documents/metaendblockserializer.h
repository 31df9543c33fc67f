#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "foundation/timestamp.h"
#include "metaendblockaggregator.h"

// Writes the meta block of a template-bound document: the opening
// "<!-- quillmere::meta", the template id and version, one "key: value" line per field
// in standard key order, the user's comment lines, the time of writing, and "-->",
// joined with LF and without a line break after "-->". Pure; any thread.
//
// Every line stays one line: each line break in an id, key or value (a CR LF pair
// counts as one) is written as a space. A field whose key would be skipped on reading
// (empty, beginning with ":", "<!--" or "-->" once white space is trimmed) is left out,
// so that the written block always reads back as a block.
namespace MetaEndBlockSerializer {

// The user's comment lines (MetaEndBlockReplacer::commentLines) follow the fields, in
// their order, before the time of writing; one that would not read back as a comment
// (blank, "key: value", or the start or end of a comment) is left out.
QString serialize(const MetaEndBlockAggregator::AggregatedMeta& meta, Timestamp now, const QStringList& comments = {});
// The same at the current time.
QString serialize(const MetaEndBlockAggregator::AggregatedMeta& meta);

// yyyy-MM-ddTHH:mm:ssZ in UTC, the seconds rounded down.
QString formatLastUpdated(Timestamp time);

// The text with every line break (CR LF as one) replaced by a space.
QString singleLine(QStringView text);

} // namespace MetaEndBlockSerializer
