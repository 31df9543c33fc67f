/*
 * Finds out from the mount and from sysfs whether a folder is on a network file system or a
 * removable disk. Both questions start from QStorageInfo for the folder; isInternal() first rules
 * out network types, then follows the device to its disk in sysfs. What cannot be found out comes
 * back as nothing, not as a guess.
 */
#include "volumeprobe.h"

#include "boundedfilereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

const VolumeProbe& VolumeProbe::system()
{
    static const SystemVolumeProbe probe;
    return probe;
}

bool SystemVolumeProbe::isNetworkFileSystem(const QString& rawType)
{
    const QString type = rawType.toLower();
    static const QStringList network = {
        QStringLiteral("nfs"),    QStringLiteral("nfs4"),      QStringLiteral("cifs"),    QStringLiteral("smb"),
        QStringLiteral("smb2"),   QStringLiteral("smb3"),      QStringLiteral("smbfs"),   QStringLiteral("sshfs"),
        QStringLiteral("9p"),     QStringLiteral("davfs"),     QStringLiteral("davfs2"),  QStringLiteral("afs"),
        QStringLiteral("ceph"),   QStringLiteral("glusterfs"), QStringLiteral("lustre"),  QStringLiteral("ncpfs"),
        QStringLiteral("coda"),   QStringLiteral("ocfs2"),     QStringLiteral("gfs2"),    QStringLiteral("webdav"),
        QStringLiteral("rclone"), QStringLiteral("s3fs"),      QStringLiteral("gcsfuse"), QStringLiteral("curlftpfs"),
    };
    // Whole names are compared: "fuse.sshfs" is not found here and goes on to the prefix test,
    // which looks up "sshfs".
    if (network.contains(type))
        return true;
    // FUSE reports "fuse.<program>"; the program names the network protocol.
    if (type.startsWith(u"fuse.") || type.startsWith(u"fuseblk."))
        return network.contains(type.section(u'.', 1));
    return false;
}

std::optional<bool> SystemVolumeProbe::isRemovableDevice(const QString& devicePath, const QString& sysfsRoot)
{
    if (!devicePath.startsWith(u"/dev/"))
        return std::nullopt;
    // Links are resolved first, as sysfs lists a device under its kernel name. A path that cannot
    // be resolved keeps its own last part.
    const QString name =
        QFileInfo(QFileInfo(devicePath).canonicalFilePath().isEmpty() ? devicePath
                                                                      : QFileInfo(devicePath).canonicalFilePath())
            .fileName();
    QFileInfo block(sysfsRoot + QStringLiteral("/class/block/") + name);
    if (!block.exists())
        return std::nullopt;
    // The entry in class/block is a link into the device tree. Only the resolved path, ending in
    // sdb/sdb1 for a partition, has the disk as its parent folder.
    QString disk = block.canonicalFilePath();
    if (disk.isEmpty())
        disk = block.absoluteFilePath();
    // A partition's own folder has a "partition" file; its disk is the parent folder.
    if (QFileInfo::exists(disk + QStringLiteral("/partition")))
        disk = QFileInfo(disk).absolutePath();
    const auto flag = BoundedFileReader::readHead(disk + QStringLiteral("/removable"), 64);
    if (!flag)
        return std::nullopt;
    // The value ends in a newline. Anything but 1 or 0 leaves the answer unknown.
    const QByteArray value = flag->bytes.trimmed();
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

std::optional<bool> SystemVolumeProbe::isLocal(const QString& folder) const
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::nullopt;
    return !isNetworkFileSystem(QString::fromUtf8(storage.fileSystemType()));
}

std::optional<bool> SystemVolumeProbe::isInternal(const QString& folder) const
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::nullopt;
    // Answered before the device is looked at: a network source such as "server:/export" is no
    // /dev path and would give nothing.
    if (isNetworkFileSystem(QString::fromUtf8(storage.fileSystemType())))
        return false;
    const auto removable = isRemovableDevice(QString::fromUtf8(storage.device()));
    if (!removable)
        return std::nullopt;
    return !*removable;
}
