/*
 * Computes what is shown beside the current document: its front matter properties and the
 * backlinks that lead to it. refreshDerivedState starts both, and each ends in a setter that emits
 * its signal only when the list differs from the stored one. Properties come at once from the
 * document or later from a text job, while backlinks are resolved on the calling thread and
 * skipped as long as a stored snapshot of their inputs still matches. The backlink lookup also
 * serves documents other than the current one.
 */
#include "workspaceviewmodel.h"
#include "pathform.h"

#include "documents/documenttextjob.h"
#include "documents/frontmatter.h"
#include "vault/canonicalmatch.h"

// --- Derived state

void WorkspaceViewModel::refreshDerivedState()
{
    // Goes first, because the backlink inputs read the active tab as well as the document.
    m_tabs.keepCurrentDocumentInActiveTab();
    refreshDocumentProperties();
    if (m_backlinksResolvedFor != backlinkInputs())
        refreshBacklinks();
}

void WorkspaceViewModel::refreshDocumentProperties()
{
    const std::shared_ptr<MarkdownDocument>& current = document();
    // An expired weak pointer locks to null and so never equals the current document. The same
    // document keeps its old list while a new read runs, and another one starts from an empty
    // list.
    const bool sameDocument = m_propertiesDocument.lock() == current;
    m_propertiesDocument = current;
    if (std::optional<QList<DocumentProperty>> atHand = current->propertiesAtHand()) {
        // A read started earlier has nothing to add now, and its result must not replace this
        // list.
        m_propertiesJob->cancel();
        setDocumentProperties(*atHand);
        return;
    }
    // A front matter block of megabytes: read away from the window (a tenth of a second
    // and more for 5 MB), the result taken only while the text is still the one read.
    if (!sameDocument)
        setDocumentProperties({});
    MarkdownDocument* const read = current.get();
    m_propertiesJob->run(read, [this, read](const QString& text) -> DocumentTextJob::Apply {
        QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
        const qsizetype extent = Frontmatter::readExtent(text);
        return [this, read, properties = std::move(properties), extent] {
            read->adoptParsedProperties(read->contentRevision(), properties, extent);
            // Another document may have become current during the read. The one that was read
            // keeps its result, but the list shown follows the current one.
            if (document().get() == read)
                setDocumentProperties(properties);
        };
    });
}

// Tells whether resolved backlinks still hold. The notes are compared by shared storage, not one
// by one, so the cost does not grow with the vault; an equal list in storage of its own only leads
// to one more resolve.
bool WorkspaceViewModel::BacklinkInputs::operator==(const BacklinkInputs& other) const
{
    return document == other.document && file == other.file && title == other.title && notePath == other.notePath
        && notes.isSharedWith(other.notes) && source == other.source;
}

WorkspaceViewModel::BacklinkInputs WorkspaceViewModel::backlinkInputs() const
{
    const std::shared_ptr<MarkdownDocument>& current = document();
    const std::optional<WorkspaceTab> tab = activeTab();
    return BacklinkInputs{current.get(),
                          current->fileURL(),
                          current->title(),
                          tab && tab->noteRef() ? std::optional(tab->noteRef()->absolutePath) : std::nullopt,
                          m_vault.vaultNotes(),
                          m_vault.backlinkSource()};
}

void WorkspaceViewModel::refreshBacklinks()
{
    // Taken before setBacklinks emits. If a listener changes an input, the snapshot kept is the
    // older one, and the next refresh resolves again.
    BacklinkInputs inputs = backlinkInputs();
    setBacklinks(resolveBacklinks());
    m_backlinksResolvedFor = std::move(inputs);
}

