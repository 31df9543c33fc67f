#pragma once

#include <QString>
#include <QtGlobal>
#include <variant>

#include "updateresult.h"

// Bytes of a running update download.
struct DownloadProgress {
    qint64 bytesDownloaded = 0;
    qint64 totalBytes = 0;

    bool operator==(const DownloadProgress&) const = default;
};

// The published state of the update checker. Build values with the named factories;
// two states are equal when they are the same case with equal payloads.
class UpdateState {
public:
    // Why the last update step failed.
    class UpdateError {
    public:
        enum class Kind {
            unknown, // carries its own message
            networkError,
            serverError,
            downloadFailed,
            verificationFailed,
            installationFailed,
            rateLimited,
        };

        static UpdateError unknown(const QString& message) { return UpdateError(Kind::unknown, message); }
        static UpdateError networkError() { return UpdateError(Kind::networkError); }
        static UpdateError serverError() { return UpdateError(Kind::serverError); }
        static UpdateError downloadFailed() { return UpdateError(Kind::downloadFailed); }
        static UpdateError verificationFailed() { return UpdateError(Kind::verificationFailed); }
        // reason: why, in the interface's language, shown after the fixed text; it
        // plays no part in equality.
        static UpdateError installationFailed(const QString& reason = {})
        {
            return UpdateError(Kind::installationFailed, reason);
        }
        static UpdateError rateLimited() { return UpdateError(Kind::rateLimited); }

        Kind kind() const { return m_kind; }
        // The message of unknown, the reason of installationFailed (the key of its text,
        // or a text no table holds, shown as it stands); empty otherwise.
        const QString& message() const { return m_message; }

        // The user-facing text: unknown's message unchanged; otherwise the case's text
        // in the interface language.
        QString errorDescription() const;

        bool operator==(const UpdateError& other) const;

    private:
        explicit UpdateError(Kind kind, QString message = {})
            : m_kind(kind)
            , m_message(std::move(message))
        {
        }

        Kind m_kind;
        QString m_message;
    };

    enum class Kind { idle, checking, updateAvailable, noUpdate, downloading, verifying, installing, error };

    UpdateState() = default; // idle

    static UpdateState idle() { return UpdateState(Kind::idle); }
    static UpdateState checking() { return UpdateState(Kind::checking); }
    static UpdateState updateAvailable(const UpdateResult& result)
    {
        return UpdateState(Kind::updateAvailable, result);
    }
    static UpdateState noUpdate() { return UpdateState(Kind::noUpdate); }
    static UpdateState downloading(const DownloadProgress& progress)
    {
        return UpdateState(Kind::downloading, progress);
    }
    static UpdateState verifying() { return UpdateState(Kind::verifying); }
    static UpdateState installing() { return UpdateState(Kind::installing); }
    static UpdateState error(const UpdateError& error) { return UpdateState(Kind::error, error); }

    Kind kind() const { return m_kind; }
    // The payload of updateAvailable, downloading and error; null in every other case.
    const UpdateResult* updateResult() const { return std::get_if<UpdateResult>(&m_payload); }
    const DownloadProgress* downloadProgress() const { return std::get_if<DownloadProgress>(&m_payload); }
    const UpdateError* updateError() const { return std::get_if<UpdateError>(&m_payload); }

    bool operator==(const UpdateState&) const = default;

private:
    using Payload = std::variant<std::monostate, UpdateResult, DownloadProgress, UpdateError>;

    explicit UpdateState(Kind kind, Payload payload = {})
        : m_kind(kind)
        , m_payload(std::move(payload))
    {
    }

    Kind m_kind = Kind::idle;
    Payload m_payload;
};
