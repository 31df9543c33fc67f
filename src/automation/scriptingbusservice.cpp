#include "scriptingbusservice.h"

#include "actionparamstext.h"
#include "actionrunner.h"
#include "automationlog.h"
#include "foundation/futures.h"
#include "foundation/keyvaluestore.h"
#include "scriptactioncatalog.h"
#include "scriptedexports.h"
#include "scriptingbridge.h"
#include "workspace/workspaceviewmodel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

ScriptingBusService::ScriptingBusService(QObject* parent)
    : QObject(parent)
    , m_servedUid(::getuid())
{
}

bool ScriptingBusService::boot()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcAutomation).noquote() << "Scripting is not offered: no session bus:" << bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcAutomation).noquote() << "Scripting is not offered: could not publish" << objectPath;
        return false;
    }
    m_published = true;
    qCInfo(lcAutomation).noquote() << "Quillmere scripting:" << commandCount << "commands registered";
    return true;
}

void ScriptingBusService::shutdown()
{
    if (!m_published)
        return;
    QDBusConnection::sessionBus().unregisterObject(objectPath);
    m_published = false;
}

bool ScriptingBusService::isEnabled()
{
    return KeyValueStore::shared().boolean(enabledKey).value_or(true);
}

void ScriptingBusService::setEnabled(bool enabled)
{
    KeyValueStore::shared().setBoolean(enabledKey, enabled);
}

namespace {

struct Refusal {
    QDBusError::ErrorType type;
    QString text;
};

// Why a caller of the user uid (none: the bus daemon could not say) is not served.
std::optional<Refusal> refusal(const QString& caller, std::optional<uint> uid, uint servedUid)
{
    if (!uid) {
        qCWarning(lcAutomation).noquote() << "Refused a scripting call from" << caller << "whose user is unknown";
        return Refusal{QDBusError::AccessDenied, QStringLiteral("The bus could not tell which user is calling")};
    }
    if (*uid != servedUid) {
        qCWarning(lcAutomation).noquote() << "Refused a scripting call from" << caller << "of another user";
        return Refusal{QDBusError::AccessDenied, QStringLiteral("Only the same user may script this program")};
    }
    if (!ScriptingBusService::isEnabled())
        return Refusal{QDBusError::AccessDenied, QStringLiteral("Scripting is switched off in Quillmere's settings")};
    return std::nullopt;
}

// Answers the call with the work's result once it ends (the empty answer of its type
// when the work was given up).
template <class T>
void replyWhenDone(QObject* context, const QDBusMessage& call, const QDBusConnection& bus, const QFuture<T>& work)
{
    Futures::then(work, context, [call, bus](const T& value) mutable {
        bus.send(call.createReply(QVariant::fromValue(value)));
    });
    Futures::onCanceled(work, context, [call, bus]() mutable { bus.send(call.createReply(QVariant::fromValue(T()))); });
}

// Answers the call with what answer makes of the work's result once it ends (false when
// the work was given up).
template <class R, class Answer>
void answerWhenDone(QObject* context, const QDBusMessage& call, const QDBusConnection& bus, const QFuture<R>& work,
                    Answer answer)
{
    Futures::then(work, context, [call, bus, answer](const R& value) mutable { bus.send(answer(call, value)); });
    Futures::onCanceled(work, context, [call, bus]() mutable { bus.send(call.createReply(false)); });
}

} // namespace

ScriptingBusService::Admission ScriptingBusService::admit(std::initializer_list<const QString*> texts)
{
    if (!calledFromDBus())
        return Admission::serve;
    const QString caller = message().service();
    for (const QString* text : texts) {
        if (text->size() <= maxTextLength)
            continue;
        qCWarning(lcAutomation).noquote() << "Refused a scripting call from" << caller << "with a text of"
                                          << text->size() << "characters";
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("A text of %1 characters is longer than the %2 a scripting call may carry")
                           .arg(text->size())
                           .arg(maxTextLength));
        return Admission::refused;
    }
    const std::optional<uint> known = m_callers.knownUserOf(caller);
    if (!known)
        return Admission::pending;
    if (const std::optional<Refusal> refused = refusal(caller, known, m_servedUid)) {
        sendErrorReply(refused->type, refused->text);
        return Admission::refused;
    }
    return Admission::serve;
}

