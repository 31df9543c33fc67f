#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

#include "documentproperty.h"

// One value on a key's line of the front matter, read as a person reads it and written
// back in the way the line already writes it.
//
// Reading: a value in single or double quotes is shown without them and with its
// escapes resolved ('' in single quotes; \", \\, \n, \t, \x41, \u00e9 and the other
// escapes of double quotes); a comment after the value (white space, then "#") is no
// part of it. A quoted value that is not closed, or is followed by anything but a
// comment, and a double-quoted one with an unknown escape, is shown as written. A value
// that begins with "#" is shown as written too: nothing stands before it to be a value.
//
// Writing: the value takes the quoting asked for (that of the line, unless the edit
// names one), and double quotes when it is plain but would not read back as the same
// text: blanks at either end, ": " or " #" inside, a leading indicator character
// ("[", "{", "#", "&", "*", "!", "|", ">", "'", "\"", "%", "@", "`", "," and "-", "?",
// ":" before a blank), control characters, a trailing ":", and, for a property of type
// text, a word that YAML reads as null, a Boolean or a number ("null", "~", "yes",
// "true", "0x1F", "1e3", ".inf" ...). The comment of the line stays after it.
namespace FrontmatterScalar {

using Quoting = DocumentProperty::Quoting;

struct Reading {
    // The value as a person reads it.
    QString value;
    Quoting quoting = Quoting::plain;
    // The value as it stands, quotes included, without the comment: what the type of
    // the property is inferred from.
    QString written;
    // The comment with the blanks before it (" # later"); empty when there is none.
    QString comment;
};

// `raw`: the text after the key's colon, trimmed.
Reading read(QStringView raw);

// The value of a block scalar, when header (the text after a top-level key's colon,
// trimmed) opens one: "|" (literal) or ">" (folded), with an optional chomping
// indicator ("-" strips the final line break, "+" keeps every trailing one) and an
// optional indentation digit, then nothing but a comment. Its lines are those under
// the key's line that are indented (by the digit, else as the first line that is not
// blank) or blank; the first line indented less ends it. A literal value keeps its line
// breaks; a folded one joins lines with a space, a blank line standing for a break, and
// keeps the breaks around lines indented further. None when header opens no block.
std::optional<QString> blockValue(QStringView header, const QList<QStringView>& linesBelow);
// The same without the line breaks at its end: what a key's value names (a title, an
// id) when the front matter is read as keys and values.
std::optional<QString> blockText(QStringView header, const QList<QStringView>& linesBelow);

// Whether a plain value would not read back as the same text. `asText`: the property is
// text, so a word YAML reads as another type needs quotes too.
bool needsQuotes(QStringView value, bool asText);

// Whether YAML reads the plain word as null, a Boolean or a number.
bool readsAsOtherType(QStringView value);

// The value in the quoting asked for; plain values that need quotes get double quotes,
// and single quotes give way to double ones for a value with control characters.
QString written(const QString& value, Quoting quoting, bool asText);

} // namespace FrontmatterScalar
