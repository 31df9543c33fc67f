#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The renames of a vault whose links are not all rewritten yet: a small record kept in
// the key-value store under the vault's key, beside its note-sync record. A rename is
// recorded just before its file or folder moves (one whose source is still there the
// next time the vault opens was not made, and is dropped); before each batch of notes
// is written, the record names them with the checksums of their texts before and
// after; when every link is rewritten the rename leaves the record. A
// rename that a crash, a kill or a failed write left unfinished is finished from it the
// next time the vault opens: a note the record names is rewritten only while it still
// holds its text from before (so finishing twice changes nothing), every other note as
// in the rename itself. Every change is one atomic write of the store. Safe to use from
// any thread.
class RenameJournal {
public:
    static inline const QString keyPrefix = QStringLiteral("QuillmereRenamesInProgress:");

    // The checksums (MarkdownDocument::checksum) of a note's text before and after its
    // links were rewritten.
    struct NoteState {
        QString before;
        QString after;
    };
    struct Entry {
        QString id;
        qint64 processId = 0; // of the program that made the rename
        bool folder = false; // a folder was renamed, else a note
        QString from; // relative paths below the vault folder
        QString to;
        QString name; // what the user renamed, for messages
        QHash<QString, NoteState> notes; // by relative path after the rename
    };

    // The renames recorded for the vault folder (canonical), oldest first, as the store
    // holds them now (it is read again: another run may have written it).
    static QList<Entry> entries(const QString& vaultRoot);
    // Each returns false, with the store's reason in failure, when the record could not be
    // written.
    // Adds the entry, or replaces the one of its id.
    static bool add(const QString& vaultRoot, const Entry& entry, QString* failure = nullptr);
    static bool recordNotes(const QString& vaultRoot, const QString& id, const QHash<QString, NoteState>& notes,
                            QString* failure = nullptr);
    static bool remove(const QString& vaultRoot, const QString& id);

    // Renames of this run whose links are being rewritten now: the next open of their
    // vault leaves them to the rewrite under way.
    static void setRunning(const QString& id, bool running);
    static bool isRunning(const QString& id);
    // Whether the entry is left to another program that is running now.
    static bool belongsToAnotherRun(const Entry& entry);
};
