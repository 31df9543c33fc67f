/*
 * Drives the find and replace bar with simulated keys and clicks in a shown window, then checks
 * that the bar, the text, the pane's find state and the command bus agree. Most tests build a
 * Panes window, open the bar, type a query and read the outcome off the widgets, while a Recorder
 * listens on the bus where the number or content of requests matters. Two tests build a bar
 * directly over a local FindPaneState, with no pane around it. The bus and the override language
 * are shared by all tests, so init() resets the language each time. What may take time, such as
 * focus, layout and counting, is awaited with the QTRY macros; a plain QCOMPARE or QVERIFY demands
 * the result at once.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTest>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findbarbutton.h"
#include "editor/findcontroller.h"
#include "editor/findnotifications.h"
#include "editor/findreplacebar.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "typedtext.h"

namespace tst_findreplacebar {

using namespace Qt::StringLiterals;

namespace {

// A fixed load time, so that no document depends on the clock.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

// A window with one editor pane per column tag ("single" stands for no tag), shown and
// active, the focus in the first pane's text.
struct Panes {
    // The columns decide how many panes there are. Contents are matched to them by position, and a
    // column without a content gets an empty text, because value() returns a default string past
    // the end of the list.
    explicit Panes(const QStringList& contents, const QStringList& columns = {u"single"_s})
    {
        window.resize(900, 500);
        auto* layout = new QHBoxLayout(&window);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            documents.append(std::make_shared<MarkdownDocument>(u"Note"_s, contents.value(i), loadedAt));
            auto* pane = new TextEditView(documents.last(), nullptr, &window);
            // An empty beep keeps the run silent when a search has something to signal.
            pane->coordinator()->findController().setBeep([] {});
            if (columns[i] != u"single"_s)
                pane->setSplitColumnTag(columns[i]);
            layout->addWidget(pane);
            panes.append(pane);
        }
        // The Find menu's two items, as every main window has them.
        for (const bool replace : {false, true}) {
            // One pass makes the Ctrl+F action and one the Ctrl+Alt+F action; both belong to the
            // window and go away with it.
            auto* find = new QAction(&window);
            find->setShortcut(replace ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)
                                      : QKeySequence(Qt::CTRL | Qt::Key_F));
            // The key works from any widget in the window, so a test can press it in the text as
            // well as in a field of the bar.
            find->setShortcutContext(Qt::WindowShortcut);
            // The flag is captured by value because the loop variable is gone when the action
            // fires. Plain find passes nullopt, which leaves the replace row as it is, and not
            // false, which would hide it.
            QObject::connect(find, &QAction::triggered, [replace] {
                FindNotifications::postOpenFindBar(nullptr, replace ? std::optional(true) : std::nullopt);
            });
            window.addAction(find);
        }
        window.show();
        // Window shortcuts and hasFocus() depend on an active window, and show() alone does not
        // guarantee one.
        QApplication::setActiveWindow(&window);
        view()->setFocus();
    }
    TextEditView* pane(qsizetype i = 0) const { return panes[i]; }
    EditorTextView* view(qsizetype i = 0) const { return panes[i]->textView(); }
    FindReplaceBar* bar(qsizetype i = 0) const { return panes[i]->findBar(); }
    // Counts just the highlights of the find kind, so other highlights in the text cannot disturb
    // a test.
    qsizetype highlightCount(qsizetype i = 0) const
    {
        return view(i)->highlights(EditorTextView::findHighlightKind).size();
    }
    // Opens the bar of a pane with Ctrl+F in its text and waits until it is in.
    FindReplaceBar* open(qsizetype i = 0) const
    {
        // The focus moves first because the action posts the same command whichever pane is meant;
        // with two panes, the focused one is expected to open its bar.
        view(i)->setFocus();
        QTest::keyClick(view(i), Qt::Key_F, Qt::ControlModifier);
        // This is null if no bar came up, which is why several callers verify the result before
        // using it.
        return bar(i);
    }

    // Members are destroyed in reverse order, so the window goes last and takes the panes, its
    // child widgets, with it. The raw pointers in the list own nothing.
    QWidget window;
    QList<std::shared_ptr<MarkdownDocument>> documents;
    QList<TextEditView*> panes;
};

// The notifications of one name, as posted.
struct Recorder {
    // The handler keeps this pointer, so a Recorder has to stay where it was built. The unique_ptr
    // member rules out copies but not moves.
    explicit Recorder(const QString& name)
    {
        context = std::make_unique<QObject>();
        CommandBus::shared().observe(name, context.get(), [this](const CommandNotification& notification) {
            received.append(notification.userInfo);
        });
    }
    std::unique_ptr<QObject> context;
    QList<QVariantMap> received;
};

// Translates the toggle column of togglesChangeTheRequest into a button. A name other than the
// first two ends at the regex toggle, so a misspelt row would quietly test that one.
QAbstractButton* toggleNamed(FindReplaceBar* bar, const QString& name)
{
    if (name == u"case")
        return bar->caseSensitiveToggle();
    if (name == u"whole word")
        return bar->wholeWordToggle();
    return bar->regexToggle();
}

} // namespace

// Qt Test runs each slot that has a _data twin once per row of it, and calls init() before every
// row, so each row starts with a new window or bar of its own.
class TestFindReplaceBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void openingShowsTheBarAboveTheText_data();
    void openingShowsTheBarAboveTheText();
    void typingCountsTheMatches_data();
    void typingCountsTheMatches();
    void returnGoesToTheNextMatchAndIntoTheText();
    void stepButtons_data();
    void stepButtons();
    void stepsNeedAQuery();
    void togglesChangeTheRequest_data();
    void togglesChangeTheRequest();
    void replacingActsAndIsUndoable_data();
    void replacingActsAndIsUndoable();
    void replaceRowButtonShowsTheRowAndFocusesIt();
    void escapeClosesAndClearsHighlights_data();
    void escapeClosesAndClearsHighlights();
    void splitPanesKeepTheirOwnBars();
    void narrowPaneKeepsAUsableField_data();
    void narrowPaneKeepsAUsableField();
    void findStateIsSharedWithTheWindow();
    void countFollowsTheLanguage_data();
    void countFollowsTheLanguage();
    void openBarFollowsALanguageSwitch_data();
    void openBarFollowsALanguageSwitch();
    void everySymbolIsInTheIconTable();
};

void TestFindReplaceBar::initTestCase()
{
    TestEnvironment::isolate();
    // stepButtons has a TextRange column, and Qt Test stores and compares such values through the
    // meta type system.
    qRegisterMetaType<TextRange>();
}

void TestFindReplaceBar::init()
{
    // Needed before every row: countFollowsTheLanguage leaves its language set, and a failing
    // check returns from a test before any reset at its end. Other tests compare English words
    // such as "3 matches".
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestFindReplaceBar::openingShowsTheBarAboveTheText_data()
{
    // rowBefore is the state of the replace row before opening, rowAfter the expected one. Without
    // a showReplace value the row stays as it was; with one, the value wins in both directions, so
    // false hides a row that was shown.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("rowBefore");
    QTest::addColumn<bool>("rowAfter");

    QTest::newRow("Ctrl+F leaves the row hidden") << u"ctrl+f"_s << false << false;
    QTest::newRow("Ctrl+F leaves the row shown") << u"ctrl+f"_s << true << true;
    QTest::newRow("Ctrl+Alt+F shows the row") << u"ctrl+alt+f"_s << false << true;
    QTest::newRow("command without showReplace") << u"command"_s << true << true;
    QTest::newRow("command with showReplace") << u"command replace"_s << false << true;
    QTest::newRow("command with showReplace off") << u"command no replace"_s << true << false;
}

void TestFindReplaceBar::openingShowsTheBarAboveTheText()
{
    QFETCH(QString, how);
    QFETCH(bool, rowBefore);
    QFETCH(bool, rowAfter);

    Panes panes({u"some text"_s});
    // Only the row flag is changed. The check below makes sure that handing a state to the pane
    // does not open a bar by itself.
    FindPaneState state;
    state.showReplaceRow = rowBefore;
    panes.pane()->setFindState(state);
    QVERIFY(!panes.bar());

    // The two key cases pass through the actions made in Panes, the others post on the bus
    // directly, so both ways in are covered.
    if (how == u"ctrl+f")
        QTest::keyClick(panes.view(), Qt::Key_F, Qt::ControlModifier);
    else if (how == u"ctrl+alt+f")
        QTest::keyClick(panes.view(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    else if (how == u"command")
        CommandBus::shared().post(FindNotifications::openFindBar);
    else
        CommandBus::shared().post(FindNotifications::openFindBar, nullptr,
                                  {{u"showReplace"_s, how == u"command replace"}});

    // The bar has to exist as soon as the key or command has been handled; only the focus and the
    // height are given time.
    FindReplaceBar* bar = panes.bar();
    QVERIFY(bar);
    QVERIFY(panes.pane()->findState().visible);
    QCOMPARE(panes.pane()->findState().showReplaceRow, rowAfter);
    QCOMPARE(bar->replaceRow()->isVisible(), rowAfter);
    QTRY_VERIFY(bar->queryField()->hasFocus());
    QCOMPARE(bar->columnTag(), u"single"_s);
    // It moves in above the text and ends at its full height there.
    QTRY_COMPARE(bar->parentWidget()->height(), bar->sizeHint().height());
    // Both points are mapped to the window, as positions in different widgets cannot be compared
    // directly. The lower edge of the bar must not reach below the top of the text.
    QVERIFY(bar->mapTo(&panes.window, QPoint(0, bar->height())).y()
            <= panes.view()->mapTo(&panes.window, QPoint(0, 0)).y());
    QCOMPARE(bar->queryField()->placeholderText(), u"Find"_s);
}

void TestFindReplaceBar::typingCountsTheMatches_data()
{
    // A search starts out ignoring case and word limits: in "cat Cat concat", the query "cat"
    // finds the first word, the capitalised one and the end of the third, which makes 3.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: no count

    QTest::newRow("several") << u"cat Cat concat"_s << u"cat"_s << u"3 matches"_s;
    QTest::newRow("one") << u"cat dog"_s << u"dog"_s << u"1 match"_s;
    QTest::newRow("twelve") << u"x "_s.repeated(12) << u"x"_s << u"12 matches"_s;
    // Without a match the count is hidden; the bar does not say "0 matches".
    QTest::newRow("none") << u"cat dog"_s << u"cow"_s << QString();
}

void TestFindReplaceBar::typingCountsTheMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    Panes panes({text});
    FindReplaceBar* bar = panes.open();
    QVERIFY(bar);
    // Recording begins after the bar is open, so only requests caused by typing are counted.
    Recorder requests(FindNotifications::requestFindMatchCount);
    QTest::keyClicks(bar->queryField(), typed);
    // The state follows each key at once. Only the count request is held back until typing pauses,
    // so the three keys of "cat" lead to one request.
    QCOMPARE(panes.pane()->findState().query, typed);
    // One request for the whole word, once typing has paused.
    QTRY_COMPARE(requests.received.size(), 1);
    // The check above passes as soon as the first request arrives. Waiting a full delay and 50 ms
    // more would bring out a second one that is still pending.
    QTest::qWait(FindReplaceBarModel::countRequestDelayMs + 50);
    QCOMPARE(requests.received.size(), 1);
    QCOMPARE(requests.received[0].value(u"query"_s).toString(), typed);

    QCOMPARE(bar->isMatchCountShown(), !shown.isEmpty());
    if (!shown.isEmpty()) {
        QTRY_VERIFY(bar->matchCountLabel()->isVisible());
        QCOMPARE(bar->matchCountLabel()->text(), shown);
    }
    // Deleting the query again hides the count and asks nothing.
    for (qsizetype i = 0; i < typed.size(); ++i)
        QTest::keyClick(bar->queryField(), Qt::Key_Backspace);
    // The model's flag drops with the last Backspace, while the label itself may take a moment to
    // disappear.
    QVERIFY(!bar->isMatchCountShown());
    QTRY_VERIFY(!bar->matchCountLabel()->isVisible());
    // Backspacing over "cat" passes through "ca" and "c"; neither may have led to a request of its
    // own.
    QCOMPARE(requests.received.size(), 1);
    // Nothing was selected or highlighted by counting.
    QCOMPARE(panes.highlightCount(), 0);
}

void TestFindReplaceBar::returnGoesToTheNextMatchAndIntoTheText()
{
    Panes panes({u"one two one two one"_s});
    // Position 5 lies in the first "two", between the matches at 0 and 8. The expected step to 8
    // therefore shows that the search starts at the caret and not at the top of the text.
    panes.view()->setSelectedRange(TextRange{5, 0});
    FindReplaceBar* bar = panes.open();
    QTest::keyClicks(bar->queryField(), u"one"_s);
    QTest::keyClick(bar->queryField(), Qt::Key_Return);

    QCOMPARE(panes.view()->selectedRange(), (TextRange{8, 3}));
    // A step highlights all matches in the text, while only the one stepped to is selected.
    QCOMPARE(panes.highlightCount(), 3);
    QTRY_VERIFY(panes.view()->hasFocus());
    QCOMPARE(bar->matchCountLabel()->text(), u"3 matches"_s);
    QVERIFY(panes.pane()->findState().visible);
    QCOMPARE(panes.view()->documentText(), u"one two one two one"_s);
}

void TestFindReplaceBar::stepButtons_data()
{
    // The caret is where the step begins. Going forward, a match that starts right at the caret
    // counts, so 0 selects the match at 0.
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<TextRange>("selected");

    // "one two one two one": matches at 0, 8 and 16.
    QTest::newRow("next from the start") << qsizetype(0) << true << TextRange{0, 3};
    QTest::newRow("next from inside") << qsizetype(5) << true << TextRange{8, 3};
    // The text is 19 characters long, so nothing follows the caret and the search starts over at
    // the first match.
    QTest::newRow("next after the last wraps") << qsizetype(19) << true << TextRange{0, 3};
    // The match from 16 to 19 ends exactly at the caret and still counts as the previous one.
    QTest::newRow("previous from the end") << qsizetype(19) << false << TextRange{16, 3};
    // Position 10 is inside the match from 8 to 11. That match does not end before the caret, so
    // the step goes on to the one at 0.
    QTest::newRow("previous from inside") << qsizetype(10) << false << TextRange{0, 3};
    QTest::newRow("previous before the first wraps") << qsizetype(0) << false << TextRange{16, 3};
}

void TestFindReplaceBar::stepButtons()
{
    QFETCH(qsizetype, caret);
    QFETCH(bool, forward);
    QFETCH(TextRange, selected);

    Panes panes({u"one two one two one"_s});
    FindReplaceBar* bar = panes.open();
    QTest::keyClicks(bar->queryField(), u"one"_s);
    // The caret is placed after opening and typing, right before the click, so the step starts
    // from the row's position whatever those did to the selection.
    panes.view()->setSelectedRange(TextRange{caret, 0});
    QTest::mouseClick(forward ? bar->nextButton() : bar->previousButton(), Qt::LeftButton);
    QCOMPARE(panes.view()->selectedRange(), selected);
    QCOMPARE(panes.highlightCount(), 3);
}

void TestFindReplaceBar::stepsNeedAQuery()
{
    Panes panes({u"abc"_s});
    FindReplaceBar* bar = panes.open();
    // The replace buttons and the replacement field sit in this row, so it has to be shown before
    // they can be used.
    bar->model().toggleReplaceRow();
    Recorder steps(FindNotifications::findReplaceQuery);
    const QList<QAbstractButton*> buttons{bar->previousButton(), bar->nextButton(), bar->replaceButton(),
                                          bar->replaceAllButton()};
    for (QAbstractButton* button : buttons)
        QVERIFY(!button->isEnabled());
    for (QAbstractButton* button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    // A disabled button swallows clicks, but Return in a field does not depend on any button's
    // state. An empty query has to be stopped on this path as well.
    QTest::keyClick(bar->queryField(), Qt::Key_Return);
    QTest::keyClick(bar->replacementField(), Qt::Key_Return);
    QVERIFY(steps.received.isEmpty());

    // One character is enough to enable all four buttons, and they have to follow without a wait.
    QTest::keyClicks(bar->queryField(), u"b"_s);
    for (QAbstractButton* button : buttons)
        QVERIFY(button->isEnabled());
}

void TestFindReplaceBar::togglesChangeTheRequest_data()
{
    // The key column is the name of the option in the posted request. In the sample text "cat" is
    // found 4 times; with the case toggle on, the capitalised "Cat" drops out and 3 remain.
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("countBefore");
    QTest::addColumn<QString>("countAfter");

    // In "Cat cat concat cats".
    QTest::newRow("case") << u"case"_s << u"caseSensitive"_s << u"cat"_s << u"4 matches"_s << u"3 matches"_s;
    // Only "Cat" and "cat" stand alone as words; "concat" and "cats" merely contain the query.
    QTest::newRow("whole word") << u"whole word"_s << u"wholeWord"_s << u"cat"_s << u"4 matches"_s << u"2 matches"_s;
    // Taken literally, "c.t" occurs nowhere, so there is no count. As a pattern it matches the
    // same 4 places as "cat", since case is still ignored.
    QTest::newRow("regular expression") << u"regex"_s << u"regex"_s << u"c.t"_s << QString() << u"4 matches"_s;
}

void TestFindReplaceBar::togglesChangeTheRequest()
{
    QFETCH(QString, toggle);
    QFETCH(QString, key);
    QFETCH(QString, query);
    QFETCH(QString, countBefore);
    QFETCH(QString, countAfter);

    Panes panes({u"Cat cat concat cats"_s});
    FindReplaceBar* bar = panes.open();
    QTest::keyClicks(bar->queryField(), query);
    // A missing count reads as an empty string here, which is how the rows write "no count".
    QTRY_COMPARE(bar->model().matchCountText().value_or(QString()), countBefore);

    Recorder steps(FindNotifications::findReplaceQuery);
    QAbstractButton* button = toggleNamed(bar, toggle);
    QVERIFY(!button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    // The search field keeps the focus.
    QVERIFY(bar->queryField()->hasFocus());
    QTRY_COMPARE(bar->matchCountLabel()->text(), countAfter);
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    // The recorder was already listening when the toggle was clicked, so exactly one entry means
    // that the toggle posted no step itself and only the Next button did.
    QCOMPARE(steps.received.size(), 1);
    QCOMPARE(steps.received[0].value(key), QVariant(true));

    // Off again, the request goes back.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isChecked());
    QTRY_COMPARE(bar->model().matchCountText().value_or(QString()), countBefore);
}

void TestFindReplaceBar::replacingActsAndIsUndoable_data()
{
    // The times column repeats the same action. A single Replace with no match selected only
    // selects the next one, and the second changes it, hence "cat cat cat" after one click and
    // "lion cat cat" after two.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("replaced");

    QTest::newRow("Replace selects, then replaces") << u"replace button"_s << 1 << u"cat cat cat"_s;
    QTest::newRow("Replace twice") << u"replace button"_s << 2 << u"lion cat cat"_s;
    QTest::newRow("Return in the replacement twice") << u"return"_s << 2 << u"lion cat cat"_s;
    // Replace All needs no selected match first, so one click changes all three words.
    QTest::newRow("Replace All") << u"replace all button"_s << 1 << u"lion lion lion"_s;
    QTest::newRow("Ctrl+Alt+Return in the replacement") << u"shortcut in field"_s << 1 << u"lion lion lion"_s;
    QTest::newRow("Ctrl+Alt+Return in the text") << u"shortcut in text"_s << 1 << u"lion lion lion"_s;
}

void TestFindReplaceBar::replacingActsAndIsUndoable()
{
    QFETCH(QString, how);
    QFETCH(int, times);
    QFETCH(QString, replaced);

    const QString original = u"cat cat cat"_s;
    Panes panes({original});
    // With the caret at the start, the first match to be selected or replaced is the one at 0.
    panes.view()->setSelectedRange(TextRange{0, 0});
    QTest::keyClick(panes.view(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    FindReplaceBar* bar = panes.bar();
    QVERIFY(bar->replaceRow()->isVisible());
    QTest::keyClicks(bar->queryField(), u"cat"_s);
    QTest::keyClicks(bar->replacementField(), u"lion"_s);
    QCOMPARE(panes.pane()->findState().replacement, u"lion"_s);

    for (int i = 0; i < times; ++i) {
        if (how == u"replace button") {
            QTest::mouseClick(bar->replaceButton(), Qt::LeftButton);
        } else if (how == u"return") {
            QTest::keyClick(bar->replacementField(), Qt::Key_Return);
        } else if (how == u"replace all button") {
            QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
        } else if (how == u"shortcut in field") {
            // The shortcut is pressed with the focus in the bar in this case and in the text in
            // the next; both must replace everything.
            bar->replacementField()->setFocus();
            QTest::keyClick(bar->replacementField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
        } else {
            panes.view()->setFocus();
            QTest::keyClick(panes.view(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
        }
    }
    QCOMPARE(panes.view()->documentText(), replaced);
    // The document has to follow the view, as an edit that stayed in the view would be missing
    // from the content.
    QCOMPARE(panes.documents[0]->content(), replaced);
    // This is the row with a single Replace: the text is unchanged, the first match is selected,
    // and there is nothing to undo.
    if (replaced == original) {
        QCOMPARE(panes.view()->selectedRange(), (TextRange{0, 3}));
        return;
    }

    // One undo in the text brings back the original text, whole.
    panes.view()->setFocus();
    // A single undo must also take back Replace All, so its three replacements have to form one
    // undo step.
    QTest::keyClick(panes.view(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(panes.view()->documentText(), original);
    QCOMPARE(panes.documents[0]->content(), original);
    // Nothing may be left to undo: the replacement was one step, and loading the text was none.
    QVERIFY(!panes.view()->document()->isUndoAvailable());
}

void TestFindReplaceBar::replaceRowButtonShowsTheRowAndFocusesIt()
{
    Panes panes({u"abc"_s});
    FindReplaceBar* bar = panes.open();
    QAbstractButton* toggle = bar->replaceRowButton();
    QVERIFY(!bar->replaceRow()->isVisible());
    QCOMPARE(toggle->toolTip(), u"Show Replace"_s);
    // The size hint is taken rather than the height, because the slot may still be growing to its
    // full height at this point.
    const int closedHeight = bar->sizeHint().height();

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(bar->replaceRow()->isVisible());
    QVERIFY(panes.pane()->findState().showReplaceRow);
    QCOMPARE(toggle->toolTip(), u"Hide Replace"_s);
    QTRY_VERIFY(bar->replacementField()->hasFocus());
    // The slot above the text grows with the bar.
    QTRY_COMPARE(bar->parentWidget()->height(), bar->sizeHint().height());
    QVERIFY(bar->height() > closedHeight);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!bar->replaceRow()->isVisible());
    QCOMPARE(toggle->toolTip(), u"Show Replace"_s);
    // The replacement field is hidden now and cannot keep the focus, so the search field has it
    // again at once.
    QVERIFY(bar->queryField()->hasFocus());
    QTRY_COMPARE(bar->parentWidget()->height(), closedHeight);
}

void TestFindReplaceBar::escapeClosesAndClearsHighlights_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Escape in the search field") << u"escape in field"_s;
    QTest::newRow("Escape in the text") << u"escape in text"_s;
    QTest::newRow("close button") << u"close button"_s;
    QTest::newRow("Ctrl+F, then Escape") << u"reopen then escape"_s;
}

void TestFindReplaceBar::escapeClosesAndClearsHighlights()
{
    QFETCH(QString, how);

    Panes panes({u"a b a"_s});
    FindReplaceBar* bar = panes.open();
    QTest::keyClicks(bar->queryField(), u"a"_s);
    // Return highlights both matches and moves the focus into the text, so each way of closing
    // starts from the same situation.
    QTest::keyClick(bar->queryField(), Qt::Key_Return);
    QCOMPARE(panes.highlightCount(), 2);
    QTRY_VERIFY(panes.view()->hasFocus());
    // The guard turns null when the bar is deleted, whereas the plain pointer would dangle.
    QPointer<FindReplaceBar> guard(bar);

    if (how == u"escape in field") {
        bar->queryField()->setFocus();
        QTest::keyClick(bar->queryField(), Qt::Key_Escape);
    } else if (how == u"escape in text") {
        QTest::keyClick(panes.view(), Qt::Key_Escape);
    } else if (how == u"close button") {
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    } else {
        // With a bar already open, Ctrl+F brings up no second one. It focuses the search field and
        // selects the old query, so that typing replaces it.
        QTest::keyClick(panes.view(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(panes.bar(), bar);
        QVERIFY(bar->queryField()->hasFocus());
        QCOMPARE(bar->queryField()->selectedText(), u"a"_s);
        QTest::keyClick(bar->queryField(), Qt::Key_Escape);
    }

    // The pane gives up its bar at once, although the widget may live on a little longer; its end
    // is awaited further down.
    QVERIFY(!panes.bar());
    QVERIFY(!panes.pane()->findState().visible);
    QCOMPARE(panes.highlightCount(), 0);
    QCOMPARE(panes.view()->documentText(), u"a b a"_s);
    QTRY_VERIFY(panes.view()->hasFocus());
    // It leaves, and is gone.
    QTRY_VERIFY(!guard);
    // The query stays for the next time.
    QTest::keyClick(panes.view(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(panes.bar());
    // The old bar is deleted by now, so the query can only have come from state kept outside it.
    QCOMPARE(panes.bar()->queryField()->text(), u"a"_s);
}

void TestFindReplaceBar::splitPanesKeepTheirOwnBars()
{
    // The texts hold 2 and 4 matches, so a count or highlight that reached the wrong pane would
    // show.
    Panes panes({u"x y x"_s, u"x x x x"_s}, {u"left"_s, u"right"_s});
    FindReplaceBar* right = panes.open(1);
    QVERIFY(right);
    QVERIFY(!panes.bar(0));
    QCOMPARE(right->columnTag(), u"right"_s);

    QTest::keyClicks(right->queryField(), u"x"_s);
    QTRY_COMPARE(right->matchCountLabel()->text(), u"4 matches"_s);
    QTest::keyClick(right->queryField(), Qt::Key_Return);
    QCOMPARE(panes.highlightCount(1), 4);
    QCOMPARE(panes.highlightCount(0), 0);

    FindReplaceBar* left = panes.open(0);
    QVERIFY(left);
    // The query typed on the right must not appear on the left, as each pane has its own find
    // state.
    QVERIFY(left->queryField()->text().isEmpty());
    QTest::keyClicks(left->queryField(), u"x"_s);
    QTRY_COMPARE(left->matchCountLabel()->text(), u"2 matches"_s);
    // Counting on the left must not overwrite the right count, although both travel over the same
    // bus.
    QCOMPARE(right->matchCountLabel()->text(), u"4 matches"_s);

    // Closing the left bar leaves the right one and its highlights.
    QTest::mouseClick(left->closeButton(), Qt::LeftButton);
    QVERIFY(!panes.bar(0));
    QCOMPARE(panes.bar(1), right);
    QCOMPARE(panes.highlightCount(1), 4);
}

void TestFindReplaceBar::narrowPaneKeepsAUsableField_data()
{
    // The wrapped column says whether the buttons of the find row move to a line below the search
    // field. The test has to get both answers right, since wrapping too early would be as wrong as
    // not wrapping.
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("wide") << 900 << false;
    QTest::newRow("half of a narrow window") << 320 << true;
    QTest::newRow("narrowest split column") << 190 << true;
}

void TestFindReplaceBar::narrowPaneKeepsAUsableField()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, wrapped);
    Panes panes({u"alpha beta alpha"_s});
    panes.window.resize(windowWidth, 500);
    FindReplaceBar* bar = panes.open();
    QVERIFY(bar);
    // The replace row is shown so that both fields are laid out and can be measured.
    QTest::mouseClick(bar->replaceRowButton(), Qt::LeftButton);
    QTRY_VERIFY(bar->replaceRow()->isVisible());
    // The geometry below means nothing until the bar has taken the pane's width, so this is
    // awaited first.
    QTRY_COMPARE(bar->width(), panes.pane()->width());
    QTRY_COMPARE(bar->isFindRowWrapped(), wrapped);
    // Each field keeps its width and lies wholly inside the bar.
    for (QLineEdit* field : {bar->queryField(), bar->replacementField()}) {
        QTRY_VERIFY2(field->width() >= FindReplaceBar::minimumFieldWidth, qPrintable(QString::number(field->width())));
        // The field's rectangle is moved into the bar's coordinates, so that contains() would
        // notice an edge that is cut off.
        const QRect inBar(field->mapTo(bar, QPoint(0, 0)), field->size());
        QVERIFY(bar->rect().contains(inBar));
    }
    // The controls are all there: beside the field, or under it.
    const QRect close(bar->closeButton()->mapTo(bar, QPoint(0, 0)), bar->closeButton()->size());
    const QRect query(bar->queryField()->mapTo(bar, QPoint(0, 0)), bar->queryField()->size());
    QVERIFY(bar->rect().contains(close));
    // If the close button starts at or below the bottom of the field, it is on a second line.
    // Comparing with wrapped checks the one-line layout too.
    QCOMPARE(close.top() >= query.bottom(), wrapped);
    // The field still searches.
    QTest::keyClicks(bar->queryField(), u"alpha"_s);
    QTRY_COMPARE(bar->matchCountLabel()->text(), u"2 matches"_s);
}

void TestFindReplaceBar::findStateIsSharedWithTheWindow()
{
    Panes panes({u"alpha beta alpha"_s});
    QSignalSpy changes(panes.pane(), &TextEditView::findStateChanged);
    Recorder requests(FindNotifications::requestFindMatchCount);

    // The window shows the bar with a query of its own.
    FindPaneState state;
    state.query = u"alpha"_s;
    state.wholeWord = true;
    state.visible = true;
    // Nothing is typed here: setting the state alone has to open the bar, fill it in, ask for one
    // count and report one change.
    panes.pane()->setFindState(state);
    FindReplaceBar* bar = panes.bar();
    QVERIFY(bar);
    QCOMPARE(bar->queryField()->text(), u"alpha"_s);
    QVERIFY(bar->wholeWordToggle()->isChecked());
    QTRY_COMPARE(bar->matchCountLabel()->text(), u"2 matches"_s);
    QCOMPARE(requests.received.size(), 1);
    QCOMPARE(changes.size(), 1);

    // Typing tells the window.
    QTest::keyClick(bar->queryField(), Qt::Key_End);
    QTest::keyClick(bar->queryField(), Qt::Key_Backspace);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.last().at(0).value<FindPaneState>().query, u"alph"_s);

    // The window's toggle hides it; the find button's toggle shows it again.
    panes.pane()->toggleFindBar();
    QVERIFY(!panes.bar());
    QVERIFY(!changes.last().at(0).value<FindPaneState>().visible);
    panes.pane()->toggleFindBar();
    QVERIFY(panes.bar());
    // Hiding and showing again keeps the typed query, because it stays in the pane's state.
    QCOMPARE(panes.bar()->queryField()->text(), u"alph"_s);
}

void TestFindReplaceBar::countFollowsTheLanguage_data()
{
    // German uses one word for both numbers, English and French have a singular or plural form,
    // and Russian puts the number last, so the count cannot simply be put in front of a fixed
    // word.
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("showReplace");

    QTest::newRow("German one") << AppLanguage::de << 1 << u"1 Treffer"_s << u"Ersetzen einblenden"_s;
    QTest::newRow("German twelve") << AppLanguage::de << 12 << u"12 Treffer"_s << u"Ersetzen einblenden"_s;
    QTest::newRow("English one") << AppLanguage::en << 1 << u"1 match"_s << u"Show Replace"_s;
    QTest::newRow("French twelve") << AppLanguage::fr << 12 << u"12 résultats"_s << u"Afficher le remplacement"_s;
    QTest::newRow("Russian twelve") << AppLanguage::ru << 12 << u"Совпадений: 12"_s << u"Показать замену"_s;
}

void TestFindReplaceBar::countFollowsTheLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, count);
    QFETCH(QString, shown);
    QFETCH(QString, showReplace);

    L10n::setOverrideLanguage(language);
    FindPaneState state;
    state.visible = true;
    // The bar gets a pointer to the state. Declared first, the state is destroyed last and
    // outlives the bar.
    FindReplaceBar bar(&state, u"single"_s, TemplateColors{});
    QCOMPARE(bar.replaceRowButton()->toolTip(), showReplace);
    // The bar does no counting itself; it shows the number posted for its own column tag. The
    // label is read right afterwards, so the notification has to be delivered synchronously.
    CommandBus::shared().post(FindNotifications::findMatchCount, nullptr,
                              {{u"column"_s, u"single"_s}, {u"count"_s, count}});
    QCOMPARE(bar.matchCountLabel()->text(), shown);
}

void TestFindReplaceBar::openBarFollowsALanguageSwitch_data()
{
    // The rows are shared, so a language added there is tested for the live switch as well.
    countFollowsTheLanguage_data();
}

// An open bar, with a query and a replacement typed, part of the query selected and the
// count shown, words itself in the newly chosen language at once; what was typed,
// selected and switched on stays.
void TestFindReplaceBar::openBarFollowsALanguageSwitch()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, count);
    QFETCH(QString, shown);
    QFETCH(QString, showReplace);

    // The bar starts in a language other than the row's: Russian for the English row, English for
    // the others. Otherwise the switch would change nothing and the test would prove nothing.
    L10n::setOverrideLanguage(language == AppLanguage::en ? AppLanguage::ru : AppLanguage::en);
    // Repeating "cat " gives exactly count matches, each a whole word, so the whole word toggle
    // can be switched on without changing the number.
    Panes panes({u"cat "_s.repeated(count)});
    FindReplaceBar* bar = panes.open();
    QVERIFY(bar);
    QTest::keyClicks(bar->queryField(), u"cat"_s);
    QTest::mouseClick(bar->wholeWordToggle(), Qt::LeftButton);
    QTRY_VERIFY(bar->isMatchCountShown());
    QTest::mouseClick(bar->replaceRowButton(), Qt::LeftButton);
    QTRY_VERIFY(bar->replacementField()->hasFocus());
    // The emoji takes two UTF-16 units, so this also checks that such a character comes through
    // the switch whole.
    typeText(bar->replacementField(), u"dog 🐕"_s);
    bar->queryField()->setFocus();
    // From the end of "cat", two steps left with Shift select "at". A partial selection is a
    // stricter test than a full one, which could also come from focusing the field anew.
    QTest::keyClick(bar->queryField(), Qt::Key_End);
    QTest::keyClick(bar->queryField(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(bar->queryField(), Qt::Key_Left, Qt::ShiftModifier);
    const QString before = bar->matchCountLabel()->text();

    L10n::setOverrideLanguage(language);
    // The expected words are looked up in the chosen language's own table, so the rows need no
    // column for every control.
    const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
    // Nothing is awaited after the switch, so the open bar has to reword itself before
    // setOverrideLanguage() returns.
    QCOMPARE(bar->matchCountLabel()->text(), shown);
    QVERIFY(before != shown);
    QCOMPARE(bar->queryField()->placeholderText(), table.value(u"views.contentview.find"_s));
    QCOMPARE(bar->replacementField()->placeholderText(), table.value(u"views.contentview.replace_with"_s));
    QCOMPARE(bar->replaceButton()->text(), table.value(u"views.contentview.replace_one"_s));
    QCOMPARE(bar->replaceAllButton()->text(), table.value(u"views.contentview.replace_all"_s));
    QCOMPARE(bar->wholeWordToggle()->toolTip(), table.value(u"views.contentview.whole_word"_s));
    QCOMPARE(bar->nextButton()->toolTip(), table.value(u"views.contentview.find_next"_s));
    QCOMPARE(bar->closeButton()->toolTip(), table.value(u"general.cancel"_s));
    // The row is shown, so the button offers to hide it, in the new words.
    QVERIFY(bar->replaceRowButton()->toolTip() != showReplace);
    // The key is the German wording itself, and it doubles as the default where the table has no
    // entry for it.
    QCOMPARE(bar->replaceRowButton()->toolTip(), table.value(u"Ersetzen ausblenden"_s, u"Ersetzen ausblenden"_s));
    // What was typed, selected and switched on.
    QCOMPARE(bar->queryField()->text(), u"cat"_s);
    QCOMPARE(bar->queryField()->selectedText(), u"at"_s);
    QVERIFY(bar->queryField()->hasFocus());
    QCOMPARE(bar->replacementField()->text(), u"dog 🐕"_s);
    QVERIFY(bar->wholeWordToggle()->isChecked());
    QVERIFY(bar->replaceRow()->isVisible());
    QVERIFY(bar->isMatchCountShown());
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestFindReplaceBar::everySymbolIsInTheIconTable()
{
    FindPaneState state;
    FindReplaceBar bar(&state, u"single"_s, TemplateColors{});
    // Two names are listed by hand; the rest are collected from the bar's buttons, leaving out the
    // option toggles.
    QStringList symbols{u"magnifyingglass"_s, u"arrow.right"_s};
    for (const FindBarButton* button : bar.findChildren<FindBarButton*>())
        if (!button->isOptionToggle())
            symbols << button->symbol();
    bar.model().toggleReplaceRow();
    // The row button is asked a second time, now with the row shown, because its symbol may differ
    // between the two states. The cast relies on that button being a FindBarButton.
    symbols << static_cast<FindBarButton*>(bar.replaceRowButton())->symbol();
    // Two listed names, four buttons and the row button's second state make 7. The list keeps
    // duplicates, so this counts entries, not different symbols, and guards against a search for
    // buttons that finds too few.
    QCOMPARE(symbols.size(), 7);
    for (const QString& symbol : symbols)
        QVERIFY2(IconTable::freedesktopName(symbol).has_value(), qPrintable(symbol));
}

QUILLMERE_TEST_MAIN(TestFindReplaceBar)
} // namespace tst_findreplacebar
#include "tst_findreplacebar.moc"
