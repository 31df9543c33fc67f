#include "footnotes.h"

#include "markdowndialect.h"
#include "markdownlines.h"

#include <algorithm>
#include <map>

#include <md4c.h>

namespace mdfmt {

namespace {

constexpr std::size_t maxLabelLength = 256;

// What md4c shows of a text: the runs of plain text, merged where one goes on right where
// the one before ended, and the lines on which anything at all shows. Text that md4c also
// writes into an attribute is left out: an image's description, a wikilink's label (its
// target) and an autolink's text (its address; a link whose destination holds "[^").
struct ShownText {
    struct Run {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    const char* base = nullptr;
    std::size_t size = 0;
    const std::vector<MarkdownLines::Line>* lines = nullptr;
    std::vector<bool> shownLines;
    std::vector<Run> runs;
    std::vector<bool> spans; // of the open spans: whether it holds attribute text
    int attributeSpans = 0;

    static int block(MD_BLOCKTYPE, void*, void*) { return 0; }
    static int enterSpan(MD_SPANTYPE type, void* detail, void* data)
    {
        auto* self = static_cast<ShownText*>(data);
        bool attribute = type == MD_SPAN_IMG || type == MD_SPAN_WIKILINK;
        if (type == MD_SPAN_A) {
            const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
            attribute = std::string_view(href.text, href.size).find("[^") != std::string_view::npos;
        }
        self->spans.push_back(attribute);
        self->attributeSpans += attribute ? 1 : 0;
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE, void*, void* data)
    {
        auto* self = static_cast<ShownText*>(data);
        if (!self->spans.empty()) {
            self->attributeSpans -= self->spans.back() ? 1 : 0;
            self->spans.pop_back();
        }
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE length, void* data)
    {
        auto* self = static_cast<ShownText*>(data);
        if (length == 0 || chars < self->base || chars >= self->base + self->size)
            return 0;
        const auto begin = static_cast<std::size_t>(chars - self->base);
        const std::size_t end = std::min(self->size, begin + length);
        if (!self->shownLines.empty()) {
            const std::size_t first = MarkdownLines::lineOf(*self->lines, begin);
            const std::size_t last = MarkdownLines::lineOf(*self->lines, end - 1);
            for (std::size_t line = first; line <= last; ++line)
                self->shownLines[line] = true;
        }
        if (type != MD_TEXT_NORMAL || self->attributeSpans > 0)
            return 0;
        if (!self->runs.empty() && self->runs.back().end == begin)
            self->runs.back().end = end;
        else
            self->runs.push_back({begin, end});
        return 0;
    }

    bool parse(std::string_view markdown)
    {
        base = markdown.data();
        size = markdown.size();
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MarkdownDialect::parserFlags;
        parser.enter_block = block;
        parser.leave_block = block;
        parser.enter_span = enterSpan;
        parser.leave_span = leaveSpan;
        parser.text = text;
        return md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, this) == 0;
    }

