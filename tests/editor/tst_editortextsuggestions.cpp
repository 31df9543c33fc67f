/*
 * Checks how the editor view works with an autocomplete source and where dictated text lands. Each
 * suggestion test hands a fake source to AutocompleteSource::setShared before it builds a pane,
 * drives the view with keys or direct calls, then reads the source's counters and the note's
 * content. The dictation tests set an anchor on the view and follow how selections and insertions
 * at the text's end are led to it. The shared source, the settings and the platform probe are
 * process-wide, so the tests put them back once their pane is gone.
 */
#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextsuggestions {

using namespace editortextviewfixture;

// The suggestion panel of autocomplete, and dictation's anchor in the text.
class TestEditorTextSuggestions : public EditorTextViewTest {
    Q_OBJECT
private slots:
    void initTestCase() { EditorTextViewTest::initTestCase(); }

    void suggestionIsOneUndoStep_data();
    void suggestionIsOneUndoStep();
    void panelHeight_data();
    void panelHeight();
    void panelShowsCentredBelowTheTop();
    void upAndDownMoveAmongSuggestions();
    void switchingAutocompleteOffClears();
    void typingAsksForSuggestions();
    void tabInsertsTheSelectedSuggestion();

    void dictationIsNotAvailable();
    void anchorSelection_data();
    void anchorSelection();
    void anchoredInsertion();
    void keyPressClearsTheAnchor();
};

// --- Suggestions -----------------------------------------------------------------------------

void TestEditorTextSuggestions::suggestionIsOneUndoStep_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextRange>("caret");

    // The caret ends behind the inserted text: 5 plus the 6 units of ", dear" is 11.
    QTest::newRow("at the caret") << u"Hello world\r\nend"_s << TextRange{5, 0} << u", dear"_s
                                  << u"Hello, dear world\r\nend"_s << TextRange{11, 0};
    // The suggestion goes in at the selection's start and the selected " world" stays, so the
    // caret lands at 5 + 1 = 6 with nothing selected.
    QTest::newRow("selection kept, not replaced")
        << u"Hello world"_s << TextRange{5, 6} << u"!"_s << u"Hello! world"_s << TextRange{6, 0};
    // The LF of the suggestion is written as the note's own CR LF, so three units become four and
    // the caret moves from 1 to 5.
    QTest::newRow("two lines into a CR LF text")
        << u"a\r\nb"_s << TextRange{1, 0} << u"1\n2"_s << u"a1\r\n2\r\nb"_s << TextRange{5, 0};
}

void TestEditorTextSuggestions::suggestionIsOneUndoStep()
{
    QFETCH(QString, content);
    QFETCH(TextRange, selection);
    QFETCH(QString, suggestion);
    QFETCH(QString, expected);
    QFETCH(TextRange, caret);

    SinglePane pane(content);
    QSignalSpy texts(pane.pane, &TextEditView::textChanged);
    pane.view()->setSelectedRange(selection);
    pane.view()->insertAutocompleteSuggestion(suggestion);
    QCOMPARE(pane.document->content(), expected);
    QCOMPARE(pane.view()->selectedRange(), caret);
    // A suggestion of two lines still reports one change, so listeners see a single edit.
    QCOMPARE(texts.count(), 1);
    QVERIFY(!pane.view()->isInsertingSuggestion());

    // One undo takes the whole insertion back, and there was nothing before it.
    pane.view()->undo();
    QCOMPARE(pane.document->content(), content);
    QCOMPARE(pane.view()->documentText(), content);
    QVERIFY(!pane.view()->document()->isUndoAvailable());
}

void TestEditorTextSuggestions::panelHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    // Up to three rows the height follows 50 + 44 per suggestion: 94, 138, 182. Four would give
    // 226, but the height stops at 220, as it does for ten.
    QTest::newRow("one") << 1 << 94;
    QTest::newRow("two") << 2 << 138;
    QTest::newRow("three") << 3 << 182;
    QTest::newRow("four") << 4 << 220;
    QTest::newRow("ten") << 10 << 220;
}

void TestEditorTextSuggestions::panelHeight()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QCOMPARE(EditorTextView::autocompletePanelHeight(count), height);
}

