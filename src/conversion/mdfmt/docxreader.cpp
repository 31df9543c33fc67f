/*
 * Converts the bytes of a DOCX file to Markdown. toMarkdown opens the package, reads the main
 * document with its optional styles, numbering and notes, and hands them to a DocumentWalker that
 * writes into a bounded output. For a paragraph, collectRuns gathers formatted segments,
 * inlineMarkdown turns them into text, and the result is written as a heading, list item or plain
 * block after beginBlock has set the separator. Styles, numbering and notes must be loaded before
 * the body is walked, since the walk looks them up. The notes referred to are written after the
 * body, in the order of their labels.
 */
#include "docxreader.h"

#include "boundedoutput.h"
#include "markdowntable.h"
#include "markdowntext.h"
#include "opcpackage.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace mdfmt {

namespace {

// Bounds the walk along basedOn, which would not end for styles based on each other.
constexpr int maxStyleChain = 16;
// Limits how many columns a single cell can claim through its gridSpan.
constexpr int maxGridSpan = 64;
// Counted from 0, which makes nine levels.
constexpr int maxListLevel = 8;
constexpr int headingSizeHalfPoints = 36; // 18 points

// The whole text has to be a number in int range: "12" gives 12, while "12pt", an empty text or an
// overflowing number gives the fallback.
int toInt(std::string_view text, int fallback)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The optionals tell "switched off" from "not given": a run with bold explicitly off stays plain
// under a bold style, while one that says nothing inherits the style's setting.
struct RunProperties {
    std::optional<bool> bold;
    std::optional<bool> italic;
    int size = 0; // half-points, 0 when not given

    static RunProperties from(const pugi::xml_node& rPr)
    {
        RunProperties properties;
        if (!rPr)
            return properties;
        if (const auto b = XmlPart::child(rPr, "b"))
            properties.bold = XmlPart::isOn(b);
        if (const auto i = XmlPart::child(rPr, "i"))
            properties.italic = XmlPart::isOn(i);
        // A negative or unreadable size becomes 0 and so counts as not given.
        if (const auto sz = XmlPart::child(rPr, "sz"))
            properties.size = std::max(0, toInt(XmlPart::attribute(sz, "val").value(), 0));
        return properties;
    }
};

// Holds what the style itself states. What it inherits is looked up through basedOn when needed,
// so styles may come in any order in the part.
struct Style {
    std::string basedOn;
    int headingLevel = 0; // from the style's name or id
    // Counted from 0 as Word does, with -1 for none.
    int outlineLevel = -1;
    RunProperties run;
    // Empty when the style says nothing about lists, which sends the lookup on to the style it is
    // based on.
    std::string numId;
    int listLevel = 0;
};

// A stretch of text with one formatting; collectRuns joins neighbouring runs that share it.
struct Segment {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool raw = false; // Markdown written as it is (a note reference), never escaped
};

// A footnote or endnote: its part's element, and the label it gets in the Markdown.
struct Note {
    pugi::xml_node node;
    int label = 0; // 0 until the body refers to it
};

// Used to choose the separator between blocks; headings and notes are entered as Paragraph.
enum class BlockKind { Paragraph, Item, Table };

// Containers that only group what they hold: content controls and custom XML at any
// level, and the hyperlinks, tracked insertions and fields that wrap runs. Walks enter
// them however deeply they nest.
bool isContentControl(const pugi::xml_node& node)
{
    return XmlPart::is(node, "sdt") || XmlPart::is(node, "sdtContent") || XmlPart::is(node, "customXml");
}

// Markup-compatibility blocks hold one choice and fallbacks that repeat it in an older
// form: only the choice is read.
bool isAlternative(const pugi::xml_node& node)
{
    return XmlPart::is(node, "AlternateContent") || XmlPart::is(node, "Choice");
}

bool isRunContainer(const pugi::xml_node& node)
{
    return isContentControl(node) || isAlternative(node) || XmlPart::is(node, "hyperlink") || XmlPart::is(node, "ins")
        || XmlPart::is(node, "smartTag") || XmlPart::is(node, "fldSimple") || XmlPart::is(node, "moveTo")
        || XmlPart::is(node, "dir") || XmlPart::is(node, "bdo");
}

// Text boxes nest: each level is read as blocks of its own, up to this depth.
constexpr int maxTextBoxDepth = 8;

// Blocks go straight into the output as they are read, so that the Markdown is held
// once, within the output's budget.
class DocumentWalker {
public:
    // Either part may be null: without styles a paragraph can still become a heading by its own
    // outline level or size, and without numbering isBullet makes the lists bulleted.
    DocumentWalker(const XmlPart* styles, const XmlPart* numbering, BoundedOutput& out)
        : m_out(out)
    {
        if (styles)
            readStyles(styles->root());
        if (numbering)
            readNumbering(numbering->root());
    }

