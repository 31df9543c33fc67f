/*
 * Turns Markdown into a DOCX package. DocxWriter::write() normalises the text and takes the
 * footnotes out. md4c then parses it and calls back into DocumentBuilder, which grows a pugixml
 * tree of the main part as blocks and spans open and close. Text is held back in a pending buffer
 * and becomes runs when its format or parent changes, or when something else must follow it.
 * Footnotes are parsed by the same builder after the body, because the body's references decide
 * which notes are written and in what order. package() comes last: it completes the body, writes
 * the relationships and zips the parts.
 */
#include "docxwriter.h"

#include "docxdirections.h"
#include "docxpackageparts.h"
#include "docxrunformat.h"
#include "docxtext.h"
#include "footnotedefinitions.h"
#include "footnotes.h"
#include "gfmtables.h"
#include "htmlentities.h"
#include "markdowndialect.h"
#include "textdirection.h"
#include "utf8text.h"
#include "ziparchivewriter.h"

#include <md4c.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <vector>

namespace mdfmt {

namespace {

using namespace DocxPackageParts;
using namespace DocxText;

using RunFormat = DocxRunFormat;

// What openParagraph() puts into w:pPr. The defaults mean "leave it out": an empty style or
// alignment, a negative level and a zero indent write nothing. Numbering ids count from 1, and the
// indent is in twips (1440 to the inch).
struct ParagraphSpec {
    std::string style;
    int numberingLevel = -1;
    int numberingId = 0;
    bool bottomBorder = false;
    int indentLeft = 0;
    std::string alignment;
};

// Serves one document: setNotes() before parse(), parse() once for the body, then package() once.
// The nodes it keeps are handles into m_document, or into the notes document while
// writeFootnotes() runs, so they must be reset when the target changes.
class DocumentBuilder {
public:
    DocumentBuilder(const PageGeometry& geometry, bool mayHoldRightToLeft)
        : m_geometry(geometry)
        , m_directed(mayHoldRightToLeft)
    {
        pugi::xml_node document = m_document.append_child("w:document");
        document.append_attribute("xmlns:w") = mainNamespace;
        document.append_attribute("xmlns:r") = relationshipsNamespace;
        m_body = document.append_child("w:body");
        m_containers.push_back(m_body);
        const QSizeF paper = m_geometry.paperSizeMillimetres();
        const QMarginsF margins = m_geometry.marginsMillimetres();
        // The width between the margins, which the tables share out among their columns. Paper of
        // 210 mm with margins of 25 mm leaves 160 mm, about 9071 twips.
        m_textWidth = PageGeometry::twips(paper.width() - margins.left() - margins.right());
    }

    // The notes the body's references (markers, see Footnotes) name.
    void setNotes(const std::vector<Footnotes::Note>* notes) { m_notes = notes; }

    // md4c takes plain function pointers, so the lambdas capture nothing and reach the builder
    // through the user data pointer. The handlers all return 0, which tells md4c to go on; a
    // failure therefore comes from md4c itself. Output goes to the innermost container, so
    // writeFootnotes() sets that before it calls this again for each note.
    bool parse(std::string_view markdown)
    {
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MarkdownDialect::parserFlags;
        parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            return static_cast<DocumentBuilder*>(self)->enterBlock(type, detail);
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
            return static_cast<DocumentBuilder*>(self)->leaveBlock(type);
        };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
            return static_cast<DocumentBuilder*>(self)->enterSpan(type, detail);
        };
        parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
            return static_cast<DocumentBuilder*>(self)->leaveSpan(type);
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
            return static_cast<DocumentBuilder*>(self)->text(type, std::string_view(text, size));
        };
        return md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, this) == 0;
    }

    std::optional<std::string> package(std::string_view title)
    {
        // Closes the last paragraph and adds the section properties, so it must come before the
        // tree is saved.
        finishBody();
        StringWriter document;
        // The declaration is put in by hand and pugixml is told to leave its own out, so the part
        // has exactly one.
        document.text = declaration;
        m_document.save(document, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);

        pugi::xml_document rels;
        pugi::xml_node root = rels.append_child("Relationships");
        root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
        const auto addRelationship = [&](const std::string& id, const std::string& type, const std::string& target,
                                         bool external) {
            pugi::xml_node node = root.append_child("Relationship");
            node.append_attribute("Id") = id.c_str();
            node.append_attribute("Type") = (relationshipTypeBase + type).c_str();
            node.append_attribute("Target") = target.c_str();
            if (external)
                node.append_attribute("TargetMode") = "External";
        };
        // These two ids are fixed, which is why the body's links are numbered from rId3.
        addRelationship("rId1", "styles", "styles.xml", false);
        addRelationship("rId2", "numbering", "numbering.xml", false);
        for (const auto& [target, id] : m_links.targets)
            addRelationship(id, "hyperlink", target, true);
        std::string footnotes;
        std::string footnoteRels;
        // Notes are written only when the body refers to one. The string stays empty otherwise,
        // and the tests below use that to keep the content types, the relationships and the zip
        // entries in step: a part named in one but absent from another would make the package
        // inconsistent.
        if (!m_footnoteNotes.empty()) {
            if (!writeFootnotes(footnotes, footnoteRels))
                return std::nullopt;
            // An id without a number cannot clash with those handed out to links.
            addRelationship("rIdFootnotes", "footnotes", "footnotes.xml", false);
        }
        StringWriter relsText;
        relsText.text = declaration;
        rels.save(relsText, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);

        ZipArchiveWriter zip;
        zip.add("[Content_Types].xml", contentTypesXml(!footnotes.empty()));
        zip.add("_rels/.rels", packageRelationshipsXml());
        zip.add("word/document.xml", std::move(document.text));
        zip.add("word/styles.xml", stylesXml());
        zip.add("word/numbering.xml", numberingXml(m_numbering));
        zip.add("word/_rels/document.xml.rels", std::move(relsText.text));
        if (!footnotes.empty()) {
            zip.add("word/footnotes.xml", std::move(footnotes));
            zip.add("word/_rels/footnotes.xml.rels", std::move(footnoteRels));
        }
        zip.add("docProps/core.xml", corePropertiesXml(title));
        return zip.finish();
    }

