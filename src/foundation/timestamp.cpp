/*
 * Converts between QDateTime, the system clock and stored seconds, with Unix seconds as the step
 * between.
 */
#include "timestamp.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Timestamp Timestamp::now()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(double(micros) / 1e6);
}

QDateTime Timestamp::toDateTime() const
{
    // Rounded, not cut off: a product just under a whole millisecond would otherwise lose one.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixSeconds() * 1000.0)), QTimeZone::utc());
}
