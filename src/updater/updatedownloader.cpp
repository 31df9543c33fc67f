/*
 * Streams an update into a .part file and hands it on only under its final name and with a
 * matching SHA-256. downloadUpdate turns away unusable answers first, then ends a running
 * transfer, empties the folder and sends the request. The reply's signals then drive take for the
 * bytes, reportProgress for the numbers and finishTransfer for the outcome, which reaches the
 * caller through end. m_reply names the one transfer that counts, so the handlers compare their
 * reply with it before they touch the shared members.
 */
#include "updatedownloader.h"

#include <QDir>
#include <QStandardPaths>
#include <limits>

#include "foundation/safepath.h"
#include "sha256file.h"
#include "updatechecker.h"
#include "http/httpaccess.h"
#include "updatenetwork.h"
#include "updaterlog.h"

UpdateDownloader& UpdateDownloader::shared()
{
    static auto* downloader = new UpdateDownloader(UpdateChecker::shared());
    return *downloader;
}

UpdateDownloader::UpdateDownloader(UpdateChecker& checker, QObject* parent)
    : QObject(parent)
    , m_checker(checker)
{
}

QString UpdateDownloader::updatesDirectory() const
{
    if (!m_updatesDirectoryOverride.isEmpty())
        return m_updatesDirectoryOverride;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' + cacheFolderName
        + QStringLiteral("/updates");
}

QString UpdateDownloader::safeFileName(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    // The tests see the decoded name, so an escape cannot hide a character: "app%0A.zip" arrives
    // here with a real line feed, fails the control test in the loop and becomes fallbackFileName.
    bool ordinary = SafePath::isValidName(name) && !name.startsWith(u'.') && name.size() <= 200;
    for (const QChar c : name)
        ordinary = ordinary && !c.isNonCharacter() && c.category() != QChar::Other_Control && c != u'\\';
    return ordinary ? name : fallbackFileName;
}

// Signals only a real change, so the second of two calls with false, from cancelDownload and from
// end, stays silent.
void UpdateDownloader::setDownloading(bool downloading)
{
    if (m_isDownloading == downloading)
        return;
    m_isDownloading = downloading;
    emit isDownloadingChanged(downloading);
}

void UpdateDownloader::downloadUpdate(const UpdateResult& result, QObject* context, Completion done)
{
    const QUrl url(result.downloadUrl.value_or(QString()), QUrl::StrictMode);
    // Both refusals below come before the running transfer, the folder or m_done is touched, and
    // so call done directly instead of going through end.
    if (!result.downloadUrl || !UpdateNetwork::isSecureAddress(url)) {
        qCWarning(lcUpdater) << "refusing the update address" << result.downloadUrl.value_or(QString());
        m_checker.setState(UpdateState::error(UpdateState::UpdateError::downloadFailed()));
        if (done)
            done(std::nullopt);
        return;
    }
    // A file that cannot be verified is not fetched at all.
    if (!result.checksumSha256 || !Sha256File::isWellFormed(*result.checksumSha256)) {
        qCWarning(lcUpdater) << "the update answer carries no usable SHA-256 checksum";
        m_checker.setState(UpdateState::error(UpdateState::UpdateError::verificationFailed()));
        if (done)
            done(std::nullopt);
        return;
    }
    if (m_reply) {
        // One transfer at a time: a new one replaces the running one.
        cancelDownloadQuietly();
    }

    setDownloading(true);
    const QString folder = updatesDirectory();
    if (!QDir().mkpath(folder))
        qCWarning(lcUpdater) << "cannot create the updates folder" << folder;
    // Must come before the partial file is opened, since it deletes whatever the folder holds.
    cleanOldDownloads(folder);

    m_destination = folder + u'/' + safeFileName(url);
    m_expectedChecksum = *result.checksumSha256;
    // Cleared only after the quiet cancel above may have set it; left true, a later cancelDownload
    // would end this transfer without publishing an error.
    m_quietCancel = false;
    m_context = context;
    // A null m_context can mean "none was given" or "destroyed since"; end needs this flag to tell
    // the two apart.
    m_hadContext = context != nullptr;
    m_done = std::move(done);
    // An announced size of 5000 makes the limit 5000 bytes; a missing, zero or negative size falls
    // back to m_sizeCap, 1073741824 bytes by default.
    m_limit = result.fileSize.value_or(0) > 0 ? *result.fileSize : m_sizeCap;
    m_written = 0;
    m_partial.setFileName(m_destination + QStringLiteral(".part"));
    if (!m_partial.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcUpdater) << "cannot write" << m_partial.fileName() << m_partial.errorString();
        m_checker.setState(UpdateState::error(UpdateState::UpdateError::downloadFailed()));
        end(std::nullopt);
        return;
    }

    m_checker.setState(UpdateState::downloading(DownloadProgress{0, qMax<qint64>(0, result.fileSize.value_or(0))}));

    HttpRequest request;
    request.url = url;
    UpdateNetwork::prepare(request);
    // Aborted when no byte arrives for this long, however long the whole transfer takes.
    request.transferTimeoutMs =
        int(qBound<qint64>(1, qint64(m_idleTimeout.count()), qint64(std::numeric_limits<int>::max())));
    HttpReply* reply = UpdateNetwork::access().send(request);
    m_reply = reply;
    // Stops an oversized transfer before its body is read. A length equal to the limit passes, and
    // a reply without a length is held to the limit by take.
    connect(reply, &HttpReply::metaDataChanged, this, [this, reply] {
        const std::optional<qint64> length = reply->contentLength();
        if (reply == m_reply && length && *length > m_limit) {
            qCWarning(lcUpdater) << "the update server announces" << *length << "bytes, more than" << m_limit;
            reply->abort();
        }
    });
    connect(reply, &HttpReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            take(reply);
    });
    connect(reply, &HttpReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_reply)
            reportProgress(received, total);
    });
    connect(reply, &HttpReply::finished, this, [this, reply] { finishTransfer(reply); });
}

