#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

// One HTTP request as the program's network users describe it (see HttpAccess).
struct HttpRequest {
    // Where a redirect may lead: to the same scheme, host and port only, or anywhere
    // that is not less safe (never from https to http).
    enum class Redirects { sameOrigin, noLessSafe };

    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // as sent, in order
    // Aborted when no byte comes or goes for this long; 0 for never.
    int transferTimeoutMs = 0;
    Redirects redirects = Redirects::noLessSafe;
    // Certificate authorities trusted beside the system's (PEM), for tests that reach a
    // local server with a certificate of its own. Certificates are checked as usual.
    QList<QByteArray> additionalCaCertificates;

    // Sets the header, replacing any of that name (names compare without case).
    void setRawHeader(const QByteArray& name, const QByteArray& value);
    bool hasRawHeader(const QByteArray& name) const;
    // The header's value; empty when there is none.
    QByteArray rawHeader(const QByteArray& name) const;
};
