#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cstdlib>

namespace {
QTemporaryDir* dir = nullptr;
}

void TestEnvironment::isolate()
{
    if (dir)
        return;
    dir = new QTemporaryDir; // lives until the process ends, then goes with everything in it
    std::atexit([] {
        delete dir;
        dir = nullptr;
    });
    const QString base = dir->path();
    QDir().mkpath(base + QStringLiteral("/config"));
    QDir().mkpath(base + QStringLiteral("/data"));
    QDir().mkpath(base + QStringLiteral("/cache"));
    QDir().mkpath(base + QStringLiteral("/state"));
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (base + QStringLiteral("/state")).toLocal8Bit());
}

QString TestEnvironment::root()
{
    return dir ? dir->path() : QString();
}

void TestEnvironment::isolateSystemDirs()
{
    isolate();
    const QString configDirs = dir->path() + QStringLiteral("/etc-xdg");
    const QString dataDirs = dir->path() + QStringLiteral("/usr-share");
    QDir().mkpath(configDirs);
    QDir().mkpath(dataDirs);
    if (!QFile::exists(dataDirs + QStringLiteral("/mime")))
        QFile::link(QStringLiteral("/usr/share/mime"), dataDirs + QStringLiteral("/mime"));
    qputenv("XDG_CONFIG_DIRS", configDirs.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", dataDirs.toLocal8Bit());
}
