#pragma once

// The languages of the realistic vault (realisticvault.h) and the words they are
// written in: each language's script, its sounds and the vocabulary made of them, the
// technical terms and code identifiers that stay in ASCII, and phrases drawn from a
// vocabulary with its long-tailed frequency. The notes' text is made of these in
// realisticvault.cpp.

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "splitmix.h"

namespace RealisticVault {

// The generator with the draws the notes are made of.
class Random : public SplitMix64 {
public:
    using SplitMix64::SplitMix64;
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    bool chance(double p) { return unit() < p; }
    // Standard normal (Box-Muller).
    double gaussian()
    {
        const double u = std::max(unit(), 1e-12);
        const double v = unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    // 0 .. n-1, each index about twice as likely as one twice as far down the list (a
    // Zipf-like law): the head of a list is used far more than its tail.
    int zipf(int n)
    {
        if (n <= 1)
            return 0;
        const int i = int(std::exp(unit() * std::log(double(n) + 1.0))) - 1;
        return std::clamp(i, 0, n - 1);
    }
    template <typename T>
    const T& pick(const QList<T>& from)
    {
        return from[below(int(from.size()))];
    }

};

enum class Script {
    latin,
    cyrillic,
    greek,
    georgian,
    armenian,
    arabic,
    hebrew,
    han,
    japanese,
    hangul,
    devanagari,
    bengali,
    thai
};

// The sounds one language makes its words of.
struct Phonology {
    QStringList onsets;
    QStringList vowels;
    QStringList codas;
    QStringList extra; // script-specific pieces (Han characters, Hangul syllables, ...)
};

struct Language {
    Script script = Script::latin;
    QString code; // an ASCII code for the front matter ("l07")
    QString folder; // the language's name for itself
    QStringList words; // the vocabulary, the most used (and shortest) first
    Phonology sounds;
    double weight = 1.0; // its share of the notes
};

// Whether words are set apart by spaces, and whether the script has capital letters.
bool spaced(Script script);
bool cased(Script script);
QString capitalised(const QString& text);
// The end of a sentence and a comma, as the script writes them.
QString sentenceEnd(Random& random, Script script);
QString comma(Script script);

// The languages of the vault and their shares: most are written in Latin letters, as
// in a vault translated into many.
std::vector<Language> makeLanguages(quint64 seed);

// Technical terms that docs leave untranslated, and the pieces of code identifiers.
const QStringList& terms();
const QStringList& identifierParts();
QString identifier(Random& random, bool call = false);

// A word of the language (now and then a technical term), and a phrase of such words.
QString wordOf(Random& random, const Language& language);
QString phrase(Random& random, const Language& language, int words, bool capital = true);

} // namespace RealisticVault
