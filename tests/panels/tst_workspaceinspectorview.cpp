#include <QTest>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "documents/frontmatter.h"
#include "panels/backlinklist.h"
#include "panels/clickablerow.h"
#include "panels/workspaceinspectorview.h"
#include "panels/wrappedlabel.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_workspaceinspectorview {

namespace {

// The owner's part in small: a note's text that takes each property the view sends, one
// undo step per change, and hands the properties back as parsed from the text.
struct NoteText {
    WorkspaceInspectorView& view;
    QString text;
    QStringList undoSteps;

    void show() { view.setProperties(Frontmatter::parsedProperties(text)); }
    void connect()
    {
        view.onUpdateProperty = [this](const DocumentProperty& property) {
            if (const auto written = Frontmatter::settingProperty(text, property); written && *written != text) {
                undoSteps << text;
                text = *written;
            }
            show();
        };
        show();
    }
    // The toolbar's Undo, as often as there were changes since the start.
    void undoAll()
    {
        if (!undoSteps.isEmpty())
            text = undoSteps.first();
        undoSteps.clear();
        show();
    }
};

} // namespace

// The properties and backlinks of a vault note: adding, editing and removing a
// property, and opening a backlink's note.
class TestWorkspaceInspectorView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addingTrimsTheKeyKeepsTheValue();
    void blankKeyDoesNothing();
    void unsafeKeysAreRefused_data();
    void unsafeKeysAreRefused();
    void editingAndRemoving();
    void editedFieldKeepsWhatIsTyped();
    void longValuesAreCutUntilEdited();
    void quotedValuesAreTypedAsRead_data();
    void quotedValuesAreTypedAsRead();
    void undoKeysGoToTheDocumentsHistory();
    void focusedFieldShowsAnUndo_data();
    void focusedFieldShowsAnUndo();
    void listsAreEditedAsTheirItems();
    void focusedItemBoxShowsAnUndo();
    void itemBoxIsAsHighAsItsItems();
    void nestedValuesAreShownOnly();
    void valuesTooLongForAFieldAreShownCut_data();
    void valuesTooLongForAFieldAreShownCut();
    void nestedLinesAreLaidOutOncePerWidth();
    void backlinksOpenTheirNote();
    void backlinkCardsWrapInTheirWidth_data();
    void backlinkCardsWrapInTheirWidth();
    void manyBacklinksAreLaidOutInBatches();
    void backlinkListGrowsAndShrinks_data();
    void backlinkListGrowsAndShrinks();

private:
    QList<DocumentProperty> m_updates;
    QStringList m_removals;
    void listen(WorkspaceInspectorView& view);
};

void TestWorkspaceInspectorView::initTestCase()
{
    TestEnvironment::isolate();
}

void TestWorkspaceInspectorView::listen(WorkspaceInspectorView& view)
{
    m_updates.clear();
    m_removals.clear();
    view.onUpdateProperty = [this](const DocumentProperty& property) { m_updates << property; };
    view.onRemoveProperty = [this](const QString& key) { m_removals << key; };
}

void TestWorkspaceInspectorView::addingTrimsTheKeyKeepsTheValue()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    QTest::keyClicks(view.draftKeyField(), u"  status \t"_qs);
    QTest::keyClicks(view.draftValueField(), u" in review "_qs);
    view.addButton()->click();
    QCOMPARE(m_updates.size(), 1);
    QCOMPARE(m_updates[0].key(), u"status"_qs);
    QCOMPARE(m_updates[0].value(), u" in review "_qs);
    QCOMPARE(m_updates[0].type(), DocumentPropertyType::text);
    QVERIFY(view.draftKeyField()->text().isEmpty());
    QVERIFY(view.draftValueField()->text().isEmpty());
    // Return in a field adds nothing.
    QTest::keyClicks(view.draftKeyField(), u"tag"_qs);
    QTest::keyClick(view.draftKeyField(), Qt::Key_Return);
    QCOMPARE(m_updates.size(), 1);
}

void TestWorkspaceInspectorView::blankKeyDoesNothing()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.draftKeyField()->setText(u"   "_qs);
    view.draftValueField()->setText(u"value"_qs);
    view.addButton()->click();
    QVERIFY(m_updates.isEmpty());
    QCOMPARE(view.draftKeyField()->text(), u"   "_qs);
    QCOMPARE(view.draftValueField()->text(), u"value"_qs);
}

void TestWorkspaceInspectorView::unsafeKeysAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("colon") << "a:b";
    QTest::newRow("fence") << "---";
    QTest::newRow("fence inside") << "x---y";
    QTest::newRow("line break") << "a\nb";
    QTest::newRow("carriage return") << "a\rb";
    QTest::newRow("list dash") << "- item";
}

void TestWorkspaceInspectorView::unsafeKeysAreRefused()
{
    QFETCH(QString, key);
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.draftKeyField()->setText(key);
    view.draftValueField()->setText(u"v"_qs);
    view.addButton()->click();
    QVERIFY(m_updates.isEmpty());
    QVERIFY(!view.keyErrorLine()->isHidden());
    QCOMPARE(view.draftValueField()->text(), u"v"_qs);
    QVERIFY(!WorkspaceInspectorView::isAcceptableKey(key));
}

