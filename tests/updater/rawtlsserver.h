#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A bare HTTPS peer on 127.0.0.1 (free port, the updater test certificate) for the
// transfers the scripted server cannot give: it answers every request with the given
// pieces, written one after another with a pause between them, and then closes the
// connection or keeps it open without sending anything more.
class RawTlsServer : public QTcpServer {
public:
    enum class Ending { close, stall };

    RawTlsServer(QList<QByteArray> pieces, int pauseMs, Ending ending);

    bool listen();
    QUrl url(const QString& path) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QList<QByteArray> m_pieces;
    int m_pauseMs = 0;
    Ending m_ending = Ending::close;
};
