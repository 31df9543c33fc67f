#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "textrange.h"

// Reads and replaces the meta blocks of a text. Pure; any thread.
//
// A block stands on lines of its own: the opening "<!-- quillmere::meta" (or the former
// "<!-- scrivlet::meta"), optionally indented with spaces and tabs, then its lines, then
// the first line that is "-->", indented or not, followed by nothing but spaces and
// tabs. Its lines end with LF, CR LF or CR. An opening written by hand is still one:
// more spaces or tabs after "<!--", the marker in any letter case, spaces and tabs
// after it. A block edited by hand is still one: its lines that are not "key: value"
// (blank lines, the user's comments) are read past, and commentLines gives them. A line that opens a comment ("<!--") or begins with "-->"
// but goes on ends the candidate: an opening whose "-->" got lost is no block and stays
// text, together with everything after it, and never reaches into the next comment.
// A block that stands inside a closed fenced code block is a note's example of one: it
// is no block and stays text, where it is.
//
// Removing a block takes one line break with it: the one before it, or the one after it
// when the block stands on the first line or the break before it went with the block
// before. Nothing else of the text changes.
namespace MetaEndBlockReplacer {

using Fields = QHash<QString, QString>;

// The pairs of all blocks in the text; a later block's value wins for a key.
Fields parseAllFields(QStringView text);

// The lines of all blocks in the text that are neither blank nor "key: value" (no colon,
// or nothing before it): notes the user wrote into a block, trimmed of spaces and tabs,
// in text order, each once.
QStringList commentLines(QStringView text);

// Both of the above from one reading of the blocks.
struct ParsedBlocks {
    Fields fields;
    QStringList comments;
};
ParsedBlocks parseBlocks(QStringView text);

// The line break the text uses most: CR LF, a lone CR or LF (LF on a tie with it).
QString lineBreakOf(QStringView text);

// parseAllFields without the reserved keys.
Fields preserveCustomFields(QStringView text);
Fields withoutReservedKeys(Fields fields);

// The keys the block writes itself: every marker kind's key plus "template",
// "template_version", "last_updated" and "status".
const QSet<QString>& reservedKeys();

// Where the opening "<!--" of the text's first block stands (after its indentation);
// nothing when the text holds no block.
std::optional<qsizetype> firstOpening(QStringView text);

// What removing the blocks of the text removes, in text order, without overlaps.
QList<TextRange> blockRanges(QStringView text);

// The text without its blocks, with the given block at the end: the text up to its
// last character that is neither white space nor a line break, one blank line, the
// block and a line break; the block and a line break alone when no such character is
// left. The added line breaks and those of the block are the text's own (lineBreakOf).
QString replace(const QString& text, const QString& block);

} // namespace MetaEndBlockReplacer
