/*
 * Converts the update settings to JSON and back, with the channel stored as its raw string. The
 * channel names and the list of cases are kept separately, so a new channel needs an entry in
 * both.
 */
#include "updateconfig.h"

QString rawValue(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable: return QStringLiteral("stable");
    case UpdateChannel::beta: return QStringLiteral("beta");
    case UpdateChannel::alpha: return QStringLiteral("alpha");
    }
    // Reached only by a value outside the named channels, such as one cast from an integer.
    return {};
}

template <>
const QList<UpdateChannel>& allCases<UpdateChannel>()
{
    static const QList<UpdateChannel> cases = {UpdateChannel::stable, UpdateChannel::beta, UpdateChannel::alpha};
    return cases;
}

OrderedJson UpdateConfig::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("channel"), rawValue(channel));
    o.insert(QStringLiteral("checkOnStartup"), checkOnStartup);
    o.insert(QStringLiteral("checkIntervalHours"), checkIntervalHours);
    return o;
}

JsonResult<UpdateConfig> UpdateConfig::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("UpdateConfig"));
    UpdateConfig c;
    c.enabled = r.boolean(QStringLiteral("enabled"));
    c.channel = r.enumeration<UpdateChannel>(QStringLiteral("channel"));
    c.checkOnStartup = r.boolean(QStringLiteral("checkOnStartup"));
    c.checkIntervalHours = r.integer(QStringLiteral("checkIntervalHours"));
    // One test covers the four reads above, so a partly read c is not returned.
    if (!r.ok())
        return std::unexpected(r.error());
    return c;
}
