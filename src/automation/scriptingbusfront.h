#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <initializer_list>

#include "buscallfront.h"

class ScriptingBridge;

// The scripting interface's twenty commands as the bus delivers them (see
// ScriptingBusService, which publishes this front and describes the interface). The
// front lives on the bus connection's thread: a text past maxTextLength and a caller of
// another user are refused there at once; every other call is handed to the main thread,
// where ScriptingBridge::shared() does the work, and answered from here when it ends.
class ScriptingBusFront : public BusCallFront {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tessaramind.Quillmere.Scripting")
public:
    explicit ScriptingBusFront(QObject* mainSide);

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
    // Refuses the current call when one of its texts is too long (true), else hands it
    // to work on the main thread once the caller's user is known and served, inside a
    // scripted call of the workspace; work answers through the handle it gets.
    // A call that changes the target window's tabs or notes (Reach::changes) is refused
    // with busyErrorName while that window holds them (it waits to close a note, or asks
    // about unsaved edits): a script is never kept waiting for a person.
    enum class Reach { reads, changes };
    void handOn(std::initializer_list<const QString*> texts, std::function<void(const BusReplyTo&)> work,
                Reach reach = Reach::reads);
    // A script's write of the front note (Reach::changes): false, or the not-ready error
    // when the note could neither take it nor hold it.
    void serveWrite(const QString& text, bool (ScriptingBridge::*write)(const QString&));
    // A command whose answer the main thread computes at once.
    template <class T, class Compute>
    T serve(std::initializer_list<const QString*> texts, Compute compute, Reach reach = Reach::reads);
    // A command whose answer comes with the end of the work it starts on the main thread.
    template <class T, class Start>
    T serveLater(std::initializer_list<const QString*> texts, Start start, Reach reach = Reach::reads);

    std::atomic<uint> m_servedUid;
};
