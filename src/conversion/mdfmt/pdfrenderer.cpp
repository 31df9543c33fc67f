#include "pdfrenderer.h"

#include "hebrewface.h"
#include "htmlpieces.h"
#include "offlinetextdocument.h"
#include "pdfemojiimages.h"
#include "pdfbreakspaces.h"
#include "pdfclustertext.h"
#include "pdfglyphboxes.h"
#include "pdfglyphcensus.h"
#include "pdfjoiners.h"
#include "pdfrunorder.h"
#include "pdfsyntheticbold.h"
#include "pdftablerows.h"
#include "pdftounicode.h"
#include "pdfwordsigns.h"
#include "righttolefttables.h"
#include "tableheaders.h"
#include "scriptfaces.h"
#include "syllablebreaks.h"
#include "uprightruns.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace mdfmt {

namespace {

// Layout units are CSS pixels, so lengths written in px in the style sheet keep their
// usual size on paper.
constexpr int layoutResolution = 96;
constexpr qreal edgeTolerance = 2.0;
// Qt places a document on one axis of 26.6 fixed-point pixels, which wraps past 2^25
// pixels (some 35,000 pages); a document is therefore laid out in pieces, none of which
// may come near that. Half of it leaves room for any piece of ordinary text.
constexpr qreal maxPieceHeight = qreal(1 << 24);

// Qt's rich text differs from a browser in a few places: it has no form controls (task
// boxes become box characters), knows <s> but not <del>, shows the final line break of
// a code block as an empty line, and the page margins already frame the body.
QString printableHtml(std::string_view html)
{
    QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
    // Qt lets a later style block add to the body's rules but not undo the centring of
    // the first one, so the override goes into the style block itself.
    const qsizetype head = text.indexOf(QLatin1String("</head>"));
    const qsizetype style = head >= 0 ? text.lastIndexOf(QLatin1String("</style>"), head) : -1;
    if (style >= 0)
        text.insert(style, QLatin1String("body { margin-left: 0; margin-right: 0; padding: 0; }\n"));
    text.replace(QLatin1String("<del>"), QLatin1String("<s>"));
    text.replace(QLatin1String("</del>"), QLatin1String("</s>"));
    text.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled checked>"),
                 QStringLiteral("\u2612 "));
    text.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled>"),
                 QStringLiteral("\u2610 "));
    text.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    return text;
}

// A PDF is a printed page, whatever colours the program's window wears: Qt draws list
// bullets and numbers, rules and text without a colour of its own in the painting's
// palette, and gives links the application's link colour as it reads the HTML. The page
// takes a palette and a link colour of its own instead: dark on white.
QPalette printPalette()
{
    const QColor ink(0x1f, 0x23, 0x28);
    const QColor paper(Qt::white);
    QPalette palette(ink, paper, paper, QColor(0x59, 0x63, 0x6e), QColor(0xd0, 0xd7, 0xde), ink, ink, paper, paper);
    palette.setColor(QPalette::Link, QColor(0x09, 0x69, 0xda));
    palette.setColor(QPalette::LinkVisited, QColor(0x82, 0x50, 0xdf));
    return palette;
}

// Read before the document's own style sheet, which may give links a colour of its own.
constexpr QLatin1StringView printStyleSheet("a { color: #0969da; }");

// Where a piece ended: how far down its last page, the bottom margin of its last block,
// and whether that last thing was a table (Qt adds no margin at all between a table and
// the block after it).
struct PieceEnd {
    qreal top = 0;
    qreal bottomMargin = 0;
    bool table = false;
    qreal tableBottom = 0; // of that table, how far down the last page
};

