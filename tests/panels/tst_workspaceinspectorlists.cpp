#include "testregistry.h"
#include "workspaceinspectorfixture.h"

namespace tst_workspaceinspectorlists {

using namespace workspaceinspectorfixture;

// A vault note's list and nested properties: lists edited as their items, the item box,
// and nested and overlong values that are shown only.
class TestWorkspaceInspectorLists : public WorkspaceInspectorTest {
    Q_OBJECT
private slots:
    void initTestCase() { WorkspaceInspectorTest::initTestCase(); }
    void listsAreEditedAsTheirItems();
    void focusedItemBoxShowsAnUndo();
    void itemBoxIsAsHighAsItsItems();
    void nestedValuesAreShownOnly();
    void valuesTooLongForAFieldAreShownCut_data();
    void valuesTooLongForAFieldAreShownCut();
    void nestedLinesAreLaidOutOncePerWidth();
};

void TestWorkspaceInspectorLists::listsAreEditedAsTheirItems()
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

void TestWorkspaceInspectorLists::focusedItemBoxShowsAnUndo()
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

void TestWorkspaceInspectorLists::itemBoxIsAsHighAsItsItems()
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

void TestWorkspaceInspectorLists::nestedValuesAreShownOnly()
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

void TestWorkspaceInspectorLists::valuesTooLongForAFieldAreShownCut_data()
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

void TestWorkspaceInspectorLists::valuesTooLongForAFieldAreShownCut()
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

void TestWorkspaceInspectorLists::nestedLinesAreLaidOutOncePerWidth()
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

QUILLMERE_TEST_MAIN(TestWorkspaceInspectorLists)
} // namespace tst_workspaceinspectorlists
#include "tst_workspaceinspectorlists.moc"
