#pragma once

#include <QtGlobal>

#include "editortextmapping.h"

class QTextDocument;

// Which separators of the editor text an edit kept, read off QTextDocument's blocks.
//
// QTextDocument reports the edits of an edit block (a formatting command, Replace All,
// an undo or redo of either) as one change from the first edit to the last, so the
// changed stretch holds separators that no edit touched. Which ones those are, the text
// alone cannot tell; the blocks can: a separator belongs to the block it opens, which
// keeps its user data for as long as QTextDocument keeps the separator (an edit within
// the block, or one that splits it, leaves the data with the block's start), and a
// separator an edit puts in, or an undo puts back, opens a block without any.
//
// So every separator whose break is not the mapping's newLineBreak() (a soft break, a
// line break of a less common kind, a frame marker) carries its break on the block it
// opens; after each change the changed stretch's separators are tagged again from the
// mapping. Nothing else sets the blocks' user data. Tags live in the widget only: they
// are never part of the text or its undo history. Main thread only.
//
// One case the blocks cannot tell: QTextDocument drops an emptied block whole, with the
// data of the separator before it. An edit block that empties a block and takes out
// the separator that ends it, keeping the one before, reads as if it took out that one
// (between separators with nothing between them, which went is not in the text either).
// A single edit is read from where QTextDocument reports it, and an undo puts the
// breaks back from the mapping's memory of what edits took out.
class SeparatorTags {
public:
    SeparatorTags() = delete;

    // Tags the separators of a text just taken whole (its blocks carry no tags yet);
    // the document's blocks must be the mapping's.
    static void tagText(QTextDocument& document, const EditorTextMapping& mapping);
    // The tagged separators at editor offsets `from` to `to` (not included), ascending:
    // after an edit, those of its stretch that it kept.
    static EditorTextMapping::KeptBreaks keptBetween(const QTextDocument& document, qsizetype from, qsizetype to);
    // Tags the separators from `from` to `to` (editor offsets, both included), and the
    // runs of separators that meet them, as the mapping has their breaks now. The
    // document's text must be the mapping's editor text.
    static void retag(QTextDocument& document, const EditorTextMapping& mapping, qsizetype from, qsizetype to);
    // The same for every separator.
    static void retagAll(QTextDocument& document, const EditorTextMapping& mapping);
};
