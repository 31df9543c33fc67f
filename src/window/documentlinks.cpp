/*
 * Finds the links of a text in three passes: Markdown links by pattern, wikilinks, then bare
 * addresses. The Markdown pass has to run before the address pass, because its ranges decide which
 * addresses are dropped. collectLinks() and countLinks() apply the same rules separately, so a
 * change to one must be made in the other or the list and the count disagree. jumpLine() stands
 * apart and only parses a line number.
 */
#include "documentlinks.h"

#include "documents/documentlinkdetector.h"
#include "documents/wikilinks.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Line breaks and other white space stay. Text made only of blanks gives an empty string, as the
// first loop stops at the end.
QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

// The absolute form of a detected address: "www." and bare domains as http, e-mail
// addresses as mailto, anything with a scheme as written.
QString absoluteAddress(const QString& found)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(found).hasMatch())
        return found;
    if (found.contains(u'@') && !found.contains(u'/'))
        return QStringLiteral("mailto:") + found;
    return QStringLiteral("http://") + found;
}

} // namespace

namespace DocumentLinks {

namespace {

const QRegularExpression& markdownLink()
{
    // Label and target need at least one character each, so "[a]()" is no link. The target ends at
    // the first ")".
    static const QRegularExpression expression(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))"));
    return expression;
}

} // namespace

QList<DocumentLinkItem> collectLinks(QStringView text)
{
    QList<DocumentLinkItem> items;
    const QRegularExpression& markdown = markdownLink();

    QList<std::pair<qsizetype, qsizetype>> markdownRanges;
    for (auto it = markdown.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        items.append({QUuid::createUuid(), m.captured(1), m.captured(2), DocumentLinkItem::Kind::markdown,
                      m.capturedStart(0), m.capturedLength(0)});
        markdownRanges.append({m.capturedStart(0), m.capturedLength(0)});
    }
    Wikilinks::forEachWikilink(text, [&](const Wikilinks::Span& link) {
        // "Note#Heading": the note and where in it the link leads.
        QString target = trimSpacesAndTabs(link.writtenTarget);
        // "[[Note#Part|x]]" gives the target "Note#Part" and the label "x"; "[[#Part]]" has an
        // empty note name and gives "#Part" for both.
        if (link.writtenFragment)
            target += u'#' + trimSpacesAndTabs(*link.writtenFragment);
        items.append({QUuid::createUuid(), link.writtenAlias ? link.writtenAlias->toString() : target, target,
                      DocumentLinkItem::Kind::wikilink, link.location, link.length});
    });
    // Both lists run left to right and Markdown links do not overlap: one walk over both.
    qsizetype range = 0;
    for (const DocumentLinkDetector::Match& found : DocumentLinkDetector::matches(text)) {
        while (range < markdownRanges.size()
               && markdownRanges[range].first + markdownRanges[range].second <= found.start)
            ++range;
        const bool insideMarkdown = range < markdownRanges.size() && markdownRanges[range].first <= found.start;
        if (insideMarkdown)
            continue;
        const QString address = absoluteAddress(text.mid(found.start, found.length).toString());
        items.append(
            {QUuid::createUuid(), address, address, DocumentLinkItem::Kind::autolink, found.start, found.length});
    }
    // The items were appended kind by kind; a stable sort keeps that order where locations are
    // equal.
    std::stable_sort(items.begin(), items.end(),
                     [](const DocumentLinkItem& a, const DocumentLinkItem& b) { return a.location < b.location; });
    return items;
}

qsizetype countLinks(QStringView text)
{
    qsizetype count = 0;
    QList<std::pair<qsizetype, qsizetype>> markdownRanges;
    for (auto it = markdownLink().globalMatch(text); it.hasNext(); ++count) {
        const QRegularExpressionMatch m = it.next();
        markdownRanges.append({m.capturedStart(0), m.capturedLength(0)});
    }
    Wikilinks::forEachWikilink(text, [&count](const Wikilinks::Span&) { ++count; });
    // The bare addresses that collectLinks() keeps: those outside every Markdown link.
    qsizetype range = 0;
    for (qsizetype from = 0;;) {
        const std::optional<DocumentLinkDetector::Match> found = DocumentLinkDetector::nextMatch(text, from);
        if (!found)
            break;
        // The next search resumes at the end of this match, so the loop relies on matches longer
        // than 0.
        from = found->start + found->length;
        while (range < markdownRanges.size()
               && markdownRanges[range].first + markdownRanges[range].second <= found->start)
            ++range;
        // The negation of insideMarkdown in collectLinks().
        if (!(range < markdownRanges.size() && markdownRanges[range].first <= found->start))
            ++count;
    }
    return count;
}

std::optional<int> jumpLine(const QString& input)
{
    const QString trimmed = input.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int line = trimmed.toInt(&ok, 10);
    // The pattern lets "-3" and "2147483648" through; the first fails the range test, the second
    // overflows int and clears ok.
    if (!ok || line <= 0)
        return std::nullopt;
    return line;
}

} // namespace DocumentLinks
