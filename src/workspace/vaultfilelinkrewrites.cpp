// The rewriting of links after a rename, for VaultFileOperations: which notes are looked
// at, the record of renames in progress, and when each note is rewritten (those open
// documents show first, with their documents, the others in the background). The files
// themselves are read, rewritten and put in place in vaultrewritenotefiles.cpp. Renames an
// earlier run left unfinished are finished in vaultrenamerecovery.cpp; the window's
// documents and saves meanwhile are looked after in vaultrewritedocuments.cpp.

#include "vaultfileoperations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "documents/filename.h"
#include "documents/markdowndocument.h"
#include "fileerrortext.h"
#include "foundation/futures.h"
#include "foundation/heldtemporaries.h"
#include "foundation/isolatedtext.h"
#include "foundation/safepath.h"
#include "linkrewritesaway.h"
#include "pathform.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "shownfiles.h"
#include "vault/searchindex.h"
#include "vault/vaultscanservice.h"
#include "vaultsession.h"
#include "workspacelog.h"
#include "workspacetablist.h"

namespace {

// How many notes a message about an unfinished rename names before it counts the rest.
constexpr qsizetype namedNotes = 3;

bool isInFolder(const QString& relativePath, const QString& folder)
{
    return relativePath == folder || relativePath.startsWith(folder + u'/');
}

} // namespace

VaultFileOperations::~VaultFileOperations()
{
    // Links of renames already made are rewritten whatever happens to the window; what
    // cannot be rewritten stays in the record, for the next open of the vault.
    m_runningRewrite.waitForFinished();
    // A save's file write still under way would write over the notes rewritten below.
    if (m_window.waitForSaveWrites)
        m_window.waitForSaveWrites();
    // A finishing of recorded renames is not waited for: it stops before its next note
    // and leaves what it has not done to the next open of the vault.
    abandonRecovery();
    if (m_rewriteRunning && m_runningJob && m_runningRewrite.resultCount() > 0) {
        // The notes it left to their documents are rewritten now, without them.
        RewriteResult result = m_runningRewrite.result();
        result.append(rewriteLeftNotes(*m_runningJob, result));
        // The notes open documents showed were written; those no document showed are
        // rewritten now.
        if (m_shownRewrite)
            result.append(rewriteNotes(*m_runningJob, m_shownRewrite->background));
        if (result.unfinished.isEmpty() && !m_runningJob->journalId.isEmpty())
            RenameJournal::remove(m_runningJob->root, m_runningJob->journalId);
    }
    if (m_runningJob)
        RenameJournal::setRunning(m_runningJob->journalId, false);
    for (Rewrite& rewrite : m_pendingRewrites) {
        const RewriteResult result = rewriteNotes(rewrite, rewrite.notes);
        RenameJournal::setRunning(rewrite.journalId, false);
        if (result.unfinished.isEmpty()) {
            if (!rewrite.journalId.isEmpty())
                RenameJournal::remove(rewrite.root, rewrite.journalId);
        } else {
            qCWarning(lcWorkspace).noquote() << "Links to" << rewrite.name << "not rewritten in"
                                             << result.unfinished.size() << "notes:" << result.reason;
        }
    }
}

void VaultFileOperations::RewriteResult::append(RewriteResult other)
{
    written.append(std::move(other.written));
    if (reason.isEmpty())
        reason = other.reason;
    unfinished.append(std::move(other.unfinished));
    leftToDocuments.append(std::move(other.leftToDocuments));
    kept.append(std::move(other.kept));
}

QString VaultFileOperations::heldKey(const QString& journalId, const QString& relativePath)
{
    return journalId + u'\n' + relativePath;
}

void VaultFileOperations::reportKept(const RewriteResult& result)
{
    for (const auto& [note, kept] : result.kept)
        emit failed(L10n::f(QStringLiteral("workspace.vault.text_kept_beside"),
                            {IsolatedText::name(note.title), IsolatedText::name(FileName::lastComponent(kept))}));
}

