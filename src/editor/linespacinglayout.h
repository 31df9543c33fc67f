#pragma once

#include <QPlainTextDocumentLayout>
#include <QRectF>
#include <algorithm>
#include <limits>
#include <optional>

class QTextBlock;
class QTextDocument;

// The document layout of the editor's text view: that of a plain text edit, with a
// fixed space below every line, wrapped lines included (the line spacing of the
// editor's paragraph style). The space lives in the layout alone: neither the text,
// its formats nor the undo history hold it, so the file stays as it was loaded.
//
// QPlainTextDocumentLayout lays blocks out lazily, from places that cannot be
// overridden, and stacks their lines without space. Everything that reads where a
// block lies (painting, hit tests, the caret, scrolling, the line-number ruler) asks
// blockBoundingRect() first, so that is where the lines of a block are moved apart,
// one block at a time as it is needed: typing moves the lines of the edited block
// only. Main thread only.
class LineSpacingLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit LineSpacingLayout(QTextDocument* document);

    // The space below every line, in pixels; 0 by default.
    qreal lineSpacing() const { return m_lineSpacing; }
    // Takes a new space (negative counts as 0): the views scroll and paint anew at
    // once, and each block takes it the next time its geometry is asked for.
    void setLineSpacing(qreal spacing);

    // The paragraph style's line spacing for a line-spacing setting (1 is single
    // spacing) and the editor font's size: max((factor - 1) x size x 0.5, 0).
    static qreal lineSpacingFor(double factor, double fontSize);

    // The block's lines with the space below each of them.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Lays a block out again after new formats were laid on it (QTextLayout::setFormats),
    // the way an edit inside the block is laid out: at once, repainting that block only,
    // or every view whole when its height differs from `heightBefore`, its height before
    // the formats changed (none: not known, every view is repainted). The base layout,
    // asked through markContentsDirty alone, would take the block for a change reaching
    // as far past it as it is long: it would drop the lines of the blocks after it and
    // repaint every view whole, at every keystroke.
    void relayoutFormattedBlock(const QTextBlock& block, std::optional<qreal> heightBefore);

    // A block longer than this that an edit brings is not laid out at the edit (as the
    // base layout lays out a block edited within itself, and the views the blocks in
    // sight when the size changes), but when it is next asked for: its view cuts such
    // a block into short ones right after the edit, and laid out first, a line of
    // millions of characters takes seconds. Size and repaint are announced at the next
    // turn of the event loop. Unlimited by default.
    void setLongestBlockLaidOutAtEdit(int length) { m_longestBlockLaidOutAtEdit = std::max(length, 0); }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    bool holdsBlockLongerThan(int from, int to, int length) const;

    qreal m_lineSpacing = 0;
    int m_longestBlockLaidOutAtEdit = std::numeric_limits<int>::max();
    // The number of blocks at the last change, as the base layout counts them.
    int m_blockCount = -1;
    bool m_relayingOutFormats = false;
};
