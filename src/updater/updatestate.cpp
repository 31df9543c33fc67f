/*
 * Words an update error for the user and decides when two errors count as the same.
 */
#include "updatestate.h"

#include "foundation/recordequality.h"
#include "settings/l10n.h"

QString UpdateState::UpdateError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unknown: return m_message;
    case Kind::networkError: return L10n::f(QStringLiteral("services.update.error.network_error"));
    case Kind::serverError: return L10n::f(QStringLiteral("services.update.error.server_error"));
    case Kind::downloadFailed: return L10n::f(QStringLiteral("services.update.error.download_failed"));
    case Kind::verificationFailed: return L10n::f(QStringLiteral("services.update.error.verification_failed"));
    case Kind::installationFailed: {
        const QString text = L10n::f(QStringLiteral("services.update.error.installation_failed"));
        // The reason is worded now, in the language of the moment it is shown.
        return m_message.isEmpty() ? text : text + u' ' + L10n::f(m_message);
    }
    case Kind::rateLimited: return L10n::f(QStringLiteral("services.update.error.rate_limited"));
    }
    // Each enumerator returns inside the switch, so this line serves only a value outside the
    // enumeration.
    return m_message;
}

bool UpdateState::UpdateError::operator==(const UpdateError& other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Only unknown compares its message. Two installationFailed errors with different reasons are
    // equal, and so are the UpdateState values that carry them, so a comparison can't tell that
    // the reason changed.
    return m_kind != Kind::unknown || RecordEquality::sameText(m_message, other.m_message);
}
