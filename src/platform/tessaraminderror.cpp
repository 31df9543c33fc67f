/*
 * Turns a failure kind into what the user sees: a localisation key, a message and a short code.
 * Texts are looked up when userMessage() runs, except for the unknown kind, which carries its
 * finished text with it. fromErrorBody() builds such unknown errors from a reply's own words and
 * otherwise hands back the caller's fallback.
 */
#include "tessaraminderror.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "settings/l10n.h"

QString TessaramindError::messageKey(Kind kind)
{
    switch (kind) {
    case Kind::unknown: return {};
    case Kind::networkError:
        return QStringLiteral("services.tessaramindservice.network_unavailable_please_check_your_connection_and_try");
    case Kind::serverError:
        return QStringLiteral("services.tessaramindservice.the_server_is_currently_unavailable_please_try_again");
    case Kind::notAuthenticated:
        return QStringLiteral("services.tessaramindservice.please_connect_your_tessaramind_account_before_using_this");
    case Kind::featureNotAvailable:
        return QStringLiteral("services.tessaramindservice.this_feature_requires_a_connected_tessaramind_account_or");
    case Kind::rateLimited:
        return QStringLiteral("services.tessaramindservice.too_many_requests_in_a_short_time_please");
    case Kind::documentNotFound:
        return QStringLiteral("services.tessaramindservice.the_document_could_not_be_found_in_the");
    case Kind::conflictDetected:
        return QStringLiteral("services.tessaramindservice.a_sync_conflict_was_detected_please_choose_a");
    }
    // Reached only by a value outside the enumeration; with no default case above, compilers can
    // warn when a new kind lacks a key.
    return {};
}

// The text is localised here, at creation, and then kept, so a later change of interface language
// does not alter it. Its code() is "UNKNOWN", not "AUTH_REQUIRED".
TessaramindError TessaramindError::keyRefused()
{
    return unknown(L10n::f(QStringLiteral("services.tessaramindservice.tessaramind_refused_this_account_key_check_the_key")));
}

QString TessaramindError::userMessage() const
{
    if (m_kind == Kind::unknown)
        return m_text;
    return L10n::f(messageKey(m_kind));
}

QString TessaramindError::code() const
{
    switch (m_kind) {
    case Kind::unknown: return QStringLiteral("UNKNOWN");
    case Kind::networkError: return QStringLiteral("SYNC_NETWORK");
    case Kind::serverError: return QStringLiteral("SYNC_SERVER");
    case Kind::notAuthenticated: return QStringLiteral("AUTH_REQUIRED");
    case Kind::featureNotAvailable: return QStringLiteral("FEATURE_UNAVAILABLE");
    case Kind::rateLimited: return QStringLiteral("QUOTA_RATE_LIMIT");
    case Kind::documentNotFound: return QStringLiteral("SYNC_NOT_FOUND");
    case Kind::conflictDetected: return QStringLiteral("SYNC_CONFLICT");
    }
    return QStringLiteral("UNKNOWN");
}

TessaramindError TessaramindError::fromErrorBody(const QByteArray& body, const TessaramindError& fallback)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fallback;
    const QJsonObject object = document.object();
    const QString names[] = {QStringLiteral("message"), QStringLiteral("reason"), QStringLiteral("error")};
    // A member present with a value other than text (null counts as absent) makes the
    // body unreadable as a whole.
    for (const QString& name : names) {
        // All three members are checked before any text is used, so {"message": "Busy", "error":
        // 5} gives the fallback and not "Busy".
        const QJsonValue value = object.value(name);
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return fallback;
    }
    for (const QString& name : names) {
        // An absent or null member converts to an empty string and is passed over: {"message": "
        // ", "reason": "Plan expired"} yields "Plan expired".
        const QString trimmed = object.value(name).toString().trimmed();
        if (!trimmed.isEmpty())
            return unknown(trimmed);
    }
    return fallback;
}
