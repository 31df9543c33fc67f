/*
 * Fills an empty folder with a given number of linked notes by copying a tree of Markdown docs,
 * sorted by language, as many times as it takes. The source is read into memory once, then folder
 * names and a path index are derived from all of it, and only then are texts written, because a
 * link's new form depends on the names of other notes and folders. The copy number runs through
 * folder, note name and link alike, so that links found in the index stay within their own copy.
 * Files are the only lasting result, and an error ends the run at once.
 */
#include "docsvault.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each language's folder, named in its own language.
QString languageName(const QString& code)
{
    static const QHash<QString, QString> names{
        {u"ar"_qs, u"العربية"_qs}, {u"he"_qs, u"עברית"_qs},   {u"ja"_qs, u"日本語"_qs},
        {u"zh"_qs, u"中文"_qs},     {u"ru"_qs, u"Русский"_qs}, {u"fa"_qs, u"فارسی"_qs},
        {u"uk"_qs, u"Українська"_qs}, {u"el"_qs, u"Ελληνικά"_qs}, {u"ko"_qs, u"한국어"_qs},
    };
    // A code without an entry serves as its own folder name.
    return names.value(code, code);
}

struct SourceNote {
    QString language; // the language's code, the top folder of the source
    QString path; // below the language's folder, "/"-separated
    QString text;
    QString title;
    QStringList headings; // the texts of its "#" headings
};

// A name that a file or folder can carry and a wikilink can name.
QString safeName(QString name)
{
    // These characters would split a path or end a wikilink's target early: "Read/Write [new]"
    // becomes "Read-Write -new-". A name left empty becomes "-", so a path never gets an empty
    // part from here.
    for (QChar& c : name) {
        if (c == u'/' || c == u'|' || c == u'[' || c == u']' || c == u'#' || c == u'^' || c == u'\\')
            c = u'-';
    }
    name = name.trimmed();
    return name.isEmpty() ? u"-"_qs : name;
}

// The anchor a docs site gives a heading: lower case, blanks to "-", other punctuation
// dropped.
QString slugOf(const QString& heading)
{
    // Each blank gives its own "-", and runs are not merged: "Tips & Tricks" becomes
    // "tips--tricks", since the "&" between its two blanks is dropped.
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            slug.append(c);
        else if (c.isSpace())
            slug.append(u'-');
    }
    return slug;
}

QString directoryOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Capture 1 is the label and capture 2 the target, with its "#anchor" if it has one. A link with a
// quoted title after the target does not match and stays as it is.
const QRegularExpression& markdownLink()
{
    // Not an image ("![...](...)"); the target has no blank.
    static const QRegularExpression link(uR"((?<!!)\[([^\]\n]+)\]\(([^)\s]+)\))"_qs);
    return link;
}

bool isLocalTarget(const QString& target)
{
    return !target.contains(u"://"_qs) && !target.startsWith(u"mailto:"_qs) && !target.startsWith(u'#');
}

// What one language's notes are called in the vault.
struct Names {
    QHash<QString, QString> folders; // source folder below the language -> folder name
    // The indexes hold only for the vector that namesOf was given, in the same order, so it must
    // not be sorted or changed afterwards.
    QHash<QString, qsizetype> notes; // source path below the language -> index into the notes
};

