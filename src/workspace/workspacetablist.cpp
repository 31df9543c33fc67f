/*
 * Keeps a window's tab list, active tab id and current document in step. The operations work on a
 * copy of the list, which setTabs then stores and announces, and show() updates all three fields
 * in a fixed order to bring a tab to the front. Lookups by note id and by file decide whether an
 * incoming document goes into an open tab or a new one. Tabs and the current document share
 * document objects, so an edit made through one is seen through the other. Signals go out between
 * the steps, so a slot can run while a later field still has its former value.
 */
#include "workspacetablist.h"

#include <QFileInfo>

#include "foundation/timestamp.h"
#include "pathform.h"
#include "settings/l10n.h"

namespace {

// What "Untitled" reads in each interface language.
bool isUntitledTitle(const QString& title)
{
    // A document keeps the title it was made with when the language changes, so titles of other
    // languages must be recognised too. The match is exact, including case.
    static const QStringList titles = {QStringLiteral("Unbenannt"),    QStringLiteral("Untitled"),
                                       QStringLiteral("Sans titre"),   QStringLiteral("Sin título"),
                                       QStringLiteral("Senza titolo"), QStringLiteral("Без названия")};
    return titles.contains(title);
}

// Whether the tab's document is another file than the one at path, one that is still
// there: a copied note keeps the id of its front matter, so a tab of the same id may
// show the original while the copy is opened. (A note renamed behind the window's back
// leaves no file under its old name, and its tab is the note's.)
bool showsAnotherFile(const WorkspaceTab& tab, const std::optional<QString>& path)
{
    const std::optional<QString>& shown = tab.document()->fileURL();
    // False when either side has no file. With the tab on a.md and b.md asked for, the answer is
    // true while a.md exists and false once it is gone, which lets the tab be reused for the
    // renamed note.
    return shown && path && QFileInfo::exists(*shown) && !PathForm::sameFile(*shown, *path);
}

} // namespace

WorkspaceTabList::WorkspaceTabList(QObject* parent)
    : QObject(parent)
    , m_document(makeUntitledDocument())
{
    // The tab shares m_document instead of getting a document of its own, so the active tab and
    // the current document agree from the start. The fields are set directly because nothing can
    // be connected to the signals yet.
    m_tabs.append(WorkspaceTab(QUuid::createUuid(), std::nullopt, m_document, true));
    m_activeTabID = m_tabs.first().id();
}

QString WorkspaceTabList::untitledTitle()
{
    return L10n::f(QStringLiteral("workspace.untitled_document"));
}

std::shared_ptr<MarkdownDocument> WorkspaceTabList::makeUntitledDocument()
{
    return std::make_shared<MarkdownDocument>(untitledTitle(), QString(), Timestamp::now());
}

// --- Reading

std::optional<WorkspaceTab> WorkspaceTabList::activeTab() const
{
    if (!m_activeTabID)
        return std::nullopt;
    // The id can briefly name no tab: close() announces the shortened list before it changes the
    // active id. A slot that asks in between gets nothing.
    const qsizetype index = indexOf(*m_activeTabID);
    if (index < 0)
        return std::nullopt;
    return m_tabs[index];
}

qsizetype WorkspaceTabList::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].id() == id)
            return i;
    }
    return -1;
}

qsizetype WorkspaceTabList::indexShowingNote(const QString& noteId) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const auto& ref = m_tabs[i].noteRef();
        if (ref && ref->noteId == noteId)
            return i;
    }
    return -1;
}

qsizetype WorkspaceTabList::indexShowingFile(const QString& path) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const std::optional<QString>& file = m_tabs[i].document()->fileURL();
        if (file && PathForm::sameFile(*file, path))
            return i;
    }
    return -1;
}