// Removes the paragraph that ends a piece that is not the last (HtmlPieces::endMarker).
// Returns whether the piece ends with a table.
bool removeEndMarker(QTextDocument& document)
{
    const QString marker = HtmlPieces::endMarker.toString();
    QTextBlock block = document.lastBlock();
    for (int step = 0; step < 4 && block.isValid(); ++step, block = block.previous()) {
        bool found = false;
        for (auto fragment = block.begin(); !fragment.atEnd() && !found; ++fragment)
            found = fragment.fragment().charFormat().anchorNames().contains(marker);
        if (!found)
            continue;
        const int start = block.position();
        QTextCursor cursor(&document);
        const bool afterTable = start > 0 && document.characterAt(start - 1) == QChar(0xFDD1); // end of a frame
        if (afterTable) {
            // The empty block that follows a table in any document stays; Qt keeps it out
            // of the way.
            cursor.setPosition(start);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setBlockFormat(QTextBlockFormat());
        } else {
            cursor.setPosition(start - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        return afterTable;
    }
    return false;
}

// The PDF links to a place by its name only as the link's address; the names themselves
// go nowhere in the file. A name (a footnote's, a heading's) gives its first letter a
// format of its own, and Qt draws each format of a line apart: the first letter of a
// right-to-left word then comes after the rest of it in the page's text ("ارسی ف").
// The names are taken out once the piece's end has been found.
void dropAnchorNames(QTextDocument& document)
{
    struct Named {
        int position = 0;
        int length = 0;
        QTextCharFormat format;
    };
    std::vector<Named> named;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            if (format.anchorNames().isEmpty())
                continue;
            format.clearProperty(QTextFormat::AnchorName);
            if (format.anchorHref().isEmpty())
                format.clearProperty(QTextFormat::IsAnchor);
            named.push_back({it.fragment().position(), it.fragment().length(), format});
        }
    }
    QTextCursor cursor(&document);
    for (const Named& each : named) {
        cursor.setPosition(each.position);
        cursor.setPosition(each.position + each.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(each.format);
    }
}

// Makes a piece go on where the one before it ended: its first block is preceded by an
// empty one that fills the first page down to where the piece before ended, and ends with
// the bottom margin of that piece's last block, so that the margin between the two
// collapses as it does in one document.
//
// A piece that goes on with a table cut between its rows starts right below the rows
// of the piece before, not below the empty block that Qt keeps after every table.
void continueAfter(QTextDocument& document, const PieceEnd& end, bool continuesTable)
{
    QTextCursor cursor(&document);
    QTextBlockFormat first = cursor.blockFormat();
    if (end.table)
        first.setTopMargin(0);
    cursor.insertBlock(first, cursor.blockCharFormat());
    QTextBlockFormat spacer;
    spacer.setLineHeight(continuesTable && end.table ? end.tableBottom : end.top, QTextBlockFormat::FixedHeight);
    spacer.setTopMargin(0);
    spacer.setBottomMargin(end.table ? 0 : end.bottomMargin);
    cursor.movePosition(QTextCursor::Start);
    cursor.setBlockFormat(spacer);
}

// Whether the layout stayed within the range where Qt's positions are exact: a piece too
// tall (or one whose positions wrapped around) is refused rather than printed with its
// text missing or out of place.
bool laidOutInRange(const QTextDocument& document)
{
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    const qreal height = layout->documentSize().height();
    if (!(height >= 0 && height <= maxPieceHeight) || document.pageCount() < 1)
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (!(rect.top() >= -edgeTolerance && rect.bottom() <= height + edgeTolerance))
            return false;
    }
    return true;
}

// How far down a laid-out piece its last line, rule or table reaches. The margins below it
// (a paragraph's, a list's) are white: a page they alone would reach is no page of the
// document.
qreal inkBottom(const QTextDocument& document)
{
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextFrame* root = document.rootFrame();
    for (QTextFrame::iterator it = root->end(); it != root->begin();) {
        --it;
        if (QTextFrame* frame = it.currentFrame())
            return layout->frameBoundingRect(frame).bottom();
        const QTextBlock block = it.currentBlock();
        const QTextLayout* lines = block.layout();
        const bool rule = block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        if (!block.isValid() || !block.isVisible() || !lines || (block.length() <= 1 && !rule && !block.textList()))
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rule || lines->lineCount() == 0)
            return rect.bottom();
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        return rect.top() + last.y() + last.height();
    }
    return 0;
}

// Blocks longer than this are kept shaped while their piece is painted (see
// keepLongBlocksShaped); a block this short fits on a page or two.
constexpr int longBlockLength = 2048;