void TestWorkspaceInspectorView::editingAndRemoving()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.setProperties({DocumentProperty(u"count"_qs, u"1"_qs, DocumentPropertyType::number),
                        DocumentProperty(u"title"_qs, u"Hi"_qs, DocumentPropertyType::text)});
    QLineEdit* count = view.valueField(u"count"_qs);
    QVERIFY(count);
    QCOMPARE(count->text(), u"1"_qs);
    QCOMPARE(count->placeholderText(), u"count"_qs);
    count->setFocus();
    QTest::keyClick(count, Qt::Key_End);
    QTest::keyClicks(count, u"234"_qs);
    QCOMPARE(m_updates.size(), 3);
    QCOMPARE(m_updates.last().value(), u"1234"_qs);
    QCOMPARE(m_updates.last().type(), DocumentPropertyType::number);
    view.removeButton(u"title"_qs)->click();
    QCOMPARE(m_removals, QStringList{u"title"_qs});

    view.setProperties({});
    QVERIFY(!view.valueField(u"count"_qs));
}

void TestWorkspaceInspectorView::editedFieldKeepsWhatIsTyped()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setProperties({DocumentProperty(u"title"_qs, u"Hi"_qs, DocumentPropertyType::text)});
    QLineEdit* field = view.valueField(u"title"_qs);
    view.onUpdateProperty = [&](const DocumentProperty& property) {
        // The owner writes the value and hands it back as parsed.
        view.setProperties(
            {DocumentProperty(property.key(), WorkspaceInspectorView::valueReadBack(property), property.type())});
    };
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, u" there"_qs);
    QCOMPARE(view.valueField(u"title"_qs), field);
    QCOMPARE(field->text(), u"Hi there"_qs);
    QCOMPARE(field->cursorPosition(), field->text().size());
    // A field not being edited shows the new value, from its start: a value too long
    // for the field shows its beginning, not its end.
    view.draftKeyField()->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    const QString longValue = u"Dendron is looking for good people to help us build the IDE for general knowledge"_qs;
    view.setProperties({DocumentProperty(u"title"_qs, longValue, DocumentPropertyType::text)});
    QCOMPARE(field->text(), longValue);
    QCOMPARE(field->cursorPosition(), 0);
    view.setProperties({DocumentProperty(u"title"_qs, longValue, DocumentPropertyType::text),
                        DocumentProperty(u"desc"_qs, longValue, DocumentPropertyType::text)});
    QCOMPARE(view.valueField(u"desc"_qs)->cursorPosition(), 0);
}

// A value longer than its field is drawn cut with an ellipsis while the user is not in
// it, and whole, to edit, once the keyboard is in the field; a short one is never cut.
void TestWorkspaceInspectorView::longValuesAreCutUntilEdited()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.resize(240, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString longValue = u"Dendron is looking for good people to help us build the IDE for general knowledge"_qs;
    view.setProperties({DocumentProperty(u"desc"_qs, longValue, DocumentPropertyType::text),
                        DocumentProperty(u"status"_qs, u"draft"_qs, DocumentPropertyType::text)});
    ElidingLineEdit* desc = view.valueField(u"desc"_qs);
    ElidingLineEdit* status = view.valueField(u"status"_qs);
    QTRY_VERIFY(desc->width() > 0 && desc->width() <= 240);
    const QString cut = desc->shownText();
    QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
    QVERIFY(longValue.startsWith(cut.chopped(1)));
    QVERIFY(cut.size() > 3);
    QVERIFY(desc->fontMetrics().horizontalAdvance(cut) < desc->width());
    QCOMPARE(desc->text(), longValue);
    QCOMPARE(status->shownText(), u"draft"_qs);
    QVERIFY(!status->isElided());

    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    QVERIFY(!desc->isElided());
    QCOMPARE(desc->shownText(), longValue);
    QTest::keyClick(desc, Qt::Key_End);
    QTest::keyClicks(desc, u"!"_qs);
    QCOMPARE(desc->text(), longValue + u"!"_qs);

    status->setFocus();
    QTRY_VERIFY(!desc->hasFocus());
    QVERIFY(desc->isElided());
    QVERIFY(desc->shownText().endsWith(QChar(0x2026)));
    // Wide enough again, nothing is cut.
    view.resize(2000, 600);
    QTRY_VERIFY(!desc->isElided());
    QCOMPARE(desc->shownText(), longValue + u"!"_qs);
}

void TestWorkspaceInspectorView::quotedValuesAreTypedAsRead_data()
{
    QTest::addColumn<QString>("line"); // the key's line in the note
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("replace"); // the typed text replaces the value
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("single quotes and a comment")
        << u"title: 'Learn how' # intro"_qs << u"Learn how"_qs << false << u" to"_qs
        << u"title: 'Learn how to' # intro"_qs;
    QTest::newRow("double quotes") << u"version: \"1.7\""_qs << u"1.7"_qs << false << u".1"_qs
                                   << u"version: \"1.7.1\""_qs;
    // Quoted for a moment while the blank was the last character, plain again after.
    QTest::newRow("plain through a blank") << u"title: Plan"_qs << u"Plan"_qs << false << u" B"_qs
                                           << u"title: Plan B"_qs;
    QTest::newRow("number typed into text") << u"status: draft # later"_qs << u"draft"_qs << true << u"42"_qs
                                            << u"status: \"42\" # later"_qs;
}

