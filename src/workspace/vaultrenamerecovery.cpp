// The finishing of renames for VaultFileOperations: renames that an earlier run (or a
// rewrite that failed) left in the vault's record, and renames whose notes the vault's
// list lacks, are finished in the background from a scan of the vault's folder. A record
// that does not read or check is reported and dropped, and a finishing whose window goes
// stops between two notes.

#include "vaultfileoperations.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>

#include "documents/filename.h"
#include "documents/markdowndocument.h"
#include "documents/safefilereader.h"
#include "foundation/futures.h"
#include "foundation/heldtemporaries.h"
#include "foundation/isolatedtext.h"
#include "foundation/safepath.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "shownfiles.h"
#include "vault/vaultscanservice.h"
#include "vaultsession.h"
#include "workspacelog.h"

// A finishing of recorded renames under way. Once cancelled, it stops before its next
// file or note; a window that goes meanwhile leaves its records' part to it.
struct VaultFileOperations::RecoveryRun {
    std::shared_ptr<CancelToken> cancel = CancelToken::create();
    std::shared_ptr<ShownFiles> shown; // the files the window's documents show
    std::mutex lock;
    bool ended = false; // its work is done
    bool abandoned = false; // its window went first
    QStringList ids; // the records it works on
};

namespace {

std::mutex recoveryScanHookLock;
VaultFileOperations::RecoveryScanHook& recoveryScanHook()
{
    static VaultFileOperations::RecoveryScanHook hook;
    return hook;
}

void callRecoveryScanHook()
{
    VaultFileOperations::RecoveryScanHook hook;
    {
        const std::lock_guard guard(recoveryScanHookLock);
        hook = recoveryScanHook();
    }
    if (hook)
        hook();
}

} // namespace

void VaultFileOperations::setRecoveryScanHookForTesting(RecoveryScanHook hook)
{
    const std::lock_guard guard(recoveryScanHookLock);
    recoveryScanHook() = std::move(hook);
}

VaultNoteRef VaultFileOperations::movedNote(const VaultNoteRef& note, const QString& root, const QString& relativePath)
{
    VaultNoteRef moved = note;
    if (note.noteId == QStringLiteral("path:") + note.relativePath)
        moved.noteId = QStringLiteral("path:") + relativePath;
    moved.relativePath = relativePath;
    moved.absolutePath = (root == u"/" ? QString() : root) + u'/' + relativePath;
    return moved;
}

void VaultFileOperations::reportUnrecorded(const RenameRecord& record)
{
    qCWarning(lcWorkspace).noquote() << "The rename of" << record.entry.from
                                     << "is not recorded; its links are rewritten without a record:" << record.failure;
    emit failed(L10n::f(QStringLiteral("workspace.vault.rename_not_recorded"),
                        {IsolatedText::name(record.entry.name), record.failure}));
}

bool VaultFileOperations::canFindStillLinking(const RenameJournal::Entry& entry)
{
    // One whose rename could not be read names no rename. A rename read whole is
    // gone over the vault's notes, which are only read, as long as what it renamed is
    // written as a place below the vault folder (a note it names outside the vault, or a
    // folder on the way that leads out, changes nothing in what the links name).
    const auto plain = [](const QString& path) {
        const auto normal = SafePath::normalise(path);
        return normal && !normal->isEmpty() && *normal == path;
    };
    return entry.problem != RenameJournal::Problem::none && !entry.name.isEmpty() && plain(entry.from)
        && plain(entry.to);
}

void VaultFileOperations::reportUnusableRecord(const QString& name, RenameJournal::Problem problem,
                                               const QList<VaultNoteRef>& notes)
{
    const QString reason =
        L10n::f(problem == RenameJournal::Problem::outside ? QStringLiteral("workspace.vault.rename_record_outside")
                                                           : QStringLiteral("workspace.vault.rename_record_damaged"));
    if (name.isEmpty()) {
        emit failed(L10n::f(QStringLiteral("workspace.vault.rename_record_unreadable"), {reason}));
        return;
    }
    // The notes that may still link to the old name: not those the rename rewrote.
    QStringList names;
    for (const VaultNoteRef& note : notes) {
        if (!note.title.isEmpty() && !names.contains(note.title))
            names.append(note.title);
    }
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths.append(note.relativePath);
    if (!paths.isEmpty())
        qCWarning(lcWorkspace).noquote() << "The record of the rename of" << name << "is dropped;" << paths.size()
                                         << "notes may still link to the old name:" << paths.join(QStringLiteral(", "));
    if (names.isEmpty() && problem == RenameJournal::Problem::unreadable) {
        // The vault's notes were looked at: none links to the old name.
        qCWarning(lcWorkspace).noquote() << "The record of the rename of" << name
                                         << "finished nothing, and no note links to the old name";
        return;
    }
    if (names.isEmpty()) {
        emit failed(
            L10n::f(QStringLiteral("workspace.vault.rename_abandoned_unnamed"), {IsolatedText::name(name), reason}));
        return;
    }
    emit failed(L10n::f(QStringLiteral("workspace.vault.rename_abandoned"),
                        {IsolatedText::name(name), reason, namedList(names)}));
}

