#pragma once

#include <QtGlobal>
#include <optional>

#include "documents/textrange.h"

// The rules that keep dictated text at the place where dictation started. While an
// anchor is set, a dictation service that appends its words at the very end of the
// text (and puts the caret there) is redirected to the anchor, which moves on past
// each insertion. All positions are UTF-16 units of the document text.
namespace DictationAnchor {

// The selection to make of a requested one: a caret at the very end of the text,
// (textLength, 0), becomes the anchor range while an anchor lies before the end; any
// other request stands.
TextRange adjustedSelection(TextRange requested, const std::optional<TextRange>& anchor, qsizetype textLength);

// Whether an insertion should go to the anchor instead: a non-empty replacement
// inserted exactly at the end of the text, (textLength, 0), while an anchor lies
// before the end. Gives the range to replace instead, or nothing when the insertion
// stands.
std::optional<TextRange> redirectedInsertion(TextRange requested, qsizetype replacementLength,
                                             const std::optional<TextRange>& anchor, qsizetype textLength);

// The anchor after `replacementLength` units were inserted at it.
TextRange advanced(TextRange anchor, qsizetype replacementLength);

} // namespace DictationAnchor
