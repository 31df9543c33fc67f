// The window's tabs: creating, finding, activating, replacing and closing them. The
// current document and the active tab always change together, here and nowhere else.

#include "workspaceviewmodel.h"

#include <QSet>

#include "settings/appsettings.h"

// --- Reading and writing single tabs

std::optional<WorkspaceTab> WorkspaceViewModel::activeTab() const
{
    if (!m_activeTabID)
        return std::nullopt;
    const qsizetype index = tabIndex(*m_activeTabID);
    if (index < 0)
        return std::nullopt;
    return m_openTabs[index];
}

void WorkspaceViewModel::setActiveTab(const std::optional<WorkspaceTab>& tab)
{
    if (!tab)
        return;
    const qsizetype index = tabIndex(tab->id());
    if (index < 0)
        return;
    // A copy of a tab taken earlier may name a document the tab no longer shows; the
    // tab keeps its own, so that an edited document cannot slip out of its tab.
    WorkspaceTab updated = *tab;
    updated.setDocument(m_openTabs[index].document());
    QList<WorkspaceTab> tabs = m_openTabs;
    tabs[index] = updated;
    setOpenTabs(tabs);
}

qsizetype WorkspaceViewModel::tabIndex(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_openTabs.size(); ++i) {
        if (m_openTabs[i].id() == id)
            return i;
    }
    return -1;
}

qsizetype WorkspaceViewModel::tabIndexShowingNote(const QString& noteId) const
{
    for (qsizetype i = 0; i < m_openTabs.size(); ++i) {
        const auto& ref = m_openTabs[i].noteRef();
        if (ref && ref->noteId == noteId)
            return i;
    }
    return -1;
}

std::optional<VaultNoteRef> WorkspaceViewModel::vaultNoteAt(const QString& path) const
{
    for (const VaultNoteRef& note : m_vaultNotes) {
        if (note.absolutePath == path)
            return note;
    }
    return std::nullopt;
}

void WorkspaceViewModel::showTab(const QList<WorkspaceTab>& tabs, const QUuid& id)
{
    const WorkspaceTab* shown = nullptr;
    for (const WorkspaceTab& tab : tabs) {
        if (tab.id() == id) {
            shown = &tab;
            break;
        }
    }
    Q_ASSERT(shown);
    std::shared_ptr<MarkdownDocument> document = shown->document();
    setOpenTabs(tabs);
    setActiveTabID(id);
    setDocument(std::move(document));
    bindDocumentState();
}

// --- Tab operations

void WorkspaceViewModel::createNewDocument()
{
    // Without a file nothing matches and no tab is reused: always a new tab.
    appendOrActivateTab(makeUntitledDocument(), std::nullopt);
    setIsDirty(false);
}

void WorkspaceViewModel::appendOrActivateTab(std::shared_ptr<MarkdownDocument> document,
                                             const std::optional<VaultNoteRef>& ref)
{
    Q_ASSERT(document);
    QList<WorkspaceTab> tabs = m_openTabs;
    qsizetype chosen = ref ? tabIndexShowingNote(ref->noteId) : -1;
    if (!ref && document->fileURL()) {
        for (qsizetype i = 0; i < tabs.size() && chosen < 0; ++i) {
            if (tabs[i].document()->fileURL() == document->fileURL())
                chosen = i;
        }
    }

    if (chosen >= 0) {
        WorkspaceTab& tab = tabs[chosen];
        // The tab already shows this note or file. Its document takes the new one's
        // place only while it holds no unsaved edits; otherwise the tab is merely
        // activated and keeps the edits.
        if (!tab.document()->isModified())
            tab.setDocument(document);
        // Found by its file, the tab keeps the note it shows when no note was named.
        if (ref)
            tab.setNoteRef(ref);
    } else if (document->fileURL()) {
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

    showTab(tabs, tabs[chosen].id());
    makeScriptingTarget();
}

void WorkspaceViewModel::loadDocumentInNewTab(const QString& path)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    if (auto document = readDocumentForLoading(path)) {
        const QString file = *(*document)->fileURL();
        QList<WorkspaceTab> tabs = m_openTabs;
        tabs.append(WorkspaceTab(QUuid::createUuid(), vaultNoteAt(file), *document, true));
        showTab(tabs, tabs.last().id());
        AppSettings::shared().addRecentDocument((*document)->fileURL(), (*document)->title());
    }
    setIsLoading(false);
}