void VaultFileOperations::rewriteFromDisk(const RenameRecord& record)
{
    // Recorded as a rename in progress, and finished as one: from the notes of a scan.
    // One that could not be recorded is rewritten the same way, from memory.
    RenameJournal::setRunning(record.entry.id, false);
    const QUuid vaultId = m_vault.activeVault()->id;
    if (!record.written) {
        reportUnrecorded(record);
        m_unrecordedRenames.append({vaultId, record.entry});
    }
    m_recoveryWanted = vaultId;
    if (!m_rewriteRunning && m_pendingRewrites.empty())
        finishRecordedRenames();
}

void VaultFileOperations::finishRecordedRenames()
{
    const std::optional<VaultDescriptor>& vault = m_vault.activeVault();
    if (!vault || vault->id != m_recoveryWanted) {
        m_recoveryWanted.reset();
        return;
    }
    if (m_rewriteRunning || !m_pendingRewrites.empty() || m_recoveryRunning)
        return; // after the rewrites under way
    m_recoveryWanted.reset();
    // Renames without a record of a vault the window has left can be rewritten no more.
    m_unrecordedRenames.removeIf([&](const std::pair<QUuid, RenameJournal::Entry>& each) {
        if (each.first == vault->id)
            return false;
        qCWarning(lcWorkspace).noquote() << "Links to" << each.second.from
                                         << "not rewritten: the rename was not recorded and its vault was closed";
        return true;
    });
    const auto root = SafePath::canonical(vault->path);
    if (!root)
        return;
    QList<RenameJournal::Entry> entries = RenameJournal::entries(*root);
    entries.removeIf([](const RenameJournal::Entry& entry) {
        return RenameJournal::isRunning(entry.id) || RenameJournal::belongsToAnotherRun(entry);
    });
    // A record that does not read or check finishes nothing by guess: the user hears of
    // it, with the notes that may still link to the old name, and it goes. Those notes
    // are found in the background, with the others' finishing, where the rename can be
    // read; else by the states the record gives them.
    entries.removeIf([&](const RenameJournal::Entry& entry) {
        if (entry.problem == RenameJournal::Problem::none || !entry.name.isEmpty())
            return false;
        reportUnusableRecord(entry.name, entry.problem, {});
        RenameJournal::remove(*root, entry.id);
        return true;
    });
    auto run = std::make_shared<RecoveryRun>();
    for (const RenameJournal::Entry& entry : std::as_const(entries)) {
        RenameJournal::setRunning(entry.id, true);
        run->ids.append(entry.id);
    }
    // This window's renames without a record, newest of all.
    QSet<QString> unrecorded;
    for (const auto& each : std::as_const(m_unrecordedRenames)) {
        entries.append(each.second);
        unrecorded.insert(each.second.id);
    }
    m_unrecordedRenames.clear();
    if (entries.isEmpty())
        return;
    const QSet<QString> skipFolders(AppSettings::shared().vaultScanSkipFolders().cbegin(),
                                    AppSettings::shared().vaultScanSkipFolders().cend());
    const qint64 cap = AppSettings::shared().vaultScanFileCap();
    m_recoveryRunning = true;
    m_recovery = run;
    // A note a document comes to show meanwhile is left to be rewritten with it.
    const std::shared_ptr<ShownFiles> shownFiles = watchShownFiles(std::make_shared<ShownFiles>());
    run->shown = shownFiles;
    m_runningRecovery =
        QtConcurrent::run([run, vault = *vault, root = *root, entries, unrecorded, cap, skipFolders, shownFiles] {
            QList<Recovered> recovered = recoverRenames(vault, vault.id, root, entries, unrecorded, cap, skipFolders,
                                                        run->cancel, shownFiles.get());
            const std::lock_guard guard(run->lock);
            run->ended = true;
            // The window went meanwhile: the records stay for the next open of the vault,
            // which may come now.
            if (run->abandoned) {
                for (const QString& id : std::as_const(run->ids))
                    RenameJournal::setRunning(id, false);
            }
            return recovered;
        });
    Futures::then(m_runningRecovery, this, [this](QList<Recovered> recovered) {
        // The notes left to documents are rewritten once no save of theirs runs.
        whenSavesEnd([this, recovered = std::move(recovered)]() mutable { endRecovery(std::move(recovered)); });
    });
}