template <class T, class Compute>
T ScriptingBusService::serve(std::initializer_list<const QString*> texts, Compute compute)
{
    switch (admit(texts)) {
    case Admission::serve: {
        const WorkspaceViewModel::ScriptedCall scripted;
        return compute();
    }
    case Admission::refused: return T();
    case Admission::pending: break;
    }
    setDelayedReply(true);
    const QDBusMessage call = message();
    const QDBusConnection bus = connection();
    m_callers.userOf(bus, call.service(), [this, call, bus, compute](std::optional<uint> uid) mutable {
        if (const std::optional<Refusal> refused = refusal(call.service(), uid, m_servedUid)) {
            bus.send(call.createErrorReply(refused->type, refused->text));
            return;
        }
        const WorkspaceViewModel::ScriptedCall scripted;
        bus.send(call.createReply(QVariant::fromValue(T(compute()))));
    });
    return T();
}

template <class T, class Start>
T ScriptingBusService::serveLater(std::initializer_list<const QString*> texts, Start start)
{
    const Admission admission = admit(texts);
    if (admission == Admission::refused)
        return T();
    if (admission == Admission::serve) {
        const WorkspaceViewModel::ScriptedCall scripted;
        const QFuture<T> work = start();
        if (!calledFromDBus() || work.isFinished())
            return work.isFinished() && work.resultCount() > 0 ? work.result() : T();
        setDelayedReply(true);
        replyWhenDone(this, message(), connection(), work);
        return T();
    }
    setDelayedReply(true);
    const QDBusMessage call = message();
    const QDBusConnection bus = connection();
    m_callers.userOf(bus, call.service(), [this, call, bus, start](std::optional<uint> uid) mutable {
        if (const std::optional<Refusal> refused = refusal(call.service(), uid, m_servedUid)) {
            bus.send(call.createErrorReply(refused->type, refused->text));
            return;
        }
        const WorkspaceViewModel::ScriptedCall scripted;
        replyWhenDone(this, call, bus, QFuture<T>(start()));
    });
    return T();
}

QString ScriptingBusService::ReadContent()
{
    return serve<QString>({}, [] { return ScriptingBridge::shared().frontDocumentContent(); });
}

QString ScriptingBusService::ReadPath()
{
    return serve<QString>({}, [] { return ScriptingBridge::shared().frontDocumentPath(); });
}

QString ScriptingBusService::ReadName()
{
    return serve<QString>({}, [] { return ScriptingBridge::shared().frontDocumentName(); });
}

bool ScriptingBusService::ReadModified()
{
    return serve<bool>({}, [] { return ScriptingBridge::shared().frontDocumentModified(); });
}

qlonglong ScriptingBusService::ReadWordCount()
{
    return serve<qlonglong>({}, [] { return qlonglong(ScriptingBridge::shared().frontDocumentWordCount()); });
}

QStringList ScriptingBusService::ReadVaults()
{
    return serve<QStringList>({}, [] { return ScriptingBridge::shared().vaultNames(); });
}

QStringList ScriptingBusService::ReadTemplates()
{
    return serve<QStringList>({}, [] { return ScriptingBridge::shared().templateNames(); });
}

bool ScriptingBusService::ReadTessaramind()
{
    return serve<bool>({}, [] { return ScriptingBridge::shared().tessaramindConnected(); });
}

bool ScriptingBusService::WriteContent(const QString& text)
{
    return serve<bool>({&text}, [text] { return ScriptingBridge::shared().writeContent(text); });
}

bool ScriptingBusService::InsertText(const QString& text)
{
    return serve<bool>({&text}, [text] { return ScriptingBridge::shared().insertAtCursor(text); });
}

bool ScriptingBusService::ReplaceSelection(const QString& text)
{
    return serve<bool>({&text}, [text] { return ScriptingBridge::shared().replaceSelection(text); });
}

