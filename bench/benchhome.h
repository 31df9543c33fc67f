#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <vector>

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

// The counts given as arguments (whole numbers above 0); the defaults when none is.
inline std::vector<int> countsFromArguments(int argc, char** argv, std::vector<int> defaults)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        if (const int count = QString::fromLocal8Bit(argv[i]).toInt(); count > 0)
            counts.push_back(count);
    return counts.empty() ? defaults : counts;
}
