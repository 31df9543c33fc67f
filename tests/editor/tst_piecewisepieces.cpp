#include "testregistry.h"
#include "piecewiseloadfixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/heldfreeblocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tst_piecewisepieces {

using namespace piecewiseloadfixture;

// Edits and selections that wait for the whole text, a new text or a closed pane
// during a load, and the pieces themselves.
class TestPiecewisePieces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void editsAndSelectionsWaitForTheWholeText_data();
    void editsAndSelectionsWaitForTheWholeText();
    void newTextReplacesOneComingIn();
    void closingThePaneDuringTheLoad();
    void gutterAndMarginsStayWhileTheTextComesIn();
    void piecesHoldAtMostSoManyLines();
    void shortTextIsTakenAtOnce();
    void largeFreeHeapBlocksAreHeldWhileTheTextGrows();
};

void TestPiecewisePieces::editsAndSelectionsWaitForTheWholeText_data()
{
    // 0: replaceCharacters, 1: applyEdit, 2: setSelectedRange, 3: jump to line, 4: Replace All,
    // 5: a formatting command
    QTest::addColumn<int>("kind");
    QTest::newRow("replace characters at the end") << 0;
    QTest::newRow("an offered edit at the end") << 1;
    QTest::newRow("a selection at the end") << 2;
    QTest::newRow("a jump to the last line") << 3;
    QTest::newRow("replace all of a word at the end") << 4;
    QTest::newRow("a quote at the caret") << 5;
}

// Whatever edits the text or selects in it first gives the rest of it (a formatting
// command waits for it): the edit lands where it was meant to, on the whole text.
void TestPiecewisePieces::editsAndSelectionsWaitForTheWholeText()
{
    QFETCH(int, kind);
    const QString content = u"caf\u00E9 line\r\n"_s.repeated(30) + u"tail"_s;
    PiecewisePane pane(content);
    EditorTextView* view = pane.view();
    QVERIFY(view->isLoadingText());
    const qsizetype end = content.size();
    switch (kind) {
    case 0: QVERIFY(view->replaceCharacters(TextRange{end - 4, 4}, u"TAIL"_s)); break;
    case 1: view->applyEdit(TextRange{end - 4, 4}, u"TAIL"_s); break;
    case 2: view->setSelectedRange(TextRange{end - 4, 4}); break;
    case 3: TextEditCoordinator::jumpToLine(31, *view); break;
    case 4:
        pane.pane->coordinator()->findController().find(
            FindRequest{u"tail"_s, u"TAIL"_s, true, false, false, FindRequest::Direction::replaceAll});
        break;
    case 5:
        // A formatting command waits in turn for the text instead of forcing it in.
        CommandBus::shared().post(u"applyQuote"_s, view);
        QVERIFY(view->isLoadingText());
        QCOMPARE(pane.document->content(), content);
        QVERIFY(pane.waitUntilIn());
        break;
    }
    QVERIFY(!view->isLoadingText());
    QVERIFY(!view->isReadOnly());
    if (kind == 2) {
        QCOMPARE(view->selectedRange(), (TextRange{end - 4, 4}));
        QCOMPARE(view->textCursor().selectedText(), u"tail"_s);
        QCOMPARE(pane.document->content(), content);
    } else if (kind == 3) {
        QCOMPARE(view->selectedRange(), (TextRange{end - 4, 0}));
        QCOMPARE(pane.document->content(), content);
    } else if (kind == 5) {
        // The caret stood at the start of the text.
        const QString edited = u"> "_s + content;
        QCOMPARE(view->documentText(), edited);
        QCOMPARE(pane.document->content(), edited);
        QCOMPARE(view->document()->toRawText(), view->mapping().editorText());
    } else {
        const QString edited = content.chopped(4) + u"TAIL"_s;
        QCOMPARE(view->documentText(), edited);
        QCOMPARE(pane.document->content(), edited);
        QCOMPARE(view->document()->toRawText().right(4), u"TAIL"_s);
    }
}

// A new text (another tab, a text replaced from outside) stops the one coming in; the
// view ends with the new one only.
void TestPiecewisePieces::newTextReplacesOneComingIn()
{
    PiecewisePane pane(u"first text\n"_s.repeated(40));
    QSignalSpy loading(pane.view(), &EditorTextView::textLoadingChanged);
    QVERIFY(pane.view()->isLoadingText());
    const QString second = u"second text\r\n"_s.repeated(30);
    const std::shared_ptr<MarkdownDocument> other = makeDocument(second);
    pane.pane->setDocument(other);
    QVERIFY(pane.waitUntilIn());
    QCOMPARE(pane.view()->documentText(), second);
    QCOMPARE(pane.view()->document()->toRawText(), QString(second).replace(u"\r\n"_s, u"\u2029"_s));
    QCOMPARE(pane.document->content(), u"first text\n"_s.repeated(40));
    QVERIFY(!pane.document->isModified());
    QVERIFY(!other->isModified());
    QVERIFY(!pane.view()->isReadOnly());
    // Ended once for the first text, begun and ended for the second.
    QCOMPARE(loading.count(), 3);
    QCOMPARE(loading.last().first().toBool(), false);
}

// Closing the tab or window while the text comes in: the pieces stop with the view.
void TestPiecewisePieces::closingThePaneDuringTheLoad()
{
    auto pane = std::make_unique<PiecewisePane>(u"text\n"_s.repeated(200), threshold, 4);
    QVERIFY(pane->view()->isLoadingText());
    QCoreApplication::processEvents();
    const std::shared_ptr<MarkdownDocument> document = pane->document;
    pane.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(document->content(), u"text\n"_s.repeated(200));
    QVERIFY(!document->isModified());
}

