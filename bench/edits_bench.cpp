// edits_bench: the window's longest wait while edits made elsewhere reach a long note
// open in the real window, against the longest wait of the same window left idle for as
// long (the baseline, in the same run). Budget: under 100 ms whatever the note's size.
//
// A vault holds a note of about 70 MB (lines of prose, and one in every dozen or so a
// link to the note "alpha": about 90,000 links) and the note "alpha". The note is opened
// in a shown MainWindow, then:
// - "rename, loaded": alpha is renamed to beta and back, from the sidebar's operation
//   (WorkspaceViewModel::renameNote): every link in the open note is rewritten in its
//   editor, one undo step. Timed until the editor holds the rewritten text, and checked.
// - "rename, loading": the note is opened afresh and alpha renamed while its text still
//   comes into the editor; timed until the text is in with every link rewritten.
// - "300 script edits": 300 InsertText calls of the scripting bridge come at once (each
//   in a turn of the event loop of its own, as calls over D-Bus do), at the caret; the
//   longest time one call took, and the time until the last had reached the editor.
//
// - "rename with history": 40 words typed at 40 places of the loaded note, each a step of
//   its undo history, the last 5 undone, the note saved (and again unsaved); then a
//   rename: every step of the history is made again over the new links (in turns, the
//   window answering meanwhile). Timed until the editor holds the rewritten text, and
//   checked: as many steps to undo and to redo as were typed, and no undo or redo brings
//   back an old link.
//
// - "overlong": lines made longer than the editor wraps (EditorTextView::longestWrappedLine)
//   in the loaded note, by real keys: a paste of prose at the start of a line that makes it
//   9,960 characters long, then 60 letters typed after it, the 41st taking the line past
//   10,000; then a paste of 12,000 characters that takes another line past the limit at
//   once, and five letters after it. The longest wait over all of it, against an idle
//   window and against a bare QPlainTextEdit holding the same text, shown as large, given
//   the same keys (its lines wrapped all along). Checked: the note holds what was typed
//   and pasted.
//
//   build/bench/edits_bench [--megabytes 70] [--cases loaded,loading,script,history,overlong] [--calls 300]

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "app/windowscriptingaccess.h"
#include "automation/scriptingbridge.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "settings/vaultenumerationmode.h"
#include "vault/allocatorarenas.h"
#include "waitwatch.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/vaultfileoperations.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until done, looking every few milliseconds; false after timeoutMs.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 600'000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QByteArray bigNote(qint64 size, int& links)
{
    const QByteArray line = "Some words of a line of prose in a long note, written out at length.\n";
    QByteArray big;
    big.reserve(size + 4096);
    links = 0;
    int lineNumber = 0;
    while (big.size() < size) {
        big += line;
        if (++lineNumber % 11 == 0) {
            big += "See [[alpha]] here.\n";
            ++links;
        }
    }
    return big;
}

struct Bench {
    MainWindow* window = nullptr;
    WorkspaceViewModel* model = nullptr;
    QString vault;
    int links = 0;

    EditorTextView* editor() const
    {
        for (EditorTextView* view : window->findChildren<EditorTextView*>())
            if (view->isVisible())
                return view;
        return nullptr;
    }
    bool editorHoldsBig() const
    {
        EditorTextView* view = editor();
        return view && !view->isLoadingText() && !view->editsUnderWay() && view->documentLength() > 1'000'000
            && model->document() && model->document()->fileURL() == vault + u"/big.md"_s;
    }
    std::optional<VaultNoteRef> note(const QString& relativePath) const
    {
        for (const VaultNoteRef& ref : model->vaultNotes())
            if (ref.relativePath == relativePath)
                return ref;
        return std::nullopt;
    }
    // Whether the editor holds `count` links to `name` and none to the other name.
    bool editorLinksTo(const QString& name, const QString& other) const
    {
        EditorTextView* view = editor();
        if (!view || view->isLoadingText() || view->editsUnderWay())
            return false;
        const QString& text = view->documentText();
        return text.count(u"[["_s + name + u"]]"_s) == links && !text.contains(u"[["_s + other + u"]]"_s);
    }
    void settleIndex()
    {
        runUntil([&] { return !model->indexBuildCancelToken(); });
        Quiet(400).wait();
    }
};

