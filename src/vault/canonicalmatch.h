#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Substring tests in which canonically equivalent texts match: both sides are taken
// in their canonical composed form (NFC) and a match counts only when it begins and
// ends on user-perceived character boundaries, so "e" does not match the first half
// of an "e" followed by a combining accent (see containsUtf8() for where a word in
// other scripts may end before a mark). Safe on any thread.
namespace CanonicalMatch {

// Greek writes sigma as ς at the end of a word and σ elsewhere, and its capital Σ
// lower-cases to σ wherever it stands. Both folds make both σ, so that a word typed in
// capitals (ΤΟΥΣ) finds it written in small letters (τους) and the other way round.
inline constexpr char16_t finalSigma = u'\u03c2';
inline constexpr char16_t sigma = u'\u03c3';

// The search form of a text: CaseFolding::matchFolded(), the form in which the quick
// switcher compares names too (full case folding: "FUSSNOTEN" is "fußnoten", "ﬁle" is
// "file"). A fold may make a text longer (ß to ss) or shorter.
QString folded(QStringView text);
// The same as UTF-8 bytes.
QByteArray foldedUtf8(QStringView text);
// The same from UTF-8 bytes: runs of ASCII are lower-cased in place, and characters that
// fold alone (most letters) are folded one by one; only the stretches around the others
// (marks that may compose) are decoded and go through the whole fold, and the result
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

// The form of names and link targets in link keys: lower-cased with full Unicode case
// mapping, composed (NFC), with ς made σ. ß stays ß: a link names a note as its name is
// written, in any letter case. The same ways in as the search form.
QString linkFolded(QStringView text);
QByteArray linkFoldedUtf8(QStringView text);
QByteArray linkFoldedUtf8(QByteArrayView utf8);
void linkFoldUtf8Into(QByteArrayView utf8, QByteArray& out);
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

// The search's test on folded texts held as valid UTF-8: whether haystack holds needle
// beginning on a character boundary and ending on one, or ending where a word goes on
// with what a writer adds to it rather than a letter of its own:
// - a zero-width non-joiner or joiner after a letter or a mark (Persian فرمان‌ها, where
//   فرمان is the word);
// - a combining mark after a letter of a script that writes vowels, vowel length,
//   nunation and the like as marks on its consonants: Arabic and the other abjads,
//   Hebrew, and the Brahmic scripts of South and Southeast Asia (Bengali ভল্টে and
//   ভল্টের hold ভল্ট, Arabic إجباريًا holds إجباري).
// In the alphabets that make letters of their own by accents (Latin, Greek, Cyrillic
// and the like) a match still ends only on a whole character: a composed é is not e
// followed by anything, so "e" never finds "é", and a letter with a mark that has no
// composed form ("q" before a combining dot) is not found by its base either. indexOf()
// and isMatchAt() keep whole characters at both ends for every script.
bool containsUtf8(QByteArrayView haystack, QByteArrayView needle);

} // namespace CanonicalMatch
