#include "utf8text.h"

#include <QStringDecoder>

namespace Utf8Text {

std::optional<QString> decode(QByteArrayView bytes)
{
    // Stateless: a sequence cut at the end is an error, not a remainder for later.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace Utf8Text
