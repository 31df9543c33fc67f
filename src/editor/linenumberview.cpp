#include "linenumberview.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <utility>

#include "editortextview.h"

namespace {

// The block geometry of a plain text edit is protected; reading it through member
// pointers formed in a derived class is the sanctioned way in from outside.
class PlainTextGeometry : public QPlainTextEdit {
public:
    static QTextBlock firstVisible(const QPlainTextEdit& edit)
    {
        const auto member = &PlainTextGeometry::firstVisibleBlock;
        return (edit.*member)();
    }
    static QRectF blockGeometry(const QPlainTextEdit& edit, const QTextBlock& block)
    {
        const auto geometry = &PlainTextGeometry::blockBoundingGeometry;
        const auto offset = &PlainTextGeometry::contentOffset;
        return (edit.*geometry)(block).translated((edit.*offset)());
    }
};

constexpr int numberMargin = 8;
constexpr int widthPadding = 16;
constexpr int smallestWidth = 28;

} // namespace

LineNumberView::LineNumberView(QPlainTextEdit* textView, const QFont& font, const QColor& textColor,
                               const QColor& backgroundColor, QWidget* parent)
    : QWidget(parent)
    , m_textView(textView)
    , m_font(font)
    , m_textColor(textColor)
    , m_rulerBackgroundColor(backgroundColor)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!textView)
        return;
    m_lastLineCount = textView->blockCount();
    connect(textView, &QPlainTextEdit::textChanged, this, &LineNumberView::textDidChange);
    connect(textView, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            scroll(0, dy);
        else
            update(0, rect.y(), width(), rect.height());
    });
}

void LineNumberView::updateAppearance(const QFont& font, const QColor& textColor, const QColor& backgroundColor)
{
    // The pane hands its appearance over again after every restyle; the same one
    // neither repaints nor moves the viewport.
    if (font == m_font && textColor == m_textColor && backgroundColor == m_rulerBackgroundColor)
        return;
    m_font = font;
    m_measuredLineCount = 0;
    m_textColor = textColor;
    m_rulerBackgroundColor = backgroundColor;
    update();
    emit widthChanged();
}

int LineNumberView::requiredWidth(qsizetype lineCount) const
{
    lineCount = std::max<qsizetype>(lineCount, 1);
    // The view asks again and again for the same count while it is set up and while
    // typing; the digits are measured once per count and font.
    // A font sized in points measures differently on a screen of another resolution.
    const int dpi = logicalDpiY();
    if (m_measuredLineCount == lineCount && m_measuredDpi == dpi)
        return m_measuredWidth;
    const QFontMetricsF metrics(m_font, this);
    // A single digit is one glyph: its advance is the width of the text, read without
    // shaping it (the gutter of an empty text draws no number, so at the start nothing
    // else would shape with this font).
    const qreal digits = lineCount < 10 ? metrics.horizontalAdvance(QChar(u'0' + int(lineCount)))
                                        : metrics.horizontalAdvance(QString::number(lineCount));
    m_measuredLineCount = lineCount;
    m_measuredDpi = dpi;
    m_measuredWidth = std::max(static_cast<int>(std::ceil(digits)) + widthPadding, smallestWidth);
    return m_measuredWidth;
}

int LineNumberView::computedWidth() const
{
    // Blocks are the pieces of the text between line breaks: a final break adds one.
    return requiredWidth(lineCount());
}

qsizetype LineNumberView::lineCount() const
{
    if (m_expectedLineCount)
        return *m_expectedLineCount;
    if (!m_textView)
        return 1;
    // Soft breaks (see EditorTextMapping) end blocks, not lines.
    const auto* view = qobject_cast<const EditorTextView*>(m_textView.data());
    return m_textView->blockCount() - (view ? view->mapping().softBreakCount() : 0);
}

void LineNumberView::setExpectedLineCount(std::optional<qsizetype> lineCount)
{
    m_expectedLineCount = lineCount;
    textDidChange();
}

QSize LineNumberView::sizeHint() const
{
    return {computedWidth(), 0};
}

void LineNumberView::textDidChange()
{
    update();
    const qsizetype lineCount = this->lineCount();
    // Typing within a line leaves the count, and so the width, as it was: the digits
    // are measured only when lines come or go.
    if (lineCount == m_lastLineCount)
        return;
    // The old count first: its width is usually the one measured last.
    const int widthBefore = requiredWidth(m_lastLineCount);
    const bool widthChanges = requiredWidth(lineCount) != widthBefore;
    m_lastLineCount = lineCount;
    if (widthChanges)
        emit widthChanged();
}

