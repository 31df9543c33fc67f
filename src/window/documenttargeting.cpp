/*
 * Matches a document id given as text against documents and open tabs, with both lookups going
 * through one comparison.
 */
#include "documenttargeting.h"

#include "documents/markdowndocument.h"

#include <QUuid>

namespace DocumentTargeting {

namespace {

QUuid idOf(const QString& documentId)
{
    return QUuid::fromString(documentId.trimmed());
}

bool hasID(const std::shared_ptr<MarkdownDocument>& document, const QUuid& id)
{
    // Text that is no UUID parses to a null id. Refusing null here keeps it from matching a
    // document whose own id is null.
    return document && !id.isNull() && document->id() == id;
}

} // namespace

bool isDocument(const std::shared_ptr<MarkdownDocument>& document, const QString& documentId)
{
    return hasID(document, idOf(documentId));
}

std::optional<WorkspaceTab> tabForDocumentID(const QList<WorkspaceTab>& tabs, const QString& documentId)
{
    const QUuid id = idOf(documentId);
    for (const WorkspaceTab& tab : tabs)
        if (hasID(tab.document(), id))
            return tab;
    return std::nullopt;
}

} // namespace DocumentTargeting
