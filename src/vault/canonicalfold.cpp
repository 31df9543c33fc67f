// The folds of the search and of link keys, from UTF-16 text and from UTF-8 bytes.

#include "canonicalmatch.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/casefolding.h"

namespace CanonicalMatch {

namespace {

// The scratch buffers of this thread's folds (see releaseScratch()).
thread_local std::vector<char> textScratch;

// Characters below U+0300 are starters, and none changes its neighbours when folded.
constexpr char32_t starterLimit = 0x300;

} // namespace

void releaseScratch()
{
    std::vector<char>().swap(textScratch);
}

namespace {

// The two folds: the search's (full case folding, shared with the quick switcher) and
// that of link keys (lower-casing, with ς made σ).
enum class Rule { search, link };

template <Rule rule>
QString textFolded(QStringView text)
{
    if constexpr (rule == Rule::search) {
        return CaseFolding::matchFolded(text);
    } else {
        QString result = text.toString().toLower().normalized(QString::NormalizationForm_C);
        // Nothing composes with ς or decomposes to it, so it is replaced after composing.
        if (result.contains(QChar(finalSigma)))
            result.replace(QChar(finalSigma), QChar(sigma));
        return result;
    }
}

// The fold of a character below U+0100 that folds alone to one character, else a value
// above U+10FFFF: the search folds µ to μ and ß to ss.
template <Rule rule>
Q_ALWAYS_INLINE char32_t latin1Fold(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if constexpr (rule == Rule::search) {
        if (c == 0xB5)
            return 0x3BC;
        if (c == 0xDF)
            return 0x110000;
    }
    return c;
}

template <Rule rule>
QByteArray bytesOfTextFolded(QByteArrayView utf8);

template <Rule rule>
QByteArray utf8OfTextFolded(QStringView text)
{
    // Text beyond Latin-1 (a title or a path in another script) is folded as its bytes
    // are, character by character, where the way below folds all of it as one stretch.
    // Not text with surrogates: a lone one has no UTF-8 of its own, and the way below
    // folds it as Qt's folding does.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x100; })
        && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return bytesOfTextFolded<rule>(QByteArrayView(text.toUtf8()));
    // Characters below U+0300 are starters: nothing composes with the character
    // before them, and none of them changes its neighbours when lower-cased. So a
    // character of Latin-1 followed by such a character is folded on its own; every
    // other stretch, up to the next such character, goes through the full Unicode
    // lower-casing and composition. (The search's µ and ß fold beyond Latin-1, so they
    // go that way too.)
    const qsizetype n = text.size();
    const char16_t* const units = text.utf16();
    const auto standsAlone = [&](qsizetype i) {
        return units[i] < 0x100 && latin1Fold<rule>(units[i]) < 0x100 && (i + 1 == n || units[i + 1] < starterLimit);
    };
    // Built in a scratch buffer of this thread, so that the result is allocated once,
    // at its exact size.
    std::vector<char>& buffer = textScratch;
    buffer.clear();
    buffer.reserve(size_t(n) * 2);
    qsizetype i = 0;
    while (i < n) {
        if (standsAlone(i)) {
            const auto c = char16_t(latin1Fold<rule>(units[i]));
            if (c < 0x80) {
                buffer.push_back(char(c));
            } else {
                buffer.push_back(char(0xC0 | (c >> 6)));
                buffer.push_back(char(0x80 | (c & 0x3F)));
            }
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && !standsAlone(end))
            ++end;
        const QByteArray stretch = textFolded<rule>(text.sliced(i, end - i)).toUtf8();
        buffer.insert(buffer.end(), stretch.begin(), stretch.end());
        i = end;
    }
    return QByteArray(buffer.data(), qsizetype(buffer.size()));
}

// One scalar value of UTF-8 and the bytes it takes; length 0 where the bytes hold no
// valid sequence (the strict decoder's rules).
struct Scalar {
    char32_t value = 0;
    int length = 0;
};

inline bool continuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Inlined into the loops of a fold, which call it for every character beyond ASCII: as
// a call it cost a tenth of a fold of text in other scripts than Latin.
Q_ALWAYS_INLINE Scalar scalarAt(const unsigned char* s, qsizetype n, qsizetype i)
{
    const unsigned char b0 = s[i];
    if (b0 < 0x80)
        return {b0, 1};
    if (b0 < 0xC2)
        return {};
    if (b0 < 0xE0) {
        if (i + 1 >= n || !continuationByte(s[i + 1]))
            return {};
        return {char32_t(b0 & 0x1F) << 6 | (s[i + 1] & 0x3F), 2};
    }
    if (b0 < 0xF0) {
        if (i + 2 >= n || !continuationByte(s[i + 1]) || !continuationByte(s[i + 2]))
            return {};
        if ((b0 == 0xE0 && s[i + 1] < 0xA0) || (b0 == 0xED && s[i + 1] >= 0xA0))
            return {}; // overlong, or a surrogate
        return {char32_t(b0 & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F), 3};
    }
    if (b0 < 0xF5) {
        if (i + 3 >= n || !continuationByte(s[i + 1]) || !continuationByte(s[i + 2]) || !continuationByte(s[i + 3]))
            return {};
        if ((b0 == 0xF0 && s[i + 1] < 0x90) || (b0 == 0xF4 && s[i + 1] >= 0x90))
            return {}; // overlong, or above U+10FFFF
        return {char32_t(b0 & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12 | char32_t(s[i + 2] & 0x3F) << 6
                    | (s[i + 3] & 0x3F),
                4};
    }
    return {};
}

// Characters of the basic plane from U+0100 up that fold alone: a starter (combining
// class 0) that no character before it can compose with, whose fold on its own is one
// code point. Between two such characters (or one and a character below U+0300) there
// is no composition, no reordering of marks and no change of case by context, so each
// folds as it would inside any text. Each entry is worked out on first sight, on any
// thread (it is the same whoever works it out): 0 not yet known, else knownFold plus,
// for a character that folds alone, foldsAlone and the code point of its fold; and for
// a character that is its own fold and composes with no character before it (a
// starter or a mark), ownFold and its combining class (see foldsToItself()). For the
// search, a character whose fold is a few such starters (ß to ss, ﬁ to fi) folds alone
// too, to all of them: its entry holds 1 + its place among expansions() in the bits of
// the code point, without foldsAlone.
constexpr quint32 knownFold = 0x80000000u;
constexpr quint32 foldsAlone = 0x40000000u;
constexpr quint32 ownFold = 0x20000000u;
constexpr int classShift = 21;
constexpr quint32 pointBits = 0x1FFFFF;
std::atomic<quint32> searchFolds[0x10000];
std::atomic<quint32> linkFolds[0x10000];

template <Rule rule>
Q_ALWAYS_INLINE std::atomic<quint32>* basicPlaneFolds()
{
    return rule == Rule::search ? searchFolds : linkFolds;
}

// Whether c composes with a character before it: the second of a pair that a canonical
// decomposition splits a character into, or a Hangul jamo (syllables compose by rule,
// not by the tables). Most are marks; the starters among them are Indic vowel signs and
// length marks, and a few of Myanmar and Balinese.
bool composesBackwards(char32_t c)
{
    static const std::vector<bool> seconds = [] {
        std::vector<bool> marked(0x10000, false);
        // Every character with a canonical decomposition lies in these planes. The
        // Hangul syllables are passed over: they decompose into the jamo, taken whole
        // below, and are most of the planes' decompositions.
        const auto look = [&marked](char32_t from, char32_t to) {
            for (char32_t u = from; u < to; ++u) {
                if (u >= 0xAC00 && u <= 0xD7A3)
                    continue;
                if (QChar::decompositionTag(u) != QChar::Canonical)
                    continue;
                const QList<uint> points = QChar::decomposition(u).toUcs4();
                if (points.size() == 2 && points[1] < 0x10000)
                    marked[points[1]] = true;
            }
        };
        look(0, 0x20000);
        look(0x2F800, 0x2FA20);
        return marked;
    }();
    return seconds[c] || (c >= 0x1100 && c < 0x1200) || (c >= 0xA960 && c < 0xA980) || (c >= 0xD7B0 && c < 0xD800);
}

// Writes the UTF-8 form of the code point to out; its length.
inline int encodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// A character of the basic plane whose search fold is more than one character, each
// of them a starter that composes with no character before it, so that it folds
// alone (ß, the Latin and Armenian ligatures, most Greek letters with iota
// subscript); and the UTF-8 of that fold.
struct Expansion {
    char32_t from = 0;
    int length = 0;
    char bytes[12] = {};
};

const std::vector<Expansion>& expansions()
{
    static const std::vector<Expansion> table = [] {
        std::vector<Expansion> made;
        for (const char32_t c : CaseFolding::charactersWithLongFolds()) {
            if (c >= 0x10000 || QChar::combiningClass(c) != 0 || composesBackwards(c))
                continue;
            const char16_t unit = char16_t(c);
            const QList<uint> points = textFolded<Rule::search>(QStringView(&unit, 1)).toUcs4();
            if (points.size() < 2 || points.size() > 3)
                continue;
            const bool starters = std::all_of(points.begin(), points.end(), [](uint p) {
                return p < 0x10000 && QChar::combiningClass(p) == 0 && !composesBackwards(p);
            });
            if (!starters)
                continue;
            Expansion expansion;
            expansion.from = c;
            for (const uint p : points)
                expansion.length += encodeUtf8(p, expansion.bytes + expansion.length);
            made.push_back(expansion);
        }
        return made;
    }();
    return table;
}

template <Rule rule>
quint32 workOutFold(char32_t c)
{
    quint32 entry = knownFold;
    if (!QChar::isSurrogate(c)) {
        const int combiningClass = QChar::combiningClass(c);
        const bool backwards = composesBackwards(c);
        const char16_t unit = char16_t(c);
        const QList<uint> points = textFolded<rule>(QStringView(&unit, 1)).toUcs4();
        const bool single = points.size() == 1 && points[0] < 0x110000u;
        if (single && combiningClass == 0 && !backwards)
            entry |= foldsAlone | points[0];
        if (single && points[0] == c && !backwards)
            entry |= ownFold | quint32(combiningClass) << classShift;
        if (rule == Rule::search && points.size() > 1) {
            const std::vector<Expansion>& table = expansions();
            const auto found = std::lower_bound(table.begin(), table.end(), c,
                                                [](const Expansion& e, char32_t value) { return e.from < value; });
            if (found != table.end() && found->from == c)
                entry |= quint32(found - table.begin()) + 1;
        }
    }
    basicPlaneFolds<rule>()[c].store(entry, std::memory_order_relaxed);
    return entry;
}

template <Rule rule>
Q_ALWAYS_INLINE quint32 foldEntry(char32_t c)
{
    const quint32 entry = basicPlaneFolds<rule>()[c].load(std::memory_order_relaxed);
    return entry != 0 ? entry : workOutFold<rule>(c);
}

// The fold of c when c folds alone to one character (see basicPlaneFolds), else a value
// above U+10FFFF. Every character below U+0100 folds alone, to one character but for
// the search's ß.
template <Rule rule>
Q_ALWAYS_INLINE char32_t aloneFold(char32_t c)
{
    if (c < 0x100)
        return latin1Fold<rule>(c);
    if (c >= 0x10000)
        return 0x110000;
    const quint32 entry = foldEntry<rule>(c);
    return (entry & foldsAlone) ? char32_t(entry & pointBits) : 0x110000;
}

// The search's fold of c when c folds alone to more than one character, else nothing.
template <Rule rule>
Q_ALWAYS_INLINE const Expansion* expansionOf(char32_t c)
{
    if constexpr (rule == Rule::search) {
        if (c >= 0x10000 || (c < 0x100 && c != 0xDF))
            return nullptr;
        const quint32 entry = foldEntry<rule>(c);
        if ((entry & foldsAlone) || (entry & pointBits) == 0)
            return nullptr;
        return &expansions()[(entry & pointBits) - 1];
    } else {
        Q_UNUSED(c);
        return nullptr;
    }
}

// Whether the stretch of valid UTF-8 from start to end is its own fold: each of its
// characters is its own fold and composes with none before it, and its marks stand in
// canonical order (none follows a mark of a higher class without a starter between).
// Then nothing in it is lower-cased, composed or reordered: Thai tone marks, Indic
// viramas and Hebrew and Arabic vowel points mostly come this way, which otherwise
// went through the full folding of a decoded copy.
template <Rule rule>
bool foldsToItself(const unsigned char* s, qsizetype n, qsizetype start, qsizetype end)
{
    quint32 lastClass = 0;
    for (qsizetype k = start; k < end;) {
        const Scalar d = scalarAt(s, n, k);
        if (d.length == 0 || d.value >= 0x10000)
            return false;
        const quint32 entry = foldEntry<rule>(d.value);
        if (!(entry & ownFold))
            return false;
        const quint32 combiningClass = (entry >> classShift) & 0xFF;
        if (combiningClass != 0 && combiningClass < lastClass)
            return false;
        lastClass = combiningClass;
        k += d.length;
    }
    return true;
}

// Whether nothing composes with the character c or reorders across it: any character
// below U+0300 and every character that folds alone.
template <Rule rule>
inline bool isBarrier(char32_t c)
{
    return c < starterLimit || aloneFold<rule>(c) < 0x110000;
}

// The end of the run of ASCII bytes that begins at i.
inline qsizetype asciiRunEnd(const unsigned char* s, qsizetype n, qsizetype i)
{
    // Eight bytes at a time while none has its high bit set.
    while (i + 8 <= n) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// The fold of the bytes written into result, whose room is reused; with strict, false
// when they are not valid UTF-8, else the fold of their lenient decoding.
template <Rule rule>
bool foldBytesInto(QByteArrayView utf8, bool strict, QByteArray& result)
{
    // The same rule as for UTF-16 text: a character that folds alone (every one below
    // U+0300, and see basicPlaneFolds) is folded on its own unless the character after
    // it does not (a mark that may compose with it); every other stretch, up to the next
    // character that stands alone, is decoded and goes through the full folding. Each
    // character is folded alone as it comes; one that must be folded with the character
    // before it takes that one's fold back and folds both in their stretch. So no
    // character looks at the one after it, which costs as much again in texts where
    // letters beyond ASCII come every few bytes.
    const auto* const s = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    const auto lenient = [utf8, strict, &result] {
        if (strict)
            return false;
        result = utf8OfTextFolded<rule>(QString::fromUtf8(utf8));
        return true;
    };
    // Folded straight into the result, made the size of the bytes: most texts fold to as
    // many bytes as they have (ASCII and most letters keep their length), so there is
    // nothing to copy and rarely anything to grow. The result's size is the room written
    // so far; length is what holds the fold.
    result.resize(n);
    char* out = result.data();
    size_t room = size_t(n);
    size_t length = 0;
    const auto reserve = [&](size_t needed) {
        if (needed > room) {
            result.resize(qsizetype(std::max(room * 2, needed)));
            out = result.data();
            room = size_t(result.size());
        }
    };
    // The character just before i when it was folded alone: where it starts, and where
    // its fold starts; -1 when the character before i was folded in a stretch.
    qsizetype previous = -1;
    size_t previousFold = 0;
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: the ASCII capitals lower-cased together, then each
        // character beyond ASCII that lies wholly in the sixteen, is valid and folds
        // alone to as many bytes (most letters with accents, and those of most other
        // scripts) written over its bytes where its fold differs. Text with an accented
        // letter every few bytes goes through here without leaving a loop for each.
        // The sixteen are done up to the first character that is none of these; that one
        // goes the way below, which takes back the character before it when it composes.
        while (i + 16 <= n) {
            reserve(length + 16);
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Bytes from 0x80 up are negative as signed bytes: none is a capital.
            const __m128i capitals = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
            char* const to = out + length;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                             _mm_add_epi8(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20))));
            const auto high = unsigned(_mm_movemask_epi8(bytes));
            if (high == 0) {
                i += 16;
                length += 16;
                previous = i - 1;
                previousFold = length - 1;
                continue;
            }
            // Lead bytes (0xC0 up) and the continuation bytes their characters take.
            const unsigned leads = high & unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(0xBF)))));
            unsigned taken = 0;
            int stop = 16;
            int lastLead = -1; // the last character beyond ASCII done
            for (unsigned rest = leads; rest != 0; rest &= rest - 1) {
                const int at = std::countr_zero(rest);
                // A character of two bytes (letters with accents, Greek, Cyrillic, Hebrew,
                // Arabic: most of these texts beyond ASCII) is decoded here directly.
                if (const unsigned char lead = s[i + at];
                    lead >= 0xC2 && lead < 0xE0 && at < 15 && continuationByte(s[i + at + 1])) {
                    const char32_t value = char32_t(lead & 0x1F) << 6 | (s[i + at + 1] & 0x3F);
                    const char32_t lower = aloneFold<rule>(value);
                    if (lower < 0x80 || lower >= 0x800) {
                        stop = at;
                        break;
                    }
                    if (lower != value) {
                        to[at] = char(0xC0 | (lower >> 6));
                        to[at + 1] = char(0x80 | (lower & 0x3F));
                    }
                    taken |= 1u << (at + 1);
                    lastLead = at;
                    continue;
                }
                const Scalar c = scalarAt(s, n, i + at);
                if (c.length == 0 || at + c.length > 16) {
                    stop = at;
                    break;
                }
                const char32_t lower = aloneFold<rule>(c.value);
                if (lower >= 0x110000 || (lower < 0x80 ? 1 : lower < 0x800 ? 2 : lower < 0x10000 ? 3 : 4) != c.length) {
                    stop = at;
                    break;
                }
                if (lower != c.value)
                    encodeUtf8(lower, to + at);
                taken |= ((1u << (c.length - 1)) - 1) << (at + 1);
                lastLead = at;
            }
            // A continuation byte that no character before it takes ends the sixteen there.
            const unsigned before = (1u << stop) - 1;
            if (const unsigned stray = (high & ~leads & before) & ~taken)
                stop = std::countr_zero(stray);
            if (stop == 0)
                break;
            // The character before the stop: a byte of ASCII, or the last done beyond it.
            const int last = s[i + stop - 1] < 0x80 ? stop - 1 : lastLead;
            previous = i + last;
            previousFold = length + size_t(last);
            length += size_t(stop);
            i += stop;
            if (stop < 16)
                break;
        }
        if (i >= n)
            break;
