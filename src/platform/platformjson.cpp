/*
 * Turns reply bodies into JSON values with camel-case member names, and header bytes into
 * integers. parseConverted parses first and hands the tree to convertKeys, which recurses through
 * arrays and objects and renames members with camelCaseName, leaving the other values as they are.
 */
#include "platformjson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace PlatformJson {

QString camelCaseName(const QString& name)
{
    if (!name.contains(QLatin1Char('_')))
        return name;
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('_'))
        ++start;
    if (start == name.size())
        return name;
    qsizetype end = name.size();
    while (end > start && name.at(end - 1) == QLatin1Char('_'))
        --end;
    // For "__user_ID__" start is 2 and end is 9, so the words are "user" and "ID" and the result
    // is "__userId__". Empty parts are skipped, so "a__b" gives "aB".
    const QStringList words = name.mid(start, end - start).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString result = name.left(start);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString word = words.at(i).toLower();
        if (i == 0)
            result += word;
        else
            result += word.left(1).toUpper() + word.mid(1);
    }
    result += name.mid(end);
    return result;
}

QJsonValue convertKeys(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(convertKeys(element));
        return out;
    }
    if (value.isObject()) {
        const QJsonObject in = value.toObject();
        QJsonObject out;
        // Two names that convert to the same one, such as "user_id" and "userId", collapse into
        // one member; the one visited later stays.
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(camelCaseName(it.key()), convertKeys(it.value()));
        return out;
    }
    return value;
}

JsonResult<QJsonValue> parseConverted(const QByteArray& body)
{
    auto parsed = Json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    return convertKeys(*parsed);
}

std::optional<qint64> headerInteger(const QByteArray& value)
{
    if (value.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (value.at(0) == '+' || value.at(0) == '-')
        i = 1;
    if (i == value.size())
        return std::nullopt;
    for (qsizetype j = i; j < value.size(); ++j)
        if (value.at(j) < '0' || value.at(j) > '9')
            return std::nullopt;
    bool ok = false;
    // Only digits are left after the sign, so a failure here means overflow: 9223372036854775808
    // gives nothing.
    const qint64 number = (value.at(0) == '+' ? value.mid(1) : value).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace PlatformJson
