/*
 * Builds the privacy link from a host, which the information dictionary or a built-in default
 * supplies, and a language query chosen from the user's preferred languages.
 */
#include "brandconfig.h"

#include "foundation/infoplist.h"
#include "foundation/preferredlanguages.h"

namespace BrandConfig {

QString host()
{
    static const QString value = hostFrom(InfoPlist::dictionary());
    return value;
}

QString hostFrom(const QJsonObject& infoDictionary)
{
    return InfoPlist::nonEmptyString(infoDictionary, QStringLiteral("QuillmereBrandHost"))
        .value_or(QString::fromLatin1(defaultHost));
}

QString privacyURL()
{
    return privacyURL(host(), PreferredLanguages::list());
}

QString privacyURL(const QString& host, const QStringList& preferredLanguages)
{
    // The prefix test is case-sensitive and looks at the first entry alone: "de-AT" gives German,
    // while an empty list or "en" before "de" gives English.
    const bool german = !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(u"de");
    return QStringLiteral("https://") + host + QStringLiteral("/privacy")
        + (german ? QStringLiteral("?lang=de") : QStringLiteral("?lang=en"));
}

} // namespace BrandConfig