    // The footnotes or endnotes of a notes part, by id. Separators and continuation
    // notices are Word's own furniture, not notes.
    void addNotes(const XmlPart* part, bool endnotes)
    {
        // With no such part the map stays empty, and references to its notes are dropped by
        // noteLabel.
        if (!part)
            return;
        auto& notes = endnotes ? m_endnotes : m_footnotes;
        for (pugi::xml_node node = part->root().first_child(); node; node = node.next_sibling()) {
            if (!XmlPart::is(node, endnotes ? "endnote" : "footnote"))
                continue;
            const std::string_view type = XmlPart::attribute(node, "type").value();
            if (!type.empty() && type != "normal")
                continue;
            // The first of two notes with the same id is kept. Nodes are pugixml handles that own
            // nothing, so the part has to stay alive until walkBody is done.
            notes.try_emplace(XmlPart::attribute(node, "id").value(), Note{node, 0});
        }
    }

    // The body, then the notes it refers to as Markdown footnotes ("[^1]: text"), in the
    // order of their first reference. False when the Markdown would pass the output's
    // budget.
    bool walkBody(const pugi::xml_node& body)
    {
        // Must come before the notes, since reading the body is what fills m_noteOrder. The loop
        // after it counts by index because writeNote can grow that vector, which would invalidate
        // iterators.
        walkBlocks(body, 0);
        // A note's text may refer to further notes; they join the end of the list.
        for (std::size_t index = 0; index < m_noteOrder.size() && !m_out.exceeded(); ++index)
            writeNote(*m_noteOrder[index]);
        // An output with no blocks stays empty instead of becoming a lone line break.
        if (m_started)
            m_out.append('\n');
        return !m_out.exceeded();
    }

private:
    void walkBlocks(const pugi::xml_node& container, int textBoxDepth)
    {
        // Blocks inside content controls are met in place, as if the control were not there. A
        // table takes no depth, because text boxes in its cells are put on the cell's line and not
        // walked as blocks.
        XmlPart::walk(container, isContentControl, [&](const pugi::xml_node& node) {
            if (XmlPart::is(node, "p"))
                paragraph(node, textBoxDepth);
            else if (XmlPart::is(node, "tbl"))
                table(node);
            return !m_out.exceeded();
        });
    }

    // Notes -----------------------------------------------------------------------------

    // The label of a referenced note, numbered in order of first reference; 0 when the
    // document has no such note.
    int noteLabel(bool endnote, const std::string& id)
    {
        auto& notes = endnote ? m_endnotes : m_footnotes;
        const auto found = notes.find(id);
        if (found == notes.end())
            return 0;
        // The first reference takes the next number, so with two notes queued the label is 3;
        // later references find it set and return it. This also keeps a note that refers to itself
        // from being queued again.
        if (found->second.label == 0) {
            found->second.label = static_cast<int>(m_noteOrder.size()) + 1;
            m_noteOrder.push_back(&found->second);
        }
        return found->second.label;
    }

    // "[^1]: " and the note's paragraphs; later paragraphs are indented into the note.
    void writeNote(const Note& note)
    {
        // The paragraphs are gathered before the block is begun; reading them can already queue
        // further notes.
        std::vector<std::string> paragraphs;
        // Tables are entered down to their cells, so a table in a note is reduced to its
        // paragraphs.
        const auto enter = [](const pugi::xml_node& node) {
            return isContentControl(node) || XmlPart::is(node, "tbl") || XmlPart::is(node, "tr")
                || XmlPart::is(node, "tc");
        };
        XmlPart::walk(note.node, enter, [&](const pugi::xml_node& node) {
            if (!XmlPart::is(node, "p"))
                return true;
            std::vector<Segment> segments;
            // collectRuns asks for it, but font size makes no headings inside a note.
            int firstSize = -1;
            std::vector<pugi::xml_node> textBoxes;
            collectRuns(node, paragraphStyleOf(node), segments, firstSize, &textBoxes);
            // A line break inside a paragraph would start an unindented line, while the loop below
            // indents just the first line of a paragraph.
            for (Segment& segment : segments)
                segment.text = MarkdownText::singleLine(segment.text);
            std::string text = inlineMarkdown(segments, MarkdownText::Context::Block, true);
            for (const pugi::xml_node& box : textBoxes)
                appendTextBoxLine(box, MarkdownText::Context::Block, text);
            if (!text.empty())
                paragraphs.push_back(std::move(text));
            return !m_out.exceeded();
        });
        if (!beginBlock(BlockKind::Paragraph, 0, {}))
            return;
        // Written even when the note has no text, so the reference in the body still has a
        // definition.
        m_out.append("[^" + std::to_string(note.label) + "]:");
        // From the second paragraph on, the blank line and three spaces, together with the space
        // added below, make an indent of four, which keeps the paragraph inside the footnote.
        for (std::size_t index = 0; index < paragraphs.size(); ++index) {
            if (index > 0)
                m_out.append("\n\n   ");
            m_out.append(' ');
            m_out.append(paragraphs[index]);
        }
    }

