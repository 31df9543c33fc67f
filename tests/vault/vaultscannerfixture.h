#pragma once

// What the vault scan's tests share: a vault folder of the test's own, scans of it, raw
// names and deep folder chains, and a walk of the folders one by one to compare with.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "boundedchild.h"
#include "documents/noteidentity.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/canceltoken.h"
#include "vault/canonicalmatch.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultscanservice.h"

#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultscannerfixture {

using TestFiles::writeFile;

inline QStringList relativePaths(const QList<VaultNoteRef>& refs)
{
    QStringList paths;
    for (const VaultNoteRef& ref : refs)
        paths << ref.relativePath;
    paths.sort();
    return paths;
}

struct ProgressLog {
    QMutex mutex;
    QList<QPair<qint64, qint64>> calls;

    VaultScanService::Progress callback()
    {
        return [this](qint64 notes, qint64 total) {
            const QMutexLocker locker(&mutex);
            calls.append({notes, total});
        };
    }
};

// Creates the entry at the raw path (bytes as the file system takes them): a folder
// when the path ends in "/", else a file holding bytes.
inline bool createRaw(const QByteArray& path, const QByteArray& bytes = {})
{
    if (path.endsWith('/'))
        return ::mkdir(path.chopped(1).constData(), 0700) == 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// A chain of folders, each named `name`, `depth` deep below the folder at root, with a
// note "n.md" in every folder whose depth is a multiple of noteEvery. Made and removed
// through descriptors, since its deeper paths are longer than the system lets a path be.
class FolderChain {
public:
    FolderChain(const QString& root, const QByteArray& name, int depth, int noteEvery)
        : m_root(root)
        , m_name(name)
        , m_depth(depth)
    {
        int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; fd >= 0 && level <= depth; ++level) {
            const int next = ::mkdirat(fd, name.constData(), 0700) == 0
                ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
            ::close(fd);
            fd = next;
            if (fd >= 0 && level % noteEvery == 0) {
                const int note = ::openat(fd, "n.md", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (note < 0 || ::write(note, "n", 1) != 1)
                    m_made = false;
                if (note >= 0)
                    ::close(note);
            }
        }
        if (fd < 0)
            m_made = false;
        else
            ::close(fd);
    }
    ~FolderChain()
    {
        // Down to the deepest folder, then up again, removing each level on the way.
        int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int depth = 0;
        while (fd >= 0) {
            const int next = ::openat(fd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0)
                break;
            ::close(fd);
            fd = next;
            ++depth;
        }
        for (; fd >= 0 && depth > 0; --depth) {
            ::unlinkat(fd, "n.md", 0);
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd >= 0)
                ::unlinkat(fd, m_name.constData(), AT_REMOVEDIR);
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool made() const { return m_made; }

private:
    QString m_root;
    QByteArray m_name;
    int m_depth;
    bool m_made = true;
};

// The notes, folders and counts that a plain depth-first walk of the vault gives, one
// folder listed at a time in the order the file system lists it: what the scan must
// give however it lists the folders.
struct SerialWalk {
    QStringList notes; // relative paths, in the order the walk met them
    QStringList folders; // sorted
    qint64 files = 0;
    qint64 nonUtf8 = 0;
    QStringList linked; // relative paths, sorted
    bool capReached = false;

    SerialWalk(const QByteArray& root, qint64 cap, const QSet<QString>& skip)
        : m_root(root)
        , m_cap(cap)
        , m_skip(skip)
    {
        walk({}, {});
        folders.sort();
        linked.sort();
    }

private:
    QByteArray m_root;
    qint64 m_cap;
    QSet<QString> m_skip;
    bool m_stopped = false;

    void walk(const QByteArray& raw, const QString& relative)
    {
        const QByteArray path = raw.isEmpty() ? m_root : m_root + '/' + raw;
        DIR* const dir = ::opendir(path.constData());
        if (!dir)
            return;
        QList<QPair<QByteArray, QString>> subfolders;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray rawName(entry->d_name);
            if (rawName.startsWith('.'))
                continue;
            const QString name = QFile::decodeName(rawName);
            if (QFile::encodeName(name) != rawName) {
                ++nonUtf8;
                continue;
            }
            const QByteArray rawChild = raw.isEmpty() ? rawName : raw + '/' + rawName;
            const QString child = relative.isEmpty() ? name : relative + u'/' + name;
            struct stat st { };
            if (::lstat((m_root + '/' + rawChild).constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (!m_skip.contains(name))
                    subfolders.append({rawChild, child});
                continue;
            }
            ++files;
            if (!name.endsWith(u".md"_qs, Qt::CaseInsensitive) || name.size() < 4)
                continue;
            if (S_ISLNK(st.st_mode)) {
                const QString target = QFileInfo(QFile::decodeName(m_root + '/' + rawChild)).canonicalFilePath();
                const QString root = QFile::decodeName(m_root);
                if (target.isEmpty() || !target.startsWith(root + u'/') || !QFileInfo(target).isFile())
                    continue;
                linked << child;
            } else if (!S_ISREG(st.st_mode)) {
                continue;
            }
            notes << child;
            if (notes.size() >= qMax<qint64>(m_cap, 1)) {
                capReached = true;
                m_stopped = true;
                break;
            }
        }
        ::closedir(dir);
        for (const auto& [rawChild, child] : std::as_const(subfolders)) {
            if (m_stopped)
                return;
            folders << child;
            walk(rawChild, child);
        }
    }
};
class VaultScannerTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_vaultPath;

    QString vaultFile(const QString& relative) const { return m_vaultPath + u'/' + relative; }

    VaultScanResult scan(qint64 cap = 20000, const QSet<QString>& skip = {}, VaultScanService::Progress progress = {},
                         std::shared_ptr<CancelToken> token = CancelToken::create(), const QString& path = {}) const
    {
        const VaultDescriptor vault =
            VaultDescriptor::from(path.isEmpty() ? m_vaultPath : path, VaultEnumerationMode::indexedVault);
        return VaultScanService::shared().scan(vault, cap, skip, std::move(progress), std::move(token)).result();
    }

    void initTestCase() { TestEnvironment::isolate(); }

    // Everything a test made goes, names that are not UTF-8 too (which QTemporaryDir
    // cannot name).
    void cleanup()
    {
        if (!m_tmp)
            return;
        ::nftw(
            QFile::encodeName(m_tmp->path()).constData(),
            [](const char* path, const struct stat*, int type, FTW*) {
                if (type == FTW_DP)
                    ::rmdir(path);
                else
                    ::unlink(path);
                return 0; // on with the rest
            },
            16, FTW_DEPTH | FTW_PHYS);
        m_tmp.reset();
    }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_vaultPath = m_tmp->filePath(u"vault"_qs);
        QVERIFY(QDir().mkdir(m_vaultPath));
    }
};

} // namespace vaultscannerfixture
