/*
 * Declares the plain value record for one vault entry, with its JSON conversion.
 */
#pragma once

#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"
#include "vaultenumerationmode.h"

// An entry of the recent-vaults list.
struct RecentVault {
    QUuid id;
    QString path;
    QString displayName;
    Timestamp lastOpened;
    std::optional<QString> mirrorWorkspaceId;
    VaultEnumerationMode enumerationMode = VaultEnumerationMode::lazyTree;

    // Defaulted, so a new member joins the comparison by itself, while toJson() and fromJson()
    // must be extended by hand.
    bool operator==(const RecentVault&) const = default;

    OrderedJson toJson() const;
    static JsonResult<RecentVault> fromJson(const QJsonValue& value);
};