// Gathers the names a link may use for a document that is no note: title, file name without its
// suffix, and the relative path and id of the tab's note. Each enters folded and, where not empty,
// also as its link key.
QSet<QString> WorkspaceViewModel::backlinkTargets(const MarkdownDocument& document,
                                                  const std::optional<WorkspaceTab>& tab) const
{
    QStringList names{document.title()};
    if (const auto& file = document.fileURL()) {
        const QString name = file->section(u'/', -1);
        // Only the last suffix goes, and a leading dot is no suffix: "plan.v2.md" gives "plan.v2",
        // while ".notes" (dot at 0) and "notes" (dot at -1) stay whole.
        const qsizetype dot = name.lastIndexOf(u'.');
        names.append(dot > 0 ? name.left(dot) : name);
    }
    if (tab && tab->noteRef()) {
        names.append(tab->noteRef()->relativePath);
        names.append(tab->noteRef()->noteId);
    }
    QSet<QString> targets;
    for (const QString& name : std::as_const(names)) {
        const QString lowered = CanonicalMatch::linkFolded(name);
        if (lowered.isEmpty())
            continue;
        targets.insert(lowered);
        // A name of punctuation alone has an empty key, which must not stand for it.
        if (const QString key = normalizeForLink(lowered); !key.isEmpty())
            targets.insert(key);
    }
    return targets;
}

QList<BacklinkItem> WorkspaceViewModel::resolveBacklinks() const
{
    return backlinksFor(*document(), activeTab());
}

// The current document gets the list last resolved, without a check of its inputs. For another one
// the first tab that holds it supplies the note reference; with no such tab its own title and file
// must do.
QList<BacklinkItem> WorkspaceViewModel::backlinksOf(const std::shared_ptr<MarkdownDocument>& other) const
{
    if (!other)
        return {};
    if (other == document())
        return m_backlinks;
    std::optional<WorkspaceTab> holder;
    for (const WorkspaceTab& tab : openTabs())
        if (tab.document() == other) {
            holder = tab;
            break;
        }
    return backlinksFor(*other, holder);
}

QList<BacklinkItem> WorkspaceViewModel::backlinksFor(const MarkdownDocument& target,
                                                     const std::optional<WorkspaceTab>& tab) const
{
    if (vaultNotes().isEmpty())
        return {};
    // The index found below is a position in this resolver, so keysOf has to ask the same one.
    const std::shared_ptr<const LinkResolver> resolver = m_vault.linkResolver();
    std::optional<qsizetype> active;
    if (const std::optional<QString>& file = target.fileURL()) {
        // A file opened by its canonical path is the note of that path, found by the
        // resolver's table rather than by going through every note.
        if (const std::optional<qsizetype> found = resolver->indexOfPath(*file); found && PathForm::of(*file) == *file)
            active = found;
    }
    // Asks the vault for the note, first by the document's file and then by the path the tab
    // holds. The resolver is then asked for the note's own absolutePath; if it has no such entry,
    // the names decide as for a document outside the vault.
    if (!active) {
        std::optional<VaultNoteRef> note;
        if (const std::optional<QString>& file = target.fileURL())
            note = m_vault.noteAt(*file);
        if (!note && tab && tab->noteRef())
            note = m_vault.noteAt(tab->noteRef()->absolutePath);
        active = note ? resolver->indexOfPath(note->absolutePath) : std::nullopt;
    }
    if (active) {
        // The links that name this note.
        return m_vault.backlinksNaming(resolver->keysOf(*active), active, target.fileURL());
    }
    // A document that is no note of the vault: the links that match one of its names
    // and name no note.
    const QSet<QString> targets = backlinkTargets(target, tab);
    if (targets.isEmpty())
        return {};
    return m_vault.backlinksNaming(targets, std::nullopt, target.fileURL());
}

QString WorkspaceViewModel::normalizeForLink(QStringView text)
{
    return BacklinkIndex::linkKey(text);
}

VaultNoteStatus WorkspaceViewModel::status(const VaultNoteRef& note) const
{
    VaultNoteStatus status;
    status.modifiedInEditor = modifiedNoteIDs().contains(note.noteId);
    status.sync = m_noteSync.syncState(note);
    return status;
}

void WorkspaceViewModel::setBacklinks(const QList<BacklinkItem>& backlinks)
{
    if (backlinks == m_backlinks)
        return;
    m_backlinks = backlinks;
    emit backlinksChanged();
}

void WorkspaceViewModel::setDocumentProperties(const QList<DocumentProperty>& properties)
{
    if (properties == m_documentProperties)
        return;
    m_documentProperties = properties;
    emit documentPropertiesChanged();
}