std::shared_ptr<const LinkResolver> VaultFileOperations::currentResolver()
{
    std::shared_ptr<const LinkResolver> resolver = m_vault.linkResolver();
    // A rename applies while the notes still list a note under its old path and no file
    // is there any more.
    for (auto it = m_pendingRenames.begin(); it != m_pendingRenames.end();) {
        QList<std::pair<qsizetype, VaultNoteRef>> moved;
        for (const PendingRename::Move& move : std::as_const(it->moves)) {
            const std::optional<qsizetype> index = resolver->indexOfRelativePath(move.oldRelativePath);
            if (!index || QFileInfo::exists(move.oldAbsolutePath)
                || resolver->indexOfRelativePath(move.renamed.relativePath))
                continue;
            moved.append({*index, move.renamed});
        }
        if (moved.isEmpty()) {
            it = m_pendingRenames.erase(it);
            continue;
        }
        resolver = LinkResolver::withMoved(resolver, moved);
        ++it;
    }
    return resolver;
}

QString VaultFileOperations::Rewrite::rewritten(const VaultNoteRef& note, const QString& text) const
{
    return links->rewritten(text, oldPaths.value(note.relativePath, note.relativePath), note.relativePath);
}

QList<TextEdit> VaultFileOperations::Rewrite::edits(const VaultNoteRef& note, QStringView text) const
{
    return links->edits(text, oldPaths.value(note.relativePath, note.relativePath), note.relativePath);
}

std::shared_ptr<const MarkdownDocument::LinkRewrite> VaultFileOperations::Rewrite::editsOf(const VaultNoteRef& note) const
{
    return std::make_shared<const MarkdownDocument::LinkRewrite>(
        [links = links, sourceBefore = oldPaths.value(note.relativePath, note.relativePath),
         sourceAfter = note.relativePath](QStringView text) { return links->edits(text, sourceBefore, sourceAfter); });
}

std::optional<QString> VaultFileOperations::rewriteRoot(const QString& renamed)
{
    if (!m_vault.activeVault())
        return std::nullopt;
    const auto root = SafePath::canonical(m_vault.activeVault()->path);
    if (!root) {
        qCWarning(lcWorkspace).noquote() << "Links to" << renamed << "not rewritten: the vault folder"
                                         << m_vault.activeVault()->path + u':' << fileErrorText(root.error());
        return std::nullopt;
    }
    const QUuid vaultId = m_vault.activeVault()->id;
    if (m_touchedVault != vaultId) {
        m_touchedVault = vaultId;
        m_touchedNotes.clear();
        m_pendingRenames.clear();
    }
    return *root;
}

void VaultFileOperations::rewriteLinksForRename(const VaultNoteRef& from, const VaultNoteRef& to,
                                                const RenameRecord& record)
{
    if (!m_vault.activeVault()) {
        dropRenameRecord(record);
        return;
    }
    if (LinkResolver::usableTargets(to).isEmpty()) {
        // No link could name the note by any of its names: links stay as they are.
        dropRenameRecord(record);
        emit failed(L10n::f(QStringLiteral("workspace.vault.links_not_updated"), {IsolatedText::name(to.title)}));
        return;
    }
    const std::optional<QString> root = rewriteRoot(from.relativePath);
    if (!root) {
        dropRenameRecord(record);
        return;
    }

    // The notes as they were before the rename, and as they are after it.
    const std::shared_ptr<const LinkResolver> before = currentResolver();
    const std::optional<qsizetype> renamed = before->indexOfRelativePath(from.relativePath);
    if (!renamed) {
        // A note the vault's notes do not list (a lazy tree lists none, an index may be
        // under way): the notes are listed from the vault's folder in the background.
        if (!m_vault.listsEveryNote())
            rewriteFromDisk(record);
        else
            dropRenameRecord(record);
        return;
    }
    auto links = std::make_shared<const LinkRewriter>(before, LinkResolver::withReplaced(before, *renamed, to),
                                                      *renamed);
    m_pendingRenames.append({{{from.relativePath, from.absolutePath, to}}});

    Rewrite rewrite;
    rewrite.root = *root;
    rewrite.links = links;
    rewrite.oldPaths.insert(to.relativePath, from.relativePath);
    rewrite.name = from.title;
    // The renamed note's own links to itself.
    rewrite.linking.insert(to.absolutePath);
    queueRewrite(std::move(rewrite), record);
}

