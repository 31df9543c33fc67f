#include "backlinkbytes.h"

#include "backlinkindex.h"
#include "foundation/textrules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BacklinkBytes {

using Utf8Text::scalarAt;

namespace {

// Whether the scalar is one around which composition changes nothing and every
// neighbour lies on a character boundary, so that a plain search of the bytes finds
// what a canonical search of the composed text finds: everything below U+0300, and the
// letters of Cyrillic, kana, the unified ideographs and the Hangul syllables.
inline bool isPlainScalar(char32_t c)
{
    return c < 0x300 || (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F) || (c >= 0x3041 && c <= 0x3096)
        || (c >= 0x30A1 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

// Whether the 32 bytes from data on are all ASCII.
inline bool asciiBlock(const char* data)
{
    quint64 words[4];
    std::memcpy(words, data, sizeof words);
    return !((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull);
}

} // namespace

bool isPlain(QByteArrayView bytes)
{
    return plainPrefix(bytes) == bytes.size();
}

qsizetype plainPrefix(QByteArrayView bytes)
{
    constexpr quint64 high = 0x8080808080808080ull;
    constexpr quint64 belowCC = 0x3434343434343434ull; // pushes the low seven bits of 0xCC and more past 0x7F
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype boundary = 0; // where the last scalar looked at one by one ended
    for (qsizetype i = 0; i < bytes.size();) {
#if defined(__SSE2__)
        // Sixteen bytes at a time whose every byte is ASCII, a continuation byte or the
        // lead byte of a scalar below U+0300: no byte from CC to FF (-52 to -1 signed).
        if (i + 16 <= bytes.size()) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i attention = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-53)),
                                                    _mm_cmplt_epi8(block, _mm_setzero_si128()));
            if (!_mm_movemask_epi8(attention)) {
                i += 16;
                continue;
            }
        }
#endif
        // 32 ASCII bytes at a time, else eight bytes whose every byte is ASCII, a
        // continuation byte or the lead byte of a scalar below U+0300 (C2 to CB): each
        // scalar they start is plain, and so are those whose lead byte came before.
        if (i + 32 <= bytes.size() && asciiBlock(bytes.data() + i)) {
            i += 32;
            continue;
        }
        if (i + 8 <= bytes.size()) {
            quint64 word;
            std::memcpy(&word, data + i, 8);
            if (!(((word & ~high) + belowCC) & word & high)) {
                i += 8;
                continue;
            }
        }
        // One scalar, from its lead byte (the eight bytes before may have ended inside it).
        while (i > boundary && isContinuation(data[i]))
            --i;
        if (data[i] < 0x80) {
            boundary = ++i;
            continue;
        }
        const auto [c, length] = scalarAt(bytes, i);
        if (!isPlainScalar(c))
            return i;
        boundary = i += length;
    }
    return bytes.size();
}

bool holdsLineBreak(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const auto [c, length] = scalarAt(bytes, i);
        if (TextRules::isLineBreak(c))
            return true;
        i += length;
    }
    return false;
}

QString decoded(QByteArrayView bytes)
{
    // A leading byte order mark stays a character, as in the decoded note (fromUtf8
    // would drop it); without one, fromUtf8 decodes as the decoder does.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Utf8Text::decode(bytes).value_or(QString::fromUtf8(bytes));
    return QString::fromUtf8(bytes);
}

