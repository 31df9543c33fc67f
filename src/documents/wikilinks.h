#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringView>
#include <functional>
#include <optional>

#include "documentlink.h"

// The wikilinks of a document text: [[target]], [[target|alias]], and the links to a
// heading or a block of a note, [[target#Heading]], [[target#^block|alias]], or of the
// same note, [[#Heading]].
namespace Wikilinks {

// The grammar of a wikilink: two opening square brackets; the target, characters none of
// which is "]", "|" or "#"; optionally "#" and the fragment (a heading, or "^" and a
// block id), characters none of which is "]", "|" or "["; optionally "|" and the alias,
// one or more characters other than "]"; two closing square brackets. A link in a table
// row escapes its "|" as "\|", which opens the alias just as "|" does: the "\" belongs
// to neither the target nor the fragment ("[[Note\|text]]" is Note with the alias text;
// "[[\|text]]", like "[[|text]]", is no link). The target is empty only before a
// fragment (a link within the same note). No part holds a line break (LF, VT, FF, CR,
// NEL, U+2028, U+2029), and from its first "[" to its last "]" a link holds no "[[" but
// the one it opens with: at each "[[" a link starts afresh, so "[[a [[B]]" and "`[[` ...
// [[B]]" hold the link [[B]], and "[[[B]]" the link [[B]] from the second bracket. Note
// names hold neither, so a candidate that would is never a link. Group 1 is the target,
// 2 the fragment, 3 the alias. Made once per process and shared; safe to match with from
// any thread. Every reader of links finds them with forEachWikilink(), which follows
// this grammar; the pattern is its written form.
const QRegularExpression& wikilinkPattern();

// The non-overlapping occurrences of wikilinkPattern() in text order, as the leftmost
// matches of a left-to-right search give them: target, fragment and alias trimmed, the
// fragment absent without a "#", the alias absent without a "|", ranges and the ids'
// locations in UTF-16 units. Found by a single pass over the text, so the time grows
// linearly with it whatever it holds.
QList<DocumentLink> wikilinks(QStringView text);

// One wikilink of a text, as views into that text.
struct Span {
    qsizetype location = 0; // of its first "["
    qsizetype length = 0; // through its closing "]]"
    QStringView target; // trimmed of white space and line breaks; empty for the same note
    std::optional<QStringView> fragment; // the same; absent without "#"
    std::optional<QStringView> alias; // the same; absent without "|"
    // The three parts as written, untrimmed.
    QStringView writtenTarget;
    std::optional<QStringView> writtenFragment;
    std::optional<QStringView> writtenAlias;
};

// A link's target as a link holds it written, "Note#Heading" or "Note": split at the
// first "#" into the note and the fragment (absent without "#"), both trimmed.
struct SplitTarget {
    QString note;
    std::optional<QString> fragment;
};
SplitTarget splitTarget(QStringView written);

// The same occurrences as wikilinks(), handed to visit in text order, found in one pass
// and without copying anything.
void forEachWikilink(QStringView text, const std::function<void(const Span&)>& visit);

// The links of a text that name a note: every wikilink but those within the same
// note (whose target is empty after trimming).
struct NoteReference {
    qsizetype location = 0; // of its first "["
    qsizetype length = 0; // through its closing "]]"
    QStringView target; // the note, trimmed of white space and line breaks (a view into the text)
    bool toHeading = false;
};

// The references of the text in text order, as forEachWikilink() finds them.
void forEachNoteReference(QStringView text, const std::function<void(const NoteReference&)>& visit);

} // namespace Wikilinks
