#include "documenttextjob.h"

#include "foundation/futures.h"
#include "markdowndocument.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

DocumentTextJob::DocumentTextJob(QObject* parent)
    : QObject(parent)
{
}

DocumentTextJob::~DocumentTextJob() = default;

QThreadPool& DocumentTextJob::pool()
{
    static QThreadPool* const shared = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        threads->setObjectName(QStringLiteral("documentTextJobs"));
        return threads;
    }();
    return *shared;
}

void DocumentTextJob::run(MarkdownDocument* document, Compute compute)
{
    if (document != m_document.data()) {
        // A result for another document is of no use any more.
        ++m_generation;
        m_document = document;
    }
    m_pending = std::move(compute);
    if (!m_running)
        startPending();
}

void DocumentTextJob::cancel()
{
    ++m_generation;
    m_pending = nullptr;
}

void DocumentTextJob::startPending()
{
    if (!m_pending || !m_document) {
        m_pending = nullptr;
        return;
    }
    Compute compute = std::move(m_pending);
    m_pending = nullptr;
    MarkdownDocument* const document = m_document.data();
    const quint64 revision = document->contentRevision();
    QString snapshot = document->content();
    const quint64 generation = m_generation;
    m_running = true;
    const QFuture<Apply> future = QtConcurrent::run(
        &pool(), [snapshot = std::move(snapshot), compute = std::move(compute)]() mutable -> Apply {
            Apply apply = compute(snapshot);
            snapshot = QString();
            compute = nullptr;
            return apply;
        });
    Futures::then(future, this, [this, generation, document, revision](const QFuture<Apply>& done) {
        finished(generation, document, revision, done.isCanceled() ? Apply() : done.result());
    });
}

void DocumentTextJob::finished(quint64 generation, MarkdownDocument* document, quint64 revision, const Apply& apply)
{
    m_running = false;
    const bool current = generation == m_generation && document == m_document.data() && m_document
        && m_document->contentRevision() == revision;
    if (current && apply) {
        apply();
        emit applied();
    }
    if (!m_running)
        startPending();
}
