#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <limits>
#include <optional>

// The text rules every subsystem shares: the two ways of cutting a text into lines,
// the two trimming sets, and the standard order and equality of texts.
namespace TextRules {

// LF, VT, FF, CR, NEL, U+2028, U+2029.
bool isLineBreak(char32_t c);
// Unicode space separators and tab.
bool isWhitespace(char32_t c);
bool isWhitespaceOrLineBreak(char32_t c);

// The newline split: every line-break character ends a line, so CR LF yields an
// empty line between and a final break yields an empty last line. "" gives [""].
QStringList newlineSplit(QStringView text);

struct LineRange {
    qsizetype start = 0; // offset of the first character of the line (UTF-16 units)
    qsizetype length = 0; // length without the line break
    qsizetype breakLength = 0; // 0 (last line without break), 1 or 2 (CR LF)
    bool operator==(const LineRange&) const = default;
};

// The line enumeration: LF, CR, the pair CR LF, NEL, U+2028 and U+2029 each end one
// line; a final break gives no empty last line. "" gives no line.
QList<LineRange> enumerateLineRanges(QStringView text);
QStringList enumerateLines(QStringView text);

// The whole lines around the stretch [from, to) of a text of `length` units that is read
// through `slice(start, count)`: from after the line break before `from` (or the text's
// start) to the line break at or after `to` (or its end). The text is read in stretches
// that double from 256 units on either side, so that a long text costs what the lines
// cost; nullopt once more than `limit` units beyond the stretch were read on a side.
struct LineSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};
std::optional<LineSpan> linesAround(qsizetype from, qsizetype to, qsizetype length,
                                    const std::function<QString(qsizetype, qsizetype)>& slice,
                                    qsizetype limit = std::numeric_limits<qsizetype>::max());

enum class TrimSet { Whitespace, WhitespaceAndNewlines };
QString trimmed(QStringView text, TrimSet set);
// The same as a view into text.
QStringView trimmedView(QStringView text, TrimSet set);
inline QString trimmedWhitespace(QStringView text)
{
    return trimmed(text, TrimSet::Whitespace);
}
inline QString trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, TrimSet::WhitespaceAndNewlines);
}

// Canonical (NFC) form.
QString canonical(QStringView text);
// Standard order: Unicode scalar values of the NFC forms. Negative, zero or positive.
int compareStandard(QStringView a, QStringView b);
inline bool lessStandard(QStringView a, QStringView b)
{
    return compareStandard(a, b) < 0;
}
// The same order for two texts already in their canonical form (no normalising).
int compareCanonical(QStringView a, QStringView b);
void sortStandard(QStringList& list);
// Canonical equivalence.
bool canonicallyEqual(QStringView a, QStringView b);

// Readies what a QTextBoundaryFinder over text needs loaded, before one is made; call
// it on any thread with the text about to be given to a finder. Thai words are told
// apart by the system's Thai library, whose dictionary (half a megabyte on disk, more in
// memory) is loaded the first time it is used, with no lock: each thread that met Thai
// text at once loaded one of its own, all but one of them never freed. Here it is loaded
// once, on the first thread that needs it, while any other waits for it.
void prepareBoundaryFinder(QStringView text);

} // namespace TextRules