// Qt drops a block's shaped text after laying it out and after each time it draws it,
// and shapes the whole block again for the next draw. A block is drawn once for every
// page it reaches, so a paragraph over many pages would be shaped once per page: time
// growing with the square of its length. Long blocks therefore keep their shaping until
// the piece is done (the memory is the same as one draw of them needs).
void keepLongBlocksShaped(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.length() > longBlockLength)
            block.layout()->setCacheEnabled(true);
}

// Qt draws a block's lines within the paint clip, but from the last line that lies wholly
// above the clip on: a block that runs over from an earlier page draws that page's last
// line once more above this one. The painter's clip hides it, yet its text is in the
// page, and readers find the line twice. Such blocks are left out of Qt's drawing of
// the pages they run onto and drawn here, only the lines that stand on the page.
using ContinuedBlocks = std::vector<std::vector<QTextBlock>>;

// For each page of a laid-out piece, the blocks that run onto it from an earlier page.
ContinuedBlocks blocksRunningOn(const QTextDocument& document, qreal pageHeight, int pages)
{
    ContinuedBlocks continued(std::size_t(std::max(pages, 0)));
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        // A rule's block is one line, drawn by Qt with its rule.
        if (!lines || lines->lineCount() < 2 || !block.isVisible()
            || block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            continue;
        const qreal top = layout->blockBoundingRect(block).top();
        // Qt moves a line that would cross a page's edge onto the next page: each line
        // stands on the page its middle is on.
        const auto pageOf = [&](const QTextLine& line) {
            return int(std::floor((top + line.y() + line.height() / 2) / pageHeight));
        };
        const int first = std::max(pageOf(lines->lineAt(0)), 0);
        const int last = std::min(pageOf(lines->lineAt(lines->lineCount() - 1)), pages - 1);
        for (int page = first + 1; page <= last; ++page)
            continued[std::size_t(page)].push_back(block);
    }
    return continued;
}