void LineNumberView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_rulerBackgroundColor);
    if (!m_textView)
        return;

    painter.setFont(m_font);
    painter.setPen(m_textColor);
    const QFontMetricsF metrics(m_font, this);
    const qreal textHeight = metrics.height();
    const int dirtyTop = event->rect().top();
    const int dirtyBottom = event->rect().bottom();

    QTextBlock block = PlainTextGeometry::firstVisible(*m_textView);
    // Lines, not blocks, are numbered: a block after a soft break goes on the line of
    // the block before it and has no number of its own.
    const auto* view = qobject_cast<const EditorTextView*>(m_textView.data());
    const EditorTextMapping* mapping = view && view->mapping().softBreakCount() > 0 ? &view->mapping() : nullptr;
    qsizetype number = block.blockNumber() + 1 - (mapping ? mapping->softBreakCountBefore(block.position()) : 0);
    // The y axes of the ruler and the viewport coincide: the view places the ruler
    // beside the viewport, top to top.
    const qreal shift = m_textView->viewport()->geometry().top() - geometry().top();
    bool first = true;
    for (; block.isValid(); block = block.next()) {
        const bool continuesLine = mapping && mapping->blockContinuesLine(block.position());
        if (!std::exchange(first, false) && !continuesLine)
            ++number;
        if (!block.isVisible() || continuesLine)
            continue;
        QRectF rect = PlainTextGeometry::blockGeometry(*m_textView, block).translated(0, shift);
        if (rect.top() > dirtyBottom)
            break;
        // The empty line after a final line break, or of an empty text, is not numbered.
        if (!block.next().isValid() && block.length() <= 1)
            break;
        if (rect.bottom() < dirtyTop)
            continue;
        // Centre on the block's lines (all of them when it wraps), not on its geometry,
        // which for the last block also holds the document's bottom margin.
        if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
            const QRectF lines = layout->boundingRect();
            rect = QRectF(rect.left(), rect.top() + lines.top(), rect.width(), lines.height());
        }
        const QString label = QString::number(number);
        const qreal labelWidth = metrics.horizontalAdvance(label);
        const QRectF target(width() - labelWidth - numberMargin, rect.top() + (rect.height() - textHeight) * 0.5,
                            labelWidth, textHeight);
        painter.drawText(target, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, label);
    }
}

std::optional<std::pair<int, int>> LineNumberView::lineCharacterRange(int y) const
{
    if (!m_textView)
        return std::nullopt;
    const int viewportY = y + geometry().top() - m_textView->viewport()->geometry().top();
    const QTextDocument* document = m_textView->document();
    const int position = m_textView->cursorForPosition(QPoint(4, viewportY)).position();
    const int length = document->characterCount() - 1; // without the closing paragraph separator
    if (position > length)
        return std::nullopt;
    const int index = std::max(std::min(position, length - 1), 0);
    const QTextBlock block = document->findBlock(index);
    if (!block.isValid() || length == 0)
        return std::pair{0, 0};
    // The whole line, its line break included (the last line has none).
    const int end = std::min(block.position() + block.length(), length);
    return std::pair{block.position(), end - block.position()};
}

void LineNumberView::mousePressEvent(QMouseEvent* event)
{
    const auto range = m_textView ? lineCharacterRange(event->position().toPoint().y()) : std::nullopt;
    if (!range) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragAnchorRange = range;
    m_textView->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(range->first);
    cursor.setPosition(range->first + range->second, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
    event->accept();
}

void LineNumberView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_textView || !m_dragAnchorRange) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const auto range = lineCharacterRange(event->position().toPoint().y());
    event->accept();
    if (!range)
        return;
    const int start = std::min(range->first, m_dragAnchorRange->first);
    const int end = std::max(range->first + range->second, m_dragAnchorRange->first + m_dragAnchorRange->second);
    // The caret goes to the side of the pointer, so that the view follows the drag.
    const bool upwards = range->first < m_dragAnchorRange->first;
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(upwards ? end : start);
    cursor.setPosition(upwards ? start : end, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

void LineNumberView::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragAnchorRange.reset();
    QWidget::mouseReleaseEvent(event);
}
