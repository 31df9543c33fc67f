/*
 * Tests the split editor from its width arithmetic up to saving, selecting and dropping in a real
 * window. openSplit puts note A on the left and B on the right; most tests then activate a column
 * and check that the action reached that column's document and left the other alone. The left
 * column shows the model's active tab, while SplitViewController keeps the tab of the right one
 * and the active side. Mouse and drag events are sent straight to the widgets, so the handlers run
 * before the next check. Settings are reset before each test, but the note files stay in one
 * directory for the whole run.
 */
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/vaultnotedrag.h"
#include "settings/appsettings.h"
#include "settings/settingkey.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "window/inspectorcolumn.h"
#include "window/splitcolumnview.h"
#include "window/spliteditorpair.h"
#include "window/splitratiodivider.h"
#include "window/splitviewcontroller.h"
#include "templates/themedecorationoverlay.h"
#include "windowfixture.h"

namespace tst_spliteditor {

namespace {

// Drags the data over the widget and drops it there, as a drag from the file manager or
// from the vault tree would.
bool dropOnto(QWidget* target, QMimeData* data, bool drop = true)
{
    // The middle of the widget, away from the edges and the divider.
    const QPoint at(target->width() / 2, target->height() / 2);
    // The event borrows the data and does not take it over; the caller keeps it alive during the
    // call and deletes it afterwards.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A drag that is refused on entry gets no drop, just as with a real drag, so false here can
    // mean either step was refused.
    if (!enter.isAccepted())
        return false;
    // Stopping here leaves the drag hanging over the widget, which is the state the tint test
    // looks at.
    if (!drop)
        return true;
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
    return dropEvent.isAccepted();
}

QWidget* viewportOf(TextEditView* editor)
{
    // A scroll area receives mouse and drag events on its viewport, so tests have to send them
    // there and not to the editor around it.
    return editor->textView()->viewport();
}

} // namespace

void openFirstNote(Window& w, const VaultNoteRef& note);

class TestSplitEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init();
    void columnWidths_data();
    void columnWidths();
    void columnsFollowTheRatioOnScreen();
    void ratioDrag_data();
    void ratioDrag();
    void ratioDragWritesTheSettingOnce();
    void toggleOpensTheNextUnopenedNoteOnTheRight();
    void toggleTakesAnotherOpenTab();
    void toggleWithoutAnythingToShowStaysOff();
    void closedRightTabHidesTheSplit();
    void activeColumnFlashes();
    void inspectorShowsTheActiveColumnsDocument();
    void clickIntoTheInactiveColumnActivatesIt();
    void rightColumnEditIsModifiedAndGuarded();
    void saveWritesTheActiveColumnsNote();
    void sidebarAndTabStripFollowTheActiveColumn();
    void doubleClickPinsInTheActiveColumn();
    void fileFromTheFileManagerLandsInTheColumnHit();
    void noteFromTheTreeLandsInTheColumnHit();
    void dragTintsOnlyTheColumnUnderIt();

private:
    // Three notes of a vault, A, B and C.
    QList<VaultNoteRef> notes();
    // A window with note A open and the split on with note B on the right.
    void openSplit(Window& w);

    // Kept for all tests of the class, so text that one test saves to a note is still there in the
    // next.
    QTemporaryDir m_dir;
};

void TestSplitEditor::init()
{
    // openSplit toggles the split and relies on it being off; the drag test computes its expected
    // ratio from 0.5.
    AppSettings::shared().setSplitViewActive(false);
    AppSettings::shared().setSplitViewRatio(0.5);
    AppSettings::shared().setIsSidebarVisible(false);
    AppSettings::shared().setIsInspectorVisible(false);
}

QList<VaultNoteRef> TestSplitEditor::notes()
{
    QList<VaultNoteRef> refs;
    // The order matters: with A open, B is the next note without a tab, and the tests expect it on
    // the right.
    for (const QString& name : {u"A"_qs, u"B"_qs, u"C"_qs}) {
        const QString path = m_dir.filePath(name + u".md"_qs);
        // notes() is called several times within a test, and writing the files again would throw
        // away what the test has saved meanwhile.
        if (!QFile::exists(path))
            TestFiles::writeFile(path, "# " + name.toUtf8() + "\n\nText of " + name.toUtf8() + ".\n");
        refs << VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path};
    }
    return refs;
}

