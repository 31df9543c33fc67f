#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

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
// The same from UTF-8 bytes: runs of ASCII are lower-cased in place, only the stretches
// around other characters are decoded and go through Unicode folding, and the result
// equals foldedUtf8() of the decoded text byte for byte. Bytes that are not valid UTF-8
// give the fold of their lenient decoding (QString::fromUtf8, with replacement
// characters).
QByteArray foldedUtf8(QByteArrayView utf8);
// The same for bytes that must be valid UTF-8 (isValidUtf8): nothing when they are not,
// found in the same pass.
std::optional<QByteArray> foldedValidUtf8(QByteArrayView utf8);
// The same as foldedUtf8() written into out, whose room is reused: for folds that are
// looked at once and let go, without an allocation for each.
void foldUtf8Into(QByteArrayView utf8, QByteArray& out);
// Gives back the scratch memory that this thread keeps from one fold to the next; for a
// thread that is done folding for a while.
void releaseScratch();

// Whether the bytes are valid UTF-8 as the strict decoder (Utf8Text) takes it: no stray
// or missing continuation bytes, no overlong forms, no encoded surrogates, nothing
// above U+10FFFF, no sequence cut at the end.
bool isValidUtf8(QByteArrayView bytes);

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