// A value is shown as it reads and typed into as such: the line keeps its quotes and
// comment, and quotes what would read back otherwise.
void TestWorkspaceInspectorView::quotedValuesAreTypedAsRead()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(bool, replace);
    QFETCH(QString, typed);
    QFETCH(QString, written);

    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NoteText note{view, u"---\n"_qs + line + u"\n---\nBody\n"_qs, {}};
    note.connect();
    const QString key = line.section(u':', 0, 0);
    QLineEdit* field = view.valueField(key);
    QVERIFY(field);
    QCOMPARE(field->text(), shown);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (replace)
        field->selectAll();
    else
        field->end(false);
    QTest::keyClicks(field, typed);
    QCOMPARE(note.text, u"---\n"_qs + written + u"\n---\nBody\n"_qs);
    QCOMPARE(field->text(), replace ? typed : shown + typed);
}

// Ctrl+Z and Ctrl+Shift+Z (the platform's Undo and Redo) in a value's field or an item box are handed on, and the
// field itself takes nothing back.
void TestWorkspaceInspectorView::undoKeysGoToTheDocumentsHistory()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NoteText note{view, u"---\ntitle: Hi\naliases:\n  - A\n---\n"_qs, {}};
    note.connect();
    int undos = 0;
    int redos = 0;
    view.onUndo = [&] { ++undos; };
    view.onRedo = [&] { ++redos; };
    QLineEdit* field = view.valueField(u"title"_qs);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->end(false);
    QTest::keyClicks(field, u"!"_qs);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undos, 1);
    QCOMPARE(field->text(), u"Hi!"_qs);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(redos, 1);

    QPlainTextEdit* items = view.itemsField(u"aliases"_qs);
    items->setFocus();
    QTRY_VERIFY(items->hasFocus());
    QTest::keyClick(items, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(items, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(undos, 2);
    QCOMPARE(redos, 2);
    QCOMPARE(items->toPlainText(), u"A"_qs);
}

void TestWorkspaceInspectorView::focusedFieldShowsAnUndo_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileTyping"); // the field's text: what is typed, blanks too
    QTest::addColumn<QString>("afterUndo");
    QTest::newRow("title") << u"---\ntitle: Hi\n---\nBody\n"_qs << u"title"_qs << u" there "_qs << u"Hi there "_qs
                           << u"Hi"_qs;
    QTest::newRow("number") << u"---\ncount: 1\n---\n"_qs << u"count"_qs << u".50"_qs << u"1.50"_qs << u"1"_qs;
    QTest::newRow("emptied") << u"---\nstatus: draft\n---\n"_qs << u"status"_qs << QString() << QString()
                             << u"draft"_qs;
}

void TestWorkspaceInspectorView::focusedFieldShowsAnUndo()
{
    QFETCH(QString, note);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, whileTyping);
    QFETCH(QString, afterUndo);
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NoteText owner{view, note, {}};
    owner.connect();
    QLineEdit* field = view.valueField(key);
    QVERIFY(field);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->end(false);
    if (typed.isEmpty()) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, typed);
    }
    QCOMPARE(view.valueField(key), field);
    QCOMPARE(field->text(), whileTyping);
    QVERIFY(!owner.undoSteps.isEmpty());

    // Undo from the toolbar: the field is still focused and shows the value undone to.
    owner.undoAll();
    QCOMPARE(view.valueField(key), field);
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), afterUndo);
    // Typing goes on from there.
    QTest::keyClicks(field, u"x"_qs);
    QCOMPARE(Frontmatter::parsedProperties(owner.text).first().value(), afterUndo + u"x"_qs);
}

void TestWorkspaceInspectorView::listsAreEditedAsTheirItems()
{
    using Form = DocumentProperty::Form;
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    listen(view);
    view.setProperties({DocumentProperty(u"aliases"_qs, QString(), DocumentPropertyType::text, Form::list,
                                         {u"Ada"_qs, u"\"Lovelace, A.\""_qs})});
    QVERIFY(!view.valueField(u"aliases"_qs));
    QPlainTextEdit* items = view.itemsField(u"aliases"_qs);
    QVERIFY(items);
    QCOMPARE(items->toPlainText(), u"Ada\n\"Lovelace, A.\""_qs);
    QVERIFY(view.removeButton(u"aliases"_qs));
    QVERIFY(m_updates.isEmpty());

    items->setFocus();
    QTRY_VERIFY(items->hasFocus());
    items->moveCursor(QTextCursor::End);
    // A new line alone changes no item; the item typed on it does, with each key.
    QTest::keyClick(items, Qt::Key_Return);
    QVERIFY(m_updates.isEmpty());
    QTest::keyClicks(items, u" AL"_qs);
    QCOMPARE(m_updates.size(), 2); // " " gives no item, "A" and "L" do
    const DocumentProperty sent = m_updates.last();
    QCOMPARE(sent.key(), u"aliases"_qs);
    QCOMPARE(sent.form(), Form::list);
    QCOMPARE(sent.items(), (QStringList{u"Ada"_qs, u"\"Lovelace, A.\""_qs, u"AL"_qs}));

    // While edited, the box keeps what is typed; once left, it shows the list read back.
    view.setProperties({DocumentProperty(u"aliases"_qs, QString(), DocumentPropertyType::text, Form::list,
                                         {u"Ada"_qs, u"\"Lovelace, A.\""_qs, u"AL"_qs})});
    QCOMPARE(view.itemsField(u"aliases"_qs), items);
    QCOMPARE(items->toPlainText(), u"Ada\n\"Lovelace, A.\"\n AL"_qs);
    view.draftKeyField()->setFocus();
    QTRY_VERIFY(!items->hasFocus());
    m_updates.clear();
    view.setProperties({DocumentProperty(u"aliases"_qs, u"[x]"_qs, DocumentPropertyType::list, Form::list, {u"x"_qs})});
    QCOMPARE(view.itemsField(u"aliases"_qs), items);
    QCOMPARE(items->toPlainText(), u"x"_qs);
    QVERIFY(m_updates.isEmpty());
}

