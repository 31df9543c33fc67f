/*
 * Reads, sets and clears the break marks that sit in the character formats of a QTextDocument's
 * separators. Reading walks the blocks and asks each next block for the format of the separator
 * before it; writing goes through a QTextCursor, so the changes are edits of the document.
 * markText() hands each uncommon break of a mapping to setBreak(), while unmarkCharacters() deals
 * with ordinary characters that carry a mark and leaves the separators alone.
 */
#include "separatormarks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

std::optional<SeparatorMarks::Break> SeparatorMarks::markedBreak(const QTextCharFormat& format)
{
    if (!format.hasProperty(breakProperty))
        return std::nullopt;
    const int value = format.intProperty(breakProperty);
    // A stored number outside 0 to soft is not cast to the enum. It counts as no mark, and
    // breaksBetween() then falls back to the common break.
    if (value < 0 || value > int(Break::soft))
        return std::nullopt;
    return Break(value);
}

QTextCharFormat SeparatorMarks::unmarked(QTextCharFormat format)
{
    format.clearProperty(breakProperty);
    return format;
}

QTextCharFormat SeparatorMarks::insertionFormat(const QTextCursor& cursor)
{
    return unmarked(cursor.charFormat());
}

QList<SeparatorMarks::Break> SeparatorMarks::breaksBetween(const QTextDocument& document, qsizetype from, qsizetype to,
                                                           Break common)
{
    QList<Break> breaks;
    const qsizetype last = document.characterCount() - 1; // the final separator is not the text's
    from = std::clamp<qsizetype>(from, 0, last);
    to = std::clamp<qsizetype>(to, from, last);
    if (from >= to)
        return breaks;
    // The separator that ends a block is reported by the block after it.
    for (QTextBlock block = document.findBlock(int(from)); block.isValid(); block = block.next()) {
        // For "ab" and "cd" the blocks start at 0 and 3, each 3 long. The first separator is at 0
        // + 3 - 1 = 2; the second, at 5, is the final one and is not reported, since `to` is at
        // most 5.
        const qsizetype separator = block.position() + block.length() - 1;
        if (separator >= to)
            break;
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        if (separator >= from)
            breaks.append(markedBreak(next.charFormat()).value_or(common));
    }
    return breaks;
}

bool SeparatorMarks::markedCharacterBetween(const QTextDocument& document, qsizetype from, qsizetype to)
{
    if (from >= to)
        return false;
    // A block's fragments hold its characters, not the separator that ends it.
    for (QTextBlock block = document.findBlock(int(std::max<qsizetype>(from, 0)));
         block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
                continue;
            if (isMarked(fragment.charFormat()))
                return true;
        }
    }
    return false;
}

void SeparatorMarks::unmarkCharacters(QTextCursor& cursor, qsizetype from, qsizetype to)
{
    QTextDocument* document = cursor.document();
    if (!document || from >= to)
        return;
    // Changing a format can split or join fragments under the iterator, so the stretches are
    // gathered first and edited afterwards. The edits change no text, so the gathered offsets stay
    // right.
    QList<std::pair<int, int>> marked; // fragments, first to last
    for (QTextBlock block = document->findBlock(int(std::max<qsizetype>(from, 0)));
         block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = int(std::max<qsizetype>(fragment.position(), from));
            const int end = int(std::min<qsizetype>(fragment.position() + fragment.length(), to));
            if (start < end && isMarked(fragment.charFormat()))
                marked.append({start, end});
        }
    }
    for (const auto& [start, end] : std::as_const(marked)) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // With the caret at `end`, charFormat() is that of the character before it, which lies
        // inside the fragment, so the rest of the fragment's format is kept.
        cursor.setCharFormat(unmarked(cursor.charFormat()));
    }
}

void SeparatorMarks::markText(QTextDocument& document, const EditorTextMapping& mapping, qsizetype first,
                              qsizetype last)
{
    const QList<Break>& breaks = mapping.breaks();
    const Break common = mapping.newLineBreak();
    last = std::min(last, breaks.size());
    QTextCursor cursor(&document);
    bool editing = false;
    for (qsizetype i = std::max<qsizetype>(first, 0); i < last; ++i) {
        if (breaks.at(i) == common)
            continue;
        // The edit block opens at the first uncommon break, so a text without one causes no edit
        // at all.
        if (!std::exchange(editing, true))
            cursor.beginEditBlock();
        setBreak(cursor, mapping.separatorOffset(i), breaks.at(i), common);
    }
    if (editing)
        cursor.endEditBlock();
}

void SeparatorMarks::setBreak(QTextCursor& cursor, qsizetype separatorOffset, Break lineBreak, Break common)
{
    QTextDocument* document = cursor.document();
    if (!document || separatorOffset < 0 || separatorOffset + 1 >= document->characterCount())
        return;
    // The block after the separator reports and sets its format (QTextCursor's block
    // character format is that of the separator before the block).
    const QTextBlock block = document->findBlock(int(separatorOffset + 1));
    // A block that starts elsewhere means the offset holds an ordinary character, so nothing is
    // marked.
    if (!block.isValid() || block.position() != separatorOffset + 1)
        return;
    QTextCharFormat format = block.charFormat();
    if (lineBreak == common) {
        if (!isMarked(format))
            return;
        format.clearProperty(breakProperty);
    } else {
        // A mark already in place is left alone, which avoids an edit that changes nothing.
        if (markedBreak(format) == lineBreak)
            return;
        format.setProperty(breakProperty, int(lineBreak));
    }
    cursor.setPosition(int(separatorOffset + 1));
    cursor.setBlockCharFormat(format);
}
