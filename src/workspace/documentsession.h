#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"

class WorkspaceTabList;

// The current document of a window between disk and its tab: reading files for tabs,
// saving with the test for changes made on disk by someone else, reloading, and
// recording edits of the text and the title; with the window's dirty, loading and
// conflict flags. It follows the current document's changes and passes them on.
// Failures are announced through failed(), with the text the window shows. Every flag
// change is announced with the new value, also when the value stays the same. Main
// thread only; the tabs must outlive it.
class DocumentSession : public QObject {
    Q_OBJECT
public:
    explicit DocumentSession(const WorkspaceTabList& tabs, QObject* parent = nullptr);

    // The window has edits that were not saved.
    bool isDirty() const { return m_isDirty; }
    void setIsDirty(bool dirty);
    // True while a file is read into a tab.
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // The last save found the file changed on disk and wrote nothing.
    bool externalChangeConflict() const { return m_externalChangeConflict; }
    void setExternalChangeConflict(bool conflict);

    // Follows the tabs' current document from now on instead of the one before.
    void followCurrentDocument();

    // The document of the file at path (made absolute), or none after announcing why
    // (German texts); a missing file also leaves the recent documents.
    std::optional<std::shared_ptr<MarkdownDocument>> readForLoading(const QString& path);
    // The note's document, or none after announcing "Failed to open note: " and why.
    std::optional<std::shared_ptr<MarkdownDocument>> readNote(const VaultNoteRef& ref);
    // Writes the current document atomically as UTF-8 to target, or to its own file
    // without one. Unless forced, a save to its own file first checks that the file
    // still holds the text last read or written; when it does not (other text, not
    // readable as UTF-8, not a regular file any more) nothing is written and
    // externalChangeConflict is set. A missing file is simply written again. A
    // template-bound document gets its "template_id" and meta block first. Whether the
    // document was written; a failure leaves it modified.
    bool save(const std::optional<QString>& target, bool forceOverwrite);
    // Replaces the current document's text with its file's, now clean. Whether it did.
    bool reloadFromDisk();
    // The editor's text: stored, the document modified, the window dirty.
    void updateContent(const QString& text);
    // Renames the current document in memory; the file is not touched.
    void updateTitle(const QString& title);

signals:
    void isDirtyChanged(bool dirty);
    void isLoadingChanged(bool loading);
    void externalChangeConflictChanged(bool conflict);
    void failed(const QString& message);
    // Of the followed document: any published field changed; its text changed; its
    // title or its file changed.
    void documentStateChanged();
    void contentChanged();
    void nameChanged();

private:
    static bool diskCopyDiffers(const MarkdownDocument& document, const QString& path);
    static void bindTemplateBeforeSave(MarkdownDocument& document);
    bool isCurrent(const MarkdownDocument* document) const;

    const WorkspaceTabList& m_tabs;
    bool m_isDirty = false;
    bool m_isLoading = false;
    bool m_externalChangeConflict = false;
    // Holds the connections to the followed document.
    std::unique_ptr<QObject> m_following;
};