void TestWorkspaceInspectorView::focusedItemBoxShowsAnUndo()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NoteText owner{view, u"---\naliases:\n  - Ada\n---\n"_qs, {}};
    owner.connect();
    QPlainTextEdit* items = view.itemsField(u"aliases"_qs);
    QVERIFY(items);
    items->setFocus();
    QTRY_VERIFY(items->hasFocus());
    items->moveCursor(QTextCursor::End);
    QTest::keyClick(items, Qt::Key_Return);
    QTest::keyClicks(items, u" Bo "_qs);
    QCOMPARE(items->toPlainText(), u"Ada\n Bo "_qs); // kept as typed
    QCOMPARE(view.properties().first().items(), (QStringList{u"Ada"_qs, u"Bo"_qs}));

    owner.undoAll();
    QCOMPARE(view.itemsField(u"aliases"_qs), items);
    QVERIFY(items->hasFocus());
    QCOMPARE(items->toPlainText(), u"Ada"_qs);
}

void TestWorkspaceInspectorView::itemBoxIsAsHighAsItsItems()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.resize(320, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto box = [&](int count) {
        QStringList items;
        for (int i = 1; i <= count; ++i)
            items << u"item %1"_qs.arg(i);
        view.setProperties({DocumentProperty(u"aliases"_qs, QString(), DocumentPropertyType::text,
                                             DocumentProperty::Form::list, items)});
        QPlainTextEdit* field = view.itemsField(u"aliases"_qs);
        QCoreApplication::processEvents();
        return field;
    };
    QPlainTextEdit* one = box(1);
    const int lineSpacing = one->fontMetrics().lineSpacing();
    QMap<int, int> heights;
    for (int count = 1; count <= WorkspaceInspectorView::maxItemLines + 2; ++count) {
        QPlainTextEdit* field = box(count);
        heights[count] = field->height();
        // Every item is in sight up to the most lines; past them the box scrolls.
        QTRY_COMPARE(field->verticalScrollBar()->maximum() > 0, count > WorkspaceInspectorView::maxItemLines);
    }
    // One item takes one line, each further item one more, up to the most.
    QVERIFY2(heights[1] < heights[2], qPrintable(u"%1 %2"_qs.arg(heights[1]).arg(heights[2])));
    for (int count = 2; count <= WorkspaceInspectorView::maxItemLines; ++count)
        QCOMPARE(heights[count] - heights[count - 1], lineSpacing);
    QCOMPARE(heights[WorkspaceInspectorView::maxItemLines + 1], heights[WorkspaceInspectorView::maxItemLines]);
    QCOMPARE(heights[WorkspaceInspectorView::maxItemLines + 2], heights[WorkspaceInspectorView::maxItemLines]);

    // An item wider than the box wraps, and the box grows by its lines: none is shown
    // cut, also once the view narrows and the item takes more lines.
    view.setProperties({DocumentProperty(
        u"aliases"_qs, QString(), DocumentPropertyType::text, DocumentProperty::Form::list,
        {u"Enterprise-onboarding-plan-with-its-own-very-long-alias-name-that-never-breaks"_qs, u"short"_qs})});
    QPlainTextEdit* wrapped = view.itemsField(u"aliases"_qs);
    for (const int width : {320, 200, 320}) {
        view.resize(width, 900);
        QTRY_VERIFY(wrapped->document()->lineCount() > 2);
        const int lines = wrapped->document()->lineCount();
        QVERIFY(lines <= WorkspaceInspectorView::maxItemLines);
        QTRY_COMPARE(wrapped->height(), heights[lines]);
        QTRY_COMPARE(wrapped->verticalScrollBar()->maximum(), 0);
    }
}

void TestWorkspaceInspectorView::nestedValuesAreShownOnly()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.setProperties({DocumentProperty(u"author"_qs, QString(), DocumentPropertyType::text,
                                         DocumentProperty::Form::nested, {u"name: Ada"_qs, u"  mail: a@b"_qs})});
    QVERIFY(!view.valueField(u"author"_qs));
    QVERIFY(!view.itemsField(u"author"_qs));
    QVERIFY(!view.removeButton(u"author"_qs));
    QVERIFY(!view.findChild<QLineEdit*>(u"value:author"_qs));
    QVERIFY(view.nestedLines(u"author"_qs));
    QCOMPARE(view.nestedLines(u"author"_qs)->text(), u"name: Ada\n  mail: a@b"_qs);
    QVERIFY(!(view.nestedLines(u"author"_qs)->textInteractionFlags() & Qt::TextEditable));
    QCOMPARE(view.nestedHint(u"author"_qs)->text(), L10n::f(u"workspace.inspector.edit_in_text"_qs));
    QVERIFY(view.nestedHint(u"author"_qs)->text() != u"workspace.inspector.edit_in_text"_qs);
    QVERIFY(m_updates.isEmpty());
    QVERIFY(m_removals.isEmpty());
}

