#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringView>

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

} // namespace Wikilinks
