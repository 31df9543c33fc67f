#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "platformfailure.h"
#include "remotetemplaterecords.h"

class TessaramindService;

// The platform's template catalogue, the preview of one template and a template's full
// definition, read through the platform client. The catalogue fetched without a search
// and every fetched preview stay in memory for the client's lifetime, so reopening the
// gallery or selecting an entry again sends nothing. Main thread only; results arrive
// as finished futures on the main thread.
class TemplateCatalog : public QObject {
    Q_OBJECT
public:
    explicit TemplateCatalog(TessaramindService& service, QObject* parent = nullptr);

    // The catalogue of the program's client (TessaramindService::shared()).
    static TemplateCatalog& shared();

    // The list last fetched, searched or served from the cache.
    QList<RemoteTemplateCatalogItem> templateCatalog() const { return m_templateCatalog; }

    // GET "/templates/catalog" (2 retries), in the platform's order. Without a search (no
    // query, or one with no characters) and without forceRefresh, a non-empty cached
    // catalogue is published and returned and nothing is sent. The query is sent trimmed
    // as "search", left out when that is empty. Only a fetch without a search fills the
    // cache; every successful call publishes its list. 403 gives the platform's message,
    // else featureNotAvailable; other statuses but 200 serverError.
    QFuture<PlatformResult<QList<RemoteTemplateCatalogItem>>> fetchTemplateCatalog(const std::optional<QString>& query,
                                                                                   bool forceRefresh = false);
    // GET "/templates/<id>/preview" (1 retry), cached by the id as given. 404
    // documentNotFound; 403 as for the catalogue; other statuses but 200 serverError.
    QFuture<PlatformResult<RemoteTemplatePreview>> fetchTemplatePreview(const QString& templateID,
                                                                        bool forceRefresh = false);
    // GET "/templates/<id>" (1 retry), never cached. 404 documentNotFound, 403
    // featureNotAvailable (body not read), other statuses but 200 serverError.
    QFuture<PlatformResult<RemoteTemplatePreview>> fetchTemplateDefinition(const QString& templateID);

    // The largest preview or definition body taken. A template is a page of Markdown; a
    // longer reply is refused unread, and the rest is decoded off the main thread.
    static constexpr qint64 maxTemplateBodyBytes = 2 * 1024 * 1024;

    // The error of a template id that cannot be one segment of the request's path ("",
    // "." or ".."); nothing is sent for it.
    static TessaramindError invalidEndpoint();

signals:
    void templateCatalogChanged();

private:
    void publish(const QList<RemoteTemplateCatalogItem>& list);

    TessaramindService& m_service;
    QList<RemoteTemplateCatalogItem> m_templateCatalog;
    QList<RemoteTemplateCatalogItem> m_cachedTemplateCatalog;
    QHash<QString, RemoteTemplatePreview> m_templatePreviewCache;
};