// The lines of a block that run onto a page, as Qt draws a block (its background, then
// its text in the palette's colour), without the lines of other pages; its list marker
// stands by its first line, on an earlier page. `origin` is where the block's layout
// stands in the document.
void drawLinesOnPage(QPainter& painter, const QTextBlock& block, const QPointF& origin,
                     const QAbstractTextDocumentLayout::PaintContext& context)
{
    const QTextLayout* lines = block.layout();
    painter.save();
    const QBrush background = block.blockFormat().background();
    if (background.style() != Qt::NoBrush) {
        const QRectF area = lines->boundingRect().translated(origin);
        painter.setBrushOrigin(area.topLeft());
        painter.fillRect(area, background);
    }
    painter.setPen(context.palette.color(QPalette::Text));
    // Lines stand one below the other: the page's first is found by halving, so that a
    // paragraph over many pages costs no more per page than the page's lines.
    int index = 0;
    for (int count = lines->lineCount(); count > 0;) {
        const int half = count / 2;
        const QTextLine line = lines->lineAt(index + half);
        if (origin.y() + line.y() + line.height() < context.clip.top()) {
            index += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    for (; index < lines->lineCount(); ++index) {
        const QTextLine line = lines->lineAt(index);
        if (origin.y() + line.y() > context.clip.bottom())
            break;
        line.draw(&painter, origin);
    }
    // Qt's own drawing lets a block's shaped text go after it (unless the block keeps
    // it, see keepLongBlocksShaped); a drawing clipped to above the block's first line
    // draws nothing and does just that.
    if (!lines->cacheEnabled())
        lines->draw(&painter, origin - lines->position(), {}, QRectF(origin.x(), origin.y() - 2, 1, 1));
    painter.restore();
}

// One page of a laid-out piece; below `top` only, where the page goes on from the piece
// before. `continued` are the blocks that run onto the page from an earlier one.
void paintPage(QPainter& painter, const QTextDocument& document, int page, const QSizeF& pageSize, qreal top,
               const std::vector<QTextBlock>& continued)
{
    const QRectF area(0, page * pageSize.height(), pageSize.width(), pageSize.height());
    painter.save();
    painter.translate(0, -area.top());
    painter.setClipRect(area.adjusted(0, top, 0, 0));
    // Lines of the neighbouring pages end or start right at this page's edges; a layout
    // clip reaching the edges would draw them here too (hidden by the painter's clip, but
    // still in the page's text). The layout's clip therefore stays a little inside the
    // page; no line of this page is that thin.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = printPalette();
    context.clip = area.adjusted(0, edgeTolerance, 0, -edgeTolerance);
    // Where each continued block stands, taken before it is hidden (a hidden block has no
    // place in the layout's answers). Hiding a block only marks it: nothing is laid out
    // again.
    std::vector<QPointF> origins;
    origins.reserve(continued.size());
    for (QTextBlock block : continued) {
        origins.push_back(document.documentLayout()->blockBoundingRect(block).topLeft());
        block.setVisible(false);
    }
    // A block of the body that runs onto the page is the first thing on it, and is drawn
    // first, so that the page's text stays in reading order; one inside a table comes
    // after the table, which would paint its cell's background over it.
    std::vector<bool> inBody;
    inBody.reserve(continued.size());
    for (const QTextBlock& block : continued)
        inBody.push_back(document.frameAt(block.position()) == document.rootFrame());
    for (std::size_t index = 0; index < continued.size(); ++index)
        if (inBody[index])
            drawLinesOnPage(painter, continued[index], origins[index], context);
    document.documentLayout()->draw(&painter, context);
    for (std::size_t index = 0; index < continued.size(); ++index) {
        QTextBlock block = continued[index];
        block.setVisible(true);
        if (!inBody[index])
            drawLinesOnPage(painter, block, origins[index], context);
    }
    painter.restore();
}


// The rows of a laid-out piece's tables that hold an empty cell (see PdfTableRows), each
// wholly on one of the piece's first `pages` pages; `firstPage` is the file's page the
// piece's first page is.
void addRowsOfTablesWithGaps(const QTextDocument& document, qreal pageHeight, int pages, int firstPage,
                             std::vector<PdfTableRows::Row>& rows)
{
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextTable* table : RightToLeftTables::tablesIn(document)) {
        bool gap = false;
        for (int row = 0; row < table->rows() && !gap; ++row)
            for (int column = 0; column < table->columns() && !gap; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                gap = cell.firstCursorPosition().position() == cell.lastCursorPosition().position();
            }
        if (!gap)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            PdfTableRows::Row marked;
            marked.rightToLeft = table->format().layoutDirection() == Qt::RightToLeft;
            std::optional<int> page;
            bool onOnePage = true;
            for (int column = 0; column < table->columns() && onOnePage; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column)
                    continue; // a cell spanning more than one
                QRectF area;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
                    if (it.currentBlock().isValid())
                        area = area.united(layout->blockBoundingRect(it.currentBlock()));
                if (area.isNull())
                    continue;
                const int top = int(std::floor(area.top() / pageHeight));
                onOnePage = top == int(std::floor((area.bottom() - edgeTolerance) / pageHeight)) && (!page || *page == top);
                page = top;
                marked.cells.push_back(area.translated(0, -top * pageHeight));
            }
            if (onOnePage && page && *page >= 0 && *page < pages && !marked.cells.empty()) {
                marked.page = firstPage + *page;
                rows.push_back(std::move(marked));
            }
        }
    }
}

} // namespace

bool PdfRenderer::guiAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

