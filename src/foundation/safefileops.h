#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

#include "expected.h"
#include "fileerror.h"

// File-system changes that never replace what is already there. New files and
// folders are created exclusively and moves refuse an existing target, so a caller
// that picks a name ("Untitled 2.md") can try the next one on EEXIST instead of
// destroying a file that appeared meanwhile. Errors carry the system's errno values.
namespace SafeFileOps {

// Writes all of bytes to an open file descriptor, going on after interrupted and partial
// writes. False, with errno set, when a write fails; what was written stays.
bool writeAll(int fd, QByteArrayView bytes);

// Creates a new regular file (mode 0644 before the umask) holding bytes. EEXIST when
// anything, a dangling symbolic link included, already has that name. A file whose
// bytes could not be written completely is removed again.
std::expected<void, FileError> createFileExclusively(const QString& path, const QByteArray& bytes = {});

// Puts bytes in place of the file at path in one step: a new file with a short name of
// our own (".qm-" and eight hexadecimal digits, so that it fits beside a name as long as
// the file system allows) is created exclusively in the same folder, filled, flushed
// to disk and renamed over path. Until then the old file stays whole; on any failure
// the temporary file is removed and the old file is untouched. A symbolic link is
// followed to the file it names, whose permissions the new file takes over. A file
// that exists but may not be written (EACCES) and a folder (EISDIR) are refused.
std::expected<void, FileError> replaceFile(const QString& path, const QByteArray& bytes);
// The same with the bytes made while they are written, so that a long text need not be
// held whole as bytes: `produce` hands each stretch, in order, to the sink it is given,
// which answers false once a write failed (produce then stops and answers false too).
using ByteSink = std::function<bool(QByteArrayView stretch)>;
std::expected<void, FileError> replaceFile(const QString& path, const std::function<bool(const ByteSink&)>& produce);
// The bytes put in place as above, asking `mayReplace` at the last moment, once the new
// file is complete and on disk and just before it takes the old one's place: when it
// answers false, the new file is removed, the old one stays as it is, and the answer
// is ECANCELED.
std::expected<void, FileError> replaceFile(const QString& path, const QByteArray& bytes,
                                           const std::function<bool()>& mayReplace);

// What became of a replaceFileHolding.
enum class HeldReplace {
    replaced, // the file holds the new bytes
    // the file no longer held the expected bytes, or another program changed it while it
    // was replaced: it holds that program's text, nothing of ours
    changed,
    refused, // the gate did not let the replace happen; nothing changed
};
// Runs `step` (under whatever lock it needs) and answers true, or answers false without
// running it. The step answers whether it put the new bytes in place.
using ReplaceGate = std::function<bool(const std::function<bool()>& step)>;

// Puts bytes in place of the regular file at path (no symbolic link is followed) only
// while the file holds exactly the bytes whose SHA-256 is expectedSha256 (32 bytes), and
// keeps what another program writes to it at any moment meanwhile. The file is held open
// from the check on; the new bytes, complete and on disk beside it, change places with it
// in one step (renameat2 with RENAME_EXCHANGE), and what came out of its place is looked
// at once every writer that had it open has let it go: the file that was checked, still
// holding what was checked, goes; anything else (another program's text, written before
// or after the check, or a file it put there) goes back in place, with what that program
// appended to the new file meanwhile added to it, and the answer is `changed`: the caller
// reads the file again and tries anew. Where files cannot change places (some network and
// FUSE file systems) the new file is renamed over the old one, and the old one, still
// held open, is looked at after the same way and its text put back when it changed. The
// gate is asked just before the step that puts the new file in place, which it runs.
//
// The new bytes are written beside the file under a name the sweep of stale temporaries
// never takes (heldtemporaries.h): the first of heldNames that is free, when they are
// given (heldTemporaryNames() of the caller's key, so that a record can find it after a
// crash between the exchange and the look at what came out; a file already there under
// one of them is left as it is), else one of its own; EEXIST when every one is taken.
// Where another program's text cannot be
// put back in place (or what it appended to ours cannot be added to it), that text is
// kept beside the file under a name that says so (keepBeside()), given in keptAs; it
// never goes.
std::expected<HeldReplace, FileError> replaceFileHolding(const QString& path, const QByteArray& bytes,
                                                         const QByteArray& expectedSha256,
                                                         const ReplaceGate& gate = {}, const QStringList& heldNames = {},
                                                         QString* keptAs = nullptr);
// The moments of a replaceFileHolding a test may act in: the file checked, just before the
// new bytes take its place; the new bytes in place, before what came out is looked at;
// where files cannot change places, the changed text about to be put back in place of the
// new bytes.
enum class HeldReplaceStep { checked, placed, restoring };
using HeldReplaceHook = std::function<void(HeldReplaceStep step, const QString& path)>;
// Called on the thread that replaces, at each moment; none by default. For tests.
void setHeldReplaceHookForTesting(HeldReplaceHook hook);
// Makes replaceFileHolding act as on a file system where files cannot change places. For
// tests.
void setPlaceExchangeUnavailableForTesting(bool unavailable);

// Creates a new folder (mode 0755 before the umask). EEXIST when the name is taken.
std::expected<void, FileError> createFolderExclusively(const QString& path);

// Moves a file or folder to a path that must not exist yet: EEXIST when it does,
// and both entries stay as they were. Uses renameat2 with RENAME_NOREPLACE; on a
// file system that does not support that flag it continues with
// moveWithoutOverwriteFallback.
std::expected<void, FileError> moveWithoutOverwrite(const QString& from, const QString& to);

// The move for file systems without RENAME_NOREPLACE. A file is linked under its new
// name (link() fails on an existing name) and then unlinked from the old one. A folder
// first reserves its new name with an empty folder of our own and then replaces that
// one, which a rename only does while it is empty; EEXIST when the name is taken.
// Public so that this path can be exercised on file systems that never take it.
std::expected<void, FileError> moveWithoutOverwriteFallback(const QString& from, const QString& to);

} // namespace SafeFileOps