qsizetype WorkspaceTabList::indexShowingNoteOrFile(const VaultNoteRef& ref) const
{
    qsizetype byNote = indexShowingNote(ref.noteId);
    // If a.md and its copy b.md carry the same id and only a.md is open, asking for b.md rejects
    // the match by id. The search by file then finds nothing either, and the result is -1.
    if (byNote >= 0 && showsAnotherFile(m_tabs[byNote], ref.absolutePath))
        byNote = -1;
    return byNote >= 0 ? byNote : indexShowingFile(ref.absolutePath);
}

QList<std::shared_ptr<MarkdownDocument>> WorkspaceTabList::documents() const
{
    // The current document may belong to no tab, as after the last one was closed without a
    // replacement, so it is listed separately. Duplicates are found by pointer: two documents read
    // from the same file both appear.
    QList<std::shared_ptr<MarkdownDocument>> documents{m_document};
    for (const WorkspaceTab& tab : m_tabs) {
        if (!documents.contains(tab.document()))
            documents.append(tab.document());
    }
    return documents;
}

QSet<QString> WorkspaceTabList::modifiedNoteIDs() const
{
    QSet<QString> ids;
    for (const WorkspaceTab& tab : m_tabs) {
        if (tab.noteRef() && tab.document()->isModified())
            ids.insert(tab.noteRef()->noteId);
    }
    return ids;
}

std::optional<VaultNoteRef> WorkspaceTabList::nextUnopenedNote(const QList<VaultNoteRef>& notes,
                                                               const QSet<QUuid>& excluding) const
{
    QSet<QString> shown;
    for (const WorkspaceTab& tab : m_tabs) {
        if (tab.noteRef())
            shown.insert(tab.noteRef()->noteId);
    }
    // First pass, in the order of notes: the first one that no tab shows wins, whatever excluding
    // holds.
    for (const VaultNoteRef& note : notes) {
        if (!shown.contains(note.noteId))
            return note;
    }
    // Reached only when no note is without a tab. With A and B both open and A's tab excluded,
    // this gives B; with both excluded, nothing.
    for (const VaultNoteRef& note : notes) {
        const qsizetype index = indexShowingNote(note.noteId);
        if (index >= 0 && !excluding.contains(m_tabs[index].id()))
            return note;
    }
    return std::nullopt;
}

// --- Published fields

void WorkspaceTabList::setTabs(const QList<WorkspaceTab>& tabs)
{
    m_tabs = tabs;
    emit openTabsChanged(m_tabs);
}

void WorkspaceTabList::setActiveTabID(const std::optional<QUuid>& id)
{
    m_activeTabID = id;
    emit activeTabIDChanged(m_activeTabID);
}

void WorkspaceTabList::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    m_document = std::move(document);
    emit documentChanged(m_document);
}

// --- Changing the tabs

void WorkspaceTabList::updateTab(const WorkspaceTab& tab)
{
    const qsizetype index = indexOf(tab.id());
    if (index < 0)
        return;
    // A copy of a tab taken earlier may name a document the tab no longer shows; the
    // tab keeps its own, so that an edited document cannot slip out of its tab.
    WorkspaceTab updated = tab;
    // The position comes from the id and the document from the list, so only the other properties
    // of the passed tab take effect.
    updated.setDocument(m_tabs[index].document());
    QList<WorkspaceTab> tabs = m_tabs;
    tabs[index] = updated;
    setTabs(tabs);
}

void WorkspaceTabList::show(const QList<WorkspaceTab>& tabs, const QUuid& id)
{
    const WorkspaceTab* shown = nullptr;
    for (const WorkspaceTab& tab : tabs) {
        if (tab.id() == id) {
            shown = &tab;
            break;
        }
    }
    // Precondition: id names one of tabs. Release builds drop this check.
    Q_ASSERT(shown);
    // Taken before setTabs, because tabs may be m_tabs itself (selecting a tab passes it) and a
    // slot may change that list, after which shown would no longer be valid.
    std::shared_ptr<MarkdownDocument> document = shown->document();
    // The list goes first, so that slots told of the new active id can find its tab. tabShown
    // comes last, when list, id and document all match.
    setTabs(tabs);
    setActiveTabID(id);
    setDocument(std::move(document));
    emit tabShown(id);
}

