#pragma once

#include <QUuid>
#include <memory>
#include <optional>

#include "textrange.h"
#include "vaultnoteref.h"

class MarkdownDocument;

// One open tab of a workspace window. Copying a tab copies its fields; the copy refers
// to the same document object.
class WorkspaceTab {
public:
    // document must not be null.
    WorkspaceTab(const QUuid& id, const std::optional<VaultNoteRef>& noteRef,
                 std::shared_ptr<MarkdownDocument> document, bool isPinned = false, double scrollY = 0,
                 const std::optional<TextRange>& selectedRange = std::nullopt);

    // Identity, fixed at creation.
    const QUuid& id() const { return m_id; }

    const std::optional<VaultNoteRef>& noteRef() const { return m_noteRef; }
    void setNoteRef(const std::optional<VaultNoteRef>& noteRef) { m_noteRef = noteRef; }
    const std::shared_ptr<MarkdownDocument>& document() const { return m_document; }
    void setDocument(std::shared_ptr<MarkdownDocument> document);
    bool isPinned() const { return m_isPinned; }
    void setIsPinned(bool isPinned) { m_isPinned = isPinned; }
    double scrollY() const { return m_scrollY; } // vertical scroll offset, points
    void setScrollY(double scrollY) { m_scrollY = scrollY; }
    const std::optional<TextRange>& selectedRange() const { return m_selectedRange; }
    void setSelectedRange(const std::optional<TextRange>& range) { m_selectedRange = range; }

    // The file being read for this tab, which it is to show once the file is in: the tab
    // stands in front for it meanwhile, and what is typed into it waits for it. None for
    // a tab that shows its document.
    const std::optional<QString>& openingFile() const { return m_openingFile; }
    void setOpeningFile(const std::optional<QString>& path) { m_openingFile = path; }

    // A tab that may be reused instead of opening another: its document has no file,
    // holds nothing but white space and line breaks, and is not modified; and it waits
    // for no file.
    bool isEmptyUntitled() const;

    // Tabs are equal exactly when their ids are.
    bool operator==(const WorkspaceTab& other) const { return m_id == other.m_id; }

private:
    QUuid m_id;
    std::optional<VaultNoteRef> m_noteRef;
    std::shared_ptr<MarkdownDocument> m_document;
    bool m_isPinned = false;
    double m_scrollY = 0;
    std::optional<TextRange> m_selectedRange;
    std::optional<QString> m_openingFile;
};
