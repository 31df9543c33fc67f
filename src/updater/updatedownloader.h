#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "updateresult.h"
#include "updatestate.h"

class QNetworkReply;
class UpdateChecker;

// Fetches the file an update answer names into the updates folder of the user's cache
// and checks its SHA-256 before handing it on. Failures are published through the
// checker's state: downloadFailed for a missing or non-https address, a transport
// failure, a cancel or a status other than 200; verificationFailed for a missing,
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

    using Completion = std::function<void(std::optional<QString> file)>;

    static UpdateDownloader& shared();
    explicit UpdateDownloader(UpdateChecker& checker, QObject* parent = nullptr);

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
    void finishTransfer(QNetworkReply* reply);
    void end(std::optional<QString> file);
    void cleanOldDownloads(const QString& folder);

    UpdateChecker& m_checker;
    DownloadProgress m_progress;
    bool m_isDownloading = false;
    QString m_updatesDirectoryOverride;

    // The running transfer.
    QPointer<QNetworkReply> m_reply;
    QFile m_partial;
    QString m_destination;
    QString m_expectedChecksum;
    bool m_quietCancel = false;
    QPointer<QObject> m_context;
    bool m_hadContext = false;
    Completion m_done;
};