// The gutter is sized for the whole text from the first piece on, so the margins, and
// with them the layout of the lines already in, stay put while the rest comes.
void TestPiecewisePieces::gutterAndMarginsStayWhileTheTextComesIn()
{
    PiecewisePane pane(u"l\n"_s.repeated(5000), threshold, 200);
    EditorTextView* view = pane.view();
    QVERIFY(view->isLoadingText());
    // The text is mapped away from the window first; the pieces follow.
    QDeadlineTimer deadline(10000);
    while (view->loadedShare() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QVERIFY(view->loadedShare() > 0);
    const int margin = view->viewport()->geometry().left();
    const int gutter = view->gutter()->computedWidth();
    int pieces = 0;
    while (view->isLoadingText()) {
        QCoreApplication::processEvents();
        QCOMPARE(view->viewport()->geometry().left(), margin);
        ++pieces;
    }
    QVERIFY(pieces > 5);
    QCOMPARE(view->gutter()->computedWidth(), gutter);
    QCOMPARE(view->viewport()->geometry().left(), margin);
    QCOMPARE(view->blockCount(), 5001);
}

// Many short lines make pieces of few characters: each line costs the widget a block.
void TestPiecewisePieces::piecesHoldAtMostSoManyLines()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextEditView(nullptr, nullptr, &window);
    pane->textView()->setPiecewiseLoadLengths(threshold, 1 << 20, 7);
    layout->addWidget(pane);
    window.show();
    QSignalSpy progress(pane->textView(), &EditorTextView::textLoadProgressed);
    const QString content = u"ab\r\n"_s.repeated(70);
    pane->setDocument(makeDocument(content));
    QVERIFY(QTest::qWaitFor([pane] { return !pane->textView()->isLoadingText(); }, 10000));
    // Seven lines a piece: ten pieces, the last one announced as the end.
    QCOMPARE(progress.count(), 10);
    QCOMPARE(progress.last().first().toDouble(), 1.0);
    QCOMPARE(pane->textView()->blockCount(), 71);
    QCOMPARE(pane->textView()->documentText(), content);
}

// Below the threshold the text is in at once, as ever.
void TestPiecewisePieces::shortTextIsTakenAtOnce()
{
    PiecewisePane pane(u"short\r\ntext"_s);
    QVERIFY(!pane.view()->isLoadingText());
    QVERIFY(!pane.view()->isReadOnly());
    QCOMPARE(pane.view()->documentText(), u"short\r\ntext"_s);
    QCOMPARE(pane.view()->blockCount(), 2);
    QVERIFY(!pane.pane->loadingStrip()->isVisibleTo(pane.pane));
}

// While a long text comes in, a large block lying free on the heap between blocks in use
// is held: a buffer that grows to its size gets a mapping of its own (which grows without
// being copied) rather than that block; let go, the heap serves such a size again.
void TestPiecewisePieces::largeFreeHeapBlocksAreHeldWhileTheTextGrows()
{
#if defined(__GLIBC__)
    // 64 MB of blocks below the size the library maps on its own, one after another on
    // the heap, and one more after them that stays: freed, they are one free block that
    // the heap cannot give back.
    constexpr size_t small = 100 * 1024;
    std::vector<void*> run;
    for (int i = 0; i < 640; ++i) {
        run.push_back(std::malloc(small));
        std::memset(run.back(), 1, small); // its pages present
    }
    static void* volatile fence; // where the compiler cannot leave it out
    fence = std::malloc(small);
    for (void* block : run)
        std::free(block);
    // Larger than any size the library would take from the heap's top instead of mapping.
    constexpr size_t request = 40 * 1024 * 1024;
    const auto mappedFor = [](size_t bytes) {
        const size_t before = mallinfo2().hblks;
        static void* volatile block;
        block = std::malloc(bytes);
        const bool mapped = mallinfo2().hblks > before;
        std::free(block);
        return mapped;
    };
    {
        HeldFreeBlocks held;
        QVERIFY2(held.bytes() >= request / 2, qPrintable(QString::number(held.bytes())));
        // The pages of what is held are given back, not kept present beside what the
        // memory taken meanwhile makes present elsewhere.
        const long page = sysconf(_SC_PAGESIZE);
        const auto first = (reinterpret_cast<uintptr_t>(run.front()) + uintptr_t(page) - 1) & ~uintptr_t(page - 1);
        const size_t span = (reinterpret_cast<uintptr_t>(run.back()) & ~uintptr_t(page - 1)) - first;
        std::vector<unsigned char> present(span / size_t(page));
        QCOMPARE(mincore(reinterpret_cast<void*>(first), span, present.data()), 0);
        const auto presentPages = std::count_if(present.begin(), present.end(), [](unsigned char p) { return p & 1; });
        QVERIFY2(presentPages * 4 < qsizetype(present.size()), qPrintable(QString::number(presentPages)));
        QVERIFY(mappedFor(request));
    }
    QVERIFY(!mappedFor(request));
    std::free(fence);
#else
    QSKIP("The blocks held are the GNU C library's");
#endif
}

QUILLMERE_TEST_MAIN(TestPiecewisePieces)
} // namespace tst_piecewisepieces
#include "tst_piecewisepieces.moc"
