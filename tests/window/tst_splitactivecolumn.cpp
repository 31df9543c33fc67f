/*
 * Opens a split window with two documents that differ in words, links, properties and backlinks,
 * then switches the active column and checks that the surrounding parts follow. The model's
 * document stays the left one and ContentView's secondary document is the right one;
 * SplitViewController::activate changes which of them the status strip, find button and inspector
 * describe. Counts and inspector inputs are refreshed with a delay, so the helpers call refreshNow
 * before reading, while checks of the delayed path read the widgets with QTRY_COMPARE. Edits are
 * checked on both sides: the active document changes and the other keeps its text.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/jsonlinter.h"
#include "editor/texteditview.h"
#include "panels/backlinklist.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/activecolumnstatus.h"
#include "window/editorstatusstrip.h"
#include "window/inspectorwiring.h"
#include "window/jumptolinesheet.h"
#include "window/splitviewcontroller.h"
#include "window/toolbarsecondtier.h"
#include "window/windowtoolbar.h"
#include "windowfixture.h"

namespace tst_splitactivecolumn {

// With the split editor shown, what the window says about "the document" (the status
// bar, the find button, the whole inspector) describes the active column's document,
// and the inspector's property edits go into that document.
class TestSplitActiveColumn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void statusBarFollowsTheActiveColumn();
    void jsonCheckFollowsTheActiveColumn();
    void jumpToLineGoesToTheActiveColumn();
    void findButtonFollowsTheActiveColumn();
    void inspectorFollowsTheActiveColumn();
    void propertyEditsGoToTheDocumentShown();

private:
    // Note A (a property, two links, linked from C) on the left and note B (another
    // property, no link, linked from A) on the right; the left column is active.
    void openSplit(Window& w);
    // This stays the left document even while the right column is active, so left() and right() do
    // not swap on activation.
    std::shared_ptr<MarkdownDocument> left(Window& w) const { return w.model()->document(); }
    std::shared_ptr<MarkdownDocument> right(Window& w) const { return w.content()->secondaryDocument(); }
    // The status bar as it stands once its counts are fresh.
    static QString tokens(Window& w);
    static QString links(Window& w);
    // Refreshes the inspector and returns a copy of its inputs. Some tests call it just for the
    // refresh.
    static InspectorPanelInputs inspector(Window& w);

    // Shared by the tests of this class; openSplit writes its three notes again each time, so
    // their text is the same at every start.
    QTemporaryDir m_dir;
};

void TestSplitActiveColumn::initTestCase()
{
    TestEnvironment::isolate();
}

void TestSplitActiveColumn::init()
{
    // openSplit toggles the split, so it has to start switched off; the inspector has to be shown
    // because the tests work with its fields.
    AppSettings::shared().setSplitViewActive(false);
    AppSettings::shared().setIsSidebarVisible(false);
    AppSettings::shared().setIsInspectorVisible(true);
}

void TestSplitActiveColumn::openSplit(Window& w)
{
    // Writes the file first and then describes it. For A this gives the id "path:A.md", the title
    // "A", the name "A.md" and the full path.
    const auto note = [this](const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name + u".md"_qs);
        TestFiles::writeFile(path, text);
        return VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path};
    };
    // The links run A to B and C to A, so A has the backlink C and B has the backlink A. Elsewhere
    // names no note in this list, yet it counts among the two links of A.
    const QList<VaultNoteRef> notes = {
        note(u"A"_qs, "---\nstatus: draft\n---\n# A\n\nSee [[B]] and [[Elsewhere]].\n"),
        note(u"B"_qs, "---\nowner: bea\n---\n# B\n\nOne two three four five six seven eight nine ten.\n"),
        note(u"C"_qs, "# C\n\nBack to [[A]].\n"),
    };
    w.model()->setActiveVault(VaultDescriptor::from(m_dir.path(), VaultEnumerationMode::indexedVault));
    w.model()->setVaultNotes(notes);
    // Taken as a copy before the note opens, because the active tab is a different one afterwards.
    const WorkspaceTab untitled = *w.model()->activeTab();
    w.model()->openNote(notes[0], true);
    // The untitled tab has to go before the toggle: the split would take another open tab for its
    // right column, and B should come from the vault's list.
    w.model()->closeTab(untitled, false);
    w.content()->toggleSplitView();
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(left(w)->title(), u"A"_qs);
    QCOMPARE(right(w)->title(), u"B"_qs);
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::left);
}

QString TestSplitActiveColumn::tokens(Window& w)
{
    // Brings the counts up to date at once. A test of the refresh that follows typing must read
    // the strip directly, since this call would hide a refresh that did not happen.
    w.content()->activeColumnStatus()->refreshNow();
    return w.content()->statusStrip()->tokenButton()->text();
}

QString TestSplitActiveColumn::links(Window& w)
{
    w.content()->activeColumnStatus()->refreshNow();
    return w.content()->statusStrip()->linksButton()->text();
}

InspectorPanelInputs TestSplitActiveColumn::inspector(Window& w)
{
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    return wiring->panel()->inputs();
}

void TestSplitActiveColumn::statusBarFollowsTheActiveColumn()
{
    Window w;
    openSplit(w);
    EditorStatusStrip* strip = w.content()->statusStrip();
    // Computes the expected number with the strip's own estimate from the document's word count,
    // so the test does not depend on the formula.
    const auto estimate = [](const std::shared_ptr<MarkdownDocument>& document) {
        return QString::number(EditorStatusStrip::tokenEstimate(document->documentStatsCore().words));
    };
    // Equal estimates would let the token checks pass with the wrong column, so the two notes must
    // differ.
    QVERIFY(estimate(left(w)) != estimate(right(w)));
    QCOMPARE(tokens(w), estimate(left(w)));
    QCOMPARE(links(w), u"2"_qs);

    // The caret of each column stays where it is.
    EditorTextView* rightText = w.content()->secondaryEditor()->textView();
    // Moved while the left column is still active, so the row shown after the switch has to come
    // from the right document's own caret.
    rightText->moveCursor(QTextCursor::End);
    w.content()->splitView()->activate(SplitColumn::right);
    QCOMPARE(tokens(w), estimate(right(w)));
    QCOMPARE(links(w), u"0"_qs);
    QVERIFY2(strip->cursorButton()->text().contains(QString::number(right(w)->cursorRow())),
             qPrintable(strip->cursorButton()->text()));
    // Row 1 is also where an untouched caret would be, so the check above means something only
    // further down.
    QVERIFY(right(w)->cursorRow() > 1);
    // Typing in the right column counts there, once the text rests.
    QTest::keyClicks(rightText, u" [[C]]"_qs);
    // B had no link, so the typed one makes the count 1. No refreshNow here: the strip has to
    // catch up by itself.
    QTRY_COMPARE(strip->linksButton()->text(), u"1"_qs);
    QTRY_COMPARE(strip->tokenButton()->text(), estimate(right(w)));
    const QString rightCursor = strip->cursorButton()->text();

    // Back on the left, the left column's document again.
    w.content()->splitView()->activate(SplitColumn::left);
    QCOMPARE(tokens(w), estimate(left(w)));
    QCOMPARE(links(w), u"2"_qs);
    QCOMPARE(strip->cursorButton()->text(),
             L10n::f(u"Row: %lld | Col: %lld"_qs, {left(w)->cursorRow(), left(w)->cursorColumn()}));
    // Guards against both carets giving the same label, which would make the comparison above pass
    // without a switch.
    QVERIFY(strip->cursorButton()->text() != rightCursor);
}

void TestSplitActiveColumn::jsonCheckFollowsTheActiveColumn()
{
    Window w;
    const QString json = m_dir.filePath(u"data.json"_qs);
    QVERIFY(TestFiles::writeFile(json, "{\"a\": 1}\n"));
    const QString markdown = m_dir.filePath(u"plain.md"_qs);
    QVERIFY(TestFiles::writeFile(markdown, "# Plain\n"));
    const WorkspaceTab untitled = *w.model()->activeTab();
    w.model()->loadDocumentInNewTab(markdown);
    const WorkspaceTab markdownTab = *w.model()->activeTab();
    w.model()->loadDocumentInNewTab(json);
    w.model()->closeTab(untitled, false);
    // Markdown becomes the active tab again and JSON is the one other tab, so the toggle has to
    // show JSON on the right.
    w.model()->selectTab(markdownTab);
    w.content()->toggleSplitView();
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(right(w)->mode(), DocumentMode::json);
    EditorStatusStrip* strip = w.content()->statusStrip();
    w.content()->activeColumnStatus()->refreshNow();
    // isHidden asks whether the button itself was hidden, whatever the state of the widgets around
    // it.
    QVERIFY(strip->jsonButton()->isHidden());

    w.content()->splitView()->activate(SplitColumn::right);
    QVERIFY(!strip->jsonButton()->isHidden());
    // The id ties the element to the right document, so a result for another text can be told
    // apart.
    QCOMPARE(strip->jsonDocumentID(), std::optional(right(w)->id()));
    // The check of the right column's text, once it is edited, reaches the element.
    EditorTextView* rightText = w.content()->secondaryEditor()->textView();
    rightText->moveCursor(QTextCursor::End);
    // A space after the closing brace leaves the JSON valid but changes the text, which sets off a
    // new check.
    QTest::keyClicks(rightText, u" "_qs);
    QTRY_COMPARE(strip->jsonStatus().kind, JSONLinter::Status::Kind::valid);
    // The text is now {"a": 1} followed by a second closing brace, which has no opening one, so
    // the check must turn invalid.
    QTest::keyClicks(rightText, u"}"_qs);
    QTRY_COMPARE(strip->jsonStatus().kind, JSONLinter::Status::Kind::invalid);

    w.content()->splitView()->activate(SplitColumn::left);
    QVERIFY(strip->jsonButton()->isHidden());
}

void TestSplitActiveColumn::jumpToLineGoesToTheActiveColumn()
{
    Window w;
    openSplit(w);
    // The six lines of B end with a line break, so the caret lands on a seventh line and the later
    // jump to 5 is a real move.
    w.content()->secondaryEditor()->textView()->moveCursor(QTextCursor::End);
    w.content()->splitView()->activate(SplitColumn::right);
    const qint64 rightRow = right(w)->cursorRow();
    QVERIFY(rightRow > 1);
    QString offered;
    // Stands in for showing the dialog: it fills in the sheet and returns the dialog's result. Any
    // sheet other than the jump sheet is rejected, which leaves offered empty and fails the test.
    w.content()->setSheetPresenter([&](QDialog& sheet) {
        auto* jump = qobject_cast<JumpToLineSheet*>(&sheet);
        if (!jump)
            return int(QDialog::Rejected);
        offered = jump->input();
        jump->field()->setText(u"5"_qs);
        return int(QDialog::Accepted);
    });
    // Read before the request, to show that the left caret stays in place when the right one
    // jumps.
    const qint64 leftRow = left(w)->cursorRow();
    emit w.content()->statusStrip()->jumpToLineRequested();
    // Offered with the right column's row, and the right column's caret moves.
    QCOMPARE(offered, QString::number(rightRow));
    QTRY_COMPARE(right(w)->cursorRow(), 5);
    QCOMPARE(left(w)->cursorRow(), leftRow);
}

void TestSplitActiveColumn::findButtonFollowsTheActiveColumn()
{
    Window w;
    openSplit(w);
    ToolbarSecondTier* tier = w.content()->toolbar()->secondTier();
    QVERIFY(!tier->isFindActive());
    // The button opens the active column's bar and lights up for it.
    w.content()->splitView()->activate(SplitColumn::right);
    // Sends the request the button would send; which editor opens its bar depends on the active
    // column alone.
    emit tier->findToggleRequested();
    QVERIFY(w.content()->secondaryEditor()->findState().visible);
    QVERIFY(!w.content()->editor()->findState().visible);
    QVERIFY(tier->isFindActive());
    // The left column has no bar open: the button says so, and opens the left one.
    w.content()->splitView()->activate(SplitColumn::left);
    QVERIFY(!tier->isFindActive());
    emit tier->findToggleRequested();
    QVERIFY(w.content()->editor()->findState().visible);
    QVERIFY(tier->isFindActive());
    // Closing the right column's bar while the left one is active changes nothing here.
    w.content()->secondaryEditor()->toggleFindBar();
    QVERIFY(tier->isFindActive());
    // Back on the right the button goes dark, as the bar there was closed while the column was
    // inactive.
    w.content()->splitView()->activate(SplitColumn::right);
    QVERIFY(!tier->isFindActive());
}

void TestSplitActiveColumn::inspectorFollowsTheActiveColumn()
{
    Window w;
    openSplit(w);
    // Key names in the order the panel receives them, so the comparisons check order as well as
    // content.
    const auto keys = [](const InspectorPanelInputs& inputs) {
        QStringList out;
        for (const DocumentProperty& property : inputs.properties)
            out << property.key();
        return out;
    };
    const auto sources = [](const InspectorPanelInputs& inputs) {
        QStringList out;
        for (const BacklinkItem& item : inputs.backlinks)
            out << item.source.title;
        return out;
    };
    QCOMPARE(keys(inspector(w)), QStringList{u"status"_qs});
    QCOMPARE(sources(inspector(w)), QStringList{u"C"_qs});

    w.content()->splitView()->activate(SplitColumn::right);
    // Checked before inspector() is called: the panel must change its document on activation,
    // without a forced refresh.
    QCOMPARE(InspectorWiring::of(*w.content())->panel()->document(), right(w));
    QCOMPARE(keys(inspector(w)), QStringList{u"owner"_qs});
    QCOMPARE(sources(inspector(w)), QStringList{u"A"_qs});
    // What the panel draws, too.
    WorkspaceInspectorView* view = InspectorWiring::of(*w.content())->panel()->workspaceInspector();
    QVERIFY(view->valueField(u"owner"_qs));
    // A key without a row gives a null field, so this shows that the left document's property is
    // no longer drawn.
    QVERIFY(!view->valueField(u"status"_qs));
    QCOMPARE(view->backlinkList()->count(), 1);

    w.content()->splitView()->activate(SplitColumn::left);
    QCOMPARE(keys(inspector(w)), QStringList{u"status"_qs});
    QCOMPARE(sources(inspector(w)), QStringList{u"C"_qs});
}

void TestSplitActiveColumn::propertyEditsGoToTheDocumentShown()
{
    Window w;
    openSplit(w);
    const QString leftText = left(w)->content();
    w.content()->splitView()->activate(SplitColumn::right);
    // Called for its refresh, so that the panel's fields belong to the right document before
    // anything is typed into them.
    inspector(w);
    WorkspaceInspectorView* view = InspectorWiring::of(*w.content())->panel()->workspaceInspector();
    view->draftKeyField()->setText(u"priority"_qs);
    view->draftValueField()->setText(u"high"_qs);
    view->addButton()->click();
    QVERIFY2(right(w)->content().contains(u"priority: high"_qs), qPrintable(right(w)->content()));
    QVERIFY(right(w)->isModified());
    // The window's dirty flag covers the right column too, although the model's document is the
    // left one.
    QVERIFY(w.model()->isDirty());
    QCOMPARE(left(w)->content(), leftText);
    QVERIFY(!left(w)->isModified());
    // The right editor shows the new text, and the inspector lists the new property.
    QCOMPARE(w.content()->secondaryEditor()->document(), right(w));
    // The new row may be drawn after the click returns, so the test waits; the next step needs
    // this row.
    QTRY_VERIFY(view->valueField(u"priority"_qs));

    // Changing and removing a value also stay on the right.
    view->valueField(u"owner"_qs)->setText(u"ben"_qs);
    // QLineEdit does not emit textEdited when setText changes the text, so the signal of a user's
    // edit is sent by hand.
    emit view->valueField(u"owner"_qs)->textEdited(u"ben"_qs);
    QTRY_VERIFY(right(w)->content().contains(u"owner: ben"_qs));
    view->removeButton(u"priority"_qs)->click();
    QVERIFY(!right(w)->content().contains(u"priority"_qs));
    QCOMPARE(left(w)->content(), leftText);

    // Back on the left, edits go to the left document.
    w.content()->splitView()->activate(SplitColumn::left);
    inspector(w);
    // Taken after the right document's edits, so it holds "owner: ben" and must stay like that
    // from here on.
    const QString rightText = right(w)->content();
    view->draftKeyField()->setText(u"due"_qs);
    view->draftValueField()->setText(u"friday"_qs);
    view->addButton()->click();
    QVERIFY(left(w)->content().contains(u"due: friday"_qs));
    QCOMPARE(right(w)->content(), rightText);
    // The model lists the left document's properties: status from the file and the added due.
    // Those of the right document are not counted.
    QCOMPARE(w.model()->documentProperties().size(), 2);
}

QUILLMERE_TEST_MAIN(TestSplitActiveColumn)
} // namespace tst_splitactivecolumn
#include "tst_splitactivecolumn.moc"
