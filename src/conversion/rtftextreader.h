#pragma once

#include <QByteArray>
#include <optional>

#include "attributedtext.h"

// The rich-text fallback's reader of RTF: the document's text with the font size of
// every character. Paragraphs and table cells end in a line feed, a line break inside a
// paragraph is U+2028. Font tables, style sheets, pictures, headers, footers, field
// instructions and every other destination it does not know are skipped. Eight-bit text
// is read in the document's ANSI code page; \u gives Unicode characters.
namespace RtfTextReader {

// Nothing when the bytes do not start as an RTF document ("{\rtf") or nest groups
// deeper than any real document does.
std::optional<AttributedText> read(const QByteArray& bytes);

} // namespace RtfTextReader
