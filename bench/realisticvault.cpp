/*
 * Writes a vault of Markdown notes in two passes. outlineVault first settles every note's folder,
 * name, title, headings and rough length, so that links can point to notes whose text doesn't
 * exist yet. write then goes through the outlines, makes the folders and lets a NoteWriter compose
 * each note, holding the text of just one at a time. The finished Vault is shared read-only by the
 * writers, and its notes are referred to by index, so their order must not change after the first
 * pass.
 */
#include "realisticvault.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "realisticlanguages.h"

namespace RealisticVault {

namespace {

// A name a file, a folder and a wikilink can all carry.
QString safeName(QString name)
{
    // Besides what file systems refuse in a name, this covers the characters with a meaning inside
    // a wikilink: # starts a heading, | a label, and brackets end the link. Each is replaced by a
    // hyphen, so a/b becomes a-b and can't open another folder.
    static const QString unsafe = u"/\\:*?\"<>|#^[]"_qs;
    for (QChar& c : name) {
        if (unsafe.contains(c))
            c = u'-';
    }
    name = name.trimmed();
    // A leading dot would hide the file, and a name made only of dots would refer to a folder.
    // Such a name ends up empty and becomes "note".
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? u"note"_qs : name;
}

// Counts the bytes without converting the text. Each half of a surrogate pair counts 2, which
// gives the 4 bytes of the whole character; é gives 2 and a Han character 3.
qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

// What other notes need to know of a note before its text is written.
struct Outline {
    // Indexes Vault::languages, just as section indexes the language's entry in ofSection.
    int language = 0;
    int section = -1; // within the language; -1 for its top folder
    QString folder; // below the vault, no trailing "/"
    QString stem; // the file name without ".md"
    QString title;
    bool asciiName = false;
    qsizetype bytes = 0; // about how long it is to be
    QStringList headings;

