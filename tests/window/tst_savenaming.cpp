/*
 * Checks how a file name is drawn from the first heading of a note, how the file name of a
 * template is cut to a byte limit, and how front matter is put before a note that becomes a
 * template. SaveNaming is called directly with strings, so the tests open no window, write no file
 * and share no state. The two naming tests run once per row of the table that their _data slot
 * fills; the other four examine the complete text meant for the template file.
 */
#include <QTest>

#include "settings/templatedefaults.h"
#include "testregistry.h"
#include "window/savenaming.h"

namespace tst_savenaming {

// The names Save As and Save As Template propose and the template text they write.
class TestSaveNaming : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its table by name: headlineSuggestion_data fills the rows, then
    // headlineSuggestion runs once for each. Renaming one without the other cuts the test off from
    // its columns, and QFETCH fails.
    void headlineSuggestion_data();
    void headlineSuggestion();
    void templateFileName_data();
    void templateFileName();
    void templateText();
    void templateValuesStayOnTheirLine();
    void templateDefinitionWrittenUnchanged();
    void templateOfANoteWithAByteOrderMark();
};

void TestSaveNaming::headlineSuggestion_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("suggestion"); // empty: none
    // "1." holds no letter and is passed over, so the next word, "My", becomes the whole
    // suggestion; "Report" is left off.
    QTest::newRow("first word of two letters") << u"# 1. My Report\nbody"_qs << u"My"_qs;
    // The hyphen is dropped without ending the word, giving "ÜberPlan", and letters outside ASCII
    // are kept.
    QTest::newRow("letters only") << u"# Über-Plan 2024"_qs << u"ÜberPlan"_qs;
    QTest::newRow("no space after hash") << u"#tag"_qs << u"tag"_qs;
    QTest::newRow("lone hash") << u"#"_qs << QString();
    QTest::newRow("digits only") << u"## 1 2"_qs << QString();
    QTest::newRow("indented heading after text") << u"intro\n\n   ### Travel Plans"_qs << u"Travel"_qs;
    QTest::newRow("no heading") << u"just text\nmore"_qs << QString();
    // The first heading decides: "# 1" yields no letters, and the search does not go on to "#
    // Second".
    QTest::newRow("later heading not looked at") << u"# 1\n# Second"_qs << QString();
    QString late;
    for (int i = 0; i < 40; ++i)
        late += u"line\n"_qs;
    // The first 32 lines are looked at singly and the rest stays one piece. Here that piece is
    // eight times "line" and then "# Late", so it does not begin with a hash and gives nothing.
    QTest::newRow("heading past 32 lines is in the last piece") << late + u"# Late"_qs << QString();
    // The replace turns 32 x's into 32 lines "l", so the remaining piece is "# Late\nx". It begins
    // with a hash and is therefore taken as a heading.
    QTest::newRow("last piece starting with a heading")
        << QString(32, u'x').replace(u'x', u"l\n"_qs) + u"# Late\nx"_qs << u"Late"_qs;
}

void TestSaveNaming::headlineSuggestion()
{
    QFETCH(QString, content);
    QFETCH(QString, suggestion);
    // No suggestion and an empty one look the same here, since value_or turns a missing value into
    // an empty string.
    QCOMPARE(SaveNaming::filenameSuggestionFromHeadline(content).value_or(QString()), suggestion);
}

void TestSaveNaming::templateFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"Plan"_qs << u"Plan_TMPLT.md"_qs;
    QTest::newRow("already marked") << u"Plan_TMPLT"_qs << u"Plan_TMPLT.md"_qs;
    QTest::newRow("marker is case-sensitive") << u"plan_tmplt"_qs << u"plan_tmplt_TMPLT.md"_qs;
    QTest::newRow("empty") << QString() << u"_TMPLT.md"_qs;
    // Names past the 255 bytes a file name may have are cut to fit, at whole characters.
    QTest::newRow("fits exactly") << QString(246, u'a') << QString(246, u'a') + u"_TMPLT.md"_qs;
    // "_TMPLT.md" takes 9 bytes, which leaves 246 of the 255 for the title: 247 + 9 would be 256.
    QTest::newRow("one byte too long") << QString(247, u'a') << QString(246, u'a') + u"_TMPLT.md"_qs;
    QTest::newRow("250 bytes") << QString(250, u'a') << QString(246, u'a') + u"_TMPLT.md"_qs;
    // The marker already in the title is taken off before the cut; otherwise the cut would drop it
    // along with the last letters.
    QTest::newRow("marked and too long") << QString(250, u'a') + u"_TMPLT"_qs << QString(246, u'a') + u"_TMPLT.md"_qs;
    // The limit counts UTF-8 bytes, not characters: 123 letters of 2 bytes fill the 246.
    QTest::newRow("two-byte letters") << QString(200, u'\u00e9') << QString(123, u'\u00e9') + u"_TMPLT.md"_qs;
    QTest::newRow("three-byte letters") << QString(100, u'\u20ac') << QString(82, u'\u20ac') + u"_TMPLT.md"_qs;
    // 61 characters of 4 bytes make 244, and one more would make 248. Two bytes stay unused rather
    // than splitting a character, which is a surrogate pair in a QString.
    QTest::newRow("four-byte letters")
        << u"\U0001F600"_qs.repeated(70) << u"\U0001F600"_qs.repeated(61) + u"_TMPLT.md"_qs;
    // The letter takes 1 byte and its accent 2, so 82 pairs fill the 246 bytes and the last letter
    // keeps its accent.
    QTest::newRow("letters with combining marks")
        << u"e\u0301"_qs.repeated(100) << u"e\u0301"_qs.repeated(82) + u"_TMPLT.md"_qs;
}

