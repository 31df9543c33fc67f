/*
 * Asks the platform for its skills and runs them, turning the outcome of each call into one
 * PlatformResult on a future. What can be checked locally (connection, path segment, request) is
 * checked first and fails as an already finished future, with nothing sent. After that the reply
 * handler owns the outcome: it has to fulfil the promise on every path, or the caller's future
 * would never finish. List and manifest use the service's ready-made requests and its retry; a run
 * builds its own request and is sent once. The handlers capture the promise and not the catalog,
 * so they do not depend on the catalog still being alive.
 */
#include "skillcatalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "platformdebuglog.h"
#include "platformfutures.h"
#include "platformlog.h"
#include "platformpath.h"
#include "settings/l10n.h"
#include "tessaramindservice.h"

namespace {

PlatformFailure failure(const TessaramindError& error)
{
    return PlatformFailure(error);
}

// The body of a reply decoded strictly, or the reader's failure.
template <class T>
PlatformResult<T> decodeStrict(const QByteArray& body, const std::function<JsonResult<T>(const QJsonValue&)>& decode)
{
    // Text that is not JSON and JSON that does not fit the record both end as a decoding failure;
    // only the message tells them apart.
    const auto parsed = Json::parse(body);
    if (!parsed)
        return std::unexpected(PlatformFailure::decoding(parsed.error().message));
    auto decoded = decode(*parsed);
    if (!decoded)
        return std::unexpected(PlatformFailure::decoding(decoded.error().message));
    return *decoded;
}

} // namespace

SkillCatalog::SkillCatalog(TessaramindService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

SkillCatalog& SkillCatalog::shared()
{
    // Made on the first call and given the shared service as its QObject parent, which deletes it
    // along with itself. The reference must therefore not be used once the service is gone.
    static SkillCatalog* catalog = new SkillCatalog(TessaramindService::shared(), &TessaramindService::shared());
    return *catalog;
}

bool SkillCatalog::online() const
{
    // The wider of the two connection checks: runSkill compares the state's kind with connected
    // instead, so a list or manifest can be fetched in a state in which a run is refused.
    return m_service.connectionState().isOnline();
}

QFuture<PlatformResult<QList<RemoteSkillListItem>>> SkillCatalog::fetchSkillList()
{
    using Result = PlatformResult<QList<RemoteSkillListItem>>;
    if (!online())
        return PlatformFutures::finished<Result>(std::unexpected(failure(TessaramindError::notAuthenticated())));
    auto request = m_service.makeQuillmereRequest(QStringLiteral("/skills"), "GET");
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    auto promise = PlatformFutures::started<Result>();
    // The handler keeps its own copy of the promise, since this method may have returned by the
    // time the reply arrives.
    m_service.sendWithRetry(*request, 1, [promise](PlatformResult<PlatformResponse> reply) {
        if (!reply) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(reply.error()));
        } else if (reply->status == 200) {
            // Only the skills are handed on. The reply's "total" is dropped here, yet the record
            // requires it, so a 200 without "total" is still a decoding failure.
            const auto list = decodeStrict<SkillListResponse>(reply->body, &SkillListResponse::fromJson);
            PlatformFutures::fulfil<Result>(promise,
                                            list ? Result(list->skills) : Result(std::unexpected(list.error())));
        } else if (reply->status == 403) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::featureNotAvailable())));
        } else {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::serverError())));
        }
    });
    return promise->future();
}

QFuture<PlatformResult<SkillManifest>> SkillCatalog::downloadSkillManifest(const QString& skillID)
{
    using Result = PlatformResult<SkillManifest>;
    if (!online())
        return PlatformFutures::finished<Result>(std::unexpected(failure(TessaramindError::notAuthenticated())));
    // An id that cannot be written as one path segment is refused here, before it could change
    // which endpoint the joined path names.
    const auto segment = PlatformPath::segment(skillID);
    if (!segment)
        return PlatformFutures::finished<Result>(std::unexpected(failure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_skill_endpoint"))))));
    auto request =
        m_service.makeQuillmereRequest(QStringLiteral("/skills/") + *segment + QStringLiteral("/manifest"), "GET");
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    auto promise = PlatformFutures::started<Result>();
    m_service.sendWithRetry(*request, 1, [promise](PlatformResult<PlatformResponse> reply) {
        if (!reply) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(reply.error()));
            return;
        }
        switch (reply->status) {
        case 200:
            PlatformFutures::fulfil<Result>(promise,
                                            decodeStrict<SkillManifest>(reply->body, &SkillManifest::fromJson));
            return;
        case 404:
            PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::documentNotFound())));
            return;
        case 403:
            PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::featureNotAvailable())));
            return;
        // Takes in successful statuses other than 200 as well: a 204, which has no manifest to
        // read, is a serverError.
        default: PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::serverError())));
        }
    });
    return promise->future();
}

