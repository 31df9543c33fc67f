/*
 * Takes TLS connections on the loopback address, collects a request until the blank line that ends
 * its headers, then writes the prepared pieces on timers. While a hold count is set, send() gets
 * only the first pieces and the socket waits in m_held until release() sends the rest. Accepting,
 * reading and writing all run on the event loop, so the owning thread must keep it turning.
 */
#include "rawtlsserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

#include "updatertestkit.h"

RawTlsServer::RawTlsServer(QList<QByteArray> pieces, int pauseMs, Ending ending)
    : m_pieces(std::move(pieces))
    , m_pauseMs(pauseMs)
    , m_ending(ending)
{
}

bool RawTlsServer::listen()
{
    return QTcpServer::listen(QHostAddress::LocalHost, 0);
}

QUrl RawTlsServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void RawTlsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(UpdaterTestKit::certificate());
    socket->setPrivateKey(UpdaterTestKit::key());
    socket->startServerEncryption();

    auto request = std::make_shared<QByteArray>();
    QPointer<QSslSocket> guarded(socket);
    connect(socket, &QSslSocket::readyRead, socket, [this, guarded, request] {
        const bool started = request->contains("\r\n\r\n");
        *request += guarded->readAll();
        // Headers may arrive over several reads; only the read that completes the blank line goes
        // on, so each connection is answered once.
        if (started || !request->contains("\r\n\r\n"))
            return;
        if (m_holdAfter >= 0) {
            send(guarded, 0, std::min(m_holdAfter, m_pieces.size()), false);
            m_held.append(guarded);
        } else {
            send(guarded, 0, m_pieces.size(), true);
        }
    });
}

void RawTlsServer::send(QSslSocket* socket, qsizetype from, qsizetype to, bool ending)
{
    QPointer<QSslSocket> guarded(socket);
    // Each piece goes out m_pauseMs after the one before it.
    for (qsizetype i = from; i <= to; ++i) {
        // With three pieces and a 100 ms pause, writes come at 0, 100 and 200 ms, and the extra
        // turn at 300 ms closes or does nothing.
        QTimer::singleShot(int(i - from) * m_pauseMs, socket, [this, guarded, i, to, ending] {
            if (!guarded)
                return;
            if (i < to)
                guarded->write(m_pieces[i]);
            else if (ending && m_ending == Ending::close)
                guarded->disconnectFromHost();
        });
    }
}

void RawTlsServer::release()
{
    const qsizetype from = std::min(m_holdAfter, m_pieces.size());
    m_holdAfter = -1;
    for (const QPointer<QSslSocket>& socket : std::exchange(m_held, {}))
        if (socket)
            send(socket, from, m_pieces.size(), true);
}