qsizetype WorkspaceTabList::indexShowing(const MarkdownDocument& document, const std::optional<VaultNoteRef>& ref) const
{
    qsizetype chosen = ref ? indexShowingNote(ref->noteId) : -1;
    // The comparison uses the document's own file, not the path in ref. A document without a file
    // therefore keeps the match by id.
    if (chosen >= 0 && showsAnotherFile(m_tabs[chosen], document.fileURL()))
        chosen = -1;
    // With neither a note nor a file there is nothing to match by, so an untitled document gives
    // -1.
    if (chosen < 0 && document.fileURL())
        chosen = indexShowingFile(*document.fileURL());
    return chosen;
}

bool WorkspaceTabList::takeInto(WorkspaceTab& tab, const std::shared_ptr<MarkdownDocument>& document,
                                const std::optional<VaultNoteRef>& ref)
{
    // The tab already shows this note or file. Its document takes the new one's place
    // only while it holds no unsaved edits; otherwise the tab keeps the edits.
    const bool replaces = !tab.document()->isModified();
    if (replaces) {
        // The same text read again is the note shown again: it keeps the line break it
        // was taken with, which its edits may no longer show.
        const std::shared_ptr<MarkdownDocument>& shown = tab.document();
        // Must happen before setDocument, while the tab still gives the old document. A line break
        // the new document already has wins, and differing text carries nothing over.
        if (shown->typedLineBreak() && !document->typedLineBreak() && shown->content() == document->content())
            document->setTypedLineBreak(*shown->typedLineBreak());
        tab.setDocument(document);
    }
    // Found by its file, the tab keeps the note it shows when no note was named.
    if (ref)
        tab.setNoteRef(ref);
    return replaces;
}

void WorkspaceTabList::showDocument(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref)
{
    Q_ASSERT(document);
    QList<WorkspaceTab> tabs = m_tabs;
    // The index is found in m_tabs and used on the copy, which still has the same order.
    qsizetype chosen = indexShowing(*document, ref);
    if (chosen >= 0) {
        // The result can be ignored: show() below takes whichever document the tab ends up with,
        // so kept edits become current again.
        takeInto(tabs[chosen], document, ref);
    } else if (document->fileURL()) {
        // Takes the leftmost empty untitled tab; the test on chosen ends the loop. Documents
        // without a file skip this, so a new untitled document gets its own tab even when an empty
        // one is open.
        for (qsizetype i = 0; i < tabs.size() && chosen < 0; ++i) {
            if (tabs[i].isEmptyUntitled()) {
                chosen = i;
                tabs[i].setDocument(document);
                tabs[i].setNoteRef(ref);
            }
        }
    }
    if (chosen < 0) {
        tabs.append(WorkspaceTab(QUuid::createUuid(), ref, document, true));
        chosen = tabs.size() - 1;
    }
    show(tabs, tabs[chosen].id());
}

QUuid WorkspaceTabList::showOpening(const QString& path, bool reuseEmpty)
{
    QList<WorkspaceTab> tabs = m_tabs;
    // Only the active tab is a candidate here, unlike in showDocument, which searches the whole
    // list for an empty one.
    qsizetype chosen = reuseEmpty && m_activeTabID ? indexOf(*m_activeTabID) : -1;
    if (chosen >= 0 && !tabs[chosen].isEmptyUntitled())
        chosen = -1;
    if (chosen < 0) {
        tabs.append(WorkspaceTab(QUuid::createUuid(), std::nullopt, makeUntitledDocument(), true));
        chosen = tabs.size() - 1;
    }
    // This mark is what fillOpening and endOpening check, so it has to be in the list before the
    // id is handed out.
    tabs[chosen].setOpeningFile(path);
    const QUuid id = tabs[chosen].id();
    show(tabs, id);
    return id;
}

