#pragma once

#include <QObject>
#include <QString>

class ScriptingBusFront;

// The scripting interface of the program on the session bus: the twenty commands by
// which other programs and the user's scripts read and change the front document,
// make notes, export, sync and run actions, all through ScriptingBridge::shared().
//
// Interface "com.tessaramind.Quillmere.Scripting" at "/com/tessaramind/Quillmere/Scripting"
// (resources/dbus/com.tessaramind.Quillmere.Scripting.xml describes it). Failures are
// answers, never D-Bus errors: false, the empty text, "unknown action: " with the id, or
// a text that begins with "fail". Export, SyncVault and RunAction answer once their
// work has ended, Save once the file is written (a long note on a pool thread; a note
// whose text still comes in once that text and what was sent to it before are in), and
// so does OpenDocument of a long file (read on a pool thread while
// other calls are answered), and ReadContent and ReadWordCount when the front document's
// text or count is not at hand (put together or counted on a pool thread); the others
// at once. An empty text stands for a missing argument.
//
// Exports that Export and RunAction start run within ScriptedExports::scriptTimeLimit()
// and show a progress window whose Stop Export stops them; a stopped Export answers with
// the error stoppedErrorName, a stopped action with its "fail" text.
//
// Only callers of the same user are served; others, and every caller while scripting is
// switched off ("QuillmereScriptingEnabled" false in the key-value store), get an
// access-denied error. The caller's user is asked of the bus daemon without waiting for
// it (a call from a name not yet known is answered once the daemon has told), and kept
// per unique name, so no call ever blocks the thread that serves the bus. A text
// argument longer than maxTextLength is refused with a limits-exceeded error, and so is
// an answer longer than the bus carries (BusReplySize::maxReplyBytes: ReadContent of a
// note of more than 127 MiB as UTF-8), which sent would cut the program off the bus.
//
// The calls are received by a ScriptingBusFront on the bus connection's own thread, so
// that a call of any size the bus delivers leaves the connection reading (see
// BusCallFront); the commands run on the main thread.
//
// No command waits for a person: nothing a call does opens an alert in a window; the
// answer carries the outcome.
class ScriptingBusService : public QObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/com/tessaramind/Quillmere/Scripting");
    static inline const QString interfaceName = QStringLiteral("com.tessaramind.Quillmere.Scripting");
    static inline const QString enabledKey = QStringLiteral("QuillmereScriptingEnabled");
    // The error an Export answers with when it was stopped (Stop Export in its progress
    // window, its time limit, the program's end); the message says which.
    static inline const QString stoppedErrorName = QStringLiteral("com.tessaramind.Quillmere.Scripting.Error.Stopped");
    // The error WriteContent, InsertText, ReplaceSelection and Save answer with when the
    // note in front cannot take the call now nor hold it until its text is in.
    static inline const QString notReadyErrorName =
        QStringLiteral("com.tessaramind.Quillmere.Scripting.Error.NotReady");
    // A call that would change the tabs or notes of a window that holds them now (it
    // waits to close a note, or asks about unsaved edits); the message says why.
    static inline const QString busyErrorName = QStringLiteral("com.tessaramind.Quillmere.Scripting.Error.Busy");

    explicit ScriptingBusService(QObject* parent = nullptr);
    ~ScriptingBusService() override;

    // Publishes the object on the session bus; false when there is none or the path is
    // taken. Logs "Quillmere scripting: 20 commands registered".
    bool boot();
    void shutdown();

    // Whether scripting is switched on (the default).
    static bool isEnabled();
    static void setEnabled(bool enabled);

    static constexpr int commandCount = 20;
    // The longest text one argument may carry: 16 Mi UTF-16 units (32 MiB in memory, up
    // to 48 MiB as UTF-8 on the bus), far beyond a note written by hand, and small
    // enough that one call cannot starve the program of memory or time.
    static constexpr qsizetype maxTextLength = 16 * 1024 * 1024;

private:
    ScriptingBusFront* m_front;
    bool m_published = false;
};