bool ScriptingBusService::ApplyTemplate(const QString& name)
{
    return serve<bool>({&name}, [name] { return ScriptingBridge::shared().applyTemplate(name); });
}

bool ScriptingBusService::Export(const QString& format, const QString& targetPath)
{
    // A script's export runs within a time limit; the user can stop it in its progress
    // window, and the program's end stops it. A stop is not a failure of the export: the
    // caller is told that, and why.
    const auto start = [format, targetPath]() -> QFuture<ScriptedExportOutcome> {
        const QString kind = format.isEmpty() ? QStringLiteral("pdf") : format;
        const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
        return ScriptingBridge::shared().exportFrontDocumentRun(kind, targetPath);
    };
    const auto answer = [](const QDBusMessage& call, const ScriptedExportOutcome& outcome) {
        return outcome.stopped() ? call.createErrorReply(stoppedErrorName, outcome.stopMessage())
                                 : call.createReply(outcome.written());
    };
    if (targetPath.isEmpty())
        return serve<bool>({&format, &targetPath}, [] { return false; });
    switch (admit({&format, &targetPath})) {
    case Admission::refused: return false;
    case Admission::serve: {
        const WorkspaceViewModel::ScriptedCall scripted;
        const QFuture<ScriptedExportOutcome> exported = start();
        if (!calledFromDBus() || exported.isFinished())
            return exported.isFinished() && exported.resultCount() > 0 && exported.result().written();
        setDelayedReply(true);
        answerWhenDone(this, message(), connection(), exported, answer);
        return false;
    }
    case Admission::pending: break;
    }
    setDelayedReply(true);
    const QDBusMessage call = message();
    const QDBusConnection bus = connection();
    m_callers.userOf(bus, call.service(), [this, call, bus, start, answer](std::optional<uint> uid) mutable {
        if (const std::optional<Refusal> refused = refusal(call.service(), uid, m_servedUid)) {
            bus.send(call.createErrorReply(refused->type, refused->text));
            return;
        }
        const WorkspaceViewModel::ScriptedCall scripted;
        answerWhenDone(this, call, bus, start(), answer);
    });
    return false;
}

bool ScriptingBusService::SyncVault()
{
    return serveLater<bool>({}, [] { return ScriptingBridge::shared().syncVault(); });
}

QString ScriptingBusService::MakeNote(const QString& vault, const QString& noteName, const QString& noteContent)
{
    return serve<QString>({&vault, &noteName, &noteContent}, [vault, noteName, noteContent] {
        const QString name = noteName.isEmpty() ? QStringLiteral("untitled.md") : noteName;
        return ScriptingBridge::shared().makeNewNote(vault, name, noteContent);
    });
}

QString ScriptingBusService::FindNote(const QString& query)
{
    return serve<QString>({&query}, [query] { return ScriptingBridge::shared().findNote(query); });
}

bool ScriptingBusService::OpenDocument(const QString& path)
{
    // A long file is read away from the main thread; the answer waits for its tab.
    return serveLater<bool>({&path}, [path] { return ScriptingBridge::shared().openDocumentLater(path); });
}

bool ScriptingBusService::Save()
{
    return serve<bool>({}, [] { return ScriptingBridge::shared().saveFrontDocument(); });
}

QString ScriptingBusService::Ping()
{
    return serve<QString>({}, [] {
        qCInfo(lcAutomation).noquote() << "Quillmere scripting: ping received";
        return QStringLiteral("pong");
    });
}

QString ScriptingBusService::RunAction(const QString& actionId, const QString& actionParams)
{
    return serveLater<QString>({&actionId, &actionParams}, [actionId, actionParams]() -> QFuture<QString> {
        const std::optional<ScriptAction> action = ScriptActionCatalog::find(actionId);
        if (!action)
            return QtFuture::makeReadyFuture(QStringLiteral("unknown action: ") + actionId);
        // Exports the action starts run within the script time limit.
        const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
        return Futures::then(ActionRunner::run(*action, ActionParamsText::parse(actionParams)),
                             &ScriptingBridge::shared(),
                             [](const ActionResult& outcome) { return ActionRunner::replyText(outcome); });
    });
}