// Note A in the window's only tab.
void openFirstNote(Window& w, const VaultNoteRef& note)
{
    // A copy of the window's first tab, needed because openNote makes another tab the active one.
    const WorkspaceTab untitled = *w.model()->activeTab();
    w.model()->openNote(note, true);
    // Closed after the note is open, so the window goes from two tabs to one and has a document
    // throughout.
    w.model()->closeTab(untitled, false);
    QCOMPARE(w.model()->openTabs().size(), 1);
}

void TestSplitEditor::openSplit(Window& w)
{
    w.model()->setVaultNotes(notes());
    // With A as the only tab there is no other open tab to show, so the toggle has to open B from
    // the list.
    openFirstNote(w, notes()[0]);
    w.content()->toggleSplitView();
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(w.content()->secondaryDocument()->title(), u"B"_qs);
    QCOMPARE(w.model()->document()->title(), u"A"_qs);
}

void TestSplitEditor::columnWidths_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    // The left gets 1000 * 0.5 = 500, and the right what remains after the 6 pixel divider: 1000 -
    // 6 - 500 = 494.
    QTest::newRow("1000 at 0.5") << 1000.0 << 0.5 << 500.0 << 494.0;
    // The ratio asks for 240, but the right column must keep 120, so the left is held to 300 - 6 -
    // 120 = 174.
    QTest::newRow("300 at 0.8 caps the left") << 300.0 << 0.8 << 174.0 << 120.0;
    // The left would get 100 and is raised to 120; that leaves 74 for the right, raised to 120 as
    // well. Together with the divider the columns then need 246, more than the total.
    QTest::newRow("200 keeps both at 120") << 200.0 << 0.5 << 120.0 << 120.0;
    QTest::newRow("1000 at 0.2") << 1000.0 << 0.2 << 200.0 << 794.0;
}

void TestSplitEditor::columnWidths()
{
    QFETCH(double, total);
    QFETCH(double, ratio);
    QFETCH(double, left);
    QFETCH(double, right);
    const SplitEditorPair::Widths widths = SplitEditorPair::columnWidths(total, ratio);
    // QCOMPARE compares doubles with a small tolerance, so rounding in a product such as 300 * 0.8
    // does not matter.
    QCOMPARE(widths.left, left);
    QCOMPARE(widths.right, right);
}

void TestSplitEditor::columnsFollowTheRatioOnScreen()
{
    Window w;
    // Set before the split opens, to give the columns room well above their minimum widths.
    w.window->resize(1000, 700);
    openSplit(w);
    SplitEditorPair* pair = w.content()->splitEditorPair();
    QVERIFY(pair->isSplitShown());
    QTRY_VERIFY(pair->rightColumn()->isVisible());
    const int total = pair->width();
    const SplitEditorPair::Widths widths = SplitEditorPair::columnWidths(total, 0.5);
    // The widths are computed as fractions and rounded to whole pixels for the widgets, so the
    // test rounds in the same way.
    QCOMPARE(pair->leftColumn()->width(), int(std::lround(widths.left)));
    QCOMPARE(pair->divider()->width(), 6);
    QCOMPARE(pair->rightColumn()->x(), pair->leftColumn()->width() + 6);
    QCOMPARE(pair->rightColumn()->width(), int(std::lround(widths.right)));
    QCOMPARE(w.content()->secondaryEditor()->document(), w.content()->secondaryDocument());
    QCOMPARE(w.content()->editor()->document(), w.model()->document());
    QCOMPARE(w.content()->editor()->columnName(), u"left"_qs);
    QCOMPARE(w.content()->secondaryEditor()->columnName(), u"right"_qs);
    // The split editors carry no theme decoration.
    QVERIFY(!w.content()->themeDecorationOverlay()->isVisible());
}