bool WorkspaceTabList::fillOpening(const QUuid& id, std::shared_ptr<MarkdownDocument> document,
                                   const std::optional<VaultNoteRef>& ref)
{
    const qsizetype index = indexOf(id);
    // The result of a read can arrive after its tab was closed or after the wait was ended. The
    // document is then not placed, and false tells the caller so.
    if (index < 0 || !m_tabs[index].openingFile())
        return false;
    QList<WorkspaceTab> tabs = m_tabs;
    tabs[index].setOpeningFile(std::nullopt);
    tabs[index].setDocument(document);
    tabs[index].setNoteRef(ref);
    setTabs(tabs);
    // A tab in the background takes its document without touching the current one. tabShown is not
    // emitted in either case, as no tab comes to the front.
    if (m_activeTabID == id)
        setDocument(std::move(document));
    return true;
}

void WorkspaceTabList::endOpening(const QUuid& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || !m_tabs[index].openingFile())
        return;
    QList<WorkspaceTab> tabs = m_tabs;
    // The tab stays open with the document it already had; only the wait ends.
    tabs[index].setOpeningFile(std::nullopt);
    setTabs(tabs);
}

bool WorkspaceTabList::showDocumentWhereShown(std::shared_ptr<MarkdownDocument> document,
                                              const std::optional<VaultNoteRef>& ref)
{
    Q_ASSERT(document);
    const qsizetype chosen = indexShowing(*document, ref);
    if (chosen < 0)
        return false;
    QList<WorkspaceTab> tabs = m_tabs;
    const bool replaces = takeInto(tabs[chosen], document, ref);
    const QUuid id = tabs[chosen].id();
    setTabs(tabs);
    // Both conditions matter: a tab that kept its unsaved edits must leave them current, and a
    // background tab must not change what the window shows.
    if (replaces && m_activeTabID == id)
        setDocument(std::move(document));
    return true;
}

void WorkspaceTabList::showInNewTab(std::shared_ptr<MarkdownDocument> document, const std::optional<VaultNoteRef>& ref)
{
    QList<WorkspaceTab> tabs = m_tabs;
    // No lookup is made, so a file that is already open gets a second tab.
    tabs.append(WorkspaceTab(QUuid::createUuid(), ref, std::move(document), true));
    show(tabs, tabs.last().id());
}

void WorkspaceTabList::showNote(const VaultNoteRef& ref, std::shared_ptr<MarkdownDocument> document, bool pinned)
{
    QList<WorkspaceTab> tabs = m_tabs;
    if (const qsizetype existing = indexShowingNoteOrFile(ref); existing >= 0) {
        // The tab keeps its own document, unsaved edits and all; the text just read
        // served only to check that the note is still there. A file opened before as a
        // file is the note from now on.
        if (pinned)
            tabs[existing].setIsPinned(true);
        // A tab that already has this note id keeps its reference; one found by its file alone, or
        // with another id, is given the new one.
        if (!tabs[existing].noteRef() || tabs[existing].noteRef()->noteId != ref.noteId)
            tabs[existing].setNoteRef(ref);
        show(tabs, tabs[existing].id());
        return;
    }

    if (!pinned && m_activeTabID) {
        const qsizetype active = indexOf(*m_activeTabID);
        // Previewing A and then B puts B into A's tab. Once A has been edited or pinned, B gets a
        // tab of its own, so unsaved text is not replaced.
        if (active >= 0 && !tabs[active].isPinned() && !tabs[active].document()->isModified()) {
            // The preview tab shows the note in place.
            tabs[active].setNoteRef(ref);
            tabs[active].setDocument(std::move(document));
            show(tabs, tabs[active].id());
            return;
        }
    }

    tabs.append(WorkspaceTab(QUuid::createUuid(), ref, std::move(document), pinned));
    show(tabs, tabs.last().id());
}

