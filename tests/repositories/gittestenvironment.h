#pragma once

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "settings/l10n.h"
#include "settings/securestore.h"
#include "testenvironment.h"

// The start of a test against real git: folders of its own, the file secret store, English
// messages, and a git that reads no system or user configuration and commits as a fixed author.
inline void isolateGitTest()
{
    TestEnvironment::isolate();
    SecureStore::setModeOverrideForTesting(false);
    L10n::setOverrideLanguage(AppLanguage::en);
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_AUTHOR_NAME", "Tess Ter");
    qputenv("GIT_AUTHOR_EMAIL", "tess@example.org");
    qputenv("GIT_COMMITTER_NAME", "Tess Ter");
    qputenv("GIT_COMMITTER_EMAIL", "tess@example.org");
}

// Runs git in folder and returns its output, trimmed. A failure is logged, not fatal: the
// test's own checks say what went wrong.
inline QString runGit(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning() << "git" << arguments << "failed:" << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