    // Unique in the vault even when case is ignored, which outlineVault sees to. The stem alone is
    // not: every language that has notes has an "index".
    QString path() const { return folder.isEmpty() ? stem + u".md"_qs : folder + u'/' + stem + u".md"_qs; }
    QString pathLink() const { return folder.isEmpty() ? stem : folder + u'/' + stem; }
};

struct Vault {
    // The int lists below hold positions in notes. Their order matters too, as target() draws from
    // them with zipf and so favours the early entries.
    std::vector<Language> languages;
    std::vector<Outline> notes;
    std::vector<std::vector<int>> ofLanguage; // notes of each language, hubs first
    std::vector<std::vector<std::vector<int>>> ofSection; // notes of each language's sections
};

QString asciiSlug(Random& random)
{
    // Two to four parts joined by hyphens, such as get-user-note.
    QString slug = random.pick(identifierParts());
    for (int i = 0, n = random.between(1, 3); i < n; ++i)
        slug += u'-' + random.pick(identifierParts());
    return slug;
}

// Fixes everything that links may refer to. Notes are added language by language, and within each
// the index comes first and the glossary second, which is what places them at the head of
// ofLanguage.
Vault outlineVault(quint64 seed, int count)
{
    Vault vault;
    vault.languages = makeLanguages(seed);
    Random random(seed ^ 0x0B71CE5ull);
    const int languages = int(vault.languages.size());
    double weights = 0;
    for (const Language& language : vault.languages)
        weights += language.weight;
    // The notes of each language; what rounding leaves goes to the first.
    std::vector<int> counts(size_t(languages), 0);
    int given = 0;
    for (int l = 0; l < languages; ++l) {
        // Cut down to a whole number, so up to 31 notes in all can be left over among the 32
        // languages. For a vault of 10 notes every share is below 1 and all ten go to the first
        // language.
        counts[size_t(l)] = int(double(count) * vault.languages[size_t(l)].weight / weights);
        given += counts[size_t(l)];
    }
    counts[0] += count - given;

    vault.ofLanguage.resize(size_t(languages));
    vault.ofSection.resize(size_t(languages));
    QSet<QString> taken; // paths in lower case
    for (int l = 0; l < languages; ++l) {
        const Language& language = vault.languages[size_t(l)];
        // Sections, each with a few nested folders of its own.
        struct Section {
            QStringList folders; // the section's folder first, then those below it
        };
        std::vector<Section> sections;
        QSet<QString> sectionNames;
        // About one section for every six notes, at most 10 and at least 1: 20 notes give 3
        // sections, 5 notes give 1. The minimum keeps random.below and the section lookup further
        // down valid.
        const int sectionCount = std::max(1, std::min(random.between(5, 10), counts[size_t(l)] / 6));
        for (int s = 0; s < sectionCount; ++s) {
            QString name;
            // Drawn again until the name is new within the language, ignoring case. Different
            // languages can't clash here, as their top folders already differ.
            do
                name = safeName(phrase(random, language, random.between(1, 3)));
            while (sectionNames.contains(name.toLower()));
            sectionNames.insert(name.toLower());
            Section section;
            const QString top = language.folder + u'/' + name;
            section.folders.append(top);
            // Up to four subfolders. A repeated name is skipped and not drawn again, so there may
            // be fewer. The deepest path is language, section, subfolder and one more level.
            for (int sub = 0, subs = random.below(5); sub < subs; ++sub) {
                const QString below = top + u'/' + safeName(phrase(random, language, random.between(1, 3)));
                if (section.folders.contains(below))
                    continue;
                section.folders.append(below);
                if (random.chance(0.2)) {
                    for (int deeper = 0, n = random.between(1, 3); deeper < n; ++deeper) {
                        const QString third = below + u'/' + safeName(phrase(random, language, random.between(1, 2)));
                        if (!section.folders.contains(third))
                            section.folders.append(third);
                    }
                }
            }
            sections.push_back(std::move(section));
        }
        // Must match sections in size and order, because note.section indexes both.
        vault.ofSection[size_t(l)].resize(sections.size());
        for (int n = 0; n < counts[size_t(l)]; ++n) {
            Outline note;
            note.language = l;
            // The first two notes of a language skip the draw and always lie in its top folder.
            // They keep section -1 and so are listed in ofLanguage only.
            if (n < 2 || random.chance(0.06)) {
                note.folder = language.folder; // its index, its glossary and a few more
            } else {
                note.section = random.below(int(sections.size()));
                const QStringList& folders = sections[size_t(note.section)].folders;
                // The section's own folder gets 45% outright plus its share of the pick: with
                // three folders that is 0.45 + 0.55 / 3, or about 63%.
                note.folder = random.chance(0.45) ? folders.front() : random.pick(folders);
            }
            note.title = phrase(random, language, n < 2 ? 1 : random.between(1, 5));
            note.asciiName = n == 0 || random.chance(0.2);
            const QString base = n == 0 ? u"index"_qs : note.asciiName ? asciiSlug(random) : safeName(note.title);
            note.stem = base;
            // A taken path gets a number from 2 upwards, after a hyphen for slugs and a space for
            // titles: get-user, then get-user-2. write opens its files with NewOnly, so two notes
            // with the same path would stop it, and comparing in lower case avoids this on file
            // systems that ignore case.
            for (int k = 2; taken.contains(note.path().toLower()); ++k)
                note.stem = base + (note.asciiName ? u"-%1"_qs : u" %1"_qs).arg(k);
            taken.insert(note.path().toLower());
            // About 3 KB in the middle once written, a long tail both ways: the index and glossary long.
            const double length = 2400.0 * std::exp(0.95 * random.gaussian()) * (n < 2 ? 4.0 : 1.0);
            note.bytes = qsizetype(std::clamp(length, 300.0, 80000.0));
            // 2400 bytes give 2 to 4 headings, and 80000 stop at 48. There must be at least one,
            // since text() divides by their number and link() picks one from its target.
            const int headings = std::clamp(int(note.bytes / 900) + random.between(0, 2), 1, 48);
            QSet<QString> seen;
            for (int h = 0; h < headings; ++h) {
                QString heading = phrase(random, language, random.between(1, 5));
                // A repeated heading gets its position in the note, so a second "Setup" that comes
                // third becomes "Setup 3".
                if (seen.contains(heading))
                    heading += u' ' + QString::number(h + 1);
                seen.insert(heading);
                note.headings.append(heading);
            }
            // The index is taken before the push, when it equals the size. The note is moved from
            // at the end, so anything that reads it belongs above that line.
            const int index = int(vault.notes.size());
            vault.ofLanguage[size_t(l)].push_back(index);
            if (note.section >= 0)
                vault.ofSection[size_t(l)][size_t(note.section)].push_back(index);
            vault.notes.push_back(std::move(note));
        }
    }
    return vault;
}

// --- The text of one note

class NoteWriter {
public:
    // The seed depends on the note's index, so a note's text doesn't change with what was drawn
    // for the others. The writer keeps references into the vault, which must outlive it.
    NoteWriter(const Vault& vault, int self, quint64 seed)
        : m_vault(vault)
        , m_self(self)
        , m_note(vault.notes[size_t(self)])
        , m_language(vault.languages[size_t(m_note.language)])
        , m_random(seed * 0x9E3779B1ull + quint64(self) * 0x51A7E5ull + 11)
    {
    }

