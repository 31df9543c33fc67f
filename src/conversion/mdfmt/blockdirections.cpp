#include "blockdirections.h"

#include "htmlentities.h"
#include "markdowndialect.h"
#include "mdfmtlog.h"
#include "textdirection.h"

#include <md4c.h>

#include <vector>

namespace mdfmt {

namespace {

using Direction = TextDirection::Direction;

// What md4c-html writes, in the order it writes it, that matters here: the start tags of
// the blocks that take a direction, and the raw HTML of the document (which may look like
// such a tag but is the author's).
struct Event {
    std::string text; // a block's tag name, or the raw HTML from its first '<'
    bool raw = false;
    std::size_t block = 0; // of a tag: its index in Reader::blocks
};

struct Block {
    std::size_t parent = npos; // the enclosing block that takes a direction
    Direction direction = Direction::neutral; // of its first strong character
    static constexpr std::size_t npos = std::size_t(-1);
};

struct Reader {
    std::vector<Event> events;
    std::vector<Block> blocks;
    std::vector<bool> openTakesDirection; // for each block open now, innermost last
    std::vector<std::size_t> directed; // the open blocks that take a direction
    std::vector<std::size_t> undecided; // of those, the ones without a strong character yet
    // The text since the last block began or ended. Every undecided block has seen
    // nothing strong before it, so its first strong character decides them all at once.
    // (Isolates end with their paragraph, so that they are counted within one block.)
    TextDirection stream;

    void feed(std::string_view utf8)
    {
        if (undecided.empty())
            return;
        stream.feed(utf8);
        if (!stream.decided())
            return;
        for (const std::size_t index : undecided)
            blocks[index].direction = stream.direction();
        undecided.clear();
    }
};

std::string tagName(MD_BLOCKTYPE type, void* detail)
{
    switch (type) {
    case MD_BLOCK_P: return "p";
    case MD_BLOCK_H: return "h" + std::to_string(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
    case MD_BLOCK_UL: return "ul";
    case MD_BLOCK_OL: return "ol";
    case MD_BLOCK_LI: return "li";
    case MD_BLOCK_TABLE: return "table";
    case MD_BLOCK_TH: return "th";
    case MD_BLOCK_TD: return "td";
    case MD_BLOCK_CODE: return "pre";
    default: return {};
    }
}

int enterDirectedBlock(MD_BLOCKTYPE type, void* detail, void* data)
{
    auto* reader = static_cast<Reader*>(data);
    reader->stream = TextDirection();
    std::string name = tagName(type, detail);
    reader->openTakesDirection.push_back(!name.empty());
    if (name.empty())
        return 0;
    Block block;
    block.parent = reader->directed.empty() ? Block::npos : reader->directed.back();
    // Code reads left to right wherever it stands.
    if (type == MD_BLOCK_CODE)
        block.direction = Direction::leftToRight;
    reader->blocks.push_back(block);
    const std::size_t index = reader->blocks.size() - 1;
    reader->events.push_back({std::move(name), false, index});
    reader->directed.push_back(index);
    if (type != MD_BLOCK_CODE)
        reader->undecided.push_back(index);
    return 0;
}

int leaveDirectedBlock(MD_BLOCKTYPE, void*, void* data)
{
    auto* reader = static_cast<Reader*>(data);
    reader->stream = TextDirection();
    const bool takesDirection = reader->openTakesDirection.back();
    reader->openTakesDirection.pop_back();
    if (!takesDirection)
        return 0;
    const std::size_t index = reader->directed.back();
    reader->directed.pop_back();
    if (!reader->undecided.empty() && reader->undecided.back() == index)
        reader->undecided.pop_back();
    return 0;
}

int directedSpan(MD_SPANTYPE, void*, void*)
{
    return 0;
}

int directedText(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* data)
{
    auto* reader = static_cast<Reader*>(data);
    const std::string_view text(chars, size);
    switch (type) {
    case MD_TEXT_HTML: {
        // Written as it stands; only a '<' in it can be mistaken for a tag.
        const std::size_t tag = text.find('<');
        if (tag != std::string_view::npos)
            reader->events.push_back({std::string(text.substr(tag)), true, 0});
        break;
    }
    case MD_TEXT_ENTITY: {
        std::string decoded;
        HtmlEntities::appendDecoded(decoded, text);
        reader->feed(decoded);
        break;
    }
    case MD_TEXT_NULLCHAR:
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR: break;
    default: reader->feed(text); break;
    }
    return 0;
}

// The direction each block shows: its own, else that of the block around it, else left
// to right. A block comes after the blocks around it.
std::vector<Direction> shownDirections(const std::vector<Block>& blocks)
{
    std::vector<Direction> shown(blocks.size());
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const Block& block = blocks[index];
        if (block.direction != Direction::neutral)
            shown[index] = block.direction;
        else
            shown[index] = block.parent == Block::npos ? Direction::leftToRight : shown[block.parent];
    }
    return shown;
}

bool startsTag(std::string_view html, std::size_t at, std::string_view name)
{
    if (html.compare(at + 1, name.size(), name) != 0)
        return false;
    const std::size_t after = at + 1 + name.size();
    return after < html.size() && (html[after] == '>' || html[after] == ' ');
}

} // namespace

std::optional<std::string> BlockDirections::applied(std::string_view markdown, std::string_view html)
{
    if (!TextDirection::mayHoldRightToLeft(markdown))
        return std::nullopt;

    Reader reader;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MarkdownDialect::parserFlags;
    parser.enter_block = enterDirectedBlock;
    parser.leave_block = leaveDirectedBlock;
    parser.enter_span = directedSpan;
    parser.leave_span = directedSpan;
    parser.text = directedText;
    if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &reader) != 0)
        return std::nullopt;

    // Where each block's start tag ends its name, found by walking the tags in the order
    // md4c wrote them. Every '<' of md4c's HTML starts a tag of its own or the document's
    // raw HTML: text and attributes are escaped.
    const std::vector<Direction> shown = shownDirections(reader.blocks);
    std::vector<std::pair<std::size_t, Direction>> marks; // position after the name, direction
    std::size_t next = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos && next < reader.events.size();
         at = html.find('<', at + 1)) {
        const Event& event = reader.events[next];
        if (event.raw) {
            if (html.compare(at, event.text.size(), event.text) == 0) {
                ++next;
                at += event.text.size() - 1;
            }
            continue;
        }
        if (!startsTag(html, at, event.text))
            continue;
        const std::size_t parent = reader.blocks[event.block].parent;
        const Direction around = parent == Block::npos ? Direction::leftToRight : shown[parent];
        if (shown[event.block] != around)
            marks.emplace_back(at + 1 + event.text.size(), shown[event.block]);
        ++next;
    }
    // Raw HTML at the very end may lie past the last tag md4c wrote; the blocks must all
    // have been found.
    for (std::size_t index = next; index < reader.events.size(); ++index)
        if (!reader.events[index].raw) {
            qCWarning(lcMdfmt) << "block directions: the HTML does not follow its Markdown; written without them";
            return std::nullopt;
        }
    if (marks.empty())
        return std::nullopt;

    std::string out;
    out.reserve(html.size() + marks.size() * 12);
    std::size_t copied = 0;
    for (const auto& [position, direction] : marks) {
        out.append(html, copied, position - copied);
        out.append(direction == Direction::rightToLeft ? " dir=\"rtl\"" : " dir=\"ltr\"");
        copied = position;
    }
    out.append(html, copied, std::string_view::npos);
    return out;
}

} // namespace mdfmt