private:
    // The external link targets of one part. The vector keeps the order of first use for writing,
    // and the map finds the id of a target already seen. Relationship ids belong to a single part,
    // so the body and the footnotes each have a table of their own.
    struct LinkTable {
        std::vector<std::pair<std::string, std::string>> targets; // target, relationship id
        std::map<std::string, std::string> ids;
        // The next id is this plus the number of targets so far: the body's first link gets rId3
        // (0 + 3) and its second rId4.
        int firstNumber = 3; // of the relationship ids it hands out
    };

    // Notes -------------------------------------------------------------------------

    // Word's footnotes.xml: the separators Word expects, then one footnote for each
    // reference of the body (a note referred to twice is written twice, as Word numbers
    // every reference), and the relationships of the links in them.
    bool writeFootnotes(std::string& part, std::string& rels)
    {
        pugi::xml_document notes;
        pugi::xml_node root = notes.append_child("w:footnotes");
        root.append_attribute("xmlns:w") = mainNamespace;
        root.append_attribute("xmlns:r") = relationshipsNamespace;
        // The separators take the ids -1 and 0, which leaves 1 and up for the notes.
        for (const auto& [id, type, mark] : {std::tuple{-1, "separator", "w:separator"},
                                              std::tuple{0, "continuationSeparator", "w:continuationSeparator"}}) {
            pugi::xml_node note = root.append_child("w:footnote");
            note.append_attribute("w:type") = type;
            note.append_attribute("w:id") = id;
            pugi::xml_node paragraph = note.append_child("w:p");
            pugi::xml_node properties = paragraph.append_child("w:pPr").append_child("w:spacing");
            properties.append_attribute("w:after") = 0;
            properties.append_attribute("w:line") = 240;
            properties.append_attribute("w:lineRule") = "auto";
            paragraph.append_child("w:r").append_child(mark);
        }
        LinkTable links;
        // The footnotes part has its own relationships file with no fixed entries, so its ids can
        // start at rId1.
        links.firstNumber = 1;
        // openLink() now records into the local table. The pointer has to be set back before this
        // function returns, or it would dangle.
        m_activeLinks = &links;
        m_inNote = true;
        bool parsed = true;
        for (std::size_t index = 0; index < m_footnoteNotes.size() && parsed; ++index) {
            pugi::xml_node note = root.append_child("w:footnote");
            // The same number addNoteReference() gave the reference: the third reference is at
            // index 2 and has id 3 in both parts.
            note.append_attribute("w:id") = static_cast<int>(index + 1);
            // The note replaces the body as the only container. contextualSpec() takes more than
            // one container to mean a table cell, so the note must not be pushed on top of the
            // body.
            m_containers.assign(1, note);
            m_noteMarkPending = true;
            // m_footnoteNotes holds note numbers that count from 1, hence the step back to an
            // index.
            const std::string& markdown = (*m_notes)[m_footnoteNotes[index] - 1].markdown;
            const std::optional<std::string> tables = GfmTables::normalized(markdown);
            // The view may point into markdown, tables or definitions, so these have to live until
            // parse() returns.
            std::string_view text = tables ? std::string_view(*tables) : std::string_view(markdown);
            const std::optional<std::string> definitions = FootnoteDefinitions::normalized(text);
            parsed = parse(definitions ? std::string_view(*definitions) : text);
            endParagraph();
            // openParagraph() clears the flag when it writes the number, so if it is still set,
            // the note opened no paragraph at all.
            if (m_noteMarkPending) // a note without text still shows its number
                openParagraph(ParagraphSpec());
            endParagraph();
        }
        // The builder's state is restored before the result is looked at, so the failing return
        // leaves it pointing at the body as well.
        m_inNote = false;
        m_activeLinks = &m_links;
        m_containers.assign(1, m_body);
        if (!parsed)
            return false;
        StringWriter text;
        text.text = declaration;
        notes.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        part = std::move(text.text);

        pugi::xml_document relations;
        pugi::xml_node relationsRoot = relations.append_child("Relationships");
        relationsRoot.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
        // With no links in the notes the root element stays empty, and package() adds the part all
        // the same.
        for (const auto& [target, id] : links.targets) {
            pugi::xml_node node = relationsRoot.append_child("Relationship");
            node.append_attribute("Id") = id.c_str();
            node.append_attribute("Type") = (std::string(relationshipTypeBase) + "hyperlink").c_str();
            node.append_attribute("Target") = target.c_str();
            node.append_attribute("TargetMode") = "External";
        }
        StringWriter relationsText;
        relationsText.text = declaration;
        relations.save(relationsText, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        rels = std::move(relationsText.text);
        return true;
    }

    // A reference of the body to a note: a footnote of its own, numbered by Word.
    void addNoteReference(std::size_t number)
    {
        // The text before the reference has to be in the tree first: "a[^1]b" must give the run
        // "a", the reference and then the run "b". Inside a link the reference goes into the
        // hyperlink element.
        ensureParagraph();
        flushText();
        // The entry is pushed before the id is read from the size, so ids start at 1. Two
        // references to note 1 give the entries 1, 1 and the ids 1 and 2.
        m_footnoteNotes.push_back(number);
        pugi::xml_node run = runParent().append_child("w:r");
        run.append_child("w:rPr").append_child("w:rStyle").append_attribute("w:val") = "FootnoteReference";
        run.append_child("w:footnoteReference").append_attribute("w:id") = static_cast<int>(m_footnoteNotes.size());
    }

    // Blocks ------------------------------------------------------------------------

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        switch (type) {
        case MD_BLOCK_DOC: break;
        case MD_BLOCK_QUOTE:
            // The open paragraph is ended before the depth or the scopes change, because
            // endParagraph() may take its direction from the scopes around it. Each push here is
            // matched by a pop in leaveBlock().
            endParagraph();
            ++m_quoteDepth;
            m_scopes.push();
            break;
        case MD_BLOCK_UL:
            // In a tight list md4c reports no paragraph blocks, so an item's text may still be
            // open in a paragraph of its own when a nested list starts.
            endParagraph();
            // Each list gets a numbering instance of its own, so a second ordered list starts from
            // its own number and does not continue the first.
            m_lists.push_back(addNumbering(false, 1));
            m_scopes.push();
            break;
        case MD_BLOCK_OL:
            endParagraph();
            m_lists.push_back(addNumbering(true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start));
            m_scopes.push();
            break;
        case MD_BLOCK_LI: {
            endParagraph();
            const auto* item = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            Item state;
            // The mark is kept with the item until contextualSpec() opens the item's first
            // paragraph; an unticked task has a space as its mark.
            if (item->is_task)
                state.taskMark = item->task_mark == ' ' ? "\xE2\x98\x90 " : "\xE2\x98\x92 "; // ☐ ☒
            m_items.push_back(state);
            break;
        }
        case MD_BLOCK_HR: {
            endParagraph();
            // A rule is an empty paragraph with a bottom border. The plain spec is deliberate in
            // effect: contextualSpec() would spend the list item's number on it.
            ParagraphSpec spec;
            spec.bottomBorder = true;
            openParagraph(spec);
            endParagraph();
            break;
        }
        case MD_BLOCK_H:
            endParagraph();
            // Must be set before contextualSpec(), which picks the heading style from it.
            m_headingLevel = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            openParagraph(contextualSpec());
            break;
        case MD_BLOCK_CODE:
        case MD_BLOCK_HTML:
            endParagraph();
            // md4c delivers the block in pieces, while visibleText() needs it whole, for a comment
            // or script may run over several lines. The text is collected here and written when
            // the block ends.
            m_blockText.clear();
            m_inVerbatimBlock = true;
            break;
        case MD_BLOCK_P:
            endParagraph();
            openParagraph(contextualSpec());
            break;
        case MD_BLOCK_TABLE:
            endParagraph();
            openTable(static_cast<int>(static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count));
            m_scopes.push();
            break;
        case MD_BLOCK_THEAD: m_inTableHead = true; break;
        case MD_BLOCK_TBODY: m_inTableHead = false; break;
        case MD_BLOCK_TR:
            if (m_table) {
                m_row = m_table.append_child("w:tr");
                // Marks the row as a header, which Word repeats at the top of every page the table
                // runs on to.
                if (m_inTableHead)
                    m_row.append_child("w:trPr").append_child("w:tblHeader");
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: openCell(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align, type == MD_BLOCK_TH); break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_DOC: break;
        case MD_BLOCK_QUOTE:
            endParagraph();
            --m_quoteDepth;
            m_scopes.pop();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            // Ended while the list is still on the stacks, since its last paragraph may take its
            // direction from the list's scope.
            endParagraph();
            if (!m_lists.empty())
                m_lists.pop_back();
            m_scopes.pop();
            break;
        case MD_BLOCK_LI:
            // An empty item still shows its bullet or number.
            if (!m_items.empty() && !m_items.back().numbered)
                openParagraph(contextualSpec());
            endParagraph();
            if (!m_items.empty())
                m_items.pop_back();
            break;
        case MD_BLOCK_H:
            endParagraph();
            // Reset so that the paragraphs after the heading do not get its style.
            m_headingLevel = 0;
            break;
        case MD_BLOCK_CODE:
        case MD_BLOCK_HTML:
            writeVerbatimBlock(type == MD_BLOCK_CODE);
            m_inVerbatimBlock = false;
            break;
        case MD_BLOCK_P:
        case MD_BLOCK_HR: endParagraph(); break;
        case MD_BLOCK_TABLE:
            // Decided at the end, when the text of all the cells has been fed to the table's
            // scope, and before pop() removes that scope.
            if (m_table && m_scopes.innermost() == TextDirection::Direction::rightToLeft)
                DocxDirections::markTable(m_table);
            m_table = pugi::xml_node();
            m_scopes.pop();
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY: break;
        case MD_BLOCK_TR: m_row = pugi::xml_node(); break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            endParagraph();
            // The bottom container is the body or the note and must stay, so only a cell is ever
            // popped.
            if (m_containers.size() > 1)
                m_containers.pop_back();
            // Undoes the count that openCell() raised for a header cell.
            if (type == MD_BLOCK_TH)
                --m_bold;
            break;
        }
        return 0;
    }

    // Works out style, numbering and indent from the headings, quotes and lists now open. It is
    // not a mere query: the first call within a list item uses up the item's number and passes its
    // task mark on, so call it only when a paragraph will certainly be opened with the result.
    ParagraphSpec contextualSpec()
    {
        ParagraphSpec spec;
        if (m_headingLevel > 0)
            spec.style = "Heading" + std::to_string(std::clamp(m_headingLevel, 1, 6));
        else if (m_quoteDepth > 0)
            spec.style = "Quote";
        const bool inCell = m_containers.size() > 1;
        if (!m_items.empty() && !m_lists.empty() && !inCell) {
            // Lists nested deeper than listLevels share the last level, so the level written is at
            // most listLevels - 1.
            const int depth = static_cast<int>(std::min<std::size_t>(m_lists.size(), listLevels));
            Item& item = m_items.back();
            // The first paragraph of an item carries the bullet or number; later ones are only
            // indented to line up with it. At depth 2 that indent is 720 * 2 = 1440 twips, one
            // inch.
            if (!item.numbered) {
                item.numbered = true;
                spec.numberingLevel = depth - 1;
                spec.numberingId = m_lists.back();
                m_pendingTaskMark = item.taskMark;
                // Tells the numbering instance which level its list uses, for numberingXml(). Id 1
                // is the entry at index 0.
                m_numbering[static_cast<std::size_t>(spec.numberingId - 1)].level = depth - 1;
            } else {
                spec.indentLeft = 720 * depth;
            }
        } else if (m_quoteDepth > 1 && m_headingLevel == 0) {
            // The first level of quoting relies on the Quote style alone. A second level is
            // indented by 1440 twips, and the indent stops growing at listLevels.
            spec.indentLeft = 720 * std::min(m_quoteDepth, listLevels);
        }
        return spec;
    }

    // Starts a paragraph in the innermost container and makes it the current one. The direction
    // state is reset here, so nothing carries over from the paragraph before, and a pending
    // footnote number or task mark is written ahead of any text.
    void openParagraph(const ParagraphSpec& spec)
    {
        endParagraph();
        m_paragraph = m_containers.back().append_child("w:p");
        m_paragraphText = TextDirection();
        m_runDirection = TextDirection::Direction::neutral;
        m_codeParagraph = false;
        // Paragraph properties in the order the schema fixes.
        pugi::xml_node properties = m_paragraph.append_child("w:pPr");
        // Paragraphs of a note without a style of their own get FootnoteText; a heading, quote or
        // code style is kept.
        const std::string style = spec.style.empty() && m_inNote ? std::string("FootnoteText") : spec.style;
        if (!style.empty())
            properties.append_child("w:pStyle").append_attribute("w:val") = style.c_str();
        if (spec.numberingLevel >= 0) {
            pugi::xml_node numbering = properties.append_child("w:numPr");
            numbering.append_child("w:ilvl").append_attribute("w:val") = spec.numberingLevel;
            numbering.append_child("w:numId").append_attribute("w:val") = spec.numberingId;
        }
        if (spec.bottomBorder) {
            pugi::xml_node bottom = properties.append_child("w:pBdr").append_child("w:bottom");
            bottom.append_attribute("w:val") = "single";
            bottom.append_attribute("w:sz") = 6;
            bottom.append_attribute("w:space") = 1;
            bottom.append_attribute("w:color") = "auto";
        }
        if (spec.indentLeft > 0)
            properties.append_child("w:ind").append_attribute("w:left") = spec.indentLeft;
        if (!spec.alignment.empty())
            properties.append_child("w:jc").append_attribute("w:val") = spec.alignment.c_str();
        // The element is created early because it must stand before the runs, and taken out again
        // if nothing was put into it.
        if (!properties.first_child())
            m_paragraph.remove_child(properties);
        if (m_noteMarkPending) {
            // The note's number opens its first paragraph.
            pugi::xml_node mark = m_paragraph.append_child("w:r");
            mark.append_child("w:rPr").append_child("w:rStyle").append_attribute("w:val") = "FootnoteReference";
            mark.append_child("w:footnoteRef");
            // The space and the task mark are written directly, not through addText(), so they
            // take no bold or link format and have no part in finding the paragraph's direction.
            RunFormat().appendRun(m_paragraph, " ");
            m_noteMarkPending = false;
        }
        if (!m_pendingTaskMark.empty()) {
            RunFormat().appendRun(m_paragraph, m_pendingTaskMark);
            m_pendingTaskMark.clear();
        }
    }

    // Does nothing when no paragraph is open, so callers need not check. Text is flushed first,
    // while its parent is still current. The direction is settled only now because the first
    // strong character may come late in the paragraph. Clearing both nodes makes the next text
    // open a new paragraph instead of adding to this one.
    void endParagraph()
    {
        flushText();
        if (m_paragraph && paragraphDirection() == TextDirection::Direction::rightToLeft)
            DocxDirections::markParagraph(m_paragraph);
        m_paragraph = pugi::xml_node();
        m_hyperlink = pugi::xml_node();
    }

    // The direction of the paragraph being written: that of its own first strong
    // character, else that of the innermost list, quote or table around it that has one;
    // code reads left to right.
    TextDirection::Direction paragraphDirection() const
    {
        if (m_codeParagraph)
            return TextDirection::Direction::leftToRight;
        if (m_paragraphText.decided())
            return m_paragraphText.direction();
        // Reached when the paragraph has no strong character, for example only digits: in a
        // right-to-left list such an item follows the list. With nothing decided around it either,
        // it reads left to right.
        const TextDirection::Direction around = m_scopes.innermostDecided();
        return around == TextDirection::Direction::neutral ? TextDirection::Direction::leftToRight : around;
    }

    // For text that arrives without a paragraph block before it, as in the items of a tight list.
    void ensureParagraph()
    {
        if (!m_paragraph)
            openParagraph(contextualSpec());
    }

    void writeVerbatimBlock(bool code)
    {
        std::string text = std::move(m_blockText);
        // A moved-from string has an unspecified value, so it is cleared explicitly.
        m_blockText.clear();
        if (!code) {
            // Raw HTML shows as the text a browser would show; markup alone shows nothing.
            text = visibleText(text);
            if (text.empty())
                return;
        }
        // Takes off just the newline that ends the last line; blank lines the block really ends
        // with stay.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Called after the early return above, so HTML that shows nothing does not use up a list
        // item's number. Code replaces the style only and keeps the numbering or indent of the
        // list around it.
        ParagraphSpec spec = contextualSpec();
        if (code)
            spec.style = "SourceCode";
        openParagraph(spec);
        // Set after openParagraph(), which resets it.
        m_codeParagraph = code;
        std::size_t start = 0;
        bool first = true;
        // With "<=" an empty block still gets one run, and a blank last line is kept. "a\n\nb" has
        // size 4 and takes three rounds, starting at 0, 2 and 3: "a", a break alone, and a break
        // with "b". The next start, 5, ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            pugi::xml_node run = m_paragraph.append_child("w:r");
            if (!first)
                run.append_child("w:br");
            const std::string_view line = std::string_view(text).substr(start, end - start);
            if (!line.empty()) {
                pugi::xml_node t = run.append_child("w:t");
                t.append_attribute("xml:space") = "preserve";
                t.text().set(Utf8Text::xmlSafe(line).c_str());
            }
            first = false;
            start = end + 1;
        }
        endParagraph();
    }

    // Tables ------------------------------------------------------------------------

    void openTable(int columns)
    {
        // At least 1, because the text width is divided by it here and in openCell().
        m_columns = std::max(1, columns);
        m_table = m_containers.back().append_child("w:tbl");
        pugi::xml_node properties = m_table.append_child("w:tblPr");
        pugi::xml_node width = properties.append_child("w:tblW");
        // Widths of type "pct" count in fiftieths of a percent, so 5000 is the full width.
        width.append_attribute("w:w") = 5000;
        width.append_attribute("w:type") = "pct";
        pugi::xml_node borders = properties.append_child("w:tblBorders");
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            pugi::xml_node border = borders.append_child(side);
            border.append_attribute("w:val") = "single";
            border.append_attribute("w:sz") = 4;
            border.append_attribute("w:space") = 0;
            border.append_attribute("w:color") = "A0A0A0";
        }
        pugi::xml_node look = properties.append_child("w:tblLook");
        look.append_attribute("w:val") = "04A0";
        look.append_attribute("w:firstRow") = 1;
        look.append_attribute("w:lastRow") = 0;
        look.append_attribute("w:firstColumn") = 0;
        look.append_attribute("w:lastColumn") = 0;
        look.append_attribute("w:noHBand") = 0;
        look.append_attribute("w:noVBand") = 1;
        pugi::xml_node grid = m_table.append_child("w:tblGrid");
        // Whole-number division: 9071 twips over 3 columns gives 3023 each and drops the remaining
        // 2. openCell() computes the same value, so cells and grid agree.
        for (int column = 0; column < m_columns; ++column)
            grid.append_child("w:gridCol").append_attribute("w:w") = m_textWidth / m_columns;
    }

    void openCell(MD_ALIGN align, bool header)
    {
        endParagraph();
        // A count, not a flag, so bold text inside a header cell does not switch the header's bold
        // off when it ends.
        if (header)
            ++m_bold;
        if (!m_row) // cannot happen with md4c's event order
            return;
        pugi::xml_node cell = m_row.append_child("w:tc");
        pugi::xml_node width = cell.append_child("w:tcPr").append_child("w:tcW");
        width.append_attribute("w:w") = m_textWidth / m_columns;
        width.append_attribute("w:type") = "dxa";
        // From here on paragraphs go into the cell, and contextualSpec() sees from the stack that
        // it is in one. leaveBlock() pops it.
        m_containers.push_back(cell);
        ParagraphSpec spec;
        switch (align) {
        case MD_ALIGN_LEFT: spec.alignment = "left"; break;
        case MD_ALIGN_CENTER: spec.alignment = "center"; break;
        case MD_ALIGN_RIGHT: spec.alignment = "right"; break;
        case MD_ALIGN_DEFAULT: break;
        }
        // Opened even if no text follows, since a table cell must contain a paragraph. The spec
        // carries no list number, so a table inside a list item does not take the item's.
        openParagraph(spec);
    }

    void finishBody()
    {
        endParagraph();
        // A document that ends with a table still needs a paragraph after it.
        pugi::xml_node last = m_body.last_child();
        if (last && std::string_view(last.name()) == "w:tbl")
            m_body.append_child("w:p");
        const QSizeF paper = m_geometry.paperSizeMillimetres();
        const QMarginsF margins = m_geometry.marginsMillimetres();
        // The section properties have to be the last child of the body, so nothing may be appended
        // to it afterwards.
        pugi::xml_node section = m_body.append_child("w:sectPr");
        pugi::xml_node size = section.append_child("w:pgSz");
        size.append_attribute("w:w") = PageGeometry::twips(paper.width());
        size.append_attribute("w:h") = PageGeometry::twips(paper.height());
        pugi::xml_node margin = section.append_child("w:pgMar");
        margin.append_attribute("w:top") = PageGeometry::twips(margins.top());
        margin.append_attribute("w:right") = PageGeometry::twips(margins.right());
        margin.append_attribute("w:bottom") = PageGeometry::twips(margins.bottom());
        margin.append_attribute("w:left") = PageGeometry::twips(margins.left());
        margin.append_attribute("w:header") = 708;
        margin.append_attribute("w:footer") = 708;
        margin.append_attribute("w:gutter") = 0;
    }

    // Inline content ------------------------------------------------------------------

    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        switch (type) {
        // Spans can nest, so each kind is counted and stays on until its outermost span ends. No
        // flush is needed when a count changes: addText() compares the format of the next text
        // with that of the pending text.
        case MD_SPAN_EM: ++m_italic; break;
        case MD_SPAN_STRONG: ++m_bold; break;
        case MD_SPAN_DEL: ++m_strike; break;
        case MD_SPAN_CODE: ++m_code; break;
        case MD_SPAN_A: openLink(attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)); break;
        default: break; // images show their text; wikilinks their label
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type)
    {
        switch (type) {
        case MD_SPAN_EM: --m_italic; break;
        case MD_SPAN_STRONG: --m_bold; break;
        case MD_SPAN_DEL: --m_strike; break;
        case MD_SPAN_CODE: --m_code; break;
        case MD_SPAN_A:
            flushText();
            m_hyperlink = pugi::xml_node();
            break;
        default: break;
        }
        return 0;
    }

    // Makes a hyperlink element the parent of the runs that follow, until leaveSpan() clears it. A
    // link without a target opens none, so its text stays plain.
    void openLink(const std::string& target)
    {
        ensureParagraph();
        // Text before the link must be in the paragraph before the hyperlink is appended, or "see
        // " in "see [this](x)" would end up after it.
        flushText();
        if (target.empty())
            return;
        m_hyperlink = m_paragraph.append_child("w:hyperlink");
        // A fragment points into the document itself, so "#intro" becomes the anchor "intro" and
        // needs no relationship.
        if (target.front() == '#') {
            m_hyperlink.append_attribute("w:anchor") = Utf8Text::xmlSafe(target.substr(1)).c_str();
            return;
        }
        std::string uri = uriText(target);
        // Bare "www." links from the permissive autolinks carry no scheme.
        if (uri.compare(0, 4, "www.") == 0)
            uri.insert(0, "http://");
        LinkTable& links = *m_activeLinks;
        auto found = links.ids.find(uri);
        if (found == links.ids.end()) {
            found = links.ids.emplace(uri, "rId" + std::to_string(links.targets.size() + links.firstNumber)).first;
            links.targets.emplace_back(uri, found->second);
        }
        m_hyperlink.append_attribute("r:id") = found->second.c_str();
    }

    int text(MD_TEXTTYPE type, std::string_view text)
    {
        // Inside code and raw HTML blocks the pieces are only collected. Entities are not decoded
        // here, since visibleText() does that for HTML once the tags are gone.
        if (m_inVerbatimBlock) {
            if (type == MD_TEXT_NULLCHAR)
                m_blockText.append(Utf8Text::replacementCharacter);
            else
                m_blockText.append(text);
            return 0;
        }
        switch (type) {
        case MD_TEXT_NULLCHAR: addText(Utf8Text::replacementCharacter); break;
        case MD_TEXT_ENTITY: {
            std::string decoded;
            HtmlEntities::appendDecoded(decoded, text);
            addText(decoded);
            break;
        }
        case MD_TEXT_BR: addBreak(); break;
        // A line break in the source without a hard break is just a space between words.
        case MD_TEXT_SOFTBR: addText(" "); break;
        case MD_TEXT_HTML:
            // Other inline tags are dropped; the text between them comes in calls of its own and
            // is kept.
            if (isBreakTag(text))
                addBreak();
            break;
        case MD_TEXT_NORMAL:
            // Only normal text is searched for markers, so code spans are left as written.
            // forEachPart() hands over plain parts and note numbers through the two callbacks, and
            // each part lands in the same paragraph. m_notes is null when the document has no
            // notes.
            if (m_notes && Footnotes::mayHoldMarkers(text))
                Footnotes::forEachPart(
                    text, m_notes->size(), [this](std::string_view part) { addText(part); },
                    [this](std::size_t number) { addNoteReference(number); });
            else
                addText(text);
            break;
        default: addText(text); break;
        }
        return 0;
    }

    // The link flag follows the open hyperlink element, not the span, so a link with an empty
    // target is not styled as one. rightToLeft stays false here; flushText() sets it for each run.
    RunFormat currentFormat() const
    {
        RunFormat format;
        format.bold = m_bold > 0;
        format.italic = m_italic > 0;
        format.strike = m_strike > 0;
        format.code = m_code > 0;
        format.link = static_cast<bool>(m_hyperlink);
        return format;
    }

    pugi::xml_node runParent() const { return m_hyperlink ? m_hyperlink : m_paragraph; }

    // Joins neighbouring pieces into one run where it can. md4c splits "a &amp; b" into three
    // pieces, but with the same format and parent they are flushed together as "a & b".
    void addText(std::string_view text)
    {
        // Comes first, because without an open paragraph runParent() would be a null node.
        ensureParagraph();
        const RunFormat format = currentFormat();
        const pugi::xml_node parent = runParent();
        // Comparing the parent as well keeps two links that touch apart, although their formats
        // are equal.
        if (!m_pendingText.empty() && (format != m_pendingFormat || parent != m_pendingParent))
            flushText();
        m_pendingFormat = format;
        m_pendingParent = parent;
        m_pendingText.append(text);
        if (m_directed) {
            // The paragraph's own text decides its direction first; the scopes get the same text
            // so that lists, quotes and tables can lend theirs to paragraphs that have none.
            m_paragraphText.feed(text);
            m_scopes.feed(text);
        }
    }

    void addBreak()
    {
        ensureParagraph();
        // Pending text belongs before the break. The break is a run of its own with the current
        // format.
        flushText();
        pugi::xml_node run = runParent().append_child("w:r");
        currentFormat().writeProperties(run);
        run.append_child("w:br");
    }

    // Writes the pending text to the parent it was collected for, which need not be the current
    // one any more. In a document with right-to-left text it is split by direction, and each part
    // keeps the format and differs only in rightToLeft.
    void flushText()
    {
        if (m_pendingText.empty())
            return;
        if (m_directed) {
            for (const DocxDirections::Run& run : DocxDirections::runs(m_pendingText, m_runDirection)) {
                RunFormat format = m_pendingFormat;
                format.rightToLeft = run.rightToLeft;
                format.appendRun(m_pendingParent, run.text);
            }
        } else {
            m_pendingFormat.appendRun(m_pendingParent, m_pendingText);
        }
        m_pendingText.clear();
    }

    // Returns the new size as the id, so ids count from 1 as the other uses expect. Level 0 is
    // provisional until contextualSpec() sets the real one.
    int addNumbering(bool ordered, unsigned start)
    {
        m_numbering.push_back({ordered, 0, start});
        return static_cast<int>(m_numbering.size());
    }

    // An open list item: whether its bullet or number has been given to a paragraph yet, and the
    // task mark that goes with it.
    struct Item {
        bool numbered = false;
        std::string taskMark;
    };

    PageGeometry m_geometry;
    int m_textWidth = 0;
    pugi::xml_document m_document;
    pugi::xml_node m_body;
    // Where paragraphs and tables go, innermost last. The bottom entry is the body or the note
    // being written; a table cell sits on top of it.
    std::vector<pugi::xml_node> m_containers;
    pugi::xml_node m_paragraph;
    pugi::xml_node m_hyperlink;
    pugi::xml_node m_table;
    pugi::xml_node m_row;
    int m_columns = 1;
    bool m_inTableHead = false;

    std::string m_pendingText;
    RunFormat m_pendingFormat;
    // Kept with the pending text, since the current parent may change before the text is written.
    pugi::xml_node m_pendingParent;
    std::string m_pendingTaskMark;

    int m_bold = 0;
    int m_italic = 0;
    int m_strike = 0;
    int m_code = 0;
    int m_quoteDepth = 0;
    int m_headingLevel = 0;
    std::vector<int> m_lists; // numbering ids, innermost last
    std::vector<Item> m_items;
    std::vector<NumberingInstance> m_numbering;
    LinkTable m_links; // of the body
    LinkTable* m_activeLinks = &m_links; // of the part being written

    // Not owned. The notes are read while package() runs, so the vector must outlive that call.
    const std::vector<Footnotes::Note>* m_notes = nullptr;
    std::vector<std::size_t> m_footnoteNotes; // the note of each footnote (id - 1)
    bool m_inNote = false;
    bool m_noteMarkPending = false;

    bool m_inVerbatimBlock = false;
    std::string m_blockText;

    // Directions, followed only in a document that holds right-to-left text.
    bool m_directed = false;
    TextDirection m_paragraphText; // of the paragraph being written
    TextDirection::Direction m_runDirection = TextDirection::Direction::neutral; // of its last strong character
    bool m_codeParagraph = false;
    // One entry for each open quote, list and table, pushed and popped along with those blocks.
    DocxDirections::Scopes m_scopes;
};

} // namespace

std::optional<std::string> DocxWriter::write(std::string_view markdown, std::string_view title,
                                             const PageGeometry& geometry)
{
    // Checked once on the whole source, before the notes are taken out, so right-to-left text that
    // occurs only in a note counts too.
    DocumentBuilder builder(geometry, TextDirection::mayHoldRightToLeft(markdown));
    const std::optional<std::string> rewritten = GfmTables::normalized(markdown);
    // text is a view that moves from one result to the next. Each optional it may point into is a
    // local that lives to the end of the function, as do the notes the builder holds a pointer to.
    std::string_view text = rewritten ? std::string_view(*rewritten) : markdown;
    // Read from the text with its tables already rewritten. From here on the body alone is parsed,
    // with markers where the references stood.
    const std::optional<Footnotes> notes = Footnotes::read(text);
    if (notes) {
        text = notes->body;
        builder.setNotes(&notes->notes);
    }
    const std::optional<std::string> definitions = FootnoteDefinitions::normalized(text);
    if (definitions)
        text = *definitions;
    if (!builder.parse(text))
        return std::nullopt;
    return builder.package(title);
}

} // namespace mdfmt