void TestSplitEditor::ratioDrag_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("translation");
    QTest::addColumn<double>("ratio");
    // The ratio moves by translation / total from its start: 0.5 + 100 / 1000 = 0.6.
    QTest::newRow("100 right of 1000") << 1000.0 << 100.0 << 0.6;
    // 0.5 + 0.4 would be 0.9, which is held to the upper limit of 0.8; the next row reaches 0.1
    // and is held to 0.2.
    QTest::newRow("400 right stops at 0.8") << 1000.0 << 400.0 << 0.8;
    QTest::newRow("400 left stops at 0.2") << 1000.0 << -400.0 << 0.2;
    QTest::newRow("width 1: one pixel is the whole width") << 1.0 << 0.25 << 0.75;
    // Counting the width as 1 avoids a division by zero: 0.5 - 0.25 / 1 = 0.25.
    QTest::newRow("width 0 counts as 1") << 0.0 << -0.25 << 0.25;
}

void TestSplitEditor::ratioDrag()
{
    QFETCH(double, total);
    QFETCH(double, translation);
    QFETCH(double, ratio);
    // Every row starts its drag from the ratio 0.5.
    QCOMPARE(SplitRatioDivider::proposedRatio(0.5, translation, total), ratio);
}

void TestSplitEditor::ratioDragWritesTheSettingOnce()
{
    Window w;
    w.window->resize(1000, 700);
    openSplit(w);
    SplitEditorPair* pair = w.content()->splitEditorPair();
    SplitRatioDivider* handle = pair->divider();
    // Created after the split is open, so the writes made by opening it are not recorded.
    QSignalSpy writes(&AppSettings::shared(), &AppSettings::changed);
    // Inside the divider, which is 6 pixels wide.
    const QPoint from(3, 10);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // Whole pixels, since the mouse moves in those. A pair 1000 wide gives 100 and a live ratio of
    // 0.6.
    const int moved = pair->width() / 10;
    const QPoint to = from + QPoint(moved, 0);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    // Computed from the rounded distance and not as a plain 0.6, so it also matches widths that
    // are not a multiple of ten.
    const double live = 0.5 + double(moved) / pair->width();
    QVERIFY(w.content()->liveSplitRatio());
    QCOMPARE(*w.content()->liveSplitRatio(), live);
    // The columns follow at once; the setting waits for the end of the drag.
    QCOMPARE(pair->leftColumn()->width(), int(std::lround(SplitEditorPair::columnWidths(pair->width(), live).left)));
    QCOMPARE(AppSettings::shared().splitViewRatio(), 0.5);
    // The divider has followed the columns by now, so the same local point lies further right on
    // the screen. The ratio saved must still be the one from the move.
    QMouseEvent up(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &up);
    int count = 0;
    // The spy records changes of any setting; the first argument names the key, and each match
    // adds 1.
    for (const QList<QVariant>& arguments : writes)
        count += arguments.value(0).toString() == SettingKey::splitViewRatio;
    QCOMPARE(count, 1);
    QCOMPARE(AppSettings::shared().splitViewRatio(), live);
    // With the drag over, the columns go by the saved setting again and the live value is empty.
    QVERIFY(!w.content()->liveSplitRatio());
}

