#pragma once

#include <QList>
#include <QTextCharFormat>
#include <QtGlobal>
#include <optional>

#include "editortextmapping.h"

class QTextCursor;
class QTextDocument;

// The break each block separator of the editor's QTextDocument stands for, kept by the
// document itself.
//
// A separator is a character of QTextDocument with a character format of its own, which
// stays with it whatever happens around it, and which QTextDocument takes out and puts
// back with the separator in its undo history. So a separator whose break is not the
// note's common one (a soft break that cuts a long line, a line break of another kind, a
// frame marker) carries its break in a property of its format; a separator without the
// property stands for the mapping's newLineBreak(). Undo and redo therefore give every
// separator back its break without anyone having to remember it.
//
// Marks are made in three ways only: when a text is taken (markText), when the view
// cuts a long line, and when it mends a CR and an LF brought together (setBreak). Text
// an edit puts in must never carry a mark: QTextCursor gives what it inserts the format
// of the character before the caret, and in an empty block that is the separator that
// opens it; every edit therefore inserts with insertionFormat(). A separator typed,
// pasted or put in by a command is then the note's own line break.
//
// The block QTextDocument starts with opens with no separator; the block after a
// separator reports the separator's format as its charFormat(). Main thread only.
class SeparatorMarks {
public:
    using Break = EditorTextMapping::Break;

    SeparatorMarks() = delete;

    // The format property that holds a separator's break (an int, the Break's value).
    static constexpr int breakProperty = QTextFormat::UserProperty + 0x2029;

    // The break a format marks; none when it carries no mark.
    static std::optional<Break> markedBreak(const QTextCharFormat& format);
    static bool isMarked(const QTextCharFormat& format) { return format.hasProperty(breakProperty); }
    // The format without a mark.
    static QTextCharFormat unmarked(QTextCharFormat format);
    // The format text put in at the cursor takes: the one QTextCursor would give it,
    // without a mark.
    static QTextCharFormat insertionFormat(const QTextCursor& cursor);

    // The breaks of the separators at editor offsets from `from` to `to` (not included),
    // in order: the marked break of each, else `common`.
    static QList<Break> breaksBetween(const QTextDocument& document, qsizetype from, qsizetype to, Break common);
    // Whether a character from `from` to `to` (editor offsets) that is not a separator
    // carries a mark (an insertion that took one from an empty block's separator).
    static bool markedCharacterBetween(const QTextDocument& document, qsizetype from, qsizetype to);
    // Takes the marks off the characters from `from` to `to` that are not separators,
    // as an edit of the document.
    static void unmarkCharacters(QTextCursor& cursor, qsizetype from, qsizetype to);

    // Marks the separators of the mapping from index `first` to `last` (not included)
    // whose breaks are not the common one, in one edit. The document's text must be the
    // mapping's editor text as far as those separators reach. For a text just taken,
    // with the undo history off: the marks are part of the text, not an edit of it.
    static void markText(QTextDocument& document, const EditorTextMapping& mapping, qsizetype first, qsizetype last);
    // Gives the separator at an editor offset the mark of a break (none for `common`),
    // as an edit of the document (joined to whatever edit block the cursor's document
    // has open).
    static void setBreak(QTextCursor& cursor, qsizetype separatorOffset, Break lineBreak, Break common);
};
