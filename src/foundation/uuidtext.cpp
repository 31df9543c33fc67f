/*
 * Makes, writes and reads UUIDs in the stored text form.
 */
#include "uuidtext.h"

namespace UuidText {

QUuid random()
{
    return QUuid::createUuid();
}

QString format(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool hyphenSlot = (i == 8 || i == 13 || i == 18 || i == 23);
        if (hyphenSlot ? c != u'-' : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // fromString() gives the null UUID for text it cannot read, so a null result counts only when
    // the text spells it out.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

} // namespace UuidText
