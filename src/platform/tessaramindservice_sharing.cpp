// The share, agent and soft-lock operations of TessaramindService.
#include "platformfutures.h"
#include "platformjson.h"
#include "platformpath.h"
#include "settings/l10n.h"
#include "tessaramindservice.h"

using PlatformFutures::fulfil;

namespace {

// Reads a reply body with snake-case names converted, then the record.
template <class T>
PlatformResult<T> readConverted(const QByteArray& body, const std::function<JsonResult<T>(const QJsonValue&)>& read)
{
    // Either stage can fail, the JSON text or the record made from it. Both end as a decoding
    // failure that carries the message of the stage that failed.
    const auto parsed = PlatformJson::parseConverted(body);
    if (!parsed)
        return std::unexpected(PlatformFailure::decoding(parsed.error().message));
    // Callers name T explicitly so that a plain function pointer can convert to the std::function
    // parameter; the compiler could not deduce T from the pointer.
    auto value = read(*parsed);
    if (!value)
        return std::unexpected(PlatformFailure::decoding(value.error().message));
    return *value;
}

} // namespace

// The common path of the calls below: build the frame, add the body, send, compare the status,
// read the reply. The header only declares this template, so a source file that calls it with a T
// not instantiated here would fail to link.
template <class T>
QFuture<PlatformResult<T>>
TessaramindService::simpleCall(const QString& path, const QByteArray& method,
                               const QList<QPair<QString, QString>>& query, const std::optional<QByteArray>& body,
                               bool idempotent, int expected, std::function<PlatformResult<T>(const QByteArray&)> read)
{
    using Result = PlatformResult<T>;
    // Without an account key this fails, and the caller gets the error in a finished future with
    // nothing sent.
    auto request = makeQuillmereRequest(path, method, query);
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    if (body)
        request->body = *body;
    // Decides what the single retry may do. When true, a transient failure is sent again after 300
    // ms; when false, only a failure from before the request left is repeated, so a change that
    // may have reached the platform is not made twice.
    request->idempotent = idempotent;
    auto promise = PlatformFutures::started<Result>();
    // Exactly one status is success. With 201 expected, a 200 is a serverError, and read never
    // sees the body of such a reply.
    sendWithRetry(*request, 1, [promise, expected, read](PlatformResult<PlatformResponse> result) {
        if (!result)
            fulfil<Result>(promise, std::unexpected(result.error()));
        else if (result->status != expected)
            fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
        else
            fulfil<Result>(promise, read(result->body));
    });
    return promise->future();
}

namespace {

// Gives nothing when the value cannot be written as JSON. Callers must test for that before
// simpleCall, which takes an empty optional to mean a request without a body and would send it.
std::optional<QByteArray> json(const OrderedJson& value)
{
    return value.toJson();
}

// T has to be named at the call, since there is no argument to deduce it from.
template <class T>
QFuture<PlatformResult<T>> unwritable()
{
    return PlatformFutures::finished<PlatformResult<T>>(std::unexpected(PlatformFailure::decoding(
        L10n::f(QStringLiteral("services.tessaramindservice.request_not_writable_as_json")))));
}

} // namespace

// The id travels as a query item, and items with an empty value are dropped. An empty id therefore
// still sends a request, but one without repository_id.
QFuture<PlatformResult<QList<RepositoryShare>>> TessaramindService::listWorkspaceShares(const QString& repositoryID)
{
    using T = QList<RepositoryShare>;
    return simpleCall<T>(
        QStringLiteral("/repository/shares"), "GET", {{QStringLiteral("repository_id"), repositoryID}}, std::nullopt,
        true, 200, [](const QByteArray& body) { return readConverted<T>(body, &WorkspaceSharingWire::readShares); });
}

