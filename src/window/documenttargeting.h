#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "documents/workspacetab.h"

class MarkdownDocument;

// Which document of a window a message about one document concerns (a cloud sync
// conflict names the local document by its id as UUID text). A window that holds no tab
// with that document shows nothing about it, and an answer is applied to that tab,
// never to whatever document happens to be current. The ids are read as UUIDs: any
// letter case, with or without braces.
namespace DocumentTargeting {

// The document has the id; false for no document and for a text that is no UUID.
bool isDocument(const std::shared_ptr<MarkdownDocument>& document, const QString& documentId);

// The open tab whose document has the id; none when no tab holds it or the text is no
// UUID.
std::optional<WorkspaceTab> tabForDocumentID(const QList<WorkspaceTab>& tabs, const QString& documentId);

} // namespace DocumentTargeting
