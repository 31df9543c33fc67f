/*
 * A plain value that carries its own JSON conversion and comparison.
 */
#pragma once

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"

// An entry of the recent-documents list.
struct RecentDocument {
    QUuid id;
    QString path;
    QString title;
    Timestamp lastOpened;
    bool isFavorite = false;

    // Compares every field, so a changed title alone makes two lists differ and get stored.
    bool operator==(const RecentDocument&) const = default;

    OrderedJson toJson() const;
    static JsonResult<RecentDocument> fromJson(const QJsonValue& value);
};