bool WorkspaceTabList::close(const WorkspaceTab& tab, bool createReplacementIfEmpty)
{
    QList<WorkspaceTab> tabs = m_tabs;
    // Matched by id, so an older copy of the tab is enough. An id that is not open removes
    // nothing, but the list is still announced.
    tabs.removeIf([&tab](const WorkspaceTab& open) { return open.id() == tab.id(); });
    const bool wasActive = m_activeTabID && *m_activeTabID == tab.id();
    bool replaced = false;

    if (wasActive) {
        // The leftmost remaining tab, not a neighbour of the closed one.
        if (!tabs.isEmpty()) {
            // The same order as in show(), but without tabShown.
            setTabs(tabs);
            setActiveTabID(tabs.first().id());
            setDocument(tabs.first().document());
            replaced = true;
        } else {
            // The closed tab's document stays current until something replaces it.
            setTabs(tabs);
            setActiveTabID(std::nullopt);
        }
    } else {
        setTabs(tabs);
    }

    // Closing the only tab first announces an empty list and no active id, then the replacement.
    // Slots must cope with that state in between.
    if (createReplacementIfEmpty && m_tabs.isEmpty()) {
        std::shared_ptr<MarkdownDocument> untitled = makeUntitledDocument();
        const WorkspaceTab replacement(QUuid::createUuid(), std::nullopt, untitled, true);
        setTabs({replacement});
        setActiveTabID(replacement.id());
        setDocument(untitled);
        replaced = true;
    }
    return replaced;
}

QUuid WorkspaceTabList::appendNoteTab(const VaultNoteRef& ref, std::shared_ptr<MarkdownDocument> document)
{
    QList<WorkspaceTab> tabs = m_tabs;
    tabs.append(WorkspaceTab(QUuid::createUuid(), ref, std::move(document), true));
    // The active id and current document stay as they are. No search for an open tab is made;
    // ensureTab does that before calling.
    setTabs(tabs);
    return tabs.last().id();
}

void WorkspaceTabList::pinActiveTab()
{
    if (!m_activeTabID)
        return;
    // This is called on every content change, so a tab that is already pinned must not announce
    // the list again.
    if (const qsizetype index = indexOf(*m_activeTabID); index >= 0 && !m_tabs[index].isPinned()) {
        QList<WorkspaceTab> tabs = m_tabs;
        tabs[index].setIsPinned(true);
        setTabs(tabs);
    }
}

void WorkspaceTabList::keepCurrentDocumentInActiveTab()
{
    if (!m_activeTabID)
        return;
    // Compares the objects, not their text. The current document itself does not change, so only
    // the list is announced.
    if (const qsizetype index = indexOf(*m_activeTabID); index >= 0 && m_tabs[index].document() != m_document) {
        QList<WorkspaceTab> tabs = m_tabs;
        tabs[index].setDocument(m_document);
        setTabs(tabs);
    }
}

void WorkspaceTabList::moveNotes(const std::function<std::optional<VaultNoteRef>(const WorkspaceTab&)>& moved)
{
    QList<WorkspaceTab> tabs = m_tabs;
    bool changed = false;
    for (WorkspaceTab& tab : tabs) {
        if (!tab.noteRef())
            continue;
        // No value means the note did not move and the tab keeps its reference. Tabs without a
        // note are never passed to moved.
        if (std::optional<VaultNoteRef> ref = moved(tab)) {
            tab.setNoteRef(std::move(ref));
            changed = true;
        }
    }
    if (changed)
        setTabs(tabs);
}

void WorkspaceTabList::retitleUntitledDocuments()
{
    const QString title = untitledTitle();
    const QList<WorkspaceTab> tabs = m_tabs; // a retitled document may change the list
    for (const WorkspaceTab& tab : tabs) {
        MarkdownDocument& document = *tab.document();
        // A clean "Unbenannt" becomes "Untitled" after a switch to English, while "Ideas", edited
        // documents and documents with a file keep their titles. The comparison with title also
        // covers a translation that is not in the fixed list.
        if (!document.fileURL() && !document.isModified()
            && (isUntitledTitle(document.title()) || document.title() == title))
            document.setTitle(title);
    }
}
