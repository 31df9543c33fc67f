#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The host of the maker's web platform, which a build may change through the
// information dictionary (":/Info.json", key "QuillmereBrandHost"), and the links
// built on it.
namespace BrandConfig {

// Used when the information dictionary names no usable host.
inline constexpr const char* defaultHost = "tessaramind.com";

// The host name without scheme or path ("tessaramind.com", or "host:8080"), read
// once from the information dictionary and kept for the life of the process.
QString host();

// The host an information dictionary names: its "QuillmereBrandHost" when that is a
// text with at least one character, else the default host.
QString hostFrom(const QJsonObject& infoDictionary);

// The privacy page in the user's language: "https://<host>/privacy?lang=de" when the
// first preferred language begins with "de", else "...?lang=en".
QString privacyURL();
QString privacyURL(const QString& host, const QStringList& preferredLanguages);

} // namespace BrandConfig