void TestEditorTextSuggestions::panelShowsCentredBelowTheTop()
{
    FakeSource source;
    // The source is a local object behind a shared pointer. The inner block ends the pane first,
    // then the pointer is set back to null, and only then does the source go out of scope; another
    // order would leave a pane or the pointer with a dead source.
    AutocompleteSource::setShared(&source);
    {
        SinglePane pane(u"text"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        source.publish({u"one"_s, u"two"_s});
        QWidget* panel = pane.view()->autocompleteWindow();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(380, 138));
        const QRect frame = pane.window.frameGeometry();
        // Half of the panel's width of 380 is 190, so its left edge lies that far from the centre
        // of the window's frame.
        QCOMPARE(panel->geometry().left(), frame.center().x() - 190);
        QCOMPARE(panel->geometry().top(), frame.top() + 60);
        QCOMPARE(source.panels >= 1, true);
        QVERIFY(!EditorTextView::isAccentDark(QColor(u"#FFFFFF"_s)));
        QVERIFY(EditorTextView::isAccentDark(QColor(u"#0A3D91"_s)));
    }
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextSuggestions::upAndDownMoveAmongSuggestions()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    {
        SinglePane pane(u"one\ntwo\nthree"_s);
        source.shown = true;
        source.texts = {u"x"_s, u"y"_s};
        // While suggestions are shown the arrow keys go to the source and not to the text, which
        // is why the caret is still at 0 after three presses.
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QTest::keyClick(pane.view(), Qt::Key_Up);
        QCOMPARE(source.nextCalls, 2);
        QCOMPARE(source.previousCalls, 1);
        QCOMPARE(pane.view()->selectedRange(), (TextRange{0, 0}));

        source.shown = false;
        QTest::keyClick(pane.view(), Qt::Key_Down);
        QCOMPARE(source.nextCalls, 2);
        // With nothing shown the same key moves the caret again: "one" and its LF take four units,
        // so the second line starts at 4.
        QCOMPARE(pane.view()->selectedRange().location, qsizetype(4));
    }
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextSuggestions::switchingAutocompleteOffClears()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    {
        SinglePane pane(u"text"_s);
        settings.setEnableAutocomplete(true);
        // Only the change from on to off clears the suggestions; switching on, or setting the same
        // value again, leaves the count alone.
        QCOMPARE(source.clears, 0);
        settings.setEnableAutocomplete(true);
        QCOMPARE(source.clears, 0);
        settings.setEnableAutocomplete(false);
        QCOMPARE(source.clears, 1);
        // An unrelated assignment does not count as switching off again.
        settings.setFontSize(settings.fontSize());
        QCOMPARE(source.clears, 1);
    }
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextSuggestions::typingAsksForSuggestions()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    settings.setEnableAutocomplete(true);
    // Both the setting and this probe must say yes before the view asks for suggestions. The probe
    // is a process-wide hook and is emptied at the end.
    AppSettings::setPlatformServingProbe([] { return true; });
    {
        SinglePane pane(u"ab\r\ncd"_s);
        QCOMPARE(source.requests, 0); // showing a text asks nothing
        // Offset 4 lies behind the CR LF, so the typed "x" splits the text sent into "ab\r\nx"
        // before the caret and "cd" after it.
        pane.view()->setSelectedRange(TextRange{4, 0});
        QTest::keyClicks(pane.view(), u"x"_s);
        QCOMPARE(source.requests, 1);
        QCOMPARE(source.lastRequest.at(0).size(), 36);
        QCOMPARE(source.lastRequest.at(0), source.lastRequest.at(0).toUpper());
        QCOMPARE(source.lastRequest.mid(1), (QStringList{u"ab\r\nx"_s, u"cd"_s, u"auto"_s, u"neutral"_s}));

        // Inserting a suggestion asks for no new one.
        pane.view()->insertAutocompleteSuggestion(u"yz"_s);
        QCOMPARE(source.requests, 1);
        QCOMPARE(pane.document->content(), u"ab\r\nxyzcd"_s);
    }
    AppSettings::setPlatformServingProbe({});
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

void TestEditorTextSuggestions::tabInsertsTheSelectedSuggestion()
{
    FakeSource source;
    AutocompleteSource::setShared(&source);
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.enableAutocomplete();
    {
        SinglePane pane(u"Hello"_s);
        pane.view()->setSelectedRange(TextRange{5, 0});
        source.texts = {u" world"_s, u" there"_s};
        source.shown = true;
        // Index 1 picks the second text, so the Tab must insert " there" and not the first
        // suggestion.
        source.selected = 1;
        // Not while autocompletion may not run.
        QVERIFY(!pane.view()->handleAutocompleteTab());
        QCOMPARE(pane.document->content(), u"Hello"_s);

        settings.setEnableAutocomplete(true);
        AppSettings::setPlatformServingProbe([] { return true; });
        QVERIFY(pane.view()->handleAutocompleteTab());
        QCOMPARE(pane.document->content(), u"Hello there"_s);
        QCOMPARE(source.clears, 1);
        // Nothing shown: the tab is not taken.
        QVERIFY(!pane.view()->handleAutocompleteTab());
    }
    AppSettings::setPlatformServingProbe({});
    settings.setEnableAutocomplete(before);
    AutocompleteSource::setShared(nullptr);
}

// --- Dictation -------------------------------------------------------------------------------

void TestEditorTextSuggestions::dictationIsNotAvailable()
{
    SinglePane pane(u"text"_s);
    pane.view()->setDictationAnchor(TextRange{2, 0});
    // The refused start also drops the anchor set just above, so later insertions at the end are
    // not led to offset 2.
    const std::expected<void, QString> started = pane.view()->startDictation();
    QVERIFY(!started.has_value());
    QCOMPARE(started.error(), L10n::f(u"editor.dictation.not_available"_s));
    // Guards against a lookup that hands back the bare key, which the comparison above would not
    // notice.
    QVERIFY(started.error() != u"editor.dictation.not_available"_s);
    QVERIFY(!pane.view()->dictationAnchor().has_value());
}

void TestEditorTextSuggestions::anchorSelection_data()
{
    QTest::addColumn<std::optional<TextRange>>("anchor");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<TextRange>("requested");
    QTest::addColumn<TextRange>("expected");

    const std::optional<TextRange> at5 = TextRange{5, 0};
    // Only an empty selection exactly at the text's end is moved: with length 20, a caret at 20
    // becomes 5. One at 12 stays, and so does a range of 18 + 2 that merely ends there.
    QTest::newRow("caret at the end goes to the anchor") << at5 << qsizetype(20) << TextRange{20, 0} << TextRange{5, 0};
    QTest::newRow("other caret stands") << at5 << qsizetype(20) << TextRange{12, 0} << TextRange{12, 0};
    QTest::newRow("selection to the end stands") << at5 << qsizetype(20) << TextRange{18, 2} << TextRange{18, 2};
    QTest::newRow("no anchor") << std::optional<TextRange>() << qsizetype(20) << TextRange{20, 0} << TextRange{20, 0};
    QTest::newRow("anchor at the end") << std::optional<TextRange>(TextRange{20, 0}) << qsizetype(20)
                                       << TextRange{20, 0} << TextRange{20, 0};
}

void TestEditorTextSuggestions::anchorSelection()
{
    QFETCH(std::optional<TextRange>, anchor);
    QFETCH(qsizetype, length);
    QFETCH(TextRange, requested);
    QFETCH(TextRange, expected);

    // Each row runs twice, through the bare rule and then through a view holding a text of that
    // length, so the view is shown to apply the rule in setSelectedRange.
    QCOMPARE(DictationAnchor::adjustedSelection(requested, anchor, length), expected);

    SinglePane pane(QString(length, u'a'));
    pane.view()->setDictationAnchor(anchor);
    pane.view()->setSelectedRange(requested);
    QCOMPARE(pane.view()->selectedRange(), expected);
}

void TestEditorTextSuggestions::anchoredInsertion()
{
    SinglePane pane(u"abcdefghij\r\nklmnopqr"_s);
    EditorTextView* view = pane.view();
    view->setDictationAnchor(TextRange{5, 0});
    const qsizetype end = view->documentLength();

    // The result is false when the text went to the anchor instead of the place asked for. The end
    // is 10 + 2 + 8 = 20; "XY" lands at 5 and the anchor moves on to 7, so that the next piece
    // follows it.
    QVERIFY(!view->replaceCharacters(TextRange{end, 0}, u"XY"_s));
    QCOMPARE(pane.document->content(), u"abcdeXYfghij\r\nklmnopqr"_s);
    QCOMPARE(view->dictationAnchor(), std::optional<TextRange>(TextRange{7, 0}));
    QVERIFY(!view->replaceCharacters(TextRange{view->documentLength(), 0}, u"Z"_s));
    QCOMPARE(pane.document->content(), u"abcdeXYZfghij\r\nklmnopqr"_s);
    QCOMPARE(view->dictationAnchor(), std::optional<TextRange>(TextRange{8, 0}));

    // Insertions elsewhere and empty ones are not redirected.
    QVERIFY(view->replaceCharacters(TextRange{0, 0}, u">"_s));
    QCOMPARE(pane.document->content(), u">abcdeXYZfghij\r\nklmnopqr"_s);
    // An empty insertion at the end is let through as asked. It also leaves no undo step, since
    // the undo below takes back the ">".
    QVERIFY(view->replaceCharacters(TextRange{view->documentLength(), 0}, u""_s));

    // Undo takes back one insertion at a time.
    view->undo();
    QCOMPARE(pane.document->content(), u"abcdeXYZfghij\r\nklmnopqr"_s);
}

void TestEditorTextSuggestions::keyPressClearsTheAnchor()
{
    SinglePane pane(u"some text"_s);
    pane.view()->setDictationAnchor(TextRange{3, 0});
    // Moving the caret by hand, with a key or with the mouse, ends the anchor, so the anchor is
    // set again before the click is tried.
    QTest::keyClick(pane.view(), Qt::Key_Right);
    QVERIFY(!pane.view()->dictationAnchor().has_value());
    pane.view()->setDictationAnchor(TextRange{3, 0});
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    QVERIFY(!pane.view()->dictationAnchor().has_value());
}

QUILLMERE_TEST_MAIN(TestEditorTextSuggestions)
} // namespace tst_editortextsuggestions
#include "tst_editortextsuggestions.moc"