void WorkspaceViewModel::openNote(const VaultNoteRef& ref, bool pinned)
{
    auto read = MarkdownDocument::load(ref.absolutePath);
    if (!read) {
        setErrorMessage(QStringLiteral("Failed to open note: ") + describeFileError(read.error()));
        return;
    }
    std::shared_ptr<MarkdownDocument> document = std::move(*read);
    QList<WorkspaceTab> tabs = m_openTabs;

    if (const qsizetype existing = tabIndexShowingNote(ref.noteId); existing >= 0) {
        // The tab keeps its own document, unsaved edits and all; the text just read
        // served only to check that the note is still there.
        if (pinned)
            tabs[existing].setIsPinned(true);
        showTab(tabs, tabs[existing].id());
        return;
    }

    if (!pinned && m_activeTabID) {
        const qsizetype active = tabIndex(*m_activeTabID);
        if (active >= 0 && !tabs[active].isPinned() && !tabs[active].document()->isModified()) {
            // The preview tab shows the note in place.
            tabs[active].setNoteRef(ref);
            tabs[active].setDocument(document);
            showTab(tabs, tabs[active].id());
            return;
        }
    }

    tabs.append(WorkspaceTab(QUuid::createUuid(), ref, document, pinned));
    showTab(tabs, tabs.last().id());
}

void WorkspaceViewModel::closeTab(const WorkspaceTab& tab, bool createReplacementIfEmpty)
{
    QList<WorkspaceTab> tabs = m_openTabs;
    tabs.removeIf([&tab](const WorkspaceTab& open) { return open.id() == tab.id(); });
    const bool wasActive = m_activeTabID && *m_activeTabID == tab.id();
    bool documentChanged = false;

    if (wasActive) {
        // The leftmost remaining tab, not a neighbour of the closed one.
        if (!tabs.isEmpty()) {
            setOpenTabs(tabs);
            setActiveTabID(tabs.first().id());
            setDocument(tabs.first().document());
            documentChanged = true;
        } else {
            // The closed tab's document stays current until something replaces it.
            setOpenTabs(tabs);
            setActiveTabID(std::nullopt);
        }
    } else {
        setOpenTabs(tabs);
    }

    if (createReplacementIfEmpty && m_openTabs.isEmpty()) {
        std::shared_ptr<MarkdownDocument> untitled = makeUntitledDocument();
        const WorkspaceTab replacement(QUuid::createUuid(), std::nullopt, untitled, true);
        setOpenTabs({replacement});
        setActiveTabID(replacement.id());
        setDocument(untitled);
        documentChanged = true;
    }

    if (documentChanged)
        bindDocumentState();
    else
        refreshDerivedState();
}

void WorkspaceViewModel::selectTab(const WorkspaceTab& tab)
{
    // The tab as it is open now: a copy taken earlier may still name a document the
    // tab has since given up.
    if (tabIndex(tab.id()) < 0)
        return;
    showTab(m_openTabs, tab.id());
}

std::optional<QUuid> WorkspaceViewModel::ensureTab(const VaultNoteRef& ref)
{
    if (const qsizetype existing = tabIndexShowingNote(ref.noteId); existing >= 0)
        return m_openTabs[existing].id();

    // Only a note that could be read is bound to its file, with the checksum of what
    // was read; an empty stand-in bound to the file would be written over it by the
    // next save.
    auto read = MarkdownDocument::load(ref.absolutePath);
    if (!read) {
        setErrorMessage(QStringLiteral("Failed to open note: ") + describeFileError(read.error()));
        return std::nullopt;
    }
    std::shared_ptr<MarkdownDocument> document = std::move(*read);
    document->setTitle(ref.title);

    QList<WorkspaceTab> tabs = m_openTabs;
    tabs.append(WorkspaceTab(QUuid::createUuid(), ref, document, true));
    setOpenTabs(tabs);
    return tabs.last().id();
}

std::optional<VaultNoteRef> WorkspaceViewModel::nextUnopenedNote(const QSet<QUuid>& excluding) const
{
    QSet<QString> shown;
    for (const WorkspaceTab& tab : m_openTabs) {
        if (tab.noteRef())
            shown.insert(tab.noteRef()->noteId);
    }
    for (const VaultNoteRef& note : m_vaultNotes) {
        if (!shown.contains(note.noteId))
            return note;
    }
    for (const VaultNoteRef& note : m_vaultNotes) {
        const qsizetype index = tabIndexShowingNote(note.noteId);
        if (index >= 0 && !excluding.contains(m_openTabs[index].id()))
            return note;
    }
    return std::nullopt;
}
