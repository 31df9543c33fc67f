#include "rawtlsserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <memory>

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
        if (started || !request->contains("\r\n\r\n"))
            return;
        // Each piece goes out m_pauseMs after the one before it.
        for (qsizetype i = 0; i <= m_pieces.size(); ++i) {
            QTimer::singleShot(int(i) * m_pauseMs, guarded, [this, guarded, i] {
                if (!guarded)
                    return;
                if (i < m_pieces.size())
                    guarded->write(m_pieces[i]);
                else if (m_ending == Ending::close)
                    guarded->disconnectFromHost();
            });
        }
    });
}
