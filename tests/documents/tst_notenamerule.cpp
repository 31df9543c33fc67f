/*
 * Checks which names NoteNameRule::problem accepts and which message it gives for the others. Each
 * row of names_data pairs a name with a message key, and names() runs once per row. The expected
 * text is built from the key through L10n, so the table holds no wording and a changed message
 * needs no new row.
 */
#include <QTest>

#include "documents/notenamerule.h"
#include "foundation/isolatedtext.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_notenamerule {

using namespace Qt::StringLiterals;

// The one rule for a new note's or folder's name, which the quick switcher, the vault's
// file operations and a script's MakeNote all follow.
class TestNoteNameRule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key"); // the message's key; empty: the name can be used
        const QString invalid = u"workspace.vault.invalid_name"_s;
        QTest::newRow("plain") << u"Idea"_s << QString();
        QTest::newRow("inner dots") << u"a..b"_s << QString();
        QTest::newRow("spaces around") << u"  Idea  "_s << QString();
        QTest::newRow("umlaut and emoji") << u"Über 🎉"_s << QString();
        QTest::newRow("right-to-left text") << u"שלום"_s << QString();
        QTest::newRow("empty") << QString() << u"workspace.vault.empty_name"_s;
        // Counts as empty although it holds a line break: the check for blank names comes before
        // the one for control characters.
        QTest::newRow("blank") << u" \n"_s << u"workspace.vault.empty_name"_s;
        QTest::newRow("dot") << u"."_s << invalid;
        QTest::newRow("dot dot") << u".."_s << invalid;
        QTest::newRow("hidden") << u".hidden"_s << invalid;
        QTest::newRow("slash") << u"sub/"_s << invalid;
        QTest::newRow("line break") << u"a\nb"_s << invalid;
        QTest::newRow("tab") << u"a\tb"_s << invalid;
        QTest::newRow("line separator") << u"a\u2028b"_s << invalid;
        // This row and the three below refuse invisible direction characters only. Hebrew letters,
        // which run right to left by themselves, pass in the row above.
        QTest::newRow("right-to-left override") << u"a\u202Eb"_s << invalid;
        QTest::newRow("left-to-right mark") << u"a\u200Eb"_s << invalid;
        QTest::newRow("isolate") << u"a\u2067b"_s << invalid;
        QTest::newRow("arabic letter mark") << u"a\u061Cb"_s << invalid;
        // A link could not name the note: "[[Sync regions #2]]" links to a heading.
        const QString link = u"workspace.vault.link_character_name"_s;
        QTest::newRow("number sign") << u"Sync regions #2"_s << link;
        QTest::newRow("vertical bar") << u"a|b"_s << link;
        QTest::newRow("opening bracket") << u"a[b"_s << link;
        QTest::newRow("closing bracket") << u"a]b"_s << link;
        QTest::newRow("caret") << u"a^b"_s << link;
        QTest::newRow("number sign alone") << u"#"_s << link;
        // Breaks two rules at once. The leading dot decides the message, not the number sign.
        QTest::newRow("hidden with a number sign") << u".a#b"_s << invalid;
        QTest::newRow("plus and ampersand") << u"C++ & Rust (2)!"_s << QString();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const std::optional<QString> problem = NoteNameRule::problem(name);
        if (key.isEmpty()) {
            // The optional is empty when this passes, so value_or supplies a string where a
            // dereference would not be allowed.
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        } else {
            // QVERIFY leaves the function on failure, so the dereference below needs a value and
            // has one.
            QVERIFY(problem);
            // The message for an empty name takes no argument. The others quote the name as it was
            // given, wrapped by IsolatedText.
            QCOMPARE(*problem, key.endsWith(u"empty_name"_s) ? L10n::f(key) : L10n::f(key, {IsolatedText::name(name)}));
        }
    }
};

QUILLMERE_TEST_MAIN(TestNoteNameRule)
} // namespace tst_notenamerule
#include "tst_notenamerule.moc"