void TestSaveNaming::templateFileName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(SaveNaming::templateFileName(title), name);
    // The name equals the result after the comparison above, so this holds the table itself to the
    // limit.
    QVERIFY(name.toUtf8().size() <= SaveNaming::maxFileNameBytes);
}

void TestSaveNaming::templateText()
{
    TemplateDefaults defaults;
    defaults.author = u"Ada"_qs;
    defaults.language = u"en"_qs;
    defaults.aiHintStyle = TemplateAIHintStyle::structured;
    const QDateTime now(QDate(2025, 1, 31), QTime(8, 15), Qt::UTC);
    // The blank lines and spaces around the body are trimmed, and one empty line separates it from
    // the front matter.
    const QString text = SaveNaming::templateFileText(u"Plan"_qs, u"\n\n  # Plan\nBody\n\n"_qs, false, defaults, now);
    QCOMPARE(text,
             u"---\n"
             "type: template\n"
             "title: Plan\n"
             "description: Converted from an existing markdown document.\n"
             "author: Ada\n"
             "date: 2025-01-31T08:15:00Z\n"
             "version: 1.0.0\n"
             "rights: All rights reserved.\n"
             "license: Proprietary\n"
             "language: en\n"
             "unit: Writing & Media\n"
             "category: Screenplay\n"
             "recommended_theme: coder\n"
             "ai_hint_style: structured\n"
             "---\n"
             "\n"
             "# Plan\nBody"_qs);
}

void TestSaveNaming::templateValuesStayOnTheirLine()
{
    TemplateDefaults defaults;
    // Unless the line break is replaced, the rest of the author's name would become a version key
    // of its own.
    defaults.author = u"Ada\nversion: 9.9.9"_qs;
    defaults.license = u"MIT\r\n---\rx\u2028y"_qs;
    const QString text =
        SaveNaming::templateFileText(u"Two\nLines"_qs, u"Body"_qs, false, defaults, QDateTime::currentDateTimeUtc());
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.value(2), u"title: Two Lines"_qs);
    QCOMPARE(lines.value(4), u"author: Ada version: 9.9.9"_qs);
    // Each kind of break becomes a single space: the pair \r\n counts once, and a lone \r and
    // U+2028 count as breaks too.
    QCOMPARE(lines.value(8), u"license: MIT --- x y"_qs);
    // Just the opening and closing fences may stand alone on a line; a third would come from the
    // license value.
    QCOMPARE(lines.count(u"---"_qs), 2);
    QCOMPARE(lines.filter(QRegularExpression(u"^version: "_qs)).size(), 1);
    // A colon stays as written.
    defaults.author = u"A: B"_qs;
    QVERIFY(SaveNaming::templateFileText(u"T"_qs, u"B"_qs, false, defaults, QDateTime::currentDateTimeUtc())
                .contains(u"\nauthor: A: B\n"_qs));
}

void TestSaveNaming::templateDefinitionWrittenUnchanged()
{
    // With the flag set to true the content comes back as it is, including the spaces around the
    // body and the final newline that are trimmed for an ordinary note.
    const QString content = u"---\ntype: template\ntitle: T\n---\n\n  body  \n"_qs;
    QCOMPARE(SaveNaming::templateFileText(u"T"_qs, content, true, TemplateDefaults{}, QDateTime::currentDateTimeUtc()),
             content);
}

void TestSaveNaming::templateOfANoteWithAByteOrderMark()
{
    // The mark stays the first character of the file: after the front matter it would
    // be an invisible character that keeps the first line from being a heading.
    const QString text = SaveNaming::templateFileText(u"T"_qs, u"\uFEFF\n# Plan\nBody\n"_qs, false, TemplateDefaults{},
                                                      QDateTime::currentDateTimeUtc());
    QVERIFY2(text.startsWith(u"\uFEFF---\ntype: template\n"_qs), qPrintable(text.left(30)));
    QVERIFY2(text.endsWith(u"---\n\n# Plan\nBody"_qs), qPrintable(text.right(30)));
    QCOMPARE(text.count(QChar(0xFEFF)), 1);
}

QUILLMERE_TEST_GUILESS_MAIN(TestSaveNaming)
} // namespace tst_savenaming
#include "tst_savenaming.moc"
