/*
 * Invents the languages the realistic vault is written in. For each one phonologyOf draws a set of
 * sounds, makeWord strings them into words, and makeLanguages gathers those into a vocabulary
 * ordered by how often each word is to be used. wordOf and phrase then draw from that order with a
 * long tail, and the small functions beside them supply the punctuation, spacing and capitals of
 * each script. The caller's Random is passed through nearly everything, so adding, dropping or
 * moving a draw changes whatever is made after it.
 */
#include "realisticlanguages.h"

#include <QHash>
#include <QSet>

namespace RealisticVault {

namespace {

QString character(char32_t code)
{
    // A code above 0xFFFF would become two QChars here. The ranges used below all stay under that,
    // so each character counts as one in word.size() and can be compared as a single QChar.
    return QString::fromUcs4(&code, 1);
}

// The characters from first to last, each as a string, without those listed in skip.
QStringList characters(char32_t first, char32_t last, std::initializer_list<char32_t> skip = {})
{
    // Both ends are included: 0x10D0 to 0x10F0 is 33 codes, and skipping the five vowels leaves 28
    // onsets for Georgian.
    QStringList out;
    for (char32_t code = first; code <= last; ++code) {
        if (std::find(skip.begin(), skip.end(), code) == skip.end())
            out.append(character(code));
    }
    return out;
}

// Cuts a literal list at its spaces. Empty parts are dropped, so a doubled space can't put an
// empty sound or term into a list.
QStringList split(const QString& letters)
{
    return letters.split(u' ', Qt::SkipEmptyParts);
}

// Picks count of the pieces, some more than once (those a language uses most).
QStringList choose(Random& random, const QStringList& from, int count)
{
    // The source list must not be empty: below(0) answers 0, and from[0] would then be out of
    // range.
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen.append(from[random.below(int(from.size()))]);
    return chosen;
}

// Fills only the fields that makeWord reads for the script, so the two switches must be changed
// together. Repeats within a list are weights, because random.pick treats all entries alike: an
// entry listed twice comes up twice as often.
Phonology phonologyOf(Random& random, Script script)
{
    Phonology p;
    switch (script) {
    case Script::latin: {
        const QStringList plain = split(u"b c d f g h j k l m n p r s t v w z"_qs);
        const QStringList marked = split(u"ch sh th qu gn ll rr ñ ç ł ß ř š ž ğ ş ț ď ľ ň ś ź ż ck tz sch"_qs);
        // Each of the five plain vowels stands here twice and y once, so a single draw gives a
        // with a chance of 2 in 11 and y of 1 in 11.
        const QStringList vowels = split(u"a e i o u a e i o u y"_qs);
        const QStringList accented = split(u"é è ê ë á à â ä í ì î ï ó ò ô ö ő ú ù û ü ű å ø æ ã õ ā ē ī ū ą ę ů"_qs);
        p.onsets = choose(random, plain, 14) + choose(random, marked, 3);
        p.vowels = choose(random, vowels, 8) + choose(random, accented, random.between(1, 4));
        p.codas = choose(random, split(u"n r s l t m k d x"_qs), 5) + choose(random, marked, 1);
        break;
    }
    case Script::cyrillic:
        p.onsets = choose(random, split(u"б в г д ж з к л м н п р с т ф х ц ч ш щ"_qs), 16);
        p.vowels = choose(random, split(u"а е и о у ы э ю я ё і ї є"_qs), 8);
        // Five drawn consonants plus one soft sign, which therefore closes about one in six of the
        // syllables that have a coda.
        p.codas = choose(random, split(u"н р с л т м к й в"_qs), 5) + QStringList{u"ь"_qs};
        break;
    case Script::greek:
        p.onsets = split(u"β γ δ ζ θ κ λ μ ν ξ π ρ σ τ φ χ ψ"_qs);
        p.vowels = split(u"α ε η ι ο υ ω ά έ ή ί ό ύ ώ αι ου ει"_qs);
        p.codas = split(u"ν σ ρ"_qs);
        break;
    case Script::georgian:
        p.onsets = characters(0x10D0, 0x10F0, {0x10D0, 0x10D4, 0x10D8, 0x10DD, 0x10E3});
        p.vowels = {character(0x10D0), character(0x10D4), character(0x10D8), character(0x10DD), character(0x10E3)};
        p.codas = {character(0x10DA), character(0x10DC), character(0x10E1), character(0x10E0)};
        break;
    case Script::armenian:
        p.onsets = characters(0x0562, 0x0586, {0x0565, 0x0567, 0x0568, 0x056B, 0x0578, 0x0585});
        // The last entry is two letters that together write one vowel, so a single vowel pick can
        // add two characters to a word.
        p.vowels = {character(0x0561), character(0x0565), character(0x0567), character(0x0568),
                    character(0x056B), character(0x0578), character(0x0585), character(0x0578) + character(0x0582)};
        p.codas = {character(0x0576), character(0x0580), character(0x057D), character(0x0574)};
        break;
    case Script::arabic:
        // 35 codes less the 6 skipped leave 29 letters, of which 24 are drawn with repeats. No
        // codas are set, since the Arabic branch of makeWord doesn't use them.
        p.onsets = choose(random, characters(0x0628, 0x064A, {0x063B, 0x063C, 0x063D, 0x063E, 0x063F, 0x0640}), 24);
        p.vowels = {character(0x0627), character(0x0648), character(0x064A)};
        break;
    case Script::hebrew:
        // Final forms only end a word.
        p.onsets = characters(0x05D0, 0x05EA, {0x05DA, 0x05DD, 0x05DF, 0x05E3, 0x05E5});
        p.vowels = {character(0x05D5), character(0x05D9), character(0x05D0), character(0x05D4)};
        break;
    case Script::han:
        // The order of the draws becomes the order of frequency, as makeWord picks from extra with
        // zipf. The highest code this can give is 0x4E00 + 0x51A4 = 0x9FA4. A character drawn
        // twice just keeps both of its ranks.
        for (int i = 0; i < 2400; ++i)
            p.extra.append(character(0x4E00 + char32_t(random.below(0x51A5))));
        break;
    case Script::japanese:
        for (int i = 0; i < 1600; ++i)
            p.extra.append(character(0x4E00 + char32_t(random.below(0x51A5))));
        p.onsets = characters(0x3041, 0x3093); // hiragana
        p.vowels = characters(0x30A1, 0x30F3); // katakana
        break;
    case Script::hangul:
        // 11172 is the number of precomposed syllables, 19 × 21 × 28, so the last code possible is
        // 0xD7A3.
        for (int i = 0; i < 1200; ++i)
            p.extra.append(character(0xAC00 + char32_t(random.below(11172))));
        break;
    case Script::devanagari:
    case Script::bengali: {
        const bool deva = script == Script::devanagari;
        // The two Unicode blocks are laid out in parallel, so the same offset from base gives the
        // matching sign in either script. Only the consonant ranges need skip lists of their own.
        const char32_t base = deva ? 0x0900 : 0x0980;
        p.onsets = deva ? characters(0x0915, 0x0939, {0x0929, 0x0931, 0x0934})
                        : characters(0x0995, 0x09B9, {0x09A9, 0x09B1, 0x09B3, 0x09B4, 0x09B5});
        // Conjuncts: a consonant, the virama, another.
        for (int i = 0; i < 12; ++i)
            p.onsets.append(random.pick(p.onsets) + character(base + 0x4D) + random.pick(p.onsets));
        // The vowel signs; an empty one for the inherent vowel, which is the most frequent.
        p.vowels = {QString(),
                    QString(),
                    QString(),
                    character(base + 0x3E),
                    character(base + 0x3F),
                    character(base + 0x40),
                    character(base + 0x41),
                    character(base + 0x42),
                    character(base + 0x47),
                    character(base + 0x48),
                    character(base + 0x4B),
                    character(base + 0x4C),
                    character(base + 0x3E)};
        p.codas = {character(base + 0x02), character(base + 0x02)};
        break;
    }
    case Script::thai:
        p.onsets = characters(0x0E01, 0x0E2E, {0x0E03, 0x0E05});
        // The empty entry leaves a syllable with its consonant alone. The vowels written before
        // their consonant are kept apart in extra, because makeWord has to place them ahead of the
        // onset.
        p.vowels = {character(0x0E32), character(0x0E30), character(0x0E34), character(0x0E35), character(0x0E36),
                    character(0x0E37), character(0x0E38), character(0x0E39), QString(),         character(0x0E31)};
        p.codas = {character(0x0E19), character(0x0E21), character(0x0E07), character(0x0E01),
                   character(0x0E14), character(0x0E1A), character(0x0E22), character(0x0E27)};
        p.extra = {character(0x0E40), character(0x0E41), character(0x0E42), character(0x0E44)}; // written first
        break;
    }
    return p;
}

// Builds one word, never an empty one, which phrase relies on when it looks at a word's first
// character. Scripts with rules of their own return from their case; the others fall through to
// the syllable loop at the end.
QString makeWord(Random& random, Script script, const Phonology& p)
{
    QString word;
    switch (script) {
    case Script::arabic: {
        if (random.chance(0.2))
            word += character(0x0627) + character(0x0644); // the article
        const int letters = random.between(2, 6);
        // The first letter is always an onset, but the chance is drawn for it as well, so each
        // letter uses the same number of draws.
        for (int i = 0; i < letters; ++i)
            word += random.chance(0.25) && i > 0 ? random.pick(p.vowels) : random.pick(p.onsets);
        return word;
    }
    case Script::hebrew: {
        const int letters = random.between(2, 6);
        for (int i = 0; i < letters; ++i)
            word += random.chance(0.25) && i > 0 ? random.pick(p.vowels) : random.pick(p.onsets);
        // Letters with a final form take it at the end of a word.
        static const QHash<QChar, QChar> finals{{QChar(0x05DB), QChar(0x05DA)},
                                                {QChar(0x05DE), QChar(0x05DD)},
                                                {QChar(0x05E0), QChar(0x05DF)},
                                                {QChar(0x05E4), QChar(0x05E3)},
                                                {QChar(0x05E6), QChar(0x05E5)}};
        // There are at least two letters, so back() is valid. A letter without a final form isn't
        // found in the table and stays as it is.
        if (const auto final = finals.constFind(word.back()); final != finals.cend())
            word.back() = *final;
        return word;
    }
    case Script::han: {
        // The second chance applies only to what the first one left: 55% have two characters, 0.45
        // × 0.6 = 27% have one, and the remaining 18% have three or four.
        const int length = random.chance(0.55) ? 2 : random.chance(0.6) ? 1 : random.between(3, 4);
        for (int i = 0; i < length; ++i)
            word += p.extra[random.zipf(int(p.extra.size()))];
        return word;
    }
    case Script::japanese: {
        if (random.chance(0.2)) { // a loanword in katakana
            for (int i = 0, n = random.between(2, 6); i < n; ++i)
                word += random.pick(p.vowels);
            // The length mark goes in at position 1 or later, because it prolongs the sound before
            // it and can't open a word.
            if (random.chance(0.4))
                word.insert(random.between(1, int(word.size())), QChar(0x30FC));
            return word;
        }
        // One or two characters from extra, then up to three hiragana, the way a stem carries its
        // ending.
        for (int i = 0, n = random.between(1, 2); i < n; ++i)
            word += p.extra[random.zipf(int(p.extra.size()))];
        for (int i = 0, n = random.between(0, 3); i < n; ++i)
            word += random.pick(p.onsets);
        return word;
    }
    case Script::hangul: {
        for (int i = 0, n = random.between(1, 4); i < n; ++i)
            word += p.extra[random.zipf(int(p.extra.size()))];
        return word;
    }
    case Script::thai: {
        for (int s = 0, n = random.between(1, 3); s < n; ++s) {
            // A vowel from extra comes before the consonant in the text, although it is spoken
            // after it. The rest of the syllable follows as consonant, vowel, tone mark and
            // closing consonant.
            if (random.chance(0.25))
                word += random.pick(p.extra);
            word += random.pick(p.onsets);
            if (random.chance(0.6))
                word += random.pick(p.vowels);
            if (random.chance(0.2))
                word += character(random.chance(0.6) ? 0x0E48 : 0x0E49);
            if (random.chance(0.4))
                word += random.pick(p.codas);
        }
        return word;
    }
    default: break;
    }
    // One to three syllables, and in one word out of five another on top, so four at most.
    const int syllables = random.between(1, 3) + (random.chance(0.2) ? 1 : 0);
    const bool indic = script == Script::devanagari || script == Script::bengali;
    for (int s = 0; s < syllables; ++s) {
        // Indic syllables always get a consonant: their vowels are signs that need one to attach
        // to, and some are empty strings, so without the consonant a word could come out empty.
        if (indic || random.chance(0.8))
            word += random.pick(p.onsets);
        word += random.pick(p.vowels);
        if (random.chance(indic ? 0.08 : 0.3) && !p.codas.isEmpty())
            word += random.pick(p.codas);
    }
    // Sigma has a separate form at the end of a word. The codas hold only the ordinary one, so it
    // is exchanged once the word is complete.
    if (script == Script::greek && word.endsWith(u'σ'))
        word.back() = u'ς';
    return word;
}

} // namespace

// Korean is written with spaces between words, so hangul counts as spaced, unlike the other two
// East Asian scripts.
bool spaced(Script script)
{
    return script != Script::han && script != Script::japanese && script != Script::thai;
}

bool cased(Script script)
{
    return script == Script::latin || script == Script::cyrillic || script == Script::greek
        || script == Script::armenian;
}

// Upper-casing can lengthen the text: a word that begins with ß, which is among the Latin onsets,
// starts with SS afterwards. Taking one QChar is enough, as the cased scripts here have no
// surrogate pairs.
QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// The space that parts two sentences belongs to the returned string, so callers simply join
// sentences and trim the last one. Han and Japanese get none, and in Thai the space is itself the
// end of the sentence. In the default case the second chance applies to the 92% left over, which
// makes about 4.6% exclamation marks.
QString sentenceEnd(Random& random, Script script)
{
    switch (script) {
    case Script::han:
    case Script::japanese: return random.chance(0.1) ? u"？"_qs : u"。"_qs;
    case Script::devanagari:
    case Script::bengali: return u"। "_qs;
    case Script::arabic: return random.chance(0.15) ? u"؟ "_qs : u". "_qs;
    case Script::armenian: return u"։ "_qs;
    case Script::greek: return random.chance(0.1) ? u"; "_qs : u". "_qs;
    case Script::thai: return u" "_qs;
    default: return random.chance(0.08) ? u"? "_qs : random.chance(0.05) ? u"! "_qs : u". "_qs;
    }
}

// Carries its own space where the script wants one, so it can replace the space between two words
// outright.
QString comma(Script script)
{
    switch (script) {
    case Script::han: return u"，"_qs;
    case Script::japanese: return u"、"_qs;
    case Script::arabic: return u"، "_qs;
    case Script::thai: return u" "_qs;
    default: return u", "_qs;
    }
}

// The order of this table fixes each language's index and code: the 15 Latin ones are l00 to l14,
// the first Cyrillic one is l15, and the 32 languages end at l31. outlineVault hands its leftover
// notes to index 0, which is a Latin language.
std::vector<Language> makeLanguages(quint64 seed)
{
    const std::vector<std::pair<Script, int>> scripts = {
        {Script::latin, 15},     {Script::cyrillic, 3}, {Script::greek, 1},    {Script::arabic, 2},
        {Script::hebrew, 1},     {Script::han, 2},      {Script::japanese, 1}, {Script::hangul, 1},
        {Script::devanagari, 2}, {Script::bengali, 1},  {Script::thai, 1},     {Script::georgian, 1},
        {Script::armenian, 1},
    };
    // The constant keeps this sequence of draws apart from the one outlineVault starts from the
    // same seed.
    Random random(seed ^ 0x7A11C0DEull);
    std::vector<Language> languages;
    for (const auto& [script, count] : scripts) {
        for (int l = 0; l < count; ++l) {
            Language language;
            language.script = script;
            language.code = u"l%1"_qs.arg(languages.size(), 2, 10, QChar(u'0'));
            language.sounds = phonologyOf(random, script);
            QSet<QString> seen;
            const int vocabulary = 2600;
            // Words of one letter are few, as in a real language (written syllabaries aside).
            const bool syllabic = script == Script::han || script == Script::japanese || script == Script::hangul;
            int single = 0;
            std::vector<std::pair<double, QString>> ranked;
            // Ends only when 2600 different words are found, so each script's sounds must allow at
            // least that many. Shrinking a list in phonologyOf far enough would keep this running
            // forever.
            while (int(ranked.size()) < vocabulary) {
                const QString word = makeWord(random, script, language.sounds);
                // The order of the tests matters: single goes up only for a new one-letter word in
                // a script that isn't syllabic, so the first three of them are kept and later ones
                // are thrown away.
                if (seen.contains(word) || (!syllabic && word.size() < 2 && ++single > 3))
                    continue;
                seen.insert(word);
                // Short words are mostly the frequent ones.
                ranked.emplace_back(double(word.size()) + 1.5 * random.gaussian(), word);
            }
            // The score is the length plus noise with a spread of 1.5 letters. A two-letter word
            // with noise of +3 scores 5 and lands behind a four-letter word with none. A stable
            // sort leaves equal scores in the order they were drawn, so ties don't depend on the
            // library's sort.
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& entry : ranked)
                language.words.append(entry.second);
            // From 0.55 up to just under 1.45. outlineVault divides by the sum of the weights, so
            // they needn't add up to anything.
            language.weight = 0.55 + random.unit() * 0.9;
            languages.push_back(std::move(language));
        }
    }
    // Each folder is the language's name for itself: a word or two of it, unlike the others'.
    for (Language& language : languages) {
        QString name;
        do {
            // Both ranges, 100 to 999 and 200 to 1699, must stay within the 2600 words. They pass
            // over the very commonest ones, which fill the running text.
            name = language.words[100 + random.below(900)];
            if (spaced(language.script) && name.size() < 5)
                name += u' ' + language.words[200 + random.below(1500)];
            // Must come before the comparison, which ignores case so that two folders can't
            // collide on a file system that does too. A language's own folder is still empty at
            // that point and so never matches.
            if (cased(language.script))
                name = capitalised(name);
        } while (std::any_of(languages.begin(), languages.end(),
                             [&](const Language& other) { return other.folder.toLower() == name.toLower(); }));
        language.folder = name;
    }
    return languages;
}

