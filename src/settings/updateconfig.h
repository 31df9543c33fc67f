#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"

// The release channel an update check asks for.
enum class UpdateChannel { stable, beta, alpha };

QString rawValue(UpdateChannel channel);
template <>
const QList<UpdateChannel>& allCases<UpdateChannel>();

// The user's update settings; kept in the settings record. A default-constructed value
// holds the values a new installation starts with.
struct UpdateConfig {
    bool enabled = true;
    UpdateChannel channel = UpdateChannel::stable;
    bool checkOnStartup = true;
    qint64 checkIntervalHours = 24; // least hours between two checks that were not forced

    OrderedJson toJson() const;
    static JsonResult<UpdateConfig> fromJson(const QJsonValue& value);

    bool operator==(const UpdateConfig&) const = default;
};
