/*
 * Counts list items and table rows by hopping from one '<' to the next without parsing, so tags
 * inside HTML comments count too.
 */
#include "pdflimits.h"

namespace mdfmt {

namespace {

// Whether a start tag named `name` (lower case, two letters) begins at `at`, just after '<'.
bool startTagAt(QStringView html, qsizetype at, char16_t first, char16_t second)
{
    if (at + 2 > html.size() || html[at].toLower() != QChar(first) || html[at + 1].toLower() != QChar(second))
        return false;
    // Text ending right after the name counts as a tag; returning here also keeps the read below
    // in bounds.
    if (at + 2 == html.size())
        return true;
    // Tells <li> from <link> and <tr> from <track>.
    const QChar next = html[at + 2];
    return next == u'>' || next == u'/' || next.isSpace();
}

} // namespace

std::optional<PdfLimits::Excess> PdfLimits::check(QStringView html)
{
    // Comes first, so an oversized page is never scanned.
    if (html.size() > maxCharacters)
        return Excess{Excess::Kind::characters, html.size(), maxCharacters};
    qsizetype items = 0;
    qsizetype rows = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        if (startTagAt(html, at + 1, u'l', u'i'))
            ++items;
        else if (startTagAt(html, at + 1, u't', u'r'))
            ++rows;
    }
    // Exactly 500000 items still pass.
    if (items > maxListItems)
        return Excess{Excess::Kind::listItems, items, maxListItems};
    if (rows > maxTableRows)
        return Excess{Excess::Kind::tableRows, rows, maxTableRows};
    return std::nullopt;
}

} // namespace mdfmt
