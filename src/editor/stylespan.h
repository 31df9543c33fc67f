#pragma once

#include <QList>
#include <QtGlobal>

// What a styled range of the editor's text looks like. MarkdownStyler::format turns a
// role into the character format that the editor lays over its base format.
enum class StyleRole : quint8 {
    Heading1, // "# "
    Heading2, // "## "
    Heading3, // "### "
    Heading4, // "#### " to "###### " (one look for levels 4 to 6)
    Bold, // inner text of **...** or __...__
    Italic, // inner text of *...* or _..._
    InlineCode, // `...`, backticks included
    CodeBlock, // a fenced block, fences included
    Link, // [label](target)
    Wikilink, // [[target]], [[target#heading]], [[#heading]], each also with |label
    Blockquote, // a "> " line
    HorizontalRule, // "---", "***" or "___" alone on a line
    CodeKeyword, // code-block tokens, and true/false/null in JSON
    CodeNumber,
    CodeFunction,
    CodeString,
    CodeComment,
    JsonPunctuation, // { } [ ] : , in JSON documents
};

inline constexpr int styleRoleCount = static_cast<int>(StyleRole::JsonPunctuation) + 1;

// One styled range. `start` and `length` are UTF-16 units of the text that was
// styled (see MarkdownStyler for which text that is).
//
// Spans overlap. A list of spans is in the order the styling passes laid them down:
// where two spans cover the same character, the later one wins for each property its
// format sets, and the properties it does not set stay as the earlier one left them.
// So a bold span inside a heading takes the bold font but keeps the heading colour.
struct StyleSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    StyleRole role = StyleRole::Heading1;

    qsizetype end() const { return start + length; }
    bool operator==(const StyleSpan&) const = default;
};

using StyleSpans = QList<StyleSpan>;
