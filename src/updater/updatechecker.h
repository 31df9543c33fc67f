#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "settings/updateconfig.h"
#include "updatestate.h"

// Asks the update server whether a newer build exists and publishes the answer as the
// one updater state that the dialog, the status indicator, the downloader and the
// installer share. Main thread only.
//
// A check posts {"current_version", "platform", "architecture", "channel"} to
// "https://<brand host>/api/v1/updates/check?locale=<xx>"; the platform is "linux" and
// the architecture the processor's. A silent check (the start-up check) leaves the
// state idle on every outcome but an available update. Checks that are not forced are
// refused while the last started check is less than the configured interval ago.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int requestTimeoutMs = 60'000;
    static constexpr int startupDelayMs = 5'000;
    static inline const QString fallbackVersion = QStringLiteral("0.5.0");

    static UpdateChecker& shared();
    explicit UpdateChecker(QObject* parent = nullptr);

    const UpdateState& state() const { return m_state; }
    // Publishes a new state; stateChanged only when it differs from the current one.
    void setState(const UpdateState& state);

    // When the last check started; none until the first check of this process.
    std::optional<QDateTime> lastCheckDate() const { return m_lastCheckDate; }
    // The program's version: "CFBundleShortVersionString" of the information
    // dictionary, else "0.5.0".
    QString currentVersion() const { return m_currentVersion; }

    // Starts a check; its outcome arrives in state(), and checkFinished() follows once
    // it has ended (also when it was refused at once). `askedFrom` is the window the
    // check was asked from (the menu's, the settings window's), where its answer is
    // shown; null when no window asked (the start-up check, a retry in the sheet).
    void checkForUpdates(bool force, bool silent, QObject* askedFrom = nullptr);
    // The window the last check was asked from; null when none did or it has closed.
    QObject* askedFrom() const { return m_askedFrom.data(); }
    // The start-up check: when updates and the start-up check are both on, a silent,
    // not forced check after five seconds. An owner that goes away meanwhile (the
    // application object) takes the pending check with it.
    void checkOnStartup(QObject* owner = nullptr);

    // The address a check posts to for a host and language code.
    static QString endpointText(const QString& host, const QString& languagePrefix);
    // The request body of this program for a channel, compact JSON.
    QByteArray requestBody(UpdateChannel channel) const;

    // Tests only.
    void setHostForTesting(const QString& host) { m_hostOverride = host; }
    void setClockForTesting(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setCurrentVersionForTesting(const QString& version) { m_currentVersion = version; }
    void setStartupDelayForTesting(int ms) { m_startupDelayMs = ms; }

signals:
    void stateChanged(const UpdateState& state);
    void checkFinished();

private:
    void performCheck(const UpdateConfig& config, bool silent);
    void handleSuccessResponse(const QByteArray& body, bool silent);
    // idle when silent, else the error.
    void fail(bool silent, const UpdateState::UpdateError& error);
    QDateTime now() const;

    UpdateState m_state;
    std::optional<QDateTime> m_lastCheckDate;
    QPointer<QObject> m_askedFrom;
    QString m_currentVersion;
    QString m_hostOverride;
    std::function<QDateTime()> m_clock;
    int m_startupDelayMs = startupDelayMs;
};
