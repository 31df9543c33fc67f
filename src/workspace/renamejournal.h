#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The renames of a vault whose links are not all rewritten yet. Each rename has a file
// of its own below the user's state folder ("quillmere/renames" in $XDG_STATE_HOME,
// ~/.local/state when unset; one folder per vault), made just before its file or folder
// moves (one whose source is still there the next time the vault opens was not made,
// and is dropped). Before each batch of notes is written, one line that names them with
// the checksums of their texts before and after is appended to it and flushed to disk;
// what the file holds is never written again, so the record costs what the batch does
// and grows with what it records. When every link is rewritten, the file goes. A rename
// that a crash, a kill or a failed write left unfinished is finished from it the next
// time the vault opens: a note the record names that holds its text from after is left
// as it is (so finishing twice changes nothing), every other note is rewritten as in the
// rename itself.
//
// Every line carries the SHA-256 of its text, so a line changed since is found. A last
// line without its line end is one whose append a crash cut short: it is left out (the
// notes it names were not written yet), and the next append takes it off first, also
// when it is the record's only line (the rename's own line, which this run wrote, then
// goes in again before the new one); a last line that lacks only its line end (its text
// checks whole) is read as it is and gets its end at the next append. A record is
// checked when it is read: one that does not read or check otherwise, or whose paths
// lead outside its vault, comes back with its problem, for the caller to report
// and drop; nothing is finished from it. Safe to use from any thread.
class RenameJournal {
public:
    // The key under which earlier versions kept a vault's renames in the key-value store
    // (followed by the vault folder): its renames are taken over into record files the
    // first time the vault's renames are read, and the key goes.
    static inline const QString keyPrefix = QStringLiteral("QuillmereRenamesInProgress:");

    // The checksums (MarkdownDocument::checksum) of a note's text before and after its
    // links were rewritten.
    struct NoteState {
        QString before;
        QString after;
    };
    // Why nothing can be finished from a record.
    enum class Problem {
        none,
        unreadable, // the file cannot be read, a line is changed or not a rename's
        outside, // what it renamed, or a note it names, lies outside the vault
    };
    struct Entry {
        QString id;
        qint64 processId = 0; // of the program that made the rename
        bool folder = false; // a folder was renamed, else a note
        QString from; // relative paths below the vault folder
        QString to;
        QString name; // what the user renamed, for messages
        QHash<QString, NoteState> notes; // by relative path after the rename
        // With a problem, the fields hold what could be read before it.
        Problem problem = Problem::none;
    };

    // The renames recorded for the vault folder (canonical), oldest first, as their files
    // hold them now.
    static QList<Entry> entries(const QString& vaultRoot);
    // Each returns false, with the reason in failure, when the record could not be
    // written.
    // Adds the entry, or replaces the one of its id (the notes recorded for it included).
    static bool add(const QString& vaultRoot, const Entry& entry, QString* failure = nullptr);
    // Records the notes' states; the latest state recorded for a note wins.
    static bool recordNotes(const QString& vaultRoot, const QString& id, const QHash<QString, NoteState>& notes,
                            QString* failure = nullptr);
    static bool remove(const QString& vaultRoot, const QString& id);

    // Renames of this run whose links are being rewritten now: the next open of their
    // vault leaves them to the rewrite under way.
    static void setRunning(const QString& id, bool running);
    static bool isRunning(const QString& id);
    // Whether the entry is left to another program that is running now.
    static bool belongsToAnotherRun(const Entry& entry);

    // The folder of the record files; the file of one rename's record.
    static QString folder();
    static QString recordFile(const QString& vaultRoot, const QString& id);

    // What the records have cost this run: the time spent writing and removing them, how
    // many writes that took, and the largest record file written. For benchmarks.
    struct Costs {
        qint64 nanoseconds = 0;
        qint64 writes = 0;
        qint64 largestRecord = 0;
    };
    static Costs costs();
};
