#pragma once

#include "httpbackend.h"

#include <QObject>

#include <memory>

// A request under way or done (see HttpAccess::send): its answer, and signals as it
// comes. Deleting the reply aborts a transfer under way; delete it with deleteLater()
// from its own signals.
class HttpReply : public QObject {
    Q_OBJECT
public:
    using Error = HttpBackend::Error;

    ~HttpReply() override;

    // The HTTP status; none when no HTTP answer came (the connection, TLS or the
    // time-out failed, or the request was aborted before).
    std::optional<int> statusCode() const;
    Error error() const;
    // What went wrong, in the network stack's words. For Error::unavailable it is only
    // why the module could not be loaded: the layer that shows it says, in the
    // interface language, that the network is not available.
    QString errorString() const;
    // The announced length of the body, when the answer announced one.
    std::optional<qint64> contentLength() const;
    QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const;
    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    void abort();
    bool isFinished() const { return m_finished; }

signals:
    void metaDataChanged();
    void readyRead();
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private:
    friend class HttpAccess;
    explicit HttpReply(QObject* parent);
    // A reply that fails at once (the network module could not be loaded).
    void failLater(const QString& reason);

    std::unique_ptr<HttpBackend::Reply> m_reply;
    bool m_finished = false;
    QString m_failure; // without m_reply
};