// Joins the context with two of its entries repeated at the top level; they stay inside "context"
// too. With template_id "t1" and note "a" the result is
// {"context":{"note":"a","template_id":"t1"},"marker_map":"","template_id":"t1"}. The marker map
// goes out as the text it is, not as a nested object.
QByteArray SkillCatalog::runRequestBody(const QMap<QString, QString>& context)
{
    QJsonObject contextObject;
    for (auto it = context.begin(); it != context.end(); ++it)
        contextObject.insert(it.key(), it.value());
    QJsonObject body;
    body.insert(QStringLiteral("context"), contextObject);
    body.insert(QStringLiteral("template_id"), context.value(QStringLiteral("template_id")));
    body.insert(QStringLiteral("marker_map"), context.value(QStringLiteral("marker_map")));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QFuture<PlatformResult<QString>> SkillCatalog::runSkill(const QString& slug, const QMap<QString, QString>& context)
{
    using Result = PlatformResult<QString>;
    // Logs the names of the context entries only; their values stay out of the log.
    PlatformDebugLog::write(QStringLiteral(" runSkill: slug=%@ contextKeys=%@"),
                            {slug, QStringList(context.keys()).join(QLatin1Char(','))});
    if (m_service.connectionState().kind != PlatformConnectionState::Kind::connected)
        return PlatformFutures::finished<Result>(std::unexpected(failure(TessaramindError::unknown(
            L10n::f(QStringLiteral("services.tessaramindservice.not_connected_to_tessaramind"))))));
    // The slug is one path segment, so it can never name another endpoint.
    const auto segment = PlatformPath::segment(slug);
    // Built before the segment is checked, with an empty text standing in for a missing one. The
    // resulting ".../skills//run" could still pass as a valid URL, which is why the test below
    // asks for the segment as well as for isValid(). StrictMode makes QUrl reject malformed text
    // where the default mode would try to repair it.
    const QUrl url(m_service.scrivletBaseURL() + QStringLiteral("/skills/") + segment.value_or(QString())
                       + QStringLiteral("/run"),
                   QUrl::StrictMode);
    if (!segment || !url.isValid())
        return PlatformFutures::finished<Result>(std::unexpected(failure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_skill_endpoint"))))));

    PlatformRequest request;
    request.method = "POST";
    request.url = url;
    // One minute, in milliseconds.
    request.timeoutMs = 60000;
    // A run may cost the account tokens: it is never repeated.
    request.idempotent = false;
    request.headers = {{"Content-Type", "application/json"}};
    // Without an account key the run is still sent, just without this header; the decision is then
    // the platform's.
    if (const auto key = m_service.accountKey()) {
        // Present also when empty (a null value would drop the header).
        const QByteArray value = key->isEmpty() ? QByteArray("") : key->toUtf8();
        request.headers.append(qMakePair(QByteArray("X-License-Key"), value));
    }
    request.body = runRequestBody(context);

    auto promise = PlatformFutures::started<Result>();
    m_service.sendOnce(request, [promise](TransportOutcome outcome) {
        // Stays 0 for a TransportFailure of a kind other than failed. Such an outcome passes both
        // branches without returning and reaches the last message, which then names status 0.
        int status = 0;
        if (const auto* failed = std::get_if<TransportFailure>(&outcome)) {
            if (failed->kind == TransportFailure::Kind::failed) {
                qCDebug(lcPlatform) << "skill run failed:" << failed->description;
                PlatformFutures::fulfil<Result>(promise, std::unexpected(failure(TessaramindError::networkError())));
                return;
            }
        } else {
            const auto& reply = std::get<PlatformResponse>(outcome);
            status = reply.status;
            if (status == 200) {
                // The lambda spells out its return type because its returns differ
                // (std::unexpected and QString), and deduction would not compile. Only "markdown"
                // is asked for, and an empty text counts as a result.
                const auto markdown =
                    decodeStrict<QString>(reply.body, [](const QJsonValue& value) -> JsonResult<QString> {
                        if (!value.isObject())
                            return std::unexpected(JsonError{QStringLiteral("SkillResponse: expected an object")});
                        JsonReader r(value, QStringLiteral("SkillResponse"));
                        const QString text = r.string(QStringLiteral("markdown"));
                        if (!r.ok())
                            return std::unexpected(r.error());
                        return text;
                    });
                // Passes on a decoding failure as well as the text, so a 200 with an unreadable
                // body does not reach the status message below.
                PlatformFutures::fulfil<Result>(promise, markdown);
                return;
            }
        }
        // Reached by all HTTP statuses but 200. Unlike the list and the manifest, a 403 or 404
        // gets no error of its own here and shows only as a number in the text.
        PlatformFutures::fulfil<Result>(
            promise,
            std::unexpected(failure(TessaramindError::unknown(
                L10n::f(QStringLiteral("services.tessaramindservice.skill_endpoint_returned"), {qint64(status)})))));
    });
    return promise->future();
}
