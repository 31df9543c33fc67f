/*
 * Looks up and replaces headers in the ordered name-value lists of requests and replies, ignoring
 * the case of names, so that reading and setting both act on the first match.
 */
#include "tessaramindtransport.h"

namespace {

std::optional<QByteArray> findHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> PlatformRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

void PlatformRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    // A new name goes to the end, which leaves the sending order of the earlier headers as it was.
    headers.append(qMakePair(name, value));
}

std::optional<QByteArray> PlatformResponse::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}
