#include "appbusfront.h"

#include "appbusservice.h"
#include "applog.h"

#include <unistd.h>

AppBusFront::AppBusFront(AppBusService* service)
    : BusCallFront(service)
    , m_service(service)
{
}

void AppBusFront::forSameUser(std::function<void(const BusReplyTo&)> work)
{
    const BusReplyTo replyTo = keepCall();
    const QString caller = message().service();
    // The caller's user comes from the bus daemon without waiting for it: the answer
    // goes out once it is known (at once for a caller seen before).
    callers().userOf(connection(), caller, [caller, replyTo, work = std::move(work)](std::optional<uint> uid) {
        if (!uid || *uid != ::getuid()) {
            qCWarning(lcApp).noquote() << "Refused a D-Bus call from" << caller << "of another user";
            replyTo.send(
                BusAnswer::error(QDBusError::AccessDenied, QStringLiteral("Only the same user may call this program")));
            return;
        }
        work(replyTo);
    });
}

void AppBusFront::Open(const QStringList& files)
{
    forSameUser([this, files](const BusReplyTo& replyTo) {
        // The caller has its answer at once: opening may ask the user questions, and a
        // caller kept waiting on one gives up and starts a second program.
        AppBusService* service = m_service;
        const bool handed = onMain([service, files] { service->openFiles(files); });
        replyTo.send(handed ? BusAnswer::empty()
                            : BusAnswer::error(QDBusError::Failed, QStringLiteral("The program is ending")));
    });
}

void AppBusFront::CreateNewMarkdownFile(const QStringList& paths)
{
    forSameUser([this, paths](const BusReplyTo& replyTo) {
        AppBusService* service = m_service;
        const bool handed = onMain([service, paths, replyTo] {
            const std::optional<QString> error = service->createNewMarkdownFile(paths);
            replyTo.send(error ? BusAnswer::error(QDBusError::InvalidArgs, *error) : BusAnswer::empty());
        });
        if (!handed)
            replyTo.send(BusAnswer::error(QDBusError::Failed, QStringLiteral("The program is ending")));
    });
}
