/*
 * Checks how file system types, block devices and folders are classed as network, removable or
 * local. The first two go to static functions with made-up input, a type name or a fake sysfs
 * folder, so no such mount or device is needed; only the last test asks the running system. For
 * devices and folders nullopt means that the answer is unknown, and the tests keep it apart from
 * false.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/volumeprobe.h"
#include "testregistry.h"

namespace tst_volumeprobe {

class TestVolumeProbe : public QObject {
    Q_OBJECT
private slots:
    void networkFileSystems_data();
    void networkFileSystems();
    void removableFlagOfDiskAndPartition();
    void localFolderIsLocal();
};

void TestVolumeProbe::networkFileSystems_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("network");
    // The start of the name does not settle the matter: fuse.sshfs and fuse.rclone are network
    // types, while fuseblk and the made-up fuse type in the second list are not.
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p", "davfs", "fuse.rclone", "ceph"})
        QTest::newRow(t) << QString::fromLatin1(t) << true;
    for (const char* t : {"ext4", "btrfs", "xfs", "tmpfs", "overlay", "vfat", "fuseblk", "fuse.gvfsd-fuse-x"})
        QTest::newRow(t) << QString::fromLatin1(t) << false;
}

void TestVolumeProbe::networkFileSystems()
{
    QFETCH(QString, type);
    QFETCH(bool, network);
    QCOMPARE(SystemVolumeProbe::isNetworkFileSystem(type), network);
}

void TestVolumeProbe::removableFlagOfDiskAndPartition()
{
    // A fake sysfs: /class/block/sdb -> disk sdb (removable), sdb1 a partition of it,
    // nvme0n1 fixed. The device paths need not exist for the name lookup.
    QTemporaryDir sys;
    const QString root = sys.path();
    // mkpath also creates the folders above, here sdb itself. The tree must exist before the files
    // are written, because QFile creates no folders.
    QDir().mkpath(root + u"/devices/sdb/sdb1"_qs);
    QDir().mkpath(root + u"/devices/nvme0n1"_qs);
    QDir().mkpath(root + u"/class/block"_qs);
    const auto write = [](const QString& path, const QByteArray& text) {
        // The file is closed when f goes out of scope, so its content is written out before the
        // probe reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(root + u"/devices/sdb/removable"_qs, "1\n");
    write(root + u"/devices/sdb/sdb1/partition"_qs, "1\n");
    write(root + u"/devices/nvme0n1/removable"_qs, "0\n");
    QFile::link(root + u"/devices/sdb"_qs, root + u"/class/block/sdb"_qs);
    QFile::link(root + u"/devices/sdb/sdb1"_qs, root + u"/class/block/sdb1"_qs);
    QFile::link(root + u"/devices/nvme0n1"_qs, root + u"/class/block/nvme0n1"_qs);

    QCOMPARE(SystemVolumeProbe::isRemovableDevice(u"/dev/sdb"_qs, root), std::optional<bool>(true));
    // sdb1 has no removable file of its own, so the answer has to come from the disk's folder
    // above it.
    QCOMPARE(SystemVolumeProbe::isRemovableDevice(u"/dev/sdb1"_qs, root), std::optional<bool>(true));
    QCOMPARE(SystemVolumeProbe::isRemovableDevice(u"/dev/nvme0n1"_qs, root), std::optional<bool>(false));
    // A device without an entry under class/block, and a name that is no device path, are unknown
    // rather than fixed.
    QCOMPARE(SystemVolumeProbe::isRemovableDevice(u"/dev/unknown"_qs, root), std::nullopt);
    QCOMPARE(SystemVolumeProbe::isRemovableDevice(u"overlay"_qs, root), std::nullopt);
}

void TestVolumeProbe::localFolderIsLocal()
{
    QTemporaryDir dir;
    QCOMPARE(VolumeProbe::system().isLocal(dir.path()), std::optional<bool>(true));
    // The subfolder was never created, and a path that does not exist gives no answer instead of
    // false.
    QCOMPARE(VolumeProbe::system().isLocal(dir.path() + u"/missing"_qs), std::nullopt);
}

QUILLMERE_TEST_GUILESS_MAIN(TestVolumeProbe)
} // namespace tst_volumeprobe
#include "tst_volumeprobe.moc"