namespace {

std::expected<std::string, PdfRenderer::Failure> renderOnThisThread(std::string_view html, std::string_view title,
                                                                    const PageGeometry& geometry,
                                                                    const HtmlPieces::Limits& limits,
                                                                    const PdfRenderer::Progress& progress)
{
    using Failure = PdfRenderer::Failure;
    const auto failed = [](Failure::Kind kind = Failure::Kind::failed) { return std::unexpected(Failure{kind, {}}); };
    const QString page = printableHtml(html);
    if (const std::optional<PdfLimits::Excess> excess = PdfLimits::check(page))
        return std::unexpected(Failure{Failure::Kind::tooLarge, *excess});
    if (progress && !progress(0.0))
        return failed(Failure::Kind::cancelled);

    QByteArray output;
    QBuffer buffer(&output);
    if (!buffer.open(QIODevice::WriteOnly))
        return failed();

    QPdfWriter writer(&buffer);
    writer.setResolution(layoutResolution);
    writer.setCreator(QStringLiteral("Quillmere"));
    writer.setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    if (!writer.setPageLayout(QPageLayout(QPageSize(geometry.paper()), QPageLayout::Portrait,
                                          geometry.marginsMillimetres(), QPageLayout::Millimeter)))
        return failed();

    const QRect pageRect = writer.pageLayout().paintRectPixels(layoutResolution);
    const QSizeF pageSize(pageRect.width(), pageRect.height());
    if (pageSize.isEmpty())
        return failed();

    HtmlPieces pieces(page, limits);
    QPainter painter;
    if (!painter.begin(&writer))
        return failed();
    PdfToUnicode::DrawnText drawnText;
    PdfGlyphCensus census;
    PdfEmojiImages emoji;
    bool pageUsed = false; // the writer's current page has been painted on
    int writerPage = -1; // the page painted on last
    std::vector<PdfTableRows::Row> tableRows;
    bool pageStarted = false; // it holds the end of an earlier piece
    PieceEnd end;
    const double total = double(std::max<qsizetype>(page.size(), 1));
    qsizetype pieceStart = 0;
    while (const std::optional<QString> piece = pieces.next()) {
        OfflineTextDocument document;
        document.setDefaultStyleSheet(printStyleSheet);
        // The HTML goes in before the document has a layout, so that nothing is laid out
        // (and no image looked up) before the document has made its images safe.
        document.setOfflineHtml(*piece);
        RightToLeftTables::mirror(document);
        TableHeaders::alignWithBody(document);
        const bool endsWithTable = !pieces.atEnd() && (removeEndMarker(document) || pieces.endsInTable());
        dropAnchorNames(document);
        if (pageStarted)
            continueAfter(document, end, pieces.continuesTable());
        document.setUseDesignMetrics(true);
        QFont font = document.defaultFont();
        font.setPointSizeF(11.0);
        document.setDefaultFont(font);
        // Pointed Hebrew in the face that places its points, as in the editor.
        HebrewFace::apply(document);
        // A run that the italic or bold face cannot draw is drawn upright, as in the editor.
        UprightRuns::apply(document);
        // A word is drawn in one face, and emoji in colour (see PdfEmojiImages).
        ScriptFaces::apply(document);
        emoji.holdFaces(document, writer);
        // The page margins come from the page layout; the document adds none of its own.
        document.setDocumentMargin(0);
        keepLongBlocksShaped(document);
        PdfGlyphCensus::keepShaped(document);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            drawnText.add(block.text());
        document.documentLayout()->setPaintDevice(&writer);
        document.setPageSize(pageSize);
        SyllableBreaks::apply(document);
        if (!laidOutInRange(document)) {
            painter.end();
            return failed();
        }

        census.add(document);
        int pages = document.pageCount();
        if (pieces.atEnd())
            pages = std::clamp(int(std::ceil((inkBottom(document) - edgeTolerance) / pageSize.height())), 1, pages);
        emoji.add(document, pageSize.height(), pages);
        const ContinuedBlocks runningOn = blocksRunningOn(document, pageSize.height(), pages);
        addRowsOfTablesWithGaps(document, pageSize.height(), pages, pageStarted ? writerPage : writerPage + 1, tableRows);
        for (int index = 0; index < pages; ++index) {
            const bool continued = pageStarted && index == 0;
            if (!continued && pageUsed && !writer.newPage()) {
                painter.end();
                return failed();
            }
            if (!continued)
                ++writerPage;
            pageUsed = true;
            paintPage(painter, document, index, pageSize, continued ? end.top : 0, runningOn[std::size_t(index)]);
            emoji.draw(painter, index, pageSize, continued ? end.top : 0);
            // A piece that cannot be cut (one long paragraph) runs over many pages: a stop
            // is heard after each of them.
            const double done = double(pieceStart) + double(pieces.position() - pieceStart) * (index + 1) / pages;
            if (progress && index + 1 < pages && !progress(done / total)) {
                painter.end();
                return failed(Failure::Kind::cancelled);
            }
        }
        pieceStart = pieces.position();
        const qreal height = document.documentLayout()->documentSize().height();
        end.top = std::clamp(height - (pages - 1) * pageSize.height(), qreal(0), pageSize.height());
        end.bottomMargin = document.lastBlock().blockFormat().bottomMargin();
        end.table = endsWithTable;
        if (endsWithTable && !document.rootFrame()->childFrames().isEmpty()) {
            const QRectF table = document.documentLayout()->frameBoundingRect(document.rootFrame()->childFrames().last());
            end.tableBottom = std::clamp(table.bottom() - (pages - 1) * pageSize.height(), qreal(0), pageSize.height());
        }
        pageStarted = true;
        if (progress && !progress(double(pieces.position()) / total)) {
            painter.end();
            return failed(Failure::Kind::cancelled);
        }
    }
    // What each glyph of shaped text stands for goes on a last page, which is taken out
    // again below.
    census.draw(painter, writer);
    if (!painter.end())
        return failed();
    buffer.close();
    if (output.isEmpty())
        return failed();
    // Qt draws a bold face that a font lacks twice, names a shaped glyph by its
    // presentation form, or not at all, draws a cluster's glyphs in the order they stand,
    // and draws a zero-width joiner or space as a space; readers are to find the letters,
    // once and in the order written.
    // The maps give their letters before the glyphs are drawn anew: a point or vowel mark
    // drawn apart from its letter reads as what its letter's glyph gives beyond the letter.
    std::string file = PdfToUnicode::restoreLetters(
        PdfSyntheticBold::drawOnce(std::string(output.constData(), static_cast<std::size_t>(output.size()))), drawnText);
    // A right-to-left word drawn in two runs is drawn from its first letter on.
    if (drawnText.holdsRightToLeft())
        file = PdfRunOrder::apply(std::move(file), drawnText);
    // Emoji drawn in colour read as their characters (see PdfEmojiImages).
    file = emoji.withText(PdfBreakSpaces::drop(
        PdfJoiners::keep(PdfClusterText::apply(std::move(file), census, drawnText.holdsRightToLeft()), drawnText),
        drawnText));
    // Right-to-left letters drawn one by one read as one word in pdftotext.
    if (drawnText.holdsRightToLeft())
        file = PdfGlyphBoxes::touching(std::move(file));
    // A table with an empty cell reads a row at a time in pdftotext.
    file = PdfTableRows::mark(std::move(file), tableRows);
    // A left-to-right word whose signs stand on its other side in a right-to-left line
    // ("~/.config") reads as written.
    if (drawnText.holdsRightToLeft())
        file = PdfWordSigns::marked(std::move(file), drawnText);
    return file;
}

} // namespace

std::expected<std::string, PdfRenderer::Failure> PdfRenderer::render(std::string_view html, std::string_view title,
                                                                     const PageGeometry& geometry,
                                                                     const HtmlPieces::Limits& limits,
                                                                     const Progress& progress)
{
    // Qt keeps its faces per thread: a file that may draw emoji in the colour face is
    // written on a thread of its own, which takes that face along when it ends (see
    // PdfEmojiImages::mayHoldEmoji).
    if (!PdfEmojiImages::mayHoldEmoji(html))
        return renderOnThisThread(html, title, geometry, limits, progress);
    std::optional<std::expected<std::string, Failure>> result;
    // A QThread, not a bare one: Qt's font cache starts a timer in the thread it serves.
    const std::unique_ptr<QThread> writer(
        QThread::create([&]() { result = renderOnThisThread(html, title, geometry, limits, progress); }));
    writer->start();
    writer->wait();
    if (!result)
        return std::unexpected(Failure{Failure::Kind::failed, {}});
    return std::move(*result);
}

} // namespace mdfmt
