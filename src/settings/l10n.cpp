#include "l10n.h"

#include "foundation/commandbus.h"
#include "foundation/keyvaluestore.h"
#include "foundation/preferredlanguages.h"
#include "settingslog.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

#include <algorithm>
#include <map>
#include <optional>

namespace L10n {

namespace {

using Table = QHash<QString, QString>;

Table loadTable(const QString& path)
{
    Table out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings).noquote() << "Could not read the string table" << path + u':' << file.errorString();
        return out;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        qCWarning(lcSettings).noquote() << "The string table" << path << "holds no JSON object:"
                                        << (error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                                    : error.errorString());
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    return out;
}

// Every table the program ships (":/l10n/<code>.json"), read once on first use.
// They never change afterwards, so lookups from any thread need no lock.
// The table of a language, read the first time it is asked for (a start reads only the
// tables it shows, not all six); null when there is none. The tables stay for good, so
// the pointers given out stay valid.
const Table* loadedTable(const QString& code)
{
    // Only a plain language code names a table.
    if (code.isEmpty() || !std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        return nullptr;
    static QMutex mutex;
    static std::map<QString, std::optional<Table>> tables;
    const QMutexLocker lock(&mutex);
    auto it = tables.find(code);
    if (it == tables.end()) {
        const QString path = QStringLiteral(":/l10n/") + code + QStringLiteral(".json");
        it = tables.emplace(code, QFile::exists(path) ? std::optional<Table>(loadTable(path)) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
}

QString englishText(const QString& key)
{
    const Table* english = table(QStringLiteral("en"));
    return english ? english->value(key, key) : key;
}

// The language a lookup uses when the override names none: the first of the
// desktop's preferred languages that has a table.
std::optional<QString> systemTableCode()
{
    for (const QString& tag : PreferredLanguages::list()) {
        const QString code = tag.section(u'-', 0, 0).toLower();
        if (table(code))
            return code;
    }
    return std::nullopt;
}

QString lookup(const QString& key)
{
    const auto code = localizedTableCode();
    return resolve(key, code ? table(*code) : nullptr, table(QStringLiteral("en")));
}

} // namespace

const QHash<QString, QString>* table(const QString& code)
{
    return loadedTable(code);
}

std::optional<QString> localizedTableCode()
{
    const auto code = AppLanguages::bundleCode(overrideLanguage());
    if (code && table(*code))
        return code;
    return systemTableCode();
}

QString resolve(const QString& key, const QHash<QString, QString>* localized, const QHash<QString, QString>* english)
{
    // An entry of the interface language stands, also where it reads as its key (the
    // German texts whose keys are German: "Aktionen" must not turn into "Actions").
    if (localized) {
        const auto found = localized->constFind(key);
        if (found != localized->cend())
            return *found;
    }
    return english ? english->value(key, key) : key;
}

QString f(const QString& key)
{
    return lookup(key);
}

QString f(const QString& key, const QList<FormatArg>& args)
{
    return formatWithFallback(lookup(key), englishText(key), args, QLocale::system());
}

QString formatWithFallback(const QString& localizedText, const QString& englishText, const QList<FormatArg>& args,
                           const QLocale& locale)
{
    if (auto formatted = PrintfFormat::format(localizedText, args, locale))
        return *formatted;
    // A translation whose conversions do not fit the arguments: the English text.
    if (auto formatted = PrintfFormat::format(englishText, args, locale))
        return *formatted;
    return PrintfFormat::formatLenient(englishText, args, locale);
}

AppLanguage overrideLanguage()
{
    const auto stored = KeyValueStore::shared().string(QString::fromLatin1(overrideKey));
    if (!stored)
        return AppLanguage::system;
    return fromRawValue<AppLanguage>(*stored).value_or(AppLanguage::system);
}

void setOverrideLanguage(AppLanguage language)
{
    KeyValueStore::shared().setString(QString::fromLatin1(overrideKey), rawValue(language));
    CommandBus::shared().post(QString::fromLatin1(overrideDidChange));
}

QString preferredPrefix()
{
    const AppLanguage language = overrideLanguage();
    if (language != AppLanguage::system)
        return rawValue(language);
    const QStringList languages = PreferredLanguages::list();
    if (languages.isEmpty())
        return QStringLiteral("en");
    return languages.first().toLower().left(2);
}

} // namespace L10n
