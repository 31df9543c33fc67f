#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"
#include "foundation/volumeprobe.h"

// How a vault's contents are enumerated: one folder level at a time as the user
// expands the tree (lazyTree), or scanned whole into a note index (indexedVault).
enum class VaultEnumerationMode { lazyTree, indexedVault };

QString rawValue(VaultEnumerationMode mode);
template <>
const QList<VaultEnumerationMode>& allCases<VaultEnumerationMode>();

namespace VaultEnumerationModes {

// The JSON form: the raw value as a bare string, read back only on an exact match.
OrderedJson toJson(VaultEnumerationMode mode);
JsonResult<VaultEnumerationMode> fromJson(const QJsonValue& value);

// How strongly a folder suits the lazy tree, 0 to 6: 2 when its volume is not local,
// 1 more when it is not internal, 2 for the first code-project marker found (".git",
// "node_modules", "Cargo.toml", ...), 1 for more than 50 direct entries. A probe that
// cannot be answered adds nothing; a folder that does not exist scores 0.
int computeLazyBias(const QString& folder, const VolumeProbe& volumes = VolumeProbe::system());

// How strongly a folder suits the indexed vault: 3 when it holds ".obsidian",
// ".scrivlet" or ".quillmere", else 0. The volume plays no part; the probe is taken
// only so that both scores are called alike.
int computeIndexedBias(const QString& folder, const VolumeProbe& volumes = VolumeProbe::system());

} // namespace VaultEnumerationModes