void VaultFileOperations::rewriteLinksForFolder(const QString& oldFolder, const QString& newFolder,
                                                const RenameRecord& record)
{
    const std::optional<QString> root = rewriteRoot(oldFolder);
    if (!root) {
        dropRenameRecord(record);
        return;
    }
    const std::shared_ptr<const LinkResolver> before = currentResolver();
    QList<std::pair<qsizetype, VaultNoteRef>> moved;
    PendingRename pending;
    Rewrite rewrite;
    for (qsizetype i = 0; i < before->notes().size(); ++i) {
        const VaultNoteRef& note = before->notes()[i];
        if (!isInFolder(note.relativePath, oldFolder))
            continue;
        const VaultNoteRef after = movedNote(note, m_vault.vaultRoot(), newFolder + note.relativePath.mid(oldFolder.size()));
        moved.append({i, after});
        pending.moves.append({note.relativePath, note.absolutePath, after});
        rewrite.oldPaths.insert(after.relativePath, note.relativePath);
        // Their own links through the folder.
        rewrite.linking.insert(after.absolutePath);
    }
    if (moved.isEmpty()) {
        // No note in it that the vault's notes list: where they may not list every note,
        // the notes are listed from the vault's folder in the background.
        if (!m_vault.listsEveryNote())
            rewriteFromDisk(record);
        else
            dropRenameRecord(record);
        return;
    }
    QList<qsizetype> indexes;
    for (const auto& each : std::as_const(moved))
        indexes.append(each.first);
    rewrite.links = std::make_shared<const LinkRewriter>(before, LinkResolver::withMoved(before, moved), indexes,
                                                         oldFolder, newFolder);
    m_pendingRenames.append(std::move(pending));
    rewrite.root = *root;
    rewrite.name = oldFolder.sliced(oldFolder.lastIndexOf(u'/') + 1);
    queueRewrite(std::move(rewrite), record);
}

void VaultFileOperations::queueRewrite(Rewrite rewrite, const RenameRecord& record)
{
    const LinkRewriter& links = *rewrite.links;
    rewrite.vaultId = m_vault.activeVault()->id;
    rewrite.probes = links.probes();
    rewrite.searchIndex = &m_vault.searchIndex();

    // The notes with links that match one of the renamed notes' names, before or after:
    // only their links can name one of them before or after the rename.
    QSet<QString> targets;
    for (const qsizetype renamed : links.renamed()) {
        targets.unite(links.before().keysOf(renamed));
        targets.unite(links.after().keysOf(renamed));
    }
    QSet<QString> linking = m_touchedNotes;
    linking.unite(rewrite.linking);
    if (!targets.isEmpty()) {
        for (const BacklinkItem& item : m_vault.backlinks(targets, std::nullopt))
            linking.insert(item.source.absolutePath);
    }
    const QSet<QString> named = linking;
    // The notes of open documents are looked at whatever the index says: an edit saved
    // just now may not be indexed yet.
    for (const std::shared_ptr<MarkdownDocument>& document : m_tabs.documents()) {
        if (const std::optional<QString>& file = document->fileURL()) {
            linking.insert(*file);
            linking.insert(PathForm::of(*file));
        }
    }
    // Every note is looked at: those the index names are read, the others only when the
    // search cache cannot rule them out (in the background).
    rewrite.linking.clear();
    for (const VaultNoteRef& note : links.after().notes()) {
        rewrite.notes.append(note);
        if (named.contains(note.absolutePath))
            rewrite.named.insert(note.absolutePath);
        if (linking.contains(note.absolutePath)) {
            rewrite.linking.insert(note.absolutePath);
            m_touchedNotes.insert(note.absolutePath);
        }
    }

    // The rename was recorded before it was made, so that a crash midway is finished
    // the next time the vault opens. Without the record the links are rewritten all the
    // same.
    if (record.written) {
        rewrite.journalId = record.entry.id;
    } else {
        RenameJournal::setRunning(record.entry.id, false);
        reportUnrecorded(record);
    }

    m_pendingRewrites.push_back(std::move(rewrite));
    if (!m_rewriteRunning)
        startNextRewrite();
}

