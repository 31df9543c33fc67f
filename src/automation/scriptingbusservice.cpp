#include "scriptingbusservice.h"

#include "actionparamstext.h"
#include "actionrunner.h"
#include "automationlog.h"
#include "foundation/futures.h"
#include "foundation/keyvaluestore.h"
#include "scriptactioncatalog.h"
#include "scriptedexports.h"
#include "scriptingbridge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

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

bool ScriptingBusService::admit()
{
    if (!calledFromDBus())
        return true;
    QDBusConnectionInterface* bus = connection().interface();
    const QDBusReply<uint> uid = bus ? bus->serviceUid(message().service()) : QDBusReply<uint>();
    if (!uid.isValid() || uid.value() != m_servedUid) {
        qCWarning(lcAutomation).noquote()
            << "Refused a scripting call from" << message().service() << "of another user";
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user may script this program"));
        return false;
    }
    if (!isEnabled()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Scripting is switched off in Quillmere's settings"));
        return false;
    }
    return true;
}

QString ScriptingBusService::ReadContent()
{
    return admit() ? ScriptingBridge::shared().frontDocumentContent() : QString();
}

QString ScriptingBusService::ReadPath()
{
    return admit() ? ScriptingBridge::shared().frontDocumentPath() : QString();
}

QString ScriptingBusService::ReadName()
{
    return admit() ? ScriptingBridge::shared().frontDocumentName() : QString();
}

bool ScriptingBusService::ReadModified()
{
    return admit() && ScriptingBridge::shared().frontDocumentModified();
}

qlonglong ScriptingBusService::ReadWordCount()
{
    return admit() ? ScriptingBridge::shared().frontDocumentWordCount() : 0;
}

QStringList ScriptingBusService::ReadVaults()
{
    return admit() ? ScriptingBridge::shared().vaultNames() : QStringList();
}

QStringList ScriptingBusService::ReadTemplates()
{
    return admit() ? ScriptingBridge::shared().templateNames() : QStringList();
}

bool ScriptingBusService::ReadTessaramind()
{
    return admit() && ScriptingBridge::shared().tessaramindConnected();
}

bool ScriptingBusService::WriteContent(const QString& text)
{
    return admit() && ScriptingBridge::shared().writeContent(text);
}

bool ScriptingBusService::InsertText(const QString& text)
{
    return admit() && ScriptingBridge::shared().insertAtCursor(text);
}

bool ScriptingBusService::ReplaceSelection(const QString& text)
{
    return admit() && ScriptingBridge::shared().replaceSelection(text);
}

bool ScriptingBusService::ApplyTemplate(const QString& name)
{
    return admit() && ScriptingBridge::shared().applyTemplate(name);
}

bool ScriptingBusService::Export(const QString& format, const QString& targetPath)
{
    if (!admit() || targetPath.isEmpty())
        return false;
    const QString kind = format.isEmpty() ? QStringLiteral("pdf") : format;
    // A script's export runs within a time limit; the user can stop it in its progress
    // window, and the program's end stops it.
    const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
    QFuture<ScriptedExportOutcome> exported = ScriptingBridge::shared().exportFrontDocumentRun(kind, targetPath);
    if (!calledFromDBus() || exported.isFinished())
        return exported.isFinished() && exported.result().written();
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    Futures::then(exported, this, [call, bus](const ScriptedExportOutcome& outcome) mutable {
        // A stop is not a failure of the export: the caller is told that, and why.
        if (outcome.stopped())
            bus.send(call.createErrorReply(stoppedErrorName, outcome.stopMessage()));
        else
            bus.send(call.createReply(outcome.written()));
    });
    return false;
}

bool ScriptingBusService::SyncVault()
{
    if (!admit())
        return false;
    QFuture<bool> synced = ScriptingBridge::shared().syncVault();
    if (!calledFromDBus() || synced.isFinished())
        return synced.isFinished() && synced.result();
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    Futures::then(synced, this, [call, bus](bool ok) mutable { bus.send(call.createReply(ok)); });
    return false;
}

QString ScriptingBusService::MakeNote(const QString& vault, const QString& noteName, const QString& noteContent)
{
    if (!admit())
        return {};
    const QString name = noteName.isEmpty() ? QStringLiteral("untitled.md") : noteName;
    return ScriptingBridge::shared().makeNewNote(vault, name, noteContent);
}

QString ScriptingBusService::FindNote(const QString& query)
{
    return admit() ? ScriptingBridge::shared().findNote(query) : QString();
}

bool ScriptingBusService::OpenDocument(const QString& path)
{
    return admit() && ScriptingBridge::shared().openDocument(path);
}

bool ScriptingBusService::Save()
{
    return admit() && ScriptingBridge::shared().saveFrontDocument();
}

QString ScriptingBusService::Ping()
{
    if (!admit())
        return {};
    qCInfo(lcAutomation).noquote() << "Quillmere scripting: ping received";
    return QStringLiteral("pong");
}

QString ScriptingBusService::RunAction(const QString& actionId, const QString& actionParams)
{
    if (!admit())
        return {};
    const std::optional<ScriptAction> action = ScriptActionCatalog::find(actionId);
    if (!action)
        return QStringLiteral("unknown action: ") + actionId;
    // Exports the action starts run within the script time limit.
    const ScriptedExports::TimeLimitScope limit(ScriptedExports::scriptTimeLimit());
    QFuture<ActionResult> result = ActionRunner::run(*action, ActionParamsText::parse(actionParams));
    if (!calledFromDBus() || result.isFinished())
        return result.isFinished() ? ActionRunner::replyText(result.result()) : QString();
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    Futures::then(result, this, [call, bus](const ActionResult& outcome) mutable {
        bus.send(call.createReply(ActionRunner::replyText(outcome)));
    });
    return {};
}
