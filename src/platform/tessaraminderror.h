#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A failure of the web platform as the client reports it to its callers.
class TessaramindError {
public:
    enum class Kind {
        unknown, // described by text(): the platform's own message or a fixed client text
        networkError, // the platform could not be reached
        serverError, // the platform answered with a status the operation does not accept
        notAuthenticated, // no account key, or no connection for a call that needs one
        featureNotAvailable, // the platform refused the feature for this account
        rateLimited, // too many requests in a short time
        documentNotFound, // the requested item does not exist on the platform
        conflictDetected, // a sync conflict
    };

    TessaramindError() = default;
    static TessaramindError unknown(const QString& text) { return TessaramindError(Kind::unknown, text); }
    static TessaramindError networkError() { return TessaramindError(Kind::networkError); }
    static TessaramindError serverError() { return TessaramindError(Kind::serverError); }
    static TessaramindError notAuthenticated() { return TessaramindError(Kind::notAuthenticated); }
    static TessaramindError featureNotAvailable() { return TessaramindError(Kind::featureNotAvailable); }
    static TessaramindError rateLimited() { return TessaramindError(Kind::rateLimited); }
    static TessaramindError documentNotFound() { return TessaramindError(Kind::documentNotFound); }
    static TessaramindError conflictDetected() { return TessaramindError(Kind::conflictDetected); }
    // The platform refused the account key itself (401 to the account request): an
    // unknown error whose text, in the interface language, says so, so that a user who
    // has just entered a key is not asked to connect an account.
    static TessaramindError keyRefused();

    Kind kind() const { return m_kind; }
    // The text of an unknown error; empty for every other kind.
    QString text() const { return m_text; }

    // The message to show: the text itself for unknown, else the localised text of the
    // kind's key (interface language, then English).
    QString userMessage() const;
    // The short code shown next to the message ("SYNC_NETWORK", ...).
    QString code() const;
    // The localisation key of a kind's message; empty for unknown.
    static QString messageKey(Kind kind);

    // The platform's error body ({"message", "reason", "error"}): the first of those
    // three members, in that order, whose text is not empty once trimmed, as unknown;
    // the fallback when the body is not such an object or none qualifies.
    static TessaramindError fromErrorBody(const QByteArray& body, const TessaramindError& fallback);

    bool operator==(const TessaramindError&) const = default;

private:
    explicit TessaramindError(Kind kind, QString text = {})
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }
    Kind m_kind = Kind::unknown;
    QString m_text;
};

Q_DECLARE_METATYPE(TessaramindError)
