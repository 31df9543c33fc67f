#include "preferredlanguages.h"

#include <QLocale>
#include <QMutex>

namespace {
QMutex mutex;
std::optional<QStringList> pinned;

// The variables the desktop's locale comes from, as they were when the list was last
// worked out: asking the system locale for its languages costs far more than reading them.
QByteArray localeEnvironment()
{
    QByteArray out;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        out += qgetenv(name) + '\0';
    return out;
}

struct SystemList {
    QByteArray environment;
    QStringList languages;
};
std::optional<SystemList> systemList;
} // namespace

QStringList PreferredLanguages::list()
{
    const QByteArray environment = localeEnvironment();
    {
        QMutexLocker lock(&mutex);
        if (pinned)
            return *pinned;
        if (systemList && systemList->environment == environment)
            return systemList->languages;
    }
    QStringList out;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        if (tag.isEmpty() || tag == u"C" || tag == u"POSIX" || tag.startsWith(u"C.") || tag == u"en-US-POSIX")
            continue;
        QString t = tag;
        t.replace(u'_', u'-');
        if (!out.contains(t))
            out.append(t);
    }
    QMutexLocker lock(&mutex);
    systemList = SystemList{environment, out};
    return out;
}

void PreferredLanguages::overrideForTesting(std::optional<QStringList> languages)
{
    QMutexLocker lock(&mutex);
    pinned = std::move(languages);
}
