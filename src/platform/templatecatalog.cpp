/*
 * Fetches the template catalogue, previews and definitions, and remembers the first two. Two lists
 * are kept apart: the cached one holds only an unsearched catalogue, while the published one,
 * announced by templateCatalogChanged, is the latest result, searched or not. A catalogue is
 * decoded right in the reply handler; preview and definition bodies go to a pool thread and come
 * back through Futures::then. The handlers hold the catalog through a QPointer, as it may be
 * deleted while a request is under way, and test it before they touch its members.
 */
#include "templatecatalog.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/futures.h"

#include "platformfutures.h"
#include "platformpath.h"
#include "settings/l10n.h"
#include "templatecatalogdecoding.h"
#include "tessaramindservice.h"

namespace {

// The failure a catalogue or preview reply stands for, or nothing for a 200. A 404
// counts as a missing document only where the caller names one.
std::optional<PlatformFailure> replyFailure(const PlatformResult<PlatformResponse>& reply, bool notFoundIsDocument)
{
    // The order counts: 404 and 403 have to be picked out before the general test for anything but
    // 200. With notFoundIsDocument false, as for the catalogue, a 404 falls through to
    // serverError.
    if (!reply)
        return reply.error();
    if (notFoundIsDocument && reply->status == 404)
        return PlatformFailure(TessaramindError::documentNotFound());
    if (reply->status == 403)
        return PlatformFailure(TessaramindError::fromErrorBody(reply->body, TessaramindError::featureNotAvailable()));
    if (reply->status != 200)
        return PlatformFailure(TessaramindError::serverError());
    return std::nullopt;
}

// The answer for a caller whose reply came in after the catalog was deleted, so that the future
// still finishes.
TessaramindError cancelled()
{
    return TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.template_request_cancelled")));
}

// Decodes a preview or definition body on a pool thread: a long template text must not
// hold up the window. The interface language is read here, on the main thread.
QFuture<PlatformResult<RemoteTemplatePreview>> decodedOffMainThread(const QByteArray& body, const QString& templateID,
                                                                    bool definition)
{
    const QString prefix = L10n::preferredPrefix();
    // The captures are copies because the work goes on after this function has returned.
    // QByteArray and QString share their data, so copying a long body is cheap.
    return QtConcurrent::run([body, templateID, prefix, definition] {
        return definition ? TemplateCatalogDecoding::decodeDefinition(body, templateID, prefix)
                          : TemplateCatalogDecoding::decodePreview(body, templateID, prefix);
    });
}

} // namespace

TemplateCatalog::TemplateCatalog(TessaramindService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

TemplateCatalog& TemplateCatalog::shared()
{
    // The shared service is the QObject parent and deletes the catalog with itself, so the
    // reference is good only as long as the service lives.
    static TemplateCatalog* catalog = new TemplateCatalog(TessaramindService::shared(), &TessaramindService::shared());
    return *catalog;
}

TessaramindError TemplateCatalog::invalidEndpoint()
{
    return TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_template_endpoint")));
}

void TemplateCatalog::publish(const QList<RemoteTemplateCatalogItem>& list)
{
    // A refresh that brings the same list emits nothing, which spares listeners a needless
    // rebuild.
    if (m_templateCatalog == list)
        return;
    // Stored before the signal goes out, so that a slot reading the catalogue sees the new list.
    m_templateCatalog = list;
    emit templateCatalogChanged();
}

QFuture<PlatformResult<QList<RemoteTemplateCatalogItem>>>
TemplateCatalog::fetchTemplateCatalog(const std::optional<QString>& query, bool forceRefresh)
{
    using Result = PlatformResult<QList<RemoteTemplateCatalogItem>>;
    // No query and an empty query both mean the whole catalogue; only a text such as "memo" makes
    // a search.
    const bool unsearched = !query || query->isEmpty();
    // An empty cached list counts as no cache, so a catalogue that came back empty is asked for
    // again on the next call.
    if (!forceRefresh && unsearched && !m_cachedTemplateCatalog.isEmpty()) {
        // Puts the whole list back after a search: if "memo" had published 3 of 40 templates, a
        // call without a query publishes the 40 again without a request.
        publish(m_cachedTemplateCatalog);
        return PlatformFutures::finished<Result>(m_cachedTemplateCatalog);
    }
    const QString search = TemplateCatalogDecoding::nilIfEmpty(query).value_or(QString());
    auto request = m_service.makeQuillmereRequest(QStringLiteral("/templates/catalog"), "GET",
                                                  {{QStringLiteral("search"), search}});
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    auto promise = PlatformFutures::started<Result>();
    QPointer<TemplateCatalog> self(this);
    // The flag is captured in place of the query, which is only a reference and may be gone when
    // the reply arrives.
    m_service.sendWithRetry(*request, 2, [self, promise, unsearched](PlatformResult<PlatformResponse> reply) {
        if (const auto failure = replyFailure(reply, false)) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(*failure));
            return;
        }
        const Result decoded = TemplateCatalogDecoding::decodeCatalog(reply->body, L10n::preferredPrefix());
        // A body that fails to decode leaves the cached and the published list as they were. If
        // the catalog is gone, the caller still gets the decoded list; only the storing is
        // skipped.
        if (decoded && self) {
            // A search result must stay out of the cache, or a later call without a query would
            // take the few matches for the whole catalogue.
            if (unsearched)
                self->m_cachedTemplateCatalog = *decoded;
            self->publish(*decoded);
        }
        PlatformFutures::fulfil<Result>(promise, decoded);
    });
    return promise->future();
}