const QStringList& terms()
{
    // Each piece of the literal ends with a space because adjacent literals are joined as they
    // stand; without it YAML and Markdown would become one term. The list is built once and lives
    // until the program ends, so references into it stay valid.
    static const QStringList list = split(
        u"API JSON HTTP URL Git npm CLI SDK HTML CSS JavaScript Python Docker README token webhook OAuth YAML "
        "Markdown plugin cache commit branch deploy endpoint config build debug localhost TypeScript Node.js Linux "
        "macOS Windows GitHub CI UTF-8 SQL PostgreSQL Redis Kubernetes async callback schema query index vault "
        "frontmatter regex shell terminal server client proxy TLS SSH cron merge fork lint bundle module package"_qs);
    return list;
}

const QStringList& identifierParts()
{
    static const QStringList list = split(
        u"get set load save user note vault path index file read write parse render list item count size value key "
        "name id config options result error data text link title update create delete find search open close start "
        "stop run build query cache token request response handler event view model store state format encode "
        "decode sync page section entry table row column field"_qs);
    return list;
}

QString identifier(Random& random, bool call)
{
    // One to three parts in camel case: get, user and note give getUserNote, or getUserNote() when
    // a call is asked for.
    QString id = random.pick(identifierParts());
    for (int i = 0, n = random.between(0, 2); i < n; ++i)
        id += capitalised(random.pick(identifierParts()));
    return call ? id + u"()"_qs : id;
}

QString wordOf(Random& random, const Language& language)
{
    // One word in a hundred for Latin scripts and one in forty for the others. The remaining words
    // go through zipf, which relies on the vocabulary being sorted with the most used first.
    if (random.chance(language.script == Script::latin ? 0.01 : 0.025))
        return random.pick(terms());
    return language.words[random.zipf(int(language.words.size()))];
}

QString phrase(Random& random, const Language& language, int words, bool capital)
{
    QString text;
    for (int w = 0; w < words; ++w) {
        QString word = wordOf(random, language);
        // Scripts without spaces still get one wherever ASCII meets their own characters, so a
        // term such as API stands clear on both sides while two Han words run together.
        if (w > 0 && (spaced(language.script) || word.front().unicode() < 0x80 || text.back().unicode() < 0x80))
            text += u' ';
        text += word;
    }
    // The capital falls on whatever comes first, technical terms included: npm at the start
    // becomes Npm.
    return capital && cased(language.script) ? capitalised(text) : text;
}

} // namespace RealisticVault
