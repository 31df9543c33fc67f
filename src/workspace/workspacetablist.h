#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"
#include "documents/workspacetab.h"

// The tabs of one window: the open tabs in their order, the active tab and the current
// document, which change together here and nowhere else. A tab that is not pinned is a
// preview, which the next note opened as a preview replaces; an empty untitled tab is
// taken over by the first file shown. Reads and writes no file. Every change is
// announced with the new value, also when the value stays the same. Main thread only.
class WorkspaceTabList : public QObject {
    Q_OBJECT
public:
    // One pinned tab holding a new, empty untitled document.
    explicit WorkspaceTabList(QObject* parent = nullptr);

    // "Untitled" in the interface language, and a new clean document of that title.
    static QString untitledTitle();
    static std::shared_ptr<MarkdownDocument> makeUntitledDocument();

    const std::shared_ptr<MarkdownDocument>& document() const { return m_document; }
    const QList<WorkspaceTab>& tabs() const { return m_tabs; }
    const std::optional<QUuid>& activeTabID() const { return m_activeTabID; }
    std::optional<WorkspaceTab> activeTab() const;
    // The position of the tab with this id, or of the first tab showing the note; -1
    // for none.
    qsizetype indexOf(const QUuid& id) const;
    qsizetype indexShowingNote(const QString& noteId) const;
    // The first tab whose document's file is the file at path, by whatever spelling
    // (a folder opened through a link, a link to the file); -1 for none.
    qsizetype indexShowingFile(const QString& path) const;
    // The tab showing the note: by its id, else by its file. A tab of the id whose file
    // is another one that is still there (the original of a copied note) is not it.
    qsizetype indexShowingNoteOrFile(const VaultNoteRef& ref) const;
    // The current document and those of the tabs, each once, the current one first.
    QList<std::shared_ptr<MarkdownDocument>> documents() const;
    // The note ids of the tabs whose documents have unsaved edits.
    QSet<QString> modifiedNoteIDs() const;
    // The first of notes without a tab, else the first whose tab is not excluded.
    std::optional<VaultNoteRef> nextUnopenedNote(const QList<VaultNoteRef>& notes, const QSet<QUuid>& excluding) const;

    void setTabs(const QList<WorkspaceTab>& tabs);
    void setActiveTabID(const std::optional<QUuid>& id);
    void setDocument(std::shared_ptr<MarkdownDocument> document);

    // Replaces the tab with the same id by tab, which keeps the document it shows.
    // Nothing for a tab that is not open.
    void updateTab(const WorkspaceTab& tab);
    // Makes the tab with this id, one of tabs, active with its document.
    void show(const QList<WorkspaceTab>& tabs, const QUuid& id);
    // Shows the document in the tab that shows it already (same note id, else the same
    // file), else in an empty untitled tab when the document has a file,
    // else in a new pinned tab at the end. The tab that shows it keeps its own document
    // while that holds unsaved edits, and its note when none is named.
    void showDocument(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref);
    // Puts a tab in front for a file that is being read (WorkspaceTab::openingFile): the
    // active tab when it is an empty untitled one and `reuseEmpty`, else a new pinned tab
    // at the end with an empty untitled document. Its id.
    QUuid showOpening(const QString& path, bool reuseEmpty);
    // The file read for the tab with this id, which still waits for it, goes into it (with
    // its note): the tab no longer waits, and stays where it is, in front or not. False
    // when no such tab waits (it was closed meanwhile).
    bool fillOpening(const QUuid& id, std::shared_ptr<MarkdownDocument> document,
                     const std::optional<VaultNoteRef>& ref);
    // The tab with this id waits for its file no longer (it could not be read).
    void endOpening(const QUuid& id);
    // showDocument without bringing the tab to the front: the tab that shows the file or
    // note already takes the document (unless it holds unsaved edits); none, when no tab
    // shows it. Whether a tab showed it.
    bool showDocumentWhereShown(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref);
    // Shows the document in a new pinned tab at the end.
    void showInNewTab(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref);
    // Shows the note, read into document: in the tab that shows it already, by its id
    // or its file (pinning it when pinned, and giving it the note), which keeps its own
    // document; in the unpinned, unmodified active
    // tab when not pinned; else in a new tab.
    void showNote(const VaultNoteRef& ref, std::shared_ptr<MarkdownDocument> document, bool pinned);
    // Removes the tab. When it was active the leftmost remaining tab becomes active; when
    // none is left, a new untitled tab when asked to, else no active tab (the closed
    // document stays current). Whether the current document changed.
    bool close(const WorkspaceTab& tab, bool createReplacementIfEmpty);
    // Appends a pinned tab for the note without activating it; its id.
    QUuid appendNoteTab(const VaultNoteRef& ref, std::shared_ptr<MarkdownDocument> document);
    // Pins the active tab when it is a preview.
    void pinActiveTab();
    // Puts the current document back into the active tab when that shows another one.
    void keepCurrentDocumentInActiveTab();
    // Gives each tab with a note the note that moved returns for it, if any; announced
    // once when a tab changed.
    void moveNotes(const std::function<std::optional<VaultNoteRef>(const WorkspaceTab&)>& moved);
    // Gives the clean untitled documents without a file the title in the current
    // interface language.
    void retitleUntitledDocuments();

signals:
    void documentChanged(const std::shared_ptr<MarkdownDocument>& document);
    void openTabsChanged(const QList<WorkspaceTab>& tabs);
    void activeTabIDChanged(const std::optional<QUuid>& id);
    // A tab was brought to the front (opened, chosen, or chosen again while in front).
    void tabShown(const QUuid& id);

private:
    // The tab that shows the document's note or file (showDocument's rule); -1 for none.
    qsizetype indexShowing(const MarkdownDocument& document, const std::optional<VaultNoteRef>& ref) const;
    // Gives the tab that shows it the document read again, unless the tab holds unsaved
    // edits, and the note when one is named; whether the document took the tab's place.
    static bool takeInto(WorkspaceTab& tab, const std::shared_ptr<MarkdownDocument>& document,
                         const std::optional<VaultNoteRef>& ref);

    std::shared_ptr<MarkdownDocument> m_document;
    QList<WorkspaceTab> m_tabs;
    std::optional<QUuid> m_activeTabID;
};
