/*
 * Loads the JSON dictionary from a compiled-in resource on first use and answers lookups from it.
 * If it cannot be opened or holds no object, a warning is logged and the dictionary stays empty,
 * so lookups give undefined values.
 */
#include "infoplist.h"

#include "foundationlog.h"

#include <QFile>
#include <QJsonDocument>

const QJsonObject& InfoPlist::dictionary()
{
    // The static's initialiser runs once, even when threads race to it, so a failed read is not
    // tried again.
    static const QJsonObject dict = [] {
        QFile file(QStringLiteral(":/Info.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcFoundation).noquote() << "Could not read" << file.fileName() + u':' << file.errorString();
            return QJsonObject();
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isObject()) {
            // Valid JSON such as an array sets no parse error, hence the separate wording.
            qCWarning(lcFoundation).noquote()
                << file.fileName() << "holds no JSON object:"
                << (error.error == QJsonParseError::NoError ? QStringLiteral("not an object") : error.errorString());
            return QJsonObject();
        }
        return document.object();
    }();
    return dict;
}

QJsonValue InfoPlist::value(const QString& key)
{
    return dictionary().value(key);
}

std::optional<QString> InfoPlist::nonEmptyString(const QJsonObject& dictionary, const QString& key)
{
    const QJsonValue v = dictionary.value(key);
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}