    // A text box inside a note or table cell, on that one line.
    void appendTextBoxLine(const pugi::xml_node& box, MarkdownText::Context context, std::string& line)
    {
        XmlPart::walk(
            box,
            [](const pugi::xml_node& node) {
                return isContentControl(node) || XmlPart::is(node, "tbl") || XmlPart::is(node, "tr")
                    || XmlPart::is(node, "tc");
            },
            [&](const pugi::xml_node& node) {
                if (!XmlPart::is(node, "p"))
                    return true;
                std::vector<Segment> segments;
                int firstSize = -1;
                // The null list leaves out text boxes inside this text box, so the method does not
                // have to recurse.
                collectRuns(node, paragraphStyleOf(node), segments, firstSize, nullptr);
                for (Segment& segment : segments)
                    segment.text = MarkdownText::singleLine(segment.text);
                const std::string text = inlineMarkdown(segments, context, true);
                if (!text.empty()) {
                    // Paragraphs of the box follow the text already on the line, parted by one
                    // space.
                    if (!line.empty())
                        line.push_back(' ');
                    line.append(text);
                }
                return true;
            });
    }

    std::string paragraphStyleOf(const pugi::xml_node& paragraph) const
    {
        // A paragraph that names no style takes the document's default paragraph style, which is
        // itself empty if none was declared.
        std::string style =
            XmlPart::attribute(XmlPart::child(XmlPart::child(paragraph, "pPr"), "pStyle"), "val").value();
        return style.empty() ? m_defaultParagraphStyle : style;
    }

    // Styles --------------------------------------------------------------------------

    void readStyles(const pugi::xml_node& root)
    {
        // One pass that records each style's own values without following basedOn, since the base
        // style may come later in the part.
        for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
            if (XmlPart::is(node, "docDefaults")) {
                const auto rPr = XmlPart::child(XmlPart::child(node, "rPrDefault"), "rPr");
                m_defaults = RunProperties::from(rPr);
                continue;
            }
            if (!XmlPart::is(node, "style"))
                continue;
            const std::string id = XmlPart::attribute(node, "styleId").value();
            // A style without an id cannot be referred to, and of two with the same id the first
            // counts.
            if (id.empty() || m_styles.count(id))
                continue;
            Style style;
            style.basedOn = XmlPart::attribute(XmlPart::child(node, "basedOn"), "val").value();
            const std::string name = lower(XmlPart::attribute(XmlPart::child(node, "name"), "val").value());
            // The name decides before the id: a style with id "Custom" named "Heading 2" is level
            // 2, and one whose name says nothing may still have the id "Heading2".
            style.headingLevel = headingLevelOfName(name);
            if (style.headingLevel == 0)
                style.headingLevel = headingLevelOfName(lower(id));
            const auto pPr = XmlPart::child(node, "pPr");
            if (const auto outline = XmlPart::child(pPr, "outlineLvl"))
                style.outlineLevel = toInt(XmlPart::attribute(outline, "val").value(), -1);
            if (const auto numPr = XmlPart::child(pPr, "numPr")) {
                style.numId = XmlPart::attribute(XmlPart::child(numPr, "numId"), "val").value();
                style.listLevel = toInt(XmlPart::attribute(XmlPart::child(numPr, "ilvl"), "val").value(), 0);
            }
            style.run = RunProperties::from(XmlPart::child(node, "rPr"));
            const std::string_view type = XmlPart::attribute(node, "type").value();
            const std::string_view isDefault = XmlPart::attribute(node, "default").value();
            // The first paragraph style marked as default is kept; character and table styles have
            // defaults of their own that do not matter here.
            if (type == "paragraph" && (isDefault == "1" || isDefault == "true" || isDefault == "on")
                && m_defaultParagraphStyle.empty())
                m_defaultParagraphStyle = id;
            m_styles.emplace(id, std::move(style));
        }
    }

    // Expects a lower-case name. "heading 3" and "heading3" give 3, "title" gives 1, levels 7 to 9
    // become 6, the deepest Markdown has, and other names give 0.
    static int headingLevelOfName(const std::string& name)
    {
        if (name == "title")
            return 1;
        for (const std::string_view prefix : {std::string_view("heading "), std::string_view("heading")}) {
            // Exactly one character may follow the prefix, so "heading 10" and "heading 1 char" do
            // not match.
            if (name.size() == prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0) {
                const char digit = name.back();
                if (digit >= '1' && digit <= '9')
                    return std::min(6, digit - '0');
            }
        }
        return 0;
    }

    // Walks a style and the styles it is based on, nearest first, until visit returns
    // true.
    template <class Visit>
    void forStyleChain(const std::string& id, Visit visit) const
    {
        // Ends at an empty or unknown id, when visit is satisfied, or after maxStyleChain styles,
        // which also stops a circular chain.
        std::string current = id;
        for (int step = 0; step < maxStyleChain && !current.empty(); ++step) {
            const auto found = m_styles.find(current);
            if (found == m_styles.end())
                return;
            if (visit(found->second))
                return;
            current = found->second.basedOn;
        }
    }

