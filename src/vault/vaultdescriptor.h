#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"
#include "foundation/volumeprobe.h"
#include "settings/vaultenumerationmode.h"

// One opened vault: which folder it is, how it is shown, how its contents are
// enumerated and which web workspace it mirrors to. A plain value; copies are
// independent.
//
// bookmarkData stands for a bookmark of the folder. Nothing here creates or resolves
// one; on this platform a bookmark is the folder's path in the file-system encoding,
// and a bookmark whose folder no longer exists is a stale one.
struct VaultDescriptor {
    QUuid id;
    QString displayName;
    QString path;
    std::optional<QByteArray> bookmarkData;
    Timestamp lastOpenedAt;
    std::optional<QString> mirrorWorkspaceId;
    VaultEnumerationMode enumerationMode = VaultEnumerationMode::lazyTree;

    // A new descriptor of the folder: a new id, the folder's own name, its path without
    // trailing "/", opened now, no bookmark and no workspace. Without a preferred mode
    // the folder's lazy and indexed scores decide: indexedVault when the indexed score
    // is at least the lazy one. Does not test that the folder exists.
    static VaultDescriptor from(const QString& folderPath,
                                std::optional<VaultEnumerationMode> preferredMode = std::nullopt,
                                const VolumeProbe& volumes = VolumeProbe::system());

    // All seven fields, texts code unit by code unit (paths name files as the file
    // system compares them).
    bool operator==(const VaultDescriptor&) const = default;

    // The keys "id", "displayName", "path", "bookmarkData" (Base64, only when present),
    // "lastOpenedAt", "mirrorWorkspaceId" (only when present), "enumerationMode".
    OrderedJson toJson() const;
    // "id", "displayName", "path" and "lastOpenedAt" are required; a missing or null
    // "enumerationMode" reads as lazyTree, an unknown one fails the whole descriptor.
    static JsonResult<VaultDescriptor> fromJson(const QJsonValue& value);
};