void TestWorkspaceInspectorView::valuesTooLongForAFieldAreShownCut_data()
{
    QTest::addColumn<QString>("textBefore");
    QTest::addColumn<QString>("textAfter");
    const qsizetype longest = WorkspaceInspectorView::longestFieldValue;
    // QLineEdit keeps at most 32,767 characters: a field would cut a longer value at the
    // first edit. A value of megabytes would be laid out whole at every change.
    const QString huge = u"word "_qs.repeated(1'000'000);
    QTest::newRow("a value of 5 MB") << u"---\nsummary: %1\n---\nbody"_qs.arg(huge) << QString();
    QTest::newRow("a list item of 5 MB") << u"---\nsummary:\n  - short\n  - %1\n---\n"_qs.arg(huge) << QString();
    // The text edited past the limit and back: the row follows the value.
    QTest::newRow("growing past the limit")
        << u"---\nsummary: %1\n---\n"_qs.arg(QString(longest, u'x'))
        << u"---\nsummary: %1\n---\n"_qs.arg(QString(longest + 1, u'x'));
    QTest::newRow("shrinking below it")
        << u"---\nsummary: %1\n---\n"_qs.arg(QString(longest + 1, u'x'))
        << u"---\nsummary: %1\n---\n"_qs.arg(QString(longest, u'x'));
}

void TestWorkspaceInspectorView::valuesTooLongForAFieldAreShownCut()
{
    QFETCH(QString, textBefore);
    QFETCH(QString, textAfter);
    WorkspaceInspectorView view(TemplateColors{});
    view.resize(300, 600);
    listen(view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto check = [&view, this](const QString& text) {
        const QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
        view.setProperties(properties);
        QCoreApplication::processEvents();
        view.repaint();
        const DocumentProperty& summary = properties.first();
        const bool tooLong = WorkspaceInspectorView::editedInTextOnly(summary);
        const qsizetype longestPart = summary.form() == DocumentProperty::Form::line
            ? summary.value().size()
            : std::ranges::max(summary.items(), {}, &QString::size).size();
        QCOMPARE(tooLong, longestPart > WorkspaceInspectorView::longestFieldValue);
        if (!tooLong) {
            QVERIFY(view.valueField(u"summary"_qs));
            QCOMPARE(view.valueField(u"summary"_qs)->text(), summary.value());
            return;
        }
        QVERIFY(!view.valueField(u"summary"_qs));
        QVERIFY(!view.itemsField(u"summary"_qs));
        QLabel* lines = view.nestedLines(u"summary"_qs);
        QVERIFY(lines);
        QVERIFY(!(lines->textInteractionFlags() & Qt::TextEditable));
        QCOMPARE(view.nestedHint(u"summary"_qs)->text(), L10n::f(u"workspace.inspector.edit_long_in_text"_qs));
        QVERIFY(view.nestedHint(u"summary"_qs)->text() != u"workspace.inspector.edit_long_in_text"_qs);
        // It can still be removed; nothing was sent back cut.
        QVERIFY(view.removeButton(u"summary"_qs));
        QVERIFY(m_updates.isEmpty());
    };
    check(textBefore);
    if (!textAfter.isEmpty())
        check(textAfter);
}

void TestWorkspaceInspectorView::nestedLinesAreLaidOutOncePerWidth()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.setProperties({DocumentProperty(u"author"_qs, QString(), DocumentPropertyType::text,
                                         DocumentProperty::Form::nested,
                                         {u"name: Ada Lovelace of the Analytical Engine"_qs, u"mail: a@b"_qs})});
    auto* lines = qobject_cast<WrappedLabel*>(view.nestedLines(u"author"_qs));
    QVERIFY(lines);
    const int before = lines->layoutCount();
    // The same width asked again and again, as nested layouts do: laid out once.
    const int high = lines->heightForWidth(120);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lines->heightForWidth(120), high);
    QCOMPARE(lines->layoutCount(), before + 1);
    const QStringList narrow = lines->shownLines(120);
    QVERIFY(narrow.size() >= 3);
    QCOMPARE(lines->layoutCount(), before + 1);
    // Another width is laid out once, and the first is still known.
    const QStringList wide = lines->shownLines(2000);
    QCOMPARE(wide, (QStringList{u"name: Ada Lovelace of the Analytical Engine"_qs, u"mail: a@b"_qs}));
    QCOMPARE(lines->shownLines(120), narrow);
    QCOMPARE(lines->layoutCount(), before + 2);
    // A new text, and a new font, are laid out anew: the lines kept were of the old.
    lines->setText(u"short"_qs);
    QCOMPARE(lines->shownLines(120), QStringList{u"short"_qs});
    QCOMPARE(lines->heightForWidth(120), lines->fontMetrics().lineSpacing());
    lines->setText(u"name: Ada Lovelace of the Analytical Engine\nmail: a@b"_qs);
    QCOMPARE(lines->shownLines(120), narrow);
    QFont larger = lines->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    lines->setFont(larger);
    QVERIFY(lines->shownLines(120).size() > narrow.size());
    QVERIFY(lines->heightForWidth(120) > high);
}

