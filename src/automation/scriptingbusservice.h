#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

// The scripting interface of the program on the session bus: the twenty commands by
// which other programs and the user's scripts read and change the front document,
// make notes, export, sync and run actions, all through ScriptingBridge::shared().
//
// Interface "com.tessaramind.Quillmere.Scripting" at "/com/tessaramind/Quillmere/Scripting"
// (resources/dbus/com.tessaramind.Quillmere.Scripting.xml describes it). Failures are
// answers, never D-Bus errors: false, the empty text, "unknown action: " with the id, or
// a text that begins with "fail". Export, SyncVault and RunAction answer once their
// work has ended; the others at once. An empty text stands for a missing argument.
//
// Exports that Export and RunAction start run within ScriptedExports::scriptTimeLimit()
// and show a progress window whose Cancel stops them; a stopped Export answers with the
// error stoppedErrorName, a stopped action with its "fail" text.
//
// Only callers of the same user are served; others, and every caller while scripting is
// switched off ("QuillmereScriptingEnabled" false in the key-value store), get an
// access-denied error.
class ScriptingBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tessaramind.Quillmere.Scripting")
public:
    static inline const QString objectPath = QStringLiteral("/com/tessaramind/Quillmere/Scripting");
    static inline const QString interfaceName = QStringLiteral("com.tessaramind.Quillmere.Scripting");
    static inline const QString enabledKey = QStringLiteral("QuillmereScriptingEnabled");
    // The error an Export answers with when it was stopped (Cancel in its progress
    // window, its time limit, the program's end); the message says which.
    static inline const QString stoppedErrorName = QStringLiteral("com.tessaramind.Quillmere.Scripting.Error.Stopped");

    explicit ScriptingBusService(QObject* parent = nullptr);

    // Publishes the object on the session bus; false when there is none or the path is
    // taken. Logs "Quillmere scripting: 20 commands registered".
    bool boot();
    void shutdown();

    // Whether scripting is switched on (the default).
    static bool isEnabled();
    static void setEnabled(bool enabled);

    // The user id whose calls are served: this process's own; tests set another to see
    // a caller refused.
    void setServedUserIdForTesting(uint uid) { m_servedUid = uid; }

    static constexpr int commandCount = 20;

public slots:
    Q_SCRIPTABLE QString ReadContent();
    Q_SCRIPTABLE QString ReadPath();
    Q_SCRIPTABLE QString ReadName();
    Q_SCRIPTABLE bool ReadModified();
    Q_SCRIPTABLE qlonglong ReadWordCount();
    Q_SCRIPTABLE QStringList ReadVaults();
    Q_SCRIPTABLE QStringList ReadTemplates();
    Q_SCRIPTABLE bool ReadTessaramind();
    Q_SCRIPTABLE bool WriteContent(const QString& text);
    Q_SCRIPTABLE bool InsertText(const QString& text);
    Q_SCRIPTABLE bool ReplaceSelection(const QString& text);
    Q_SCRIPTABLE bool ApplyTemplate(const QString& name);
    Q_SCRIPTABLE bool Export(const QString& format, const QString& targetPath);
    Q_SCRIPTABLE bool SyncVault();
    Q_SCRIPTABLE QString MakeNote(const QString& vault, const QString& noteName, const QString& noteContent);
    Q_SCRIPTABLE QString FindNote(const QString& query);
    Q_SCRIPTABLE bool OpenDocument(const QString& path);
    Q_SCRIPTABLE bool Save();
    Q_SCRIPTABLE QString Ping();
    Q_SCRIPTABLE QString RunAction(const QString& actionId, const QString& actionParams);

private:
    // False, with the error sent, when the call may not be served.
    bool admit();

    uint m_servedUid;
    bool m_published = false;
};
