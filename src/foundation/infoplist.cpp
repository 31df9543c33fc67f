#include "infoplist.h"

#include <QFile>
#include <QJsonDocument>

const QJsonObject& InfoPlist::dictionary()
{
    static const QJsonObject dict = [] {
        QFile file(QStringLiteral(":/Info.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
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