    // The nearest style with a level wins, and within one style its name or id goes before its
    // outline level. Outline level 2 gives heading 3; values outside 0 to 8 decide nothing and the
    // search goes on to the base style.
    int styleHeadingLevel(const std::string& id) const
    {
        int level = 0;
        forStyleChain(id, [&](const Style& style) {
            if (style.headingLevel > 0)
                level = style.headingLevel;
            else if (style.outlineLevel >= 0 && style.outlineLevel < 9)
                level = std::min(6, style.outlineLevel + 1);
            return level > 0;
        });
        return level;
    }

    // A run's bold, italic and size: direct formatting, then its character style, then
    // the paragraph's style, then the document defaults.
    RunProperties effectiveRun(const pugi::xml_node& run, const std::string& paragraphStyle) const
    {
        const auto rPr = XmlPart::child(run, "rPr");
        RunProperties result = RunProperties::from(rPr);
        // Fills in just what is still unset, so the order of the calls below is the order of
        // precedence and must not be changed.
        const auto inherit = [&](const RunProperties& from) {
            if (!result.bold)
                result.bold = from.bold;
            if (!result.italic)
                result.italic = from.italic;
            if (result.size == 0)
                result.size = from.size;
        };
        const std::string characterStyle = XmlPart::attribute(XmlPart::child(rPr, "rStyle"), "val").value();
        // Returning false keeps the walk going up the chain, since bold may come from one style
        // and size from another.
        forStyleChain(characterStyle, [&](const Style& style) {
            inherit(style.run);
            return false;
        });
        forStyleChain(paragraphStyle, [&](const Style& style) {
            inherit(style.run);
            return false;
        });
        inherit(m_defaults);
        return result;
    }

    // Numbering -----------------------------------------------------------------------