void TestWorkspaceInspectorView::backlinksOpenTheirNote()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.resize(300, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.noBacklinksLine()->isHidden());
    QVERIFY(view.backlinkList()->isHidden());
    BacklinkItem first{u"a-1"_qs, {u"a"_qs, u"Alpha"_qs, u"alpha.md"_qs, u"/v/alpha.md"_qs}, u"see [[Here]]"_qs, {}};
    BacklinkItem second{u"b-1"_qs, {u"b"_qs, u"Beta"_qs, u"b/beta.md"_qs, u"/v/b/beta.md"_qs}, u"[[Here]]"_qs, {}};
    view.setBacklinks({first, second});
    QVERIFY(view.noBacklinksLine()->isHidden());
    BacklinkList* list = view.backlinkList();
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->backlinks(), (QList<BacklinkItem>{first, second}));
    QCOMPARE(list->titleLinesOf(0), QStringList{u"Alpha"_qs});
    QCOMPARE(list->previewLinesOf(1), QStringList{u"[[Here]]"_qs});
    QList<BacklinkItem> opened;
    view.onOpenBacklink = [&](const BacklinkItem& item) { opened << item; };
    QTRY_VERIFY(list->width() > 10);
    // A card's empty space takes the click; the space between cards does not.
    const QRect card = list->cardRect(1);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(card.right() - 3, card.top() + 3));
    QCOMPARE(opened, QList<BacklinkItem>{second});
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(card.right() - 3, card.top() - BacklinkList::gap / 2));
    QCOMPARE(opened.size(), 1);
    // Pressed on one card and released on another: no click.
    QTest::mousePress(list, Qt::LeftButton, {}, list->cardRect(0).center());
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->cardRect(1).center());
    QCOMPARE(opened.size(), 1);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cardRect(0).center());
    QCOMPARE(opened, (QList<BacklinkItem>{second, first}));

    // No backlinks any more: the line that says so instead of the list.
    view.setBacklinks({});
    QVERIFY(!view.noBacklinksLine()->isHidden());
    QVERIFY(list->isHidden());
    QCOMPARE(list->count(), 0);
}

void TestWorkspaceInspectorView::backlinkCardsWrapInTheirWidth_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("width");
    // The lines expected (-1: more than one, wrapped) and whether the last is cut.
    QTest::addColumn<int>("titleLines");
    QTest::addColumn<bool>("titleCut");
    QTest::addColumn<int>("previewLines");
    QTest::addColumn<bool>("previewCut");
    const QString sentence = u"We agreed on [[Topic]] and the plan for the quarter."_qs;
    const QString paragraph = (u"The review of [[Topic]] went on for an hour, "_qs).repeated(12);
    QTest::newRow("short") << u"Alpha"_qs << u"see [[Topic]]"_qs << 300 << 1 << false << 1 << false;
    QTest::newRow("a sentence in a wide column") << u"Meeting notes"_qs << sentence << 1200 << 1 << false << 1
                                                 << false;
    QTest::newRow("a sentence in a narrow column") << u"Notes"_qs << sentence << 120 << 1 << false << 2
                                                   << true;
    QTest::newRow("a paragraph of a preview") << u"Review"_qs << paragraph << 300 << 1 << false << 2 << true;
    QTest::newRow("a title of words") << u"Minutes of the quarterly review board with every member present"_qs
                                      << paragraph << 200 << -1 << false << 2 << true;
    QTest::newRow("a title of one long word")
        << u"Weekly-status-report-of-the-customer-success-team-for-the-enterprise-accounts"_qs << paragraph << 200
        << -1 << false << 2 << true;
    QTest::newRow("a title past eight lines") << (u"word "_qs).repeated(200).trimmed() << paragraph << 200 << 8
                                              << true << 2 << true;
    QTest::newRow("no preview") << u"Alpha"_qs << QString() << 300 << 1 << false << 0 << false;
    QTest::newRow("right to left, emoji and combining marks")
        << u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \U0001F469\u200D\U0001F4BB e\u0301te\u0301"_qs
        << u"\u0645\u0631\u062D\u0628\u0627 [[Topic]] \U0001F44D\U0001F3FD"_qs << 300 << 1 << false << 1 << false;
}

