/*
 * Checks how the text of a wiki link is turned into a note of a vault and back into link text,
 * over a list of notes held in memory, so no files are read. The tables of link texts run against
 * one common list, whose names are shared between folders on purpose; tests on order, keys and
 * unusable names build short lists of their own. A resolver answers with indexes into its own
 * list, and most checks turn these into relative paths so that a failure reads plainly. The tests
 * for written link text also resolve it again, since a text is right only if it opens the note it
 * was made for.
 */
#include <QTest>

#include "testenvironment.h"
#include "testregistry.h"
#include "workspace/linkresolver.h"

namespace tst_linkresolver {

namespace {

// Builds a note from its path alone: "de/sub/Deep.md" gets the id "path:de/sub/Deep.md", the title
// "Deep" and the absolute path "/vault/de/sub/Deep.md". An empty title or id means this default,
// so a note with a truly empty title cannot be made here.
VaultNoteRef note(const QString& relativePath, const QString& title = QString(), const QString& id = QString())
{
    // The last three characters are cut off unchecked, so the path given must end in ".md" or
    // another ending of that length.
    QString name = relativePath.section(u'/', -1);
    name.chop(3);
    return VaultNoteRef{id.isEmpty() ? u"path:"_qs + relativePath : id, title.isEmpty() ? name : title, relativePath,
                        u"/vault/"_qs + relativePath};
}

// The same names in several folders, listed in the order of a scan.
QList<VaultNoteRef> vaultNotes()
{
    // The order counts as much as the names, because it decides between equally near notes:
    // putting another "Settings" before "ca/Settings.md" would change the rows that expect that
    // one. "sub/Deep.md" stands after "de/sub/Deep.md", so that where it wins, it does not win by
    // its place.
    return {note(u"Deep.md"_qs), note(u"Titled.md"_qs, u"Shown Title"_qs, u"ID-42"_qs), note(u"ca/Settings.md"_qs),
            note(u"de/Settings.md"_qs), note(u"de/sub/Deep.md"_qs), note(u"en/Deep.md"_qs), note(u"en/Settings.md"_qs),
            note(u"x/My Note.md"_qs), note(u"\u00fcber/\u00dcbersicht.md"_qs),
            // One note name below each language folder, as a translated vault holds it.
            note(u"de/Clipper/Templates.md"_qs), note(u"en/Clipper/Templates.md"_qs), note(u"sub/Deep.md"_qs),
            // Names beyond Latin-1, alone and beside Latin-1 names of the same letters.
            note(u"ru/\u0417\u0430\u043c\u0435\u0442\u043a\u0430.md"_qs), note(u"ru/Zametka.md"_qs),
            note(u"el/\u03a9mega.md"_qs, u"\u03a9mega \u00c9t\u00e9"_qs),
            // Names in scripts without case with the same Latin word inside, whose letters
            // their link keys hold as well ("obsidian-إعداد", "مزامنة-obsidian").
            note(u"ar/Obsidian \u0625\u0639\u062f\u0627\u062f.md"_qs),
            note(u"ar/\u0645\u0632\u0627\u0645\u0646\u0629 Obsidian.md"_qs), note(u"km/ការដំឡើង Obsidian.md"_qs),
            note(u"th/การติดตั้ง Obsidian.md"_qs), note(u"zh/安装 Obsidian.md"_qs),
            // A Greek name with words ending in the final sigma ς.
            note(u"el/\u038c\u03c0\u03c9\u03c2 \u03c4\u03bf\u03c5\u03c2.md"_qs),
            // A name in a language folder and below a folder of another.
            note(u"pt/In\u00edcio.md"_qs), note(u"es/Gu\u00eda/In\u00edcio.md"_qs)};
}

// Gives an empty path for no note, the same value the tables use for "no note expected". The index
// must come from this same resolver, as it counts in that resolver's list.
QString pathOf(const LinkResolver& resolver, std::optional<qsizetype> index)
{
    return index ? resolver.notes()[*index].relativePath : QString();
}

} // namespace

// Qt Test pairs a function with the one of the same name ending in "_data" and runs it once per
// row. No test keeps state for the next, so they may run alone or in another order.
class TestLinkResolver : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so the isolation is in place for all of them.
    void initTestCase() { TestEnvironment::isolate(); }