#endif
        if (s[i] < 0x80) {
            // A run of ASCII, lower-cased eight bytes at a time while none has its high
            // bit set, then byte by byte.
            reserve(length + size_t(n - i));
            char* const to = out + length - i; // the folded byte of s[k] goes to to[k]
            qsizetype k = i;
            while (k + 8 <= n) {
                quint64 word;
                std::memcpy(&word, s + k, 8);
                if (word & 0x8080808080808080ull)
                    break;
                // The high bit of each byte from 'A' up, and of each byte past 'Z'.
                const quint64 fromA = (word + 0x3F3F3F3F3F3F3F3Full) & 0x8080808080808080ull;
                const quint64 pastZ = (word + 0x2525252525252525ull) & 0x8080808080808080ull;
                word |= (fromA & ~pastZ) >> 2; // 0x20 into each capital
                std::memcpy(to + k, &word, 8);
                k += 8;
            }
            for (; k < n && s[k] < 0x80; ++k) {
                const unsigned char c = s[k];
                to[k] = char(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            }
            length += size_t(k - i);
            previous = k - 1;
            previousFold = length - 1;
            i = k;
            continue;
        }
        const Scalar c = scalarAt(s, n, i);
        if (c.length == 0)
            return lenient();
        const char32_t lower = aloneFold<rule>(c.value);
        if (lower < 0x110000) {
            // Room for this fold's own bytes only: 4 at the end of a short text (a link's
            // target) grew it each time its last character went beyond ASCII.
            reserve(length + size_t(lower < 0x80 ? 1 : lower < 0x800 ? 2 : lower < 0x10000 ? 3 : 4));
            previous = i;
            previousFold = length;
            length += size_t(encodeUtf8(lower, out + length));
            i += c.length;
            continue;
        }
        if (const Expansion* expansion = expansionOf<rule>(c.value)) {
            reserve(length + size_t(expansion->length));
            previous = i;
            previousFold = length;
            std::memcpy(out + length, expansion->bytes, size_t(expansion->length));
            length += size_t(expansion->length);
            i += c.length;
            continue;
        }
        // A stretch: from the character before when c may compose with it (c is no
        // barrier), up to the next character that stands alone.
        qsizetype start = i;
        if (c.value >= starterLimit && previous >= 0) {
            start = previous;
            length = previousFold;
        }
        qsizetype end = i + c.length;
        while (end < n) {
            const Scalar d = scalarAt(s, n, end);
            if (d.length == 0)
                return lenient();
            const qsizetype dn = end + d.length;
            if (aloneFold<rule>(d.value) < 0x110000) {
                if (dn == n)
                    break;
                const Scalar e = scalarAt(s, n, dn);
                if (e.length == 0)
                    return lenient();
                if (isBarrier<rule>(e.value))
                    break;
            }
            end = dn;
        }
        if (foldsToItself<rule>(s, n, start, end)) {
            reserve(length + size_t(end - start));
            std::memcpy(out + length, s + start, size_t(end - start));
            length += size_t(end - start);
            previous = -1;
            i = end;
            continue;
        }
        // Decoded here: QString::fromUtf8 would drop a byte order mark at its start.
        QString stretch;
        stretch.reserve(end - start);
        for (qsizetype k = start; k < end;) {
            const Scalar d = scalarAt(s, n, k);
            if (d.value >= 0x10000) {
                stretch.append(QChar(QChar::highSurrogate(d.value)));
                stretch.append(QChar(QChar::lowSurrogate(d.value)));
            } else {
                stretch.append(QChar(char16_t(d.value)));
            }
            k += d.length;
        }
        const QByteArray foldedStretch = textFolded<rule>(stretch).toUtf8();
        reserve(length + size_t(foldedStretch.size()));
        std::memcpy(out + length, foldedStretch.constData(), size_t(foldedStretch.size()));
        length += size_t(foldedStretch.size());
        previous = -1;
        i = end;
    }
    result.resize(qsizetype(length));
    return true;
}

