// make_vault <folder> <N>: writes a vault of N Markdown notes into folder, the same
// notes for the same N on every run. Notes lie in nested folders, carry front matter
// (id, title, tags), prose, code blocks and wikilinks to other notes (by title, by
// path, in camel case, with aliases), with a few notes that many others link to.
// Needle words for the search benchmark: "zephyrquill" (rare, about 1 note in 200),
// "lantern" (common) and "übersicht" (non-ASCII).
//
// make_vault --multilingual [--folders F] <folder> <N> [seed] [mix]: writes N notes of
// made-up text in several languages and scripts, one folder per language (named in its
// own script), and a folder of release notes: 3-5 KB of UTF-8 each, with headings, block
// ids, and links to headings (`[[Note#Heading]]`), to blocks (`[[Note#^id]]`), by path
// (`[[folder/Note]]`), with aliases and as Markdown links. The words are made from each
// language's syllables by a seeded generator, so the same seed and mix give the same
// notes. mix gives the share of each script, for example the default
// "latin=70,cyrillic=8,greek=5,arabic=5,cjk=12"; a script left out gets no notes.
// A third of each language's notes lie in sub-folders of its folder, as many as their
// names give (2,500 notes make about 700 folders); with --folders, each language keeps to
// the first few sub-folders it names, so that the vault has about F folders in all (never
// fewer than one per language and the release notes' folder), its notes otherwise made
// alike (a title that meets another in the same sub-folder gets a number).
// Copy the result to a larger vault with `vault_bench --copy-notes`.
//
// make_vault --docs <source> <folder> <N>: writes N notes made of real documentation in
// several languages (bench/data/web-dev-for-beginners), named by their own titles in their
// own scripts, their Markdown links made wikilinks, copied until there are N (docsvault.h).
//
// make_vault --realistic <folder> <N> [seed]: writes N distinct notes shaped like a real
// documentation vault translated into about thirty languages (realisticvault.h): folders
// named in a dozen scripts, nested sections, notes of a long-tailed spread of lengths
// (about 5 KB on average: 6,280 notes make about 32 MB), front matter in most, headings,
// lists, code blocks, tables, and links by name, path, heading and alias. The seed is 76
// unless given; the same seed and N give the same vault.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "docsvault.h"
#include "realisticvault.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "splitmix.h"

