/*
 * Rewrites pipe tables so that md4c reads them with the rows and cells worked out here, and
 * escapes lines that only look like a delimiter row. A cheap scan rules out texts without
 * candidates; for the others md4c runs once with tables switched off and reports which lines form
 * each paragraph. Each paragraph is then searched for a header line followed by a delimiter row
 * with the same number of cells. From there its lines are split into cells, adapted one by one and
 * written out again behind their original prefixes. Text outside the rewritten lines is copied as
 * it stands, in document order.
 */
#include "gfmtables.h"

#include "markdowndialect.h"
#include "markdownlines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <md4c.h>

namespace mdfmt {

namespace {

// md4c takes a wikilink's target only up to this length.
constexpr std::size_t maxWikilinkTarget = 100;

using MarkdownLines::isSpace;
using MarkdownLines::Line;
using MarkdownLines::Prefix;
using MarkdownLines::prefixOf;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lines md4c might read as a table's delimiter row: hyphens with pipes or colons, and
// nothing else.
bool looksLikeDelimiter(std::string_view content)
{
    // Hyphens alone do not count, so "---" gives false while "--- | ---" and ":--" give true.
    bool hyphen = false;
    bool marker = false;
    for (const char c : content) {
        if (c == '-')
            hyphen = true;
        else if (c == '|' || c == ':')
            marker = true;
        else if (!isSpace(c))
            return false;
    }
    return hyphen && marker;
}

// The first and last line of every paragraph, as md4c finds them with tables switched
// off (text reaches the callback as pointers into the document). The text of a tight
// list item comes without a paragraph block: it counts as one.
struct ParagraphFinder {
    // base, size and lines must describe the very text given to md_parse, since the text callback
    // turns pointers into offsets and offsets into line numbers.
    const char* base = nullptr;
    std::size_t size = 0;
    const std::vector<Line>* lines = nullptr;
    // The open blocks, innermost last. Only text whose innermost block is a paragraph or a list
    // item counts, so a heading or code block inside an item adds no lines.
    std::vector<MD_BLOCKTYPE> blocks;
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::size_t last = 0;
    std::vector<std::pair<std::size_t, std::size_t>> paragraphs;

    std::size_t lineOf(std::size_t offset) const { return MarkdownLines::lineOf(*lines, offset); }

    // Closes the range gathered so far. A range of one line is dropped, because a table needs at
    // least a header and a delimiter row. The maximum value in first means that no text has been
    // seen since the last flush.
    void flush()
    {
        if (first != std::numeric_limits<std::size_t>::max() && last > first)
            paragraphs.emplace_back(first, last);
        first = std::numeric_limits<std::size_t>::max();
        last = 0;
    }

    static int enterBlock(MD_BLOCKTYPE type, void*, void* data)
    {
        auto* self = static_cast<ParagraphFinder*>(data);
        // A nested block ends the text before it: in a tight item, the lines above a sublist must
        // not merge with the lines below it.
        self->flush();
        self->blocks.push_back(type);
        return 0;
    }

    static int leaveBlock(MD_BLOCKTYPE, void*, void* data)
    {
        auto* self = static_cast<ParagraphFinder*>(data);
        self->flush();
        if (!self->blocks.empty())
            self->blocks.pop_back();
        return 0;
    }

    static int span(MD_SPANTYPE, void*, void*) { return 0; }

