/*
 * Checks the toolbar widgets mostly on their own, without the application's window around them: a
 * test builds a widget, sets a document, theme, width or connection state, and then reads back
 * what its buttons show or send. Width rules are tested first through a static function and then
 * on a shown row. Clicks and triggered menu items are followed to where they end, in the shared
 * command bus or in a signal of the widget. Settings, connection state and the override language
 * are shared by the whole process, so the tests that depend on them set them first and put a plain
 * value back at the end.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "documents/markdowndocument.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/delayedtooltip.h"
#include "window/formatmenu.h"
#include "window/toolbarcontrol.h"
#include "window/toolbariconbutton.h"
#include "window/toolbarsecondtier.h"
#include "window/tooloverflowmenu.h"
#include "window/windowtoolbar.h"

namespace tst_toolbar {

using namespace Qt::StringLiterals;

// The toolbar row: its width tiers, the state it takes from the active document, the
// format menu, the overflow menu and the switches of the second tier.
class TestToolbar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the shared settings are not touched until
    // the environment has been isolated.
    void initTestCase() { TestEnvironment::isolate(); }
    // A slot ending in _data fills a table, and Qt Test then runs the slot of the same name once
    // for each row of it.
    void tiersFollowTheWidth_data();
    void tiersFollowTheWidth();
    void documentStateDrivesUndoSaveAndWarning();
    void redoAndUndoPostToTheEditors();
    void formatMenuPostsEachCommandOnce();
    void overflowMenuItemsAndKeys();
    void autocompleteSwitchFollowsThePlatform();
    void splitSwitchDisabledWithItsHint();
    void tabStripHostAndRename();
    void overflowItemsMadeWhenFirstOpenedTakeTheLanguageOfTheirTime();
    void themeAppliedAgainAfterAnotherTakesHold();
    void controlsLookAsUnderABorderlessSheet_data();
    void controlsLookAsUnderABorderlessSheet();
};

void TestToolbar::tiersFollowTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("twoRows");
    QTest::addColumn<int>("compactness");
    // The rows stand on both sides of the edges at 700, 870 and 1100. Compactness is not
    // monotonic: it drops to 0 at 700, rises to 1 again at 870, where the two rows become one and
    // have to share the width, and drops to 0 at 1100.
    QTest::newRow("699") << 699 << true << 1;
    QTest::newRow("700") << 700 << true << 0;
    QTest::newRow("869") << 869 << true << 0;
    QTest::newRow("870") << 870 << false << 1;
    QTest::newRow("1099") << 1099 << false << 1;
    QTest::newRow("1100") << 1100 << false << 0;
    QTest::newRow("1600") << 1600 << false << 0;
}

void TestToolbar::tiersFollowTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, twoRows);
    QFETCH(int, compactness);
    // The static rule is checked before any widget exists, so a wrong edge fails here and not as a
    // layout problem further down.
    const WindowToolbar::Tier tier = WindowToolbar::tierFor(width);
    QCOMPARE(tier.useCompactToolbar, twoRows);
    QCOMPARE(tier.toolbarCompactness, compactness);

    // The shown row in a column as the window's, which gives it the height of its tier;
    // from a different width first, so that the tier really changes.
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    WindowToolbar& toolbar = *new WindowToolbar(&column);
    rows->addWidget(&toolbar);
    rows->addStretch(1);
    // The start lies on the other side of 870, so the number of rows changes in every case: 869
    // begins at 1200 with one row and must end with two, 870 begins at 650 with two rows and must
    // end with one.
    column.resize(width < 870 ? 1200 : 650, 200);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    column.resize(width, column.height());
    // The new width reaches the toolbar through the column's layout, possibly only after events
    // have run, so this waits for it. The plain comparisons below rely on that.
    QTRY_COMPARE(toolbar.width(), width);
    QCOMPARE(toolbar.useCompactToolbar(), twoRows);
    QCOMPARE(toolbar.toolbarCompactness(), compactness);
    QCOMPARE(toolbar.height(), twoRows ? 68 : 32);
    const bool roomy = compactness == 0;
    // Compactness alone decides this, not the number of rows: at 700 the toolbar has two rows and
    // still shows the extra tools, at 870 it has one row and offers the overflow menu in place of
    // them.
    QCOMPARE(toolbar.extraTools()->isVisibleTo(&toolbar), roomy);
    QCOMPARE(toolbar.saveButton()->isVisibleTo(&toolbar), roomy);
    QCOMPARE(toolbar.settingsButton()->isVisibleTo(&toolbar), roomy);
    QCOMPARE(toolbar.overflowMenu()->isVisibleTo(&toolbar), !roomy);
    // Shown in every tier.
    for (QWidget* always : std::initializer_list<QWidget*>{toolbar.openButton(), toolbar.secondTier(),
                                                           toolbar.undoButton(), toolbar.redoButton()})
        QVERIFY(always->isVisibleTo(&toolbar));
    // The icons fit the width of their tier.
    QVERIFY2(toolbar.openButton()->parentWidget()->minimumSizeHint().width() <= width,
             qPrintable(QString::number(toolbar.openButton()->parentWidget()->minimumSizeHint().width())));
    // Two rows put the action icons under the tab strip; one row beside it.
    QCoreApplication::processEvents();
    const QWidget* actions = toolbar.openButton()->parentWidget();
    if (twoRows)
        QVERIFY(actions->geometry().top() >= 28);
    else
        QCOMPARE(actions->geometry().top(), 0);
}

void TestToolbar::documentStateDrivesUndoSaveAndWarning()
{
    WindowToolbar toolbar;
    auto document = std::make_shared<MarkdownDocument>(u"Untitled"_s, u"text"_s, Timestamp());
    // The document is made without a file, which is what the warning looks at; its text and its
    // modified flag play no part in that.
    toolbar.setDocument(document);
    // Never saved: the warning shows; not modified: undo is disabled, save is plain.
    QVERIFY(toolbar.unsavedWarning()->isVisibleTo(&toolbar));
    QVERIFY(!toolbar.undoButton()->isEnabled());
    // Until an editor reports its history, Undo goes by the modified flag, while Redo has nothing
    // to go by and stays enabled.
    QVERIFY(toolbar.redoButton()->isEnabled());
    // A property that does not exist also reads as false, so this means something only together
    // with the check for true after the document is modified.
    QCOMPARE(toolbar.saveButton()->property("filled").toBool(), false);
    QVERIFY(DelayedTooltip::of(toolbar.unsavedWarning()));
    QCOMPARE(DelayedTooltip::of(toolbar.undoButton())->text(), L10n::f(u"toolbar.tooltip.undo"_s));

    document->setIsModified(true);
    QVERIFY(toolbar.undoButton()->isEnabled());
    QVERIFY(toolbar.redoButton()->isEnabled());
    QCOMPARE(toolbar.saveButton()->property("filled").toBool(), true);

    // Saved to a file: the warning goes; clean again after the save: undo is disabled.
    document->setFileURL(u"/tmp/note.md"_s);
    QVERIFY(!toolbar.unsavedWarning()->isVisibleTo(&toolbar));
    document->setIsModified(false);
    QVERIFY(!toolbar.undoButton()->isEnabled());
    QCOMPARE(toolbar.saveButton()->property("filled").toBool(), false);

    // Once the editor's history is known, Undo and Redo follow it: a step to undo lights
    // Undo on a clean document (right after a save), and Redo is lit only with a step to
    // redo. While the text comes in both stay lit: what is given then waits for it.
    toolbar.setEditorHistory(true, false);
    QVERIFY(toolbar.undoButton()->isEnabled());
    QVERIFY(!toolbar.redoButton()->isEnabled());
    toolbar.setEditorHistory(false, true);
    QVERIFY(!toolbar.undoButton()->isEnabled());
    QVERIFY(toolbar.redoButton()->isEnabled());
    // With no step in either direction both buttons would be disabled, so their being enabled in
    // the next checks can come only from the incoming text.
    toolbar.setEditorHistory(false, false);
    toolbar.setTextComingIn(true);
    QVERIFY(toolbar.undoButton()->isEnabled());
    QVERIFY(toolbar.redoButton()->isEnabled());
    // The history given before the text came in is still in force: it had no step to redo, so Redo
    // goes dark again without a new report.
    toolbar.setTextComingIn(false);
    QVERIFY(!toolbar.redoButton()->isEnabled());

    // Another document takes over at once; no document: nothing to warn about.
    auto other = std::make_shared<MarkdownDocument>(u"Other"_s, QString(), Timestamp());
    toolbar.setDocument(other);
    QVERIFY(toolbar.unsavedWarning()->isVisibleTo(&toolbar));
    document->setIsModified(true); // the old document no longer drives the row
    QVERIFY(!toolbar.undoButton()->isEnabled());
    // A null document is a valid argument and stands for a window with nothing open.
    toolbar.setDocument(nullptr);
    QVERIFY(!toolbar.unsavedWarning()->isVisibleTo(&toolbar));
}

void TestToolbar::redoAndUndoPostToTheEditors()
{
    WindowToolbar toolbar;
    auto document = std::make_shared<MarkdownDocument>(u"Doc"_s, u"text"_s, Timestamp());
    // Undo is disabled on an unmodified document, and click() does nothing on a disabled button,
    // so without this the first command would not be posted.
    document->setIsModified(true);
    toolbar.setDocument(document);
    QStringList posted;
    // The lambdas below hold the list by reference. The guard is declared after it and is
    // therefore destroyed before it.
    QObject guard;
    for (const QString& name : {u"applyUndo"_s, u"applyRedo"_s})
        CommandBus::shared().observe(name, &guard, [&posted](const CommandNotification& n) {
            // A failing QVERIFY returns from the lambda only, not from the test, so such a command
            // would also be missing from the list compared at the end.
            QVERIFY(!n.object);
            posted << n.name;
        });
    toolbar.undoButton()->click();
    toolbar.redoButton()->click();
    // Compared with no event loop in between, so the commands have to arrive during the click
    // itself, in this order and without duplicates.
    QCOMPARE(posted, (QStringList{u"applyUndo"_s, u"applyRedo"_s}));
}

void TestToolbar::formatMenuPostsEachCommandOnce()
{
    FormatMenu menu(Qt::black);
    // In the order of the menu, since the loop below pairs expected[i] with the i-th item that is
    // not a separator.
    const QStringList expected{u"applyHeading1"_s, u"applyHeading2"_s, u"applyHeading3"_s,       u"applyBold"_s,
                               u"applyItalic"_s,   u"applyCode"_s,     u"applyBulletList"_s,     u"applyNumberedList"_s,
                               u"applyQuote"_s,    u"applyLink"_s,     u"applyHorizontalRule"_s, u"applyCodeBlock"_s};
    QHash<QString, int> counts;
    QObject guard;
    for (const QString& name : expected)
        CommandBus::shared().observe(name, &guard, [&counts](const CommandNotification& n) {
            QVERIFY(!n.object);
            QVERIFY(n.userInfo.isEmpty());
            ++counts[n.name];
        });
    QList<QAction*> items;
    for (QAction* action : menu.menu()->actions())
        if (!action->isSeparator())
            items << action;
    // Three headings, a separator, three inline styles, a separator and six more items: 3 + 1 + 3
    // + 1 + 6 = 14 actions, which puts the separators at 3 and 7.
    QCOMPARE(items.size(), 12);
    QCOMPARE(menu.menu()->actions().size(), 14); // two separators
    QVERIFY(menu.menu()->actions().at(3)->isSeparator());
    QVERIFY(menu.menu()->actions().at(7)->isSeparator());
    for (int i = 0; i < items.size(); ++i) {
        QVERIFY(items[i]->isEnabled());
        items[i]->trigger();
        // value() gives 0 for a name that has not arrived and does not insert it, so the size
        // checked after the loop counts only commands that were really posted.
        QCOMPARE(counts.value(expected[i]), 1);
        // Items 1 to 6 show the menu bar's keys; the rest none.
        QCOMPARE(items[i]->text().contains(u'\t'), i < 6);
        // Shown only: the menu bar answers the keys, so one press formats once.
        QVERIFY(items[i]->shortcut().isEmpty());
    }
    QCOMPARE(counts.size(), 12);
    // Index 3 is Bold here because the separators were left out; in the menu itself it is action
    // 4.
    QVERIFY(items[3]->text().startsWith(L10n::f(u"app.scrivletapp.format_bold"_s)));
    QVERIFY(items[3]->text().endsWith(QKeySequence(u"Ctrl+B"_s).toString(QKeySequence::NativeText)));
}

void TestToolbar::overflowMenuItemsAndKeys()
{
    ToolOverflowMenu overflow(Qt::black);
    // The menu has not been opened at this point, so the call itself has to deliver the items.
    // Unlike the list in the format menu's test, this one includes the separator, which takes
    // index 2.
    const QList<QAction*> items = overflow.items();
    QCOMPARE(items.size(), 8);
    QVERIFY(items[0]->text().endsWith(QKeySequence(u"Ctrl+S"_s).toString(QKeySequence::NativeText)));
    QVERIFY(items[1]->text().endsWith(QKeySequence(u"Ctrl+,"_s).toString(QKeySequence::NativeText)));
    QVERIFY(items[2]->isSeparator());
    QVERIFY(items[6]->menu());
    QVERIFY(!items[6]->menu()->actions().isEmpty());
    // One spy for each signal, all made before the first trigger: an item wired to the wrong
    // signal would leave one spy at 0 and another at 2.
    QSignalSpy save(&overflow, &ToolOverflowMenu::saveRequested);
    QSignalSpy repository(&overflow, &ToolOverflowMenu::repositoryRequested);
    QSignalSpy exporting(&overflow, &ToolOverflowMenu::exportRequested);
    items[0]->trigger();
    items[4]->trigger();
    items[7]->trigger();
    QCOMPARE(save.size(), 1);
    QCOMPARE(repository.size(), 1);
    QCOMPARE(exporting.size(), 1);
}

void TestToolbar::autocompleteSwitchFollowsThePlatform()
{
    PlatformConnection& connection = PlatformConnection::shared();
    // Both states are set before the tier is made, so the first checks cover what it reads when
    // constructed, and the later ones how it follows changes.
    AppSettings::shared().setEnableAutocomplete(false);
    connection.setConnectionState(PlatformConnectionState::disconnected());
    ToolbarSecondTier tier;
    ToolbarIconButton* button = tier.autocompleteButton();
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->help(), L10n::f(u"toolbar.ai_autocomplete_locked"_s));

    connection.setConnectionState(PlatformConnectionState::connected());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->help(), L10n::f(u"toolbar.ai_autocomplete_off"_s));
    // The click has to reach the shared setting, and the help text has to follow from there: off
    // before it, on after it.
    button->click();
    QVERIFY(AppSettings::shared().enableAutocomplete());
    QCOMPARE(button->help(), L10n::f(u"toolbar.ai_autocomplete_on"_s));

    // A quota warning still serves requests; an error does not, and leaves the setting.
    connection.setConnectionState(PlatformConnectionState::quotaWarning(0.05));
    QVERIFY(button->isEnabled());
    // A connection still being made locks the switch too. The locked text then takes precedence
    // over the "on" text although the setting stays true, so the user's choice is back once the
    // platform is connected.
    connection.setConnectionState(PlatformConnectionState::connecting());
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->help(), L10n::f(u"toolbar.ai_autocomplete_locked"_s));
    QVERIFY(AppSettings::shared().enableAutocomplete());
    AppSettings::shared().setEnableAutocomplete(false);
    connection.setConnectionState(PlatformConnectionState::disconnected());
}

void TestToolbar::splitSwitchDisabledWithItsHint()
{
    ToolbarSecondTier tier;
    // The first argument says whether the view is split, the second whether splitting is disabled.
    tier.setSplitState(false, true);
    QVERIFY(!tier.splitButton()->isEnabled());
    QCOMPARE(tier.splitButton()->help(), L10n::f(u"toolbar.split_disabled_hint"_s));
    QSignalSpy toggled(&tier, &ToolbarSecondTier::splitToggleRequested);
    tier.setSplitState(false, false);
    QVERIFY(tier.splitButton()->isEnabled());
    QCOMPARE(tier.splitButton()->help(), L10n::f(u"views.contentview.toggle_split_view"_s));
    tier.splitButton()->click();
    QCOMPARE(toggled.size(), 1);
    tier.setSplitState(true, false);
    QCOMPARE(tier.splitButton()->imageName(), u"rectangle.split.2x1.fill"_s);
    // The find button takes the accent while a find bar is open.
    const QColor before = tier.findButton()->color();
    // Compared with the colour before and not with a fixed accent, so the check holds under any
    // theme whose accent differs from the normal colour.
    tier.setFindActive(true);
    QVERIFY(tier.findButton()->color() != before);
    tier.setFindActive(false);
    QCOMPARE(tier.findButton()->color(), before);
}

void TestToolbar::tabStripHostAndRename()
{
    WindowToolbar toolbar;
    QVERIFY(!toolbar.tabStrip());
    // A QPointer turns null when its widget is destroyed, which is how the replacement below is
    // noticed.
    QPointer<QWidget> strip = new QWidget;
    toolbar.setTabStrip(strip);
    // The strip is reparented into a host widget inside the toolbar, so it stands two levels below
    // it.
    QCOMPARE(strip->parentWidget()->parentWidget(), &toolbar);
    // A second strip replaces the first.
    toolbar.setTabStrip(new QWidget);
    // No events run between the replacement and this check, so the old strip must be deleted at
    // once; deleteLater() would leave the pointer set.
    QVERIFY(!strip);
    // The rename gesture names the tab that was double-clicked.
    QSignalSpy rename(&toolbar, &WindowToolbar::renameRequested);
    const QUuid tab = QUuid::createUuid();
    toolbar.requestRename(tab);
    QCOMPARE(rename.size(), 1);
    QCOMPARE(rename.first().first().value<QUuid>(), tab);
}

void TestToolbar::overflowItemsMadeWhenFirstOpenedTakeTheLanguageOfTheirTime()
{
    // Made before German is chosen: titles fixed in the constructor would be in the earlier
    // language and fail the comparisons below.
    ToolOverflowMenu overflow(Qt::black);
    L10n::setOverrideLanguage(AppLanguage::de);
    // Opened for the first time in the language chosen since the button was made.
    emit overflow.menu()->aboutToShow();
    const QList<QAction*> items = overflow.menu()->actions();
    // Switching away and back shows that the titles belong to the moment of opening and do not
    // change with the language afterwards.
    L10n::setOverrideLanguage(AppLanguage::en);
    QCOMPARE(items.size(), 8);
    L10n::setOverrideLanguage(AppLanguage::de);
    // Only the beginning is compared, because the item's key follows the title in the same text.
    QVERIFY(items[0]->text().startsWith(L10n::f(u"toolbar.tooltip.save"_s)));
    QCOMPARE(items[3]->text(), L10n::f(u"app.scrivletapp.open_folder_as_vault"_s));
    QCOMPARE(items[6]->text(), L10n::f(u"app.scrivletapp.theme"_s));
    L10n::setOverrideLanguage(AppLanguage::en);
    // Without this the equalities above would prove nothing if a title were the same in both
    // languages. It also shows that the item kept its German text.
    QVERIFY(items[3]->text() != L10n::f(u"app.scrivletapp.open_folder_as_vault"_s));
    // Opened again, it keeps its items.
    emit overflow.menu()->aboutToShow();
    // The lists hold pointers, so equality means the very same actions and not new ones with equal
    // titles.
    QCOMPARE(overflow.items(), items);
}

void TestToolbar::themeAppliedAgainAfterAnotherTakesHold()
{
    WindowToolbar toolbar;
    const TemplateColors first = AppSettings::shared().resolvedThemeColors();
    TemplateColors second = first;
    // The themes differ in this one colour, so a comparison of themes that overlooked the text
    // colour would skip the change.
    second.text = u"#123456"_s;
    toolbar.applyTheme(first);
    toolbar.applyTheme(second);
    QCOMPARE(toolbar.openButton()->color(), QColor(u"#123456"_s));
    // Going back must recolour the buttons again: a cache that took a theme seen earlier for the
    // current one would leave them at #123456.
    toolbar.applyTheme(first);
    QCOMPARE(toolbar.openButton()->color(), colorFromHex(first.text));
    QCOMPARE(toolbar.secondTier()->quickSwitcherButton()->color(), colorFromHex(first.text));
}

void TestToolbar::controlsLookAsUnderABorderlessSheet_data()
{
    QTest::addColumn<bool>("withMenu");
    QTest::addColumn<int>("state");
    for (const bool menu : {false, true}) {
        const char* kind = menu ? "menu " : "";
        // Adding a QString literal makes the sum a QString, since two plain C strings cannot be
        // added. The temporary lasts until the statement ends, and newRow copies the name.
        QTest::newRow(qPrintable(kind + u"normal"_s)) << menu << 0;
        QTest::newRow(qPrintable(kind + u"disabled"_s)) << menu << 1;
        QTest::newRow(qPrintable(kind + u"pressed"_s)) << menu << 2;
        QTest::newRow(qPrintable(kind + u"hovered"_s)) << menu << 3;
    }
}

// A toolbar control draws itself exactly as a tool button of the same frame under a
// sheet with no border, background, padding or menu arrow, in every state.
void TestToolbar::controlsLookAsUnderABorderlessSheet()
{
    QFETCH(bool, withMenu);
    QFETCH(int, state);
    QWidget sheetRow;
    // The sheet is set on the row and cascades to the reference button in it; the control's row
    // has none, so the control must reach the same look by its own painting.
    sheetRow.setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 0; }"
                           "QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto* reference = new QToolButton(&sheetRow);
    reference->setAutoRaise(true);
    reference->setToolButtonStyle(Qt::ToolButtonIconOnly);
    reference->setFixedSize(ToolbarControl::frameSize, ToolbarControl::frameSize);
    reference->setIconSize(QSize(ToolbarControl::symbolSize, ToolbarControl::symbolSize));
    QWidget plainRow;
    auto* control = new ToolbarControl(&plainRow);
    for (QWidget* row : {&sheetRow, &plainRow}) {
        auto* layout = new QHBoxLayout(row);
        // Finds the control as well as the reference, because ToolbarControl is a QToolButton.
        layout->addWidget(row->findChild<QToolButton*>());
        row->resize(80, 40);
    }
    // Alpha 180 of 255 lets the background show through the symbol, so a difference painted
    // beneath it shows up in the comparison too.
    const QIcon icon = ToolbarIconButton::tintedSymbol(u"doc.text"_s, QColor(200, 30, 60, 180));
    for (QToolButton* button : {reference, static_cast<QToolButton*>(control)}) {
        button->setIcon(icon);
        if (withMenu) {
            // A button with a menu normally gets an arrow from the style. The sheet removes it
            // from the reference, so the control must leave it out as well.
            button->setPopupMode(QToolButton::InstantPopup);
            button->setMenu(new QMenu(button));
        }
        // The states are set directly and not by mouse events, so the result does not depend on
        // where the pointer is.
        if (state == 1)
            button->setEnabled(false);
        if (state == 2)
            button->setDown(true);
        if (state == 3)
            button->setAttribute(Qt::WA_UnderMouse);
    }
    sheetRow.show();
    plainRow.show();
    QCOMPARE(control->geometry(), reference->geometry());
    // Only whether the hint fits the frame is compared, not its exact size.
    QCOMPARE(control->minimumSizeHint().width() <= ToolbarControl::frameSize,
             reference->minimumSizeHint().width() <= ToolbarControl::frameSize);
    // The row is grabbed and not the button, so its background is part of both pictures.
    const QImage expected = sheetRow.grab(reference->geometry()).toImage();
    const QImage drawn = plainRow.grab(control->geometry()).toImage();
    // (the icon is there to compare)
    QSet<QRgb> colours;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            colours.insert(expected.pixel(x, y));
    // Two blank pictures would be equal as well. A bare background has one colour and a flat shape
    // on it two, so more than two means that the symbol with its smoothed edges was drawn.
    QVERIFY(colours.size() > 2);
    QCOMPARE(drawn, expected);
}

QUILLMERE_TEST_MAIN(TestToolbar)
} // namespace tst_toolbar
#include "tst_toolbar.moc"
