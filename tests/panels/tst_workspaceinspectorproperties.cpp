/*
 * Drives the property fields of a WorkspaceInspectorView with simulated keys and clicks and checks
 * what comes out through its callbacks. Some tests only record what is sent, with listen() filling
 * m_updates and m_removals. Others play the owner: they write the change and hand the properties
 * back with setProperties(), either in a small lambda or through a NoteText, which keeps a whole
 * note and its undo steps. That round trip runs while the field is still handling a key, so much
 * of what is checked is that the field, its text and its cursor survive it. Tests that wait for
 * focus show the window first.
 */
#include "testregistry.h"
#include "workspaceinspectorfixture.h"

namespace tst_workspaceinspectorproperties {

using namespace workspaceinspectorfixture;

// A vault note's properties as fields: adding, editing and removing a property, keys that
// are refused, values cut and typed as read, and undo in a field.
class TestWorkspaceInspectorProperties : public WorkspaceInspectorTest {
    Q_OBJECT
private slots:
    // Qt Test runs a private slot of this name once before the first test function. The class name
    // in the call is needed: without it the slot would call itself.
    void initTestCase() { WorkspaceInspectorTest::initTestCase(); }
    void addingTrimsTheKeyKeepsTheValue();
    void blankKeyDoesNothing();
    // Qt Test calls a slot ending in _data before its namesake, then runs the namesake once per
    // row, so the two names must change together.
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
};

void TestWorkspaceInspectorProperties::addingTrimsTheKeyKeepsTheValue()
{
    // The braces matter: with TemplateColors() this line would declare a function named view
    // instead of an object.
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    QTest::keyClicks(view.draftKeyField(), u"  status \t"_qs);
    QTest::keyClicks(view.draftValueField(), u" in review "_qs);
    view.addButton()->click();
    // Exactly one update after all those keys and one click: typing in the draft fields sends
    // nothing by itself. QCOMPARE leaves the function on a mismatch, so the m_updates[0] below is
    // in range.
    QCOMPARE(m_updates.size(), 1);
    QCOMPARE(m_updates[0].key(), u"status"_qs);
    QCOMPARE(m_updates[0].value(), u" in review "_qs);
    QCOMPARE(m_updates[0].type(), DocumentPropertyType::text);
    QVERIFY(view.draftKeyField()->text().isEmpty());
    QVERIFY(view.draftValueField()->text().isEmpty());
    // Return in a field adds nothing.
    QTest::keyClicks(view.draftKeyField(), u"tag"_qs);
    // The key field holds a key that is not blank, so a count still at 1 is down to Return and not
    // to the blank key rule.
    QTest::keyClick(view.draftKeyField(), Qt::Key_Return);
    QCOMPARE(m_updates.size(), 1);
}

void TestWorkspaceInspectorProperties::blankKeyDoesNothing()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.draftKeyField()->setText(u"   "_qs);
    view.draftValueField()->setText(u"value"_qs);
    view.addButton()->click();
    QVERIFY(m_updates.isEmpty());
    // The draft stays as it was, blanks included, so the user loses nothing by the click. Only an
    // accepted property empties the two fields.
    QCOMPARE(view.draftKeyField()->text(), u"   "_qs);
    QCOMPARE(view.draftValueField()->text(), u"value"_qs);
}

// Each key would break a "key: value" line between --- fences: a colon ends the key early, a fence
// could close the block, a line break starts another line, and a leading dash and blank reads as a
// list entry.
void TestWorkspaceInspectorProperties::unsafeKeysAreRefused_data()
{
    // The column's name and type must match the QFETCH in the test. The plain literals below are
    // stored as QString by Qt Test's overload for const char*.
    QTest::addColumn<QString>("key");
    QTest::newRow("colon") << "a:b";
    QTest::newRow("fence") << "---";
    QTest::newRow("fence inside") << "x---y";
    QTest::newRow("line break") << "a\nb";
    QTest::newRow("carriage return") << "a\rb";
    QTest::newRow("list dash") << "- item";
}

void TestWorkspaceInspectorProperties::unsafeKeysAreRefused()
{
    QFETCH(QString, key);
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.draftKeyField()->setText(key);
    view.draftValueField()->setText(u"v"_qs);
    view.addButton()->click();
    QVERIFY(m_updates.isEmpty());
    // The view is never shown here, so isVisible() would be false whatever the view did.
    // isHidden() tells the state of the line itself.
    QVERIFY(!view.keyErrorLine()->isHidden());
    QCOMPARE(view.draftValueField()->text(), u"v"_qs);
    // The static check has to agree with what the button just did.
    QVERIFY(!WorkspaceInspectorView::isAcceptableKey(key));
}

