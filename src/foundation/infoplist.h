#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The application's information dictionary, compiled in as ":/Info.json"
// ("QuillmereBrandHost", "QuillmereSecureStoreMode", ...). Read once.
class InfoPlist {
public:
    static const QJsonObject& dictionary();
    static QJsonValue value(const QString& key);
    // A text value with at least one character, else nothing.
    static std::optional<QString> nonEmptyString(const QJsonObject& dictionary, const QString& key);
};
