/*
 * Holds the parts of a tab that need the document's full type or a check, above all the test
 * whether a tab may be reused.
 */
#include "workspacetab.h"

#include "foundation/textrules.h"
#include "markdowndocument.h"

namespace {

// True for an empty text as well.
bool holdsOnlyWhitespaceAndLineBreaks(QStringView text)
{
    // Both sets lie in the Basic Multilingual Plane, so any surrogate is something else.
    for (const QChar c : text)
        if (c.isSurrogate() || !TextRules::isWhitespaceOrLineBreak(c.unicode()))
            return false;
    return true;
}

} // namespace

WorkspaceTab::WorkspaceTab(const QUuid& id, const std::optional<VaultNoteRef>& noteRef,
                           std::shared_ptr<MarkdownDocument> document, bool isPinned, double scrollY,
                           const std::optional<TextRange>& selectedRange)
    : m_id(id)
    , m_noteRef(noteRef)
    , m_document(std::move(document))
    , m_isPinned(isPinned)
    , m_scrollY(scrollY)
    , m_selectedRange(selectedRange)
{
    // Checks the member, since the parameter has been moved from by now.
    Q_ASSERT(m_document);
}

void WorkspaceTab::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    Q_ASSERT(document);
    // Only the document changes: the note reference, scroll offset and selection keep their old
    // values until their own setters are called.
    m_document = std::move(document);
}

bool WorkspaceTab::isEmptyUntitled() const
{
    if (!m_document || m_openingFile)
        return false;
    // The file test comes first, so a document with a file is never scanned.
    return !m_document->fileURL() && holdsOnlyWhitespaceAndLineBreaks(m_document->content())
        && !m_document->isModified();
}