void VaultFileOperations::endRecovery(QList<Recovered> recovered)
{
    m_recoveryRunning = false;
    m_runningRecovery = {};
    if (m_recovery)
        unwatchShownFiles(m_recovery->shown);
    m_recovery.reset();
    bool wrote = false;
    for (Recovered& each : recovered) {
        if (each.rewrite.unusable) {
            reportKept(each.result);
            reportUnusableRecord(each.rewrite.name, *each.rewrite.unusable, each.result.unfinished);
            RenameJournal::setRunning(each.rewrite.journalId, false);
            RenameJournal::remove(each.rewrite.root, each.rewrite.journalId);
            continue;
        }
        RewriteResult shown = rewriteLeftNotes(each.rewrite, each.result);
        applyRewritten(each.rewrite, shown.written, OpenDocuments::showedTheirNotes);
        applyRewritten(each.rewrite, each.result.written);
        each.result.append(std::move(shown));
        wrote = wrote || !each.result.written.isEmpty();
        endRewrite(each.rewrite, each.result);
    }
    if (wrote && m_vault.activeVault() && m_vault.activeVault()->id == recovered.front().rewrite.vaultId)
        m_vault.reloadVaultIndex();
    emit linksRewritten();
    startNextRewrite();
}

void VaultFileOperations::abandonRecovery()
{
    for (const auto& each : std::as_const(m_unrecordedRenames))
        qCWarning(lcWorkspace).noquote() << "Links to" << each.second.from
                                         << "not rewritten: the rename was not recorded and its window was closed";
    m_unrecordedRenames.clear();
    if (!m_recovery)
        return;
    const std::shared_ptr<RecoveryRun> run = std::move(m_recovery);
    {
        const std::lock_guard guard(run->lock);
        if (!run->ended) {
            // It stops before its next file or note and leaves its records to the next
            // open; a rename without a record it had not done keeps its old links.
            run->abandoned = true;
            run->cancel->cancel();
            return;
        }
    }
    // Done, though the window has not heard of it yet: the notes it left to documents
    // are rewritten without them, and the renames it finished leave the record. (A record
    // that does not read stays, to be told of the next time.)
    m_runningRecovery.waitForFinished();
    if (m_runningRecovery.resultCount() == 0)
        return;
    for (Recovered each : m_runningRecovery.result()) {
        RenameJournal::setRunning(each.rewrite.journalId, false);
        if (each.rewrite.unusable)
            continue;
        each.result.append(rewriteLeftNotes(each.rewrite, each.result));
        if (each.result.unfinished.isEmpty() && !each.rewrite.journalId.isEmpty())
            RenameJournal::remove(each.rewrite.root, each.rewrite.journalId);
    }
}

