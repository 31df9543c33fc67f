#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "updateresult.h"
#include "updatestate.h"

class HttpReply;
class UpdateChecker;

// Fetches the file an update answer names into the updates folder of the user's cache
// and checks its SHA-256 before handing it on. Failures are published through the
// checker's state: downloadFailed for a missing or non-https address, a transport
// failure, a cancel, a status other than 200, a transfer that receives nothing for
// idleTimeout(), or one that brings more than the answer's size (sizeCap() when it
// announces none; nothing past it is written); verificationFailed for a missing,
// malformed or differing checksum (an answer without a usable checksum is never
// fetched). While a transfer runs the checker shows downloading with its numbers.
// Main thread only.
class UpdateDownloader : public QObject {
    Q_OBJECT
public:
    // The reverse-domain name of the program's folder in the user's cache.
    static inline const QString cacheFolderName = QStringLiteral("com.tessaramind.quillmere");
    // The name a download gets when its address names no usable file.
    static inline const QString fallbackFileName = QStringLiteral("quillmere-update");

    // How long a transfer may receive nothing before it fails.
    static constexpr std::chrono::milliseconds defaultIdleTimeout{60'000};
    // The most a transfer may bring when the update answer announces no size.
    static constexpr qint64 defaultSizeCap = qint64(1) << 30;

    using Completion = std::function<void(std::optional<QString> file)>;

    static UpdateDownloader& shared();
    explicit UpdateDownloader(UpdateChecker& checker, QObject* parent = nullptr);

    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    qint64 sizeCap() const { return m_sizeCap; }
    void setSizeCap(qint64 bytes) { m_sizeCap = bytes; }

    const DownloadProgress& progress() const { return m_progress; }
    bool isDownloading() const { return m_isDownloading; }

    // Empties the updates folder and fetches result's file into it. done runs once, on
    // the main thread while context lives, with the verified file or nothing.
    void downloadUpdate(const UpdateResult& result, QObject* context, Completion done);

    // Stops the running transfer; it then ends in downloadFailed.
    void cancelDownload();
    // Stops the running transfer without publishing anything (the user put the update
    // off); the waiting caller still hears nothing came.
    void cancelDownloadQuietly();

    // "<cache>/com.tessaramind.quillmere/updates".
    QString updatesDirectory() const;
    void setUpdatesDirectoryForTesting(const QString& path) { m_updatesDirectoryOverride = path; }

    // The plain file name a download is saved under: the address's last path segment,
    // decoded, when it is a single ordinary name; otherwise fallbackFileName.
    static QString safeFileName(const QUrl& url);

signals:
    void progressChanged(const DownloadProgress& progress);
    void isDownloadingChanged(bool downloading);

private:
    void setDownloading(bool downloading);
    void reportProgress(qint64 received, qint64 total);
    // Writes what the reply holds; false, with the reply aborted, when that would take
    // the file past its limit or cannot be written.
    bool take(HttpReply* reply);
    void finishTransfer(HttpReply* reply);
    void end(std::optional<QString> file);
    void cleanOldDownloads(const QString& folder);

    UpdateChecker& m_checker;
    DownloadProgress m_progress;
    bool m_isDownloading = false;
    QString m_updatesDirectoryOverride;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    qint64 m_sizeCap = defaultSizeCap;

    // The running transfer.
    QPointer<HttpReply> m_reply;
    QFile m_partial;
    qint64 m_limit = 0; // the most this transfer may write
    qint64 m_written = 0;
    QString m_destination;
    QString m_expectedChecksum;
    bool m_quietCancel = false;
    QPointer<QObject> m_context;
    bool m_hadContext = false;
    Completion m_done;
};
