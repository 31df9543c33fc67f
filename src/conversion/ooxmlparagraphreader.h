#pragma once

#include <QByteArray>
#include <optional>

#include "attributedtext.h"

// The rich-text fallback's reader of Office Open XML word-processing files: the text of
// every paragraph of the main document (table cells and content controls included), one
// paragraph per line, each character with the font size its run ends up with (direct
// formatting, character style, paragraph style, document defaults). A line break inside
// a paragraph is U+2028, a tab is a tab. Nothing else is kept.
//
// The package is read in memory with its entry count and sizes capped; XML with a
// document type declaration is refused, so no entity is ever expanded.
namespace OoxmlParagraphReader {

// Nothing when the bytes are not a readable word-processing package.
std::optional<AttributedText> read(const QByteArray& bytes);

} // namespace OoxmlParagraphReader
