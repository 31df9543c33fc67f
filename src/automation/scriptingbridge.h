#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "actioncontext.h"
#include "documents/textedit.h"
#include "documents/textrange.h"
#include "scriptedexports.h"

class MarkdownDocument;
class ScriptingWindowAccess;
class WorkspaceViewModel;

// The one object through which other programs (the scripting bus) and the automation
// actions reach the documents, vaults and themes. It owns no document: it acts on the
// front document of the scripting target, the window model that was created or that
// loaded a document last (WorkspaceViewModel::scriptingTarget()): the note the keys of
// its window go to (the right column's while the split editor's right column is
// active), else the model's current document. Main thread only.
//
// Names and paths that come from callers are confined: a note name is a relative path
// inside its vault (no absolute path, no "..", no symbolic link out), an export goes to
// an absolute path only and is written atomically.
class ScriptingBridge : public QObject {
    Q_OBJECT
public:
    static ScriptingBridge& shared();

    // What the windows give; not owned, null for none.
    void setWindowAccess(ScriptingWindowAccess* access) { m_access = access; }
    ScriptingWindowAccess* windowAccess() const { return m_access; }

    // The scripting target; null when there is none.
    WorkspaceViewModel* activeViewModel() const;
    // Why the target's window takes no change to its tabs or notes now; none when it
    // does (or there is no target).
    std::optional<QString> targetBusyReason() const;

    // The note the bridge reads and writes (see above); null without a target.
    std::shared_ptr<MarkdownDocument> frontDocument() const;

    // The target's open vault folder, else the most recent vault's, else none.
    std::optional<QString> activeVaultPath() const;
    // The front document's text, title and file path; empty without a target (and the
    // path without a file).
    QString frontDocumentContent() const;
    QString frontDocumentName() const;
    QString frontDocumentPath() const;
    bool frontDocumentModified() const;
    // The two below answer for the front document as it is at the call, without working
    // through its text here: the text is ready at once unless edits are still to be laid
    // onto it (put together on a pool thread then, and taken by the document), the word
    // count at once when the document's figures are known for its text (else counted on
    // a pool thread). Empty and 0 without a target. On a note whose queue holds what was
    // sent to it before (a read or a burst of script writes, keys typed while it opens),
    // they answer once that has landed, for the note that then holds it.
    QFuture<QString> frontDocumentContentLater();
    QFuture<qint64> frontDocumentWordCountLater();
    // The display names of the recent vaults, then the target's vault when it is not
    // among them.
    QStringList vaultNames() const;
    QStringList templateNames() const;
    bool tessaramindConnected() const;
    // The state the actions' preconditions are tested against: that of the scripting
    // target.
    ActionContext actionContext() const;
    // The same state for one window (null: no window): its front document, its open
    // vault, else the most recent vault (which the actions then use), and the platform
    // connection.
    ActionContext actionContext(const WorkspaceViewModel* window) const;

