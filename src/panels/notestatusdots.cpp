/*
 * Turns a note's state into a list of marks and draws that list. marks() decides what is shown,
 * markRects() and width() work out the places from markSize and spacing, and paint() combines them
 * with colour(). The functions keep no state, so the same list and area give the same rectangles
 * in painting and in any other use of markRects().
 */
#include "notestatusdots.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace NoteStatusDots {

QList<Mark> marks(const VaultNoteStatus& status, bool isModified)
{
    using Shape = Mark::Shape;
    using Colour = Mark::Colour;
    QList<Mark> result;
    const QString modifiedKey = QStringLiteral("workspace.tree.status.modified");
    if (isModified)
        result.append({Shape::filled, Colour::accent, 1.0, modifiedKey});
    // There is no default case, so a compiler that checks enum switches can point here when a sync
    // state is added.
    switch (status.sync) {
    case VaultNoteStatus::SyncState::unknown: break;
    case VaultNoteStatus::SyncState::committed:
        result.append({Shape::filled, Colour::grey, 0.7, QStringLiteral("workspace.tree.status.committed")});
        break;
    case VaultNoteStatus::SyncState::modified:
        if (!isModified)
            result.append({Shape::filled, Colour::accent, 1.0, modifiedKey});
        break;
    case VaultNoteStatus::SyncState::pushed:
        result.append({Shape::filled, Colour::green, 1.0, QStringLiteral("workspace.tree.status.pushed")});
        break;
    case VaultNoteStatus::SyncState::ignored:
        result.append({Shape::ring, Colour::grey, 0.5, QStringLiteral("workspace.tree.status.ignored")});
        break;
    }
    return result;
}

// n marks have n - 1 gaps: two take 2 * 6 + 1 * 3 = 15. The early return keeps an empty list from
// giving -3.
int width(const QList<Mark>& marks)
{
    if (marks.isEmpty())
        return 0;
    return int(marks.size()) * markSize + int(marks.size() - 1) * spacing;
}

QColor colour(const Mark& mark)
{
    QColor c;
    switch (mark.colour) {
    // Read from the palette at each call, so a changed highlight colour shows at the next paint.
    case Mark::Colour::accent: c = QApplication::palette().color(QPalette::Highlight); break;
    case Mark::Colour::grey: c = QColor(142, 142, 147); break;
    case Mark::Colour::green: c = QColor(52, 199, 89); break;
    }
    c.setAlphaF(c.alphaF() * mark.opacity);
    return c;
}

QList<QRect> markRects(const QRect& area, const QList<Mark>& marks)
{
    QList<QRect> rects;
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 with width 100,
    // two marks start at 99 + 1 - 15 = 85 and 94, and the second ends on pixel 99. An area
    // narrower than the marks lets them begin left of it.
    int x = area.right() + 1 - width(marks);
    const int y = area.top() + (area.height() - markSize) / 2;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        rects.append(QRect(x, y, markSize, markSize));
        x += markSize + spacing;
    }
    return rects;
}

void paint(QPainter& painter, const QRect& area, const QList<Mark>& marks)
{
    if (marks.isEmpty())
        return;
    // Gives the caller its pen, brush and render hint back at restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QList<QRect> rects = markRects(area, marks);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const QRectF r = rects[i];
        if (marks[i].shape == Mark::Shape::filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(marks[i]));
            painter.drawEllipse(r);
        } else {
            // Stroked inside its bounds, so the outer edge stays at the mark's size.
            painter.setPen(QPen(colour(marks[i]), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    painter.restore();
}

} // namespace NoteStatusDots