    // Composes the whole note, to be called once per writer, since it appends to m_text and
    // m_bytes and doesn't clear them.
    QString text()
    {
        frontMatter();
        // Only notes with an ASCII name may go without this heading, and those always have front
        // matter with the title in it. The title thus appears in every note.
        if (!m_note.asciiName || m_random.chance(0.7))
            add(u"# "_qs + m_note.title + u"\n\n"_qs);
        add(paragraph() + u"\n\n"_qs);
        // Shares out what the front matter and first paragraph left of the planned size. With 2400
        // bytes planned, 600 written and 3 headings, each section gets 600. The minimum of 120
        // also covers a note that is already over its plan, where the difference is negative.
        const qsizetype perSection = std::max<qsizetype>(120, (m_note.bytes - m_bytes) / m_note.headings.size());
        for (qsizetype h = 0; h < m_note.headings.size(); ++h) {
            // The first heading is always of the second level, so a third-level one never comes
            // before its parent.
            add((h > 0 && m_random.chance(0.3) ? u"### "_qs : u"## "_qs) + m_note.headings[h] + u"\n\n"_qs);
            // Measured after the heading is added, so headings come on top of the share. Blocks
            // are never cut, so the last one usually runs past the mark, and stopping 60 bytes
            // early offsets part of that. Each section gets at least one block.
            const qsizetype end = m_bytes + perSection - 60;
            do
                block();
            while (m_bytes < end);
        }
        return m_text;
    }

private:
    // All text has to go through here so that m_bytes keeps up with m_text; text() decides from it
    // when a section is full.
    void add(const QString& part)
    {
        m_text += part;
        m_bytes += utf8Size(part);
    }

    QString words(int count, bool capital = true) { return phrase(m_random, m_language, count, capital); }

