#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "documentproperty.h"
#include "documentpropertytype.h"

// The leading frontmatter block of a document's text, read as a flat map of string
// properties, typed for the inspector, and edited one key at a time.
//
// The block: the first line, trimmed, is "---" (after a leading byte order mark, which
// belongs to the file, not to the block), and a later line, trimmed, is "---" again.
// A first line "---" that is never closed opens no block: neither reading nor writing
// takes the rest of the document for front matter.
//
// Reading and writing share one view of which lines belong to which key. A key line is
// a line of the block that starts with neither white space, a "- " list dash nor a "#"
// (a comment) and has a colon before which something stands (key trimmed and
// lower-cased, value trimmed). The lines after it that are indented or are "- item"
// lines belong to its value (nested maps, block scalars, lists, blank lines between
// them, and comments between them, at the start of a line only between list items):
// they are no properties of their own. Other lines (comments, stray text, indented lines under no
// key) belong to no key: they are never properties and never touched.
//
// A value is on its key's line, a list of plain items ("- item" lines under the key, or
// "[a, b]" on its line), or nested (any other lines under the key: a map, a block
// scalar, a list of maps); see DocumentProperty::Form. A list is written as a list of
// the same kind, and only its items that changed change their lines. A nested value
// is never written by a property edit: setting its key is refused and removing it
// changes nothing, so it is edited in the text alone.
//
// Writing touches only the lines of the keys concerned; every other line and every
// line break of the text stays as it was, and new lines take the text's own line
// break. A text without a block gets a new block on top (after its byte order mark).
namespace Frontmatter {

// Key (lower-case) to value. When a key occurs on several lines the last one wins.
using PropertyMap = QHash<QString, QString>;

PropertyMap parseFrontmatter(QStringView text);

// The value of key (any letter case) as a note names itself with it (its title, its
// id): the value on the key's line as parseFrontmatter() gives it, or, when that opens a
// block scalar, the text of the block's lines as YAML reads it, without its final line
// breaks (see FrontmatterScalar::blockText). Empty when the block has no such key.
QString namedValue(QStringView text, const QString& key);

// The text without a leading U+FEFF. A file may begin with a byte order mark, which the
// document keeps (its bytes take part in the checksum); whatever reads the front
// matter reads it after the mark.
QStringView withoutByteOrderMark(QStringView text);

// The properties of the text, sorted by key in the standard order, typed by
// inferPropertyType(), each with the form of its value (and a list's items, a nested
// value's lines) as its last occurrence holds it. A value on its key's line is given as
// a person reads it, without its quotes and trailing comment (FrontmatterScalar), with
// the quoting it has when it is quoted; its type is inferred from it as written, quotes
// included, so that a quoted "42" is text.
QList<DocumentProperty> parsedProperties(QStringView text);
// How many leading units of the text its reading depends on: up to the line after the
// closing fence with its line break (the first line's, when the text opens no block).
// Any text that starts with those units reads the same. -1 when the reading runs to
// the end of the text (a block never closed, a last line without a break).
qsizetype readExtent(QStringView text);

DocumentPropertyType inferPropertyType(QStringView key, QStringView rawValue);

// The number the text holds in full as the C library reads it in the C locale (sign,
// digits, "." fraction, exponent, hexadecimal forms, infinity and not-a-number), in
// whatever locale the program runs; nothing when anything else is present.
std::optional<double> parsedNumber(QStringView text);

// Whether the text is an internet date-time: YYYY-MM-DD "T" hh:mm:ss and "Z" or an
// offset ±hh:mm, with no fraction of a second, naming a real day and time.
bool isInternetDateTime(QStringView text);

// The text written for a property: checkbox "true" or "false", tags as trimmed,
// non-empty comma-separated pieces joined by ", ", every other type unchanged.
QString serializePropertyValue(const DocumentProperty& property);

// The text after the block's closing fence, unchanged. A text without a block comes
// back whole.
QString removeFrontmatter(QStringView text);

// Whether a key may be written: not empty after trimming, not beginning with a "- "
// list dash or a "#", and holding neither a colon nor a line break (any of these would make the
// written line mean something else).
bool isWritableKey(QStringView key);

// The text with the key set to the value (written as given, each line break replaced
// by a space). The key's first line takes the new "key: value" (comment lines under it
// stay) and any further lines of the same key go; a new key goes at the end of the
// block; a text without a block gets "---", the line, "---" and an empty line on top.
// A key that holds a list keeps it: the value's items (those of "[a, b]", else the
// value cut at its commas, pieces trimmed, empty ones dropped) are written as that
// list. Nothing for an unwritable key or a key that holds a nested value.
std::optional<QString> settingProperty(QStringView text, const QString& key, const QString& value);
// The same with the value serialised for the property's type, taken as a person reads
// it: written in the quoting the property names, else in that of the key's line, quoted
// where a plain value would read back otherwise, and followed by the comment the line
// holds (FrontmatterScalar::written). A property of the list form writes its items: into
// the key's "- item" lines when it holds such a list, else as "[a, b]" on the key's
// line. One of the nested form is refused.
std::optional<QString> settingProperty(QStringView text, const DocumentProperty& property);

// The text without the lines of the key. A block left with blank lines only is taken
// away with its fences and the empty line after it, unless the text that follows would
// then read as a block itself. Texts without a block, without the key, or whose key
// holds a nested value come back unchanged.
QString removingProperty(QStringView text, QStringView key);

// The text with its properties made equal to the map: keys whose value differs are
// set, missing keys are added (in key order), keys absent from the map are removed;
// keys whose value is already the same keep their lines untouched, and so do keys that
// hold a nested value. Nothing when a key of the map is unwritable.
std::optional<QString> updatingFrontmatter(QStringView text, const PropertyMap& properties);

} // namespace Frontmatter
