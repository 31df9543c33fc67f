/*
 * Shows read-only text whose widget is kept as high as its wrapped lines. Width comes from the
 * parent layout and height follows from it: construction, each resize and each font change end in
 * fitHeight(), which lays the text out at the current width and fixes the height.
 */
#include "selectabletextblock.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

SelectableTextBlock::SelectableTextBlock(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Ignored lets the layout make the block narrower than its hint, so a long value cannot widen
    // the column.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setPlainText(text);
    fitHeight();
}

QSize SelectableTextBlock::sizeHint() const
{
    // No character is narrower than a pixel: a longer text is not measured whole.
    constexpr int widest = 200;
    const QString text = toPlainText();
    // A text of 5000 characters is measured over its first 200, and the result is capped at 200
    // pixels.
    const int measured = int(std::min<qsizetype>(text.size(), widest));
    return {std::min(fontMetrics().horizontalAdvance(text, measured), widest), height()};
}

QSize SelectableTextBlock::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

int SelectableTextBlock::shownLineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (const QTextLayout* layout = block.layout())
            lines += layout->lineCount();
    return lines;
}

void SelectableTextBlock::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const QMargins margins = contentsMargins();
    // The fractional height is rounded up so the last line is not cut, and an empty text still
    // gets one line.
    const int height =
        std::max(qCeil(document()->size().height()), fontMetrics().lineSpacing()) + margins.top() + margins.bottom();
    // setFixedHeight() leads back here through resizeEvent(); the second pass finds the same
    // height and ends the loop.
    if (height != this->height())
        setFixedHeight(height);
}

void SelectableTextBlock::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void SelectableTextBlock::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}