    void frontMatter()
    {
        // A note with an ASCII name always gets front matter, as neither its file name nor, at
        // times, its text shows the title. The others go without in 15% of cases.
        if (!m_note.asciiName && !m_random.chance(0.85))
            return;
        QString head = u"---\n"_qs;
        head += m_random.chance(0.3) ? u"title: \"%1\"\n"_qs.arg(m_note.title) : u"title: %1\n"_qs.arg(m_note.title);
        if (m_random.chance(0.7))
            head += u"description: "_qs + words(m_random.between(5, 14)) + u'\n';
        if (m_random.chance(0.25)) {
            // Each mask fits its field: 32 bits in 8 hex digits, 16 in 4 and 48 in 12. Zeros fill
            // up smaller values, so the id always has the same length.
            head += u"id: %1-%2-%3\n"_qs.arg(m_random.next() & 0xFFFFFFFFull, 8, 16, QChar(u'0'))
                        .arg(m_random.next() & 0xFFFFull, 4, 16, QChar(u'0'))
                        .arg(m_random.next() & 0xFFFFFFFFFFFFull, 12, 16, QChar(u'0'));
        }
        if (m_random.chance(0.6)) {
            QStringList tags;
            for (int i = 0, n = m_random.between(1, 4); i < n; ++i)
                tags.append(m_random.chance(0.4) ? m_random.pick(terms()).toLower() : wordOf(m_random, m_language));
            head += u"tags: ["_qs + tags.join(u", "_qs) + u"]\n"_qs;
        }
        if (m_random.chance(0.15))
            head += u"aliases: ["_qs + words(m_random.between(1, 3)) + u"]\n"_qs;
        if (m_random.chance(0.5))
            head += u"lang: "_qs + m_language.code + u'\n';
        // Days stop at 28, so the date is valid in any month.
        if (m_random.chance(0.5))
            head += u"updated: 20%1-%2-%3\n"_qs.arg(m_random.between(19, 25))
                        .arg(m_random.between(1, 12), 2, 10, QChar(u'0'))
                        .arg(m_random.between(1, 28), 2, 10, QChar(u'0'));
        if (m_random.chance(0.2))
            head += u"sidebar_position: %1\n"_qs.arg(m_random.between(1, 40));
        add(head + u"---\n\n"_qs);
    }

    // A note to link to: mostly of the same language, often of the same section, the
    // language's first notes (its index, its glossary) far more often than the rest.
    const Outline* target()
    {
        // For a note within a section the odds are 0.8 × 0.45 = 36% for its section, 44% for its
        // language and 20% for the whole vault, where the draw is even instead of favouring early
        // notes.
        const std::vector<int>* from = nullptr;
        if (m_random.chance(0.8)) {
            if (m_note.section >= 0 && m_random.chance(0.45))
                from = &m_vault.ofSection[size_t(m_note.language)][size_t(m_note.section)];
            else
                from = &m_vault.ofLanguage[size_t(m_note.language)];
        }
        int chosen = from && !from->empty() ? (*from)[size_t(m_random.zipf(int(from->size())))]
                                            : m_random.below(int(m_vault.notes.size()));
        // A note that drew itself links to the next one, wrapping round at the end. In a vault of
        // a single note that is the note itself.
        if (chosen == m_self)
            chosen = (chosen + 1) % int(m_vault.notes.size());
        return &m_vault.notes[size_t(chosen)];
    }

