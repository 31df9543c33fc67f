#include "editortextview.h"

// The editor view's look: the gutter and the padding around the text, highlights kept
// by kind, and the painting of the text with the bars left of block-quote lines.

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

#include "foundation/hexcolor.h"
#include "linenumberview.h"
#include "settings/appsettings.h"

// --- Gutter and padding --------------------------------------------------------------------

void EditorTextView::setGutter(LineNumberView* gutter)
{
    if (m_gutter == gutter)
        return;
    if (m_gutter)
        disconnect(m_gutter, nullptr, this, nullptr);
    m_gutter = gutter;
    if (m_gutter) {
        m_gutter->setParent(this);
        connect(m_gutter, &LineNumberView::widthChanged, this, [this] { updateViewportMargins(); });
    }
    updateViewportMargins();
}

void EditorTextView::setGutterVisible(bool visible)
{
    // The margins follow every change, so an unchanged value leaves them as they are.
    if (m_gutterVisible == visible)
        return;
    m_gutterVisible = visible;
    updateViewportMargins();
}

void EditorTextView::setTextPadding(double padding)
{
    if (m_textPadding == padding)
        return;
    m_textPadding = padding;
    updateViewportMargins();
}

void EditorTextView::updateViewportMargins(std::optional<qsizetype> lineCount)
{
    const int outer = std::max(0, int(std::lround(m_textPadding)) - innerMargin);
    const bool showGutter = m_gutter && m_gutterVisible;
    const int gutterWidth =
        showGutter ? (lineCount ? m_gutter->requiredWidth(*lineCount) : m_gutter->computedWidth()) : 0;
    setViewportMargins(gutterWidth + outer, outer, outer, outer);
    if (!m_gutter)
        return;
    m_gutter->setVisible(showGutter);
    // Level with the viewport, whose coordinates the gutter draws in.
    const QRect area = contentsRect();
    const QRect port = viewport()->geometry();
    m_gutter->setGeometry(area.left(), port.top(), gutterWidth, port.height());
}

void EditorTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateViewportMargins();
}

// --- Highlights ------------------------------------------------------------------------------

void EditorTextView::setHighlights(const QString& kind, const QList<QTextEdit::ExtraSelection>& selections)
{
    m_highlights.insert(kind, selections);
    applyHighlights();
}

void EditorTextView::clearHighlights(const QString& kind)
{
    if (m_highlights.remove(kind) > 0)
        applyHighlights();
}

void EditorTextView::applyHighlights()
{
    QList<QTextEdit::ExtraSelection> all;
    QStringList kinds = m_highlights.keys();
    kinds.sort();
    for (const QString& kind : std::as_const(kinds))
        all.append(m_highlights.value(kind));
    setExtraSelections(all);
}

// --- Block quotes --------------------------------------------------------------------------

QList<int> EditorTextView::blockquoteBarBlocks() const
{
    return blockquoteBarBlocks(0, blockCount() - 1);
}

