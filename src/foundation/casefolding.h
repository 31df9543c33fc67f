#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QLocale;

// Full case folding: each character replaced by its case fold, which for some is more
// than one character (ß folds to "ss", the ligature "ﬁ" to "fi", ŉ to "ʼn", ᾳ to "αι"),
// and which makes alike what lower-casing leaves apart (ς and σ, ſ and s, µ and μ).
// Texts that differ in letter case alone have the same fold. This is the default
// folding of every language; the Turkish rule for the dotted and dotless i is an option
// of matchFolded(). Safe on any thread.
namespace CaseFolding {

// The full case fold of text, character by character; nothing is composed or
// decomposed beyond what a fold itself gives (ǰ folds to j and a combining caron). A
// text that is its own fold comes back shared, not copied.
QString fullyFolded(const QString& text);

// What the capital I and the dotted capital İ fold to: Unicode's default (I to i, İ to
// i and a combining dot above), or the rule of Turkish and Azerbaijani (I to the
// dotless ı, İ to i).
enum class DottedI { standard, turkic };
// The rule of the locale's language.
DottedI dottedIOf(const QLocale& locale);

// The form in which texts are compared without regard to letter case: composed (NFC),
// fully folded, and composed again where the fold parted a letter from its mark (ǰ
// folds to j and a combining caron). So "FUSSNOTEN", "Fussnoten" and "Fußnoten" have
// one form, as have "ﬁle" and "file", and "ΌΠΩΣ" and "όπως"; canonically equivalent
// texts have one form; and a precomposed letter stays apart from its base (é is not e
// and an accent). The search (notes, titles, paths and queries) and the quick switcher
// compare texts in this form, both sides alike.
QString matchFolded(QStringView text, DottedI dottedI = DottedI::standard);

// The characters whose full case fold is more than one character, in code order, and
// that fold (empty for every other character).
QList<char32_t> charactersWithLongFolds();
QStringView longFoldOf(char32_t c);

} // namespace CaseFolding
