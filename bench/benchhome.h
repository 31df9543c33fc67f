#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// A bench that runs the real window: offscreen unless a display is given, and with a home
// of its own, so that the window reads and writes settings away from the user's.
inline void useBenchHome(const QTemporaryDir& home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
}