namespace {

// The generator with the draws the notes are made of.
class Random : public SplitMix64 {
public:
    using SplitMix64::SplitMix64;
    int below(int n) { return int(next() % quint64(n)); }
};

const QStringList words = {
    u"the"_qs,      u"of"_qs,       u"and"_qs,      u"a"_qs,        u"to"_qs,      u"in"_qs,       u"is"_qs,
    u"garden"_qs,   u"river"_qs,    u"meeting"_qs,  u"project"_qs,  u"draft"_qs,   u"review"_qs,   u"budget"_qs,
    u"lantern"_qs,  u"harbour"_qs,  u"signal"_qs,   u"archive"_qs,  u"pattern"_qs, u"kernel"_qs,   u"window"_qs,
    u"letter"_qs,   u"morning"_qs,  u"evening"_qs,  u"quietly"_qs,  u"because"_qs, u"although"_qs, u"Übersicht"_qs,
    u"café"_qs,     u"naïve"_qs,    u"storage"_qs,  u"question"_qs, u"answer"_qs,  u"timeline"_qs, u"release"_qs,
    u"feedback"_qs, u"customer"_qs, u"research"_qs, u"chapter"_qs,  u"outline"_qs, u"summary"_qs,  u"detail"_qs,
};

QString titleOf(int index)
{
    static const QStringList subjects = {u"Garden Plan"_qs,      u"River Notes"_qs,      u"Budget Review"_qs,
                                         u"Harbour Signal"_qs,   u"Kernel Pattern"_qs,   u"Morning Letter"_qs,
                                         u"Release Timeline"_qs, u"Customer Research"_qs};
    return subjects[index % subjects.size()] + u' ' + QString::number(index);
}

QString folderOf(int index)
{
    if (index % 17 == 0)
        return QString(); // some notes at the top
    QString folder =
        u"area-%1/topic-%2"_qs.arg(index % 12, 2, 10, QChar(u'0')).arg((index / 12) % 25, 2, 10, QChar(u'0'));
    if (index % 5 == 0)
        folder += u"/archive"_qs;
    return folder;
}

QString relativePathOf(int index)
{
    const QString folder = folderOf(index);
    const QString name = u"note-%1.md"_qs.arg(index, 5, 10, QChar(u'0'));
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString camelCase(const QString& title)
{
    QString out;
    for (const QString& part : title.split(u' ', Qt::SkipEmptyParts))
        out += part;
    return out;
}

QString linkTo(Random& random, int count, int self)
{
    // A third of the links go to the ten hub notes.
    int target = random.below(3) == 0 ? random.below(qMin(10, count)) : random.below(count);
    if (target == self)
        target = (target + 1) % count;
    const QString title = titleOf(target);
    switch (random.below(5)) {
    case 0: return u"[["_qs + relativePathOf(target).chopped(3) + u"]]"_qs;
    case 1: return u"[["_qs + camelCase(title) + u"]]"_qs;
    case 2: return u"[["_qs + title + u"|see "_qs + words[random.below(words.size())] + u"]]"_qs;
    default: return u"[["_qs + title + u"]]"_qs;
    }
}

QString paragraph(Random& random, int count, int self)
{
    QString text;
    const int length = 40 + random.below(50);
    for (int w = 0; w < length; ++w) {
        if (w > 0)
            text += u' ';
        if (random.below(60) == 0)
            text += linkTo(random, count, self);
        else
            text += words[random.below(words.size())];
    }
    return text + u".\n"_qs;
}

QString noteText(int index, int count)
{
    Random random(0x51A7E5ull * quint64(index + 1));
    QString text = u"---\nid: n-%1\ntitle: %2\ntags: [%3, %4]\n---\n\n# %2\n\n"_qs.arg(index, 5, 10, QChar(u'0'))
                       .arg(titleOf(index), words[random.below(words.size())], words[random.below(words.size())]);
    const int paragraphs = 3 + random.below(5);
    for (int p = 0; p < paragraphs; ++p) {
        text += paragraph(random, count, index);
        if (p == 1 && index % 3 == 0)
            text += u"\n```python\ndef step(x):\n    return x * 2  # [[not a link in code]]\n```\n"_qs;
        text += u'\n';
    }
    text += u"Related: "_qs + linkTo(random, count, index) + u", "_qs + linkTo(random, count, index) + u'\n';
    if (index % 200 == 7)
        text += u"The zephyrquill appears here.\n"_qs;
    return text;
}

// --- Multilingual notes

enum class Script { latin, cyrillic, greek, arabic, han, kana, hangul };

// One made-up language: its script, its folder and a vocabulary made from its syllables.
struct Language {
    Script script = Script::latin;
    QString folder;
    QStringList words;
};

struct ScriptShare {
    QString name;
    int share = 0;
};

QString fromCodes(std::initializer_list<char32_t> codes)
{
    QString text;
    for (const char32_t code : codes)
        text += QString::fromUcs4(&code, 1);
    return text;
}

QStringList lettersOf(const QString& letters)
{
    QStringList out;
    for (const QString& letter : letters.split(u' ', Qt::SkipEmptyParts))
        out.append(letter);
    return out;
}

// A word of one to four syllables of this script; `random` picks the letters.
QString makeWord(Random& random, Script script, const QStringList& consonants, const QStringList& vowels)
{
    QString word;
    switch (script) {
    case Script::arabic: {
        const int length = 2 + random.below(5);
        for (int i = 0; i < length; ++i)
            word += consonants[random.below(consonants.size())];
        return word;
    }
    case Script::han: {
        const int length = 1 + random.below(3);
        for (int i = 0; i < length; ++i)
            word += QChar(char16_t(0x4E00 + random.below(4000)));
        return word;
    }
    case Script::kana: {
        const int length = 2 + random.below(4);
        for (int i = 0; i < length; ++i)
            word += QChar(char16_t(random.below(3) == 0 ? 0x30A1 + random.below(86) : 0x3041 + random.below(83)));
        if (random.below(2) == 0)
            word.prepend(QChar(char16_t(0x4E00 + random.below(3000))));
        return word;
    }
    case Script::hangul: {
        const int length = 1 + random.below(4);
        for (int i = 0; i < length; ++i)
            word += QChar(char16_t(0xAC00 + random.below(11172)));
        return word;
    }
    default: break;
    }
    const int syllables = 1 + random.below(3) + (random.below(4) == 0 ? 1 : 0);
    for (int s = 0; s < syllables; ++s) {
        if (random.below(5) != 0)
            word += consonants[random.below(consonants.size())];
        word += vowels[random.below(vowels.size())];
        if (random.below(3) == 0)
            word += consonants[random.below(consonants.size())];
    }
    if (script == Script::greek && word.endsWith(u'σ'))
        word.back() = u'ς';
    return word;
}

bool spaced(Script script)
{
    return script != Script::han && script != Script::kana;
}

// The languages of a vault: several per script, each with its own letters and words.
std::vector<Language> makeLanguages(quint64 seed, const QList<ScriptShare>& mix)
{
    const QStringList latinConsonants =
        lettersOf(u"b c d f g h j k l m n p r s t v w z ch sh qu th ñ ç ł ß ř š ž ğ ş"_qs);
    const QStringList latinVowels =
        lettersOf(u"a e i o u a e i o u é è ê ë á à â ä í î ï ó ô ö ő ú ù û ü ű å ø æ ã õ y"_qs);
    const QStringList cyrillicConsonants = lettersOf(u"б в г д ж з к л м н п р с т ф х ц ч ш щ й"_qs);
    const QStringList cyrillicVowels = lettersOf(u"а е и о у ы э ю я ё і ї є"_qs);
    const QStringList greekConsonants = lettersOf(u"β γ δ ζ θ κ λ μ ν ξ π ρ σ τ φ χ ψ"_qs);
    const QStringList greekVowels = lettersOf(u"α ε η ι ο υ ω ά έ ή ί ό ύ ώ"_qs);
    QStringList arabicLetters;
    for (char32_t code = 0x0627; code <= 0x064A; ++code) {
        if (code < 0x063B || code > 0x0640)
            arabicLetters.append(fromCodes({code}));
    }
    std::vector<Language> languages;
    Random random(seed ^ 0x1A9C0DEull);
    for (const ScriptShare& share : mix) {
        if (share.share <= 0)
            continue;
        // Latin-script languages are the most numerous, as in a vault translated into many.
        std::vector<Script> scripts;
        if (share.name == u"latin")
            scripts.assign(18, Script::latin);
        else if (share.name == u"cyrillic")
            scripts.assign(3, Script::cyrillic);
        else if (share.name == u"greek")
            scripts.assign(1, Script::greek);
        else if (share.name == u"arabic")
            scripts.assign(2, Script::arabic);
        else if (share.name == u"cjk")
            scripts = {Script::han, Script::kana, Script::hangul};
        for (const Script script : scripts) {
            Language language;
            language.script = script;
            QStringList consonants;
            QStringList vowels;
            const auto pick = [&random](const QStringList& from, int count) {
                QStringList chosen;
                while (chosen.size() < count)
                    chosen.append(from[random.below(from.size())]);
                return chosen;
            };
            switch (script) {
            case Script::latin:
                consonants = pick(latinConsonants.mid(0, 16), 9) + pick(latinConsonants, 4);
                vowels = pick(latinVowels.mid(0, 10), 6) + pick(latinVowels, 3);
                break;
            case Script::cyrillic:
                consonants = pick(cyrillicConsonants, 14);
                vowels = pick(cyrillicVowels, 7);
                break;
            case Script::greek:
                consonants = greekConsonants;
                vowels = greekVowels;
                break;
            case Script::arabic: consonants = pick(arabicLetters, 24); break;
            default: break;
            }
            const int vocabulary = 900;
            for (int w = 0; w < vocabulary; ++w)
                language.words.append(makeWord(random, script, consonants, vowels));
            // The folder is the language's own name for itself.
            language.folder = language.words[random.below(40)];
            while (spaced(script) && language.folder.size() < 4)
                language.folder += language.words[random.below(vocabulary)];
            while (std::any_of(languages.begin(), languages.end(),
                               [&](const Language& other) { return other.folder == language.folder; }))
                language.folder += language.words[random.below(vocabulary)];
            languages.push_back(std::move(language));
        }
    }
    return languages;
}

// A word of the language, the first ones far more often than the rest.
QString wordOf(Random& random, const Language& language)
{
    return language.words[random.below(random.below(language.words.size()) + 1)];
}

QString capitalised(const QString& word)
{
    return word.left(1).toUpper() + word.mid(1);
}

QString phrase(Random& random, const Language& language, int words)
{
    QString text;
    for (int w = 0; w < words; ++w) {
        if (w > 0 && spaced(language.script))
            text += u' ';
        text += wordOf(random, language);
    }
    return language.script == Script::latin || language.script == Script::cyrillic || language.script == Script::greek
        ? capitalised(text)
        : text;
}

// What other notes need to know of a note before its text is written.
struct NoteOutline {
    int language = 0;
    bool release = false;
    QString folder; // relative to the vault, no trailing slash
    QString title;
    QStringList headings;
    QStringList blocks; // block ids, without the caret
    QString path() const { return folder + u'/' + title + u".md"_qs; }
};

// A hash of the text that is the same on every run and every machine (FNV-1a).
quint32 stableHash(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// subfolders: how many sub-folders each language's folder may have; negative for no limit.
std::vector<NoteOutline> outlineNotes(quint64 seed, int count, const std::vector<Language>& languages,
                                      int latinLanguages, int subfolders)
{
    Random random(seed ^ 0x0B71CEull);
    std::vector<NoteOutline> notes(count);
    QHash<QString, int> taken;
    QHash<QString, QStringList> named; // the sub-folders of each language's folder so far
    const int releaseFolderLanguage = 0;
    for (int i = 0; i < count; ++i) {
        NoteOutline& note = notes[i];
        // About one note in six is a release note of the first Latin language.
        note.release = latinLanguages > 0 && random.below(6) == 0;
        note.language = note.release ? releaseFolderLanguage : random.below(int(languages.size()));
        const Language& language = languages[note.language];
        if (note.release) {
            note.folder = u"releases"_qs;
            note.title = u"%1 %2.%3.%4"_qs.arg(capitalised(language.words[3])).arg(i % 3).arg(i / 3 % 20).arg(i / 60);
        } else {
            note.folder = language.folder;
            if (random.below(3) == 0) {
                QString subfolder = phrase(random, language, 1);
                if (subfolders >= 0) {
                    // The same draws as without a limit: a name past the limit goes to one
                    // of the sub-folders named before it.
                    QStringList& known = named[language.folder];
                    if (!known.contains(subfolder) && known.size() < subfolders)
                        known.append(subfolder);
                    if (!known.contains(subfolder)) {
                        subfolder =
                            known.isEmpty() ? QString() : known[int(stableHash(subfolder) % quint32(known.size()))];
                    }
                }
                if (!subfolder.isEmpty())
                    note.folder += u'/' + subfolder;
            }
            note.title = phrase(random, language, 2 + random.below(3));
        }
        const QString key = note.path().toLower();
        if (const int n = taken.value(key); n > 0)
            note.title += u' ' + QString::number(n + 1);
        ++taken[key];
        const int headings = 4 + random.below(5);
        for (int h = 0; h < headings; ++h)
            note.headings.append(phrase(random, language, 1 + random.below(4)));
        const int blocks = random.below(4);
        for (int b = 0; b < blocks; ++b)
            note.blocks.append(QString::number(random.next() % 0xFFFFFFull, 36));
    }
    return notes;
}

QString linkTo(Random& random, const std::vector<NoteOutline>& notes, const std::vector<Language>& languages, int self)
{
    const NoteOutline& from = notes[self];
    int target = random.below(int(notes.size()));
    // Three links in four stay within the note's own language.
    for (int tries = 0; tries < 40 && random.below(4) != 0 && notes[target].language != from.language; ++tries)
        target = random.below(int(notes.size()));
    if (target == self)
        target = (target + 1) % int(notes.size());
    const NoteOutline& to = notes[target];
    const QString heading = to.headings[random.below(to.headings.size())];
    const QString pathLink = to.path().chopped(3);
    switch (random.below(10)) {
    case 0:
    case 1: return u"[["_qs + to.title + u'#' + heading + u"]]"_qs;
    case 2: return u"[["_qs + to.title + u'#' + heading + u'|' + phrase(random, languages[from.language], 2) + u"]]"_qs;
    case 3:
        return to.blocks.isEmpty()
            ? u"[["_qs + to.title + u"]]"_qs
            : u"[["_qs + to.title + u"#^"_qs + to.blocks[random.below(to.blocks.size())] + u"]]"_qs;
    case 4:
    case 5: return u"[["_qs + pathLink + u"]]"_qs;
    case 6: return u"[["_qs + pathLink + u'#' + heading + u"]]"_qs;
    case 7: {
        const QString relative = QDir(u"/v/"_qs + from.folder).relativeFilePath(u"/v/"_qs + to.path());
        return u'[' + phrase(random, languages[from.language], 2) + u"]("_qs
            + QString::fromLatin1(QUrl::toPercentEncoding(relative, "/")) + u')';
    }
    default: return u"[["_qs + to.title + u"]]"_qs;
    }
}

QString sentence(Random& random, const std::vector<NoteOutline>& notes, const std::vector<Language>& languages,
                 int self)
{
    const Language& language = languages[notes[self].language];
    QString text = phrase(random, language, 5 + random.below(12));
    if (random.below(3) == 0) {
        const qsizetype at = text.lastIndexOf(u' ');
        text.insert(at < 0 ? text.size() : at,
                    (spaced(language.script) ? u" "_qs : QString()) + linkTo(random, notes, languages, self));
    }
    switch (language.script) {
    case Script::han:
    case Script::kana: return text + u'。';
    case Script::arabic: return text + (random.below(5) == 0 ? u"؟ "_qs : u". "_qs);
    default: return text + (random.below(8) == 0 ? u": "_qs : u". "_qs);
    }
}

QString multilingualNote(quint64 seed, const std::vector<NoteOutline>& notes, const std::vector<Language>& languages,
                         int self)
{
    Random random(seed * 0x9E3779B1ull + quint64(self) * 0x51A7E5ull + 1);
    const NoteOutline& note = notes[self];
    const Language& language = languages[note.language];
    QString text;
    if (random.below(5) < 2) {
        text += u"---\ntitle: "_qs + note.title + u"\naliases: ["_qs + phrase(random, language, 2) + u"]\ntags: ["_qs
            + wordOf(random, language) + u", "_qs + wordOf(random, language)
            + u"]\ncreated: 2024-%1-%2\n---\n\n"_qs.arg(1 + random.below(12), 2, 10, QChar(u'0'))
                  .arg(1 + random.below(28), 2, 10, QChar(u'0'));
    }
    text += u"# "_qs + note.title + u"\n\n"_qs;
    const int target = 2200 + random.below(2000);
    const qsizetype sectionBytes = target / note.headings.size();
    qsizetype bytes = text.toUtf8().size();
    int block = 0;
    for (qsizetype h = 0; h < note.headings.size(); ++h) {
        QString section = (h > 0 && random.below(3) == 0 ? u"### "_qs : u"## "_qs) + note.headings[h] + u"\n\n"_qs;
        qsizetype sectionSize = 0;
        while (sectionSize < sectionBytes - 40) {
            QString part;
            const int kind = note.release ? random.below(2) + 1 : random.below(8);
            if (kind == 1 || kind == 2) {
                for (int item = 0, items = 2 + random.below(4); item < items; ++item)
                    part += u"- "_qs + sentence(random, notes, languages, self).trimmed() + u'\n';
            } else if (kind == 3 && random.below(3) == 0) {
                part += u"> [!tip]\n> "_qs + sentence(random, notes, languages, self).trimmed() + u'\n';
            } else {
                for (int s = 0, sentences = 2 + random.below(4); s < sentences; ++s)
                    part += sentence(random, notes, languages, self);
                part = part.trimmed();
                if (random.below(4) == 0)
                    part += u" `"_qs + wordOf(random, languages[0]) + u"()`"_qs;
                if (block < note.blocks.size())
                    part += u" ^"_qs + note.blocks[block++];
                part += u'\n';
            }
            part += u'\n';
            sectionSize += part.toUtf8().size();
            section += part;
        }
        bytes += section.toUtf8().size();
        text += section;
    }
    for (; block < note.blocks.size(); ++block)
        text += sentence(random, notes, languages, self).trimmed() + u" ^"_qs + note.blocks[block] + u"\n\n"_qs;
    if (self % 200 == 7)
        text += u"zephyrquill\n"_qs;
    if (self % 10 == 3)
        text += u"lantern archive Übersicht\n"_qs;
    return text;
}

// Parses "latin=70,cyrillic=8,..."; an empty list when it does not read.
QList<ScriptShare> parseMix(const QString& text)
{
    QList<ScriptShare> mix;
    static const QStringList known = {u"latin"_qs, u"cyrillic"_qs, u"greek"_qs, u"arabic"_qs, u"cjk"_qs};
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const QString name = part.section(u'=', 0, 0).trimmed();
        const int share = part.section(u'=', 1).toInt(&ok);
        if (!ok || share < 0 || !known.contains(name))
            return {};
        mix.append({name, share});
    }
    return mix;
}

// folders: about how many folders the vault has in all; negative for as many as the notes'
// sub-folders name.
int writeMultilingual(const QDir& root, int count, quint64 seed, const QList<ScriptShare>& mix, int folders)
{
    // Each script's languages get its share of the notes: languages are drawn in
    // proportion, so a script's share is spread over its languages.
    std::vector<Language> all;
    std::vector<int> weights;
    int latinLanguages = 0;
    for (const ScriptShare& share : mix) {
        const std::vector<Language> languages =
            makeLanguages(seed + quint64(share.name.size()) * 7919 + share.name.front().unicode(), {share});
        for (const Language& language : languages) {
            all.push_back(language);
            weights.push_back(share.share * 1000 / int(languages.size()));
            if (language.script == Script::latin)
                ++latinLanguages;
        }
    }
    if (all.empty())
        return 0;
    // Languages repeated by weight, so a uniform pick follows the mix.
    std::vector<Language> weighted;
    const int unit = std::max(1, *std::min_element(weights.begin(), weights.end()));
    for (size_t l = 0; l < all.size(); ++l) {
        for (int n = 0; n < std::max(1, weights[l] / unit); ++n)
            weighted.push_back(all[l]);
    }
    // Put a Latin language first: the release notes are written in it.
    std::stable_partition(weighted.begin(), weighted.end(),
                          [](const Language& language) { return language.script == Script::latin; });
    int subfolders = -1;
    if (folders >= 0) {
        // The languages' folders and the release notes' folder, then an even share of
        // the rest for each language.
        const int languageFolders = int(all.size());
        const int topFolders = languageFolders + (latinLanguages > 0 ? 1 : 0);
        subfolders = std::max(0, folders - topFolders) / std::max(1, languageFolders);
    }
    const std::vector<NoteOutline> notes = outlineNotes(seed, count, weighted, latinLanguages, subfolders);
    qint64 written = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = root.filePath(notes[i].path());
        if (!QDir().mkpath(path.section(u'/', 0, -2))) {
            std::fprintf(stderr, "cannot create the folder of %s\n", qPrintable(path));
            return -1;
        }
        QFile file(path);
        const QByteArray bytes = multilingualNote(seed, notes, weighted, i).toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return -1;
        }
        written += bytes.size();
    }
    std::printf("%d notes (%.1f MB) in %s, %zu languages\n", count, double(written) / 1e6, qPrintable(root.path()),
                all.size());
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"--docs") {
        bool ok = false;
        const qint64 count = args[4].toLongLong(&ok);
        if (!ok || count <= 0) {
            std::fprintf(stderr, "usage: make_vault --docs <source> <folder> <N>\n");
            return 2;
        }
        const qint64 written = DocsVault::write(args[2], args[3], count);
        if (written < 0)
            return 1;
        std::printf("%lld notes in %s\n", qlonglong(written), qPrintable(args[3]));
        return 0;
    }
    if ((args.size() == 4 || args.size() == 5) && args[1] == u"--realistic") {
        bool ok = false;
        bool seedOk = true;
        const qint64 count = args[3].toLongLong(&ok);
        const quint64 seed = args.size() == 5 ? args[4].toULongLong(&seedOk) : 76;
        if (!ok || count <= 0 || !seedOk) {
            std::fprintf(stderr, "usage: make_vault --realistic <folder> <N> [seed]\n");
            return 2;
        }
        const qint64 written = RealisticVault::write(args[2], count, seed);
        if (written < 0)
            return 1;
        qint64 bytes = 0;
        QDirIterator it(args[2], {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += it.fileInfo().size();
        }
        std::printf("%lld notes (%.1f MB) in %s\n", qlonglong(written), double(bytes) / 1e6, qPrintable(args[2]));
        return 0;
    }
    if (args.size() >= 2 && args[1] == u"--multilingual") {
        QStringList rest = args.mid(2);
        int folders = -1;
        bool foldersOk = true;
        if (rest.size() >= 2 && rest[0] == u"--folders") {
            folders = rest[1].toInt(&foldersOk);
            foldersOk = foldersOk && folders >= 0;
            rest = rest.mid(2);
        }
        bool countOk = false;
        bool seedOk = true;
        const int count = rest.size() >= 2 && rest.size() <= 4 ? rest[1].toInt(&countOk) : 0;
        const quint64 seed = rest.size() > 2 ? rest[2].toULongLong(&seedOk) : 76;
        const QList<ScriptShare> mix =
            parseMix(rest.size() > 3 ? rest[3] : u"latin=70,cyrillic=8,greek=5,arabic=5,cjk=12"_qs);
        if (!foldersOk || !countOk || count <= 0 || !seedOk || mix.isEmpty()) {
            std::fprintf(stderr,
                         "usage: make_vault --multilingual [--folders F] <folder> <N> [seed] "
                         "[latin=70,cyrillic=8,...]\n");
            return 2;
        }
        const QDir root(rest[0]);
        if (!QDir().mkpath(root.path())) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(root.path()));
            return 1;
        }
        return writeMultilingual(root, count, seed, mix, folders) > 0 ? 0 : 1;
    }
    bool ok = false;
    const int count = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || count <= 0) {
        std::fprintf(stderr,
                     "usage: make_vault <folder> <N>\n"
                     "       make_vault --docs <source> <folder> <N>\n"
                     "       make_vault --realistic <folder> <N> [seed]\n"
                     "       make_vault --multilingual [--folders F] <folder> <N> [seed] [latin=70,cyrillic=8,...]\n");
        return 2;
    }
    const QDir root(args[1]);
    if (!QDir().mkpath(root.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(root.path()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const QString path = root.filePath(relativePathOf(i));
        if (!QDir().mkpath(path.section(u'/', 0, -2))) {
            std::fprintf(stderr, "cannot create the folder of %s\n", qPrintable(path));
            return 1;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(noteText(i, count).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%d notes in %s\n", count, qPrintable(root.path()));
    return 0;
}