std::vector<SourceNote> readSource(const QString& folder)
{
    const QString source = QDir(folder).absolutePath();
    std::vector<SourceNote> notes;
    QDirIterator it(source, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(source).relativeFilePath(it.next());
        const qsizetype slash = path.indexOf(u'/');
        if (slash < 0)
            continue; // the source's own notes (SOURCE.md), not a language's
        QFile file(it.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        SourceNote note;
        // For "ja/guide/setup.md" the language is "ja" and the path "guide/setup.md".
        note.language = path.left(slash);
        note.path = path.mid(slash + 1);
        note.text = QString::fromUtf8(file.readAll());
        // Fences are followed so that a "# comment" line in a code sample is not taken for a
        // heading or, worse, for the note's title.
        bool inFence = false;
        for (const QStringView line : QStringView(note.text).split(u'\n')) {
            if (line.startsWith(u"```"))
                inFence = !inFence;
            if (inFence || !line.startsWith(u'#'))
                continue;
            const QString heading = line.toString().section(u' ', 1).trimmed();
            if (note.title.isEmpty() && line.startsWith(u"# "))
                note.title = heading;
            note.headings.append(heading);
        }
        // The name filter lets only ".md" files through, so dropping three characters leaves the
        // bare file name.
        if (note.title.isEmpty())
            note.title = note.path.section(u'/', -1).chopped(3);
        notes.push_back(std::move(note));
    }
    // A directory iterator promises no order. Sorting makes the result repeatable, both in which
    // link names a folder first and in which notes the last, partial copy holds.
    std::sort(notes.begin(), notes.end(), [](const SourceNote& a, const SourceNote& b) {
        return a.language != b.language ? a.language < b.language : a.path < b.path;
    });
    return notes;
}

QHash<QString, Names> namesOf(const std::vector<SourceNote>& notes)
{
    QHash<QString, Names> names;
    // READMEs are gone through for all notes before any link is looked at, so that a README's
    // title wins over a link's label.
    for (qsizetype i = 0; i < qsizetype(notes.size()); ++i) {
        const SourceNote& note = notes[size_t(i)];
        Names& language = names[note.language];
        language.notes.insert(note.path, i);
        // A README at the top of a language is left out, because that folder gets its name from
        // languageName.
        if (note.path.section(u'/', -1).compare(u"README.md"_qs, Qt::CaseInsensitive) == 0 &&
            note.path.contains(u'/'))
            language.folders.insert(directoryOf(note.path), safeName(note.title));
    }
    // Folders without a README of their own take the text of a link that leads there.
    for (const SourceNote& note : notes) {
        Names& language = names[note.language];
        auto links = markdownLink().globalMatch(note.text);
        while (links.hasNext()) {
            const auto link = links.next();
            const QString target = link.captured(2).section(u'#', 0, 0);
            if (!isLocalTarget(target) || !target.endsWith(u".md"_qs, Qt::CaseInsensitive))
                continue;
            const QString resolved = QDir::cleanPath(directoryOf(note.path) + u'/' + target);
            const QString folder = directoryOf(resolved);
            // Folders outside the language are passed over. A name already set stays, so among
            // several links to one folder the first in sorted order counts.
            if (!folder.isEmpty() && !folder.startsWith(u".."_qs) && !language.folders.contains(folder))
                language.folders.insert(folder, safeName(link.captured(1)));
        }
    }
    return names;
}

// The folder of a source folder in copy `copy`, from the vault's top.
QString vaultFolder(const Names& names, const QString& language, const QString& folder, int copy)
{
    // Ten copies share one numbered top folder: copy 23 goes into "002", and noteName adds the 3
    // that is left over.
    QString path = u"%1/%2"_qs.arg(copy / 10, 3, 10, QChar(u'0')).arg(languageName(language));
    QString prefix;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        // The lookup uses the whole source path so far, so two folders called "intro" under
        // different parents can have different names. A part without an entry keeps its source
        // name.
        prefix = prefix.isEmpty() ? part : prefix + u'/' + part;
        path += u'/' + names.folders.value(prefix, part);
    }
    return path;
}

QString noteName(const SourceNote& note, int copy)
{
    // Copy 0 of each ten has the plain title, copy 3 has "Title 3". Copy 10 is plain again, but
    // lies in the next top folder.
    const QString title = safeName(note.title);
    return copy % 10 == 0 ? title : u"%1 %2"_qs.arg(title).arg(copy % 10);
}

