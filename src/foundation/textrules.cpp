/*
 * Classifies single characters, and builds line cutting, trimming and one-line display on those
 * tests, while ordering and equality rest on the NFC form. Line breaks and spaces can be tested
 * one UTF-16 unit at a time, but comparing has to join surrogate pairs first. The functions keep
 * no state between calls, except for the once flag in prepareBoundaryFinder().
 */
#include "textrules.h"

#include "onelinetext.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <mutex>

namespace TextRules {

bool isLineBreak(char32_t c)
{
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

std::optional<LineSpan> linesAround(qsizetype from, qsizetype to, qsizetype length,
                                    const std::function<QString(qsizetype, qsizetype)>& slice, qsizetype limit)
{
    // Out-of-range or reversed bounds are pulled into 0 <= from <= to <= length, from first,
    // because to is then clamped against it.
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    qsizetype start = -1;
    // Scans backwards for the nearest break. From 1000 it reads [744, 1000), then [232, 744), then
    // [0, 232). Offsets are counted from begin, so slice must return exactly the units asked for.
    for (qsizetype at = from, reach = 256; start < 0; reach *= 2) {
        const qsizetype begin = std::max<qsizetype>(at - reach, 0);
        const QString stretch = slice(begin, at - begin);
        for (qsizetype i = stretch.size() - 1; i >= 0 && start < 0; --i) {
            if (isLineBreak(stretch[i].unicode()))
                start = begin + i + 1;
        }
        if (start < 0 && begin == 0)
            start = 0;
        at = begin;
        // Checked only after a whole stretch has been searched, so a break found in it counts even
        // beyond the limit. With a limit of 300, the search gives up after 768 units, not after
        // 256.
        if (start < 0 && from - at > limit)
            return std::nullopt;
    }
    qsizetype end = -1;
    // The forward search starts at to itself, so a break standing there ends the line at once,
    // giving end == to.
    for (qsizetype at = to, reach = 256; end < 0; reach *= 2) {
        const qsizetype until = std::min(at + reach, length);
        const QString stretch = slice(at, until - at);
        for (qsizetype i = 0; i < stretch.size() && end < 0; ++i) {
            if (isLineBreak(stretch[i].unicode()))
                end = at + i;
        }
        if (end < 0 && until == length)
            end = length;
        at = until;
        if (end < 0 && at - to > limit)
            return std::nullopt;
    }
    return LineSpan{start, end};
}

bool isWhitespace(char32_t c)
{
    if (c < 0x80) // the one space of ASCII, without a look-up in the character tables
        return c == U' ' || c == U'\t';
    // Takes in the no-break space U+00A0, for example. U+2028 and U+2029 have categories of their
    // own, so they count as line breaks and not as whitespace.
    return QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrLineBreak(char32_t c)
{
    return isWhitespace(c) || isLineBreak(c);
}

QString shownOnOneLine(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isLineBreak(c.unicode())) {
            shown += c;
            continue;
        }
        // Skipping the LF makes a CR LF pair show as one mark: "a", CR, LF, "b" takes three
        // characters. LF followed by CR still gives two marks.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        shown += QChar(0x21B5);
    }
    return shown;
}

QStringList newlineSplit(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i].unicode())) {
            lines.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    // Runs unconditionally, so a text with n breaks always gives n + 1 lines.
    lines.append(text.mid(start).toString());
    return lines;
}

QList<LineRange> enumerateLineRanges(QStringView text)
{
    QList<LineRange> ranges;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        // Narrower than isLineBreak(): VT and FF stay inside a line here. "a", CR, LF, "b", LF
        // gives {0, 1, 2} and {3, 1, 1}; each range starts where the previous one and its break
        // end, so the ranges cover the text without gaps.
        if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            qsizetype breakLength = 1;
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                breakLength = 2;
            ranges.append({start, i - start, breakLength});
            i += breakLength;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        ranges.append({start, n - start, 0});
    return ranges;
}

QStringList enumerateLines(QStringView text)
{
    QStringList lines;
    for (const LineRange& r : enumerateLineRanges(text))
        lines.append(text.mid(r.start, r.length).toString());
    return lines;
}

QStringView trimmedView(QStringView text, TrimSet set)
{
    const auto inSet = [set](char16_t c) {
        return set == TrimSet::Whitespace ? isWhitespace(c) : isWhitespaceOrLineBreak(c);
    };
    // Every member of both sets lies in the Basic Multilingual Plane, so UTF-16 units suffice.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A text made up wholly of trimmed characters brings begin up to end, so the second loop does
    // nothing and the view is empty. The view points into text, whose storage must outlive it.
    while (begin < end && inSet(text[begin].unicode()))
        ++begin;
    while (end > begin && inSet(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(QStringView text, TrimSet set)
{
    return trimmedView(text, set).toString();
}

QString canonical(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C);
}

static int compareScalars(QStringView a, QStringView b)
{
    // Comparing raw units would put U+1F600, stored as D83D DE00, before U+FF5E; joined into one
    // scalar value it sorts after. An unpaired surrogate is compared by its own value.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = a[i].unicode();
        if (QChar::isHighSurrogate(ca) && i + 1 < a.size() && a[i + 1].isLowSurrogate()) {
            ca = QChar::surrogateToUcs4(a[i].unicode(), a[i + 1].unicode());
            ++i;
        }
        char32_t cb = b[j].unicode();
        if (QChar::isHighSurrogate(cb) && j + 1 < b.size() && b[j + 1].isLowSurrogate()) {
            cb = QChar::surrogateToUcs4(b[j].unicode(), b[j + 1].unicode());
            ++j;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // All shared characters were equal, so the text with something left over is the longer one and
    // sorts last.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Whether the text is its own composed form for certain: a text of characters below
// U+0300 holds no combining mark, and none of them changes under composition.
static bool isSurelyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

int compareCanonical(QStringView a, QStringView b)
{
    // Relies on the caller having normalised both texts: a composed "é" and "e" with U+0301 would
    // come out different here, though compareStandard() returns 0 for them.
    return compareScalars(a, b);
}

int compareStandard(QStringView a, QStringView b)
{
    // Both texts must pass; if only one does, the other may still change under normalising.
    if (isSurelyComposed(a) && isSurelyComposed(b))
        return compareScalars(a, b);
    return compareScalars(canonical(a), canonical(b));
}

void sortStandard(QStringList& list)
{
    // Normalise once per element, not once per comparison, and only what may change.
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(list.size());
    for (const QString& s : list)
        keyed.append({isSurelyComposed(s) ? s : canonical(s), s});
    // Two spellings with the same canonical form compare equal, and the stable sort keeps them in
    // their incoming order. The second member holds the original text, so sorting never rewrites a
    // spelling.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return compareScalars(x.first, y.first) < 0; });
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = keyed[i].second;
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return canonical(a) == canonical(b);
}

void prepareBoundaryFinder(QStringView text)
{
    // The Thai block; nothing else that Qt breaks into words needs a library of its own.
    const auto isThai = [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() < 0x0E80; };
    // Texts without Thai leave before the flag and so never wait for a load under way on another
    // thread.
    if (std::none_of(text.begin(), text.end(), isThai))
        return;
    static std::once_flag loaded;
    // Other threads block here until the first has finished. The finder is made only for the
    // loading it causes and then dropped.
    std::call_once(loaded, [] {
        const char16_t word[] = {0x0E01, 0x0E32};
        const QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(word, 2));
        Q_UNUSED(finder);
    });
}

} // namespace TextRules