void VaultFileOperations::startNextRewrite()
{
    if (m_rewriteRunning || m_startWaitsForSaves)
        return;
    if (m_pendingRewrites.empty()) {
        m_runningJob.reset();
        if (m_recoveryWanted)
            finishRecordedRenames();
        return;
    }
    // The notes documents show are rewritten here with their documents, which a save
    // under way would write over: after it.
    if (isSaving()) {
        m_startWaitsForSaves = true;
        whenSavesEnd([this] {
            m_startWaitsForSaves = false;
            startNextRewrite();
        });
        return;
    }
    Rewrite rewrite = std::move(m_pendingRewrites.front());
    m_pendingRewrites.pop_front();

    // The notes that documents show now are rewritten here, with their documents.
    QSet<QString> shown;
    // A note that neither the index nor an earlier rewrite names, shown by a document in
    // step with its file whose text holds no link to rewrite, holds none in its file
    // either: it is not read.
    QSet<QString> inStep;
    const QList<std::shared_ptr<MarkdownDocument>> documents = m_tabs.documents();
    for (const std::shared_ptr<MarkdownDocument>& document : documents) {
        if (const std::optional<QString>& file = document->fileURL()) {
            shown.insert(*file);
            shown.insert(PathForm::of(*file));
            if (!document->isModified() && document->lastKnownDiskChecksum() && !rewrite.named.contains(*file))
                inStep.insert(*file);
        }
    }
    const auto holdsNoLink = [&](const VaultNoteRef& note) {
        if (!inStep.contains(note.absolutePath) || rewrite.unusable || !rewrite.recorded.isEmpty())
            return false;
        // Only a short text, with no rewrite of an earlier rename still to take (it may
        // bring the links this one rewrites): a long one is read on a pool thread.
        for (const std::shared_ptr<MarkdownDocument>& document : documents) {
            if (document->fileURL() != note.absolutePath || document->isModified())
                continue;
            const LinkRewritesAway* queue = LinkRewritesAway::find(*document);
            if ((queue && queue->isBusy()) || document->contentLength() >= LinkRewritesAway::awayLength)
                return false;
            return rewrite.edits(note, document->content()).isEmpty();
        }
        return false;
    };
    QList<VaultNoteRef> here;
    QList<VaultNoteRef> background;
    // A note that no document showed when the rename was made is resolved on disk only
    // in the background: the open documents were among the linking notes then.
    for (const VaultNoteRef& note : std::as_const(rewrite.notes)) {
        const bool isShown = shown.contains(note.absolutePath)
            || (rewrite.linking.contains(note.absolutePath) && shown.contains(PathForm::of(note.absolutePath)));
        if (isShown && holdsNoLink(note)) {
            // Not written: the index still answers for it. Its editors' undo histories may
            // hold links all the same (typed and undone): they take the new ones.
            m_touchedNotes.remove(note.absolutePath);
            for (const std::shared_ptr<MarkdownDocument>& document : documents) {
                if (document->fileURL() == note.absolutePath) {
                    LinkRewritesAway::Rewrite queued{rewrite.editsOf(note)};
                    queued.fileRewritten = false;
                    queued.foundAt = document->contentRevision();
                    LinkRewritesAway::append(*document, std::move(queued));
                }
            }
            continue;
        }
        (isShown ? here : background).append(note);
    }
    if (here.isEmpty()) {
        rewriteInBackground(std::move(rewrite), std::move(background), {});
        return;
    }
    // The notes documents show are read, rewritten and written on a pool thread, as a
    // note of 60 MB takes seconds; their saves wait meanwhile (holdsSaveOf), and their
    // documents take the new links when it ends. The others are rewritten after them.
    m_rewriteRunning = true;
    m_runningJob = rewrite;
    ShownRewrite shownRewrite;
    for (const VaultNoteRef& note : std::as_const(here)) {
        shownRewrite.files.insert(note.absolutePath);
        shownRewrite.files.insert(PathForm::of(note.absolutePath));
        if (const QString file = QFileInfo(note.absolutePath).canonicalFilePath(); !file.isEmpty())
            shownRewrite.files.insert(file);
    }
    shownRewrite.here = here;
    shownRewrite.background = std::move(background);
    const quint64 generation = shownRewrite.generation = ++m_rewriteGeneration;
    m_shownRewrite = std::move(shownRewrite);
    m_runningRewrite = QtConcurrent::run([rewrite = std::move(rewrite), here] { return rewriteNotes(rewrite, here, nullptr, true); });
    Futures::then(m_runningRewrite, this, [this, generation](RewriteResult result) {
        // Taken already by a save that could not wait.
        if (!m_shownRewrite || m_shownRewrite->generation != generation)
            return;
        endShownRewrite(std::move(result));
    });
}