    // Returns one link in any of the forms a vault may contain: to a note that doesn't exist, to
    // the web, or to a real note taken from target().
    QString link()
    {
        if (m_random.chance(0.03))
            return u"[["_qs + words(m_random.between(1, 3)) + u"]]"_qs; // a note not yet written
        if (m_random.chance(0.04)) {
            return u"[%1](https://%2.example.org/%3/%4)"_qs.arg(words(m_random.between(1, 3)), identifier(m_random),
                                                                m_language.code, asciiSlug(m_random));
        }
        const Outline& to = *target();
        const QString heading = to.headings[m_random.below(int(to.headings.size()))];
        // One draw for all forms, compared with running totals: 28% by stem, 20% by path, 14% with
        // a heading, 10% with a label, 6% with path, heading and label, and the remaining 22% as
        // Markdown links. Changing one limit changes the share of the next form too.
        const double kind = m_random.unit();
        if (kind < 0.28)
            return u"[["_qs + to.stem + u"]]"_qs;
        if (kind < 0.48)
            return u"[["_qs + to.pathLink() + u"]]"_qs;
        if (kind < 0.62)
            return u"[["_qs + to.stem + u'#' + heading + u"]]"_qs;
        if (kind < 0.72)
            return u"[["_qs + to.stem + u'|' + words(m_random.between(1, 3), false) + u"]]"_qs;
        if (kind < 0.78)
            return u"[["_qs + to.pathLink() + u'#' + heading + u'|' + words(m_random.between(1, 3), false) + u"]]"_qs;
        // A Markdown link by the path from this note's folder.
        const QString relative = QDir(u"/v/"_qs + m_note.folder).relativeFilePath(u"/v/"_qs + to.path());
        // Both paths were put under the same made-up root, so the result doesn't depend on the
        // working directory: from A/B to A/C/x.md it is ../C/x.md. Encoding turns spaces into %20,
        // which would otherwise end the link target, and leaves the slashes alone.
        QString target = QString::fromLatin1(QUrl::toPercentEncoding(relative, "/._-"));
        // The heading becomes an anchor in lower case with hyphens for spaces, so "Two Words"
        // gives #two-words, and is encoded only after that.
        if (m_random.chance(0.3))
            target += u'#' + QString::fromLatin1(QUrl::toPercentEncoding(heading.toLower().replace(u' ', u'-')));
        return u'[' + words(m_random.between(1, 4), false) + u"]("_qs + target + u')';
    }

    QString sentence()
    {
        const Script script = m_language.script;
        QString text = words(m_random.between(4, 20));
        // Replaces the first space past the middle with the comma, which brings its own space. A
        // sentence with no space in its second half stays as it is.
        if (m_random.chance(0.12) && spaced(script)) {
            const qsizetype space = text.indexOf(u' ', text.size() / 2);
            if (space > 0)
                text.replace(space, 1, comma(script));
        }
        // Looks for a space from a random position onwards and falls back to the end of the text
        // when none follows, so a piece never splits a word in a spaced script. It must run before
        // the sentence end is added, or a piece could land behind the full stop.
        const auto insertAtSpace = [&](const QString& piece) {
            qsizetype at = text.size();
            if (spaced(script)) {
                const qsizetype space = text.indexOf(u' ', m_random.below(int(text.size())));
                if (space > 0)
                    at = space;
            } else {
                at = m_random.below(int(text.size()) + 1);
                // Never between a surrogate pair or before a combining mark.
                while (at > 0 && at < text.size() && (text[at].isLowSurrogate() || text[at].isMark()))
                    --at;
            }
            // Before the space found (or at the end): " piece" keeps one space each side.
            text.insert(at, (spaced(script) ? u" "_qs : QString()) + piece);
        };
        if (m_random.chance(0.3))
            insertAtSpace(link());
        if (m_random.chance(0.1))
            insertAtSpace(u'`' + identifier(m_random, m_random.chance(0.5)) + u'`');
        if (m_random.chance(0.06))
            insertAtSpace(u"**"_qs + words(m_random.between(1, 3), false) + u"**"_qs);
        if (m_random.chance(0.05))
            insertAtSpace(u'*' + words(m_random.between(1, 2), false) + u'*');
        return text + sentenceEnd(m_random, script);
    }

    QString paragraph()
    {
        QString text;
        for (int s = 0, n = m_random.between(1, 6); s < n; ++s)
            text += sentence();
        // Removes the space that sentenceEnd leaves after the last sentence.
        return text.trimmed();
    }

    QString listItems(const QString& marker, int depth)
    {
        QString text;
        const QString indent(depth * 2, u' ');
        for (int i = 0, n = m_random.between(2, 7); i < n; ++i) {
            // The marker "1." only asks for numbering; the number written is the item's own
            // position.
            const QString mark = marker == u"1." ? QString::number(i + 1) + u'.' : marker;
            QString item = m_random.chance(0.5) ? sentence().trimmed() : words(m_random.between(1, 6));
            if (m_random.chance(0.15))
                item = link() + u' ' + item;
            text += indent + mark + u' ' + item + u'\n';
            // Only the outer list opens an inner one, so the recursion stops after one level. The
            // inner items are indented by two spaces and follow directly after their parent's
            // line.
            if (depth == 0 && m_random.chance(0.12))
                text += listItems(u"-"_qs, 1);
        }
        return text;
    }

