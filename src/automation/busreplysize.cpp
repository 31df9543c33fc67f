#include "busreplysize.h"

#include <QMetaType>
#include <QStringList>
#include <cstring>

namespace {

// A text's length, its terminator and at most three bytes of alignment before it.
constexpr qint64 textFraming = 8;
// A list's length and the alignment before it.
constexpr qint64 listFraming = 8;
constexpr qint64 otherValue = 8;

} // namespace

qint64 BusReplySize::utf8Length(QStringView text)
{
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    qint64 bytes = 0;
    while (unit < end) {
        // Four units at a time while they are ASCII, as most of a note is.
        if (end - unit >= 4) {
            quint64 four;
            std::memcpy(&four, unit, sizeof four);
            if ((four & 0xFF80FF80FF80FF80ULL) == 0) {
                unit += 4;
                bytes += 4;
                continue;
            }
        }
        const char16_t c = *unit++;
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit)) {
            ++unit;
            bytes += 4;
        } else if (QChar::isSurrogate(c)) {
            bytes += 1; // written as "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

qint64 BusReplySize::bodyBytes(const QVariantList& values)
{
    qint64 bytes = 0;
    for (const QVariant& value : values) {
        switch (value.metaType().id()) {
        case QMetaType::QString: bytes += textFraming + utf8Length(value.toString()); break;
        case QMetaType::QStringList: {
            bytes += listFraming;
            const QStringList texts = value.toStringList();
            for (const QString& text : texts)
                bytes += textFraming + utf8Length(text);
            break;
        }
        default: bytes += otherValue;
        }
    }
    return bytes;
}