// How many UTF-16 units the valid UTF-8 bytes decode to: one per byte that is no
// continuation byte, and one more for each lead byte of four (a surrogate pair).
qsizetype utf16Length(QByteArrayView bytes)
{
    constexpr quint64 high = 0x8080808080808080ull;
    qsizetype units = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each byte above -65 as a signed byte is no continuation
    // byte, each above -17 (F0 to FF) a lead byte of four. The per-byte counts are
    // summed in bytes (at most two a step) for at most 127 steps, then added up.
    const __m128i notContinuation = _mm_set1_epi8(-65);
    const __m128i leadOfFour = _mm_set1_epi8(-17);
    while (i + 16 <= bytes.size()) {
        __m128i counts = _mm_setzero_si128();
        for (int step = 0; step < 127 && i + 16 <= bytes.size(); ++step, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
            counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(block, notContinuation));
            counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmpgt_epi8(block, leadOfFour),
                                                        _mm_cmplt_epi8(block, _mm_setzero_si128())));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        units += qsizetype(_mm_cvtsi128_si32(sums)) + qsizetype(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    // Eight bytes at a time (32 where they are ASCII): a continuation byte is 10xxxxxx,
    // a lead byte of four 11110xxx.
    for (; i + 8 <= bytes.size(); i += 8) {
        while (i + 32 <= bytes.size() && asciiBlock(bytes.data() + i)) {
            units += 32;
            i += 32;
        }
        if (i + 8 > bytes.size())
            break;
        quint64 word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (!(word & high)) {
            units += 8;
            continue;
        }
        const quint64 continuations = word & ~(word << 1) & high;
        const quint64 leadsOfFour = word & (word << 1) & (word << 2) & (word << 3) & ~(word << 4) & high;
        // The number of flagged bytes, summed by one multiplication.
        const auto count = [](quint64 flags) { return qsizetype(((flags >> 7) * 0x0101010101010101ull) >> 56); };
        units += 8 - count(continuations) + count(leadsOfFour);
    }
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        units += isContinuation(byte) ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Where the line of plain text that holds the position begins and ends (without its
// break); in plain text the line breaks are the ASCII ones and U+0085 (C2 85).
std::pair<qsizetype, qsizetype> plainLineAt(QByteArrayView text, qsizetype at)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    const auto asciiBreak = [](unsigned char c) { return c >= 0x0A && c <= 0x0D; };
#if defined(__SSE2__)
    // Whether none of the sixteen bytes from p on is 0A to 0D or 85: no break begins or
    // ends among them.
    const auto noBreakByte = [](const unsigned char* p) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i fromLf = _mm_sub_epi8(block, _mm_set1_epi8(0x0A));
        const __m128i ascii = _mm_cmpeq_epi8(_mm_min_epu8(fromLf, _mm_set1_epi8(3)), fromLf);
        const __m128i nel = _mm_cmpeq_epi8(block, _mm_set1_epi8(char(0x85)));
        return _mm_movemask_epi8(_mm_or_si128(ascii, nel)) == 0;
    };
#endif
    qsizetype start = at;
    for (;;) {
#if defined(__SSE2__)
        while (start >= 16 && noBreakByte(s + start - 16))
            start -= 16;
#endif
        if (start == 0 || asciiBreak(s[start - 1]) || (s[start - 1] == 0x85 && start > 1 && s[start - 2] == 0xC2))
            break;
        --start;
    }
    qsizetype end = at;
    for (;;) {
#if defined(__SSE2__)
        // A C2 at the block's last byte may begin a break: the byte after it counts.
        while (end + 17 <= n && noBreakByte(s + end) && s[end + 16] != 0x85)
            end += 16;
#endif
        if (end >= n || asciiBreak(s[end]) || (s[end] == 0xC2 && end + 1 < n && s[end + 1] == 0x85))
            break;
        ++end;
    }
    return {start, end};
}

// Where the line that holds the position ends, behind its line break (CR LF whole).
qsizetype endOfLine(QByteArrayView text, qsizetype position)
{
    for (qsizetype i = position; i < text.size();) {
        const auto [c, length] = scalarAt(text, i);
        if (TextRules::isLineBreak(c)) {
            const bool crLf = c == U'\r' && i + 1 < text.size() && text[i + 1] == '\n';
            return i + length + (crLf ? 1 : 0);
        }
        i += length;
    }
    return text.size();
}

// The link key of a text of ASCII characters, written to out (room for twice the
// text's length); its length. The rules of asciiLinkKey on bytes.
qsizetype asciiLinkKeyInto(QByteArrayView text, char* out)
{
    const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    qsizetype length = 0;
    bool lastWasHyphen = false;
    const auto separate = [&] {
        if (!lastWasHyphen && length > 0) {
            out[length++] = '-';
            lastWasHyphen = true;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i > 0 && isUpper(c)) {
            const char previous = text[i - 1];
            if (isLower(previous) || (isUpper(previous) && i + 1 < text.size() && isLower(text[i + 1])))
                separate(); // the blank put between camel-case words
        }
        if (isUpper(c) || isLower(c) || (c >= '0' && c <= '9') || c == '-') {
            out[length++] = isUpper(c) ? char(c + 0x20) : c;
            lastWasHyphen = c == '-';
        } else {
            separate();
        }
    }
    while (length > 0 && out[length - 1] == '-')
        --length;
    return length;
}

// The link key of a target as UTF-8.
QByteArray linkKeyUtf8(QByteArrayView target)
{
    QByteArray key;
    linkKeyUtf8Into(target, key);
    return key;
}

void linkKeyUtf8Into(QByteArrayView target, QByteArray& key)
{
    if (isAscii(target)) {
        key.resize(target.size() * 2);
        key.truncate(asciiLinkKeyInto(target, key.data()));
    } else if (!BacklinkIndex::plainLinkKeyInto(target, key)) {
        key = BacklinkIndex::linkKey(decoded(target)).toUtf8();
    }
}

} // namespace BacklinkBytes
