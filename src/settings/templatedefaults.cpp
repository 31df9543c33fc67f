/*
 * Supplies a record of template defaults and reads, writes and compares such records.
 * defaultValues() builds the first one, taking the author from the USER variable or else from the
 * system's password entry, and the language from the first preferred one. The steps that only work
 * on text are separate functions that get their input as parameters.
 */
#include "templatedefaults.h"

#include "foundation/preferredlanguages.h"
#include "foundation/recordequality.h"
#include "settingslog.h"

#include <QtGlobal>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString rawValue(TemplateAIHintStyle style)
{
    switch (style) {
    case TemplateAIHintStyle::concise: return QStringLiteral("Concise");
    case TemplateAIHintStyle::guided: return QStringLiteral("Guided");
    case TemplateAIHintStyle::structured: return QStringLiteral("Structured");
    case TemplateAIHintStyle::creative: return QStringLiteral("Creative");
    }
    return {};
}

template <>
const QList<TemplateAIHintStyle>& allCases<TemplateAIHintStyle>()
{
    // A new style must be added here by hand as well as in rawValue(); the list does not follow
    // the enum.
    static const QList<TemplateAIHintStyle> cases = {TemplateAIHintStyle::concise, TemplateAIHintStyle::guided,
                                                     TemplateAIHintStyle::structured, TemplateAIHintStyle::creative};
    return cases;
}

QString TemplateDefaults::defaultAuthor(const std::optional<QString>& userVariable, const QString& fullUserName)
{
    // A variable that is set but empty still wins and gives an empty author.
    return userVariable ? *userVariable : fullUserName;
}

QString TemplateDefaults::fullNameFromPasswordEntry(const QString& gecos, const QString& loginName)
{
    // Only the part before the first comma counts: "Full Name,Room 5" gives "Full Name", and
    // ",Room 5" gives the login name.
    const QString fullName = gecos.section(u',', 0, 0);
    return fullName.isEmpty() ? loginName : fullName;
}

QString TemplateDefaults::systemFullUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when the system states no limit; 16384 is then only a starting size.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* result = nullptr;
    int error = 0;
    // ERANGE means the buffer is too small, so it is doubled and the call repeated. From 16384
    // bytes, six doublings reach the limit of 1048576, after which a further ERANGE is reported as
    // an error below.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result) {
        // No entry for the user at all (as in some containers) is no failure.
        if (error != 0)
            qCWarning(lcSettings).noquote()
                << QStringLiteral("Could not read the password entry of user %1:").arg(getuid())
                << qt_error_string(error);
        return {};
    }
    // The entry's texts point into `buffer`, so they are copied into QStrings before it goes away.
    const QString gecos = result->pw_gecos ? QString::fromLocal8Bit(result->pw_gecos) : QString();
    const QString login = result->pw_name ? QString::fromLocal8Bit(result->pw_name) : QString();
    return fullNameFromPasswordEntry(gecos, login);
}

QString TemplateDefaults::defaultLanguage(const QStringList& preferredLanguages)
{
    if (preferredLanguages.isEmpty())
        return QStringLiteral("en");
    // "de-AT" gives "de"; a text that is empty or only hyphens leaves no pieces and gives "en".
    const QStringList pieces = preferredLanguages.first().split(u'-', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("en") : pieces.first();
}

const TemplateDefaults& TemplateDefaults::defaultValues()
{
    // Worked out on the first call and kept, so a later change of USER or of the languages has no
    // effect until the next start.
    static const TemplateDefaults defaults = [] {
        TemplateDefaults d;
        const std::optional<QString> user =
            qEnvironmentVariableIsSet("USER") ? std::optional<QString>(qEnvironmentVariable("USER")) : std::nullopt;
        // The password entry is looked up only when USER is not set, since its result would go
        // unused otherwise.
        d.author = defaultAuthor(user, user ? QString() : systemFullUserName());
        d.language = defaultLanguage(PreferredLanguages::list());
        return d;
    }();
    return defaults;
}

OrderedJson TemplateDefaults::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("author"), author);
    o.insert(QStringLiteral("rightsNotice"), rightsNotice);
    o.insert(QStringLiteral("license"), license);
    o.insert(QStringLiteral("language"), language);
    o.insert(QStringLiteral("unit"), unit);
    o.insert(QStringLiteral("category"), category);
    o.insert(QStringLiteral("recommendedTheme"), recommendedTheme);
    // Stored as the word from rawValue(), so changing a word there alters the saved form.
    o.insert(QStringLiteral("aiHintStyle"), rawValue(aiHintStyle));
    o.insert(QStringLiteral("storageLocation"), storageLocation);
    return o;
}

JsonResult<TemplateDefaults> TemplateDefaults::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("TemplateDefaults"));
    TemplateDefaults d;
    d.author = r.string(QStringLiteral("author"));
    d.rightsNotice = r.string(QStringLiteral("rightsNotice"));
    d.license = r.string(QStringLiteral("license"));
    d.language = r.string(QStringLiteral("language"));
    d.unit = r.string(QStringLiteral("unit"));
    d.category = r.string(QStringLiteral("category"));
    d.recommendedTheme = r.string(QStringLiteral("recommendedTheme"));
    d.aiHintStyle = r.enumeration<TemplateAIHintStyle>(QStringLiteral("aiHintStyle"));
    d.storageLocation = r.string(QStringLiteral("storageLocation"));
    if (!r.ok())
        return std::unexpected(r.error());
    return d;
}

bool TemplateDefaults::operator==(const TemplateDefaults& other) const
{
    using RecordEquality::sameText;
    return sameText(author, other.author) && sameText(rightsNotice, other.rightsNotice)
        && sameText(license, other.license) && sameText(language, other.language) && sameText(unit, other.unit)
        && sameText(category, other.category) && sameText(recommendedTheme, other.recommendedTheme)
        && aiHintStyle == other.aiHintStyle && sameText(storageLocation, other.storageLocation);
}