    void readNumbering(const pugi::xml_node& root)
    {
        // For each abstract definition, whether a level is bulleted. A w:num then points at a
        // definition by id, so the two are joined in isBullet, whatever their order in the part.
        std::map<std::string, std::map<int, bool>> abstractBullets;
        for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
            if (XmlPart::is(node, "abstractNum")) {
                auto& levels = abstractBullets[XmlPart::attribute(node, "abstractNumId").value()];
                for (pugi::xml_node level = node.first_child(); level; level = level.next_sibling()) {
                    if (!XmlPart::is(level, "lvl"))
                        continue;
                    const int ilvl = toInt(XmlPart::attribute(level, "ilvl").value(), -1);
                    const std::string_view format = XmlPart::attribute(XmlPart::child(level, "numFmt"), "val").value();
                    // A level with no visible number, by format "none" or by no format at all, is
                    // treated as a bullet.
                    if (ilvl >= 0)
                        levels[ilvl] = format == "bullet" || format == "none" || format.empty();
                }
            } else if (XmlPart::is(node, "num")) {
                const std::string numId = XmlPart::attribute(node, "numId").value();
                const std::string abstractId = XmlPart::attribute(XmlPart::child(node, "abstractNumId"), "val").value();
                m_numAbstract.emplace(numId, abstractId);
            }
        }
        m_abstractBullets = std::move(abstractBullets);
    }

    // Follows numId to its abstract definition and then to the level; a gap at any of the three
    // steps gives a bullet.
    bool isBullet(const std::string& numId, int level) const
    {
        const auto num = m_numAbstract.find(numId);
        if (num == m_numAbstract.end())
            return true;
        const auto abstract = m_abstractBullets.find(num->second);
        if (abstract == m_abstractBullets.end())
            return true;
        const auto found = abstract->second.find(level);
        return found == abstract->second.end() ? true : found->second;
    }

    // Paragraphs ----------------------------------------------------------------------

    // The paragraph's runs, also those inside links, insertions, fields' results, smart
    // tags and content controls; deleted and moved-away text is left out, and so are
    // field instructions. A note reference becomes "[^n]", an image its description;
    // the text boxes met are handed back for the caller to place (null: left out).
    void collectRuns(const pugi::xml_node& paragraph, const std::string& paragraphStyle, std::vector<Segment>& segments,
                     int& firstSize, std::vector<pugi::xml_node>* textBoxes)
    {
        // Tracked deletions and moved-away text are left out because isRunContainer does not list
        // their elements, so the walk does not enter them. Adding a container there makes its runs
        // part of the text.
        XmlPart::walk(paragraph, isRunContainer, [&](const pugi::xml_node& node) {
            if (!XmlPart::is(node, "r"))
                return true;
            const RunProperties properties = effectiveRun(node, paragraphStyle);
            // A property set at no level of formatting counts as off.
            const bool bold = properties.bold.value_or(false);
            const bool italic = properties.italic.value_or(false);
            const auto add = [&](std::string text, bool raw) {
                if (text.empty())
                    return;
                // Records the size of the first run that yields text, for the large-type heading
                // rule in paragraphText. It stays -1 when the paragraph has no text and becomes 0
                // when that run has no size.
                if (firstSize < 0)
                    firstSize = properties.size;
                // Word often splits a phrase into several runs. Without joining them, two bold
                // runs "a" and "b" would come out as "**a****b**", which Markdown does not read as
                // one bold text.
                if (!raw && !segments.empty() && !segments.back().raw && segments.back().bold == bold
                    && segments.back().italic == italic)
                    segments.back().text.append(text);
                else
                    segments.push_back({std::move(text), raw ? false : bold, raw ? false : italic, raw});
            };
            std::string text;
            // The text before the run's current position ends in white space.
            const auto afterSpace = [&] {
                // Looks at this run's text, or, while that is empty, at the end of the last
                // segment. The very start of the paragraph counts as space, so nothing is put
                // before a leading description.
                const std::string& before = !text.empty() ? text : !segments.empty() ? segments.back().text : text;
                return before.empty() || before.back() == ' ' || before.back() == '\n' || before.back() == '\t';
            };
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                const bool footnote = XmlPart::is(child, "footnoteReference");
                if (footnote || XmlPart::is(child, "endnoteReference")) {
                    // A label of 0 means the note is unknown: the reference is dropped and the
                    // text around it stays joined.
                    const int label = noteLabel(!footnote, XmlPart::attribute(child, "id").value());
                    if (label > 0) {
                        // The text before the reference is stored first so that the order is kept.
                        // It is cleared afterwards because a moved-from string has no specified
                        // content.
                        add(std::move(text), false);
                        text.clear();
                        add("[^" + std::to_string(label) + "]", true);
                    }
                } else if (XmlPart::is(child, "drawing") || XmlPart::is(child, "pict")
                           || XmlPart::is(child, "AlternateContent") || XmlPart::is(child, "object")) {
                    // An image's description stands between words as a word of its own.
                    std::vector<std::string> descriptions;
                    // The text boxes go straight to the caller's list, while the descriptions come
                    // back here to be worked into the text.
                    graphic(child, descriptions, textBoxes);
                    for (const std::string& description : descriptions) {
                        if (!afterSpace())
                            text.push_back(' ');
                        text.append(description);
                        m_spaceBeforeNextText = true;
                    }
                } else {
                    const std::size_t before = text.size();
                    appendRunText(child, text);
                    // The flag is a member because the next text may stand in a later run. "Logo"
                    // followed by "text" becomes "Logo text"; text that starts with white space
                    // gets no further space.
                    if (m_spaceBeforeNextText && text.size() > before) {
                        const char first = text[before];
                        if (first != ' ' && first != '\n' && first != '\t')
                            text.insert(before, 1, ' ');
                        m_spaceBeforeNextText = false;
                    }
                }
            }
            add(std::move(text), false);
            return true;
        });
        // Cleared so that a description at the end of this paragraph does not put a space into the
        // next one.
        m_spaceBeforeNextText = false;
    }

    // Elements not named here add nothing, which is how field instructions stay out of the text.
    static void appendRunText(const pugi::xml_node& node, std::string& text)
    {
        if (XmlPart::is(node, "t")) {
            text.append(XmlPart::text(node));
        } else if (XmlPart::is(node, "tab")) {
            text.push_back('\t');
        } else if (XmlPart::is(node, "br")) {
            // Page and column breaks carry a type of their own and are left out; a break without a
            // type is a line break.
            const std::string_view type = XmlPart::attribute(node, "type").value();
            if (type.empty() || type == "textWrapping")
                text.push_back('\n');
        } else if (XmlPart::is(node, "cr")) {
            text.push_back('\n');
        } else if (XmlPart::is(node, "noBreakHyphen")) {
            text.push_back('-');
        }
    }

    // A drawing or picture inside a run: the descriptions (alternative text) of its
    // images go into the text where they stand, its text boxes to the caller. Fallback
    // forms of the same drawing are skipped.
    static void graphic(const pugi::xml_node& node, std::vector<std::string>& descriptions,
                        std::vector<pugi::xml_node>* textBoxes)
    {
        // Brings the description onto one line and drops it if nothing but white space is left.
        const auto addDescription = [&](std::string_view description) {
            const std::string line = MarkdownText::singleLine(MarkdownText::trimmed(description));
            const std::string_view words = MarkdownText::trimmed(line);
            if (!words.empty())
                descriptions.emplace_back(words);
        };
        const auto visit = [&](const pugi::xml_node& element) {
            if (XmlPart::is(element, "docPr"))
                addDescription(XmlPart::attribute(element, "descr").value());
            else if (XmlPart::is(element, "txbxContent") && textBoxes)
                textBoxes->push_back(element);
            return true;
        };
        const auto enter = [&](const pugi::xml_node& element) {
            // A fallback repeats the same drawing and would double its text. The other two are
            // handled by visit, and the content of a text box is read later by the caller.
            if (XmlPart::is(element, "Fallback") || XmlPart::is(element, "docPr")
                || XmlPart::is(element, "txbxContent"))
                return false;
            // VML shapes, the older form of drawing, hold their alternative text in an attribute
            // of the shape itself.
            if (XmlPart::is(element, "shape") || XmlPart::is(element, "rect") || XmlPart::is(element, "roundrect"))
                addDescription(XmlPart::attribute(element, "alt").value());
            return true;
        };
        if (enter(node))
            XmlPart::walk(node, enter, visit);
        else
            visit(node);
    }

    // Turns segments into Markdown, with emphasis markers if asked for, and trims the whole.
    // Callers rely on an empty result to recognise a paragraph without visible text.
    static std::string inlineMarkdown(const std::vector<Segment>& segments, MarkdownText::Context context,
                                      bool emphasis)
    {
        std::string out;
        for (const Segment& segment : segments) {
            // A line break would end the table row, so a cell's text is put on one line here.
            const std::string text =
                context == MarkdownText::Context::TableCell ? MarkdownText::singleLine(segment.text) : segment.text;
            if (segment.raw) {
                out.append(segment.text);
                continue;
            }
            // Some characters, such as '#', open a block just at the start of a line, so the
            // escaping is told where the text will stand.
            const bool atLineStart = out.empty() || out.back() == '\n';
            const std::string_view core = MarkdownText::trimmed(text);
            if (!emphasis || (!segment.bold && !segment.italic) || core.empty()) {
                out.append(MarkdownText::escaped(text, context, atLineStart));
                continue;
            }
            // Markdown does not open emphasis before a space, so white space at the edges stays
            // outside the markers: bold " a b " becomes " **a b** ". core is a view into text,
            // which makes the pointer difference the count of leading characters.
            const std::size_t leading = static_cast<std::size_t>(core.data() - text.data());
            const std::string_view before = std::string_view(text).substr(0, leading);
            const std::string_view after = std::string_view(text).substr(leading + core.size());
            const std::string_view marker = segment.bold && segment.italic ? "***" : segment.bold ? "**" : "*";
            out.append(before);
            out.append(marker);
            // The marker stands before the text, so it does not begin a line.
            out.append(MarkdownText::escaped(core, context, false));
            out.append(marker);
            out.append(after);
        }
        return std::string(MarkdownText::trimmed(out));
    }

    static std::string headingText(std::string text)
    {
        // A run of '#' after a space at the end would be read as a closing sequence.
        const std::size_t hashes = text.find_last_not_of('#');
        // "Use C #" becomes "Use C \#" and a heading of "##" becomes "\##", while "C#" stays as it
        // is because no space comes before the sign.
        if (hashes != std::string::npos && hashes + 1 < text.size() && text[hashes] == ' ')
            text.insert(hashes + 1, "\\");
        else if (hashes == std::string::npos && !text.empty())
            text.insert(0, "\\");
        return text;
    }

    // A paragraph, then the text boxes anchored in it as blocks of their own.
    void paragraph(const pugi::xml_node& node, int textBoxDepth)
    {
        std::vector<pugi::xml_node> textBoxes;
        paragraphText(node, textBoxes);
        // At the limit the paragraph's own text has been written already; just the boxes inside it
        // are left out.
        if (textBoxDepth >= maxTextBoxDepth)
            return;
        for (const pugi::xml_node& box : textBoxes)
            walkBlocks(box, textBoxDepth + 1);
    }

    // Writes the paragraph as the first form that fits: heading by style, heading by its own
    // outline level, list item, heading by large type, plain text. The order matters, since a
    // numbered heading also has list properties and must not become an item.
    void paragraphText(const pugi::xml_node& node, std::vector<pugi::xml_node>& textBoxes)
    {
        const auto pPr = XmlPart::child(node, "pPr");
        const std::string style = paragraphStyleOf(node);

        std::vector<Segment> segments;
        int firstSize = -1;
        // Done before the form is chosen, so the text boxes reach the caller even when the
        // paragraph itself is empty.
        collectRuns(node, style, segments, firstSize, &textBoxes);

        int headingLevel = styleHeadingLevel(style);
        if (headingLevel == 0) {
            // The paragraph's own outline level is asked for just when its style makes no heading.
            if (const auto outline = XmlPart::child(pPr, "outlineLvl")) {
                const int level = toInt(XmlPart::attribute(outline, "val").value(), -1);
                if (level >= 0 && level < 9)
                    headingLevel = std::min(6, level + 1);
            }
        }
        if (headingLevel > 0) {
            addHeading(headingLevel, segments);
            return;
        }

        std::string numId;
        int listLevel = 0;
        // List properties on the paragraph replace those of the style entirely. A numId of 0 there
        // takes the paragraph out of the style's list, and the test below then treats it as
        // ordinary text.
        if (const auto numPr = XmlPart::child(pPr, "numPr")) {
            numId = XmlPart::attribute(XmlPart::child(numPr, "numId"), "val").value();
            listLevel = toInt(XmlPart::attribute(XmlPart::child(numPr, "ilvl"), "val").value(), 0);
        } else {
            // The nearest style that names a list supplies both the list and the level.
            forStyleChain(style, [&](const Style& s) {
                if (s.numId.empty())
                    return false;
                numId = s.numId;
                listLevel = s.listLevel;
                return true;
            });
        }
        if (!numId.empty() && numId != "0") {
            addItem(numId, listLevel, segments);
            return;
        }

        // Catches headings made by hand with large type. A paragraph with no text has -1 here and
        // does not qualify.
        if (firstSize >= headingSizeHalfPoints) {
            addHeading(2, segments);
            return;
        }

        const std::string text = inlineMarkdown(segments, MarkdownText::Context::Block, true);
        if (!text.empty() && beginBlock(BlockKind::Paragraph, 0, {}))
            m_out.append(text);
    }

    // Starts a block: the separator from the block before it. Items of one list (or
    // nested in it) stay together; a new list at the outer level is set apart.
    bool beginBlock(BlockKind kind, int listLevel, const std::string& numId)
    {
        // Callers call this only once they have something to write, since it puts out the
        // separator and makes this block the previous one.
        if (m_started) {
            // After an item of list 5, one of list 7 at level 1 follows on the next line as
            // nested, while one at level 0 is set apart by a blank line.
            const bool sameList = m_previousKind == BlockKind::Item && kind == BlockKind::Item
                && (numId == m_previousNumId || listLevel > 0);
            if (!m_out.append(sameList ? "\n" : "\n\n"))
                return false;
        }
        m_started = true;
        m_previousKind = kind;
        m_previousListLevel = listLevel;
        m_previousNumId = numId;
        return true;
    }

    void addHeading(int level, const std::vector<Segment>& segments)
    {
        // Works on a copy, brought onto one line because a Markdown heading ends at the line
        // break. Bold and italic are not written, though the text is still escaped.
        std::vector<Segment> plain = segments;
        for (Segment& segment : plain)
            segment.text = MarkdownText::singleLine(segment.text);
        std::string text = inlineMarkdown(plain, MarkdownText::Context::Block, false);
        if (text.empty())
            return;
        if (beginBlock(BlockKind::Paragraph, 0, {}))
            m_out.append(std::string(static_cast<std::size_t>(level), '#') + ' ' + headingText(std::move(text)));
    }

    void addItem(const std::string& numId, int level, const std::vector<Segment>& segments)
    {
        // An item is likewise kept to one line, so that no continuation line needs indenting to
        // stay in the list.
        std::vector<Segment> single = segments;
        for (Segment& segment : single)
            segment.text = MarkdownText::singleLine(segment.text);
        std::string text = inlineMarkdown(single, MarkdownText::Context::Block, true);
        if (text.empty())
            return;
        // An item is nested at most one level deeper than the item before it, so that
        // no item is indented far enough to read as code.
        const int previousLevel = m_started && m_previousKind == BlockKind::Item ? m_previousListLevel : -1;
        // Right after a plain paragraph previousLevel is -1, so the item goes to level 0 whatever
        // it asks for; level 3 after an item at level 0 becomes 1. The upper bound is at least 0,
        // as std::clamp requires.
        const int clamped = std::clamp(level, 0, std::min(maxListLevel, previousLevel + 1));
        std::string line(static_cast<std::size_t>(clamped) * 4, ' ');
        // The marker is looked up by Word's own level, not the clamped one, because the numbering
        // definition knows that level. "1." serves for all numbered items, since Markdown
        // renderers count on by themselves.
        line.append(isBullet(numId, level) ? "- " : "1. ");
        line.append(text);
        // The clamped level is what gets remembered, so the next item is measured against the
        // nesting really written.
        if (beginBlock(BlockKind::Item, clamped, numId))
            m_out.append(line);
    }

    // Tables --------------------------------------------------------------------------

    // The cell's text: its paragraphs, and those of tables nested in it, on one line.
    void cellText(const pugi::xml_node& cell, std::string& out)
    {
        // Markdown has no nested tables, so an inner table is entered and its paragraphs are added
        // to this cell's line.
        const auto enter = [](const pugi::xml_node& node) {
            return isContentControl(node) || XmlPart::is(node, "tbl") || XmlPart::is(node, "tr")
                || XmlPart::is(node, "tc");
        };
        XmlPart::walk(cell, enter, [&](const pugi::xml_node& node) {
            if (!XmlPart::is(node, "p"))
                return true;
            std::vector<Segment> segments;
            int firstSize = -1;
            std::vector<pugi::xml_node> textBoxes;
            collectRuns(node, paragraphStyleOf(node), segments, firstSize, &textBoxes);
            std::string text = inlineMarkdown(segments, MarkdownText::Context::TableCell, true);
            for (const pugi::xml_node& box : textBoxes)
                appendTextBoxLine(box, MarkdownText::Context::TableCell, text);
            if (text.empty())
                return true;
            // Paragraphs are parted by a space, and the empty ones before this point add none.
            if (!out.empty())
                out.push_back(' ');
            out.append(text);
            return true;
        });
    }

    void collectCells(const pugi::xml_node& row, MarkdownTable::Row& cells)
    {
        // Content controls may wrap cells as well as blocks, so cells are found by a walk and not
        // as direct children.
        XmlPart::walk(row, isContentControl, [&](const pugi::xml_node& cell) {
            if (!XmlPart::is(cell, "tc"))
                return true;
            MarkdownTable::Cell column;
            cellText(cell, column.text);
            const auto span = XmlPart::child(XmlPart::child(cell, "tcPr"), "gridSpan");
            // A missing, unreadable or zero span counts as 1 column, and 1000 is cut to 64.
            column.span =
                static_cast<std::size_t>(std::clamp(toInt(XmlPart::attribute(span, "val").value(), 1), 1, maxGridSpan));
            cells.push_back(std::move(column));
            return true;
        });
    }

    void table(const pugi::xml_node& node)
    {
        MarkdownTable table;
        XmlPart::walk(node, isContentControl, [&](const pugi::xml_node& row) {
            if (!XmlPart::is(row, "tr"))
                return true;
            MarkdownTable::Row cells;
            collectCells(row, cells);
            // A row in which no cell was found is left out.
            if (!cells.empty())
                table.addRow(std::move(cells));
            return true;
        });
        if (table.isEmpty())
            return;
        // The table's last line break is the block separator's business.
        if (beginBlock(BlockKind::Table, 0, {}) && table.appendTo(m_out))
            m_out.popBack();
    }

    std::map<std::string, Style> m_styles;
    // Empty until readStyles meets a default paragraph style.
    std::string m_defaultParagraphStyle;
    RunProperties m_defaults;
    // From a list's numId to the id of its abstract definition.
    std::map<std::string, std::string> m_numAbstract;
    std::map<std::string, Note> m_footnotes;
    std::map<std::string, Note> m_endnotes;
    // Points into the two maps above. std::map does not move its entries, so the pointers stay
    // good, and a label is the position here plus 1.
    std::vector<Note*> m_noteOrder; // referenced notes, in order of their labels
    bool m_spaceBeforeNextText = false; // an image's description was just written
    // By abstract definition and level, true for a bullet.
    std::map<std::string, std::map<int, bool>> m_abstractBullets;
    // Owned by the caller, who has to keep it alive as long as the walker.
    BoundedOutput& m_out;
    bool m_started = false; // a block has been written
    BlockKind m_previousKind = BlockKind::Paragraph;
    // The level as written, after clamping.
    int m_previousListLevel = 0;
    // Empty after a block that is not a list item.
    std::string m_previousNumId;
};

} // namespace

