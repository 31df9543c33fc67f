/*
 * Checks, row by row, the strings that the automation helpers return, without starting an action
 * or a script. Each slot ending in _data fills a table, and Qt Test calls the slot of the same
 * name once per row, where QFETCH reads the columns by name; a column and its QFETCH must
 * therefore agree in name and type. The slots share no fields, so rows can be added in one table
 * without touching another. Dates are passed in as fixed values, which keeps the expected texts
 * independent of the day of the run.
 */
#include <QTest>

#include "automation/actionparamstext.h"
#include "automation/actiontext.h"
#include "automation/builtinactions.h"
#include "automation/frontmattercheck.h"
#include "automation/scripterrortext.h"
#include "documents/frontmatter.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_actiontexts {

using Params = QHash<QString, QString>;

// The texts the actions derive: note names, stamps, the parameters of run-action, the
// front-matter check and the translation of script errors.
class TestActionTexts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the isolation is in place for every
    // row.
    void initTestCase() { TestEnvironment::isolate(); }

    void slugify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("plain") << "Quarterly Review"
                               << "quarterly-review";
        QTest::newRow("leading blank") << " Plan"
                                       << "-plan";
        QTest::newRow("punctuation only") << "?!.:"
                                          << "";
        // Letters outside ASCII are lowercased and kept, not transliterated or dropped.
        QTest::newRow("accents stay") << "Café Ünïcode"
                                      << "café-ünïcode";
        QTest::newRow("cyrillic") << "Встреча 2"
                                  << "встреча-2";
        QTest::newRow("slash and dots") << "../etc/passwd"
                                        << "etcpasswd";
        // Only the blank turns into a dash. Tab and line feed vanish, which joins the words around
        // them.
        QTest::newRow("tab and newline dropped") << "a\tb\nc"
                                                 << "abc";
        // Each blank gives its own dash and a dash stays: two blanks, one dash and two blanks make
        // five dashes.
        QTest::newRow("no collapsing") << "a  -  b"
                                       << "a-----b";
    }
    void slugify()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(ActionText::slugify(text), slug);
    }

    void voiceNoteName_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("name");
        // The double blank yields one dash here, unlike in slugify, because empty parts are
        // skipped before the first five words are joined.
        QTest::newRow("five words") << "Ich muss  heute noch einkaufen gehen und"
                                    << "ich-muss-heute-noch-einkaufen.md";
        // The first word loses all its characters but still counts as a word: the joining blank
        // gives one dash and the second word adds three, so the name has four.
        QTest::newRow("punctuation word") << "...!!! ---"
                                          << "----.md";
        // When the slug comes out empty, a fixed name steps in, so that the file is not called
        // just ".md".
        QTest::newRow("only punctuation") << "?!..."
                                          << "voice-note.md";
        // The limit of 60 characters applies to the slug; the suffix is added after the cut.
        QTest::newRow("long word cut") << QString(70, u'x') << QString(60, u'x') + ".md";
        // Words are split at blanks, so the line feed stays inside the first word until the slug
        // drops it.
        QTest::newRow("line breaks do not separate") << "eins\nzwei drei"
                                                     << "einszwei-drei.md";
    }
    void voiceNoteName()
    {
        QFETCH(QString, transcript);
        QFETCH(QString, name);
        QCOMPARE(BuiltinActions::voiceNoteName(transcript), name);
    }

    void stamps_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("weekday");
        // An ISO week belongs to the year that holds its Thursday. This Friday follows Thursday
        // 2020-12-31, so the week counts for 2020 although the date is in 2021.
        QTest::newRow("week 53 of the year before") << QDate(2021, 1, 1) << "2020-W53"
                                                    << "Freitag";
        // The reverse case: the Thursday of this week is 2025-01-02, so a December date already
        // carries the next year.
        QTest::newRow("week 1 in December") << QDate(2024, 12, 30) << "2025-W01"
                                            << "Montag";
        // ISO weeks end on Sunday, so this day still belongs to week 50 and not to the next one.
        QTest::newRow("sunday") << QDate(2026, 12, 13) << "2026-W50"
                                << "Sonntag";
    }
    void stamps()
    {
        QFETCH(QDate, date);
        QFETCH(QString, week);
        QFETCH(QString, weekday);
        const QDateTime at(date, QTime(12, 0));
        QCOMPARE(ActionText::isoWeek(at), week);
        QCOMPARE(ActionText::weekday(at), weekday);
        QCOMPARE(ActionText::date(at), date.toString(Qt::ISODate));
        // The stamp is checked for its form alone, with whole seconds and a closing Z. Comparing
        // the value would tie the test to the time zone of the machine.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(ActionText::timestamp(at))
                    .hasMatch());
    }

    void actionParams_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Params>("params");
        // Pairs are split at semicolons and then at the first equals sign, so "A=B" survives as a
        // value. The empty part, "x" without an equals sign and "y" without a value are all left
        // out.
        QTest::newRow("mixed") << " title = Plan ; attendees=A=B ;; x ; y="
                               << Params{{"title", "Plan"}, {"attendees", "A=B"}};
        QTest::newRow("empty") << "" << Params{};
        QTest::newRow("later wins") << "a=1;a=2" << Params{{"a", "2"}};
        QTest::newRow("leading equals skipped") << "==k=v" << Params{{"k", "v"}};
        // The blank before the equals sign keeps it from being skipped as a leading one. The key
        // is then trimmed to an empty string and the pair is kept.
        QTest::newRow("empty key kept") << " =v" << Params{{"", "v"}};
        QTest::newRow("case kept") << "Title=X" << Params{{"Title", "X"}};
        // Trimming takes blanks away but leaves line feeds in the value.
        QTest::newRow("line breaks stay") << "k=\nv\n" << Params{{"k", "\nv\n"}};
    }
    void actionParams()
    {
        QFETCH(QString, text);
        // The alias is needed here: QFETCH is a macro, and the comma in QHash<QString, QString>
        // would split its arguments.
        QFETCH(Params, params);
        QCOMPARE(ActionParamsText::parse(text), params);
    }

    // Title and attendees are YAML scalars: a title with ": " or "#" or a leading blank
    // must read back as the title, not as another structure.
    void meetingFrontmatterReadsBack_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("attendees");
        QTest::addColumn<QString>("attendeesValue");
        QTest::newRow("plain") << "Plan"
                               << "Anna, Ben"
                               << "[Anna, Ben]";
        QTest::newRow("colon") << "Review: Q3"
                               << "Anna"
                               << "[Anna]";
        QTest::newRow("comment sign") << "Plan #2"
                                      << "Anna"
                                      << "[Anna]";
        // A name is quoted just when it needs it, and each name on its own. The expected value
        // includes the quotes, because the parser returns the list as written.
        QTest::newRow("brackets in names") << "[draft]"
                                           << "Anna [ext], Ben: lead"
                                           << R"(["Anna [ext]", "Ben: lead"])";
        // No attendees must still give an empty list, not a missing value.
        QTest::newRow("leading blank") << " Plan"
                                       << ""
                                       << "[]";
    }
    void meetingFrontmatterReadsBack()
    {
        QFETCH(QString, title);
        QFETCH(QString, attendees);
        QFETCH(QString, attendeesValue);
        const QString text = BuiltinActions::meetingContent(title, attendees, QStringLiteral("2026-12-13"));
        const Frontmatter::PropertyMap map = Frontmatter::parseFrontmatter(text);
        QCOMPARE(map.value("type"), QStringLiteral("meeting"));
        QCOMPARE(map.value("attendees"), attendeesValue);
        const QString stored = map.value("title");
        // The parser does not strip quotes, so a title may come back bare or wrapped in them; both
        // count as the same title.
        QVERIFY2(stored == title || stored == '"' + title + '"', qPrintable(stored));
        // The body takes title and attendees as typed, because the quoting belongs to the YAML
        // block alone.
        QVERIFY(text.contains("\n# " + title + "\n"));
        QVERIFY(text.contains("**Teilnehmer:** " + attendees + "\n"));
        QVERIFY(text.endsWith("## Action Items\n- [ ]"));
    }

    void frontmatterCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result");
        using K = FrontmatterCheck::Outcome::Kind;
        QTest::newRow("complete") << "---\ntitle: A\ncreated: x\ntags: []\n---\nbody"
                                  << "A.md" << int(K::complete) << "---\ntitle: A\ncreated: x\ntags: []\n---\nbody";
        // The title comes from the file name without its suffix, and a blank line separates the
        // new block from the body.
        QTest::newRow("no block") << "body"
                                  << "Note.md" << int(K::completed)
                                  << "---\ntitle: Note\ncreated: 2026-12-13\ntags: []\n---\n\nbody";
        // Only the block between the fences is searched. Missing keys go to its end in the order
        // title, created, tags, and the body stays as it was.
        QTest::newRow("key in body does not count")
            << "---\ntags: [a]\n---\ntitle: in the body\ncreated: too"
            << "N.md" << int(K::completed)
            << "---\ntags: [a]\ntitle: N\ncreated: 2026-12-13\n---\ntitle: in the body\ncreated: too";
        // An empty file name leads to the title "Untitled".
        QTest::newRow("longer key does not count")
            << "---\nsubtitle: x\ncreated: y\ntags: []\n---\n"
            << "" << int(K::completed) << "---\nsubtitle: x\ncreated: y\ntags: []\ntitle: Untitled\n---\n";
        QTest::newRow("nested key does not count")
            << "---\nmeta:\n  title: x\ncreated: y\ntags: []\n---\n"
            << "Doc.txt" << int(K::completed) << "---\nmeta:\n  title: x\ncreated: y\ntags: []\ntitle: Doc\n---\n";
        // Existing lines keep their CRLF, while the added ones end in a plain line feed.
        QTest::newRow("crlf") << "---\r\ntitle: A\r\n---\r\nbody"
                              << "A.md" << int(K::completed)
                              << "---\r\ntitle: A\r\ncreated: 2026-12-13\ntags: []\n---\r\nbody";
        QTest::newRow("byte order mark, complete")
            << u"\uFEFF---\ntitle: A\ncreated: x\ntags: []\n---\nbody"_qs << "A.md" << int(K::complete)
            << u"\uFEFF---\ntitle: A\ncreated: x\ntags: []\n---\nbody"_qs;
        // The mark before the first fence must not hide the block, or a second one would be put in
        // front of it. It stays the first character of the result.
        QTest::newRow("byte order mark: keys go into its block")
            << u"\uFEFF---\ntitle: A\n---\nbody"_qs << "A.md" << int(K::completed)
            << u"\uFEFF---\ntitle: A\ncreated: 2026-12-13\ntags: []\n---\nbody"_qs;
        QTest::newRow("byte order mark, no block")
            << u"\uFEFFbody"_qs << "N.md" << int(K::completed)
            << u"\uFEFF---\ntitle: N\ncreated: 2026-12-13\ntags: []\n---\n\nbody"_qs;
        // Without a closing fence the end of the block is unknown, so the text comes back
        // unchanged even though keys are missing.
        QTest::newRow("unclosed") << "---\ntitle: A\n"
                                  << "A.md" << int(K::unclosed) << "---\ntitle: A\n";
        QTest::newRow("text after the dashes is no fence")
            << "--- x\nbody"
            << "A.md" << int(K::completed) << "---\ntitle: A\ncreated: 2026-12-13\ntags: []\n---\n\n--- x\nbody";
    }
    void frontmatterCheck()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, result);
        const FrontmatterCheck::Outcome outcome = FrontmatterCheck::check(text, name, QStringLiteral("2026-12-13"));
        // The enum travels through the table as an int, so the outcome is cast before the
        // comparison.
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.text, result);
    }

    void scriptErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        const QString mail = "03-mail-to-note";
        const QString safari = "04-safari-clipper";
        QTest::newRow("609 mail") << "x (-609)" << mail
                                  << "Mail.app ist nicht erreichbar — bitte öffnen und eine Mail auswählen.";
        // With two codes in the text, -609 wins whatever their order. A script other than the mail
        // one gets the general wording.
        QTest::newRow("609 before 1743")
            << "(-1743) (-609)"
            << "07-todo-bridge"
            << "Externe App ist nicht erreichbar (nicht gestartet oder noch nicht bereit).";
        QTest::newRow("1728") << "(-1728)" << mail
                              << "Kein passendes Objekt vorhanden — bitte zuerst Auswahl in der Quell-App treffen.";
        // For a timeout the app is taken from the quoted name in the error, not from the script:
        // the mail script still gets the Safari text.
        QTest::newRow("1712 german quotes safari")
            << "„Safari“ timed out (-1712)" << mail << "Safari reagiert nicht — bitte starten und einen Tab öffnen.";
        QTest::newRow("1712 plain quotes reminders")
            << "\"Reminders\" got an error (-1712)" << mail << "Reminders.app reagiert nicht — bitte starten.";
        QTest::newRow("1712 unnamed") << "(-1712)" << mail << "Externe App reagiert nicht (Timeout).";
        QTest::newRow("not authorized") << "Not Authorized to send" << safari
                                        << "Automatisierungs-Berechtigung fehlt — Systemeinstellungen › Datenschutz › "
                                           "Automatisierung.";
        QTest::newRow("mail selection") << "bad Selection" << mail << "Keine Mail in Mail.app ausgewählt.";
        // The word "selection" has a meaning for the mail script alone; here it falls through to
        // the general message.
        QTest::newRow("selection for another script") << "bad selection" << safari << "Aktion fehlgeschlagen.";
        QTest::newRow("safari javascript") << "You must enable it" << safari
                                           << "Safari blockiert JavaScript via Apple Events — Develop ▸ \"Allow "
                                              "JavaScript from Apple Events\" aktivieren.";
        QTest::newRow("safari documents") << "no front document" << safari << "Keine Safari-Seite offen.";
        // The last line with an error is used, past the trailing blank lines. Everything through
        // "execution error:" and the code in parentheses are removed.
        QTest::newRow("last error line") << "first error: a\nscript.sh: execution error: The thing broke. (-2700)\n\n"
                                         << mail << "The thing broke.";
        // Without "execution error:" the text is cut after the first colon, so the later "error:"
        // remains.
        QTest::newRow("colon form") << "sh: 1: error: nope" << mail << "1: error: nope";
        QTest::newRow("empty") << "" << mail << "Aktion fehlgeschlagen.";
        QTest::newRow("exit status") << "exit 3" << mail << "Aktion fehlgeschlagen.";
        QTest::newRow("140 kept") << "error: " + QString(140, u'a') << mail << QString(140, u'a');
        // The ellipsis comes on top of the 140 characters kept, so a shortened message is 141
        // long.
        QTest::newRow("141 cut") << "error: " + QString(141, u'a') << mail << QString(140, u'a') + "…";
        // The "e" and its combining accent are two code units but one visible character. The
        // message has 141 units and counts as 140, so it is not cut.
        QTest::newRow("graphemes counted")
            << "error: " + QString(139, u'a') + "e\u0301" << mail << QString(139, u'a') + "e\u0301";
    }
    void scriptErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, script);
        QFETCH(QString, message);
        QCOMPARE(ScriptErrorText::humanize(text, script), message);
    }
};

// Inside the namespace the class name needs no qualifier. The moc output is included after it,
// outside the namespace, because a Q_OBJECT class declared in a .cpp file needs its meta-object
// code compiled there.
QUILLMERE_TEST_GUILESS_MAIN(TestActionTexts)
} // namespace tst_actiontexts
#include "tst_actiontexts.moc"