bool VaultFileOperations::holdsSaveOf(const QString& path) const
{
    if (!m_shownRewrite)
        return false;
    const QSet<QString>& files = m_shownRewrite->files;
    return files.contains(path) || files.contains(PathForm::of(path))
        || files.contains(QFileInfo(path).canonicalFilePath());
}

void VaultFileOperations::finishShownRewrite()
{
    // A rewrite that ends here may start the next, which may rewrite the same note.
    while (m_shownRewrite) {
        m_runningRewrite.waitForFinished();
        endShownRewrite(m_runningRewrite.result());
    }
}

void VaultFileOperations::endShownRewrite(RewriteResult hereResult)
{
    const ShownRewrite shownRewrite = std::move(*m_shownRewrite);
    m_shownRewrite.reset();
    m_rewriteRunning = false;
    Rewrite rewrite = *m_runningJob;
    followLaterRenames(rewrite, hereResult);
    // Their saves waited: the documents stand on the text that was read.
    applyRewritten(rewrite, hereResult.written, OpenDocuments::showedTheirNotes);
    rewriteUnsavedLinks(rewrite, shownRewrite.here, hereResult);
    // The saves held back take the new links with them.
    emit shownNotesRewritten();
    rewriteInBackground(std::move(rewrite), shownRewrite.background, std::move(hereResult));
}

void VaultFileOperations::rewriteInBackground(Rewrite rewrite, QList<VaultNoteRef> background,
                                              RewriteResult hereResult)
{
    if (background.isEmpty()) {
        if (!hereResult.written.isEmpty() && m_vault.activeVault() && m_vault.activeVault()->id == rewrite.vaultId)
            m_vault.reloadVaultIndex();
        endRewrite(rewrite, hereResult);
        emit linksRewritten();
        startNextRewrite();
        return;
    }

    m_rewriteRunning = true;
    m_runningJob = rewrite;
    // A note that a document comes to show meanwhile is not written there: it is left to
    // be rewritten here with its document, as those shown now are.
    const std::shared_ptr<ShownFiles> shownFiles = watchShownFiles(std::make_shared<ShownFiles>());
    m_runningRewrite = QtConcurrent::run(
        [rewrite, background, shownFiles] { return rewriteNotes(rewrite, background, shownFiles.get()); });
    Futures::then(m_runningRewrite, this,
                  [this, rewrite, shownFiles, hereResult = std::move(hereResult)](RewriteResult result) mutable {
                      // The notes left to documents are rewritten once no save of theirs
                      // runs any more: the save would write over the rewrite.
                      whenSavesEnd([this, rewrite = std::move(rewrite), shownFiles, hereResult = std::move(hereResult),
                                    result = std::move(result)]() mutable {
                          m_rewriteRunning = false;
                          RewriteResult shown = rewriteLeftNotes(rewrite, result);
                          followLaterRenames(rewrite, shown);
                          applyRewritten(rewrite, shown.written, OpenDocuments::showedTheirNotes);
                          // A note read for a tab before it was rewritten here, and shown
                          // only once this rewrite has ended, takes the same links as it
                          // is shown, as one the rewrite in the background wrote does.
                          for (const Rewritten& each : std::as_const(shown.written))
                              shownFiles->noteRewritten({each.file, each.note.absolutePath},
                                                        {each.diskChecksum, each.newChecksum, rewrite.editsOf(each.note)});
                          unwatchShownFiles(shownFiles);
                          if (m_window.isReading && m_window.isReading()) {
                              m_lingering.append(shownFiles);
                              watchShownFiles(shownFiles);
                          }
                          followLaterRenames(rewrite, result);
                          applyRewritten(rewrite, result.written);
                          if (m_vault.activeVault() && m_vault.activeVault()->id == rewrite.vaultId)
                              m_vault.reloadVaultIndex();
                          hereResult.append(std::move(result));
                          hereResult.append(std::move(shown));
                          endRewrite(rewrite, hereResult);
                          emit linksRewritten();
                          startNextRewrite();
                      });
                  });
}

