/*
 * Fills the body of an update check for the running program and converts it to JSON and back under
 * the same four keys.
 */
#include "updatecheckrequest.h"

#include <QSysInfo>

UpdateCheckRequest UpdateCheckRequest::forRunningProgram(const QString& currentVersion, UpdateChannel channel)
{
    // Filled by position, so the values must keep the order in which the struct declares its
    // fields.
    return UpdateCheckRequest{currentVersion, currentPlatform(), currentArchitecture(), rawValue(channel)};
}

QString UpdateCheckRequest::currentPlatform()
{
    return QStringLiteral("linux");
}

QString UpdateCheckRequest::currentArchitecture()
{
    // Names the processor the program runs on, which can differ from the one it was built for.
    return QSysInfo::currentCpuArchitecture();
}

OrderedJson UpdateCheckRequest::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("current_version"), currentVersion);
    o.insert(QStringLiteral("platform"), platform);
    o.insert(QStringLiteral("architecture"), architecture);
    o.insert(QStringLiteral("channel"), channel);
    return o;
}

JsonResult<UpdateCheckRequest> UpdateCheckRequest::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("UpdateCheckRequest"));
    UpdateCheckRequest q;
    q.currentVersion = r.string(QStringLiteral("current_version"));
    q.platform = r.string(QStringLiteral("platform"));
    q.architecture = r.string(QStringLiteral("architecture"));
    q.channel = r.string(QStringLiteral("channel"));
    // Asked once after all four reads; on a failure the partly filled request is dropped.
    if (!r.ok())
        return std::unexpected(r.error());
    return q;
}
