#pragma once

#include <QWidget>
#include <functional>

#include "updatestate.h"

class QVBoxLayout;
class UpdateChecker;
class UpdateDownloader;
class UpdateInstaller;

// The content of the update sheet: one pane for the updater's state. The offer of an
// update with its release notes and Skip, Later and Download and Install; the download
// with its progress and Cancel; the verifying and installing notices; "up to date"
// with Close; an error with Close and, unless checks are being refused for the
// interval, Try Again. Idle and checking show nothing.
//
// Skip and Later return the state to idle and stop a running transfer; Download and
// Install fetches the file and hands it, with the answer's checksum, to the installer.
class UpdateDialogView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    UpdateDialogView(UpdateChecker& checker, UpdateDownloader& downloader, UpdateInstaller& installer,
                     std::function<void()> dismiss, QWidget* parent = nullptr);

    // The sheet's height for a state.
    static int heightFor(const UpdateState& state);

    // The byte count as the dialog writes it ("12.3 MB").
    static QString byteCount(qint64 bytes);
    // The download bar's value, 0 to 1.
    static double downloadFraction(const DownloadProgress& progress);

signals:
    void paneChanged();

private:
    void rebuild();
    void updateDownloadNumbers(const DownloadProgress& progress);
    void buildUpdateAvailable(const UpdateResult& result);
    void buildDownloading(const DownloadProgress& progress);
    void buildStatus(const QString& symbol, const QString& title, const QString& message, bool closeButton);
    void buildError(const UpdateState::UpdateError& error);
    void putOff();
    void downloadAndInstall(const UpdateResult& result);

    UpdateChecker& m_checker;
    UpdateDownloader& m_downloader;
    UpdateInstaller& m_installer;
    std::function<void()> m_dismiss;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_layout = nullptr;
    UpdateState::Kind m_shownKind = UpdateState::Kind::idle;
    bool m_built = false;
    // The download pane's parts that follow the transfer.
    class QProgressBar* m_bar = nullptr;
    class QLabel* m_doneLabel = nullptr;
    class QLabel* m_totalLabel = nullptr;
};
