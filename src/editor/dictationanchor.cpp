/*
 * Decides, without holding state, when a caret or insertion at the end of the text goes to the
 * anchor; the caller keeps the anchor and moves it on.
 */
#include "dictationanchor.h"

namespace DictationAnchor {

namespace {

bool anchorBeforeEnd(const std::optional<TextRange>& anchor, qsizetype textLength)
{
    // An anchor at the end itself needs no redirecting.
    return anchor && anchor->location < textLength;
}

bool isCaretAtEnd(TextRange range, qsizetype textLength)
{
    return range.location == textLength && range.length == 0;
}

} // namespace

TextRange adjustedSelection(TextRange requested, const std::optional<TextRange>& anchor, qsizetype textLength)
{
    if (anchorBeforeEnd(anchor, textLength) && isCaretAtEnd(requested, textLength))
        return *anchor;
    return requested;
}

std::optional<TextRange> redirectedInsertion(TextRange requested, qsizetype replacementLength,
                                             const std::optional<TextRange>& anchor, qsizetype textLength)
{
    if (replacementLength <= 0 || !anchorBeforeEnd(anchor, textLength) || !isCaretAtEnd(requested, textLength))
        return std::nullopt;
    return *anchor;
}

TextRange advanced(TextRange anchor, qsizetype replacementLength)
{
    // The length drops to zero, so the next insertion replaces nothing: (4, 3) after 5 units gives
    // (9, 0).
    return TextRange{anchor.location + replacementLength, 0};
}

} // namespace DictationAnchor
