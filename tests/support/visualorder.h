#pragma once

// Where the parts of a shown text stand once the toolkit's bidirectional layout has
// placed them: the order a reader sees, read back from a QTextLayout of the text (the
// middle of each part's glyphs), to compare with the order written in a test. Header only: the tests that use it link the toolkit's Gui.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <utility>

namespace VisualOrder {

// A text laid out on one line in `font` with the paragraph direction given (Auto: from
// the text itself, as a label that guesses), and where the glyphs of a part of it stand:
// the left and right ends of their bounding box. (The glyphs, not cursor positions:
// Qt 6.4 places the cursor wrongly inside isolates at the start of a line.)
class Line {
public:
    Line(const QString& text, Qt::LayoutDirection paragraph, const QFont& font = QFont())
        : m_layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(paragraph);
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        QTextLine line = m_layout.createLine();
        line.setLineWidth(100000);
        m_layout.endLayout();
    }
    std::pair<qreal, qreal> span(qsizetype start, qsizetype length) const
    {
        QRectF box;
        for (const QGlyphRun& run : m_layout.glyphRuns(int(start), int(length)))
            box |= run.boundingRect();
        return {box.left(), box.right()};
    }

private:
    QTextLayout m_layout;
};

// The parts, each found in `shown` after the one before it (in the order given, which
// is the order of the text), listed as they stand on the line from left to right. A
// part not found is listed as "missing: " and its text.
inline QStringList of(const QString& shown, const QStringList& parts,
                      Qt::LayoutDirection paragraph = Qt::LayoutDirectionAuto, const QFont& font = QFont())
{
    const Line line(shown, paragraph, font);
    QList<std::pair<qreal, QString>> placed;
    qsizetype from = 0;
    for (const QString& part : parts) {
        const qsizetype start = shown.indexOf(part, from);
        if (start < 0 || part.isEmpty())
            return {u"missing: "_qs + part};
        const auto [left, right] = line.span(start, part.size());
        from = start + part.size();
        placed.append({(left + right) / 2, part});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList order;
    for (const auto& [x, part] : placed)
        order << part;
    return order;
}

// The text without the invisible marks that set directions (isolates, LRM, RLM).
inline QString withoutMarks(QString text)
{
    text.removeIf([](QChar c) {
        return (c.unicode() >= 0x2066 && c.unicode() <= 0x2069) || c.unicode() == 0x200E || c.unicode() == 0x200F;
    });
    return text;
}

// Whether every isolate the text opens it closes, and it closes none it did not open.
inline bool balanced(const QString& text)
{
    int depth = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068)
            ++depth;
        else if (c.unicode() == 0x2069 && --depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace VisualOrder
