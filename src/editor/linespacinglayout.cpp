#include "linespacinglayout.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <utility>

LineSpacingLayout::LineSpacingLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
}

qreal LineSpacingLayout::lineSpacingFor(double factor, double fontSize)
{
    return std::max((factor - 1) * fontSize * 0.5, 0.0);
}

void LineSpacingLayout::setLineSpacing(qreal spacing)
{
    spacing = std::max<qreal>(spacing, 0);
    if (qFuzzyCompare(1 + spacing, 1 + m_lineSpacing))
        return;
    m_lineSpacing = spacing;
    // Lines keep their breaks; blockBoundingRect() places them again. The views measure
    // their scroll range anew on a size change and repaint on an update.
    emit documentSizeChanged(documentSize());
    requestUpdate();
}

void LineSpacingLayout::relayoutFormattedBlock(const QTextBlock& block, std::optional<qreal> heightBefore)
{
    if (!block.isValid())
        return;
    // The layout's new formats are noted in the document as a change of the block; this
    // reports it.
    m_relayingOutFormats = true;
    document()->markContentsDirty(block.position(), block.length());
    m_relayingOutFormats = false;
    if (!heightBefore || blockBoundingRect(block).height() != *heightBefore)
        requestUpdate();
}

void LineSpacingLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const int blockCount = document()->blockCount();
    const bool sameBlocks = blockCount == std::exchange(m_blockCount, blockCount);
    if (m_relayingOutFormats && sameBlocks && charsRemoved == charsAdded && charsAdded > 0) {
        const QTextBlock block = document()->findBlock(from);
        if (block.isValid() && from + charsAdded <= block.position() + block.length()) {
            // As an edit inside the block: laid out now, the block repainted.
            QPlainTextDocumentLayout::documentChanged(from, 0, charsAdded);
            return;
        }
    }
    if (charsAdded > m_longestBlockLaidOutAtEdit
        && holdsBlockLongerThan(from, from + charsAdded, m_longestBlockLaidOutAtEdit)) {
        // Reported as reaching into the block after the edited ones, the change is one
        // the base layout lays nothing out for itself: it forgets the lines of the blocks
        // it reaches (each is laid out again when next asked for). Within one block it
        // would lay the edited block out at once, and so it would the blocks of a change
        // that adds one block and ends in the last one: a change that would reach the last
        // block is reported as reaching past the end of the text instead, which forgets
        // the lines of every block from `from` on (no more than the edited ones and the
        // last). Never more: that walk, from an edit in the middle of a long note, would
        // cost the note's length. The signals wait for the next turn of the event loop:
        // the views would lay out the blocks in sight (the long one among them) to size
        // their scroll bars.
        const QTextBlock after = document()->findBlock(from + charsAdded).next();
        const int reach = after.isValid() && after.next().isValid() ? after.position() + 1 - from
                                                                     : document()->characterCount() - from + 1;
        {
            const QSignalBlocker quiet(this);
            QPlainTextDocumentLayout::documentChanged(from, 0, reach);
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit documentSizeChanged(documentSize());
                requestUpdate();
            },
            Qt::QueuedConnection);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

bool LineSpacingLayout::holdsBlockLongerThan(int from, int to, int length) const
{
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() - 1 > length)
            return true;
        if (block == last)
            break;
    }
    return false;
}

QRectF LineSpacingLayout::blockBoundingRect(const QTextBlock& block) const
{
    // Lays the block out when it has no lines yet, stacked without space.
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!block.isValid() || !block.isVisible())
        return rect;
    QTextLayout* layout = block.layout();
    const int count = layout->lineCount();
    if (count > 1) {
        // Each line below the one before it and its space, the way the base layout
        // stacks them (a negative leading pulls the next line up). Positions are kept
        // in 1/64 pixel: a line within that of its place has been placed already.
        bool moved = false;
        QTextLine previous = layout->lineAt(0);
        for (int i = 1; i < count; ++i) {
            qreal y = previous.y() + previous.height() + m_lineSpacing;
            if (previous.leading() < 0)
                y += qCeil(previous.leading());
            QTextLine line = layout->lineAt(i);
            if (qAbs(line.y() - y) >= 1.0 / 64) {
                line.setPosition(QPointF(line.x(), y));
                moved = true;
            }
            previous = line;
        }
        if (moved)
            rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    rect.setHeight(rect.height() + m_lineSpacing);
    return rect;
}