void TestWorkspaceInspectorProperties::editingAndRemoving()
{
    WorkspaceInspectorView view(TemplateColors{});
    listen(view);
    view.setProperties({DocumentProperty(u"count"_qs, u"1"_qs, DocumentPropertyType::number),
                        DocumentProperty(u"title"_qs, u"Hi"_qs, DocumentPropertyType::text)});
    QLineEdit* count = view.valueField(u"count"_qs);
    QVERIFY(count);
    QCOMPARE(count->text(), u"1"_qs);
    QCOMPARE(count->placeholderText(), u"count"_qs);
    // The window is not shown, so the keys below arrive because QTest sends them straight to this
    // widget, not because it has the keyboard.
    count->setFocus();
    QTest::keyClick(count, Qt::Key_End);
    QTest::keyClicks(count, u"234"_qs);
    // One update per key, with 12, 123 and 1234. The count also shows that filling the fields in
    // setProperties() and moving the cursor with End send nothing, since listen() was already in
    // place.
    QCOMPARE(m_updates.size(), 3);
    QCOMPARE(m_updates.last().value(), u"1234"_qs);
    QCOMPARE(m_updates.last().type(), DocumentPropertyType::number);
    view.removeButton(u"title"_qs)->click();
    QCOMPARE(m_removals, QStringList{u"title"_qs});

    view.setProperties({});
    // The row goes with its property, and a key without a row gives null. The field is looked up
    // anew because count may no longer point to a live widget.
    QVERIFY(!view.valueField(u"count"_qs));
}

void TestWorkspaceInspectorProperties::editedFieldKeepsWhatIsTyped()
{
    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    // A field in a window that was never shown does not report focus, so the view has to be on
    // screen before the waits on hasFocus() below.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setProperties({DocumentProperty(u"title"_qs, u"Hi"_qs, DocumentPropertyType::text)});
    QLineEdit* field = view.valueField(u"title"_qs);
    // This runs inside the field's own key handling. The view must therefore update the existing
    // field: replacing it here would take away the widget whose event is still being processed.
    view.onUpdateProperty = [&](const DocumentProperty& property) {
        // The owner writes the value and hands it back as parsed.
        view.setProperties(
            {DocumentProperty(property.key(), WorkspaceInspectorView::valueReadBack(property), property.type())});
    };
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_End);
    // The first key leaves "Hi " with the blank last. A field refilled with a trimmed value at
    // that moment would end up as "Hithere".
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
    // QLineEdit::setText() leaves the cursor at the end, so 0 here means the view moved it back.
    QCOMPARE(field->cursorPosition(), 0);
    // The added key gets a new field, which must start at the beginning just like one that is
    // refilled.
    view.setProperties({DocumentProperty(u"title"_qs, longValue, DocumentPropertyType::text),
                        DocumentProperty(u"desc"_qs, longValue, DocumentPropertyType::text)});
    QCOMPARE(view.valueField(u"desc"_qs)->cursorPosition(), 0);
}

