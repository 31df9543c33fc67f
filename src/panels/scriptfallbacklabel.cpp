/*
 * Draws a one-line label in its styled font and switches to the upright font just for the script
 * runs the styled one cannot draw. refresh() works out those runs and a text layout holding them,
 * and keeps both until the text or font differs. Sizing, painting and uprightRuns() call it first.
 * A null m_layout afterwards means that no run needs the switch, and QLabel then sizes and paints
 * the text by itself.
 */
#include "scriptfallbacklabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextCharFormat>
#include <QtMath>
#include <memory>

namespace {

bool isStyled(const QFont& font)
{
    return font.style() != QFont::StyleNormal;
}

// Spaces, digits and most punctuation belong to no single script, so they must not end a run.
bool joinsNeighbours(char32_t ucs4)
{
    const QChar::Script script = QChar::script(ucs4);
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// Whether every glyph of [start, end) of a laid-out text has a face that draws it.
bool drawable(const QTextLayout& layout, int start, int end)
{
    // Glyph index 0 is a font's missing-glyph box, so a single one makes the whole range count as
    // undrawable.
    for (const QGlyphRun& run : layout.glyphRuns(start, end - start))
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

void layOut(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Absolute left keeps right-to-left text from being moved to the other side of the layout;
    // paintEvent() does the aligning itself.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    // One line without a width: it takes the whole text.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace

ScriptFallbackLabel::ScriptFallbackLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

QList<std::pair<int, int>> ScriptFallbackLabel::scriptRuns(const QString& text)
{
    QList<std::pair<int, int>> runs;
    QChar::Script current = QChar::Script_Unknown;
    int start = 0;
    for (int i = 0; i < text.size();) {
        const char32_t ucs4 = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : char32_t(text.at(i).unicode());
        const int width = ucs4 > 0xFFFF ? 2 : 1;
        // Three Latin letters, a space and four Arabic letters give [0,4) and [4,8): the space
        // keeps the Latin run open, and the first Arabic letter at 4 closes it. Neutral characters
        // at the start join the first run, and a text of nothing else is one run.
        if (!joinsNeighbours(ucs4)) {
            const QChar::Script script = QChar::script(ucs4);
            if (current != QChar::Script_Unknown && script != current) {
                runs.append({start, i});
                start = i;
            }
            current = script;
        }
        // Stepping over both halves of a surrogate pair keeps a run boundary from falling inside a
        // character.
        i += width;
    }
    if (start < text.size())
        runs.append({start, int(text.size())});
    return runs;
}

void ScriptFallbackLabel::refresh() const
{
    const QString shown = text();
    const QFont shownFont = font();
    // Text and font are compared on each call, so a change of either needs no notice here.
    // m_measured covers the first call, when the empty defaults could already match.
    if (m_measured && m_measuredText == shown && m_measuredFont == shownFont)
        return;
    m_measured = true;
    m_measuredText = shown;
    m_measuredFont = shownFont;
    m_upright.clear();
    m_layout.reset();
    if (!isStyled(shownFont) || shown.isEmpty())
        return;
    QTextLayout styled(shown, shownFont);
    layOut(styled);
    QTextLayout upright(shown, fontAt(-1));
    layOut(upright);
    for (const auto& [start, end] : scriptRuns(shown)) {
        // Upright only where that helps: a script no face holds stays as it is.
        if (drawable(styled, start, end) || !drawable(upright, start, end))
            continue;
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setFontItalic(false);
        // Adjacent upright runs become one range: [0,4) followed by [4,8) is kept as start 0,
        // length 8.
        if (!m_upright.isEmpty() && m_upright.last().start + m_upright.last().length == start)
            m_upright.last().length += range.length;
        else
            m_upright.append(range);
    }
    if (m_upright.isEmpty())
        return;
    m_layout = std::make_unique<QTextLayout>(shown, shownFont);
    m_layout->setFormats(m_upright);
    layOut(*m_layout);
}

// Dereferences without a check: callers first run refresh() and see that m_layout is set.
QTextLayout& ScriptFallbackLabel::layout() const
{
    return *m_layout;
}

QList<QTextLayout::FormatRange> ScriptFallbackLabel::uprightRuns() const
{
    refresh();
    return m_upright;
}

QFont ScriptFallbackLabel::fontAt(int position) const
{
    QFont shown = font();
    // A negative position asks for the upright font itself. refresh() uses this while it is still
    // collecting the runs, so this branch must not consult them.
    if (position < 0) {
        shown.setStyle(QFont::StyleNormal);
        return shown;
    }
    for (const QTextLayout::FormatRange& range : uprightRuns())
        if (position >= range.start && position < range.start + range.length)
            shown.setStyle(QFont::StyleNormal);
    return shown;
}

QSize ScriptFallbackLabel::sizeHint() const
{
    refresh();
    const QSize plain = QLabel::sizeHint();
    if (!m_layout)
        return plain;
    const QTextLine line = layout().lineAt(0);
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin() + margins.left() + margins.right();
    // As wide as the text drawn so: the styled face's boxes take other widths.
    return {qCeil(line.naturalTextWidth()) + extra,
            std::max(plain.height(), qCeil(line.height()) + 2 * margin() + margins.top() + margins.bottom())};
}

QSize ScriptFallbackLabel::minimumSizeHint() const
{
    refresh();
    // The line neither wraps nor elides, so the whole text is also the least it needs.
    return m_layout ? sizeHint() : QLabel::minimumSizeHint();
}

void ScriptFallbackLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The measurement itself is renewed by the next refresh(); only the parent layout has to be
    // told that the size hint may differ.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void ScriptFallbackLabel::paintEvent(QPaintEvent* event)
{
    refresh();
    if (!m_layout) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QTextLine line = layout().lineAt(0);
    const QRectF natural = line.naturalTextRect();
    // Turns leading and trailing into actual left and right for the label's direction.
    // QRect::right() is the last pixel inside, hence the + 1 below: a room from 10, 100 wide, has
    // right() 109, so a text 40 wide starts at 70.
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    const qreal width = natural.width();
    qreal x = room.left();
    if (aligned & Qt::AlignRight)
        x = room.right() + 1 - width;
    else if (aligned & Qt::AlignHCenter)
        x = room.left() + (room.width() - width) / 2;
    qreal y = room.top();
    if (aligned & Qt::AlignBottom)
        y = room.bottom() + 1 - natural.height();
    else if (aligned & Qt::AlignVCenter)
        y = room.top() + (room.height() - natural.height()) / 2;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // The line's own offset within the layout is undone.
    layout().draw(&painter, QPointF(x - natural.left(), y - natural.top()));
}
