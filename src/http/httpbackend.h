#pragma once

#include "httprequest.h"

#include <QString>

#include <functional>
#include <optional>

// What the network module (module/, loaded when the first request is sent) gives the
// program: plain C++ interfaces and callbacks, no Qt objects of its own, so that nothing
// of Qt Network is loaded while no request is made. Everything runs on the thread that
// made the backend.
namespace HttpBackend {

// Why a request failed, as far as the program tells failures apart.
enum class Error {
    none,
    operationCanceled, // aborted
    timeout,
    remoteHostClosed, // the peer closed the connection before the reply was complete
    connectionRefused,
    hostNotFound,
    sslHandshakeFailed,
    temporaryNetworkFailure,
    networkSessionFailed,
    proxyConnectionRefused,
    proxyNotFound,
    proxyAuthenticationRequired,
    unknownProxy,
    protocolUnknown,
    unavailable, // the network module could not be loaded: nothing was sent
    other,
};

// What a reply tells as it goes. Called on the backend's thread; none after the reply is
// destroyed.
struct Events {
    std::function<void()> metaDataChanged;
    std::function<void()> readyRead;
    std::function<void(qint64 received, qint64 total)> downloadProgress;
    std::function<void()> finished;
};

class Reply {
public:
    virtual ~Reply() = default; // aborts a transfer under way
    virtual std::optional<int> statusCode() const = 0; // none without an HTTP answer
    virtual Error error() const = 0;
    virtual QString errorString() const = 0;
    virtual std::optional<qint64> contentLength() const = 0;
    virtual QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual void abort() = 0;
};

class Access {
public:
    virtual ~Access() = default;
    virtual Reply* send(const HttpRequest& request, Events events) = 0; // owned by the caller
    virtual void clearConnectionCache() = 0;
};

// The module's one exported function: a new access (the caller owns it).
using CreateFunction = Access* (*)();
constexpr const char* createFunctionName = "quillmere_http_create_access";
constexpr int interfaceVersion = 2;
using VersionFunction = int (*)();
constexpr const char* versionFunctionName = "quillmere_http_interface_version";

} // namespace HttpBackend
