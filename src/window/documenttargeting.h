#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "documents/workspacetab.h"

// Which tab of a window a message about one document concerns (a cloud sync conflict
// names the local document by its id as UUID text). A window that holds no tab with
// that document shows nothing about it, and an answer is applied to that tab, never to
// whatever document happens to be current.
namespace DocumentTargeting {

// The open tab whose document has the id (UUID text in any letter case, with or
// without braces); none when no tab holds it or the text is no UUID.
std::optional<WorkspaceTab> tabForDocumentID(const QList<WorkspaceTab>& tabs, const QString& documentId);

} // namespace DocumentTargeting
