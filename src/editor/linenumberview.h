#pragma once

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPaintEvent;
class QMouseEvent;

// The gutter left of an editor pane: the numbers of the visible lines, and whole-line
// selection by clicking and dragging in it.
//
// The text view places it in its viewport margin: it calls setViewportMargins() with
// computedWidth() on the left (again whenever widthChanged() is emitted) and sets the
// ruler's geometry beside the viewport. The ruler follows the text view by itself: it
// repaints on the view's updateRequest (scrolling, typing) and recomputes its width
// when the text changes.
class LineNumberView : public QWidget {
    Q_OBJECT

public:
    // `parent` is usually the text view itself. The ruler holds the text view weakly:
    // once it is gone the ruler paints only its background.
    LineNumberView(QPlainTextEdit* textView, const QFont& font, const QColor& textColor, const QColor& backgroundColor,
                   QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_textView; }
    QFont font() const { return m_font; }
    QColor textColor() const { return m_textColor; }
    QColor rulerBackgroundColor() const { return m_rulerBackgroundColor; }
    // The line range (start, length) chosen by the mouse press of a drag in progress.
    std::optional<std::pair<int, int>> dragAnchorRange() const { return m_dragAnchorRange; }

    // New font and colours; repaints and emits widthChanged(). The ones it has already
    // change nothing.
    void updateAppearance(const QFont& font, const QColor& textColor, const QColor& backgroundColor);

    // The width the ruler needs: the digits of the line count in the ruler's font,
    // rounded up, plus 16, and at least 28. The line count is the text view's number
    // of blocks, the pieces between its line breaks (a final break adds one), less
    // those after a soft break of an editor view, so the ruler widens as the text
    // reaches 10, 100, 1000 lines.
    int computedWidth() const;
    // The same for a given line count.
    int requiredWidth(qsizetype lineCount) const;

    QSize sizeHint() const override;

    // While a text comes into the view in pieces, the ruler is sized for the line count
    // of the whole text, which the view sets here (none when the text is in), so that
    // the margins, and with them the layout of the lines already in, stay as they are
    // while the rest comes.
    void setExpectedLineCount(std::optional<qsizetype> lineCount);

signals:
    // The text or the appearance changed: the container should ask computedWidth()
    // again and lay out.
    void widthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The character range (start, length, line break included) of the line at a
    // vertical position in ruler coordinates; none without a text view.
    std::optional<std::pair<int, int>> lineCharacterRange(int y) const;
    void textDidChange();

    // The line count the width follows: the expected one while it is set, else the
    // text view's number of blocks.
    qsizetype lineCount() const;

    QPointer<QPlainTextEdit> m_textView;
    std::optional<qsizetype> m_expectedLineCount;
    QFont m_font;
    QColor m_textColor;
    QColor m_rulerBackgroundColor;
    std::optional<std::pair<int, int>> m_dragAnchorRange;
    qsizetype m_lastLineCount = 1;
    // The last width measured, for this line count (0: none) in m_font at this resolution.
    mutable qsizetype m_measuredLineCount = 0;
    mutable int m_measuredDpi = 0;
    mutable int m_measuredWidth = 0;
};
