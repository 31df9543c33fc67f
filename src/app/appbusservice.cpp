#include "appbusservice.h"

#include "applog.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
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

void AppBusService::serveSameUser(std::function<std::optional<QString>()> serve)
{
    if (!calledFromDBus()) {
        serve();
        return;
    }
    // The caller's user comes from the bus daemon without waiting for it: the answer
    // goes out once it is known (at once for a caller seen before).
    setDelayedReply(true);
    const QDBusMessage call = message();
    const QDBusConnection bus = connection();
    m_callers.userOf(bus, call.service(), [call, bus, serve](std::optional<uint> uid) {
        if (!uid || *uid != ::getuid()) {
            qCWarning(lcApp).noquote() << "Refused a D-Bus call from" << call.service() << "of another user";
            bus.send(call.createErrorReply(QDBusError::AccessDenied,
                                           QStringLiteral("Only the same user may call this program")));
            return;
        }
        const std::optional<QString> error = serve();
        bus.send(error ? call.createErrorReply(QDBusError::InvalidArgs, *error) : call.createReply());
    });
}

void AppBusService::Open(const QStringList& files)
{
    QPointer<AppBusService> guard(this);
    serveSameUser([guard, files]() -> std::optional<QString> {
        // The caller has its answer as soon as this returns: opening may ask the user
        // questions, and a caller kept waiting on one gives up and starts a second
        // program.
        QTimer::singleShot(0, guard, [guard, files] {
            if (guard && guard->m_handlers.open)
                guard->m_handlers.open(files);
        });
        return std::nullopt;
    });
}

void AppBusService::CreateNewMarkdownFile(const QStringList& paths)
{
    QPointer<AppBusService> guard(this);
    serveSameUser([guard, paths]() -> std::optional<QString> {
        if (!guard || !guard->m_handlers.createNewMarkdownFile)
            return std::nullopt;
        return guard->m_handlers.createNewMarkdownFile(paths);
    });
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