// The start of the first line after `offset`.
qsizetype lineStartAfter(const QString& text, qsizetype offset)
{
    const qsizetype lineBreak = text.indexOf(u'\n', offset);
    return lineBreak < 0 ? text.size() : lineBreak + 1;
}

// Prose without a line break, `length` characters.
QString prose(qsizetype length)
{
    const QString words = u"and the line goes on with words of prose, "_s;
    QString text;
    text.reserve(length + words.size());
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

void sendKey(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

// The "overlong" edits on an editor widget holding `text` (the window's or a bare one):
// `caretTo` puts the caret at an offset, `idle` runs the event loop until the widget is
// done. Returns the longest wait of each of the four steps (the first paste, the keys
// after it, the second paste, the keys after that), each with the most processor time
// between two ticks. `text` is a copy of the widget's text that shares nothing with it
// (an edit of the widget's text would copy it otherwise); it becomes what the widget
// should hold, updated between the steps, outside the watch.
std::vector<WaitWatch::Wait> lineOverLimit(QPlainTextEdit* edit, QString& text,
                                           const std::function<void(qsizetype)>& caretTo,
                                           const std::function<void()>& idle)
{
    std::vector<WaitWatch::Wait> waits;
    WaitWatch watch;
    const auto typeLetters = [&](qsizetype at, int count) {
        watch.start();
        for (int i = 0; i < count; ++i) {
            sendKey(edit, Qt::Key_Q, Qt::NoModifier, u"q"_s);
            QCoreApplication::processEvents();
        }
        idle();
        waits.push_back(watch.stop());
        text.insert(at, QString(count, u'q'));
        return at + count;
    };
    const auto pasteAt = [&](qsizetype at, qsizetype length) {
        const QString pasted = prose(length);
        QGuiApplication::clipboard()->setText(pasted);
        caretTo(at);
        idle();
        watch.start();
        sendKey(edit, Qt::Key_V, Qt::ControlModifier, u"\x16"_s);
        idle();
        waits.push_back(watch.stop());
        text.insert(at, pasted);
        return at + length;
    };
    const qsizetype first = lineStartAfter(text, text.size() / 2);
    const qsizetype second = lineStartAfter(text, text.size() / 2 + 200'000);
    // The first line is brought to 9,960 characters, and the keys take it past the limit.
    const qsizetype firstPasted = 9'960 - (text.indexOf(u'\n', first) - first);
    typeLetters(pasteAt(first, firstPasted), 60);
    typeLetters(pasteAt(second + firstPasted + 60, 12'000), 5);
    return waits;
}

WaitWatch::Wait longest(const std::vector<WaitWatch::Wait>& waits)
{
    WaitWatch::Wait most;
    for (const WaitWatch::Wait& wait : waits) {
        most.wallMs = std::max(most.wallMs, wait.wallMs);
        most.cpuMs = std::max(most.cpuMs, wait.cpuMs);
    }
    return most;
}

void reportSteps(const char* name, const std::vector<WaitWatch::Wait>& waits)
{
    std::printf("  %-52s", name);
    for (const WaitWatch::Wait& wait : waits)
        std::printf(" %.1f (%.1f)", wait.wallMs, wait.cpuMs);
    std::printf(" ms\n");
}

double idleBaseline(int ms)
{
    WaitWatch watch;
    watch.start();
    settle(ms);
    return watch.stop().wallMs;
}

void report(const char* name, double wait, double baseline, double extra, const char* extraName, double cpu)
{
    std::printf("  %-52s %9.1f ms  ratio %6.1f  (%s %.0f ms; the main thread's most processor time between two "
                "ticks %.1f ms)  %s\n",
                name, wait, baseline > 0 ? wait / baseline : 0, extraName, extra, cpu,
                wait < 100 ? "under 100 ms" : "OVER 100 ms");
}

} // namespace

int main(int argc, char** argv)
{
    // The program's allocator settings (src/app/main.cpp): without them a long text's
    // buffers grow by copies that the program never makes (up to 1.5 s of one turn).
    AllocatorArenas::apply();
    double megabytes = 70;
    QString cases = u"loaded,loading,script,history,overlong"_s;
    int calls = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--megabytes") == 0)
            megabytes = std::max(1.0, atof(argv[i + 1]));
        else if (qstrcmp(argv[i], "--cases") == 0)
            cases = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--calls") == 0)
            calls = std::max(1, atoi(argv[i + 1]));
    }
    QTemporaryDir work(QDir::tempPath() + u"/edits_bench-XXXXXX"_s);
    if (!work.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(u"config"_s)));
    qputenv("XDG_STATE_HOME", QFile::encodeName(work.filePath(u"state"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(u"data"_s)));
    QApplication app(argc, argv);

    Bench bench;
    bench.vault = QDir(work.filePath(u"vault"_s)).absolutePath();
    QDir().mkpath(bench.vault);
    {
        const QByteArray big = bigNote(qint64(megabytes * 1024 * 1024), bench.links);
        QFile file(bench.vault + u"/big.md"_s);
        QFile alpha(bench.vault + u"/alpha.md"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(big) != big.size() || !alpha.open(QIODevice::WriteOnly)
            || alpha.write("# Alpha\n") != 8) {
            std::fprintf(stderr, "edits_bench: could not write the notes\n");
            return 1;
        }
    }
    static WindowScriptingAccess access;
    ScriptingBridge::shared().setWindowAccess(&access);
    bench.window = new MainWindow;
    bench.window->resize(1000, 720);
    bench.window->show();
    bench.model = bench.window->contentView()->viewModel();
    bench.model->openVault(bench.vault, VaultEnumerationMode::indexedVault);
    if (!runUntil([&] { return bench.note(u"big.md"_s) && bench.note(u"alpha.md"_s); }, 60'000)) {
        std::fprintf(stderr, "edits_bench: the vault did not open\n");
        return 1;
    }
    bench.settleIndex();
    const auto openBig = [&] {
        bench.model->openNote(*bench.note(u"big.md"_s), true);
        return runUntil([&] { return bench.editorHoldsBig(); });
    };
    if (!openBig()) {
        std::fprintf(stderr, "edits_bench: the note did not open\n");
        return 1;
    }
    Quiet(500).wait();
    std::printf("A note of %.0f MB with %d links to one note, open in the window:\n", megabytes, bench.links);

    // Renames one way and back; each timed until the editor holds the rewritten links.
    double lastCpuMs = 0;
    const auto rename = [&](const QString& from, const QString& to, bool whileLoading) -> std::pair<double, double> {
        const std::optional<VaultNoteRef> ref = bench.note(from + u".md"_s);
        if (!ref)
            return {-1, 0};
        if (whileLoading) {
            // Opened afresh: closed, then its text read and coming into the editor.
            if (const std::optional<WorkspaceTab> tab = bench.model->activeTab())
                bench.model->closeTab(*tab, true);
            Quiet(300).wait();
            bench.model->openNote(*bench.note(u"big.md"_s), true);
            if (!runUntil([&] { return bench.editor() && bench.editor()->isLoadingText(); }))
                return {-1, 0};
        }
        QElapsedTimer clock;
        WaitWatch watch;
        EditorTextView* view = bench.editor();
        const quint64 generation = view->textGeneration();
        watch.start();
        clock.start();
        bench.model->renameNote(*ref, to);
        // Only cheap looks while the watch runs: the text is read once it stands still.
        runUntil([&] {
            return !bench.model->vaultFileOperations().isRewritingLinks() && !view->isLoadingText()
                && !view->editsUnderWay() && view->textGeneration() != generation;
        });
        const double elapsed = double(clock.elapsed());
        const WaitWatch::Wait wait = watch.stop();
        lastCpuMs = wait.cpuMs;
        const bool landed = runUntil([&] { return bench.editorLinksTo(to, from); }, 5000);
        bench.settleIndex();
        return {landed ? wait.wallMs : -1, elapsed};
    };

    double baseline = idleBaseline(3000);
    std::printf("  %-52s %9.1f ms\n", "an idle window's longest wait (3 s)", baseline);
    bool failed = false;
    for (const bool whileLoading : {false, true}) {
        if (!cases.contains(whileLoading ? u"loading" : u"loaded"))
            continue;
        for (const auto& [from, to] : {std::pair{u"alpha"_s, u"beta"_s}, std::pair{u"beta"_s, u"alpha"_s}}) {
            const auto [wait, elapsed] = rename(from, to, whileLoading);
            failed |= wait < 0;
            report(qPrintable(u"rename %1 to %2, note %3"_s.arg(from, to,
                                                               whileLoading ? u"still coming in"_s : u"loaded"_s)),
                   wait, baseline, elapsed, whileLoading ? "until in and rewritten:" : "until rewritten in the editor:",
                   lastCpuMs);
        }
    }
    if (cases.contains(u"script")) {
        if (!bench.editorHoldsBig() && !openBig())
            return 1;
        Quiet(500).wait();
        EditorTextView* editor = bench.editor();
        editor->setSelectedRange(TextRange{bench.model->document()->contentLength() / 2, 0});
        const qsizetype before = editor->documentLength();
        double longestCall = 0;
        int answered = 0;
        QElapsedTimer clock;
        WaitWatch watch;
        watch.start();
        clock.start();
        for (int i = 0; i < calls; ++i)
            QMetaObject::invokeMethod(
                &app,
                [&, i] {
                    QElapsedTimer call;
                    call.start();
                    answered += ScriptingBridge::shared().insertAtCursor(u"pz%1 "_s.arg(i % 10)) ? 1 : 0;
                    longestCall = std::max(longestCall, double(call.nsecsElapsed()) / 1e6);
                },
                Qt::QueuedConnection);
        const qsizetype expected = before + calls * 4;
        const bool landed = runUntil([&] {
            return answered == calls && !editor->editsUnderWay() && editor->documentLength() == expected;
        });
        const double elapsed = double(clock.elapsed());
        const WaitWatch::Wait wait = watch.stop();
        failed |= !landed;
        report(qPrintable(u"%1 script InsertText calls at once"_s.arg(calls)), landed ? wait.wallMs : -1, baseline, elapsed,
               "until all landed:", wait.cpuMs);
        std::printf("  %-52s %9.1f ms\n", "the longest single call", longestCall);
    }
    if (cases.contains(u"overlong")) {
        if (!bench.editorHoldsBig() && !openBig())
            return 1;
        Quiet(500).wait();
        EditorTextView* editor = bench.editor();
        editor->setFocus();
        // Copies of their own (see lineOverLimit).
        const QString given(editor->documentText().constData(), editor->documentLength());
        QString expected(given.constData(), given.size());
        const bool wrappedBefore = editor->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        const std::vector<WaitWatch::Wait> windowSteps = lineOverLimit(
            editor, expected, [&](qsizetype at) { editor->setSelectedRange(TextRange{at, 0}); },
            [&] {
                runUntil([&] { return !editor->pasteUnderWay() && !editor->editsUnderWay(); });
                Quiet(300).wait();
            });
        const WaitWatch::Wait window = longest(windowSteps);
        const bool right = editor->documentText() == expected;
        failed |= !right;
        // The same keys in a bare widget holding the same text.
        QPlainTextEdit bare;
        bare.setFont(editor->font());
        bare.setPlainText(given);
        bare.resize(editor->size());
        bare.show();
        bare.setFocus();
        Quiet(500).wait();
        QString bareExpected(given.constData(), given.size());
        const std::vector<WaitWatch::Wait> bareSteps = lineOverLimit(
            &bare, bareExpected,
            [&](qsizetype at) {
                QTextCursor caret = bare.textCursor();
                caret.setPosition(int(at));
                bare.setTextCursor(caret);
            },
            [] { Quiet(300).wait(); });
        const WaitWatch::Wait bareWait = longest(bareSteps);
        report("lines past the wrapping limit, by keys and pastes", window.wallMs, baseline, bareWait.wallMs,
               "a bare QPlainTextEdit's longest wait:", window.cpuMs);
        std::printf("  %-52s %9.1f ms  ratio %6.1f  (its processor time %.1f ms)\n", "  against the bare widget",
                    window.wallMs, bareWait.wallMs > 0 ? window.wallMs / bareWait.wallMs : 0, bareWait.cpuMs);
        reportSteps("  each step, window: wait (processor time)", windowSteps);
        reportSteps("  each step, bare widget", bareSteps);
        std::printf("  %-52s %s; wrapped before %s, after %s\n", "  the note after the edits",
                    right ? "holds every key and paste" : "WRONG: differs from what was typed",
                    wrappedBefore ? "yes" : "no", editor->lineWrapMode() == QPlainTextEdit::WidgetWidth ? "yes" : "no");
    }
    for (const bool saved : {true, false}) {
        if (!cases.contains(u"history"))
            break;
        if (!bench.editorHoldsBig() && !openBig())
            return 1;
        Quiet(500).wait();
        EditorTextView* editor = bench.editor();
        // The round counts the steps of its own history only (not the earlier cases' edits).
        editor->forgetHistory();
        editor->setFocus();
        const qsizetype length = editor->documentLength();
        // Words of this round's own (the other round's may lie where these go).
        const QString marker = saved ? u"zqs"_s : u"zqu"_s;
        for (int i = 0; i < 40; ++i) {
            editor->setSelectedRange(TextRange{length / 40 * i + 7, 0});
            for (const QChar c : u"%1%2 "_s.arg(marker).arg(i)) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
                QApplication::sendEvent(editor, &release);
            }
        }
        for (int i = 0; i < 5; ++i)
            editor->undo();
        runUntil([&] { return !editor->editsUnderWay(); });
        if (saved) {
            bench.model->saveDocument();
            runUntil([&] { return !bench.model->isSaving() && !bench.model->document()->isModified(); });
        }
        Quiet(500).wait();
        const QString from = bench.note(u"alpha.md"_s) ? u"alpha"_s : u"beta"_s;
        const QString to = from == u"alpha"_s ? u"beta"_s : u"alpha"_s;
        const auto [wait, elapsed] = rename(from, to, false);
        // Every step kept: as many undos to the start (none of them bringing back an old
        // link) and redos to the end as steps were typed and undone.
        const auto holdsNoOldLink = [&] { return !editor->documentText().contains(u"[["_s + from + u"]]"_s); };
        const auto typed = [&] { return int(editor->documentText().count(marker)); };
        int undos = 0;
        int redos = 0;
        bool right = holdsNoOldLink() && typed() == 35;
        QString found = u"after the rename %1 typed, old links %2"_s.arg(typed()).arg(!holdsNoOldLink());
        for (; editor->document()->isUndoAvailable() && undos < 100; ++undos) {
            const quint64 generation = editor->textGeneration();
            editor->undo();
            if (editor->textGeneration() == generation)
                --undos;
        }
        right = right && holdsNoOldLink() && typed() == 0;
        found += u"; %1 undos: %2 typed, old links %3"_s.arg(undos).arg(typed()).arg(!holdsNoOldLink());
        for (; editor->document()->isRedoAvailable() && redos < 100; ++redos) {
            const quint64 generation = editor->textGeneration();
            editor->redo();
            if (editor->textGeneration() == generation)
                --redos;
        }
        right = right && holdsNoOldLink() && typed() == 40 && undos == 35 && redos == 40;
        found += u"; %1 redos: %2 typed, old links %3"_s.arg(redos).arg(typed()).arg(!holdsNoOldLink());
        failed |= wait < 0 || !right;
        report(qPrintable(u"rename %1 to %2, 40 steps of history, %3"_s.arg(from, to,
                                                                          saved ? u"saved"_s : u"unsaved"_s)),
               wait, baseline, elapsed, "until rewritten, history made again:", lastCpuMs);
        std::printf("  %-52s %s\n", "the history after it",
                    right ? "every step kept, undo and redo without old links" : qPrintable(u"WRONG: "_s + found));
        bench.model->saveDocument();
        runUntil([&] { return !bench.model->isSaving(); });
    }
    baseline = idleBaseline(3000);
    std::printf("  %-52s %9.1f ms\n", "an idle window's longest wait, again", baseline);
    if (failed)
        std::fprintf(stderr, "edits_bench: an edit did not reach the editor\n");
    return failed ? 1 : 0;
}