    // What makeNewNote does when the note's file exists already.
    enum class ExistingNote {
        open, // the existing note is opened unchanged and its path returned
        freeName, // the note is written under the next free name ("Idea 2.md")
    };
    // Creates a note in the vault (a recent vault's display name, compared without
    // letter case, or an absolute folder path) and opens it. The name gets ".md" unless
    // it ends in ".md" or ".markdown"; it may name an existing sub-folder. Returns the
    // note's path, or empty when the vault is unknown, the name is refused or leaves
    // the vault, or the file cannot be written.
    QString makeNewNote(const QString& vaultIdentifier, const QString& name, const QString& content,
                        ExistingNote existing = ExistingNote::freeName);
    // Opens an existing file (a leading "~/" expanded) in the target as File > Open
    // does (a Word or Excel file converted into a new untitled document), else through
    // the desktop. False, with the reason in lastFailure, when nothing was loaded:
    // nothing there, a folder, a FIFO, a file that is not text or not UTF-8, a failed
    // conversion.
    bool openDocument(const QString& path);
    // The same open, answered once it is done: a long text file is read on a pool thread
    // meanwhile (WorkspaceViewModel::loadDocumentLater), and the answer comes when its
    // tab shows it. Every other open is answered at once. Cancelled when the window goes.
    QFuture<bool> openDocumentLater(const QString& path);
    // The three writes below take a script's text in as the same change in the editor
    // would (ScriptedTextEdit): the document's byte order mark stays first, the line
    // breaks of the text left as it was keep their kinds, and those put in take the
    // document's own.
    //
    // A write to a note whose file is still being read, or whose text is still coming
    // into its editor, or that holds input typed for it that has not landed yet, waits
    // in the note's queue (MarkdownDocument::pendingInput()) as a key does, and lands
    // once the text is in, in order with what was typed around it, as it would on a note
    // whose text was in (true). A note with no editor to land it is not ready: false,
    // with frontNoteNotReady() set and the reason in lastFailure. So also a write that
    // comes in a turn of the event loop that has spent its time on the note's edits
    // already (a burst of calls read from the bus in one go): it lands in a turn that
    // follows, in order, one step of the undo history as when made at once (true).
    //
    // Replaces the front document's whole text. False without a target.
    bool writeContent(const QString& text);
    // Inserts the text at the caret. False without a target.
    bool insertAtCursor(const QString& text);
    // Replaces the selected text, or inserts at the caret when nothing is selected.
    // False without a target.
    bool replaceSelection(const QString& text);
    // Runs `work` on the front note in its turn, as a key given now would land: at once on
    // a note that takes input now (and a turn with time left for its edits), else once
    // what was given to the note before (keys, commands, script writes) has landed, on the note that then holds it (the file's
    // note that took the place of the untitled one shown while it was read), with the
    // selection of the editor it lands in. `model` is the target window's model, null
    // when that window went meanwhile. False without a target; false, with
    // frontNoteNotReady() set and the reason in lastFailure, when the note has no queue
    // to wait in. Either way `work` is then never run. Work that does not look at the
    // selection (a save) passes `selection` false: it gets an empty range at once, without
    // the caret being worked out of a long text.
    using NoteWork = std::function<void(WorkspaceViewModel* model, MarkdownDocument& note, TextRange selection)>;
    bool inFrontNoteTurn(NoteWork work, bool selection = true);
    // Changes a note's text to `text` as a script's change: the edit of the stretch it
    // changes, offered to the editors that show the note (one step of their undo
    // history), the note modified and, when it is the window's current one, the window
    // dirty.
    static void editNote(WorkspaceViewModel* model, MarkdownDocument& note, const QString& text);
    // The first vault note whose title, else whose path, holds the query (letter case
    // ignored); empty for none or an empty query.
    QString findNote(const QString& query) const;
    // Saves the front document to its own file as Save in its window does: a long text is
    // written on a pool thread while the window goes on. The answer comes once the file
    // holds everything given to the note before the call: on a note whose file is still
    // read or whose text still comes in, the save waits in the note's queue behind the
    // keys and script writes given before it, and writes once they have landed. True when
    // the file was written; false without a target, for a document without a file, when
    // the file changed on disk since it was read (nothing is written), when the write
    // failed, and when the note went before its turn. A note with no editor to land what
    // waits is not ready: false, with frontNoteNotReady() set.
    QFuture<bool> saveFrontDocument();
    // Renders the front document's text ("pdf", "html" or "docx", any letter case) and
    // writes it atomically to the path (absolute, or beginning with "~/"). False
    // without a target, for a relative path, another format, or when nothing was
    // written.
    QFuture<bool> exportFrontDocument(const QString& format, const QString& toPath);
    // The same as a scripted export (ScriptedExports): rendered off the main thread, shown
    // in the progress window, stopped by its Cancel, by the time limit of the current
    // scope and when the program ends; a stopped export leaves no file.
    QFuture<ScriptedExportOutcome> exportFrontDocumentRun(const QString& format, const QString& toPath);
    // Makes the theme with this name or id (letter case ignored) current.
    bool applyTemplate(const QString& name);
    // Mirrors the target's vault into its cloud workspace; true only when push and
    // pull both succeeded. False at once without a target.
    QFuture<bool> syncVault();

    // The caret or selection of the front document: the editor's when one shows it,
    // else the active tab's recorded selection, else the recorded caret row and column.
    std::optional<TextRange> frontSelection() const;

    // Why the last makeNewNote or openDocument that failed did; for the caller's log.
    const std::optional<QString>& lastFailure() const { return m_lastFailure; }
    // Whether the last write was refused because the note was not ready for it.
    bool frontNoteNotReady() const { return m_notReady; }

    // "~/x" with the home folder; other paths unchanged.
    static QString expandTilde(const QString& path);
    // Renders markdown in the format ("pdf", "html", "docx") and writes it atomically to
    // the absolute path. Any thread.
    static bool renderTo(const QString& markdown, const QString& format, const QString& path);
    // The same, stopping once run is stopped: the file is then not written (nor a file
    // that stood there replaced). Worker threads.
    static ScriptedExportOutcome renderTo(const QString& markdown, const QString& format, const QString& path,
                                          ScriptedExportRun& run);

private:
    ScriptingBridge() = default;
    // The two answers above for a note, as it stands now.
    QFuture<QString> contentLater(MarkdownDocument& note);
    static QFuture<qint64> wordCountLater(MarkdownDocument& note);
    std::optional<QString> vaultFolder(const QString& vaultIdentifier) const;
    std::shared_ptr<MarkdownDocument> frontDocumentOf(const WorkspaceViewModel& model) const;
    // The edit of a note's text (none when nothing changes), from the note and the
    // selection the edit is aimed at.
    using ScriptedEdit = std::function<std::optional<TextEdit>(const MarkdownDocument& note, TextRange selection)>;
    // A write to the front note: at once on a note that takes it, else in its turn (see
    // writeContent). True when it was made or waits.
    bool writeFrontNote(const ScriptedEdit& edit);
    // Logs the reason, keeps it as lastFailure and gives false.
    bool fail(const QString& reason);

    ScriptingWindowAccess* m_access = nullptr;
    std::optional<QString> m_lastFailure;
    bool m_notReady = false;
};