void TestSplitEditor::toggleOpensTheNextUnopenedNoteOnTheRight()
{
    Window w;
    w.model()->setVaultNotes(notes());
    openFirstNote(w, notes()[0]);
    const QList<WorkspaceTab> before = w.model()->openTabs();
    QCOMPARE(before.size(), 1);
    const std::optional<QUuid> active = w.model()->activeTabID();
    QVERIFY(!w.content()->splitToggleDisabled());

    w.content()->toggleSplitView();
    QVERIFY(AppSettings::shared().splitViewActive());
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(w.model()->openTabs().size(), 2);
    const WorkspaceTab& opened = w.model()->openTabs().last();
    QCOMPARE(opened.noteRef()->title, u"B"_qs);
    // Opened pinned, so it is a lasting tab and not a preview.
    QVERIFY(opened.isPinned());
    QCOMPARE(w.content()->splitView()->secondaryTabID(), std::optional(opened.id()));
    // Opening the right note must not take over the window's active tab, which stays on the left.
    QCOMPARE(w.model()->activeTabID(), active);
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::left);

    // Off again: the setting is cleared, every tab stays.
    w.content()->toggleSplitView();
    QVERIFY(!AppSettings::shared().splitViewActive());
    QVERIFY(!w.content()->splitViewEffective());
    // Switching off forgets the right tab but does not close it, as the unchanged number of tabs
    // shows.
    QVERIFY(!w.content()->splitView()->secondaryTabID());
    QCOMPARE(w.model()->openTabs().size(), 2);
    QVERIFY(!w.content()->splitEditorPair()->isSplitShown());
}

void TestSplitEditor::toggleTakesAnotherOpenTab()
{
    Window w;
    w.model()->setVaultNotes(notes());
    openFirstNote(w, notes()[0]);
    w.model()->openNote(notes()[2], true);
    QCOMPARE(w.model()->document()->title(), u"C"_qs);
    w.content()->toggleSplitView();
    // The open tab A is preferred to B, the next unopened note, so the number of tabs stays at
    // two.
    QCOMPARE(w.content()->secondaryDocument()->title(), u"A"_qs);
    QCOMPARE(w.model()->openTabs().size(), 2);
}

void TestSplitEditor::toggleWithoutAnythingToShowStaysOff()
{
    Window w;
    // One untitled tab and no vault notes leave nothing for a right column, so the toggle is
    // disabled.
    QVERIFY(w.content()->splitToggleDisabled());
    QSignalSpy writes(&AppSettings::shared(), &AppSettings::changed);
    w.content()->toggleSplitView();
    QVERIFY(!AppSettings::shared().splitViewActive());
    // No setting may be written at all; switching on and back off again would leave the same value
    // but be recorded here.
    QCOMPARE(writes.count(), 0);
    QCOMPARE(w.model()->openTabs().size(), 1);
}

void TestSplitEditor::closedRightTabHidesTheSplit()
{
    Window w;
    openSplit(w);
    const WorkspaceTab right = w.model()->openTabs().last();
    w.model()->closeTab(right, false);
    // The setting stays on while the split is not in effect: that also takes a right tab that is
    // still open.
    QVERIFY(AppSettings::shared().splitViewActive());
    QVERIFY(!w.content()->splitViewEffective());
    QVERIFY(!w.content()->splitEditorPair()->isSplitShown());
    // The next toggle chooses a new right tab.
    w.model()->openNote(notes()[2], true);
    // A is made active again, which leaves C as the other open tab for the right column.
    w.model()->selectTab(w.model()->openTabs().first());
    // The setting is still on here, so the toggle has to go by what is shown; going by the setting
    // alone would switch the split off.
    w.content()->toggleSplitView();
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(w.content()->secondaryDocument()->title(), u"C"_qs);
}

void TestSplitEditor::activeColumnFlashes()
{
    Window w;
    openSplit(w);
    SplitViewController* split = w.content()->splitView();
    SplitEditorPair* pair = w.content()->splitEditorPair();
    QVERIFY(!split->splitFlashColumn());
    split->activate(SplitColumn::right);
    QCOMPARE(split->activeSplitColumn(), SplitColumn::right);
    QCOMPARE(split->splitFlashColumn(), std::optional(SplitColumn::right));
    QVERIFY(pair->rightColumn()->isFlashing());
    QVERIFY(!pair->leftColumn()->isFlashing());
    QVERIFY(pair->rightColumn()->isActive());
    QVERIFY(!pair->leftColumn()->isActive());
    // Cleared 0.22 s later.
    QTRY_VERIFY_WITH_TIMEOUT(!split->splitFlashColumn(), 1000);
    QVERIFY(!pair->rightColumn()->isFlashing());
    // The active column does not flash again.
    split->activate(SplitColumn::right);
    // Checked after the first flash has ended, since a leftover one could not be told from a new
    // one.
    QVERIFY(!split->splitFlashColumn());
}