// Returns nothing when the package cannot be opened, the main part is not a Word document, reading
// failed or the Markdown would pass the budget.
std::optional<std::string> DocxReader::toMarkdown(std::string bytes)
{
    auto package = OpcPackage::open(std::move(bytes));
    if (!package)
        return std::nullopt;
    const std::string mainPart = package->packagePart("/officeDocument", "word/document.xml");
    const auto document = package->readXml(mainPart);
    if (!document || !XmlPart::is(document->root(), "document"))
        return std::nullopt;
    // These four parts are optional: a null pointer is accepted by the walker's constructor and by
    // addNotes.
    const auto styles = package->readXml(package->relatedPart(mainPart, "/styles"));
    const auto numbering = package->readXml(package->relatedPart(mainPart, "/numbering"));
    const auto footnotes = package->readXml(package->relatedPart(mainPart, "/footnotes"));
    const auto endnotes = package->readXml(package->relatedPart(mainPart, "/endnotes"));
    // A null part alone does not end the conversion; a failure recorded by the package does.
    if (package->failed())
        return std::nullopt;

    BoundedOutput out;
    // The notes go in before walkBody, because a reference met in the body is looked up at once.
    // The parts read above stay alive until the function returns, as the walker's nodes need.
    DocumentWalker walker(styles.get(), numbering.get(), out);
    walker.addNotes(footnotes.get(), false);
    walker.addNotes(endnotes.get(), true);
    // Past the budget there is no result at all, not a text cut off in the middle.
    if (!walker.walkBody(XmlPart::child(document->root(), "body")))
        return std::nullopt;
    // take moves the text out and can be called just on an expiring object, hence the std::move.
    return std::move(out).take();
}

} // namespace mdfmt
