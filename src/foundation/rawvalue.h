#pragma once

#include <QList>
#include <QString>
#include <optional>

// The house convention for enumerations with a text raw value. For an enumeration E:
//   QString rawValue(E);                                   // overloaded, beside E
//   template <> const QList<E>& allCases<E>();             // declared beside E, in order
// and fromRawValue<E>(text) then gives the case whose raw value equals the text
// exactly (case-sensitive, no trimming), or nothing.
template <class E>
const QList<E>& allCases();

template <class E>
std::optional<E> fromRawValue(const QString& raw)
{
    for (const E e : allCases<E>())
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}