// Both principals are handed to shareBody as they are; nothing is checked here. If the reply is
// lost after the request left, the caller gets a failure although the share may exist, so listing
// the shares is the way to find out.
QFuture<PlatformResult<RepositoryShare>> TessaramindService::shareWorkspace(const QString& repositoryID,
                                                                            const std::optional<QString>& email,
                                                                            const std::optional<QString>& agentID,
                                                                            const QString& permission)
{
    const auto body = json(WorkspaceSharingWire::shareBody(repositoryID, email, agentID, permission));
    if (!body)
        return unwritable<RepositoryShare>();
    // A second share request could make a second share.
    return simpleCall<RepositoryShare>(
        QStringLiteral("/repository/share"), "POST", {}, body, false, 201, [](const QByteArray& reply) {
            return readConverted<RepositoryShare>(reply, &WorkspaceSharingWire::readShare);
        });
}

QFuture<PlatformResult<void>> TessaramindService::deleteWorkspaceShare(const QString& shareID)
{
    // The id becomes part of the path, so it must be encoded: a slash in it would otherwise start
    // a new path level. An id that cannot be encoded fails before anything is sent.
    const auto segment = PlatformPath::segment(shareID);
    if (!segment)
        return PlatformFutures::finished<PlatformResult<void>>(std::unexpected(PlatformFailure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_request_url"))))));
    // Marked idempotent because deleting the same share again leaves it deleted. A 204 has no
    // body, so the reader ignores its argument and reports success.
    return simpleCall<void>(QStringLiteral("/repository/share/") + *segment, "DELETE", {}, std::nullopt, true, 204,
                            [](const QByteArray&) { return PlatformResult<void>(); });
}

QFuture<PlatformResult<QList<WorkspaceAgent>>> TessaramindService::listAgents()
{
    using T = QList<WorkspaceAgent>;
    return simpleCall<T>(QStringLiteral("/agents"), "GET", {}, std::nullopt, true, 200, [](const QByteArray& body) {
        return readConverted<T>(body, &WorkspaceSharingWire::readAgents);
    });
}

// The returned record is the one place where the caller gets the token. If the 201 reply cannot be
// decoded, the result is a decoding failure without the token, and the request is not repeated.
QFuture<PlatformResult<WorkspaceAgent>> TessaramindService::createAgent(const QString& name,
                                                                        const std::optional<QString>& note,
                                                                        const std::optional<QString>& expiresAt)
{
    const auto body = json(WorkspaceSharingWire::agentBody(name, note, expiresAt));
    if (!body)
        return unwritable<WorkspaceAgent>();
    // Each request makes an agent with a token of its own.
    return simpleCall<WorkspaceAgent>(
        QStringLiteral("/agents"), "POST", {}, body, false, 201,
        [](const QByteArray& reply) { return readConverted<WorkspaceAgent>(reply, &WorkspaceSharingWire::readAgent); });
}

// A refusal is not told apart from other trouble: any status but 201, a 409 for instance, becomes
// serverError without its body being read.
QFuture<PlatformResult<WorkspaceLock>> TessaramindService::acquireSoftLock(const QString& repositoryID,
                                                                           const QString& documentPath, bool override)
{
    const auto body = json(WorkspaceSharingWire::lockAcquireBody(repositoryID, documentPath, override));
    if (!body)
        return unwritable<WorkspaceLock>();
    return simpleCall<WorkspaceLock>(
        QStringLiteral("/locks/acquire"), "POST", {}, body, false, 201,
        [](const QByteArray& reply) { return readConverted<WorkspaceLock>(reply, &WorkspaceSharingWire::readLock); });
}

// The result is the text that readHeartbeat takes from the reply. Being idempotent, a heartbeat
// whose reply was lost is sent once more before the caller sees a failure.
QFuture<PlatformResult<QString>> TessaramindService::heartbeatSoftLock(const QString& lockToken)
{
    const auto body = json(WorkspaceSharingWire::heartbeatBody(lockToken));
    if (!body)
        return unwritable<QString>();
    // Renewing a lock twice leaves it as renewing it once.
    return simpleCall<QString>(
        QStringLiteral("/locks/heartbeat"), "POST", {}, body, true, 200,
        [](const QByteArray& reply) { return readConverted<QString>(reply, &WorkspaceSharingWire::readHeartbeat); });
}