    QString codeBlock()
    {
        // The empty kind gives a fence without a language; its lines are made like the js and ts
        // ones, in the last branch below.
        static const QStringList kinds = {u"bash"_qs, u"js"_qs,   u"ts"_qs, u"python"_qs,
                                          u"json"_qs, u"yaml"_qs, QString()};
        const QString kind = m_random.pick(kinds);
        QString code = u"```"_qs + kind + u'\n';
        // Usually 2 to 14 lines. In 15% of blocks 5 to 30 are added, and the possible 44 are cut
        // to 40.
        const int lines = std::min(m_random.between(2, 14) + (m_random.chance(0.15) ? m_random.between(5, 30) : 0), 40);
        const bool hashComments = kind == u"bash" || kind == u"python" || kind == u"yaml";
        for (int l = 0; l < lines; ++l) {
            QString line;
            const int indent = l > 0 && m_random.chance(0.5) ? 2 * m_random.between(1, 2) : 0;
            // JSON has no comments, so it is left out here. The chance is drawn first and so is
            // used up for JSON as well.
            if (m_random.chance(0.15) && kind != u"json") {
                line = (hashComments ? u"# "_qs : u"// "_qs) + words(m_random.between(2, 8));
            } else if (kind == u"bash") {
                static const QStringList commands = {u"npm install"_qs, u"git clone"_qs,  u"cd"_qs,     u"export"_qs,
                                                     u"./run.sh"_qs,    u"docker run"_qs, u"curl -s"_qs};
                line = m_random.pick(commands) + u' ' + asciiSlug(m_random)
                    + (m_random.chance(0.4) ? u" --"_qs + identifier(m_random) : QString());
            } else if (kind == u"json") {
                line = u"\"%1\": %2,"_qs.arg(identifier(m_random),
                                             m_random.chance(0.5) ? QString::number(m_random.below(5000))
                                                                  : u'"' + asciiSlug(m_random) + u'"');
            } else if (kind == u"yaml") {
                line = identifier(m_random) + u": "_qs + asciiSlug(m_random);
            } else if (kind == u"python") {
                line = m_random.chance(0.3)
                    ? u"def %1(%2):"_qs.arg(identifier(m_random), identifier(m_random))
                    : u"%1 = %2(%3)"_qs.arg(identifier(m_random), identifier(m_random), identifier(m_random));
            } else {
                line = m_random.chance(0.3)
                    ? u"const %1 = await %2(%3);"_qs.arg(identifier(m_random), identifier(m_random),
                                                         identifier(m_random))
                    : u"%1.%2(\"%3\");"_qs.arg(identifier(m_random), identifier(m_random), asciiSlug(m_random));
            }
            code += QString(indent, u' ') + line + u'\n';
        }
        return code + u"```\n"_qs;
    }

    QString table()
    {
        const int columns = m_random.between(2, 5);
        QString text = u"|"_qs;
        QString rule = u"|"_qs;
        for (int c = 0; c < columns; ++c) {
            text += u' ' + words(m_random.between(1, 2)) + u" |"_qs;
            // The rule needs as many cells as the header for the table to be recognised, so both
            // are built in the same loop. The first column is never centred.
            rule += c == 0 || !m_random.chance(0.3) ? u" --- |"_qs : u" :---: |"_qs;
        }
        text += u'\n' + rule + u'\n';
        for (int r = 0, rows = m_random.between(2, 10); r < rows; ++r) {
            text += u'|';
            for (int c = 0; c < columns; ++c) {
                const double kind = m_random.unit();
                // 15% code, 15% numbers, 6% links and 64% words, which get a capital only in the
                // first column.
                const QString cell = kind < 0.15 ? u'`' + identifier(m_random) + u'`'
                    : kind < 0.3                 ? QString::number(m_random.below(10000))
                    : kind < 0.36                ? link()
                                                 : words(m_random.between(1, 5), c == 0);
                text += u' ' + cell + u" |"_qs;
            }
            text += u'\n';
        }
        return text;
    }

