/*
 * Converts Markdown to HTML with md4c, rewriting the source before the parser sees it and the
 * output afterwards. A body goes through table normalization, footnote extraction, conversion,
 * insertion of the notes and removal of wikilink tags, in that order, since each step works on the
 * text the one before it left. Notes are converted one by one by the same function as the body.
 * The first heading comes from a separate parse, whose callbacks share one collector through
 * md4c's user data pointer. A failed conversion travels up as an empty optional, so a partial page
 * is not returned.
 */
#include "htmlrenderer.h"

#include "blockdirections.h"
#include "footnotedefinitions.h"
#include "footnotes.h"
#include "gfmtables.h"
#include "htmlentities.h"
#include "markdowndialect.h"

#include <algorithm>
#include <vector>

#include <md4c-html.h>
#include <md4c.h>

namespace mdfmt {

namespace {

// Goes into the style element as it stands, so it must not contain a closing style tag. The last
// rule matches the division that withNotes writes.
constexpr std::string_view styleSheet = R"(body {
  font-family: "Helvetica Neue", Helvetica, Arial, "DejaVu Sans", sans-serif;
  line-height: 1.5;
  color: #1f2328;
  max-width: 48em;
  margin: 0 auto;
  padding: 1em;
}
h1, h2 { border-bottom: 1px solid #d0d7de; padding-bottom: 0.3em; }
code, pre { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; }
code { background-color: #f2f4f6; }
pre { background-color: #f2f4f6; padding: 12px; white-space: pre-wrap; }
pre code { background-color: transparent; }
blockquote { margin-left: 0; padding-left: 1em; color: #59636e; border-left: 4px solid #d0d7de; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d0d7de; padding: 4px 10px; }
th { background-color: #f2f4f6; }
img { max-width: 100%; }
hr { border: 0; border-top: 1px solid #d0d7de; }
li.task-list-item { list-style-type: none; }
.footnotes { font-size: 0.9em; }
)";

constexpr std::string_view wikilinkOpen = "<x-wikilink data-target=\"";
constexpr std::string_view wikilinkClose = "</x-wikilink>";

// md4c-html writes a wikilink as <x-wikilink data-target="...">label</x-wikilink>;
// keep the label only. The attribute value is escaped, so it holds no '"'.
std::string withoutWikilinkTags(const std::string& html)
{
    // Copies the text between tags and steps over the tags themselves. Opening and closing tags
    // are dropped independently, without being paired.
    std::string out;
    out.reserve(html.size());
    std::size_t position = 0;
    // The next occurrence of each tag, searched again only once passed, so that the walk
    // stays linear however many tags there are.
    std::size_t open = html.find(wikilinkOpen);
    std::size_t close = html.find(wikilinkClose);
    while (position < html.size()) {
        if (open != std::string::npos && open < position)
            open = html.find(wikilinkOpen, position);
        if (close != std::string::npos && close < position)
            close = html.find(wikilinkClose, position);
        // npos is the largest size_t, so the minimum is the nearer tag, and is npos only once
        // neither tag is left.
        const std::size_t next = std::min(open, close);
        if (next == std::string::npos) {
            out.append(html, position, std::string::npos);
            break;
        }
        out.append(html, position, next - position);
        if (next == close) {
            position = close + wikilinkClose.size();
            continue;
        }
        const std::size_t quote = html.find('"', open + wikilinkOpen.size());
        if (quote == std::string::npos || quote + 1 >= html.size() || html[quote + 1] != '>') {
            // Not a tag md4c wrote (raw HTML of the document): keep it as it is.
            out.append(wikilinkOpen);
            position = open + wikilinkOpen.size();
            if (quote == std::string::npos)
                open = std::string::npos; // no later one can be complete either
            continue;
        }
        // Continues after the quote and the '>'. With the target "a" and the tag at 0, the opening
        // text takes 25 characters, the quote is at 26 and the label starts at 28.
        position = quote + 2;
    }
    return out;
}

// State of one firstHeading parse. The text callback collects only while depth is above 0, so
// headings of another level leave no trace.
struct HeadingCollector {
    unsigned level = 0; // the level looked for; 0: any
    int depth = 0; // > 0 while inside the first heading
    bool done = false;
    std::string text;
};

int enterBlock(MD_BLOCKTYPE type, void* detail, void* data)
{
    auto* collector = static_cast<HeadingCollector*>(data);
    if (type == MD_BLOCK_H && !collector->done
        && (collector->level == 0 || static_cast<MD_BLOCK_H_DETAIL*>(detail)->level == collector->level))
        collector->depth = 1;
    return 0;
}

// Ends the collection even when the heading had no text, so an empty first heading gives an empty
// result instead of the next heading's text.
int leaveBlock(MD_BLOCKTYPE type, void*, void* data)
{
    auto* collector = static_cast<HeadingCollector*>(data);
    if (type == MD_BLOCK_H && collector->depth > 0) {
        collector->depth = 0;
        collector->done = true;
        // Stop the parser: nothing after the first heading matters.
        return 1;
    }
    return 0;
}

// Serves both the start and the end of a span. Returning 0 lets the parse go on; the text inside
// emphasis, links or code still reaches the text callback, which leaves the plain text without
// markup.
int span(MD_SPANTYPE, void*, void*)
{
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* data)
{
    auto* collector = static_cast<HeadingCollector*>(data);
    if (collector->depth == 0)
        return 0;
    // Reduces each kind of text to plain characters: a null becomes U+FFFD, a line break becomes a
    // space so that words stay apart, and raw inline HTML tags are left out.
    switch (type) {
    case MD_TEXT_NULLCHAR: collector->text.append("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR: collector->text.push_back(' '); break;
    case MD_TEXT_HTML: break;
    case MD_TEXT_ENTITY: HtmlEntities::appendDecoded(collector->text, std::string_view(chars, size)); break;
    default: collector->text.append(chars, size); break;
    }
    return 0;
}

void appendOutput(const MD_CHAR* chars, MD_SIZE size, void* data)
{
    static_cast<std::string*>(data)->append(chars, size);
}

// The HTML of Markdown with no notes of its own: tables as GitHub reads them (md4c alone
// reads some differently; unless that was done already), footnote definitions no
// reference names as text.
std::optional<std::string> markdownHtml(std::string_view markdown, bool tablesRewritten = false)
{
    // The optionals own the rewritten strings that the view points into, so they must live until
    // the last use of the view. An empty one means that the text before it is used.
    const std::optional<std::string> rewritten = tablesRewritten ? std::nullopt : GfmTables::normalized(markdown);
    std::string_view text = rewritten ? std::string_view(*rewritten) : markdown;
    const std::optional<std::string> definitions = FootnoteDefinitions::normalized(text);
    if (definitions)
        text = *definitions;
    std::string html;
    html.reserve(text.size() + text.size() / 4 + 64);
    const int result = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput, &html,
                               MarkdownDialect::parserFlags, MD_HTML_FLAG_SKIP_UTF8_BOM);
    if (result != 0)
        return std::nullopt;
    // Takes the very text that md4c parsed, not the caller's Markdown, together with the HTML made
    // from it.
    if (std::optional<std::string> directed = BlockDirections::applied(text, html))
        return directed;
    return html;
}

// The body's references as numbered links to their notes, and the notes as a numbered
// list after the body, each with a link back to its first reference.
std::optional<std::string> withNotes(const std::string& body, const std::vector<Footnotes::Note>& notes)
{
    std::string out;
    out.reserve(body.size() + 256 * notes.size());
    // Counts the references to each note, because ids must be unique. The first reference to note
    // 2 gets "fnref-2", the next one "fnref-2-2"; the note links back to the plain form, hence to
    // the first.
    std::vector<int> seen(notes.size(), 0);
    Footnotes::forEachPart(
        body, notes.size(), [&](std::string_view text) { out.append(text); },
        [&](std::size_t number) {
            const std::string n = std::to_string(number);
            const int occurrence = ++seen[number - 1];
            out.append("<sup class=\"footnote-ref\"><a href=\"#fn-").append(n).append("\" id=\"fnref-").append(n);
            if (occurrence > 1)
                out.append("-").append(std::to_string(occurrence));
            out.append("\">").append(n).append("</a></sup>");
        });
    out.append("<div class=\"footnotes\">\n<hr>\n<ol>\n");
    for (std::size_t index = 0; index < notes.size(); ++index) {
        std::optional<std::string> note = markdownHtml(notes[index].markdown);
        if (!note)
            return std::nullopt;
        const std::string n = std::to_string(index + 1);
        const std::string back = "<a href=\"#fnref-" + n + "\" class=\"footnote-backref\">\u21A9</a>";
        out.append("<li id=\"fn-").append(n).append("\">\n");
        constexpr std::string_view paragraphEnd = "</p>\n";
        // A note ending in a paragraph takes the link inside it, on its last line. One ending in
        // something else, such as a list or code block, gets a paragraph for the link.
        if (note->size() >= paragraphEnd.size() && note->ends_with(paragraphEnd))
            note->insert(note->size() - paragraphEnd.size(), " " + back);
        else
            note->append("<p>" + back + "</p>\n");
        out.append(*note).append("</li>\n");
    }
    out.append("</ol>\n</div>\n");
    return out;
}

} // namespace

// Works in one pass, so the ampersands it writes are not escaped again. Apostrophes stay, so an
// attribute holding the result needs double quotes.
std::string HtmlRenderer::escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string HtmlRenderer::firstHeading(std::string_view markdown, unsigned level)
{
    HeadingCollector collector;
    collector.level = level;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MarkdownDialect::parserFlags;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = span;
    parser.leave_span = span;
    parser.text = text;
    // The result is ignored because leaveBlock stops the parser with a nonzero value as soon as
    // the heading is found.
    md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &collector);
    const std::size_t first = collector.text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = collector.text.find_last_not_of(" \t");
    return collector.text.substr(first, last - first + 1);
}

std::optional<std::string> HtmlRenderer::renderBody(std::string_view markdown)
{
    // Tables as GitHub reads them; footnotes are read from the text that results, as
    // md4c then reads it.
    const std::optional<std::string> rewritten = GfmTables::normalized(markdown);
    const std::string_view tables = rewritten ? std::string_view(*rewritten) : markdown;
    const std::optional<Footnotes> footnotes = Footnotes::read(tables);
    // The flag keeps the tables from being normalized a second time.
    std::optional<std::string> body = markdownHtml(footnotes ? std::string_view(footnotes->body) : tables, true);
    if (body && footnotes)
        body = withNotes(*body, footnotes->notes);
    if (!body)
        return std::nullopt;
    // Runs last so that wikilinks inside the notes are reduced too.
    return withoutWikilinkTags(*body);
}

std::optional<HtmlRenderer::Page> HtmlRenderer::render(std::string_view markdown, std::string_view title)
{
    auto body = renderBody(markdown);
    if (!body)
        return std::nullopt;
    Page page;
    // The extra parse happens only without a given title. Page::title stays plain text; only the
    // copy in the head is escaped.
    page.title = title.empty() ? firstHeading(markdown) : std::string(title);
    if (page.title.empty())
        page.title = "Document";
    std::string& html = page.html;
    html.reserve(body->size() + styleSheet.size() + page.title.size() + 160);
    html.append("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html.append(escaped(page.title));
    html.append("</title>\n<style>\n");
    html.append(styleSheet);
    html.append("</style>\n</head>\n<body>\n");
    html.append(*body);
    html.append("</body>\n</html>\n");
    return page;
}

} // namespace mdfmt
