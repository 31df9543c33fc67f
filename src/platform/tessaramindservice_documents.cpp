// The document upload and autocomplete operations of TessaramindService.
#include <QPointer>

#include "documents/markdowndocument.h"
#include "foundation/commandbus.h"
#include "platformfutures.h"
#include "platformjson.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "tessaramindservice.h"

using PlatformFutures::fulfil;

// Runs its checks in order, key first and then body, and a failure in either returns an already
// finished future without sending anything. The body is built during the call and the reply
// callback holds only the promise, so neither the document nor later edits to it matter once this
// returns.
QFuture<PlatformResult<SyncResult>> TessaramindService::uploadDocument(const MarkdownDocument& document)
{
    using Result = PlatformResult<SyncResult>;
    const auto key = readAccountKey();
    if (!key)
        return PlatformFutures::finished<Result>(
            std::unexpected(PlatformFailure(TessaramindError::notAuthenticated())));
    const auto body = DocumentUpload::requestBody(document).toJson();
    if (!body)
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure::decoding(
            L10n::f(QStringLiteral("services.tessaramindservice.document_not_writable_as_json")))));
    // This frame carries just the content type and the account key, not the version, platform and
    // architecture headers that makeQuillmereRequest adds.
    PlatformRequest request = makeBareRequest(QStringLiteral("/sync/upload"), "POST", *key, *body);
    // The platform keys an upload by the document's id: sending it again stores the same
    // version once.
    request.idempotent = true;
    auto promise = PlatformFutures::started<Result>();
    // Two retries allow three sends, with waits of 300 ms and then 600 ms between them. The status
    // is not judged here: a 409 conflict, or a 503 that outlasted the retries, goes to readReply
    // with its body just as a 200 does.
    sendWithRetry(request, 2, [promise](PlatformResult<PlatformResponse> result) {
        if (!result)
            fulfil<Result>(promise, std::unexpected(result.error()));
        else
            fulfil<Result>(promise, DocumentUpload::readReply(result->status, result->body));
    });
    return promise->future();
}

// The account test looks at the published user, not at the stored key. A key alone is therefore
// not enough: the answer stays false until connect() has published a user, and disconnect() turns
// it false again.
bool TessaramindService::canUseAutocomplete() const
{
    return AppSettings::shared().enableAutocomplete() && m_connection->user().has_value();
}

// Maps each reply status to one outcome of the future: 200 and 503 give a value, the other
// statuses an error. Every branch of the callback must fulfil the promise exactly once and then
// leave, or the caller would wait for ever.
QFuture<PlatformResult<AutocompleteReply>> TessaramindService::getAutocompleteSuggestions(const QString& contextBefore,
                                                                                          const QString& contextAfter,
                                                                                          const QString& language,
                                                                                          const QString& tone)
{
    using Result = PlatformResult<AutocompleteReply>;
    // Tested before the key, so with the switch off the caller gets featureNotAvailable even when
    // no key is stored either.
    if (!canUseAutocomplete())
        return PlatformFutures::finished<Result>(
            std::unexpected(PlatformFailure(TessaramindError::featureNotAvailable())));
    const auto key = readAccountKey();
    if (!key)
        return PlatformFutures::finished<Result>(
            std::unexpected(PlatformFailure(TessaramindError::notAuthenticated())));
    const auto body = AutocompleteWire::requestBody(contextBefore, contextAfter, language, tone).toJson();
    if (!body)
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure::decoding(
            L10n::f(QStringLiteral("services.tessaramindservice.request_not_writable_as_json")))));
    PlatformRequest request = makeBareRequest(QStringLiteral("/autocomplete"), "POST", *key, *body);
    // Asking again changes nothing on the platform.
    request.idempotent = true;
    auto promise = PlatformFutures::started<Result>();
    // The callback can run after the client is gone. The guarded pointer lets it still finish the
    // promise while skipping the work that needs the client's members.
    QPointer<TessaramindService> self(this);
    // One retry means that a 429, 500 or 503 reaches the switch only when it is the final reply. A
    // 503 followed 300 ms later by a 200 gives suggestions and posts no fallback notice.
    sendWithRetry(request, 1, [self, promise](PlatformResult<PlatformResponse> result) {
        if (!result) {
            fulfil<Result>(promise, std::unexpected(result.error()));
            return;
        }
        switch (result->status) {
        case 200: {
            const auto parsed = PlatformJson::parseConverted(result->body);
            // Two failures share this branch: text that does not parse, and valid JSON that is not
            // an object, such as a bare array. Only the first has an error to read, so the message
            // is chosen by testing parsed again.
            if (!parsed || !parsed->isObject()) {
                fulfil<Result>(promise,
                               std::unexpected(PlatformFailure::decoding(
                                   parsed ? L10n::f(QStringLiteral("services.tessaramindservice.reply_not_an_object"))
                                          : parsed.error().message)));
                return;
            }
            JsonReader r(*parsed, QStringLiteral("AutocompleteResponse"));
            const QJsonArray suggestions = r.array(QStringLiteral("suggestions"));
            const QuotaInfo quota = r.record<QuotaInfo>(QStringLiteral("quota"), &QuotaInfo::fromJson);
            // Both reads above record their failure in the reader, so one test covers a bad list
            // and a bad quota. Neither value may be used before it.
            if (!r.ok()) {
                fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(r.error().message)));
                return;
            }
            const auto decoded =
                Json::decodeArray<AutocompleteSuggestion>(QJsonValue(suggestions), &AutocompleteSuggestion::fromJson);
            // A list that does not decode fails the whole reply. This returns before the quota is
            // touched, so the body's quota is not published from a rejected reply.
            if (!decoded) {
                fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(decoded.error().message)));
                return;
            }
            if (self) {
                // The merge takes the quota held now, at the reply, not the one from when the
                // request was made. It is published before the promise is fulfilled, so a caller
                // continuing from the future already finds the new figures.
                self->m_connection->setQuota(AutocompleteWire::mergeQuota(quota, self->m_connection->quota()));
                // Replies in quick succession share one refresh: with replies at 0, 0.5 and 1 s,
                // and no refresh shortly before, connect() runs once at 2.5 s.
                self->scheduleQuotaRefresh();
            }
            fulfil<Result>(promise, AutocompleteReply{*decoded, std::nullopt});
            return;
        }
        case 403:
            fulfil<Result>(promise,
                           std::unexpected(PlatformFailure(TessaramindError::fromErrorBody(
                               result->body, TessaramindError::featureNotAvailable()))));
            return;
        case 429: fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::rateLimited()))); return;
        // To the caller this is a success with an empty list. The reason in the second field is
        // what tells it from a 200 without suggestions, where that field is nullopt.
        case 503: {
            const QString reason = AutocompleteWire::fallbackReason(result->body);
            CommandBus::shared().post(QString::fromLatin1(AutocompleteWire::fallbackNotification), nullptr,
                                      {{QStringLiteral("reason"), reason}});
            fulfil<Result>(promise, AutocompleteReply{{}, reason});
            return;
        }
        default: fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
        }
    });
    return promise->future();
}