void TestSplitEditor::inspectorShowsTheActiveColumnsDocument()
{
    Window w;
    openSplit(w);
    InspectorColumn* inspector = w.content()->inspectorColumn();
    QCOMPARE(inspector->activeColumnDocument(), w.model()->document());
    QSignalSpy shown(inspector, &InspectorColumn::activeColumnDocumentChanged);
    w.content()->splitView()->activate(SplitColumn::right);
    QCOMPARE(inspector->activeColumnDocument(), w.content()->secondaryDocument());
    // A switch of column is announced once, so whoever listens does not rebuild twice for one
    // change.
    QCOMPARE(shown.count(), 1);
    // Without the split it is the window's document again.
    w.content()->toggleSplitView();
    // The right column was active when the split closed, so the inspector has to return to the
    // model's document by itself.
    QCOMPARE(inspector->activeColumnDocument(), w.model()->document());
    QCOMPARE(shown.count(), 2);
}

void TestSplitEditor::clickIntoTheInactiveColumnActivatesIt()
{
    Window w;
    openSplit(w);
    QWidget* viewport = viewportOf(w.content()->secondaryEditor());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::right);
    QVERIFY(w.content()->splitView()->splitFlashColumn());
    // Commands that go to the active editor now reach the right one, not merely the highlight.
    QCOMPARE(w.content()->activeEditor(), w.content()->secondaryEditor());
}

void TestSplitEditor::rightColumnEditIsModifiedAndGuarded()
{
    Window w;
    openSplit(w);
    // Make the right tab an unpinned preview, as a sidebar click would leave it.
    WorkspaceTab right = w.model()->openTabs().last();
    right.setIsPinned(false);
    // The tab above is a copy, so the cleared pin reaches the model only when the copy is handed
    // back; the next line confirms that it did.
    w.model()->setActiveTab(right);
    QVERIFY(!w.model()->openTabs().last().isPinned());
    const std::shared_ptr<MarkdownDocument> secondary = w.content()->secondaryDocument();
    const Timestamp before = secondary->lastModified();
    const QString leftText = w.model()->document()->content();

    EditorTextView* view = w.content()->secondaryEditor()->textView();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, u"More"_qs);
    QVERIFY(secondary->content().endsWith(u"More"_qs));
    QVERIFY(secondary->isModified());
    // Not strictly greater, because both times may fall on the same clock tick.
    QVERIFY(secondary->lastModified() >= before);
    // Typing turns a preview into a pinned tab, so the next sidebar click does not replace the
    // edited note.
    QVERIFY(w.model()->openTabs().last().isPinned());
    // The left document is untouched.
    QCOMPARE(w.model()->document()->content(), leftText);
    QVERIFY(!w.model()->document()->isModified());

    // Closing the window asks for it; cancelled, the window stays.
    w.asker.answers = {Asker::secondButton};
    QVERIFY(!w.window->close());
    // One question, as the left document is unmodified; the text must name B, the note with the
    // changes.
    QCOMPARE(w.asker.questions.size(), 1);
    QVERIFY(w.asker.questions.first().informativeText.contains(u"B"_qs));
    QVERIFY(w.window->isVisible());
    // Discarded, it closes.
    w.asker.answers = {Asker::thirdButton};
    QVERIFY(w.window->close());
}

