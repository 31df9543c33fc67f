#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "documents/utf8text.h"

// The work on a note's UTF-8 bytes that the backlink index shares between reading a
// note's links and answering a query: finding wikilinks, telling plain text, counting
// UTF-16 units, finding lines and link keys, all without decoding the note.
namespace BacklinkBytes {

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

inline bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a plain search of the bytes finds what a canonical search of the composed
// text finds: every scalar is one around which composition changes nothing and whose
// neighbours lie on character boundaries.
bool isPlain(QByteArrayView bytes);
// Where the first scalar that is not plain begins; the size when there is none. Bytes
// up to a scalar boundary are plain exactly when the boundary lies at or before it.
qsizetype plainPrefix(QByteArrayView bytes);
// Whether the bytes hold a line break.
bool holdsLineBreak(QByteArrayView bytes);
// The bytes decoded (a leading byte order mark stays a character).
QString decoded(QByteArrayView bytes);
// How many UTF-16 units the valid UTF-8 bytes decode to.
qsizetype utf16Length(QByteArrayView bytes);
// Where the line of plain text that holds the position begins and ends (without its
// break).
std::pair<qsizetype, qsizetype> plainLineAt(QByteArrayView text, qsizetype at);
// Where the line that holds the position ends, behind its line break (CR LF whole).
qsizetype endOfLine(QByteArrayView text, qsizetype position);

// The link key of a text of ASCII characters, written to out (room for twice the
// text's length); its length.
qsizetype asciiLinkKeyInto(QByteArrayView text, char* out);
// Targets up to this many bytes are keyed on the stack.
constexpr qsizetype shortTarget = 256;
// The link key of a target as UTF-8.
QByteArray linkKeyUtf8(QByteArrayView target);
// The same written into key, whose room is reused.
void linkKeyUtf8Into(QByteArrayView target, QByteArray& key);

using Utf8Text::trimmedSpan;

// How many bytes the line break at i takes (LF, VT, FF, CR, NEL, U+2028, U+2029; a CR
// LF pair is two breaks here); 0 when none begins there. The bytes are valid UTF-8.
inline int lineBreakLength(QByteArrayView text, qsizetype i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    const unsigned char c = s[i];
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    if (c == 0xC2 && i + 1 < n && s[i + 1] == 0x85)
        return 2;
    if (c == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9))
        return 3;
    return 0;
}

// The bytes at which a part of a link may stop: its own end characters (ASCII), "[" and
// the first byte of every line break.
using StopBytes = std::array<bool, 256>;
constexpr StopBytes stopBytes(std::string_view ends)
{
    StopBytes stops{};
    for (const char c : ends)
        stops[static_cast<unsigned char>(c)] = true;
    for (const unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2, int('[')})
        stops[c] = true;
    return stops;
}

// The links that name a note, found on the bytes with the grammar of
// Wikilinks::forEachWikilink: "[[", a target of characters other than "]", "|" and
// "#", optionally "#" and a fragment of characters other than "]", "|" and "[",
// optionally "|" (or "\|", as a table row writes it) and an alias of characters other
// than "]", then "]]"; no part holds a line break, and no link holds a "[[" but the one
// it opens with. The target ends at targetEnd (before a fragment, or before the "\" of
// "\|"); a link within the same note (no target before its fragment) names no other
// note and is not visited. The bytes are valid UTF-8.
template <typename Visit>
void forEachWikilinkUtf8(QByteArrayView text, Visit visit)
{
    const char* const s = text.data();
    const auto* const u = reinterpret_cast<const unsigned char*>(s);
    const qsizetype n = text.size();
    static constexpr StopBytes targetStops = stopBytes("]|#");
    static constexpr StopBytes fragmentStops = stopBytes("]|");
    static constexpr StopBytes aliasStops = stopBytes("]");
    // The first position at or after `from` that holds one of `ends`, a line break or
    // the first "[" of a "[["; n when there is none. In a fragment every "[" stops.
    const auto partEnd = [&](qsizetype from, const StopBytes& stops, bool anyBracket) {
        for (qsizetype i = from; i < n; ++i) {
            const unsigned char c = u[i];
            if (!stops[c])
                continue;
            if (c == '[') {
                if (anyBracket || (i + 1 < n && u[i + 1] == '['))
                    return i;
            } else if (c < 0x80 ? true : lineBreakLength(text, i) > 0) {
                return i;
            }
        }
        return n;
    };
    const auto isBracketPair = [&](qsizetype i) { return i + 1 < n && s[i] == ']' && s[i + 1] == ']'; };
    qsizetype p = 0;
    while (p + 1 < n) {
        const void* found = std::memchr(s + p, '[', size_t(n - 1 - p));
        if (!found)
            break;
        p = static_cast<const char*>(found) - s;
        if (s[p + 1] != '[') {
            ++p;
            continue;
        }
        const qsizetype targetStart = p + 2;
        if (targetStart < n && s[targetStart] == '[') {
            ++p; // "[[[": the link, if any, opens at the last two
            continue;
        }
        // Where a part stopped at anything but what may follow it: at a line break the
        // next link can start only behind it, at a "[" there, at the end nowhere.
        const auto stoppedShort = [&](qsizetype at) {
            if (at >= n) {
                p = n;
                return true;
            }
            if (const int length = lineBreakLength(text, at)) {
                p = at + length;
                return true;
            }
            if (s[at] == '[') {
                p = at;
                return true;
            }
            return false;
        };
        const qsizetype q = partEnd(targetStart, targetStops, false);
        if (stoppedShort(q))
            continue;
        // A "\" before the "|" escapes it in a table row: the target ends before it.
        const qsizetype targetEnd = s[q] == '|' && q > targetStart && s[q - 1] == '\\' ? q - 1 : q;
        qsizetype r = q; // where the target and the fragment end
        bool fragment = false;
        if (s[q] == '#') {
            r = partEnd(q + 1, fragmentStops, true);
            if (stoppedShort(r))
                continue;
            fragment = true;
        }
        if (targetEnd == targetStart && !fragment) {
            p = q; // "[[]]", "[[|" and "[[\|": no target
            continue;
        }
        qsizetype end = -1;
        qsizetype aliasStart = -1;
        qsizetype aliasEnd = -1;
        if (s[r] == ']') {
            if (!isBracketPair(r)) {
                p = r + 1;
                continue;
            }
            end = r + 2;
        } else { // "|"
            const qsizetype a = partEnd(r + 1, aliasStops, false);
            if (stoppedShort(a))
                continue;
            if (a == r + 1 || !isBracketPair(a)) {
                p = a + (a == r + 1 ? 0 : 1); // an empty alias, or a single "]"
                continue;
            }
            end = a + 2;
            aliasStart = r + 1;
            aliasEnd = a;
        }
        const auto [begin, finish] = trimmedSpan(text, targetStart, targetEnd);
        if (!fragment || finish > begin)
            visit(p, targetStart, targetEnd, aliasStart, aliasEnd);
        p = end;
    }
}

} // namespace BacklinkBytes
