/*
 * Marks right-to-left paragraphs and tables in Word XML and works out which way text runs. The two
 * mark methods share insertProperty, which keeps the child order the schema demands. runs cuts a
 * text into pieces of one direction and carries the last strong direction from call to call
 * through its reference argument. Scopes is a stack whose decided entries form a prefix, with
 * m_decided as the border between them and the undecided ones.
 */
#include "docxdirections.h"

#include <algorithm>
#include <cstring>

namespace mdfmt {

namespace {

using Direction = TextDirection::Direction;

// Gives a paragraph or table an empty property element, placed among its properties
// before the first one the schema puts after it.
void insertProperty(pugi::xml_node element, const char* propertiesName, const char* name,
                    std::initializer_list<const char*> later)
{
    pugi::xml_node properties = element.child(propertiesName);
    if (!properties)
        properties = element.prepend_child(propertiesName);
    // An element already present is left as it is, so marking twice adds nothing.
    if (properties.child(name))
        return;
    // Stops at the first child named in the list and inserts before it: with w:pStyle and w:jc
    // present, w:bidi lands between them. With no such child the element goes last.
    for (pugi::xml_node child = properties.first_child(); child; child = child.next_sibling())
        if (std::any_of(later.begin(), later.end(), [&](const char* each) { return std::strcmp(child.name(), each) == 0; })) {
            properties.insert_child_before(name, child);
            return;
        }
    properties.append_child(name);
}

} // namespace

void DocxDirections::markParagraph(pugi::xml_node paragraph)
{
    insertProperty(paragraph, "w:pPr", "w:bidi",
                   {"w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents",
                    "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment", "w:textboxTightWrap",
                    "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"});
}

void DocxDirections::markTable(pugi::xml_node table)
{
    insertProperty(table, "w:tblPr", "w:bidiVisual",
                   {"w:tblStyleRowBandSize", "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd",
                    "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook", "w:tblCaption",
                    "w:tblDescription", "w:tblPrChange"});
}

std::vector<DocxDirections::Run> DocxDirections::runs(std::string_view utf8, Direction& last)
{
    std::vector<Run> out;
    std::size_t start = 0; // of the run being read
    Direction current = last; // of that run; neutral while only neutral characters came
    for (std::size_t position = 0; position < utf8.size();) {
        const std::size_t at = position;
        const Direction direction = TextDirection::of(TextDirection::next(utf8, position));
        if (direction == Direction::neutral)
            continue;
        // The cut falls at the strong character that turns, so neutral ones before it stay with
        // the old run: Latin "ab 1 " followed by a Hebrew letter is cut just before that letter.
        if (current != Direction::neutral && direction != current) {
            out.push_back({utf8.substr(start, at - start), current == Direction::rightToLeft});
            start = at;
        }
        current = direction;
    }
    if (start < utf8.size())
        out.push_back({utf8.substr(start), current == Direction::rightToLeft});
    // A text of neutral characters alone leaves the caller's direction as it was.
    if (current != Direction::neutral)
        last = current;
    return out;
}

void DocxDirections::Scopes::push()
{
    // With undecided scopes still open the reading goes on, since they and the new scope have
    // equally seen nothing strong.
    if (m_decided == m_directions.size())
        m_text = TextDirection();
    m_directions.push_back(Direction::neutral);
}

void DocxDirections::Scopes::pop()
{
    m_directions.pop_back();
    // Lowers the border only when the scope removed was a decided one.
    m_decided = std::min(m_decided, m_directions.size());
}

void DocxDirections::Scopes::feed(std::string_view utf8)
{
    if (m_decided == m_directions.size())
        return;
    m_text.feed(utf8);
    if (!m_text.decided())
        return;
    // With three scopes open and m_decided at 1, the first strong character sets entries 1 and 2
    // together.
    std::fill(m_directions.begin() + std::ptrdiff_t(m_decided), m_directions.end(), m_text.direction());
    m_decided = m_directions.size();
}

Direction DocxDirections::Scopes::innermost() const
{
    return m_directions.empty() ? Direction::neutral : m_directions.back();
}

Direction DocxDirections::Scopes::innermostDecided() const
{
    return m_decided == 0 ? Direction::neutral : m_directions[m_decided - 1];
}

} // namespace mdfmt
