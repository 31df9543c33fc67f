#include "utf8text.h"

#include "foundation/textrules.h"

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

std::optional<QString> decode(QByteArrayView bytes, qsizetype room)
{
    if (bytes.isEmpty() || room <= 0)
        return decode(bytes);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // UTF-8 never takes fewer UTF-16 units than bytes.
    QString text(room + bytes.size() + room, Qt::Uninitialized);
    QChar* const start = text.data() + room;
    const QChar* const end = decoder.appendToBuffer(start, bytes);
    if (decoder.hasError())
        return std::nullopt;
    const qsizetype length = end - start;
    // Both keep the buffer: the start moves up, the end moves down.
    text.remove(0, room);
    text.truncate(length);
    return text;
}

std::pair<qsizetype, qsizetype> trimmedSpan(QByteArrayView bytes, qsizetype begin, qsizetype end)
{
    while (begin < end) {
        const auto [c, length] = scalarAt(bytes, begin);
        if (!TextRules::isWhitespaceOrLineBreak(c))
            break;
        begin += length;
    }
    while (end > begin) {
        const qsizetype start = lastScalarStart(bytes, end);
        if (!TextRules::isWhitespaceOrLineBreak(scalarAt(bytes, start).first))
            break;
        end = start;
    }
    return {begin, end};
}

} // namespace Utf8Text
