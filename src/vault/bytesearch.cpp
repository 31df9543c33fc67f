#include "bytesearch.h"

#include <cstring>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLMERE_BYTESEARCH_X86 1
#endif

namespace ByteSearch {

namespace {

// The rest of a needle, once its first and last bytes are in place.
inline bool middleMatches(const char* at, const char* needle, size_t length)
{
    // Byte by byte: most places fail at the first byte or two, and a call to memcmp()
    // would cost the vector loop its registers each time.
    for (size_t k = 1; k + 1 < length; ++k) {
        if (at[k] != needle[k])
            return false;
    }
    return true;
}

// Positions from..last (included) of text, one at a time: the tail that a whole block
// no longer covers.
qsizetype searchPlainly(const char* text, size_t from, size_t last, const char* needle, size_t length)
{
    const char first = needle[0];
    const char final = needle[length - 1];
    for (size_t at = from; at <= last; ++at) {
        if (text[at] == first && text[at + length - 1] == final && middleMatches(text + at, needle, length))
            return qsizetype(at);
    }
    return -1;
}

#if defined(QUILLMERE_BYTESEARCH_X86)

// 16 positions a step: the needle's first byte compared with the bytes at them, its last
// byte with those length - 1 further on; only where both are equal is the rest compared.
qsizetype search16(const char* text, size_t size, size_t from, const char* needle, size_t length)
{
    const size_t last = size - length; // the last position the needle fits at
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i final = _mm_set1_epi8(needle[length - 1]);
    size_t at = from;
    for (; at + 16 <= last + 1; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + length - 1));
        auto both =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
        for (; both != 0; both &= both - 1) {
            const size_t found = at + size_t(__builtin_ctz(both));
            if (middleMatches(text + found, needle, length))
                return qsizetype(found);
        }
    }
    return at <= last ? searchPlainly(text, at, last, needle, length) : -1;
}

// The same, 32 positions a step, on processors that have AVX2.
__attribute__((target("avx2"))) qsizetype search32(const char* text, size_t size, size_t from, const char* needle,
                                                   size_t length)
{
    const size_t last = size - length;
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i final = _mm256_set1_epi8(needle[length - 1]);
    size_t at = from;
    for (; at + 32 <= last + 1; at += 32) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + length - 1));
        auto both = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final))));
        for (; both != 0; both &= both - 1) {
            const size_t found = at + size_t(__builtin_ctz(both));
            if (middleMatches(text + found, needle, length))
                return qsizetype(found);
        }
    }
    return at <= last ? search16(text, size, at, needle, length) : -1;
}

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

} // namespace

qsizetype indexOf(QByteArrayView haystack, QByteArrayView needle, qsizetype from)
{
    const qsizetype size = haystack.size();
    const qsizetype length = needle.size();
    if (from < 0)
        from = 0;
    if (length == 0)
        return from <= size ? from : -1;
    if (from > size - length)
        return -1;
    const char* const text = haystack.data();
    if (length == 1) {
        const void* found = std::memchr(text + from, needle[0], size_t(size - from));
        return found ? qsizetype(static_cast<const char*>(found) - text) : -1;
    }
#if defined(QUILLMERE_BYTESEARCH_X86)
    if (hasAvx2)
        return search32(text, size_t(size), size_t(from), needle.data(), size_t(length));
    return search16(text, size_t(size), size_t(from), needle.data(), size_t(length));
#else
    const void* found = ::memmem(text + from, size_t(size - from), needle.data(), size_t(length));
    return found ? qsizetype(static_cast<const char*>(found) - text) : -1;
#endif
}

} // namespace ByteSearch
