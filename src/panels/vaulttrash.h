#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "documents/vaultnoteref.h"
#include "workspace/asker.h"

class WorkspaceTab;
class WorkspaceViewModel;

// Deleting from the vault sidebar: a note, or a folder with everything in it, goes to
// the desktop's trash, from where the user can restore it; a folder only after the
// user confirmed it. The path is confined to the vault (no "..", no absolute path, no
// symbolic link leading out, never the vault folder itself). A note inside that is
// still being read is waited for, without holding the window (reads of other files are
// not), so that its tab is there to be asked about and closed; the move then goes on
// once no other question is up. Then, before anything
// moves, the tabs that would close with it and hold unsaved edits are asked about
// (Save, Don't Save, Cancel): saved ones go to the trash with their edits, a Cancel or a
// save that fails moves nothing. Afterwards the tabs that showed what was deleted (by
// their note, or by their file) close and the index is read again. A failure goes to
// the view model's error text ("Failed to delete note: " and so on). Without a trash
// folder in the user's data folder (one that is missing is made, the data folder is
// not) nothing is moved anywhere and the error says so. Main thread only.
class VaultTrash {
public:
    // Given the tabs that are to close with what goes to the trash (those `closes`
    // picks), asks about their unsaved edits and saves those the user keeps, then tells
    // `answer` whether they may go: at once, or later (the window first lets what was
    // typed for those notes land). Until it is told, a second request for the same note
    // or folder is not taken.
    using UnsavedEditsCheck = std::function<void(std::function<bool(const WorkspaceTab&)> closes,
                                                 std::function<void(bool mayGo)> answer)>;
    // Hears whether the note or folder went to the trash, once that is decided.
    using Done = std::function<void(bool trashed)>;

    // The asker puts the folder question; not owned, may be null (then folders are
    // not deleted). Without an unsaved-edits check nothing is asked (the caller has).
    // The asker and the check are used until a wait for a read ends (the view model
    // holds the wait: it ends unheard with the view model).
    VaultTrash(WorkspaceViewModel& viewModel, Asker* asker, UnsavedEditsCheck unsavedEdits = {});

    // True when the note went to the trash at once; false when it did not, or when it
    // waits for its read (done hears the outcome in either case).
    bool deleteNote(const VaultNoteRef& note, Done done = {});
    // The same for a folder; false also when the user said no.
    bool deleteFolder(const QString& relativePath, Done done = {});

    // The question put before a folder goes to the trash.
    static Asker::Question folderQuestion(const QString& relativePath);

private:
    // What goes: the note or folder, and what stands for it in the window.
    struct Target {
        QString vaultPath;
        QString relativePath;
        bool folder = false;
        QString failurePrefix;
        // The tabs that show it (by their note or their document's file), and the files
        // (absolute) that lie in it.
        std::function<bool(const WorkspaceTab&)> shows;
        std::function<bool(const QString&)> holds;
    };

    // Once no file in the target is being read any more: the trash. Whether it went at
    // once.
    bool trashOnceRead(const Target& target, const Done& done);
    // Goes on with trashOnceRead once no question or other event loop of its own runs
    // (looked at again every resumeRetryMilliseconds meanwhile).
    void resumeWhenFree(const Target& target, const Done& done);
    static constexpr int resumeRetryMilliseconds = 100;
    // While a move waits, the view model holds a child named for it; a second request for
    // the same note or folder meanwhile is not taken.
    static QString waitName(const Target& target);
    QObject* waitingFor(const Target& target) const;
    bool moveToTrash(const QString& relativePath, bool folder, const QString& failurePrefix);
    // Asks about the unsaved edits of the tabs that show the target, then moves it to the
    // trash and closes those tabs; whether it went at once (done hears the outcome once
    // the answers are in).
    bool trashAndCloseTabs(const Target& target, const Done& done);
    // Moves the target to the trash and closes the tabs that show it; whether it went.
    bool moveAndCloseTabs(const Target& target);

    WorkspaceViewModel& m_viewModel;
    Asker* m_asker;
    UnsavedEditsCheck m_unsavedEdits;
};