// File > Save writes the note of the column the keys go to: the right column's note
// once the user clicked into it, the left one's again after a click there.
void TestSplitEditor::saveWritesTheActiveColumnsNote()
{
    Window w;
    openSplit(w);
    const std::shared_ptr<MarkdownDocument> left = w.model()->document();
    const std::shared_ptr<MarkdownDocument> right = w.content()->secondaryDocument();
    // Read from disk and not written out as a constant, because the files are shared by the tests
    // and may hold saved text.
    const QByteArray leftBytes = readAll(*left->fileURL());
    const QByteArray rightBytes = readAll(*right->fileURL());
    const auto save = [&w] {
        // Sent the way the menu would send it, with the id of this window as its target.
        CommandBus::shared().post(
            CommandNames::saveDocument, nullptr,
            {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*w.content()->hostWindowID())}});
        // Waits until the file is written; without it the bytes read next could still be the old
        // ones.
        w.model()->finishPendingSaves();
    };

    EditorTextView* rightView = w.content()->secondaryEditor()->textView();
    QTest::mouseClick(rightView->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::right);
    // The click put the caret near the top, so it is moved to the end for the typed text to follow
    // the old bytes.
    QTest::keyClick(rightView, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(rightView, u"R"_qs);
    QInputMethodEvent commit; // é, as an input method gives it
    commit.setCommitString(u"\u00E9"_qs);
    QCoreApplication::sendEvent(rightView, &commit);
    QVERIFY(right->isModified());
    save();
    // The é is written as the two UTF-8 bytes C3 A9. Comparing whole files also shows that saving
    // adds nothing, such as a final line break.
    QCOMPARE(readAll(*right->fileURL()), rightBytes + "R\xC3\xA9");
    QVERIFY(!right->isModified());
    QCOMPARE(readAll(*left->fileURL()), leftBytes);
    QCOMPARE(w.model()->document(), left);

    EditorTextView* leftView = w.content()->editor()->textView();
    QTest::mouseClick(leftView->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::left);
    QTest::keyClick(leftView, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(leftView, u"L"_qs);
    save();
    QCOMPARE(readAll(*left->fileURL()), leftBytes + "L");
    QVERIFY(!left->isModified());
    // Saving the left note must leave the right file as it was saved before.
    QCOMPARE(readAll(*right->fileURL()), rightBytes + "R\xC3\xA9");
}

void TestSplitEditor::sidebarAndTabStripFollowTheActiveColumn()
{
    Window w;
    openSplit(w);
    ContentView* content = w.content();
    const std::optional<QUuid> leftTab = w.model()->activeTabID();
    content->splitView()->activate(SplitColumn::right);
    content->handleSidebarSelect(notes()[2]);
    QCOMPARE(content->secondaryDocument()->title(), u"C"_qs);
    QCOMPARE(w.model()->activeTabID(), leftTab);
    // The tab strip's choice goes to the right column as well.
    content->handleTabBarSelect(w.model()->openTabs().first());
    QCOMPARE(content->secondaryDocument()->title(), u"A"_qs);
    QCOMPARE(w.model()->activeTabID(), leftTab);
    // With the left column active the choice becomes the active tab.
    content->splitView()->activate(SplitColumn::left);
    content->handleSidebarSelect(notes()[1]);
    QCOMPARE(w.model()->document()->title(), u"B"_qs);
    // The left column moved on to B while the right one kept A: the columns choose their tabs
    // independently.
    QCOMPARE(content->secondaryDocument()->title(), u"A"_qs);
}

void TestSplitEditor::doubleClickPinsInTheActiveColumn()
{
    Window w;
    openSplit(w);
    w.content()->splitView()->activate(SplitColumn::right);
    w.content()->handleSidebarDoubleClick(notes()[2]);
    QCOMPARE(w.content()->secondaryDocument()->title(), u"C"_qs);
    const WorkspaceTab& tab = w.model()->openTabs().last();
    QCOMPARE(tab.noteRef()->title, u"C"_qs);
    // A double click asks for a lasting tab, so C has to be pinned in the right column too.
    QVERIFY(tab.isPinned());
}

void TestSplitEditor::fileFromTheFileManagerLandsInTheColumnHit()
{
    Window w;
    openSplit(w);
    const QString path = m_dir.filePath(u"Dropped.md"_qs);
    QVERIFY(TestFiles::writeFile(path, "# Dropped\n"));
    const std::optional<QUuid> leftTab = w.model()->activeTabID();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The data carries the path as text as well, which an editor would normally insert; the check
    // on the document's text below rules that out.
    data->setText(path);
    QVERIFY(dropOnto(viewportOf(w.content()->secondaryEditor()), data));
    // The file may load after the drop returns, so the test waits for the document to change.
    QTRY_COMPARE(w.content()->secondaryDocument()->fileURL(), std::optional(path));
    QCOMPARE(w.model()->activeTabID(), leftTab);
    // The drop also activates the column it hit; the left one was active before.
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::right);
    // The text of the right editor is not touched by the drop.
    QCOMPARE(w.content()->secondaryEditor()->document()->content(), u"# Dropped\n"_qs);
    // Deleted here because the drag events did not take it over.
    delete data;
}

