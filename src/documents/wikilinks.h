#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringView>
#include <functional>
#include <optional>

#include "documentlink.h"

// The wikilinks of a document text: [[target]] and [[target|alias]].
namespace Wikilinks {

// The grammar of a wikilink: two opening square brackets; the target, one or more
// characters none of which is "]", "|" or "#"; optionally "|" and the alias, one or
// more characters other than "]"; two closing square brackets. Made once per process
// and shared; safe to match with from any thread.
const QRegularExpression& wikilinkPattern();

// The non-overlapping occurrences of wikilinkPattern() in text order, as the leftmost
// matches of a left-to-right search give them: target and alias trimmed, the alias
// absent without a "|", ranges and the ids' locations in UTF-16 units. Found by a
// single pass over the text, so the time grows linearly with it whatever it holds.
QList<DocumentLink> wikilinks(QStringView text);

// One wikilink of a text, as views into that text.
struct Span {
    qsizetype location = 0; // of its first "["
    qsizetype length = 0; // through its closing "]]"
    QStringView target; // trimmed of white space and line breaks
    std::optional<QStringView> alias; // the same; absent without "|"
};

// The same occurrences as wikilinks(), handed to visit in text order, found in one pass
// and without copying anything.
void forEachWikilink(QStringView text, const std::function<void(const Span&)>& visit);

// Text that names a note the way a wikilink does: a wikilink, or a link to a heading,
// "[[note#heading]]" or "[[note#heading|alias]]". A link to a heading is no wikilink
// (wikilinks() never gives one: it is neither styled nor followed), but it names its
// note all the same. It is "[[", the note (one or more characters none of which is
// "]", "|" or "#"), "#", anything but "]", then "]]", and it is found only in the text
// that no wikilink covers.
struct NoteReference {
    qsizetype location = 0; // of its first "["
    qsizetype length = 0; // through its closing "]]"
    QStringView target; // the note, trimmed of white space and line breaks (a view into the text)
    bool toHeading = false;
};

// The references of the text in text order, the wikilinks as forEachWikilink() finds
// them; links to a heading whose note is empty after trimming are left out.
void forEachNoteReference(QStringView text, const std::function<void(const NoteReference&)>& visit);

} // namespace Wikilinks