QFuture<PlatformResult<RemoteTemplatePreview>> TemplateCatalog::fetchTemplatePreview(const QString& templateID,
                                                                                     bool forceRefresh)
{
    using Result = PlatformResult<RemoteTemplatePreview>;
    // forceRefresh skips only the lookup; the new preview still replaces the cached one.
    if (!forceRefresh) {
        const auto cached = m_templatePreviewCache.constFind(templateID);
        if (cached != m_templatePreviewCache.constEnd())
            return PlatformFutures::finished<Result>(*cached);
    }
    const auto segment = PlatformPath::segment(templateID);
    if (!segment)
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure(invalidEndpoint())));
    auto request =
        m_service.makeQuillmereRequest(QStringLiteral("/templates/") + *segment + QStringLiteral("/preview"), "GET");
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    // Has to be set before the request is sent. Preview and definition carry whole template texts
    // and get this limit of their own; the catalogue request does not set one.
    request->maxResponseBytes = maxTemplateBodyBytes;
    auto promise = PlatformFutures::started<Result>();
    QPointer<TemplateCatalog> self(this);
    m_service.sendWithRetry(*request, 1, [self, promise, templateID](PlatformResult<PlatformResponse> reply) {
        if (const auto failure = replyFailure(reply, true)) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(*failure));
            return;
        }
        // Tested before decoding starts, because the catalog is needed as the context object of
        // the continuation.
        if (!self) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(PlatformFailure(cancelled())));
            return;
        }
        Futures::then(decodedOffMainThread(reply->body, templateID, false), self.data(),
                      [self, promise, templateID](const Result& decoded) {
                          // Tested a second time, since the catalog may have been deleted during
                          // decoding. Only a decoded preview is stored, so after a failure the
                          // next call asks the platform again.
                          if (decoded && self)
                              self->m_templatePreviewCache.insert(templateID, *decoded);
                          PlatformFutures::fulfil<Result>(promise, decoded);
                      });
    });
    return promise->future();
}

// Gives the same record type as a preview, but decodes the body as a definition and neither reads
// nor fills the preview cache: a call with a usable id goes to the platform.
QFuture<PlatformResult<RemoteTemplatePreview>> TemplateCatalog::fetchTemplateDefinition(const QString& templateID)
{
    using Result = PlatformResult<RemoteTemplatePreview>;
    const auto segment = PlatformPath::segment(templateID);
    if (!segment)
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure(invalidEndpoint())));
    auto request = m_service.makeQuillmereRequest(QStringLiteral("/templates/") + *segment, "GET");
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    request->maxResponseBytes = maxTemplateBodyBytes;
    auto promise = PlatformFutures::started<Result>();
    QPointer<TemplateCatalog> self(this);
    m_service.sendWithRetry(*request, 1, [self, promise, templateID](PlatformResult<PlatformResponse> reply) {
        if (!reply) {
            PlatformFutures::fulfil<Result>(promise, std::unexpected(reply.error()));
            return;
        }
        // Sorts the statuses itself and does not use replyFailure: here a 403 is
        // featureNotAvailable whatever its body says, while for a preview the body is consulted.
        switch (reply->status) {
        case 200:
            if (!self) {
                PlatformFutures::fulfil<Result>(promise, std::unexpected(PlatformFailure(cancelled())));
                return;
            }
            // Nothing is stored, so the continuation needs only the promise; the catalog serves
            // just as its context.
            Futures::then(decodedOffMainThread(reply->body, templateID, true), self.data(),
                          [promise](const Result& decoded) { PlatformFutures::fulfil<Result>(promise, decoded); });
            return;
        case 404:
            PlatformFutures::fulfil<Result>(promise,
                                            std::unexpected(PlatformFailure(TessaramindError::documentNotFound())));
            return;
        case 403:
            PlatformFutures::fulfil<Result>(promise,
                                            std::unexpected(PlatformFailure(TessaramindError::featureNotAvailable())));
            return;
        default:
            PlatformFutures::fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
        }
    });
    return promise->future();
}