QList<int> EditorTextView::blockquoteBarBlocks(int first, int last) const
{
    static const QRegularExpression quote(QStringLiteral("^>\\s*.+$"),
                                          QRegularExpression::MultilineOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    // Lines a match may run on over: blank ones, and a ">" with only white space after
    // it. Whatever comes before the nearest other line leaves the lines after it alone.
    static const QRegularExpression runOnLine(QStringLiteral("\\A>?\\s*\\z"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blankLine(QStringLiteral("\\A\\s*\\z"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QTextDocument* document = this->document();
    first = std::max(first, 0);
    last = std::min(last, document->blockCount() - 1);
    if (first > last)
        return {};
    QTextBlock start = document->findBlockByNumber(first);
    for (QTextBlock previous = start.previous(); previous.isValid() && runOnLine.match(previous.text()).hasMatch();
         previous = previous.previous())
        start = previous;
    // A match that begins in the range ends at the first character after its ">" and
    // the white space that follows, at the latest in the first line that is not blank.
    QTextBlock end = document->findBlockByNumber(last);
    for (QTextBlock next = end.next(); next.isValid(); next = next.next()) {
        end = next;
        if (!blankLine.match(next.text()).hasMatch())
            break;
    }
    const qsizetype from = start.position();
    const qsizetype to = std::min<qsizetype>(end.position() + end.length() - 1, m_mapping.editorLength());
    const QString text = EditorTextMapping::lineFeedText(m_mapping.editorTextSlice(from, to - from));

    QList<int> blocks;
    int block = start.blockNumber();
    qsizetype counted = 0;
    for (const QRegularExpressionMatch& match : quote.globalMatch(text)) {
        const qsizetype matchStart = match.capturedStart();
        block += int(QStringView(text).sliced(counted, matchStart - counted).count(u'\n'));
        counted = matchStart;
        if (block > last)
            break;
        if (block >= first)
            blocks.append(block);
    }
    return blocks;
}

QList<QTextBlock> EditorTextView::blocksInSight() const
{
    QList<QTextBlock> blocks;
    const QPointF offset = contentOffset();
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > bottom)
            break;
        blocks.append(block);
    }
    return blocks;
}

QList<QTextBlock> EditorTextView::blocksMaybeInSight() const
{
    // No line is lower than half the editor font's (code is set at 0.9 of it).
    const qreal lowest = std::max<qreal>(QFontMetricsF(font()).lineSpacing() * 0.5, 1);
    const int count = int(std::ceil(viewport()->height() / lowest)) + 2;
    QList<QTextBlock> blocks;
    blocks.reserve(count);
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && blocks.size() < count; block = block.next())
        blocks.append(block);
    return blocks;
}

void EditorTextView::paintEvent(QPaintEvent* event)
{
    if (m_beforePaint)
        m_beforePaint();
    QPlainTextEdit::paintEvent(event);
    if (!m_settings)
        return;
    drawBlockquoteIndicators(event->rect());
}

void EditorTextView::drawBlockquoteIndicators(const QRect& dirty)
{
    // The blocks from the first visible one to the one below the dirty area, with
    // their places in the viewport, each below the one before it as the text is painted
    // (blockBoundingGeometry() would add up the heights from the top for every block).
    QPointF offset = contentOffset();
    const QTextBlock firstBlock = firstVisibleBlock();
    if (!firstBlock.isValid())
        return;
    QVarLengthArray<std::pair<QTextBlock, QRectF>, 128> shown;
    for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingRect(block).translated(offset);
        if (geometry.top() > dirty.bottom())
            break;
        shown.append({block, geometry});
        offset.ry() += geometry.height();
    }
    if (shown.isEmpty())
        return;
    // A bar needs a ">" in sight.
    const QTextBlock& lastBlock = shown.last().first;
    const qsizetype from = std::min<qsizetype>(firstBlock.position(), m_mapping.editorLength());
    const qsizetype to =
        std::clamp<qsizetype>(lastBlock.position() + lastBlock.length() - 1, from, m_mapping.editorLength());
    if (!m_mapping.editorTextSlice(from, to - from).contains(u'>'))
        return;
    const QList<int> bars = blockquoteBarBlocks(firstBlock.blockNumber(), lastBlock.blockNumber());
    if (bars.isEmpty())
        return;
    // A painter only for bars to draw (beginning one costs as much as a short line).
    const QColor colour = nsColorFromHex(m_settings->resolvedThemeColors().blockquoteBorder);
    QPainter painter(viewport());
    for (const auto& [block, geometry] : shown) {
        if (!block.isVisible() || !std::binary_search(bars.cbegin(), bars.cend(), block.blockNumber()))
            continue;
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QRectF line = layout->lineAt(0).rect().translated(geometry.topLeft());
        painter.fillRect(QRectF(line.left() - 10, line.top(), 3, line.height()), colour);
    }
}
