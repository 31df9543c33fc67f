#include "documenttargeting.h"

#include "documents/markdowndocument.h"

#include <QUuid>

namespace DocumentTargeting {

std::optional<WorkspaceTab> tabForDocumentID(const QList<WorkspaceTab>& tabs, const QString& documentId)
{
    const QUuid id = QUuid::fromString(documentId.trimmed());
    if (id.isNull())
        return std::nullopt;
    for (const WorkspaceTab& tab : tabs)
        if (tab.document() && tab.document()->id() == id)
            return tab;
    return std::nullopt;
}

} // namespace DocumentTargeting
