/*
 * Keeps a request's headers as an ordered list and finds them by name without case.
 */
#include "httprequest.h"

void HttpRequest::setRawHeader(const QByteArray& name, const QByteArray& value)
{
    // A replaced header moves to the end: setting A again in A, B gives B, A.
    headers.removeIf([&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

bool HttpRequest::hasRawHeader(const QByteArray& name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray HttpRequest::rawHeader(const QByteArray& name) const
{
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
