#pragma once

#include <QDateTime>
#include <compare>

// A point in time as stored files keep it: seconds since 2001-01-01 00:00:00 UTC,
// with fraction. Kept as the stored number so that records round-trip exactly.
class Timestamp {
public:
    // Seconds from the Unix epoch to the reference date.
    static constexpr double referenceOffset = 978307200.0;

    constexpr Timestamp() = default;
    static constexpr Timestamp fromSecondsSinceReference(double seconds) { return Timestamp(seconds); }
    static constexpr Timestamp fromUnixSeconds(double seconds) { return Timestamp(seconds - referenceOffset); }
    static Timestamp fromDateTime(const QDateTime& dateTime);
    static Timestamp now();

    constexpr double secondsSinceReference() const { return m_seconds; }
    constexpr double unixSeconds() const { return m_seconds + referenceOffset; }
    QDateTime toDateTime() const; // UTC, millisecond precision

    Timestamp addingSeconds(double seconds) const { return Timestamp(m_seconds + seconds); }
    double secondsSince(Timestamp other) const { return m_seconds - other.m_seconds; }

    constexpr auto operator<=>(const Timestamp&) const = default;

private:
    constexpr explicit Timestamp(double seconds)
        : m_seconds(seconds)
    {
    }
    double m_seconds = 0;
};
