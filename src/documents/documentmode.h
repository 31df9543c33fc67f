#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "foundation/rawvalue.h"

// How a document's text is treated: as Markdown, plain text or JSON.
enum class DocumentMode { markdown, plainText, json };

QString rawValue(DocumentMode mode); // "markdown", "plainText", "json"
template <>
const QList<DocumentMode>& allCases<DocumentMode>();

namespace DocumentModes {

// The mode of a file with this extension, compared in lower case: "md" and "markdown"
// give markdown; "json", "jsonc" and "json5" give json; any other, and none, plainText.
DocumentMode forExtension(QStringView extension);
// The same for the extension of a path's last component.
DocumentMode forPath(QStringView path);

} // namespace DocumentModes