// A value longer than its field is drawn cut with an ellipsis while the user is not in
// it, and whole, to edit, once the keyboard is in the field; a short one is never cut.
void TestWorkspaceInspectorProperties::longValuesAreCutUntilEdited()
{
    WorkspaceInspectorView view(TemplateColors{});
    // Narrow enough that the value of 81 characters cannot fit, while "draft" still does.
    view.resize(240, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString longValue = u"Dendron is looking for good people to help us build the IDE for general knowledge"_qs;
    view.setProperties({DocumentProperty(u"desc"_qs, longValue, DocumentPropertyType::text),
                        DocumentProperty(u"status"_qs, u"draft"_qs, DocumentPropertyType::text)});
    ElidingLineEdit* desc = view.valueField(u"desc"_qs);
    ElidingLineEdit* status = view.valueField(u"status"_qs);
    // Where the text is cut depends on the width the layout gives the field, so wait for that
    // before reading it.
    QTRY_VERIFY(desc->width() > 0 && desc->width() <= 240);
    const QString cut = desc->shownText();
    QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
    QVERIFY(longValue.startsWith(cut.chopped(1)));
    // At least three characters of the value stand before the ellipsis, so a field showing little
    // but the ellipsis fails.
    QVERIFY(cut.size() > 3);
    QVERIFY(desc->fontMetrics().horizontalAdvance(cut) < desc->width());
    // The cut is in the drawing only: text() stays whole, so an edit starts from the full value.
    QCOMPARE(desc->text(), longValue);
    QCOMPARE(status->shownText(), u"draft"_qs);
    QVERIFY(!status->isElided());

    desc->setFocus();
    QTRY_VERIFY(desc->hasFocus());
    QVERIFY(!desc->isElided());
    QCOMPARE(desc->shownText(), longValue);
    QTest::keyClick(desc, Qt::Key_End);
    // This test sets no onUpdateProperty, so typing has to work without one.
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

void TestWorkspaceInspectorProperties::quotedValuesAreTypedAsRead_data()
{
    QTest::addColumn<QString>("line"); // the key's line in the note
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("replace"); // the typed text replaces the value
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    // Typed text lands before the closing quote: 'Learn how' plus " to" gives 'Learn how to', and
    // the comment after it stays.
    QTest::newRow("single quotes and a comment")
        << u"title: 'Learn how' # intro"_qs << u"Learn how"_qs << false << u" to"_qs
        << u"title: 'Learn how to' # intro"_qs;
    QTest::newRow("double quotes") << u"version: \"1.7\""_qs << u"1.7"_qs << false << u".1"_qs
                                   << u"version: \"1.7.1\""_qs;
    // Quoted for a moment while the blank was the last character, plain again after.
    QTest::newRow("plain through a blank") << u"title: Plan"_qs << u"Plan"_qs << false << u" B"_qs
                                           << u"title: Plan B"_qs;
    // Replacing the selection gives 4, then 42. Unquoted, either would read back as a number
    // although the property is text, so the line gains quotes.
    QTest::newRow("number typed into text") << u"status: draft # later"_qs << u"draft"_qs << true << u"42"_qs
                                            << u"status: \"42\" # later"_qs;
}

// A value is shown as it reads and typed into as such: the line keeps its quotes and
// comment, and quotes what would read back otherwise.
void TestWorkspaceInspectorProperties::quotedValuesAreTypedAsRead()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(bool, replace);
    QFETCH(QString, typed);
    QFETCH(QString, written);

    WorkspaceInspectorView view(TemplateColors{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The line is set between fences with a body after it, so the comparison at the end also
    // catches a change to the rest of the note.
    NoteText note{view, u"---\n"_qs + line + u"\n---\nBody\n"_qs, {}};
    // The fields exist only once the note has handed over its properties, so this comes before the
    // lookup.
    note.connect();
    const QString key = line.section(u':', 0, 0);
    QLineEdit* field = view.valueField(key);
    QVERIFY(field);
    QCOMPARE(field->text(), shown);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // The cursor is placed explicitly because a field is filled with it at the start: typed there,
    // " to" would come before "Learn how".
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
void TestWorkspaceInspectorProperties::undoKeysGoToTheDocumentsHistory()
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
    // onUndo only counts here and changes no text. Had the field used its own history too, it
    // would show "Hi" again.
    QCOMPARE(field->text(), u"Hi!"_qs);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(redos, 1);

    QPlainTextEdit* items = view.itemsField(u"aliases"_qs);
    items->setFocus();
    QTRY_VERIFY(items->hasFocus());
    // The item box is a QPlainTextEdit, which has an undo history of its own and must likewise
    // pass the keys on. Each counter goes from 1 to 2.
    QTest::keyClick(items, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(items, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(undos, 2);
    QCOMPARE(redos, 2);
    QCOMPARE(items->toPlainText(), u"A"_qs);
}

void TestWorkspaceInspectorProperties::focusedFieldShowsAnUndo_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileTyping"); // the field's text: what is typed, blanks too
    QTest::addColumn<QString>("afterUndo");
    // The typed text ends in a blank, which must stay in the field even where the value reads back
    // differently.
    QTest::newRow("title") << u"---\ntitle: Hi\n---\nBody\n"_qs << u"title"_qs << u" there "_qs << u"Hi there "_qs
                           << u"Hi"_qs;
    // "1.50" must stay as typed and not turn into 1.5 while the user is in the field.
    QTest::newRow("number") << u"---\ncount: 1\n---\n"_qs << u"count"_qs << u".50"_qs << u"1.50"_qs << u"1"_qs;
    // An empty typed column stands for clearing the field, as the branch in the test does it.
    QTest::newRow("emptied") << u"---\nstatus: draft\n---\n"_qs << u"status"_qs << QString() << QString()
                             << u"draft"_qs;
}

void TestWorkspaceInspectorProperties::focusedFieldShowsAnUndo()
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
    // Without a recorded step there would be nothing to go back to, and the checks after the undo
    // would prove little.
    QVERIFY(!owner.undoSteps.isEmpty());

    // Undo from the toolbar: the field is still focused and shows the value undone to.
    owner.undoAll();
    // The other half of the rule for a focused field: its own edit handed back leaves it alone,
    // but a value changed from outside replaces its text, in the same widget and without taking
    // the focus.
    QCOMPARE(view.valueField(key), field);
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), afterUndo);
    // Typing goes on from there.
    QTest::keyClicks(field, u"x"_qs);
    // Read from the note's text, so the key reached the owner and not just the field. Each note
    // has a single property, hence first(). The x must land at the end, as in "Hix", so the undo
    // has to leave the cursor there.
    QCOMPARE(Frontmatter::parsedProperties(owner.text).first().value(), afterUndo + u"x"_qs);
}

QUILLMERE_TEST_MAIN(TestWorkspaceInspectorProperties)
} // namespace tst_workspaceinspectorproperties
#include "tst_workspaceinspectorproperties.moc"
