#pragma once

#include <QString>
#include <optional>

// Answers two questions about the volume that holds a folder. Either answer may be
// unknown (nothing), which callers treat as "no evidence".
class VolumeProbe {
public:
    virtual ~VolumeProbe() = default;
    // False for network file systems (nfs, cifs, smb3, sshfs, 9p, davfs and the like).
    virtual std::optional<bool> isLocal(const QString& folder) const = 0;
    // False for removable block devices and for network volumes.
    virtual std::optional<bool> isInternal(const QString& folder) const = 0;

    // The probe of this machine.
    static const VolumeProbe& system();
};

class SystemVolumeProbe : public VolumeProbe {
public:
    std::optional<bool> isLocal(const QString& folder) const override;
    std::optional<bool> isInternal(const QString& folder) const override;

    // File-system type names as the kernel reports them ("nfs4", "fuse.sshfs", ...).
    static bool isNetworkFileSystem(const QString& type);
    // The removable flag of the block device (e.g. "/dev/sdb1"), read from sysfs.
    static std::optional<bool> isRemovableDevice(const QString& devicePath,
                                                 const QString& sysfsRoot = QStringLiteral("/sys"));
};
