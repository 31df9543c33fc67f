#include "updatestate.h"

#include "foundation/recordequality.h"
#include "settings/l10n.h"

QString UpdateState::UpdateError::errorDescription() const
{
    const bool german = L10n::preferredPrefix() == u"de";
    switch (m_kind) {
    case Kind::unknown: return m_message;
    case Kind::networkError:
        return german ? QStringLiteral("Keine Internetverbindung. Bitte Netzwerk prüfen und erneut versuchen.")
                      : QStringLiteral("No internet connection. Please check your network and try again.");
    case Kind::serverError:
        return german
            ? QStringLiteral("Der Update-Server ist vorübergehend nicht erreichbar. Bitte später erneut versuchen.")
            : QStringLiteral("Update server is temporarily unavailable. Please try again later.");
    case Kind::downloadFailed:
        return german ? QStringLiteral("Das Update konnte nicht geladen werden.")
                      : QStringLiteral("The update could not be downloaded.");
    case Kind::verificationFailed:
        return german ? QStringLiteral("Die Prüfung des Updates ist fehlgeschlagen. Die geladene Datei ist "
                                       "möglicherweise beschädigt.")
                      : QStringLiteral("Update verification failed. The downloaded file may be corrupted.");
    case Kind::installationFailed: {
        const QString text = german
            ? QStringLiteral("Installation fehlgeschlagen. Bitte erneut versuchen oder manuell herunterladen.")
            : QStringLiteral("Installation failed. Please try again or download manually.");
        return m_message.isEmpty() ? text : text + u' ' + m_message;
    }
    case Kind::rateLimited:
        return german ? QStringLiteral("Bitte kurz warten, bevor du erneut nach Updates suchst.")
                      : QStringLiteral("Please wait before checking for updates again.");
    }
    return m_message;
}

bool UpdateState::UpdateError::operator==(const UpdateError& other) const
{
    if (m_kind != other.m_kind)
        return false;
    return m_kind != Kind::unknown || RecordEquality::sameText(m_message, other.m_message);
}