    // The run that holds the offset, if any.
    const Run* runAt(std::size_t offset) const
    {
        const auto after = std::upper_bound(runs.begin(), runs.end(), offset,
                                            [](std::size_t value, const Run& run) { return value < run.begin; });
        if (after == runs.begin())
            return nullptr;
        const Run& run = *(after - 1);
        return offset < run.end ? &run : nullptr;
    }
};

std::string labelKey(std::string_view label)
{
    std::string key(label);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The label of "[^label]" starting at `at` (the '['), or nothing; `end` is set just past
// the ']'.
std::optional<std::string_view> labelAt(std::string_view text, std::size_t at, std::size_t limit, std::size_t& end)
{
    if (at + 3 >= limit + 1 || text.substr(at, 2) != "[^")
        return std::nullopt;
    for (std::size_t i = at + 2; i < limit && i - at - 2 <= maxLabelLength; ++i) {
        const char c = text[i];
        if (c == ']') {
            if (i == at + 2)
                return std::nullopt;
            end = i + 1;
            return text.substr(at + 2, i - at - 2);
        }
        if (c == '[' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\')
            return std::nullopt;
    }
    return std::nullopt;
}

struct Definition {
    std::size_t firstLine = 0;
    std::size_t lastLine = 0; // inclusive
    std::size_t bracket = 0;
    std::string key;
    std::string markdown;
};

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::size_t indentOf(std::string_view line)
{
    std::size_t width = 0;
    for (const char c : line) {
        if (c == ' ')
            ++width;
        else if (c == '\t')
            width += 4 - width % 4;
        else
            break;
    }
    return width;
}

// The line without up to four columns of indentation.
std::string_view unindented(std::string_view line)
{
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < line.size() && width < 4 && (line[at] == ' ' || line[at] == '\t')) {
        width += line[at] == ' ' ? 1 : 4 - width % 4;
        ++at;
    }
    return line.substr(at);
}

// Whether a line that follows a definition's line directly may go on its paragraph
// lazily: it starts no block of its own.
bool continuesLazily(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || first >= 4)
        return first != std::string_view::npos;
    const char c = line[first];
    if (std::string_view("#>-*+=_|`~<").find(c) != std::string_view::npos)
        return false;
    std::size_t digits = first;
    while (digits < line.size() && digits - first < 10 && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    return !(digits > first && digits < line.size() && (line[digits] == '.' || line[digits] == ')'));
}

} // namespace

std::optional<std::size_t> Footnotes::noteNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    std::size_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number == 0 ? std::nullopt : std::optional<std::size_t>(number);
}

std::optional<Footnotes> Footnotes::read(std::string_view markdown)
{
    if (markdown.find("[^") == std::string_view::npos)
        return std::nullopt;
    // A marker character the document itself carries would read as part of a marker: it
    // becomes the replacement character, of the same length.
    std::string clean;
    if (mayHoldMarkers(markdown) || markdown.find(markerClose) != std::string_view::npos) {
        clean.assign(markdown);
        for (const std::string_view marker : {markerOpen, markerClose})
            for (std::size_t at = clean.find(marker); at != std::string::npos; at = clean.find(marker, at + 1))
                clean.replace(at, marker.size(), "\xEF\xBF\xBD");
        markdown = clean;
    }
    const std::vector<MarkdownLines::Line> lines = MarkdownLines::split(markdown);
    const auto lineText = [&](std::size_t index) {
        return markdown.substr(lines[index].begin, lines[index].end - lines[index].begin);
    };

    // Lines that look like definitions, outside any container.
    struct Candidate {
        std::size_t line;
        std::size_t bracket;
        std::size_t textStart;
        std::string_view label;
    };
    std::vector<Candidate> candidates;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lineText(index);
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos || indent > 3 || line[indent] != '[')
            continue;
        std::size_t end = 0;
        const std::optional<std::string_view> label = labelAt(line, indent, line.size(), end);
        if (!label || end >= line.size() || line[end] != ':')
            continue;
        const std::size_t text = std::min(line.size(), line.find_first_not_of(" \t", end + 1));
        candidates.push_back({index, lines[index].begin + indent, lines[index].begin + text, *label});
    }
    if (candidates.empty())
        return std::nullopt;

    // A candidate defines a note where md4c shows its bracket as plain text (a paragraph),
    // or shows nothing of its line at all (it took the line as a link reference
    // definition). In code or HTML, or after a backslash, it is text.
    ShownText first;
    first.lines = &lines;
    first.shownLines.assign(lines.size(), false);
    if (!first.parse(markdown))
        return std::nullopt;
    std::vector<Definition> definitions;
    std::vector<bool> candidateLine(lines.size(), false);
    for (const Candidate& candidate : candidates)
        candidateLine[candidate.line] = true;
    std::size_t claimedUpTo = 0; // lines before this belong to a definition already
    for (const Candidate& candidate : candidates) {
        if (candidate.line < claimedUpTo)
            continue;
        const ShownText::Run* run = first.runAt(candidate.bracket);
        const bool escaped = run && run->begin == candidate.bracket && candidate.bracket > 0
            && markdown[candidate.bracket - 1] == '\\';
        if (!(run && !escaped) && first.shownLines[candidate.line])
            continue;
        Definition definition;
        definition.firstLine = definition.lastLine = candidate.line;
        definition.bracket = candidate.bracket;
        definition.key = labelKey(candidate.label);
        definition.markdown.assign(markdown.substr(candidate.textStart, lines[candidate.line].end - candidate.textStart));
        bool afterBlank = false;
        for (std::size_t index = candidate.line + 1; index < lines.size() && !candidateLine[index]; ++index) {
            const std::string_view line = lineText(index);
            if (isBlank(line)) {
                afterBlank = true;
                continue;
            }
            if (indentOf(line) < 4 && (afterBlank || !continuesLazily(line)))
                break;
            for (std::size_t blank = definition.lastLine + 1; blank < index; ++blank)
                definition.markdown.push_back('\n');
            definition.markdown.push_back('\n');
            definition.markdown.append(unindented(line));
            definition.lastLine = index;
            afterBlank = false;
        }
        claimedUpTo = definition.lastLine + 1;
        definitions.push_back(std::move(definition));
    }
    if (definitions.empty())
        return std::nullopt;
    std::map<std::string, std::size_t> byKey; // the first definition of each label
    for (std::size_t index = 0; index < definitions.size(); ++index)
        byKey.emplace(definitions[index].key, index);

    // References, looked for in the text with every definition's lines blanked (spaces
    // keep the offsets): md4c would otherwise take "[^1]" for a link to "[^1]: url".
    std::string blanked(markdown);
    for (const Definition& definition : definitions)
        for (std::size_t line = definition.firstLine; line <= definition.lastLine; ++line)
            std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(lines[line].begin),
                      blanked.begin() + static_cast<std::ptrdiff_t>(lines[line].end), ' ');
    ShownText second;
    if (!second.parse(blanked))
        return std::nullopt;
    struct Reference {
        std::size_t begin;
        std::size_t end;
        std::size_t definition;
    };
    std::vector<Reference> references;
    for (const ShownText::Run& run : second.runs) {
        for (std::size_t at = blanked.find("[^", run.begin); at != std::string::npos && at + 2 < run.end;
             at = blanked.find("[^", at + 1)) {
            if (at == run.begin && at > 0 && blanked[at - 1] == '\\')
                continue;
            std::size_t end = 0;
            const std::optional<std::string_view> label = labelAt(blanked, at, run.end, end);
            if (!label)
                continue;
            const auto found = byKey.find(labelKey(*label));
            if (found == byKey.end())
                continue;
            references.push_back({at, end, found->second});
            at = end - 1;
        }
    }
    if (references.empty())
        return std::nullopt;

    Footnotes result;
    std::vector<std::size_t> numberOf(definitions.size(), 0);
    for (const Reference& reference : references) {
        std::size_t& number = numberOf[reference.definition];
        if (number == 0) {
            result.notes.push_back({definitions[reference.definition].markdown, 0});
            number = result.notes.size();
        }
        ++result.notes[number - 1].references;
    }
    // The body: the original text less the referred notes' definitions, each reference a
    // marker. A definition no reference names stays as it was written.
    std::vector<std::pair<std::size_t, std::size_t>> removed; // line ranges, in order
    for (std::size_t index = 0; index < definitions.size(); ++index)
        if (numberOf[index] != 0 || byKey.at(definitions[index].key) != index)
            removed.emplace_back(definitions[index].firstLine, definitions[index].lastLine);
    std::string& body = result.body;
    body.reserve(markdown.size() + references.size() * 8);
    std::size_t copied = 0;
    std::size_t nextReference = 0;
    const auto copyUpTo = [&](std::size_t offset) {
        // Copies the text before the offset, with its references as markers.
        while (nextReference < references.size() && references[nextReference].begin < offset) {
            const Reference& reference = references[nextReference++];
            body.append(markdown.substr(copied, reference.begin - copied));
            body.append(markerOpen);
            body.append(std::to_string(numberOf[reference.definition]));
            body.append(markerClose);
            copied = reference.end;
        }
        body.append(markdown.substr(copied, offset - copied));
        copied = offset;
    };
    for (const auto& [firstLine, lastLine] : removed) {
        copyUpTo(lines[firstLine].begin);
        // The lines stay, empty, so that the blocks around them stay apart.
        for (std::size_t line = firstLine; line <= lastLine; ++line)
            body.append(markdown.substr(lines[line].end, lines[line].next - lines[line].end));
        copied = lines[lastLine].next;
    }
    copyUpTo(markdown.size());
    return result;
}

} // namespace mdfmt
