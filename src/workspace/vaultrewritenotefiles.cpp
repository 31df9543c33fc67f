// The rewrite of the notes' files after a rename, for VaultFileOperations: each note
// read, its links rewritten, the record of the rename told which notes are about to be
// written, and the new text put in place only while the file still holds what was read.
// It runs on pool threads; which notes are rewritten, and when, is vaultfilelinkrewrites.cpp's.

#include "vaultfileoperations.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "documents/markdowndocument.h"
#include "documents/safefilereader.h"
#include "fileerrortext.h"
#include "foundation/heldtemporaries.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "settings/l10n.h"
#include "shownfiles.h"
#include "vault/indexednotetext.h"
#include "vault/searchindex.h"
#include "workspacelog.h"

namespace {

// How many notes to rewrite are read before they are written: the record of the rename
// names them first, so that a crash among their writes is finished soundly later.
constexpr qsizetype rewriteBatch = 64;

// How often a note that changes while its links are rewritten is read again before it
// is left for a later run.
constexpr int changedNoteReads = 4;


// Whether the search cache shows that the note holds none of the probes, so that no
// link to rewrite can be in it: its cached text is of the file as it is now, whole (not
// the head of a larger file), and folded as the probes are. A text folded from a longer
// one holds the fold of every link target of it, as "[", "]", "|", "#" and "/" neither
// change with the letter case nor combine with what stands beside them.
bool isRuledOutByCache(const QList<QByteArray>& probes, SearchIndex* searchIndex, const QString& path)
{
    if (!searchIndex || probes.isEmpty())
        return false;
    const std::optional<SearchIndex::FileStamp> stamp = SearchIndex::FileStamp::of(path);
    if (!stamp || stamp->size > IndexedNoteText::maxBytes)
        return false;
    const std::optional<QByteArray> folded = searchIndex->cachedBody(path, *stamp);
    // An empty text stands for a note that could not be read or decoded when it was
    // cached; it is read now and judged by what it holds.
    if (!folded || (folded->isEmpty() && stamp->size > 0))
        return false;
    return std::none_of(probes.cbegin(), probes.cend(),
                        [&folded](const QByteArray& probe) { return folded->contains(probe); });
}

std::mutex noteReadHookLock;
VaultFileOperations::NoteReadHook& noteReadHook()
{
    static VaultFileOperations::NoteReadHook hook;
    return hook;
}

void callNoteReadHook(const QString& path)
{
    VaultFileOperations::NoteReadHook hook;
    {
        const std::lock_guard guard(noteReadHookLock);
        hook = noteReadHook();
    }
    if (hook)
        hook(path);
}

} // namespace

void VaultFileOperations::setNoteReadHookForTesting(NoteReadHook hook)
{
    const std::lock_guard guard(noteReadHookLock);
    noteReadHook() = std::move(hook);
}


