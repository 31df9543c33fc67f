#include "buscallfront.h"

#include "automationlog.h"
#include "buscalllink.h"
#include "busreplysize.h"
#include "foundation/isolatedtext.h"

#include <QDBusConnectionInterface>
#include <QThread>

BusCallFront::BusCallFront(QObject* mainSide)
    : m_link(std::make_shared<BusCallLink>(mainSide, this))
    , m_callers(this)
{
}

BusCallFront::~BusCallFront()
{
    // QtDBus hears of a published object's end by a blocking call to its connection's
    // object, which lives on this very thread and would wait for itself. This front is
    // no longer published (dispose() withdrew it), so there is nothing to tell.
    disconnect(this, &QObject::destroyed, nullptr, nullptr);
    m_link->frontGone();
    for (auto& [id, kept] : m_kept)
        kept.bus.send(kept.call.createErrorReply(QDBusError::Failed, QStringLiteral("The program is ending")));
}

bool BusCallFront::publish(const QDBusConnection& bus, const QString& path)
{
    if (!bus.isConnected())
        return false;
    // The connection's own object answers the bus daemon's signals on the thread that
    // reads the connection.
    QDBusConnectionInterface* daemon = bus.interface();
    QThread* const busThread = daemon ? daemon->thread() : nullptr;
    if (busThread && thread() != busThread) {
        if (thread() != QThread::currentThread())
            return false;
        moveToThread(busThread);
    }
    if (!busThread || busThread == QThread::currentThread())
        qCWarning(lcAutomation).noquote()
            << "The bus connection's thread is not known: calls at" << path << "are received on the main thread";
    QDBusConnection publishing = bus;
    if (!publishing.registerObject(path, this, QDBusConnection::ExportScriptableSlots))
        return false;
    m_bus = bus;
    m_path = path;
    return true;
}

void BusCallFront::withdraw()
{
    if (!m_bus)
        return;
    m_bus->unregisterObject(m_path);
    m_bus.reset();
}

void BusCallFront::dispose()
{
    withdraw();
    m_link->mainSideGone();
    deleteLater();
}

BusReplyTo BusCallFront::keepCall()
{
    Q_ASSERT(calledFromDBus());
    setDelayedReply(true);
    const quint64 id = ++m_lastCall;
    m_kept.emplace(id, Kept{message(), connection()});
    return BusReplyTo(m_link, id);
}

bool BusCallFront::onMain(std::function<void()> work)
{
    return m_link->toMain(std::move(work));
}

void BusCallFront::answer(quint64 call, const BusAnswer& answer)
{
    const auto kept = m_kept.find(call);
    if (kept == m_kept.end())
        return;
    const QDBusMessage& asked = kept->second.call;
    if (answer.isError()) {
        // An error's text is a message, read by the caller as plain text.
        kept->second.bus.send(asked.createErrorReply(answer.errorName, IsolatedText::plain(answer.errorText)));
    } else if (const qint64 bytes = BusReplySize::bodyBytes(answer.arguments); bytes > BusReplySize::maxReplyBytes) {
        // Sent, it would cost the program its place on the bus.
        qCWarning(lcAutomation).noquote() << "Refused to answer" << asked.member() << "from" << asked.service()
                                          << "with" << bytes << "bytes, more than the bus carries";
        kept->second.bus.send(
            asked.createErrorReply(QDBusError::LimitsExceeded,
                                   QStringLiteral("The answer of %1 bytes is larger than the %2 one reply may carry")
                                       .arg(bytes)
                                       .arg(BusReplySize::maxReplyBytes)));
    } else {
        kept->second.bus.send(asked.createReply(answer.arguments));
    }
    m_kept.erase(kept);
}