// The note's text in copy `copy`, its links to other files made wikilinks.
QString vaultText(const std::vector<SourceNote>& notes, const Names& names, const SourceNote& note, int copy)
{
    const QString ownFolder = vaultFolder(names, note.language, directoryOf(note.path), copy);
    QString text;
    qsizetype from = 0;
    auto links = markdownLink().globalMatch(note.text);
    while (links.hasNext()) {
        const auto link = links.next();
        const QString label = link.captured(1);
        const QString target = link.captured(2);
        // The start of the uncopied text does not move here, so this link goes out unchanged with
        // the next piece or the tail.
        if (!isLocalTarget(target))
            continue;
        text += QStringView(note.text).sliced(from, link.capturedStart() - from);
        from = link.capturedEnd();
        const QString path = QDir::cleanPath(directoryOf(note.path) + u'/' + target.section(u'#', 0, 0));
        const QString anchor = target.section(u'#', 1);
        const auto found = names.notes.constFind(path);
        // A path that is not in the index leaves just the label as the link's name.
        if (found == names.notes.cend()) {
            text += u"[["_qs + safeName(label) + u"]]"_qs;
            continue;
        }
        const SourceNote& named = notes[size_t(*found)];
        const QString folder = vaultFolder(names, named.language, directoryOf(named.path), copy);
        const QString name = noteName(named, copy);
        // Titles come back in the other top folders, so a link that leaves the note's own folder
        // carries the path from the vault's top.
        QString wikilink = folder == ownFolder ? name : folder + u'/' + name;
        if (!anchor.isEmpty()) {
            // A wikilink names the heading's text, not its slug, so the anchor "set-up" is turned
            // back into "Set up". The first match counts; without one the link leads to the note
            // as a whole.
            const auto heading = std::find_if(named.headings.cbegin(), named.headings.cend(),
                                              [&](const QString& h) { return slugOf(h) == anchor.toLower(); });
            if (heading != named.headings.cend())
                wikilink += u'#' + safeName(*heading);
        }
        // The label is kept as an alias when it differs from the note's name: in copy 3 a link
        // labelled "Setup" becomes "[[Setup 3|Setup]]", in copy 0 just "[[Setup]]".
        text += u"[["_qs + wikilink + (label == name ? QString() : u'|' + safeName(label)) + u"]]"_qs;
    }
    text += QStringView(note.text).sliced(from);
    return text;
}

} // namespace

namespace DocsVault {

// Returns the number of notes written, or -1 after an error. Notes written before an error stay,
// so the same target is then refused as not empty.
qint64 write(const QString& source, const QString& target, qint64 count)
{
    const std::vector<SourceNote> notes = readSource(source);
    // Without a note to copy, the loop below would never reach its count.
    if (notes.empty()) {
        std::fprintf(stderr, "no notes below the language folders of %s\n", qPrintable(source));
        return -1;
    }
    const QDir root(target);
    if (root.exists() && !root.isEmpty()) {
        std::fprintf(stderr, "%s is not empty\n", qPrintable(target));
        return -1;
    }
    const QHash<QString, Names> names = namesOf(notes);
    QSet<QString> made;
    qint64 written = 0;
    // The last copy may be cut short: with 40 source notes and a count of 100, copies 0 and 1 are
    // whole and copy 2 stops after 20.
    for (int copy = 0; written < count; ++copy) {
        for (const SourceNote& note : notes) {
            if (written >= count)
                break;
            const Names& language = names[note.language];
            const QString folder = vaultFolder(language, note.language, directoryOf(note.path), copy);
            if (!made.contains(folder)) {
                if (!QDir().mkpath(root.filePath(folder))) {
                    std::fprintf(stderr, "cannot create %s\n", qPrintable(root.filePath(folder)));
                    return -1;
                }
                made.insert(folder);
            }
            const QString path = root.filePath(folder + u'/' + noteName(note, copy) + u".md"_qs);
            QFile file(path);
            const QByteArray bytes = vaultText(notes, language, note, copy).toUtf8();
            // NewOnly fails on a file that exists, so two notes that come out with the same path
            // end the run instead of one replacing the other and being counted twice.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return -1;
            }
            ++written;
        }
    }
    return written;
}

} // namespace DocsVault
