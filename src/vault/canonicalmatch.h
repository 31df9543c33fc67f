#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Substring tests in which canonically equivalent texts match: both sides are taken
// in their canonical composed form (NFC) and a match counts only when it begins and
// ends on user-perceived character boundaries, so "e" does not match the first half
// of an "e" followed by a combining accent. Safe on any thread.
namespace CanonicalMatch {

// The search form of a text: lower-cased with full Unicode case mapping, then
// composed (NFC).
QString folded(QStringView text);
// The same as UTF-8 bytes.
QByteArray foldedUtf8(QStringView text);

// The first match of needle in haystack at or after from, or -1. Both texts must
// already be NFC. An empty needle matches at from.
qsizetype indexOf(QStringView haystack, QStringView needle, qsizetype from = 0);
inline bool contains(QStringView haystack, QStringView needle)
{
    return indexOf(haystack, needle) >= 0;
}

// Whether the length code units of haystack from at, which must equal an NFC needle,
// are a match: the span begins and ends on character boundaries.
bool isMatchAt(QStringView haystack, qsizetype at, qsizetype length);

// The same test on NFC texts held as valid UTF-8.
bool containsUtf8(QByteArrayView haystack, QByteArrayView needle);

} // namespace CanonicalMatch
