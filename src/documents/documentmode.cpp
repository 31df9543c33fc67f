/*
 * Names the document modes and picks one for a file: forPath() cuts out the extension and
 * forExtension() decides, with plain text for whatever it does not know.
 */
#include "documentmode.h"

#include "filename.h"

QString rawValue(DocumentMode mode)
{
    switch (mode) {
    case DocumentMode::markdown: return QStringLiteral("markdown");
    case DocumentMode::plainText: return QStringLiteral("plainText");
    case DocumentMode::json: return QStringLiteral("json");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

template <>
const QList<DocumentMode>& allCases<DocumentMode>()
{
    // Nothing ties this list to the enum, so a new mode must be added here too.
    static const QList<DocumentMode> cases = {DocumentMode::markdown, DocumentMode::plainText, DocumentMode::json};
    return cases;
}

namespace DocumentModes {

DocumentMode forExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    if (lower == u"md" || lower == u"markdown")
        return DocumentMode::markdown;
    if (lower == u"json" || lower == u"jsonc" || lower == u"json5")
        return DocumentMode::json;
    return DocumentMode::plainText;
}

DocumentMode forPath(QStringView path)
{
    return forExtension(FileName::extension(path));
}

} // namespace DocumentModes
