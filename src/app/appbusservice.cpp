#include "appbusservice.h"

#include "applog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

AppBusService::AppBusService(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
{
}

bool AppBusService::claim(const QString& serviceName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcApp).noquote() << "No session bus:" << bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcApp).noquote() << "Could not publish" << objectPath << "on the session bus";
        return false;
    }
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    m_serviceName = serviceName;
    return true;
}

void AppBusService::release()
{
    if (m_serviceName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(m_serviceName);
    bus.unregisterObject(objectPath);
    m_serviceName.clear();
}

bool AppBusService::callerIsSameUser()
{
    if (!calledFromDBus())
        return true;
    QDBusConnectionInterface* bus = connection().interface();
    const QDBusReply<uint> uid = bus ? bus->serviceUid(message().service()) : QDBusReply<uint>();
    if (uid.isValid() && uid.value() == ::getuid())
        return true;
    qCWarning(lcApp).noquote() << "Refused a D-Bus call from" << message().service() << "of another user";
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user may call this program"));
    return false;
}

void AppBusService::Open(const QStringList& files)
{
    if (!callerIsSameUser())
        return;
    // The caller has its answer as soon as this returns: opening may ask the user
    // questions, and a caller kept waiting on one gives up and starts a second program.
    QPointer<AppBusService> guard(this);
    QTimer::singleShot(0, this, [guard, files] {
        if (guard && guard->m_handlers.open)
            guard->m_handlers.open(files);
    });
}

void AppBusService::CreateNewMarkdownFile(const QStringList& paths)
{
    if (!callerIsSameUser())
        return;
    if (!m_handlers.createNewMarkdownFile)
        return;
    if (const std::optional<QString> error = m_handlers.createNewMarkdownFile(paths))
        sendErrorReply(QDBusError::InvalidArgs, *error);
}

namespace {

QDBusMessage callOwner(const QString& serviceName, const QString& method, const QStringList& argument)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, AppBusService::objectPath, AppBusService::interfaceName, method);
    call << argument;
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace

bool AppBusService::forwardOpen(const QStringList& files, const QString& serviceName)
{
    const QDBusMessage reply = callOwner(serviceName, QStringLiteral("Open"), files);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcApp).noquote() << "The running instance did not take the files:" << reply.errorMessage();
        return false;
    }
    return true;
}

bool AppBusService::forwardCreateNewMarkdownFile(const QStringList& paths, QString* error, const QString& serviceName)
{
    const QDBusMessage reply = callOwner(serviceName, QStringLiteral("CreateNewMarkdownFile"), paths);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    if (error)
        *error = reply.errorMessage();
    // An answer that refuses the request is still an answer.
    return reply.errorName() == QDBusError::errorString(QDBusError::InvalidArgs);
}