    static int text(MD_TEXTTYPE, const MD_CHAR* chars, MD_SIZE length, void* data)
    {
        auto* self = static_cast<ParagraphFinder*>(data);
        // md4c also passes text that is not in the document, such as the newline of a soft break;
        // it has no offset and is skipped.
        if (self->blocks.empty() || (self->blocks.back() != MD_BLOCK_P && self->blocks.back() != MD_BLOCK_LI)
            || length == 0 || chars < self->base || chars >= self->base + self->size)
            return 0;
        const auto offset = static_cast<std::size_t>(chars - self->base);
        const std::size_t begin = self->lineOf(offset);
        const std::size_t end = self->lineOf(std::min(self->size - 1, offset + length - 1));
        // A paragraph arrives in many pieces, split at spans and line ends, so the range widens
        // with each one.
        self->first = std::min(self->first, begin);
        self->last = std::max(self->last, end);
        return 0;
    }
};

// Drops each backslash that stands directly before a pipe and keeps all others: "a\|b" becomes
// "a|b".
std::string unescapedPipes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

std::size_t runLength(std::string_view text, std::size_t position, char c)
{
    std::size_t end = position;
    while (end < text.size() && text[end] == c)
        ++end;
    return end - position;
}

// Writes exactly `columns` cells: missing ones come out empty and surplus ones are dropped. With
// three columns, the cells "a" and "b" give "| a | b |  |".
void appendRow(std::string& out, const std::vector<std::string_view>& cells, std::size_t columns)
{
    out.push_back('|');
    for (std::size_t column = 0; column < columns; ++column) {
        out.push_back(' ');
        if (column < cells.size())
            out.append(GfmTables::cellForMd4c(cells[column]));
        // The space before the pipe matters: a cell may end in a backslash, which would otherwise
        // escape the pipe and join two cells.
        out.append(" |");
    }
}

void appendDelimiter(std::string& out, const std::vector<GfmTables::Alignment>& alignments)
{
    out.push_back('|');
    for (const GfmTables::Alignment alignment : alignments) {
        switch (alignment) {
        case GfmTables::Alignment::none: out.append(" --- |"); break;
        case GfmTables::Alignment::left: out.append(" :--- |"); break;
        case GfmTables::Alignment::center: out.append(" :---: |"); break;
        case GfmTables::Alignment::right: out.append(" ---: |"); break;
        }
    }
}

} // namespace

// Splits a row at its unescaped pipes, even inside code spans; the outer pipes are optional. "| a
// | b\|c |" gives "a" and "b\|c", with the escape left for cellForMd4c to resolve. An empty row
// gives one empty cell. The results are views into the row and must not outlive its text.
std::vector<std::string_view> GfmTables::cells(std::string_view row)
{
    row = trimmed(row);
    if (!row.empty() && row.front() == '|')
        row.remove_prefix(1);
    std::vector<std::string_view> result;
    std::size_t start = 0;
    bool trailingPipe = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\') {
            ++i;
            continue;
        }
        if (row[i] == '|') {
            result.push_back(trimmed(row.substr(start, i - start)));
            start = i + 1;
            // When nothing but white space follows a pipe, it is the row's closing pipe and opens
            // no further cell. "a||" therefore has two cells, the second one empty.
            trailingPipe = trimmed(row.substr(start)).empty();
            if (trailingPipe)
                break;
        }
    }
    if (!trailingPipe && (start < row.size() || result.empty()))
        result.push_back(trimmed(row.substr(start)));
    return result;
}

// Returns one alignment for each column, or an empty list when the row is no delimiter row. A pipe
// is required, so ":---" alone is refused, as is any cell without a hyphen.
std::vector<GfmTables::Alignment> GfmTables::delimiterRow(std::string_view row)
{
    if (row.find('|') == std::string_view::npos)
        return {};
    std::vector<Alignment> alignments;
    for (std::string_view cell : cells(row)) {
        const bool left = !cell.empty() && cell.front() == ':';
        // The left colon is removed before the right one is looked for, so a cell holding just ":"
        // is not counted twice; it ends up empty and is refused.
        if (left)
            cell.remove_prefix(1);
        const bool right = !cell.empty() && cell.back() == ':';
        if (right)
            cell.remove_suffix(1);
        if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos)
            return {};
        alignments.push_back(left && right ? Alignment::center
                                 : left    ? Alignment::left
                                 : right   ? Alignment::right
                                           : Alignment::none);
    }
    return alignments;
}

