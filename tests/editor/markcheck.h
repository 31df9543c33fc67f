// A check of the editor tests: the marks of a view's separators are those of its text.

#pragma once

#include <QTextBlock>
#include <QTextDocument>

#include "editor/editortextview.h"
#include "editor/separatormarks.h"

namespace {

// Whether the separators of the widget whose break is not the note's common one carry
// the mark of that break, no other separator carries one, and no other character does.
[[maybe_unused]] bool marksAreTheText(const EditorTextView* view)
{
    const EditorTextMapping& mapping = view->mapping();
    const QTextDocument& document = *view->document();
    qsizetype i = 0;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next(), ++i) {
        if (i >= mapping.breaks().size())
            return false;
        const EditorTextMapping::Break lineBreak = mapping.breaks().at(i);
        const std::optional<EditorTextMapping::Break> mark = SeparatorMarks::markedBreak(block.charFormat());
        if (lineBreak == mapping.newLineBreak() ? mark.has_value() : mark != lineBreak)
            return false;
    }
    return i == mapping.breaks().size() && !SeparatorMarks::markedCharacterBetween(document, 0, mapping.editorLength());
}

} // namespace
