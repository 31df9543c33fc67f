#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

// A bare HTTPS peer on 127.0.0.1 (free port, the updater test certificate) for the
// transfers the scripted server cannot give: it answers every request with the given
// pieces, written one after another with a pause between them, and then closes the
// connection or keeps it open without sending anything more. A server told to hold
// after some pieces sends those and waits for release() before the rest goes out.
class RawTlsServer : public QTcpServer {
public:
    enum class Ending { close, stall };

    RawTlsServer(QList<QByteArray> pieces, int pauseMs, Ending ending);

    bool listen();
    QUrl url(const QString& path) const;
    // Sends only the first count pieces of each answer until release().
    void holdAfter(qsizetype count) { m_holdAfter = count; }
    // Sends the rest of every held answer, and of those to come.
    void release();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void send(QSslSocket* socket, qsizetype from, qsizetype to, bool ending);

    QList<QByteArray> m_pieces;
    qsizetype m_holdAfter = -1;
    QList<QPointer<QSslSocket>> m_held;
    int m_pauseMs = 0;
    Ending m_ending = Ending::close;
};
