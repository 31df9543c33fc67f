#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Strict UTF-8 decoding: bytes that are not valid UTF-8 (stray or missing continuation
// bytes, overlong forms, encoded surrogates, values above U+10FFFF, a sequence cut at
// the end) give nothing instead of replacement characters. A leading byte order mark
// is kept as U+FEFF, so that encoding the text again gives the same bytes.
namespace Utf8Text {

std::optional<QString> decode(QByteArrayView bytes);

} // namespace Utf8Text
