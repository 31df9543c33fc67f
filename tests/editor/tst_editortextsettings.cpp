/*
 * Drives live editor panes and checks that changes to AppSettings reach the view's styling,
 * margins, wrapping and line spacing, while the text, the undo history and the modified flag stay
 * untouched by them. The settings object is shared, so tests that change it read the old value
 * first, work on a pane in an inner block, and write the value back once the block has destroyed
 * the pane. Data-driven tests pair a _data slot, which fills a table, with a slot that Qt Test
 * runs once per row. Expected sizes are mostly worked out from measurements of the pane itself, so
 * they don't depend on the fonts installed.
 */
#include "testregistry.h"
#include "editortextviewfixture.h"

namespace tst_editortextsettings {

using namespace editortextviewfixture;

// The view's styling, gutter, margins, wrapping, spacing and scroll position, and the
// settings that change them.
class TestEditorTextSettings : public EditorTextViewTest {
    Q_OBJECT
private slots:
    // Qt Test calls a slot of this name once, before the first test function; it only hands over
    // to the fixture's own set-up.
    void initTestCase() { EditorTextViewTest::initTestCase(); }

    void stylingStaysOutOfTheUndoHistory();
    void pointedHebrewDrawsInItsFace();
    void gutterFollowsTheSetting();
    void marginsHoldGutterAndPadding_data();
    void marginsHoldGutterAndPadding();
    void wordWrapFollowsTheSetting();
    void settingsReachOnlyTheirListeners_data();
    void settingsReachOnlyTheirListeners();
    void lineSpacingFollowsTheSetting_data();
    void lineSpacingFollowsTheSetting();
    void textLoadedBeforeShowStartsAtTheTop();
    void scrollRestore_data();
    void scrollRestore();
};

// --- Styling and gutter ------------------------------------------------------------------------

void TestEditorTextSettings::stylingStaysOutOfTheUndoHistory()
{
    AppSettings& settings = AppSettings::shared();
    const double size = settings.fontSize();
    {
        // The inner block ends the pane's life before the font size is put back below, so the pane
        // never sees that last change.
        SinglePane pane(u"# Heading\r\nbody with **bold**\r\n> quote"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        // Connected after the pane has its text, so the count covers only what happens from here
        // on.
        QSignalSpy texts(pane.pane, &TextEditView::textChanged);
        QTextDocument* document = pane.view()->document();

        // Reads the ranges held by the block's layout, not the character formats of the document.
        // Ranges set on a layout are no document edit, which is why styling can stay out of the
        // undo history.
        const QTextBlock heading = document->firstBlock();
        const QList<QTextLayout::FormatRange> formats = heading.layout()->formats();
        QVERIFY(formats.size() >= 2);
        QCOMPARE(formats.first().start, 0);
        // A block's length counts its separator, so one is taken off: "# Heading" is 9 characters
        // in a block of length 10. The first range thus covers the whole line, and a later one
        // adds the larger heading font.
        QCOMPARE(formats.first().length, heading.length() - 1);
        QVERIFY(formats.first().format.foreground().color().isValid());
        QVERIFY(formats.last().format.font().pixelSize() > formats.first().format.font().pixelSize());
        // Block numbers start at 0, so the quote on the third line is block 2.
        QCOMPARE(pane.view()->blockquoteBarBlocks(), QList<int>{2});

        settings.setFontSize(size + 3);
        // The list in formats is a copy taken before the change, so a fresh read of the layout can
        // be compared with it.
        QVERIFY(heading.layout()->formats().first().format.font().pixelSize()
                > formats.first().format.font().pixelSize());
        QVERIFY(!document->isUndoAvailable());
        QVERIFY(!document->isModified());
        QCOMPARE(texts.count(), 0);
        // The line endings must survive too: the content still has \r\n, although QTextDocument
        // splits the text into blocks without them.
        QCOMPARE(pane.document->content(), u"# Heading\r\nbody with **bold**\r\n> quote"_s);
        QCOMPARE(pane.document->lastModified(), loadedAt);

        // Typing restyles without recording formats either: one step, the typing.
        pane.view()->setSelectedRange(TextRange{0, 0});
        QTest::keyClicks(pane.view(), u"#"_s);
        QCOMPARE(document->availableUndoSteps(), 1);
    }
    settings.setFontSize(size);
}

void TestEditorTextSettings::pointedHebrewDrawsInItsFace()
{
    // Hebrew with points is drawn in the face whose points stand on their letters, bold
    // too; Hebrew without points and Latin keep the editor's face.
    const QString family = mdfmt::HebrewFace::family();
    if (family.isEmpty())
        QSKIP("the Culmus fonts (Simple CLM) are not installed");
    SinglePane pane(u"Latin line\n"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    // "Latin line" and its line break take 11 positions, so the caret lands at the start of the
    // empty second block.
    pane.view()->setSelectedRange(TextRange{11, 11});
    // Each character as the key that types it (a point as its own key press, as a
    // Hebrew keyboard sends it).
    const auto type = [&](const QString& text) {
        // Qt's key codes for Latin letters are the upper-case ASCII values, hence toUpper. Other
        // characters have no key code used here; the event's text carries them.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, pane.view(), c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    };
    const QString pointed = u"**שָׁלוֹם** עוֹלָם Latin"_s;
    type(pointed);
    QTest::keyClick(pane.view(), Qt::Key_Return);
    type(u"שלום Latin"_s);
    QTextDocument* document = pane.view()->document();
    const QTextBlock line = document->findBlockByNumber(1);
    QCOMPARE(line.text(), pointed);
    // Position 2 is just past the opening asterisks. The check is retried while events are
    // processed, so styling that settles only after the key presses is still accepted.
    QTRY_COMPARE(familiesDrawing(line, 2, 6), QStringList{family});
    QCOMPARE(familiesDrawing(line, 11, 6), QStringList{family});
    // The position is looked up rather than counted, because points are characters of their own
    // and take up positions in the string.
    QVERIFY(!familiesDrawing(line, int(pointed.indexOf(u"Latin"_s)), 5).contains(family));
    // The bold word stays bold in that face: every one of its characters lies in a bold
    // range, however the styling cut the ranges.
    const auto boldAt = [&line](int position) {
        // Fetched anew on each call, so that a retry of wordBold sees the ranges of the latest
        // styling and not an old copy.
        const QList<QTextLayout::FormatRange> formats = line.layout()->formats();
        return std::any_of(formats.begin(), formats.end(), [position](const QTextLayout::FormatRange& range) {
            return range.start <= position && position < range.start + range.length
                && range.format.fontWeight() >= QFont::Bold;
        });
    };
    const auto wordBold = [&boldAt] {
        for (int position = 2; position < 8; ++position) {
            if (!boldAt(position))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(wordBold());
    // The Return typed above put this text in block 2. Its first four characters are the Hebrew
    // word without points.
    const QTextBlock plain = document->findBlockByNumber(2);
    QVERIFY(!familiesDrawing(plain, 0, 4).contains(family));
    // Taking the typing back leaves no trace of the face.
    while (document->isUndoAvailable())
        document->undo();
    QCOMPARE(document->toPlainText(), u"Latin line\n"_s);
    QTRY_VERIFY(!familiesDrawing(document->firstBlock(), 0, 10).contains(family));
}

void TestEditorTextSettings::gutterFollowsTheSetting()
{
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.showLineNumbers();
    {
        // Switched off before the pane is made, so that the left edge without a gutter can be
        // measured first and serve as the baseline.
        settings.setShowLineNumbers(false);
        SinglePane pane(u"1\n2\n3"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        LineNumberView* gutter = pane.pane->lineNumberView();
        QVERIFY(!gutter->isVisible());
        const int without = pane.view()->viewport()->geometry().left();

        settings.setShowLineNumbers(true);
        // No events are processed between the setter and these checks, so the gutter must appear
        // and the viewport must move within the call itself.
        QVERIFY(gutter->isVisible());
        // The text area gives up exactly the gutter's width: with a gutter 30 wide, a left edge at
        // 4 moves to 34.
        QCOMPARE(pane.view()->viewport()->geometry().left(), without + gutter->computedWidth());
        QCOMPARE(gutter->geometry().top(), pane.view()->viewport()->geometry().top());
        QVERIFY(!pane.view()->document()->isUndoAvailable());
    }
    settings.setShowLineNumbers(before);
}

void TestEditorTextSettings::marginsHoldGutterAndPadding_data()
{
    QTest::addColumn<double>("padding");
    QTest::addColumn<bool>("lineNumbers");
    // 10 is the text's own margin: no margin outside it.
    for (const double padding : {10.0, 40.0})
        for (const bool lineNumbers : {true, false})
            QTest::addRow("padding %g, %s", padding, lineNumbers ? "numbers" : "no numbers") << padding << lineNumbers;
}

// A pane made with any padding and gutter setting, and changed later, leaves room
// for both; a value set again changes nothing.
void TestEditorTextSettings::marginsHoldGutterAndPadding()
{
    QFETCH(double, padding);
    QFETCH(bool, lineNumbers);
    AppSettings& settings = AppSettings::shared();
    const double paddingBefore = settings.editorPadding();
    const bool numbersBefore = settings.showLineNumbers();
    const double sizeBefore = settings.fontSize();
    {
        settings.setEditorPadding(padding);
        settings.setShowLineNumbers(lineNumbers);
        SinglePane pane(u"1\n2\n3"_s);
        EditorTextView* view = pane.view();
        LineNumberView* gutter = pane.pane->lineNumberView();
        // Works out where the viewport should start. With an innerMargin of 10, a padding of 40
        // leaves 30 outside the text, and a padding of 10 leaves 0; std::max keeps smaller
        // paddings from giving a negative margin. The gutter's width is added on the left only,
        // and is read on each call because it changes with the font size.
        const auto expectMargins = [&](double withPadding, bool withNumbers) {
            const int outer = std::max(0, int(std::lround(withPadding)) - EditorTextView::innerMargin);
            const int left = outer + (withNumbers ? gutter->computedWidth() : 0);
            // The scroll bars may take the right and bottom edges.
            const QRect port = view->viewport()->geometry();
            // Measured from the contents rectangle, so the width of the view's frame doesn't enter
            // into the result.
            const QRect area = view->contentsRect();
            return port.left() - area.left() == left && port.top() - area.top() == outer;
        };
        QVERIFY(expectMargins(padding, lineNumbers));
        // isVisibleTo asks whether the gutter would show if the view did, so this check doesn't
        // depend on the window being on screen.
        QCOMPARE(gutter->isVisibleTo(view), lineNumbers);

        // A larger font widens the gutter.
        const int widthBefore = gutter->computedWidth();
        settings.setFontSize(sizeBefore + 30);
        // The margin check that follows would fail if the gutter grew but the viewport stayed
        // where it was.
        QVERIFY(gutter->computedWidth() > widthBefore);
        QVERIFY(expectMargins(padding, lineNumbers));

        // From here on the view's own setters are called, without going through the settings. The
        // first two calls repeat the current values, and the later ones change padding and gutter
        // one at a time, so that neither may drop the room kept for the other.
        view->setTextPadding(padding);
        view->setGutterVisible(lineNumbers);
        QVERIFY(expectMargins(padding, lineNumbers));
        view->setTextPadding(padding + 20);
        QVERIFY(expectMargins(padding + 20, lineNumbers));
        view->setGutterVisible(!lineNumbers);
        QVERIFY(expectMargins(padding + 20, !lineNumbers));
        QCOMPARE(gutter->isVisibleTo(view), !lineNumbers);
    }
    settings.setFontSize(sizeBefore);
    settings.setShowLineNumbers(numbersBefore);
    settings.setEditorPadding(paddingBefore);
}

void TestEditorTextSettings::wordWrapFollowsTheSetting()
{
    AppSettings& settings = AppSettings::shared();
    const bool before = settings.wordWrap();
    {
        settings.setWordWrap(true);
        SinglePane pane(u"a long line"_s);
        // Kept to show further down that switching the wrapping leaves the style signature as it
        // was.
        const std::optional<QString> signature = pane.pane->coordinator()->styling().lastStyleSignature();
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        settings.setWordWrap(false);
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Unwrapped lines can run past the right edge, so a horizontal scroll bar must be able to
        // appear; with wrapping on it is turned off altogether.
        QCOMPARE(pane.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(pane.pane->coordinator()->styling().lastStyleSignature(), signature);
        settings.setWordWrap(true);
        QCOMPARE(pane.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(pane.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    settings.setWordWrap(before);
}

void TestEditorTextSettings::settingsReachOnlyTheirListeners_data()
{
    QTest::addColumn<QString>("setting");
    // What the pane brings back in line with the settings after the change: the gutter,
    // the wrapping and the styling.
    QTest::addColumn<bool>("gutter");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("restyled");

    QTest::newRow("line numbers") << SettingKey::showLineNumbers << true << false << false;
    QTest::newRow("word wrap") << SettingKey::wordWrap << false << true << false;
    // These six keys share one expectation: a restyle, with the gutter and the wrapping left
    // alone.
    for (const QString& style :
         {SettingKey::currentTemplate, SettingKey::fontSize, SettingKey::lineSpacing, SettingKey::editorPadding,
          SettingKey::colorScheme, SettingKey::templatesFollowSystemAppearance})
        QTest::newRow(qPrintable(style)) << style << false << false << true;
    QTest::newRow("a setting the pane does not show") << SettingKey::autoSave << false << false << false;
    QTest::newRow("autocompletion") << SettingKey::enableAutocomplete << false << false << false;
    // A null name stands for a change of unknown extent, so all three parts must be brought back
    // in line.
    QTest::newRow("no name: everything") << QString() << true << true << true;
}

void TestEditorTextSettings::settingsReachOnlyTheirListeners()
{
    QFETCH(QString, setting);
    QFETCH(bool, gutter);
    QFETCH(bool, wrap);
    QFETCH(bool, restyled);

    SinglePane pane(u"# Title\nbody"_s);
    AppSettings& settings = pane.pane->settings();
    EditorTextView* view = pane.view();
    LiveStyling& styling = pane.pane->coordinator()->styling();
    const QString signature = pane.pane->styleSignature();
    // Precondition: the pane starts out styled for the current settings. Otherwise a match at the
    // end would prove nothing.
    QCOMPARE(styling.lastStyleSignature(), signature);
    const auto wrapMode = [&settings] {
        return settings.wordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    };

    // The pane is put out of line with the settings behind their back, then hears of one.
    view->setGutterVisible(!settings.showLineNumbers());
    view->setLineWrapMode(settings.wordWrap() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // Any value unlike the real signature would do; it can match again only if the pane restyles.
    styling.setLastStyleSignature(u"stale"_s);
    // Only the signal is sent and no setting changes its value, so there is nothing to restore
    // afterwards.
    emit settings.changed(setting);

    // Each line compares "back in line" with the row's flag, so a false flag demands that the part
    // was left alone. In the "word wrap" row the gutter must stay wrong, the wrapping must be
    // right again and the signature must still be "stale".
    QCOMPARE(view->gutterVisible() == settings.showLineNumbers(), gutter);
    QCOMPARE(view->lineWrapMode() == wrapMode(), wrap);
    QCOMPARE(styling.lastStyleSignature() == signature, restyled);
}

void TestEditorTextSettings::lineSpacingFollowsTheSetting_data()
{
    QTest::addColumn<double>("lineSpacing");
    QTest::addColumn<double>("space"); // below every line, in units of the base font size
    // The rows fit half of what the spacing exceeds 1: (1.6 - 1) / 2 = 0.3 and (2.5 - 1) / 2 =
    // 0.75. At or below 1 no space is added, so 0.8 doesn't squeeze the lines.
    QTest::newRow("the default, 1.6") << 1.6 << 0.3;
    QTest::newRow("2.5") << 2.5 << 0.75;
    QTest::newRow("single") << 1.0 << 0.0;
    QTest::newRow("below single") << 0.8 << 0.0;
}

void TestEditorTextSettings::lineSpacingFollowsTheSetting()
{
    QFETCH(double, lineSpacing);
    QFETCH(double, space);
    AppSettings& settings = AppSettings::shared();
    const double spacingBefore = settings.lineSpacing();
    const bool wrapBefore = settings.wordWrap();
    {
        // The pane is first laid out at single spacing, which gives the positions that the spaced
        // layout is compared with.
        settings.setLineSpacing(1.0);
        settings.setWordWrap(true);
        // Covers a heading, a paragraph of 400 characters, an empty line and a last line without a
        // line ending.
        const QString content = u"# Title\r\n"_s + u"word "_s.repeated(80) + u"\r\n\r\nlast"_s;
        SinglePane pane(content);
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        QSignalSpy texts(pane.pane, &TextEditView::textChanged);
        const LinePlaces single = linePlaces(pane.view());
        QVERIFY(single.lineTops[1].size() > 2); // the long line wraps

        // The setting takes effect at once, below every line, wrapped lines included.
        settings.setLineSpacing(lineSpacing);
        const double base = MarkdownStyler::baseFontSize(settings.currentTemplate().id, settings.fontSize());
        // With a base size of 16 and the row for 1.6, this is 0.3 * 16 = 4.8 per line.
        const double expected = space * base;
        const LinePlaces spaced = linePlaces(pane.view());
        QCOMPARE(spaced.lineTops.size(), single.lineTops.size());
        for (qsizetype b = 0; b < spaced.lineTops.size(); ++b) {
            const QList<qreal>& lines = spaced.lineTops[b];
            // The spacing must not change where lines wrap; the comparison line by line below
            // relies on equal counts.
            QCOMPARE(lines.size(), single.lineTops[b].size());
            // A block grows by one space for each of its lines: three lines at 4.8 add 14.4. The
            // tolerance absorbs rounding.
            QVERIFY2(qAbs(spaced.blockHeights[b] - single.blockHeights[b] - lines.size() * expected) < 0.1,
                     qPrintable(u"block %1: %2 instead of %3"_s.arg(b)
                                    .arg(spaced.blockHeights[b])
                                    .arg(single.blockHeights[b] + lines.size() * expected)));
            // The space lies below a line, so line i moves down by i spaces within its block and
            // the first line doesn't move.
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY(qAbs(lines[i] - single.lineTops[b][i] - i * expected) < 0.1);
        }

        // The space is no part of the text, its formats or its history.
        QVERIFY(!pane.view()->document()->isUndoAvailable());
        QVERIFY(!pane.view()->document()->isModified());
        QCOMPARE(texts.count(), 0);
        QCOMPARE(pane.document->content(), content);
        // Typing lays out the edited block with the same space.
        pane.view()->setSelectedRange(TextRange{2, 0});
        QTest::keyClicks(pane.view(), u"x"_s);
        QCOMPARE(pane.view()->document()->availableUndoSteps(), 1);
        // The heading must be as high as before the key press; if the new layout had dropped the
        // space, it would be lower.
        QVERIFY(qAbs(linePlaces(pane.view()).blockHeights[0] - spaced.blockHeights[0]) < 0.1);
    }
    settings.setLineSpacing(spacingBefore);
    settings.setWordWrap(wrapBefore);
}

void TestEditorTextSettings::textLoadedBeforeShowStartsAtTheTop()
{
    // A window loads its file before it is shown, while the view is still small: the
    // text must not be laid out to that size (the long heading would wrap, and the
    // caret's line would be scrolled to).
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    // The window owns the pane and the layout as its children and deletes them when it goes out of
    // scope.
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    // Must come before show(), since the order is what is being tested. The 200 lines overflow the
    // window, so the scroll bar has room to be in the wrong place.
    pane->setDocument(
        makeDocument(u"# A heading long enough to wrap in a small view\n\n"_s + u"Some text.\n"_s.repeated(200)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pane->textView()->verticalScrollBar()->value(), 0);
}

void TestEditorTextSettings::scrollRestore_data()
{
    QTest::addColumn<double>("initial");
    QTest::addColumn<bool>("toBottom");
    QTest::addColumn<int>("expected");

    QTest::newRow("none") << 0.0 << false << 0;
    QTest::newRow("a few lines") << 3.0 << false << 3;
    // Far more than the text can scroll, so the bar must stop at its maximum. That depends on the
    // window's layout, so the row sets toBottom and its expected value goes unused.
    QTest::newRow("beyond the end") << 1e9 << true << 0;
}

void TestEditorTextSettings::scrollRestore()
{
    QFETCH(double, initial);
    QFETCH(bool, toBottom);
    QFETCH(int, expected);

    QString content;
    for (int i = 1; i <= 200; ++i)
        content += u"line %1\r\n"_s.arg(i);
    QWidget window;
    window.resize(500, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Set before the document, so that the position is already known when the text arrives. The
    // view's vertical scroll bar counts lines, not pixels, so 3.0 should end up as 3.
    pane->setInitialScrollY(initial);
    pane->setDocument(makeDocument(content));
    // Lets work queued while the document was being set run before the scroll bar is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = pane->textView()->verticalScrollBar();
    // Makes sure that the text really scrolls: position 3 must be within reach, and the bottom
    // must differ from the top.
    QVERIFY(bar->maximum() > 10);
    QCOMPARE(bar->value(), toBottom ? bar->maximum() : expected);
}

QUILLMERE_TEST_MAIN(TestEditorTextSettings)
} // namespace tst_editortextsettings
#include "tst_editortextsettings.moc"
