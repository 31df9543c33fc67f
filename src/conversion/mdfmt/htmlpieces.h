#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace mdfmt {

// HTML for Qt's rich-text engine, in pieces that it lays out in bounded time and within
// its coordinate range.
//
// Qt reads HTML in time that grows with the square of how deeply elements nest (each
// element looks at all its ancestors), lays out a table inside a table in twice the time
// of the one it holds, gives a list its items in time that grows with the square of
// their number, and places a document on one axis of 26.6 fixed-point pixels that wraps
// past 2^25 (some 35,000 pages). So:
//
// - Nesting is bounded. An element deeper than maxDepth open elements, a list, quote or
//   description inside maxIndentDepth others, or a table inside maxTableDepth others, is
//   flattened with everything in it: its tags are left out, its text is kept, a line
//   break stands in where a block began or ended, and text that Qt would not show (a
//   style sheet, a script) stays hidden. Deeper levels could not be shown anyway: their
//   indentation leaves no room on the page.
// - A table with a row of more than maxTableColumns cells is flattened the same way, each
//   cell on a line of its own: its columns would be narrower than a letter, and Qt takes
//   seconds for every thousand of them.
// - The body is cut into pieces of about pieceLength characters, and, where a list is
//   long, of pieceListItems of its items. Each piece is a complete page: the document's
//   head and body tag, the containers open at the cut (a quote, an unordered list, a
//   division) opened again without their top margins, then the piece's part of the body,
//   then a paragraph named endMarker (see there). Cuts fall only before a paragraph,
//   heading, preformatted block, rule, list item or definition, never inside a table,
//   an ordered list (Qt 6.4 cannot continue its numbering) or any other element that
//   could not be opened again unchanged, and, for length alone, preferably where no
//   container is open at all. A piece that no cut can split grows as long as it must.
//
// Elements are followed the way Qt's own parser follows them (its tokens, the elements it
// treats as empty, the tags it closes implicitly), so that the nesting counted here is
// the nesting Qt builds. Everything here takes time in proportion to the HTML.
//
// Qt looks for the next place to break a line up to the end of the word it is in, for
// every line it lays out, so that a word of a million characters (a line of pipes) takes
// time with the square of its length. A word longer than longRun characters is given a
// zero-width space after every longRunStep characters past that: it breaks there
// (anywhere, as Qt breaks a word wider than the page anyway) and each line looks ahead
// only that far. No word of a language is that long.
//
// Two kinds of long element are written so that they can be cut as well:
// - An ordered list of more than pieceListItems items numbers its items as text: each
//   item becomes a division inside the list that begins with its number ("7. "), so Qt
//   makes no list of it (whose items it would take in quadratic time and whose numbering
//   a piece could not continue). The indentation and spacing are those of Qt's own list;
//   the number stands at the start of the item's text instead of in the margin. So does
//   an ordered list whose first number is not 1, which Qt would number from 1. Other
//   lists keep Qt's numbering.
// - A table is cut before a row of its body once a piece holds pieceTableRows of its
//   rows: the piece closes the table, and the next one opens it again (with its own tag,
//   without the header rows, which Qt would otherwise show again at the cut).
class HtmlPieces {
public:
    struct Limits {
        int maxDepth = 32;
        int maxIndentDepth = 8;
        int maxTableDepth = 3;
        int maxTableColumns = 64;
        qsizetype pieceLength = 256 * 1024;
        int pieceListItems = 500;
        int pieceTableRows = 500;
    };

    // The anchor name in the paragraph that ends every piece but the last. Qt puts the
    // bottom margins of the elements still open at the end of a piece on the piece's last
    // block; this paragraph takes them, so that the block before it keeps its own margin,
    // as it has in the whole document. Remove the paragraph once the piece is read.
    static constexpr QStringView endMarker = u"mdfmt-piece-end";

    explicit HtmlPieces(QStringView html)
        : HtmlPieces(html, Limits())
    {
    }
    HtmlPieces(QStringView html, const Limits& limits);

    // The next piece, or nothing after the last one. There is always a first piece.
    std::optional<QString> next();
    // Whether the piece that next() gave last is the last one.
    bool atEnd() const { return m_done; }
    // Whether the piece that next() gave last begins inside a table that the piece
    // before it cut.
    bool continuesTable() const { return m_continuesTable; }
    // Whether the piece that next() gave last ends inside a table, which the next piece
    // goes on with.
    bool endsInTable() const { return m_endsInTable; }
    // How far through the HTML the pieces given so far reach, in characters.
    qsizetype position() const { return m_position; }

private:
    struct Element {
        QString name;
        qsizetype tagStart = -1; // the start tag in the source; -1 for an element Qt adds itself
        qsizetype tagEnd = -1;
        bool kept = true;
        bool block = false; // a block in Qt's sense (a paragraph closes up to it)
        bool breaks = false; // starts and ends a line: a block or part of a table
        bool indents = false; // a list, a quote or a definition's description
        bool table = false;
        bool hidden = false; // never shown: the head, a style sheet, a script
        bool reopenable = false;
        bool numbersAsText = false; // an ordered list whose items are numbered as text
        bool numberedItem = false; // an item of such a list, written as a division
        int nextNumber = 1; // of such a list: its next item's number
    };

    enum class Step { Continue, Cut };

    Step tag(qsizetype start);
    Step openTag(const QString& name, qsizetype start, qsizetype end, bool selfClosing);
    void closeTag(const QString& name, qsizetype start, qsizetype end);
    void text(QStringView text);
    QList<Element> resolveParent(const QString& name, int& synthetic);
    bool mayCutBefore(const QString& name) const;
    bool mayCutTable() const;
    bool fits(const Element& element, int extra) const;
    Element describe(const QString& name) const;
    void push(Element element);
    QList<Element> popTo(qsizetype size);
    bool hasMoreItemsThan(qsizetype from, int count) const;
    bool hasMoreColumnsThan(qsizetype from, int count) const;
    void writeClosing(const Element& element);
    void writePendingNumber();
    qsizetype innermost(const QString& name) const;
    bool flattening() const { return m_stack.size() > m_kept; }
    void write(QStringView text);
    void writeBreakable(QStringView text);
    void startPiece();
    QString finishPiece(bool cut);

    QStringView m_html;
    Limits m_limits;
    qsizetype m_position = 0;
    bool m_done = false;

    QList<Element> m_stack;
    QHash<QString, QList<qsizetype>> m_positions; // of each name on the stack, innermost last
    QList<qsizetype> m_blocks; // positions of Qt's blocks on the stack
    qsizetype m_kept = 0; // the kept elements: the bottom of the stack
    int m_indents = 0; // among the kept elements
    int m_tables = 0;
    int m_hidden = 0; // among the flattened elements
    int m_blocking = 0; // kept, above the body, not reopenable
    qsizetype m_anchor = -1; // the body element on the stack
    qsizetype m_prefixEnd = 0; // the source up to and with the body tag

    QString m_piece;
    qsizetype m_pieceLength = 0;
    int m_pieceItems = 0;
    int m_pieceRows = 0;
    bool m_continuesTable = false;
    bool m_endsInTable = false;
    QString m_pendingNumber; // the number of an item whose text has not begun yet
    int m_pieces = 0;
    bool m_pieceStarting = true; // no tag of the piece read yet: no cut before it
    bool m_pendingBreak = false; // a flattened block ended: the next text starts a line
    bool m_atLineStart = true;
    qsizetype m_runLength = 0; // characters since the last white space or line start

    static constexpr qsizetype longRun = 128;
    static constexpr qsizetype longRunStep = 16;
};

} // namespace mdfmt
