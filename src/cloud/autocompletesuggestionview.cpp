/*
 * Paints one suggestion as a clickable row: up to two lines of text, then a smaller line with its
 * category and confidence. displayLines() decides the lines for both measuring and painting, so
 * heightForWidth() and paintEvent() have to use the same font, padding and gap. The selected state
 * changes colours but not the size, which is why setSelected() needs just a repaint.
 */
#include "autocompletesuggestionview.h"

#include "cloudviewstyle.h"
#include "settings/l10n.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

constexpr int paddingX = 10;
constexpr int paddingY = 6;
// Gap between the suggestion text and the line of details, counted once in the height and once
// when painting.
constexpr int lineSpacing = 2;
constexpr qreal suggestionCornerRadius = 6;

} // namespace

AutocompleteSuggestionView::AutocompleteSuggestionView(const AutocompleteSuggestion& suggestion, bool selected,
                                                       const Colors& colors, QWidget* parent)
    : QAbstractButton(parent)
    , m_suggestion(suggestion)
    , m_selected(selected)
    , m_colors(colors)
{
    setObjectName(QStringLiteral("autocompleteRow"));
    setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row may cut the text short, so the tooltip carries all of it.
    setToolTip(suggestion.text);
    setAccessibleName(suggestion.text);
}

void AutocompleteSuggestionView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// A category outside the known four falls back to the text label: "quote" gives
// autocomplete.category.text, so an unexpected value never ends up in a key.
QString AutocompleteSuggestionView::categoryLabelKey(const QString& category)
{
    static const QStringList known{QStringLiteral("heading"), QStringLiteral("code"), QStringLiteral("list"),
                                   QStringLiteral("table")};
    return QStringLiteral("autocomplete.category.") + (known.contains(category) ? category : QStringLiteral("text"));
}

// Cuts off instead of rounding, so 0.876 shows as 87%. A value that is infinite or not a number
// gives an empty string.
QString AutocompleteSuggestionView::confidenceText(double confidence)
{
    const double percent = std::trunc(confidence * 100);
    if (!std::isfinite(percent))
        return {};
    // Converting a double beyond the integer's range is undefined, so huge values are limited
    // first.
    constexpr double limit = double(std::numeric_limits<int>::max());
    return QString::number(qint64(std::clamp(percent, -limit, limit))) + u'%';
}

// Returns at most two lines: the first as the layout wraps it, and everything after it joined into
// one that is elided to fit. "a\nb\nc" gives "a" and "b c" when the width allows.
QStringList AutocompleteSuggestionView::displayLines(const QString& text, const QFont& font, int width)
{
    QString flat = text;
    // The pair must be replaced before the single characters, or each Windows line end would count
    // as two breaks. The text layout breaks at LineSeparator, not at a plain newline.
    flat.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    flat.replace(u'\n', QChar::LineSeparator);
    flat.replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    // The line's length is known only after its width is set, so the text is cut out below and not
    // before.
    first.setLineWidth(width);
    layout.endLayout();
    const qsizetype firstEnd = first.textStart() + first.textLength();
    QString line = flat.mid(first.textStart(), first.textLength());
    // The separator that ended the line may be part of it and is not to be drawn.
    while (line.endsWith(QChar::LineSeparator))
        line.chop(1);
    QStringList lines{line};
    if (firstEnd < flat.size()) {
        QString rest = flat.sliced(firstEnd);
        rest.replace(QChar::LineSeparator, u' ');
        lines.append(QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width));
    }
    return lines;
}

QFont AutocompleteSuggestionView::textFont() const
{
    return CloudViewStyle::sizedFont(this, 13);
}

QFont AutocompleteSuggestionView::detailFont() const
{
    return CloudViewStyle::sizedFont(this, 10);
}

// The text width is the row's less 20 for padding, and at least 1. Two lines of text give 12 + 2
// text lines + 2 + one detail line; one line is reserved even if there is no text.
int AutocompleteSuggestionView::heightForWidth(int width) const
{
    const int lines = int(displayLines(m_suggestion.text, textFont(), std::max(width - 2 * paddingX, 1)).size());
    return 2 * paddingY + std::max(lines, 1) * QFontMetrics(textFont()).lineSpacing() + lineSpacing
        + QFontMetrics(detailFont()).lineSpacing();
}

QSize AutocompleteSuggestionView::sizeHint() const
{
    // Before the first layout the width may be tiny and would wrap the text too early, so the
    // height is worked out for at least 200.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

void AutocompleteSuggestionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), suggestionCornerRadius, suggestionCornerRadius);
    painter.setClipPath(shape);
    if (m_selected)
        painter.fillPath(shape, m_colors.accent);

    const QRect inner = rect().adjusted(paddingX, paddingY, -paddingX, -paddingY);
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(m_selected ? m_colors.selectedText : m_colors.text);
    int y = inner.top();
    for (const QString& line : displayLines(m_suggestion.text, font, inner.width())) {
        painter.drawText(QRect(inner.left(), y, inner.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
    // Adds the same gap that heightForWidth() counts, so the details end at the bottom padding.
    y += lineSpacing;

    QColor detail = m_colors.secondary;
    if (m_selected) {
        detail = m_colors.selectedText;
        // Scales the existing alpha, keeping the details a little weaker than the text on the
        // accent colour.
        detail.setAlphaF(0.85 * detail.alphaF());
    }
    const QFont small = detailFont();
    painter.setFont(small);
    painter.setPen(detail);
    // Category and confidence share this rectangle, one aligned left and the other right.
    const QRect details(inner.left(), y, inner.width(), QFontMetrics(small).lineSpacing());
    painter.drawText(details, Qt::AlignLeft | Qt::AlignVCenter, L10n::f(categoryLabelKey(m_suggestion.category)));
    painter.drawText(details, Qt::AlignRight | Qt::AlignVCenter, confidenceText(m_suggestion.confidence));
}
