/*
 * Passes questions on to the backend's reply, and answers with empty values or the kept reason
 * while there is none.
 */
#include "httpreply.h"

#include <QTimer>

HttpReply::HttpReply(QObject* parent)
    : QObject(parent)
{
}

HttpReply::~HttpReply() = default;

std::optional<int> HttpReply::statusCode() const
{
    return m_reply ? m_reply->statusCode() : std::nullopt;
}

HttpReply::Error HttpReply::error() const
{
    // Without a backend's reply, the finished flag tells a failed load from one not yet reported.
    if (!m_reply)
        return m_finished ? Error::unavailable : Error::none;
    return m_reply->error();
}

QString HttpReply::errorString() const
{
    return m_reply ? m_reply->errorString() : m_failure;
}

std::optional<qint64> HttpReply::contentLength() const
{
    return m_reply ? m_reply->contentLength() : std::nullopt;
}

QList<std::pair<QByteArray, QByteArray>> HttpReply::rawHeaderPairs() const
{
    return m_reply ? m_reply->rawHeaderPairs() : QList<std::pair<QByteArray, QByteArray>>();
}

qint64 HttpReply::bytesAvailable() const
{
    return m_reply ? m_reply->bytesAvailable() : 0;
}

QByteArray HttpReply::read(qint64 maxSize)
{
    return m_reply ? m_reply->read(maxSize) : QByteArray();
}

QByteArray HttpReply::readAll()
{
    return read(bytesAvailable());
}

void HttpReply::abort()
{
    if (m_reply)
        m_reply->abort();
}

void HttpReply::failLater(const QString& reason)
{
    m_failure = reason;
    // Waits for the event loop so that the caller of send() can connect first. As the context is
    // this reply, deleting it earlier drops the call.
    QTimer::singleShot(0, this, [this] {
        m_finished = true;
        emit finished();
    });
}

