#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>

// Editing a long text in place, for texts that take an edit per keystroke.
//
// Qt keeps free space at the start of a string once something was put there
// (insert(0, ...)) and takes units off the start by moving where it begins
// (remove(0, ...)); that is what makes moving the front of a text cheap. The results
// never depend on it, only the time they take.
namespace TextSplice {

// Replaces `removed` units at `position` of `text` by `replacement` (not a view into
// `text`), as QString::replace does, but moves whichever side of the edit is shorter:
// the units before it for an edit in the first half, else those after it, so that an
// edit anywhere in a long text moves at most half of it. The first edit at the front
// of a text makes room there, once, unless makeRoomAtBothEnds() made it before.
// Position and length must lie within the text.
inline void replace(QString& text, qsizetype position, qsizetype removed, QStringView replacement)
{
    const qsizetype added = replacement.size();
    if (added == removed || position * 2 >= text.size() - removed) {
        text.replace(position, removed, replacement.constData(), added);
        return;
    }
    if (added > removed) {
        // Room at the start, then the units before the edit move into it.
        const qsizetype grow = added - removed;
        text.insert(0, QString(grow, QChar()));
        QChar* data = text.data();
        std::memmove(static_cast<void*>(data), static_cast<const void*>(data + grow), size_t(position) * sizeof(QChar));
        std::copy(replacement.begin(), replacement.end(), data + position);
        return;
    }
    // The units before the edit move up to it, then the start goes.
    const qsizetype shrink = removed - added;
    QChar* data = text.data();
    std::memmove(static_cast<void*>(data + shrink), static_cast<const void*>(data), size_t(position) * sizeof(QChar));
    std::copy(replacement.begin(), replacement.end(), data + shrink + position);
    text.remove(0, shrink);
}

// Gives a text room at its start as well as at its end, so that the first replace() at
// its front need not make that room while someone types. A text that has room at both
// ends already is left as it is, also while it is shared (the edit that finds it
// shared makes the copy); any other gets a copy of its own with room. The text stays
// as it is.
// Whether the text has room at its start and at its end.
inline bool hasRoomAtBothEnds(const QString& text)
{
    return text.data_ptr().freeSpaceAtBegin() > 0 && text.capacity() > text.size();
}

inline void makeRoomAtBothEnds(QString& text)
{
    if (text.isEmpty())
        return;
    // Made already (with the text, say).
    if (hasRoomAtBothEnds(text))
        return;
    text.insert(0, QChar());
    text.remove(0, 1);
}

} // namespace TextSplice
