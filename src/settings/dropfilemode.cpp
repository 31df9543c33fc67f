/*
 * Maps what a dropped file does to its stored text and back, including two older words.
 */
#include "dropfilemode.h"

QString rawValue(DropFileMode mode)
{
    switch (mode) {
    case DropFileMode::open: return QStringLiteral("open");
    case DropFileMode::openInNewTab: return QStringLiteral("openInNewTab");
    case DropFileMode::insertContent: return QStringLiteral("insertContent");
    }
    return {};
}

template <>
const QList<DropFileMode>& allCases<DropFileMode>()
{
    static const QList<DropFileMode> cases = {DropFileMode::open, DropFileMode::openInNewTab,
                                              DropFileMode::insertContent};
    return cases;
}

namespace DropFileModes {
DropFileMode fromStored(const QString& text)
{
    // Older words are translated before the lookup: neither is the raw value of a case, so both
    // would otherwise end up as open.
    if (text == u"split")
        return DropFileMode::openInNewTab;
    if (text == u"path")
        return DropFileMode::insertContent;
    return fromRawValue<DropFileMode>(text).value_or(DropFileMode::open);
}
} // namespace DropFileModes
