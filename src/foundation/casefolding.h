#pragma once

#include <QString>

// Full case folding: each character replaced by its case fold, which for some is more
// than one character (ß folds to "ss", the ligature "ﬁ" to "fi", ŉ to "ʼn", ᾳ to "αι"),
// and which makes alike what lower-casing leaves apart (ς and σ, ſ and s, µ and μ).
// Texts that differ in letter case alone have the same fold. This is the default
// folding of every language: a locale's own rules (the Turkish dotless ı) come from
// lowering the text in its locale first. Safe on any thread.
namespace CaseFolding {

// The full case fold of text, character by character; nothing is composed or
// decomposed beyond what a fold itself gives (ǰ folds to j and a combining caron). A
// text that is its own fold comes back shared, not copied.
QString fullyFolded(const QString& text);

} // namespace CaseFolding
