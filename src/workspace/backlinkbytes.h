#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstring>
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

// The links that name a note, found on the bytes with the grammar of
// Wikilinks::forEachWikilink: "[[", a target of characters other than "]", "|" and
// "#", optionally "#" and a fragment of characters other than "]", "|" and "[",
// optionally "|" and an alias of characters other than "]", then "]]". The target ends
// at targetEnd (before a fragment); a link within the same note (no target before its
// fragment) names no other note and is not visited.
template <typename Visit>
void forEachWikilinkUtf8(QByteArrayView text, Visit visit)
{
    const char* const s = text.data();
    const qsizetype n = text.size();
    // The next stop of each kind at or after a position that never decreases.
    qsizetype targetStop = -1;
    qsizetype fragmentStop = -1;
    qsizetype aliasStop = -1;
    const auto nextTargetStop = [&](qsizetype from) {
        if (targetStop < from) {
            targetStop = from;
            while (targetStop < n && s[targetStop] != ']' && s[targetStop] != '|' && s[targetStop] != '#')
                ++targetStop;
        }
        return targetStop;
    };
    const auto nextFragmentStop = [&](qsizetype from) {
        if (fragmentStop < from) {
            fragmentStop = from;
            while (fragmentStop < n && s[fragmentStop] != ']' && s[fragmentStop] != '|' && s[fragmentStop] != '[')
                ++fragmentStop;
        }
        return fragmentStop;
    };
    const auto nextAliasStop = [&](qsizetype from) {
        if (aliasStop < from) {
            const void* found = std::memchr(s + from, ']', size_t(n - from));
            aliasStop = found ? static_cast<const char*>(found) - s : n;
        }
        return aliasStop;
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
        const qsizetype q = nextTargetStop(targetStart);
        qsizetype r = q; // where the target and the fragment end
        bool fragment = false;
        if (q < n && s[q] == '#') {
            r = nextFragmentStop(q + 1);
            fragment = r < n && s[r] != '[';
            if (!fragment)
                r = n;
        }
        qsizetype end = -1;
        qsizetype aliasStart = -1;
        qsizetype aliasEnd = -1;
        if ((q > targetStart || fragment) && r < n) {
            if (s[r] == ']') {
                if (isBracketPair(r))
                    end = r + 2;
            } else if (s[r] == '|') {
                const qsizetype a = nextAliasStop(r + 1);
                if (a > r + 1 && isBracketPair(a)) {
                    end = a + 2;
                    aliasStart = r + 1;
                    aliasEnd = a;
                }
            }
        }
        if (end < 0) {
            ++p;
            continue;
        }
        const auto [begin, finish] = trimmedSpan(text, targetStart, q);
        if (!fragment || finish > begin)
            visit(p, targetStart, q, aliasStart, aliasEnd);
        p = end;
    }
}

} // namespace BacklinkBytes
