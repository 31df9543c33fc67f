#include "documentloads.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include "workspacelog.h"

DocumentLoads::DocumentLoads(QObject* parent)
    : QObject(parent)
{
}

DocumentLoads::~DocumentLoads()
{
    for (const std::shared_ptr<QPromise<Outcome>>& promise : std::as_const(m_running)) {
        promise->future().cancel();
        promise->finish();
    }
}

bool DocumentLoads::readsInBackground(const QString& path) const
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return status.st_size >= m_backgroundBytes;
}

std::optional<QFuture<DocumentLoads::Outcome>> DocumentLoads::running(const QString& path) const
{
    if (const auto found = m_running.constFind(path); found != m_running.cend())
        return (*found)->future();
    return std::nullopt;
}

QFuture<DocumentLoads::Outcome> DocumentLoads::start(const QString& path, Arrived arrived, Wait wait)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    const bool wasReading = isReading();
    m_running.insert(path, promise);
    if (!wasReading)
        emit readingChanged(true);
    emit readsChanged();
    readAfter(path, promise, std::move(arrived), std::move(wait));
    return promise->future();
}

void DocumentLoads::readAfter(const QString& path, const Promise& promise, Arrived arrived, Wait wait)
{
    const std::optional<QFuture<void>> pending = wait ? wait() : std::nullopt;
    if (!pending || pending->isFinished()) {
        read(path, promise, std::move(arrived));
        return;
    }
    // The file is being saved: read now, it could give the text the save is about to
    // replace (its document may be closed already, and the read's then stands on a text
    // that is not the file's). It is read once the save has ended; the request counts as
    // running meanwhile.
    qCInfo(lcWorkspace).noquote() << "Reading" << path << "once its save has ended";
    auto* waiting = new QFutureWatcher<void>(this);
    connect(waiting, &QFutureWatcherBase::finished, this,
            [this, waiting, path, promise, arrived = std::move(arrived), wait = std::move(wait)]() mutable {
                waiting->deleteLater();
                readAfter(path, promise, std::move(arrived), std::move(wait));
            });
    waiting->setFuture(*pending);
}

void DocumentLoads::read(const QString& path, const Promise& promise, Arrived arrived)
{
    qCInfo(lcWorkspace).noquote() << "Reading" << path << "on a pool thread";
    const QFuture<Read> read = QtConcurrent::run([path, before = m_beforeRead] {
        if (before)
            before();
        return MarkdownDocument::readFile(path);
    });
    // The watcher is this object's: once it is gone, nobody hears of the read.
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, promise, arrived = std::move(arrived)] {
        watcher->deleteLater();
        m_running.remove(path);
        QFuture<Read> done = watcher->future();
        if (done.isCanceled() || done.resultCount() == 0) {
            promise->addResult(Outcome{false, QString()});
            promise->finish();
            if (!isReading())
                emit readingChanged(false);
            emit readsChanged();
            return;
        }
        // The text is taken out of the future, not shared with it: the document it goes
        // into is then its only holder, and an edit need not copy it whole.
        Read read = done.takeResult();
        // A read that failed shows nothing: the reading is over before its failure is told
        // (in an alert with an event loop of its own, beside a status that would still
        // say the file is being read).
        const bool failed = !read;
        const bool endedBefore = failed && !isReading();
        if (endedBefore)
            emit readingChanged(false);
        if (failed)
            emit readsChanged();
        const Outcome outcome = arrived(std::move(read));
        promise->addResult(outcome);
        promise->finish();
        if (!endedBefore && !isReading())
            emit readingChanged(false);
        if (!failed)
            emit readsChanged();
    });
    watcher->setFuture(read);
}