void TestSplitEditor::noteFromTheTreeLandsInTheColumnHit()
{
    Window w;
    openSplit(w);
    // The right column is made active first, so that the drop has to go by the column it hit and
    // switch the active side to the left.
    w.content()->splitView()->activate(SplitColumn::right);
    auto* data = new QMimeData;
    data->setText(notes()[2].noteId);
    QVERIFY(dropOnto(viewportOf(w.content()->editor()), data));
    QCOMPARE(w.model()->document()->title(), u"C"_qs);
    QCOMPARE(w.content()->secondaryDocument()->title(), u"B"_qs);
    QCOMPARE(w.content()->splitView()->activeSplitColumn(), SplitColumn::left);
    // The id went into no text.
    QVERIFY(!w.model()->document()->content().contains(notes()[2].noteId));
    // A text that names no note is left to the editor.
    data->setText(u"just words"_qs);
    // Calls the handler directly: false means the text was not taken as a note, and the right
    // column keeps B.
    QCOMPARE(w.content()->splitView()->handleNoteIDDrop(u"just words"_qs, SplitColumn::right), false);
    QCOMPARE(w.content()->secondaryDocument()->title(), u"B"_qs);
    delete data;

    // A row of the vault tree carries its note id and its file: it opens as the note.
    std::unique_ptr<QMimeData> row(VaultNoteDrag::mimeData(notes()[0]));
    // The row carries a file address besides the id, so the drop could be read either way; the id
    // has to win.
    QVERIFY(!row->urls().isEmpty());
    QVERIFY(dropOnto(viewportOf(w.content()->secondaryEditor()), row.get()));
    QCOMPARE(w.content()->secondaryDocument()->title(), u"A"_qs);
    const QList<WorkspaceTab>& tabs = w.model()->openTabs();
    // Looks the tab up by its document, because the position of the right column's tab in the list
    // is not fixed here.
    const auto shown = std::find_if(tabs.begin(), tabs.end(), [&](const WorkspaceTab& tab) {
        return tab.document() == w.content()->secondaryDocument();
    });
    QVERIFY(shown != tabs.end());
    QVERIFY(shown->noteRef().has_value());
    // The title would also match if the file had been opened by its path; the note id shows that
    // it was opened as the note.
    QCOMPARE(shown->noteRef()->noteId, notes()[0].noteId);
}

void TestSplitEditor::dragTintsOnlyTheColumnUnderIt()
{
    Window w;
    openSplit(w);
    SplitEditorPair* pair = w.content()->splitEditorPair();
    auto* data = new QMimeData;
    data->setText(notes()[2].noteId);
    // Passing false ends the drag after it has entered, so the tint can be checked while it is
    // still over the left column.
    QVERIFY(dropOnto(viewportOf(w.content()->editor()), data, false));
    QVERIFY(pair->leftColumn()->isDropHovered());
    QVERIFY(!pair->rightColumn()->isDropHovered());
    QDragLeaveEvent leave;
    // Leaving without a drop has to clear the tint as well, or the column would stay marked after
    // a cancelled drag.
    QCoreApplication::sendEvent(viewportOf(w.content()->editor()), &leave);
    QVERIFY(!pair->leftColumn()->isDropHovered());
    delete data;
}

QUILLMERE_TEST_MAIN(TestSplitEditor)
} // namespace tst_spliteditor
#include "tst_spliteditor.moc"