QList<VaultFileOperations::Recovered>
VaultFileOperations::recoverRenames(const VaultDescriptor& vault, const QUuid& vaultId, const QString& root,
                                    const QList<RenameJournal::Entry>& entries, const QSet<QString>& unrecorded,
                                    qint64 cap, const QSet<QString>& skipFolders,
                                    const std::shared_ptr<CancelToken>& cancel, ShownFiles* leaveShown)
{
    callRecoveryScanHook();
    const VaultScanResult scan = VaultScanService::shared().scanHere(vault, cap, skipFolders, {}, cancel);
    if (cancel->isCancelled())
        return {};
    if (scan.capReached)
        qCWarning(lcWorkspace).noquote() << "Finishing the renames of" << root
                                         << "looks only at the notes up to the file limit";
    // The notes after each rename: the later ones moved back, newest first.
    QList<QList<VaultNoteRef>> afterEach(entries.size());
    QList<QList<VaultNoteRef>> beforeEach(entries.size());
    QList<QList<qsizetype>> movedEach(entries.size());
    // In the order the vault's notes are in for the window (that of their relative
    // paths), which decides between notes of one name as far apart.
    QList<VaultNoteRef> notes;
    notes.reserve(scan.refs.size());
    for (const qsizetype i : VaultScanService::relativePathOrder(
             scan.refs.size(), [&scan](qsizetype i) -> const QString& { return scan.refs[i].relativePath; }))
        notes.append(scan.refs[i]);
    // The notes as they were before a recorded rename, from the notes after it: the
    // renamed note (or the notes of the renamed folder) at the old place. The indexes of
    // the notes moved back; none when nothing is at the new place.
    const auto moveBack = [&root](QList<VaultNoteRef>& notes, const RenameJournal::Entry& entry) {
        QList<qsizetype> moved;
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const VaultNoteRef& note = notes[i];
            const bool renamed = note.relativePath == entry.to
                || (entry.folder && SafePath::isStrictlyInside(entry.to, note.relativePath));
            if (!renamed)
                continue;
            VaultNoteRef before = movedNote(note, root, entry.from + note.relativePath.mid(entry.to.size()));
            // A note named by its file takes its old file's name back.
            if (!entry.folder && note.title == FileName::withoutExtension(FileName::lastComponent(entry.to)))
                before.title = FileName::withoutExtension(FileName::lastComponent(entry.from));
            notes[i] = before;
            moved.append(i);
        }
        return moved;
    };
    // A rename is recorded before its move: while what it renames is still at the old
    // place, the move was not made (a crash came first, or the name was taken), whatever
    // is at the new place, and every link still names what it named. (A place that leads
    // out of the vault is not looked at.)
    const auto made = [&root](const RenameJournal::Entry& entry) {
        const auto from = SafePath::resolve(root, entry.from);
        return !from || !QFileInfo::exists(*from);
    };
    // A record that names a place outside the vault moved nothing there that can be
    // trusted.
    const auto readable = [](const RenameJournal::Entry& entry) {
        return entry.problem == RenameJournal::Problem::none || canFindStillLinking(entry);
    };
    for (qsizetype k = entries.size() - 1; k >= 0; --k) {
        afterEach[k] = notes;
        if (readable(entries[k]) && made(entries[k]))
            movedEach[k] = moveBack(notes, entries[k]);
        beforeEach[k] = notes;
    }
    // The notes a record whose rename cannot be read names that do not hold the text the
    // rename gave them.
    const auto notRewritten = [&](const RenameJournal::Entry& entry) {
        QStringList paths = entry.notes.keys();
        std::sort(paths.begin(), paths.end());
        QList<VaultNoteRef> still;
        for (const QString& path : std::as_const(paths)) {
            const auto file = SafePath::resolve(root, path);
            if (!file)
                continue;
            const auto read = SafeFileReader::readRegularFile(*file);
            if (read
                && QLatin1StringView(QCryptographicHash::hash(read->bytes, QCryptographicHash::Sha256).toHex())
                    == entry.notes.value(path).after)
                continue;
            const auto listed = std::find_if(scan.refs.cbegin(), scan.refs.cend(),
                                             [&path](const VaultNoteRef& note) { return note.relativePath == path; });
            still.append(
                listed != scan.refs.cend()
                    ? *listed
                    : VaultNoteRef{QString(), FileName::withoutExtension(FileName::lastComponent(path)), path, *file});
        }
        return still;
    };

    // Of a record that cannot be used, the notes still linking to the old name: those a
    // run of its rename over the vault's notes finds (looked at only), with those it
    // names that do not hold the text the rename gave them.
    const auto stillLinking = [&](const RenameJournal::Entry& entry, RewriteResult result) {
        QSet<QString> found;
        for (const VaultNoteRef& note : std::as_const(result.unfinished))
            found.insert(note.relativePath);
        for (const VaultNoteRef& note : notRewritten(entry)) {
            if (!found.contains(note.relativePath))
                result.unfinished.append(note);
        }
        return result;
    };

    // A note whose replace a crash cut short between the exchange and the look at what
    // came out has a held file beside it, under one of the names of its key
    // (SafeFileOps::heldTemporaryNames; a replace takes the first that is free): the text
    // the note held before, or ours (the exchange not made yet), which go; anything else
    // may be another program's text, which is kept beside the note under a name that says
    // so. Every name is looked at: one of them may hold what an earlier run left.
    const auto settleHeld = [&](const RenameJournal::Entry& entry) {
        QList<std::pair<VaultNoteRef, QString>> kept;
        for (auto it = entry.notes.cbegin(); it != entry.notes.cend(); ++it) {
            const QString& path = it.key();
            const qsizetype slash = path.lastIndexOf(u'/');
            for (const QString& held : SafeFileOps::heldTemporaryNames(heldKey(entry.id, path))) {
                const auto file = SafePath::resolve(root, slash < 0 ? held : path.left(slash + 1) + held);
                if (!file || !QFileInfo(*file).isFile())
                    continue;
                const auto read = SafeFileReader::readUtf8File(*file);
                if (read) {
                    const QString sum = MarkdownDocument::checksum(read->text);
                    if (sum == it->before || sum == it->after) {
                        QFile::remove(*file);
                        continue;
                    }
                }
                const auto beside = SafePath::resolve(root, path);
                const auto moved = SafeFileOps::keepBeside(*file, beside ? *beside : *file);
                const auto listed =
                    std::find_if(scan.refs.cbegin(), scan.refs.cend(),
                                 [&path](const VaultNoteRef& note) { return note.relativePath == path; });
                const VaultNoteRef note = listed != scan.refs.cend()
                    ? *listed
                    : VaultNoteRef{QString(), FileName::withoutExtension(FileName::lastComponent(path)), path,
                                   beside ? *beside : QString()};
                qCWarning(lcWorkspace).noquote() << "A rewrite of" << path << "stopped before it looked at the text"
                                                 << "it replaced; that text is kept as" << (moved ? *moved : *file);
                kept.append({note, moved ? *moved : *file});
            }
        }
        return kept;
    };
    QList<QList<std::pair<VaultNoteRef, QString>>> keptEach(entries.size());
    for (qsizetype k = 0; k < entries.size(); ++k) {
        if (!unrecorded.contains(entries[k].id))
            keptEach[k] = settleHeld(entries[k]);
    }

    QList<Recovered> recovered;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const RenameJournal::Entry& entry = entries[k];
        Rewrite rewrite;
        rewrite.vaultId = vaultId;
        rewrite.root = root;
        if (!unrecorded.contains(entry.id))
            rewrite.journalId = entry.id;
        rewrite.name = entry.name;
        rewrite.recorded = entry.notes;
        rewrite.cancel = cancel;
        if (entry.problem != RenameJournal::Problem::none) {
            // Looked at only, for the notes that may still link to the old name.
            rewrite.unusable = entry.problem;
            if (!readable(entry)) {
                recovered.append({rewrite, {{}, notRewritten(entry), {}, {}}});
                continue;
            }
        }
        if (!made(entry)) {
            qCInfo(lcWorkspace).noquote() << "The recorded rename of" << entry.from << "to" << entry.to
                                          << "is dropped: it was not made," << entry.from << "is still there";
            recovered.append({rewrite, {}});
            continue;
        }
        if (movedEach[k].isEmpty()) {
            // Nothing is at the new place: the rename never happened, or what it renamed
            // has gone since. No link can be made to name it.
            qCWarning(lcWorkspace).noquote() << "The recorded rename of" << entry.from << "to" << entry.to
                                             << "is dropped: nothing is at" << entry.to;
            recovered.append({rewrite, rewrite.unusable ? stillLinking(entry, {}) : RewriteResult()});
            continue;
        }
        // The notes before the rename are those after it with the renamed ones back in
        // their places, each where the order of the notes puts it, as for a rename made
        // in the window.
        auto after = std::make_shared<const LinkResolver>(afterEach[k]);
        QList<std::pair<qsizetype, VaultNoteRef>> back;
        for (const qsizetype moved : std::as_const(movedEach[k]))
            back.append({moved, beforeEach[k][moved]});
        auto before = LinkResolver::withMoved(after, back);
        if (entry.folder)
            rewrite.links = std::make_shared<const LinkRewriter>(before, after, movedEach[k], entry.from, entry.to);
        else
            rewrite.links = std::make_shared<const LinkRewriter>(before, after, movedEach[k].front());
        for (const qsizetype moved : std::as_const(movedEach[k]))
            rewrite.oldPaths.insert(afterEach[k][moved].relativePath, beforeEach[k][moved].relativePath);
        rewrite.notes = afterEach[k];
        RewriteResult result = rewriteNotes(rewrite, rewrite.notes, leaveShown);
        // Stopped midway: what is done is done (each note whole), the rest is left to the
        // records and the next open.
        if (cancel->isCancelled())
            return {};
        if (rewrite.unusable)
            result = stillLinking(entry, std::move(result));
        recovered.append({rewrite, std::move(result)});
    }
    for (qsizetype k = 0; k < recovered.size() && k < keptEach.size(); ++k)
        recovered[k].result.kept.append(keptEach[k]);
    return recovered;
}
