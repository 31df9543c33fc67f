#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Reads one key from the leading frontmatter block of a text without parsing the
// block: the inspector's quick lookup of the author.
namespace FrontmatterValueReader {

// How many lines after the opening fence are examined.
inline constexpr int maximumLines = 40;

// The first line, trimmed of horizontal white space, must be "---". Of the next 40
// lines, a closing fence ends the search without a result; a line with a colon whose
// part before the first colon, trimmed and lower-cased, equals the key lower-cased
// gives the part after it, trimmed (quotes, brackets and comments stay). Every line
// break ends one line, and CR LF counts as one break, so a text with CR LF line ends
// is searched over the same 40 lines as one with LF.
std::optional<QString> value(QStringView content, QStringView key);

} // namespace FrontmatterValueReader
