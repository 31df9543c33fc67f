/*
 * Rejects bad lengths and dot names first, then tests each UTF-16 unit against a fixed ASCII set,
 * so "a.b" passes while "a..b", "a/b" and "ä" fail.
 */
#include "skillidentifier.h"

namespace SkillIdentifier {

bool isValid(const QString& id)
{
    if (id.isEmpty() || id.size() > maximumLength || id == QLatin1String(".") || id.contains(QLatin1String("..")))
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
            || u == u'_' || u == u'-';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace SkillIdentifier
