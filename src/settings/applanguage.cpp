/*
 * Maps each interface language to the text it is stored under and builds the string table's code
 * and display key from that same text.
 */
#include "applanguage.h"

#include "l10n.h"

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::de: return QStringLiteral("de");
    case AppLanguage::en: return QStringLiteral("en");
    case AppLanguage::fr: return QStringLiteral("fr");
    case AppLanguage::es: return QStringLiteral("es");
    case AppLanguage::ru: return QStringLiteral("ru");
    case AppLanguage::it: return QStringLiteral("it");
    }
    // Reached by a value outside the enumeration. Having no default label lets the compiler warn
    // when a new language lacks a case.
    return {};
}

template <>
const QList<AppLanguage>& allCases<AppLanguage>()
{
    static const QList<AppLanguage> cases = {AppLanguage::system, AppLanguage::de, AppLanguage::en, AppLanguage::fr,
                                             AppLanguage::es,     AppLanguage::ru, AppLanguage::it};
    return cases;
}

namespace AppLanguages {

std::optional<QString> bundleCode(AppLanguage language)
{
    if (language == AppLanguage::system)
        return std::nullopt;
    return rawValue(language);
}

QString displayName(AppLanguage language)
{
    // For de the key is "language.de".
    return L10n::f(QStringLiteral("language.") + rawValue(language));
}

} // namespace AppLanguages