    // Rows of link text, linking note and expected note. The linking notes, such as "de/Page.md",
    // are not in the list: their folder alone matters. Distance is counted in steps up and down
    // between folders.
    void resolve_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source"); // empty: no linking note
        QTest::addColumn<QString>("expected"); // empty: no note
        // The note in the linking note's folder wins over those before it in order.
        QTest::newRow("own folder") << u"Settings"_qs << u"de/Page.md"_qs << u"de/Settings.md"_qs;
        // Letter case and nearness at once: three notes match in any case, and the one in "en"
        // wins although "ca" and "de" come before it.
        QTest::newRow("own folder, other case") << u"SETTINGS"_qs << u"en/Page.md"_qs << u"en/Settings.md"_qs;
        // No note is called "settings!", so this matches by link key, where the punctuation is
        // dropped. The choice by folder must work for such matches too.
        QTest::newRow("own folder by link key") << u"settings!"_qs << u"en/Page.md"_qs << u"en/Settings.md"_qs;
        // Equally near: the first in order.
        QTest::newRow("no folder of its own") << u"Settings"_qs << u"fr/Page.md"_qs << u"ca/Settings.md"_qs;
        // All three "Settings" are one step down from the root, so order decides.
        QTest::newRow("from the root") << u"Settings"_qs << u"Page.md"_qs << u"ca/Settings.md"_qs;
        QTest::newRow("without a linking note") << u"Settings"_qs << QString() << u"ca/Settings.md"_qs;
        // The nearest folder: one step down beats two steps over.
        QTest::newRow("subfolder") << u"Deep"_qs << u"de/sub/Page.md"_qs << u"de/sub/Deep.md"_qs;
        // "Deep.md" is one step up and "de/sub/Deep.md" one step down, which ties them.
        // "en/Deep.md" and "sub/Deep.md" are two steps away, up and down again.
        QTest::newRow("one step up or down, first in order") << u"Deep"_qs << u"de/Page.md"_qs << u"Deep.md"_qs;
        // One step up to "de/sub" against three to the root, so here the first in order loses.
        QTest::newRow("nearest from deeper down") << u"Deep"_qs << u"de/sub/more/Page.md"_qs << u"de/sub/Deep.md"_qs;
        QTest::newRow("root note from the root") << u"Deep"_qs << u"Page.md"_qs << u"Deep.md"_qs;
        // A path names exactly its note, in any letter case, with or without ".md".
        QTest::newRow("path") << u"de/Settings"_qs << u"en/Page.md"_qs << u"de/Settings.md"_qs;
        QTest::newRow("path with extension, other case") << u"DE/settings.md"_qs << u"en/Page.md"_qs
                                                         << u"de/Settings.md"_qs;
        // There are notes called "Settings", but a path that fails does not fall back to its last
        // part as a name.
        QTest::newRow("path of no note") << u"fr/Settings"_qs << u"fr/Page.md"_qs << QString();
        QTest::newRow("path of a folder note") << u"de/sub/Deep"_qs << u"Page.md"_qs << u"de/sub/Deep.md"_qs;
        // With ".md" the text is the exact path of the root note, which wins over "de/sub/Deep.md"
        // in the linking note's own folder. Plain "Deep" from the same folder gives the other one,
        // as the "subfolder" row shows.
        QTest::newRow("root note by its path") << u"Deep.md"_qs << u"de/sub/Page.md"_qs << u"Deep.md"_qs;
        // A path that names no note from the vault folder names the notes whose paths end
        // with it below a folder, the nearest first.
        QTest::newRow("path below the own language folder")
            << u"Clipper/Templates"_qs << u"de/Guide/Page.md"_qs << u"de/Clipper/Templates.md"_qs;
        // "en/Clipper" is one step from "en" and "de/Clipper" three, so nearness beats the earlier
        // place of the German note.
        QTest::newRow("path below the other language folder")
            << u"Clipper/Templates"_qs << u"en/Page.md"_qs << u"en/Clipper/Templates.md"_qs;
        // Two steps up and one down make three for the note in "en"; the one in "de" takes three
        // up and two down.
        QTest::newRow("path below a folder, extension and other case")
            << u"clipper/TEMPLATES.md"_qs << u"en/a/b/Page.md"_qs << u"en/Clipper/Templates.md"_qs;
        QTest::newRow("path below a folder, without a linking note")
            << u"Clipper/Templates"_qs << QString() << u"de/Clipper/Templates.md"_qs;
        // Both notes are two steps below the root, so the first in order is taken.
        QTest::newRow("path below a folder, from the root")
            << u"Clipper/Templates"_qs << u"Page.md"_qs << u"de/Clipper/Templates.md"_qs;
        // "de/sub/Deep.md" also ends with this path, is one step away and comes earlier in the
        // list. The full match from the vault folder must therefore be tried before any path end.
        QTest::newRow("path from the vault folder wins over a nearer end")
            << u"sub/Deep"_qs << u"de/sub/more/Page.md"_qs << u"sub/Deep.md"_qs;
        // As plain text "de/Clipper/Templates.md" does end with this; a comparison without regard
        // to the "/" before it would wrongly match.
        QTest::newRow("path ends only at a whole folder name")
            << u"lipper/Templates"_qs << u"de/Page.md"_qs << QString();
        // The folder and the note name both exist, but not together in one path.
        QTest::newRow("path end of no note") << u"Clipper/Settings"_qs << u"de/Page.md"_qs << QString();
        // Names beyond the file name.
        QTest::newRow("camel case") << u"MyNote"_qs << u"de/Page.md"_qs << u"x/My Note.md"_qs;
        QTest::newRow("title") << u"shown title"_qs << u"x/Page.md"_qs << u"Titled.md"_qs;
        // A title of its own does not hide the file name: both open the note.
        QTest::newRow("file name beside a title") << u"Titled"_qs << u"x/Page.md"_qs << u"Titled.md"_qs;
        QTest::newRow("note id") << u"id-42"_qs << u"x/Page.md"_qs << u"Titled.md"_qs;
        // The id contains "/" and ".md" but is matched as an id, so the "Settings" in the linking
        // note's own folder does not take the link.
        QTest::newRow("path id") << u"path:de/Settings.md"_qs << u"en/Page.md"_qs << u"de/Settings.md"_qs;
        QTest::newRow("beyond ASCII") << u"\u00dcBERSICHT"_qs << u"Page.md"_qs << u"\u00fcber/\u00dcbersicht.md"_qs;
        QTest::newRow("beyond Latin-1") << u"\u0417\u0410\u041c\u0415\u0422\u041a\u0410"_qs << u"Page.md"_qs
                                        << u"ru/\u0417\u0430\u043c\u0435\u0442\u043a\u0430.md"_qs;
        // The folder is in capitals and the file name in small letters, so case must be ignored in
        // both parts of the path and in both scripts.
        QTest::newRow("beyond Latin-1, by path") << u"RU/\u0437\u0430\u043c\u0435\u0442\u043a\u0430"_qs
                                                 << u"Page.md"_qs << u"ru/\u0417\u0430\u043c\u0435\u0442\u043a\u0430.md"_qs;
        // The Cyrillic note stands before this one in the same folder, so an answer that took the
        // two scripts for alike would give the wrong note.
        QTest::newRow("Latin-1 name beside one beyond it") << u"zametka"_qs << u"Page.md"_qs << u"ru/Zametka.md"_qs;
        // Each letter has the opposite case of the title, and the file name "Ωmega" alone would
        // not match, so the title itself must be compared.
        QTest::newRow("title mixing Latin-1 and beyond") << u"\u03c9MEGA \u00e9T\u00c9"_qs << u"Page.md"_qs
                                                         << u"el/\u03a9mega.md"_qs;
        // One letter short of the name: a beginning of a name is no match.
        QTest::newRow("beyond Latin-1, one letter off") << u"\u0417\u0430\u043c\u0435\u0442\u043a"_qs
                                                        << u"Page.md"_qs << QString();
        // Names in scripts without case with a Latin word inside are found by the whole
        // name or its link key; the Latin word alone, or another name with it, names
        // none of them.
        QTest::newRow("Arabic name with a Latin word")
            << u"\u0645\u0632\u0627\u0645\u0646\u0629 Obsidian"_qs << u"ar/Page.md"_qs
            << u"ar/\u0645\u0632\u0627\u0645\u0646\u0629 Obsidian.md"_qs;
        // "_" in place of the space and capitals in place of small letters both disappear in the
        // link key "obsidian-إعداد".
        QTest::newRow("Arabic name by its link key") << u"OBSIDIAN_\u0625\u0639\u062f\u0627\u062f"_qs
                                                     << u"ar/Page.md"_qs
                                                     << u"ar/Obsidian \u0625\u0639\u062f\u0627\u062f.md"_qs;
        // If link keys kept Latin letters alone, five notes of the list would share the key
        // "obsidian" and this link would open one of them.
        QTest::newRow("the Latin word alone") << u"obsidian"_qs << u"ar/Page.md"_qs << QString();
        QTest::newRow("another Arabic name with the Latin word") << u"تصدير Obsidian"_qs << u"ar/Page.md"_qs
                                                                 << QString();
        QTest::newRow("Khmer name with a Latin word") << u"ការដំឡើង obsidian"_qs << u"Page.md"_qs
                                                      << u"km/ការដំឡើង Obsidian.md"_qs;
        QTest::newRow("another Khmer name with the Latin word") << u"ការកំណត់ Obsidian"_qs << u"km/Page.md"_qs
                                                                << QString();
        QTest::newRow("Thai name by its link key") << u"การติดตั้ง-Obsidian"_qs << u"th/Page.md"_qs
                                                   << u"th/การติดตั้ง Obsidian.md"_qs;
        QTest::newRow("another Thai name with the Latin word") << u"การลบ Obsidian"_qs << u"th/Page.md"_qs
                                                               << QString();
        QTest::newRow("Chinese name by its link key") << u"安装_obsidian"_qs << u"zh/Page.md"_qs
                                                      << u"zh/安装 Obsidian.md"_qs;
        // ς and σ alike: a name in capitals (Σ) names the note, by its name and by its link key.
        QTest::newRow("final sigma, capitals") << u"\u038c\u03a0\u03a9\u03a3 \u03a4\u039f\u03a5\u03a3"_qs
                                               << u"Page.md"_qs << u"el/\u038c\u03c0\u03c9\u03c2 \u03c4\u03bf\u03c5\u03c2.md"_qs;
        // The hyphen is in no name, so this can match by link key alone.
        QTest::newRow("final sigma, link key") << u"\u03cc\u03c0\u03c9\u03c2-\u03c4\u03bf\u03c5\u03c2"_qs
                                               << u"Page.md"_qs << u"el/\u038c\u03c0\u03c9\u03c2 \u03c4\u03bf\u03c5\u03c2.md"_qs;
        // The capital Σ stands for both σ and ς, so lower-casing it cannot tell which the name
        // has. The keys meet only because both forms count as one letter.
        QTest::newRow("final sigma, capitals, link key")
            << u"\u038c\u03a0\u03a9\u03a3-\u03a4\u039f\u03a5\u03a3"_qs << u"Page.md"_qs
            << u"el/\u038c\u03c0\u03c9\u03c2 \u03c4\u03bf\u03c5\u03c2.md"_qs;
        QTest::newRow("missing") << u"Nowhere"_qs << u"de/Page.md"_qs << QString();
        // Nothing is left of this text in a link key. An empty key must match no note rather than
        // all those without one.
        QTest::newRow("punctuation only") << u"?!"_qs << u"de/Page.md"_qs << QString();
    }
    void resolve()
    {
        QFETCH(QString, target);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const LinkResolver resolver(vaultNotes());
        // No linking note is different from one in the vault folder: "Page.md" has a folder to
        // measure from, std::nullopt has none.
        const std::optional<QString> from = source.isEmpty() ? std::nullopt : std::optional<QString>(source);
        QCOMPARE(pathOf(resolver, resolver.resolve(target, from)), expected);
    }

    // Rows of a note, the linking note and the text expected for a link between them, without
    // brackets.
    void shortestTarget_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("its name beside it") << u"de/Settings.md"_qs << u"de/Page.md"_qs << u"Settings"_qs;
        // "Settings" would open "en/Settings.md" from here, so the folder is needed.
        QTest::newRow("its path from elsewhere") << u"de/Settings.md"_qs << u"en/Page.md"_qs << u"de/Settings"_qs;
        // The title "Shown Title" opens the note as well, but is longer.
        QTest::newRow("the shorter file name") << u"Titled.md"_qs << u"x/Page.md"_qs << u"Titled"_qs;
        // "MyNote" opens this note too and is shorter, yet the name is written as the note has it.
        QTest::newRow("unique name") << u"x/My Note.md"_qs << u"de/Page.md"_qs << u"My Note"_qs;
        // Where its name opens another note, the shortest path that opens it: an end of its
        // path where no note lies at that path from the vault's folder.
        QTest::newRow("the end of its path") << u"es/Gu\u00eda/In\u00edcio.md"_qs << u"pt/Page.md"_qs
                                             << u"Gu\u00eda/In\u00edcio"_qs;
        QTest::newRow("its name in its own folder") << u"es/Gu\u00eda/In\u00edcio.md"_qs << u"es/Page.md"_qs
                                                    << u"In\u00edcio"_qs;
        // From "de" both "Templates" and "Clipper/Templates" open the German note, which leaves
        // the whole path.
        QTest::newRow("an end that opens the other language's note")
            << u"en/Clipper/Templates.md"_qs << u"de/Page.md"_qs << u"en/Clipper/Templates"_qs;
        // "Deep" opens the root note and "sub/Deep" opens "sub/Deep.md", so each shorter end is
        // taken by another note.
        QTest::newRow("an end that is the path of another note")
            << u"de/sub/Deep.md"_qs << u"Page.md"_qs << u"de/sub/Deep"_qs;
    }
    void shortestTarget()
    {
        QFETCH(QString, note);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        const LinkResolver resolver(vaultNotes());
        // Taken without a check, so the note column must hold a path of vaultNotes() exactly as
        // written there.
        const qsizetype index = *resolver.indexOfRelativePath(note);
        const std::optional<QString> target = resolver.shortestTarget(index, source);
        // No row expects an empty text, so a missing target fails here and ends the test before
        // the next line reads it.
        QCOMPARE(target.value_or(QString()), expected);
        QCOMPARE(resolver.resolve(*target, source), index);
    }

    // Here the link must be written as a path with at least the given number of folders, even
    // where the bare name would do.
    void pathTarget_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("folders");
        QTest::addColumn<bool>("withSuffix");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("below the own folder")
            << u"de/Clipper/Templates.md"_qs << u"de/Guide/Page.md"_qs << 1 << false << u"Clipper/Templates"_qs;
        QTest::newRow("with extension") << u"de/Clipper/Templates.md"_qs << u"de/Page.md"_qs << 1 << true
                                        << u"Clipper/Templates.md"_qs;
        // One folder is asked for, but "Clipper/Templates" opens the English note from "en", so a
        // second is added.
        QTest::newRow("from the other folder: longer")
            << u"de/Clipper/Templates.md"_qs << u"en/Page.md"_qs << 1 << false << u"de/Clipper/Templates"_qs;
        // "Clipper/Templates" would already open the note from "de"; the second folder is there
        // because two were asked for.
        QTest::newRow("as many folders as asked")
            << u"de/Clipper/Templates.md"_qs << u"de/Page.md"_qs << 2 << false << u"de/Clipper/Templates"_qs;
        QTest::newRow("a root note has no path") << u"Deep.md"_qs << u"de/Page.md"_qs << 1 << false << QString();
    }
    void pathTarget()
    {
        QFETCH(QString, note);
        QFETCH(QString, source);
        QFETCH(int, folders);
        QFETCH(bool, withSuffix);
        QFETCH(QString, expected);
        const LinkResolver resolver(vaultNotes());
        const qsizetype index = *resolver.indexOfRelativePath(note);
        const std::optional<QString> target = resolver.pathTarget(index, source, folders, withSuffix);
        QCOMPARE(target.value_or(QString()), expected);
        // The row of the root note expects no target, so there is nothing to resolve back.
        if (target)
            QCOMPARE(resolver.resolve(*target, source), index);
    }

    // Keys are in small letters and keep ".md". A note below folders has its path ends among them
    // as well as its whole path, since a link may use either.
    void keysOfANoteHoldTheEndsOfItsPath()
    {
        const LinkResolver resolver(vaultNotes());
        const QSet<QString> keys = resolver.keysOf(*resolver.indexOfRelativePath(u"de/Clipper/Templates.md"_qs));
        QVERIFY(keys.contains(u"clipper/templates.md"_qs));
        QVERIFY(keys.contains(u"de/clipper/templates.md"_qs));
    }

    // "#", "|" and the brackets are marks of the link syntax itself, so a name with one of them
    // would be read as something else once written between "[[" and "]]".
    void unusableNamesAreNeverWritten()
    {
        const LinkResolver resolver({note(u"a#b/x|y.md"_qs), note(u"ok/Fine.md"_qs, u"Say [this]"_qs)});
        QVERIFY(LinkResolver::usableTargets(resolver.notes()[0]).isEmpty());
        // Both the folder "a#b" and the name "x|y" are unusable, so neither name nor path is left
        // and the answer is none instead of a broken link.
        QCOMPARE(resolver.shortestTarget(0, u"Page.md"_qs), std::nullopt);
        QCOMPARE(resolver.shortestTarget(1, u"Page.md"_qs), std::optional<QString>(u"Fine"_qs));
    }

    void keysOfANoteFindEveryLinkToIt()
    {
        const LinkResolver resolver(vaultNotes());
        const qsizetype titled = *resolver.indexOfRelativePath(u"Titled.md"_qs);
        // The whole set is compared, so a surplus key fails as well as a missing one. The link key
        // of the file name is "titled" again and adds nothing; a root note has no path ends.
        QCOMPARE(resolver.keysOf(titled), QSet<QString>({u"shown title"_qs, u"titled"_qs, u"titled.md"_qs, u"id-42"_qs,
                                                         u"shown-title"_qs}));
    }

    // Unlike resolve(), this lookup compares the path letter for letter: "DE/settings.md" finds a
    // note there but none here.
    void notesAreFoundByTheirPathsAsWritten_data()
    {
        QTest::addColumn<QString>("path"); // relative
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("as written") << u"de/Settings.md"_qs << 1;
        QTest::newRow("other letter case") << u"DE/settings.md"_qs << -1;
        QTest::newRow("without extension") << u"de/Settings"_qs << -1;
        QTest::newRow("an end of the path") << u"Settings.md"_qs << -1;
        // A list that names one file twice answers with its first place.
        QTest::newRow("listed twice") << u"ca/Settings.md"_qs << 0;
        // The repeated file keeps its place in the list, so this note is at 3 and not at 2.
        QTest::newRow("beyond Latin-1") << u"ru/\u0417\u0430\u043c\u0435\u0442\u043a\u0430.md"_qs << 3;
    }
    void notesAreFoundByTheirPathsAsWritten()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        const LinkResolver resolver({note(u"ca/Settings.md"_qs), note(u"de/Settings.md"_qs), note(u"ca/Settings.md"_qs),
                                     note(u"ru/\u0417\u0430\u043c\u0435\u0442\u043a\u0430.md"_qs)});
        const std::optional<qsizetype> wanted = expected < 0 ? std::nullopt : std::optional<qsizetype>(expected);
        QCOMPARE(resolver.indexOfRelativePath(path), wanted);
        // The row with the expected place 0 is the file listed twice. It is checked by relative
        // path alone, so this test does not settle which place indexOfPath() gives for it.
        if (expected != 0)
            QCOMPARE(resolver.indexOfPath(u"/vault/"_qs + path), wanted);
    }

    // Here candidates() is asked directly: it returns all notes a text may mean, without a linking
    // note to choose by, which shows matches that resolve() would pass over.
    void aKeyAnswersOnlyInItsOwnKind()
    {
        // A title written like a path is a name, and "b/c" is the end of "a/b/c.md" only
        // below a whole folder.
        const LinkResolver resolver({note(u"x/Titled.md"_qs, u"de/Settings"_qs), note(u"a/b/c.md"_qs),
                                     note(u"ab/c.md"_qs)});
        QCOMPARE(resolver.candidates(u"de/Settings"_qs), QList<qsizetype>({0}));
        // With ".md" the text is no longer the title, and no note lies at that path, so nothing is
        // left.
        QCOMPARE(resolver.candidates(u"de/Settings.md"_qs), QList<qsizetype>());
        // "ab/c.md" also ends with the letters "b/c.md", but inside a folder name.
        QCOMPARE(resolver.candidates(u"b/c"_qs), QList<qsizetype>({1}));
        QCOMPARE(resolver.candidates(u"B/C.MD"_qs), QList<qsizetype>({1}));
        QCOMPARE(resolver.candidates(u"a/b/c"_qs), QList<qsizetype>({1}));
        QCOMPARE(resolver.candidates(u"c"_qs), QList<qsizetype>({1, 2}));
    }

    void replacedNoteTakesItsPlaceInTheOrder()
    {
        // "zeta.md" comes after "de/..." in the order of a scan, "Deep.md" before it: a
        // note renamed so stands first among equally near answers, as after a rescan.
        const auto before = std::make_shared<const LinkResolver>(
            QList<VaultNoteRef>{note(u"de/sub/Deep.md"_qs), note(u"zeta.md"_qs)});
        // The new note keeps index 1, yet must rank before index 0 when both are equally near.
        // Ranking by index would pick "de/sub/Deep.md" in the next check.
        const auto after = LinkResolver::withReplaced(before, 1, note(u"Deep.md"_qs));
        const LinkResolver rescanned({note(u"Deep.md"_qs), note(u"de/sub/Deep.md"_qs)});
        QCOMPARE(pathOf(*after, after->resolve(u"Deep"_qs, u"de/Page.md"_qs)), u"Deep.md"_qs);
        QCOMPARE(pathOf(rescanned, rescanned.resolve(u"Deep"_qs, u"de/Page.md"_qs)), u"Deep.md"_qs);
        // The replacement makes a new resolver; the one it came from must go on answering with the
        // old names.
        QCOMPARE(pathOf(*before, before->resolve(u"Deep"_qs, u"de/Page.md"_qs)), u"de/sub/Deep.md"_qs);
        // The old name names nothing any more; the other notes keep their places.
        QCOMPARE(after->resolve(u"zeta"_qs, std::nullopt), std::nullopt);
        QCOMPARE(after->indexOfRelativePath(u"zeta.md"_qs), std::nullopt);
        // Indexes stay as they were, unlike in the rescanned list, where "Deep.md" is at 0.
        QCOMPARE(after->indexOfRelativePath(u"Deep.md"_qs), std::optional<qsizetype>(1));
        QCOMPARE(after->indexOfRelativePath(u"de/sub/Deep.md"_qs), std::optional<qsizetype>(0));
        QCOMPARE(after->keysOf(1).contains(u"deep"_qs), true);
    }
};

// The class is named without its namespace, so this line belongs inside it. The ".moc" include
// below is needed because a class with Q_OBJECT is defined in a source file.
QUILLMERE_TEST_GUILESS_MAIN(TestLinkResolver)
} // namespace tst_linkresolver
#include "tst_linkresolver.moc"
