/*
 * Runs a vault index build to its end within a test and resets shared state between tests.
 * buildIndex starts the model's build, drains, and then checks that the build is over.
 * IndexBuildTest drains again after each test before it touches the settings and search index,
 * which are shared.
 */
#pragma once

// What the tests of the vault index's build share: vaults, notes found by path, a build
// waited for, and the model's work drained after each test.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "boundedchild.h"
#include "foundation/keyvaluestore.h"
#include "logcapture.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace indexbuildfixture {

using TestFiles::writeFile;

// Sets the access time along with the modification time, and follows a symbolic link to its
// target.
inline bool setModificationTime(const QString& path, double unixSeconds)
{
    const qint64 whole = qint64(unixSeconds);
    // The fraction becomes nanoseconds: 1000.25 gives 1000 s and 250000000 ns.
    const struct timespec times[2] = {{whole, long((unixSeconds - double(whole)) * 1e9)},
                                      {whole, long((unixSeconds - double(whole)) * 1e9)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

inline VaultDescriptor vaultAt(const QString& path, VaultEnumerationMode mode)
{
    return VaultDescriptor::from(path, mode);
}

using TestFiles::drain;

inline QStringList relativePaths(const QList<VaultNoteRef>& notes)
{
    QStringList paths;
    for (const VaultNoteRef& note : notes)
        paths << note.relativePath;
    return paths;
}

// The comparison is exact, case included; the first match wins, and no match gives nullopt.
inline std::optional<VaultNoteRef> noteAt(const QList<VaultNoteRef>& notes, const QString& relativePath)
{
    for (const VaultNoteRef& note : notes) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

// Runs an index build of the model's vault to its end.
inline bool buildIndex(WorkspaceViewModel& model)
{
    model.startIndexBuild();
    drain();
    // A cancel token or progress still set after the drain counts as an unfinished build and gives
    // false.
    return !model.indexBuildCancelToken() && !model.indexBuildProgress();
}

class IndexBuildTest : public QObject {
protected:
    void initTestCase() { TestEnvironment::isolate(); }

    void cleanup()
    {
        drain();
        // The cap lives in the shared settings, so a value set by one test would otherwise carry
        // into the next.
        AppSettings::shared().setVaultScanFileCap(20000);
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }
};

} // namespace indexbuildfixture
