/*
 * Checks the menu shortcut table from two sides. The data-driven test looks up each id listed here
 * and compares its keys with text written out by hand, while the other tests look at the table as
 * a whole, at the one command checked for a second key, and at an id without a row. The two sides
 * depend on each other: the lookups would not notice an extra row, and the size and uniqueness
 * checks would not notice a wrong key.
 */
#include <QTest>

#include "testregistry.h"
#include "window/appmenushortcuts.h"

namespace tst_appmenushortcuts {

using namespace Qt::StringLiterals;
using namespace AppMenuShortcuts;

// The one table of menu shortcuts: 32 rows, Command as Ctrl and Option as Alt.
class TestAppMenuShortcuts : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void tableHasItsRowsInOrderOnce();
    void plusAlsoAnswersCtrlEquals();
    void unknownIdHasNoKeys();
};

void TestAppMenuShortcuts::rows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("keys"); // as Qt writes them
    const char* rows[][2] = {
        {"file.new_document", "Ctrl+N"},
        {"file.new_window", "Ctrl+Shift+N"},
        {"file.new_template", "Ctrl+Alt+N"},
        {"file.open", "Ctrl+O"},
        {"file.open_folder_as_vault", "Ctrl+Shift+O"},
        {"file.browse_templates", "Ctrl+Shift+T"},
        {"file.save", "Ctrl+S"},
        {"file.save_as", "Ctrl+Shift+S"},
        {"file.save_as_template", "Ctrl+Alt+Shift+S"},
        {"file.close_tab", "Ctrl+W"},
        {"file.close_window", "Ctrl+Shift+W"},
        {"workspace.quick_switcher", "Ctrl+K"},
        {"workspace.global_search", "Ctrl+Shift+F"},
        {"workspace.command_palette", "Ctrl+P"},
        {"actions.palette", "Ctrl+Shift+A"},
        {"actions.browse_skills", "Ctrl+Shift+K"},
        {"export.html", "Ctrl+E"},
        {"format.bold", "Ctrl+B"},
        {"format.italic", "Ctrl+I"},
        {"format.code", "Ctrl+Shift+C"},
        {"format.heading1", "Ctrl+1"},
        {"format.heading2", "Ctrl+2"},
        {"format.heading3", "Ctrl+3"},
        {"view.toggle_sidebar", "Ctrl+Alt+S"},
        {"view.toggle_inspector", "Ctrl+Alt+I"},
        {"view.text_bigger", "Ctrl++"},
        {"view.text_smaller", "Ctrl+-"},
        {"view.text_reset", "Ctrl+0"},
        {"find.find", "Ctrl+F"},
        {"find.replace", "Ctrl+Alt+F"},
        {"find.jump_to_line", "Ctrl+L"},
        {"app.settings", "Ctrl+,"},
    };
    // The id is also the name of the data row, so a failure says which command broke.
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestAppMenuShortcuts::rows()
{
    QFETCH(QString, id);
    QFETCH(QString, keys);
    const std::optional<Spec> row = spec(id);
    // Leaves the test on an empty result, before the lines below dereference it.
    QVERIFY(row);
    QCOMPARE(row->commandID, id);
    // Tests one flag, so rows that add Shift or Alt, such as Ctrl+Alt+N, pass too.
    QVERIFY(row->modifiers & command);
    QCOMPARE(keySequence(*row), QKeySequence(keys, QKeySequence::PortableText));
    // Only the first sequence is compared, because a command may answer to more than one.
    QCOMPARE(keySequences(id).first(), QKeySequence(keys, QKeySequence::PortableText));
}

void TestAppMenuShortcuts::tableHasItsRowsInOrderOnce()
{
    const QList<Spec>& table = all();
    QCOMPARE(table.size(), 32);
    QCOMPARE(table.first().commandID, u"file.new_document"_s);
    QCOMPARE(table.last().commandID, u"app.settings"_s);
    QSet<QString> ids;
    QSet<QKeySequence> keys;
    for (const Spec& row : table) {
        ids.insert(row.commandID);
        // A set drops duplicates: two rows with equal keys would leave 31 entries, not 32.
        keys.insert(keySequence(row));
        // Digits and punctuation pass as well, since only capital letters count as upper case.
        QVERIFY2(!row.key.isUpper(), qPrintable(row.commandID));
    }
    QCOMPARE(ids.size(), 32);
    // No two rows share a key with the same modifiers: Ctrl+N, Ctrl+Shift+N and
    // Ctrl+Alt+N are three different commands.
    QCOMPARE(keys.size(), 32);
    // The parentheses around Spec keep the preprocessor from splitting the braces at their commas.
    QCOMPARE(*spec(u"find.replace"_s), (Spec{u"find.replace"_s, u'f', command | option}));
    QCOMPARE(*spec(u"find.find"_s), (Spec{u"find.find"_s, u'f', command}));
    QCOMPARE(*spec(u"app.settings"_s), (Spec{u"app.settings"_s, u',', command}));
    QVERIFY(!(*spec(u"file.new_document"_s) == *spec(u"file.new_template"_s)));
}

void TestAppMenuShortcuts::plusAlsoAnswersCtrlEquals()
{
    const QList<QKeySequence> bigger = keySequences(u"view.text_bigger"_s);
    // A wrong size ends the test here, so the indexing below stays in range.
    QCOMPARE(bigger.size(), 2);
    QCOMPARE(bigger[0], QKeySequence(Qt::CTRL | Qt::Key_Plus));
    // On many keyboards plus is Shift with the equals key, so this sequence answers without Shift.
    QCOMPARE(bigger[1], QKeySequence(Qt::CTRL | Qt::Key_Equal));
    QCOMPARE(keySequences(u"view.text_smaller"_s).size(), 1);
}

void TestAppMenuShortcuts::unknownIdHasNoKeys()
{
    QCOMPARE(spec(u"file.print"_s), std::nullopt);
    QVERIFY(keySequences(u"file.print"_s).isEmpty());
}

QUILLMERE_TEST_GUILESS_MAIN(TestAppMenuShortcuts)
} // namespace tst_appmenushortcuts
#include "tst_appmenushortcuts.moc"