// The fold of the bytes in an array of its own; with strict, nothing when they are not
// valid UTF-8.
template <Rule rule>
std::optional<QByteArray> foldedBytes(QByteArrayView utf8, bool strict)
{
    // Made at the size of the bytes, as the fold's room: no more.
    QByteArray result(utf8.size(), Qt::Uninitialized);
    if (!foldBytesInto<rule>(utf8, strict, result))
        return std::nullopt;
    // A fold that came out much shorter than its room (or grew it) gives the rest back.
    const auto length = size_t(result.size());
    if (size_t(result.capacity()) > length + length / 8 + 64)
        result.squeeze();
    return result;
}

template <Rule rule>
QByteArray bytesOfTextFolded(QByteArrayView utf8)
{
    return *foldedBytes<rule>(utf8, false);
}

} // namespace

QString folded(QStringView text)
{
    return textFolded<Rule::search>(text);
}

QByteArray foldedUtf8(QStringView text)
{
    return utf8OfTextFolded<Rule::search>(text);
}

QByteArray foldedUtf8(QByteArrayView utf8)
{
    return bytesOfTextFolded<Rule::search>(utf8);
}

std::optional<QByteArray> foldedValidUtf8(QByteArrayView utf8)
{
    return foldedBytes<Rule::search>(utf8, true);
}

void foldUtf8Into(QByteArrayView utf8, QByteArray& out)
{
    foldBytesInto<Rule::search>(utf8, false, out);
}

QString linkFolded(QStringView text)
{
    return textFolded<Rule::link>(text);
}

QByteArray linkFoldedUtf8(QStringView text)
{
    return utf8OfTextFolded<Rule::link>(text);
}

QByteArray linkFoldedUtf8(QByteArrayView utf8)
{
    return bytesOfTextFolded<Rule::link>(utf8);
}

void linkFoldUtf8Into(QByteArrayView utf8, QByteArray& out)
{
    foldBytesInto<Rule::link>(utf8, false, out);
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* const s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        i = asciiRunEnd(s, n, i);
        if (i >= n)
            break;
        const Scalar c = scalarAt(s, n, i);
        if (c.length == 0)
            return false;
        i += c.length;
    }
    return true;
}


} // namespace CanonicalMatch
