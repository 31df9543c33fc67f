#include "preferredlanguages.h"

#include <QLocale>
#include <QMutex>

namespace {
QMutex mutex;
std::optional<QStringList> pinned;
} // namespace

QStringList PreferredLanguages::list()
{
    {
        QMutexLocker lock(&mutex);
        if (pinned)
            return *pinned;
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
    return out;
}

void PreferredLanguages::overrideForTesting(std::optional<QStringList> languages)
{
    QMutexLocker lock(&mutex);
    pinned = std::move(languages);
}