void UpdateDownloader::reportProgress(qint64 received, qint64 total)
{
    // An unannounced size reports nothing done out of nothing.
    const DownloadProgress progress = total > 0 ? DownloadProgress{received, total} : DownloadProgress{0, 0};
    if (!(progress == m_progress)) {
        m_progress = progress;
        emit progressChanged(m_progress);
    }
    // A late report must not bring the downloading state back once the checker has moved on, for
    // instance to idle.
    if (m_checker.state().kind() == UpdateState::Kind::downloading)
        m_checker.setState(UpdateState::downloading(progress));
}

bool UpdateDownloader::take(HttpReply* reply)
{
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return true;
    // With a limit of 1000 and 900 bytes written, 100 more are accepted, while 101 abort the
    // transfer and none of them is written. Comparing with the remainder also avoids a sum that
    // could overflow.
    if (available > m_limit - m_written) {
        qCWarning(lcUpdater) << "the update server sends more than" << m_limit << "bytes; stopped";
        reply->abort();
        return false;
    }
    const QByteArray bytes = reply->read(available);
    m_written += bytes.size();
    if (m_partial.write(bytes) != bytes.size()) {
        qCWarning(lcUpdater) << "cannot write" << m_partial.fileName() << m_partial.errorString();
        reply->abort();
        return false;
    }
    return true;
}

void UpdateDownloader::finishTransfer(HttpReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return; // replaced by a newer transfer, whose own end counts
    m_reply = nullptr;
    // The last take fetches bytes that no readyRead has delivered yet, and the flush brings out
    // write errors that buffering held back, such as a full disk.
    const bool written = reply->error() == HttpReply::Error::none && take(reply) && m_partial.flush()
        && m_partial.error() == QFileDevice::NoError;
    m_partial.close();

    const int status = reply->statusCode().value_or(0);
    if (reply->error() != HttpReply::Error::none || !written || status != 200) {
        // Both conditions are needed: an abort from take or cancelDownload is no quiet cancel, and
        // a transfer that broke for another reason still publishes its failure.
        if (reply->error() == HttpReply::Error::operationCanceled && m_quietCancel) {
            qCInfo(lcUpdater) << "update download put off";
        } else {
            qCWarning(lcUpdater) << "update download failed:" << status << reply->errorString();
            m_checker.setState(UpdateState::error(UpdateState::UpdateError::downloadFailed()));
        }
        QFile::remove(m_partial.fileName());
        end(std::nullopt);
        return;
    }

    // QFile::rename does not overwrite an existing file, so the destination has to be free first.
    QFile::remove(m_destination);
    if (!QFile::rename(m_partial.fileName(), m_destination)) {
        qCWarning(lcUpdater) << "cannot move the download to" << m_destination;
        QFile::remove(m_partial.fileName());
        m_checker.setState(UpdateState::error(UpdateState::UpdateError::downloadFailed()));
        end(std::nullopt);
        return;
    }

    m_checker.setState(UpdateState::verifying());
    if (!Sha256File::matches(m_destination, m_expectedChecksum)) {
        qCWarning(lcUpdater) << "the downloaded update does not match its checksum";
        QFile::remove(m_destination);
        m_checker.setState(UpdateState::error(UpdateState::UpdateError::verificationFailed()));
        end(std::nullopt);
        return;
    }
    end(m_destination);
}

void UpdateDownloader::end(std::optional<QString> file)
{
    setDownloading(false);
    // Moved out before the call, so that done may start another download, which stores its own
    // m_done, without that being cleared here.
    Completion done = std::move(m_done);
    m_done = nullptr;
    // A caller that went away meanwhile hears nothing.
    if (done && (!m_hadContext || m_context))
        done(std::move(file));
}

void UpdateDownloader::cancelDownload()
{
    if (m_reply)
        m_reply->abort();
    setDownloading(false);
}

void UpdateDownloader::cancelDownloadQuietly()
{
    m_quietCancel = true;
    cancelDownload();
}

void UpdateDownloader::cleanOldDownloads(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link; removeRecursively is kept for real folders, so
        // nothing outside the updates folder is emptied.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcUpdater) << "cannot remove the old download" << entry.filePath();
    }
}
