/*
 * Puts the running program on the session bus and, in a second launch, calls the instance that is
 * already there. A claim publishes the object and then takes the name; a release gives the name
 * back first. Incoming calls arrive at the front, which passes them to the main thread, where they
 * end in the handlers given at construction. The stored service name is set just while a claim
 * holds.
 */
#include "appbusservice.h"

#include "appbusfront.h"
#include "applog.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

AppBusService::AppBusService(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_front(new AppBusFront(this))
{
}

AppBusService::~AppBusService()
{
    m_front->dispose();
}

bool AppBusService::claim(const QString& serviceName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcApp).noquote() << "No session bus:" << bus.lastError().message();
        return false;
    }
    // Published before the name is asked for, so that a caller who finds the name finds the object
    // too.
    if (!m_front->publish(bus, objectPath)) {
        qCWarning(lcApp).noquote() << "Could not publish" << objectPath << "on the session bus";
        return false;
    }
    // Fails when another process owns the name; the object is then withdrawn, so a failed claim
    // leaves nothing published.
    if (!bus.registerService(serviceName)) {
        m_front->withdraw();
        return false;
    }
    m_serviceName = serviceName;
    return true;
}

void AppBusService::release()
{
    // Empty before a successful claim and after a release, so a second release does nothing.
    if (m_serviceName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(m_serviceName);
    m_front->withdraw();
    m_serviceName.clear();
}

void AppBusService::openFiles(const QStringList& files)
{
    if (m_handlers.open)
        m_handlers.open(files);
}

std::optional<QString> AppBusService::createNewMarkdownFile(const QStringList& paths)
{
    // With no handler there is no error text, and the caller gets an empty, successful reply.
    if (!m_handlers.createNewMarkdownFile)
        return std::nullopt;
    return m_handlers.createNewMarkdownFile(paths);
}

namespace {

QDBusMessage callOwner(const QString& serviceName, const QString& method, const QStringList& argument)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, AppBusService::objectPath, AppBusService::interfaceName, method);
    call << argument;
    // Blocks this thread for up to 10000 ms; a timeout also comes back as an error message.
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
    // The text is handed over for each error reply, also when the result is false.
    if (error)
        *error = reply.errorMessage();
    // An answer that refuses the request is still an answer.
    return reply.errorName() == QDBusError::errorString(QDBusError::InvalidArgs);
}