// Adapts one cell to md4c. Pipes inside code spans and wikilinks lose their backslash, which would
// show in code: "`a\|b`" becomes "`a|b`". Elsewhere a pipe stays escaped, or it would split the
// cell.
std::string GfmTables::cellForMd4c(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size() + 8);
    std::size_t i = 0;
    while (i < cell.size()) {
        const char c = cell[i];
        if (c == '\\' && i + 1 < cell.size()) {
            // An escaped character is copied together with its backslash, so an escaped backtick
            // or bracket opens nothing below.
            out.append(cell.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '`') {
            // A code span closes at the next run of exactly as many backticks.
            const std::size_t length = runLength(cell, i, '`');
            std::size_t closer = i + length;
            while (closer < cell.size()) {
                if (cell[closer] != '`') {
                    ++closer;
                    continue;
                }
                // A run of another length is passed over whole, so that its tail cannot match. In
                // "`a``" the single backtick finds no closer, then the double run finds none
                // either, and the result is "\`a\`\`".
                const std::size_t found = runLength(cell, closer, '`');
                if (found == length)
                    break;
                closer += found;
            }
            if (closer >= cell.size()) {
                // No closer in this cell: literal backticks, which md4c must not pair
                // with a run in another cell.
                for (std::size_t n = 0; n < length; ++n)
                    out.append("\\`");
                i += length;
                continue;
            }
            out.append(cell.substr(i, length));
            out.append(unescapedPipes(cell.substr(i + length, closer - i - length)));
            out.append(cell.substr(closer, length));
            i = closer + length;
            continue;
        }
        if (c == '[' && i + 1 < cell.size() && cell[i + 1] == '[') {
            const std::size_t close = cell.find("]]", i + 2);
            if (close == std::string_view::npos) {
                // Only the first bracket is escaped and passed; the second is looked at afresh, as
                // it may begin another "[[". "[[a" becomes "\[[a".
                out.append("\\[");
                ++i;
                continue;
            }
            const std::string inner = unescapedPipes(cell.substr(i + 2, close - i - 2));
            // The target is what stands before the first pipe, or everything when there is none,
            // so a long label does not count towards the limit.
            const std::size_t target = inner.find('|');
            const std::size_t targetLength = target == std::string::npos ? inner.size() : target;
            if (targetLength <= maxWikilinkTarget && inner.find_first_of("[]") == std::string::npos) {
                out.append("[[");
                out.append(inner);
                out.append("]]");
            } else {
                // Not a wikilink to md4c: its pipes stay escaped, its brackets literal.
                out.append("\\[\\[");
                out.append(cell.substr(i + 2, close - i - 2));
                out.append("]]");
            }
            i = close + 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// May answer yes for a text without tables, which costs only a parse. Only indentation and quote
// markers are skipped, because a delimiter row is never the first line of its paragraph and so has
// no list marker before it.
bool GfmTables::mayHoldTables(std::string_view markdown)
{
    // One pass over the bytes: a line that, after its indentation and quote markers,
    // holds only hyphens, pipes, colons and white space, with a hyphen and a pipe or
    // colon among them.
    const char* position = markdown.data();
    const char* const end = position + markdown.size();
    while (position < end) {
        while (position < end && (*position == ' ' || *position == '\t' || *position == '>'))
            ++position;
        bool hyphen = false;
        bool marker = false;
        bool other = false;
        while (position < end && *position != '\n' && *position != '\r') {
            switch (*position) {
            case '-': hyphen = true; break;
            case '|':
            case ':': marker = true; break;
            case ' ':
            case '\t': break;
            default: other = true; break;
            }
            if (other)
                break;
            ++position;
        }
        if (hyphen && marker && !other)
            return true;
        // On to the next line: the next LF, or a CR before it.
        const auto* lf =
            static_cast<const char*>(std::memchr(position, '\n', static_cast<std::size_t>(end - position)));
        const char* lineEnd = lf ? lf : end;
        const auto* cr =
            static_cast<const char*>(std::memchr(position, '\r', static_cast<std::size_t>(lineEnd - position)));
        // After CRLF this lands on the LF, which the next round takes as an empty line.
        position = (cr ? cr : lineEnd) + 1;
    }
    return false;
}

// Returns nothing when no line was touched and also when md4c fails. Any table found counts as a
// change, even if its rows come out the same.
std::optional<std::string> GfmTables::normalized(std::string_view markdown)
{
    // Most texts hold no line that could be a delimiter row: they need no parse.
    if (!mayHoldTables(markdown))
        return std::nullopt;
    const std::vector<Line> lines = MarkdownLines::split(markdown);

    ParagraphFinder finder;
    finder.base = markdown.data();
    finder.size = markdown.size();
    finder.lines = &lines;
    MD_PARSER parser{};
    parser.abi_version = 0;
    // With tables off, a table's lines arrive as ordinary paragraph text, so the decision about
    // what is a table is made here.
    parser.flags = MarkdownDialect::parserFlags & ~static_cast<unsigned>(MD_FLAG_TABLES);
    parser.enter_block = ParagraphFinder::enterBlock;
    parser.leave_block = ParagraphFinder::leaveBlock;
    parser.enter_span = ParagraphFinder::span;
    parser.leave_span = ParagraphFinder::span;
    parser.text = ParagraphFinder::text;
    if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &finder) != 0)
        return std::nullopt;

    std::string out;
    out.reserve(markdown.size() + markdown.size() / 8);
    std::size_t copied = 0; // offset up to which the text has been copied
    bool changed = false;
    // Up to `copied`, the source is already in `out`, either as it was or rewritten. Offsets must
    // therefore never go back; paragraphs and their lines are handled in ascending order.
    const auto copyUpTo = [&](std::size_t offset) {
        out.append(markdown.substr(copied, offset - copied));
        copied = offset;
        changed = true;
    };
    for (const auto& [first, last] : finder.paragraphs) {
        std::size_t header = first;
        std::vector<Alignment> alignments;
        for (; header < last; ++header) {
            const Line& headerLine = lines[header];
            const Line& delimiterLine = lines[header + 1];
            const std::string_view headerText = markdown.substr(headerLine.begin, headerLine.end - headerLine.begin);
            const std::string_view delimiterText =
                markdown.substr(delimiterLine.begin, delimiterLine.end - delimiterLine.begin);
            // The flag is true for the paragraph's first line alone, the one line that can open
            // the list item the paragraph stands in.
            const Prefix headerPrefix = prefixOf(headerText, header == first);
            const Prefix delimiterPrefix = prefixOf(delimiterText, false);
            // A header and its delimiter row must stand at the same quote depth; a lazy
            // continuation line cannot complete a table.
            if (headerPrefix.quoteDepth != delimiterPrefix.quoteDepth)
                continue;
            alignments = delimiterRow(delimiterText.substr(delimiterPrefix.length));
            if (!alignments.empty() && cells(headerText.substr(headerPrefix.length)).size() == alignments.size())
                break;
            // An empty list after the loop means that no table was found, so a delimiter row with
            // the wrong number of cells must not linger.
            alignments.clear();
        }
        // Delimiter-like lines before the table (or in a paragraph without one) stay
        // paragraph text.
        const std::size_t end = alignments.empty() ? last + 1 : header;
        // The first line has no header above it and needs no escape. For "a" followed by "--- |
        // ---", one cell stands against two, so the second line becomes "\--- | ---".
        for (std::size_t index = first + 1; index < end; ++index) {
            const Line& line = lines[index];
            const std::string_view text = markdown.substr(line.begin, line.end - line.begin);
            const Prefix prefix = prefixOf(text, false);
            if (looksLikeDelimiter(text.substr(prefix.length))) {
                copyUpTo(line.begin + prefix.length);
                out.push_back('\\');
            }
        }
        if (alignments.empty())
            continue;

        const std::size_t columns = alignments.size();
        const std::string_view firstText =
            markdown.substr(lines[header].begin, lines[header].end - lines[header].begin);
        const Prefix firstPrefix = prefixOf(firstText, header == first);
        if (header > first) {
            // A table that follows paragraph text starts a block of its own.
            copyUpTo(lines[header].begin);
            // The inserted line repeats the header line's opening up to quoteEnd, since a wholly
            // empty line would end a block quote.
            out.append(firstText.substr(0, firstPrefix.quoteEnd));
            out.push_back('\n');
        }
        for (std::size_t index = header; index <= last; ++index) {
            const Line& line = lines[index];
            const std::string_view text = markdown.substr(line.begin, line.end - line.begin);
            const Prefix prefix = prefixOf(text, index == first);
            // A lazy line of another container ends the table.
            if (prefix.quoteDepth != firstPrefix.quoteDepth)
                break;
            copyUpTo(line.begin + prefix.length);
            const std::string_view content = text.substr(prefix.length);
            // The delimiter row is written anew from the alignments, so its column count matches
            // that of the rows around it.
            if (index == header + 1)
                appendDelimiter(out, alignments);
            else
                appendRow(out, cells(content), columns);
            // Skips the old row but not its line ending, which the next copyUpTo carries over.
            copied = line.end;
        }
    }
    // Must come before the last copy, because copyUpTo itself sets changed.
    if (!changed)
        return std::nullopt;
    copyUpTo(markdown.size());
    return out;
}

} // namespace mdfmt
