#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include "vault/vaultnotestatus.h"

class QPainter;

// The small marks at the trailing end of a note row of the vault tree: whether the
// note has unsaved edits in a tab, and what the mirror sync knows of its file.
namespace NoteStatusDots {

inline constexpr int markSize = 6;
inline constexpr int spacing = 3;

struct Mark {
    enum class Shape { filled, ring };
    enum class Colour { accent, grey, green };
    Shape shape = Shape::filled;
    Colour colour = Colour::accent;
    double opacity = 1.0;
    QString tooltipKey;

    bool operator==(const Mark&) const = default;
};

// At most two marks, in drawing order: the editor mark (only when isModified), then
// the sync mark of status.sync. A file changed since its push shows no second accent
// mark when the note is modified in a tab already.
QList<Mark> marks(const VaultNoteStatus& status, bool isModified);

// The width the marks take, spacing included; 0 without marks.
int width(const QList<Mark>& marks);

// The colour of a mark as the desktop draws it.
QColor colour(const Mark& mark);

// Paints the marks right-aligned in area, vertically centred.
void paint(QPainter& painter, const QRect& area, const QList<Mark>& marks);

// The rectangle of each mark when painted into area (same order as marks).
QList<QRect> markRects(const QRect& area, const QList<Mark>& marks);

} // namespace NoteStatusDots
