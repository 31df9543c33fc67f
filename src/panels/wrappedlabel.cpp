#include "wrappedlabel.h"

#include "foundation/isolatedtext.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

WrappedLabel::WrappedLabel(const QString& text, int maximumLines, QWidget* parent)
    : QLabel(text, parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setProperty("fitsItself", true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList WrappedLabel::wrappedLines(const QString& text, const QFont& font, int width, int maximumLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    maximumLines = std::max(1, maximumLines);
    const QFontMetrics metrics(font);
    // Only what the lines can show is laid out: no line of a column holds more characters
    // than the column has pixels, and a value of megabytes (a front matter value, a
    // path) would take seconds to lay out whole, at every paint.
    const qsizetype shown = qsizetype(maximumLines) * (width + 1) + 1;
    const bool cut = text.size() > shown;
    // Line breaks of the text itself count as ends of lines.
    QString flat = cut ? text.first(shown) : text;
    flat.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maximumLines - 1) {
            // The last line shown takes the rest, cut with an ellipsis.
            lastStart = line.textStart();
            more = true;
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    if (!more && cut && !lines.isEmpty()) {
        // The text goes on past the part laid out: its last line ends in an ellipsis.
        lines.last() = IsolatedText::elided(lines.last() + IsolatedText::ellipsis, metrics, width);
    }
    if (more) {
        QString rest = flat.mid(lastStart);
        rest.replace(QChar::LineSeparator, u' ');
        // Cut between words: half a word would take other shapes (Arabic) or read as
        // another word.
        lines << IsolatedText::elided(rest, metrics, width);
    }
    return IsolatedText::balancedLines(lines);
}

void WrappedLabel::setBreaks(Breaks breaks)
{
    if (m_breaks == breaks)
        return;
    m_breaks = breaks;
    m_laidText.clear();
    for (Laid& laid : m_laid)
        laid = Laid{};
    updateGeometry();
    update();
}

QStringList WrappedLabel::shownLines(int width) const
{
    if (width <= 0 || text().isEmpty())
        return {};
    // The text a label holds is shared with what text() hands out: the same text is the
    // same data. Another text (even an equal one) forgets the lines laid out.
    const QString current = text();
    if (current.constData() != m_laidText.constData() || current.size() != m_laidText.size()) {
        m_laidText = current;
        for (Laid& laid : m_laid)
            laid = Laid{};
    }
    for (const Laid& laid : m_laid)
        if (laid.width == width)
            return laid.lines;
    ++m_layoutCount;
    Laid& slot = m_laid[m_nextLaid];
    m_nextLaid = (m_nextLaid + 1) % keptWidths;
    if (m_breaks == Breaks::pathNames) {
        // The text is the path as shown isolated: laid out again from the path itself.
        QString path = current;
        path.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
        slot = Laid{width, IsolatedText::pathLines(path, font(), width, m_maximumLines, layoutDirection())};
    } else {
        slot = Laid{width, wrappedLines(current, font(), width, m_maximumLines)};
    }
    return slot.lines;
}

int WrappedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = std::max<qsizetype>(1, shownLines(width - margins.left() - margins.right()).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize WrappedLabel::sizeHint() const
{
    const int width = std::max(1, this->width());
    // No character is narrower than a pixel: a longer text is not measured whole.
    constexpr int widest = 200;
    const int measured = int(std::min<qsizetype>(text().size(), widest));
    return {std::min(fontMetrics().horizontalAdvance(text(), measured), widest), heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void WrappedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        for (Laid& laid : m_laid)
            laid = Laid{};
    }
    QLabel::changeEvent(event);
}

void WrappedLabel::paintLines(QPainter& painter, const QStringList& lines, const QRect& area, const QFont& font,
                              Qt::Alignment alignment)
{
    painter.setFont(font);
    // A line's own first letter (a name's, at the start of the second line) does not
    // turn it around.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::LayoutDirectionAuto)
        painter.setLayoutDirection(QGuiApplication::layoutDirection());
    int y = area.top();
    const int step = QFontMetrics(font).lineSpacing();
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), step),
                         int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += step;
    }
    painter.setLayoutDirection(direction);
}

void WrappedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(palette().color(QPalette::WindowText));
    paintLines(painter, shownLines(contentsRect().width()), contentsRect(), font(), alignment());
}