// Each card draws its title and preview inside the list's width, on at most eight and
// two lines, the last cut with an ellipsis only when the text goes on; cards follow one
// another a gap, a divider and a gap apart, each as high as its lines.
void TestWorkspaceInspectorView::backlinkCardsWrapInTheirWidth()
{
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(int, width);
    QFETCH(int, titleLines);
    QFETCH(bool, titleCut);
    QFETCH(int, previewLines);
    QFETCH(bool, previewCut);
    TemplateColors colors;
    colors.text = u"#202020"_qs;
    colors.background = u"#FFFFFF"_qs;
    WorkspaceInspectorView view(colors);
    view.resize(width + 24, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const BacklinkItem other{u"o-1"_qs, {u"o"_qs, u"Other"_qs, u"o.md"_qs, u"/v/o.md"_qs}, u"[[Topic]]"_qs, {}};
    const BacklinkItem item{u"t-1"_qs, {u"t"_qs, title, u"t.md"_qs, u"/v/t.md"_qs}, preview, {}};
    view.setBacklinks({other, item, other});
    BacklinkList* list = view.backlinkList();
    QTRY_COMPARE(list->width(), width);
    QTRY_COMPARE(list->laidOutCount(), 3);

    const auto check = [&](const QStringList& lines, const QString& text, const QFont& font, int expected,
                           bool cut, int most) {
        if (expected >= 0)
            QCOMPARE(lines.size(), expected);
        else
            QVERIFY2(lines.size() > 1 && lines.size() <= most, qPrintable(lines.join(u'|')));
        const QFontMetrics metrics(font);
        // The blank a line breaks at takes no room.
        for (QString line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        }
        // The lines give the text in order, without its blanks at the breaks; a cut text's
        // last line ends in an ellipsis.
        QString joined = lines.join(QString());
        QCOMPARE(joined.endsWith(QChar(0x2026)), cut);
        if (cut)
            joined.chop(1);
        QString whole = text;
        whole.remove(u' ');
        joined.remove(u' ');
        if (cut)
            QVERIFY2(whole.startsWith(joined) && joined.size() < whole.size(), qPrintable(joined));
        else
            QCOMPARE(joined, whole);
    };
    const QStringList titleShown = list->titleLinesOf(1);
    const QStringList previewShown = list->previewLinesOf(1);
    check(titleShown, title, list->titleFont(), titleLines, titleCut, BacklinkList::titleLines);
    if (QTest::currentTestFailed())
        return;
    check(previewShown, preview, list->previewFont(), previewLines, previewCut, BacklinkList::previewLines);
    if (QTest::currentTestFailed())
        return;

    // Heights: a line of each at least.
    const int titleHeight = QFontMetrics(list->titleFont()).lineSpacing();
    const int previewHeight = QFontMetrics(list->previewFont()).lineSpacing();
    const auto heightOf = [&](qsizetype titleCount, qsizetype previewCount) {
        return int(std::max<qsizetype>(1, titleCount)) * titleHeight + BacklinkList::titleGap
            + int(std::max<qsizetype>(1, previewCount)) * previewHeight;
    };
    QCOMPARE(list->cardRect(1).height(), heightOf(titleShown.size(), previewShown.size()));
    QCOMPARE(list->cardRect(0).height(), heightOf(1, 1));
    QCOMPARE(list->cardRect(0).top(), 0);
    for (int i = 1; i < 3; ++i)
        QCOMPARE(list->cardRect(i).top(), list->cardRect(i - 1).bottom() + 1 + 2 * BacklinkList::gap + 1);
    QCOMPARE(list->cardRect(1).width(), width);
    // The last card's divider closes the list.
    QCOMPARE(list->heightForWidth(width), list->cardRect(2).bottom() + 1 + BacklinkList::gap + 1);
    // Drawn: the title's first line in its colour somewhere in the card's first line.
    QImage image(list->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    list->render(&image);
    const QRect firstLine(0, list->cardRect(1).top(), width, titleHeight);
    bool inked = false;
    for (int y = firstLine.top(); y <= firstLine.bottom() && !inked; ++y)
        for (int x = 0; x < width && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(inked);
}

// A note of hundreds of backlinks: the cards are laid out a batch at a time, those in
// sight first, the event loop answering in between; each card's texts are laid out once
// per width, whatever the layouts ask, and the last card opens its note.
void TestWorkspaceInspectorView::manyBacklinksAreLaidOutInBatches()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new WorkspaceInspectorView(TemplateColors{});
    area.setWidget(view);
    area.resize(320, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QList<BacklinkItem> items;
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        const QString name = u"Note %1"_qs.arg(i) + (i % 7 == 0 ? u" with a name long enough to wrap in the column"_qs
                                                                : QString());
        items.append(BacklinkItem{name + u"-1"_qs,
                                  {name, name, name + u".md"_qs, u"/v/"_qs + name + u".md"_qs},
                                  u"Line %1 that links to [[Topic]] among other words"_qs.arg(i),
                                  {}});
    }
    BacklinkList* list = view->backlinkList();
    QList<BacklinkItem> opened;
    view->onOpenBacklink = [&](const BacklinkItem& item) { opened << item; };
    view->setBacklinks(items);
    // The first batch is laid out at once: the cards in sight are right when first drawn.
    const qsizetype first = list->laidOutCount();
    QVERIFY(first > 0);
    QVERIFY(first <= 2 * BacklinkList::batchSize);
    qsizetype seenByTimer = -1;
    QTimer::singleShot(0, &area, [&] { seenByTimer = list->laidOutCount(); });
    QTRY_VERIFY(seenByTimer >= 0);
    QVERIFY2(seenByTimer < count, qPrintable(QString::number(seenByTimer)));
    QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
    QTRY_COMPARE(list->height(), list->cardRect(count - 1).bottom() + 1 + BacklinkList::gap + 1);

    // Every card's two texts once at this width, however often heights are asked and
    // the cards drawn.
    const qsizetype layouts = list->textLayoutCount();
    QVERIFY(layouts <= 2 * qsizetype(count) * 2);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->heightForWidth(list->width()), list->height());
        list->updateGeometry();
        view->layout()->invalidate();
        view->layout()->activate();
        QCoreApplication::processEvents();
        list->repaint();
    }
    QCOMPARE(list->textLayoutCount(), layouts);
    // A new width lays each out once more.
    area.resize(260, 600);
    QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
    QTRY_VERIFY(list->width() < 320 - 24);
    QTRY_COMPARE(list->textLayoutCount(), layouts + 2 * count);
    QCOMPARE(list->textLayoutCount(), layouts + 2 * count);

    // The last card, scrolled into sight, opens its note.
    const QRect last = list->cardRect(count - 1);
    const QPoint inView = list->mapTo(view, last.center());
    area.ensureVisible(inView.x(), inView.y(), 0, last.height());
    QVERIFY(!list->visibleRegion().intersected(last).isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, last.center());
    QCOMPARE(opened, QList<BacklinkItem>{items.last()});
}

