#include "documentstatistics.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include "documentlinkdetector.h"
#include "frontmatter.h"
#include "wikilinks.h"

namespace {

// Unicode White_Space, plus the line breaks the word count treats alike.
bool isWordSeparator(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return false;
    }
}

char32_t scalarAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    return c;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

} // namespace

DocumentStatsCore DocumentStatistics::compute(QStringView text)
{
    // The byte order mark a file may begin with stays in the document's text so that the
    // file's bytes come back whole on saving; it is no character of the note.
    text = Frontmatter::withoutByteOrderMark(text);
    DocumentStatsCore core;
    core.lines = 1;
    const qsizetype n = text.size();
    // One walk over the grapheme clusters gives characters, words and lines. The
    // boundary finder works out the properties of every character of what it is given
    // at once, so it is given the text a stretch at a time, each ending with a line
    // feed: a cluster always ends after one (a CR before it belongs to its cluster), no
    // word runs on over it and no flag is cut by it, so the counts are those of the
    // whole text.
    constexpr qsizetype stretch = 1 << 20;
    bool inWord = false;
    // Qt 6.4 cuts a flag (a pair of regional indicators) in two when an emoji
    // precedes it. Two neighbouring clusters of one regional indicator each are
    // always one flag, so they are counted once.
    bool loneRegionalIndicatorBefore = false;
    qsizetype from = 0;
    while (from < n) {
        qsizetype to = n;
        if (n - from > stretch) {
            const qsizetype feed = text.indexOf(u'\n', from + stretch);
            to = feed < 0 ? n : feed + 1;
        }
        const QStringView piece = text.sliced(from, to - from);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece.data(), piece.size());
        const qsizetype length = piece.size();
        qsizetype start = 0;
        while (start < length) {
            qsizetype end = graphemes.toNextBoundary();
            if (end <= start) // cannot happen for valid input; never loop forever
                end = length;
            const char32_t first = scalarAt(piece, start);
            const bool loneRegionalIndicator = end - start == 2 && isRegionalIndicator(first);
            if (loneRegionalIndicator && loneRegionalIndicatorBefore) {
                loneRegionalIndicatorBefore = false;
                start = end;
                continue;
            }
            loneRegionalIndicatorBefore = loneRegionalIndicator;
            ++core.characters;
            if (isWordSeparator(first)) {
                inWord = false;
                // A line feed ends a line, alone or after a CR (one cluster).
                if (first == U'\n' || (first == U'\r' && end - start == 2 && piece[start + 1] == u'\n'))
                    ++core.lines;
            } else if (!inWord) {
                inWord = true;
                ++core.words;
            }
            start = end;
        }
        from = to;
    }
    qsizetype wikilinks = 0;
    Wikilinks::forEachWikilink(text, [&wikilinks](const Wikilinks::Span&) { ++wikilinks; });
    core.linkCount = DocumentLinkDetector::count(text) + wikilinks;
    return core;
}

quint64 DocumentStatistics::signature(QStringView text)
{
    return quint64(qHash(text, size_t(0)));
}
