/*
 * Turns an identifier into one URL path segment, or nothing.
 */
#include "platformpath.h"

#include <QUrl>

namespace PlatformPath {

std::optional<QString> segment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    // Percent-encoded output is plain ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace PlatformPath
