#pragma once

#include <QJsonValue>
#include <QString>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "settings/updateconfig.h"

// The body of an update check request. Its JSON keys are snake-case.
struct UpdateCheckRequest {
    QString currentVersion; // "current_version"
    QString platform; // "platform"
    QString architecture; // "architecture"
    QString channel; // "channel", a raw value of UpdateChannel

    // The request of the running program: our platform is "linux", and the
    // architecture is the processor architecture as Qt names it ("x86_64", "arm64",
    // "i386", "riscv64", ...).
    static UpdateCheckRequest forRunningProgram(const QString& currentVersion, UpdateChannel channel);
    static QString currentPlatform();
    static QString currentArchitecture();

    OrderedJson toJson() const;
    static JsonResult<UpdateCheckRequest> fromJson(const QJsonValue& value);
};