    void block()
    {
        // Running totals again: 46% paragraphs, 16% bullet lists, 7% numbered lists, 3% tasks, 10%
        // code, 6% tables, 5% quotes or callouts, 3% images and 1% rules. The last 3% are
        // paragraphs too, which makes 49%.
        const double kind = m_random.unit();
        QString part;
        if (kind < 0.46) {
            part = paragraph();
        } else if (kind < 0.62) {
            part = listItems(u"-"_qs, 0);
        } else if (kind < 0.69) {
            part = listItems(u"1."_qs, 0);
        } else if (kind < 0.72) {
            for (int i = 0, n = m_random.between(2, 6); i < n; ++i)
                part += (m_random.chance(0.4) ? u"- [x] "_qs : u"- [ ] "_qs) + words(m_random.between(2, 8)) + u'\n';
        } else if (kind < 0.82) {
            part = codeBlock();
        } else if (kind < 0.88) {
            part = table();
        } else if (kind < 0.93) {
            static const QStringList callouts = {u"note"_qs, u"tip"_qs, u"warning"_qs, u"info"_qs};
            part = (m_random.chance(0.6) ? u"> [!"_qs + m_random.pick(callouts) + u"]\n> "_qs : u"> "_qs)
                + sentence().trimmed() + u'\n';
        } else if (kind < 0.96) {
            part = u"![%1](../assets/%2.png)"_qs.arg(words(m_random.between(1, 4), false), asciiSlug(m_random));
        } else if (kind < 0.97) {
            part = u"---"_qs;
        } else {
            part = paragraph();
        }
        // Every block ends with a newline and then an empty line. Without that gap a following ---
        // would turn the paragraph above it into a heading, and neighbouring lists or quotes would
        // run together.
        if (!part.endsWith(u'\n'))
            part += u'\n';
        add(part + u'\n');
    }

    const Vault& m_vault;
    int m_self;
    // Must stay declared above m_language: members are initialised in this order, and the language
    // is looked up through m_note.
    const Outline& m_note;
    const Language& m_language;
    Random m_random;
    QString m_text;
    qsizetype m_bytes = 0;
};

} // namespace

// Returns the number of notes written, or -1 after a message on stderr. What was written before a
// failure stays on disk.
qint64 write(const QString& target, qint64 notes, quint64 seed)
{
    // The upper limit also makes the conversion to int below lossless, as notes are indexed with
    // int throughout.
    if (notes <= 0 || notes > 1000000) {
        std::fprintf(stderr, "the number of notes must lie between 1 and 1,000,000\n");
        return -1;
    }
    const Vault vault = outlineVault(seed, int(notes));
    const QDir root(target);
    QSet<QString> made;
    for (int i = 0; i < int(vault.notes.size()); ++i) {
        const Outline& note = vault.notes[size_t(i)];
        // Many notes share a folder, so each is created just once. mkpath also makes the parents
        // and succeeds if the folder is already there.
        if (!made.contains(note.folder)) {
            if (!QDir().mkpath(root.filePath(note.folder))) {
                std::fprintf(stderr, "cannot create %s\n", qPrintable(root.filePath(note.folder)));
                return -1;
            }
            made.insert(note.folder);
        }
        const QString path = root.filePath(note.path());
        QFile file(path);
        const QByteArray bytes = NoteWriter(vault, i, seed).text().toUtf8();
        // NewOnly refuses to overwrite, so a second run into the same target stops at the first
        // note that already exists. A short write counts as a failure too.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            return -1;
        }
    }
    return qint64(vault.notes.size());
}

} // namespace RealisticVault