void TestWorkspaceInspectorView::backlinkListGrowsAndShrinks_data()
{
    QTest::addColumn<QList<int>>("counts");
    // The list on its own, shown while it has no cards; else in the inspector, which
    // hides it while there are none.
    QTest::addColumn<bool>("alone");
    QTest::newRow("3, 200, 0, 5 in the inspector") << QList<int>{3, 200, 0, 5} << false;
    QTest::newRow("200, 3, 200 in the inspector") << QList<int>{200, 3, 200} << false;
    QTest::newRow("shown empty, then 5") << QList<int>{0, 5} << true;
    QTest::newRow("shown empty, then 200, then 3, then none") << QList<int>{0, 200, 3, 0} << true;
}

// The same list given more cards, fewer, none and some again: every card in its place,
// one after the other, the list as high as they are, and the last one opening its note.
void TestWorkspaceInspectorView::backlinkListGrowsAndShrinks()
{
    QFETCH(QList<int>, counts);
    QFETCH(bool, alone);
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WorkspaceInspectorView* view = nullptr;
    BacklinkList* list = nullptr;
    if (alone) {
        list = new BacklinkList(TemplateColors{});
        area.setWidget(list);
    } else {
        view = new WorkspaceInspectorView(TemplateColors{});
        area.setWidget(view);
        list = view->backlinkList();
    }
    QList<BacklinkItem> opened;
    const auto onOpen = [&](const BacklinkItem& item) { opened << item; };
    if (view)
        view->onOpenBacklink = onOpen;
    else
        list->onOpen = onOpen;
    area.resize(320, 500);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Short titles and previews: one line each.
    const int cardHeight = QFontMetrics(list->titleFont()).lineSpacing() + BacklinkList::titleGap
        + QFontMetrics(list->previewFont()).lineSpacing();
    const int pitch = cardHeight + 2 * BacklinkList::gap + 1;
    for (const int count : counts) {
        QList<BacklinkItem> items;
        for (int i = 0; i < count; ++i)
            items.append(BacklinkItem{u"n%1-1"_qs.arg(i),
                                      {u"n%1"_qs.arg(i), u"Note %1"_qs.arg(i), u"n%1.md"_qs.arg(i),
                                       u"/v/n%1.md"_qs.arg(i)},
                                      u"see [[Topic]] %1"_qs.arg(i),
                                      {}});
        if (view)
            view->setBacklinks(items);
        else
            list->setBacklinks(items);
        QCOMPARE(list->count(), qsizetype(count));
        if (view)
            QCOMPARE(list->isHidden(), count == 0);
        if (count == 0) {
            QCOMPARE(list->cardAt(QPoint(10, 10)), qsizetype(-1));
            QCOMPARE(list->cardRect(0), QRect());
            if (alone)
                QTRY_COMPARE(list->height(), area.viewport()->height());
            continue;
        }
        QTRY_COMPARE(list->laidOutCount(), qsizetype(count));
        QTRY_COMPARE(list->height(), std::max(count * pitch - BacklinkList::gap, alone ? area.viewport()->height() : 0));
        QCOMPARE(list->heightForWidth(list->width()), count * pitch - BacklinkList::gap);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(list->cardRect(i), QRect(0, i * pitch, list->width(), cardHeight));
            QCOMPARE(list->titleLinesOf(i), QStringList{u"Note %1"_qs.arg(i)});
            QCOMPARE(list->cardAt(QPoint(5, i * pitch + 2)), qsizetype(i));
        }
        QCOMPARE(list->cardRect(count), QRect());
        // Drawn whole, every card.
        QImage image(list->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        list->render(&image);
        // The last card, scrolled into sight, opens its note.
        opened.clear();
        const QRect last = list->cardRect(count - 1);
        area.ensureVisible(0, list->mapTo(area.widget(), last.center()).y(), 0, last.height());
        QVERIFY(!list->visibleRegion().intersected(last).isEmpty());
        QTest::mouseClick(list, Qt::LeftButton, {}, last.center());
        QCOMPARE(opened, QList<BacklinkItem>{items.last()});
    }
}

QUILLMERE_TEST_MAIN(TestWorkspaceInspectorView)
} // namespace tst_workspaceinspectorview
#include "tst_workspaceinspectorview.moc"