void VaultFileOperations::followLaterRenames(const Rewrite& rewrite, RewriteResult& result)
{
    QHash<QString, QString> movedTo;
    for (const PendingRename& pending : std::as_const(m_pendingRenames)) {
        for (const PendingRename::Move& move : pending.moves)
            movedTo.insert(move.oldAbsolutePath, move.renamed.absolutePath);
    }
    QList<VaultNoteRef> still;
    QList<VaultNoteRef> moved;
    for (const VaultNoteRef& note : std::as_const(result.unfinished)) {
        QString path = note.absolutePath;
        for (int step = 0; step < 64 && !QFileInfo::exists(path) && movedTo.contains(path); ++step)
            path = movedTo.value(path);
        if (path == note.absolutePath || !QFileInfo::exists(path)) {
            still.append(note);
            continue;
        }
        VaultNoteRef now = note;
        now.absolutePath = path;
        moved.append(now);
    }
    if (moved.isEmpty())
        return;
    Rewrite again = rewrite;
    for (const VaultNoteRef& note : std::as_const(moved))
        again.linking.insert(note.absolutePath);
    RewriteResult second = rewriteNotes(again, moved);
    result.unfinished = still;
    if (still.isEmpty())
        result.reason.clear();
    result.append(std::move(second));
}

void VaultFileOperations::endRewrite(const Rewrite& rewrite, const RewriteResult& result)
{
    RenameJournal::setRunning(rewrite.journalId, false);
    reportKept(result);
    if (result.unfinished.isEmpty()) {
        if (!rewrite.journalId.isEmpty())
            RenameJournal::remove(rewrite.root, rewrite.journalId);
        return;
    }
    // One message for the whole rename: the notes that still link to the old name, the
    // first few by name. They stay in the record and are rewritten the next time the
    // vault opens; a rename without a record leaves them as they are.
    QStringList names;
    for (const VaultNoteRef& note : result.unfinished) {
        if (!names.contains(note.title))
            names.append(note.title);
    }
    const QString key = rewrite.journalId.isEmpty() ? QStringLiteral("workspace.vault.rename_abandoned")
                                                    : QStringLiteral("workspace.vault.rename_unfinished");
    emit failed(L10n::f(key, {IsolatedText::name(rewrite.name), result.reason, namedList(names)}));
}

QString VaultFileOperations::namedList(const QStringList& names)
{
    const qsizetype count = names.size();
    QStringList shown;
    for (const QString& name : names.mid(0, namedNotes))
        shown.append(IsolatedText::name(name));
    QString listed = shown.join(QStringLiteral(", "));
    if (count > namedNotes)
        listed = L10n::f(QStringLiteral("workspace.vault.rename_unfinished_more"),
                         {listed, QString::number(count - namedNotes)});
    return listed;
}