VaultFileOperations::RewriteResult
VaultFileOperations::rewriteNotes(const Rewrite& rewrite, const QList<VaultNoteRef>& notes, ShownFiles* leaveShown,
                                  bool keepTexts)
{
    RewriteResult result;
    const auto unfinished = [&result](const VaultNoteRef& note, const QString& reason) {
        result.unfinished.append(note);
        if (result.reason.isEmpty())
            result.reason = reason;
    };
    // Notes read and rewritten, not yet written.
    struct Planned {
        Rewritten rewritten;
        QString text;
    };
    // Reads the note from its file and rewrites its links; nothing to write when it
    // cannot be read, has no link to rewrite, or is left alone by an earlier run.
    const auto plan = [&](const VaultNoteRef& note, const QString& file, bool linking) -> std::optional<Planned> {
        callNoteReadHook(file);
        const auto read = SafeFileReader::readUtf8File(file);
        if (!read) {
            // A note that is not UTF-8 is never touched.
            if (read.error().code != EILSEQ) {
                qCWarning(lcWorkspace).noquote()
                    << "Links not rewritten in" << file + u':' << fileErrorText(read.error());
                if (linking)
                    unfinished(note, fileErrorText(read.error()));
            }
            return std::nullopt;
        }
        const QString& text = read->text;
        const QString diskChecksum = MarkdownDocument::checksum(text);
        // A note an earlier run of the rename wrote holds the new links: it is left as it
        // is, so that finishing twice changes nothing. One that holds neither its text
        // from before nor the one from after was changed since (before the earlier run
        // came to write it, as its record was about to), and is rewritten from its text
        // now: the record goes only when no note it names keeps a link to the old name.
        if (const auto recorded = rewrite.recorded.constFind(note.relativePath); recorded != rewrite.recorded.cend()) {
            if (diskChecksum == recorded->after)
                return std::nullopt;
            if (diskChecksum != recorded->before)
                qCInfo(lcWorkspace).noquote()
                    << "Links rewritten in" << file << "from its text now - it changed since the rename began";
        }
        QList<TextEdit> edits = rewrite.edits(note, text);
        if (edits.isEmpty())
            return std::nullopt;
        QString rewritten = TextEdits::applied(text, edits);
        const QString newChecksum = MarkdownDocument::checksum(rewritten);
        return Planned{{note, file, diskChecksum, newChecksum, std::move(edits)}, std::move(rewritten)};
    };
    // The record names the notes before they are written; false when it could not.
    const auto record = [&](const QList<Planned>& each) {
        if (rewrite.journalId.isEmpty())
            return true;
        QHash<QString, RenameJournal::NoteState> states;
        for (const Planned& one : each)
            states.insert(one.rewritten.note.relativePath, {one.rewritten.diskChecksum, one.rewritten.newChecksum});
        QString failure;
        if (RenameJournal::recordNotes(rewrite.root, rewrite.journalId, states, &failure))
            return true;
        qCWarning(lcWorkspace).noquote() << "The notes of the rename of" << rewrite.name
                                         << "could not be recorded; they are not written:" << failure;
        for (const Planned& one : each)
            unfinished(one.rewritten.note, failure);
        return false;
    };
    // Puts the new text in place of the note's file only while the file still holds
    // the text that was read, and keeps whatever another program writes to it at any
    // moment meanwhile (SafeFileOps::replaceFileHolding): a note changed meanwhile, by a
    // save or another program, is read again and rewritten from its new text (recorded
    // anew first); one that keeps changing keeps its links for a later run. A note a
    // document shows by then is left to be rewritten with it; whether it was shown is
    // asked and the note put in place in one step, so that a document that comes to show
    // it later learns that it was rewritten (ShownFiles).
    const auto write = [&](Planned each) {
        for (int reads = 1;; ++reads) {
            const VaultNoteRef& note = each.rewritten.note;
            const QString& file = each.rewritten.file;
            SafeFileOps::ReplaceGate gate;
            ShownFiles::Rewritten noted;
            if (leaveShown) {
                noted.before = each.rewritten.diskChecksum;
                noted.after = each.rewritten.newChecksum;
                noted.rewrite = rewrite.editsOf(note);
                gate = [&](const std::function<bool()>& step) {
                    return leaveShown->writeUnlessShown({file, note.absolutePath}, noted, step);
                };
            }
            // Named after the rename's record, which finds it again should the program
            // stop between the exchange and the look at what came out.
            const QStringList held = rewrite.journalId.isEmpty()
                ? QStringList()
                : SafeFileOps::heldTemporaryNames(heldKey(rewrite.journalId, note.relativePath));
            QString kept;
            const auto written =
                SafeFileOps::replaceFileHolding(file, each.text.toUtf8(),
                                                QByteArray::fromHex(each.rewritten.diskChecksum.toLatin1()), gate, held,
                                                &kept);
            if (!kept.isEmpty())
                result.kept.append({note, kept});
            if (!written) {
                const QString failure = writeFailureText(written.error());
                qCWarning(lcWorkspace).noquote() << "Links not rewritten in" << file + u':' << failure;
                unfinished(note, failure);
                return;
            }
            if (*written == SafeFileOps::HeldReplace::replaced) {
                if (keepTexts)
                    each.rewritten.text = std::move(each.text);
                result.written.append(std::move(each.rewritten));
                return;
            }
            if (*written == SafeFileOps::HeldReplace::refused) {
                result.leftToDocuments.append(note);
                return;
            }
            if (reads == changedNoteReads) {
                qCWarning(lcWorkspace).noquote() << "Links not rewritten in" << file << "- it kept changing";
                unfinished(note, L10n::f(QStringLiteral("workspace.vault.note_changed_meanwhile")));
                return;
            }
            qCInfo(lcWorkspace).noquote() << "Links rewritten again in" << file << "- it changed since it was read";
            std::optional<Planned> again = plan(note, file, true);
            if (!again || !record({*again}))
                return;
            each = std::move(*again);
        }
    };

    QList<Planned> planned;
    const auto writePlanned = [&] {
        if (!planned.isEmpty() && !rewrite.isCancelled() && record(planned)) {
            for (Planned& each : planned) {
                if (rewrite.isCancelled())
                    break;
                write(std::move(each));
            }
        }
        planned.clear();
    };

    for (const VaultNoteRef& note : notes) {
        if (rewrite.isCancelled())
            return result;
        const bool linking = rewrite.linking.contains(note.absolutePath);
        if (!linking && isRuledOutByCache(rewrite.probes, rewrite.searchIndex, note.absolutePath))
            continue;
        // Only a regular file inside the vault is read and written, never what a link
        // leads to outside of it.
        const auto target = SafePath::canonical(note.absolutePath);
        if (!target) {
            qCWarning(lcWorkspace).noquote()
                << "Links not rewritten in" << note.absolutePath + u':' << fileErrorText(target.error());
            // A note that links to the renamed one and is gone (its folder moved away)
            // still links to the old name where it is now.
            if (linking)
                unfinished(note, fileErrorText(target.error()));
            continue;
        }
        if (!SafePath::isStrictlyInside(rewrite.root, *target))
            continue;
        // A link to another note of the vault shows that note's file, which is rewritten
        // as that note, once: a second pass over the new text would read the new links
        // as the rename left them and could turn them to other notes.
        if (*target != note.absolutePath && rewrite.links->after().indexOfPath(*target))
            continue;
        if (std::optional<Planned> each = plan(note, *target, linking)) {
            if (rewrite.unusable) {
                // Only looked at: it still links to the old name.
                result.unfinished.append(note);
                continue;
            }
            planned.append(std::move(*each));
            if (planned.size() >= rewriteBatch)
                writePlanned();
        }
    }
    writePlanned();
    return result;
}

VaultFileOperations::RewriteResult VaultFileOperations::rewriteLeftNotes(const Rewrite& rewrite, RewriteResult& result)
{
    if (result.leftToDocuments.isEmpty())
        return {};
    // They were read and hold links to rewrite: one that cannot be read now keeps them.
    Rewrite again = rewrite;
    const QList<VaultNoteRef> left = std::exchange(result.leftToDocuments, {});
    for (const VaultNoteRef& note : left)
        again.linking.insert(note.absolutePath);
    return rewriteNotes(again, left);
}
