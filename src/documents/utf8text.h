#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <utility>

// Strict UTF-8 decoding: bytes that are not valid UTF-8 (stray or missing continuation
// bytes, overlong forms, encoded surrogates, values above U+10FFFF, a sequence cut at
// the end) give nothing instead of replacement characters. A leading byte order mark
// is kept as U+FEFF, so that encoding the text again gives the same bytes.
namespace Utf8Text {

std::optional<QString> decode(QByteArrayView bytes);
// The same into a string with room for `room` more units before its start and as many
// after its end, made with it in one allocation (a text that will be edited in place
// need not be copied to make that room later).
std::optional<QString> decode(QByteArrayView bytes, qsizetype room);

// For bytes that are valid UTF-8: the scalar value that begins at i, and how many bytes
// it takes.
inline std::pair<char32_t, int> scalarAt(QByteArrayView bytes, qsizetype i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char b0 = s[i];
    if (b0 < 0x80)
        return {b0, 1};
    if (b0 < 0xE0)
        return {char32_t(b0 & 0x1F) << 6 | (s[i + 1] & 0x3F), 2};
    if (b0 < 0xF0)
        return {char32_t(b0 & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F), 3};
    return {char32_t(b0 & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12 | char32_t(s[i + 2] & 0x3F) << 6
                | (s[i + 3] & 0x3F),
            4};
}

// Where the scalar value that ends just before end begins (valid UTF-8).
inline qsizetype lastScalarStart(QByteArrayView bytes, qsizetype end)
{
    qsizetype i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

// The span from begin to end of valid UTF-8 without white space or line breaks at
// either end, as the shared text rules trim decoded text.
std::pair<qsizetype, qsizetype> trimmedSpan(QByteArrayView bytes, qsizetype begin, qsizetype end);

} // namespace Utf8Text
