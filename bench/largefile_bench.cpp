// Opens large notes in the real main window and, for comparison, in a bare
// QPlainTextEdit, and prints the time until the program is idle and the memory each
// needed, as ratios of the two. Budget: the window within 1.5 times the bare widget in
// time and in memory.
//
// Every measurement runs in a child process of its own (this program started again with
// a mode argument), so that the peak memory it reports (VmHWM) is its own:
// - "window": a shown MainWindow opens the file the way files from the system arrive
//   (ContentView::openFiles), which reads it into a document, shows it in the editor pane
//   and styles it; the time runs until the event loop has been idle for a while (every
//   timer the open started has fired and its work is done);
// - "bare": a shown QPlainTextEdit of the same size and font reads the file, decodes it
//   and takes it with setPlainText, timed the same way.
// After the open, each child types characters in the middle of the text: the median time
// of a key press with the viewport painted, and the time until idle again.
//
// Cases: Markdown notes of 10 MB, 100 MB and 300 MB (--large-mb N sets the size of the
// last, 0 leaves it out), a note of one unbroken line of 1 MB ("line": key presses and
// caret moves within 1.5 times the bare widget and never above 100 ms), one of the
// document limit, 16,777,216 characters ("line16m", asked for: the window alone, as a
// bare QPlainTextEdit takes half a minute a key long before that), and a note
// whose front matter holds a value of 5 MB ("property"), shown with the inspector; into
// that one, 26 letters are typed while it opens, and the line says whether each reached
// the note, in order. "paste" and "paste16m" (asked for): a line of 1 MB and one of
// 16,777,216 characters pasted (Ctrl+V) into a small note open in the window, then key
// presses and caret moves in the pasted line, against a bare QPlainTextEdit given the
// same paste (the window alone for the longer line). "save": the large note again,
// saved in the window three ways, each in a child of its own: while a character is typed
// every 20 ms; right after a few keys (whose edits the document has not laid onto its text
// yet), with none typed during the save; and after those keys, with bursts of five keys
// and pauses of 600 ms between them (longer than the window waits before it counts and
// lists) while the save runs, as a person types on. Each says the longest wait of the
// window meanwhile (budget 100 ms) and what the save added to the peak memory, in copies
// of the text (budget about one); the bursts also the same typing, as long, without a
// save, so that the save's own share shows. Each peak is measured once the runs over the
// whole text that earlier keys set off are over.
//
// Budget of a key press: in the 100 MB and the 300 MB note at most 1.5 times the bare
// widget's ("key press, painted"); each case's line says whether it holds.
//
// "Longest main stretch": the longest time during the open that the main thread could
// not answer an event (the window, the scripting interface); budget 100 ms for the
// window, whatever the note's size. The same from the first key press until idle again
// ("typing, longest main stretch"): what the work that follows typing holds the window.
//
// Memory: "peak" is VmHWM and "held" VmRSS once idle, each also as the growth over the
// child's memory just before the open (its empty window), which is the fairer ratio for
// the small files. Time: wall-clock until idle, and the processor time of all threads.
//
//   build/bench/largefile_bench [--large-mb 300] [--cases 10mb,large,line,line16m,paste,paste16m,property,save]

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include "largefilewatches.h"
#include "processmemory.h"
#include "documents/documenttextjob.h"
#include "editor/editortextview.h"
#include "editor/markdownstyler.h"
#include "settings/appsettings.h"
#include "vault/allocatorarenas.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

using namespace LargeFileBench;
using ProcessMemory::restartPeak;
using ProcessMemory::statusKb;

QFont editorFont()
{
    const AppSettings& settings = AppSettings::shared();
    const EditorTemplate& theme = settings.currentTemplate();
    return MarkdownStyler::editorFont(theme.fonts, MarkdownStyler::baseFontSize(theme.id, settings.fontSize()));
}

// Keys typed into the window's editor while a note opens: one letter every 60 ms from
// the moment an editor shows the note (whether or not all of it is in yet), as a person
// would type on; afterwards, how many of them reached the note in the order typed.
class TypingDuringOpen : public QObject {
public:
    explicit TypingDuringOpen(MainWindow* window)
        : m_window(window)
    {
        m_tick.setInterval(60);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { typeOne(); });
        m_tick.start();
    }
    QObject* timer() { return &m_tick; }
    void stop() { m_tick.stop(); }
    QString typed() const { return m_typed; }

private:
    void typeOne()
    {
        EditorTextView* editor = nullptr;
        for (EditorTextView* view : m_window->findChildren<EditorTextView*>())
            if (view->isVisible() && (view->isLoadingText() || view->documentLength() > 0))
                editor = view;
        if (!editor || m_typed.size() >= 26)
            return;
        const QChar letter(char16_t(u'a' + m_typed.size()));
        m_typed += letter;
        // Posted, as the window system delivers keys: handled when the main thread is free.
        QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, int(Qt::Key_A + (m_typed.size() - 1)),
                                                          Qt::NoModifier, QString(letter)));
        QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyRelease, int(Qt::Key_A + (m_typed.size() - 1)),
                                                          Qt::NoModifier, QString(letter)));
    }
    MainWindow* m_window;
    QTimer m_tick;
    QString m_typed;
};

// How keys are typed around a save.
enum class SaveTyping {
    steady, // a key every 20 ms while the save runs
    before, // three keys right before Save, their edits not yet laid onto the document's text; none during
    bursts, // those three, then bursts of five keys 20 ms apart with pauses of 600 ms while the save runs
};

// Waits until the runs over the note's whole text that earlier typing set off are over
// (the counts and lists of a long note take seconds), at most a minute, so that the peak
// measured from here on is what the next step adds, not what those still hold.
void settleTextJobs()
{
    QElapsedTimer quiet, limit;
    limit.start();
    quiet.start();
    while (limit.elapsed() < 60000 && quiet.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (DocumentTextJob::pool().activeThreadCount() > 0)
            quiet.restart();
        QThread::msleep(5);
    }
}

void typeKey(EditorTextView* editor, const QString& letter)
{
    const Qt::Key key = Qt::Key(Qt::Key_A + (letter.at(0).unicode() - u'a'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, letter);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, letter);
    QApplication::sendEvent(editor, &press);
    QApplication::sendEvent(editor, &release);
    editor->viewport()->repaint();
}

// Types as `typing` says for as long as `going` answers true, each key with the viewport
// painted; the slowest key press and the keys typed go into figures.
void typeWhile(EditorTextView* editor, IdleWatch& watch, SaveTyping typing, const std::function<bool()>& going,
               Figures& figures)
{
    constexpr qint64 keyNs = 20'000'000, pauseNs = 600'000'000;
    constexpr int burst = 5;
    qint64 lastKey = 0;
    int inBurst = 0;
    while (going()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (typing == SaveTyping::before)
            continue;
        const qint64 wait = typing == SaveTyping::bursts && inBurst == burst ? pauseNs : keyNs;
        if (watch.now() - lastKey < wait)
            continue;
        inBurst = inBurst == burst ? 1 : inBurst + 1;
        lastKey = watch.now();
        typeKey(editor, u"y"_s);
        figures.saveKeyMs = std::max(figures.saveKeyMs, (watch.now() - lastKey) / 1e6);
        ++figures.saveKeys;
    }
}

// Saves the note as Save in the window does, with keys typed around it as `typing` says.
void saveWhileTyping(MainWindow* window, EditorTextView* editor, IdleWatch& watch, SaveTyping typing, Figures& figures)
{
    WorkspaceViewModel* model = window->contentView()->viewModel();
    settleTextJobs();
    figures.peakBeforeSaveKb = restartPeak();
    StretchWatch stretches;
    watch.ignore(stretches.timer());
    stretches.start();
    const qint64 start = watch.now();
    if (typing != SaveTyping::steady)
        for (const QString& letter : {u"k"_s, u"e"_s, u"y"_s})
            typeKey(editor, letter);
    window->contentView()->saveDocument();
    const auto saving = [model] { return model->isSaving(); };
    typeWhile(editor, watch, typing, saving, figures);
    figures.saveMs = (watch.now() - start) / 1e6;
    figures.saved = !model->errorMessage();
    watch.waitUntilIdle(watch.now());
    figures.saveStretchMs = stretches.stop();
    figures.peakAfterSaveKb = statusKb("VmHWM");
    if (typing != SaveTyping::bursts)
        return;
    // The same typing for as long, without a save: what typing alone adds to the peak.
    Figures alone;
    settleTextJobs();
    figures.peakBeforeTypingKb = restartPeak();
    const qint64 typingStart = watch.now();
    const qint64 typingNs = qint64(figures.saveMs * 1e6);
    for (const QString& letter : {u"k"_s, u"e"_s, u"y"_s})
        typeKey(editor, letter);
    const auto asLong = [&] { return watch.now() - typingStart < typingNs; };
    typeWhile(editor, watch, typing, asLong, alone);
    watch.waitUntilIdle(watch.now());
    figures.peakAfterTypingKb = statusKb("VmHWM");
}

Figures runWindow(const QString& path, bool typeDuringOpen, bool saveAfter = false,
                  SaveTyping saveTyping = SaveTyping::steady)
{
    IdleWatch watch;
    auto* window = new MainWindow;
    window->resize(windowSize);
    window->show();
    Figures figures;
    watch.waitUntilIdle(watch.now());
    figures.baseKb = statusKb("VmRSS");
    const double cpuStart = cpuMs();
    const qint64 start = watch.now();
    StretchWatch stretches;
    watch.ignore(stretches.timer());
    stretches.start();
    std::optional<TypingDuringOpen> typing;
    if (typeDuringOpen) {
        typing.emplace(window);
        watch.ignore(typing->timer());
    }
    window->contentView()->openFiles({path}, false);
    // A long file is read and mapped on pool threads, which the event loop does not
    // see: the open has not ended before an editor holds the whole text.
    const auto shownEditor = [window]() -> EditorTextView* {
        for (EditorTextView* view : window->findChildren<EditorTextView*>())
            if (view->isVisible() && view->documentLength() > 0 && !view->isLoadingText())
                return view;
        return nullptr;
    };
    while (!shownEditor())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (typing) {
        // Every key typed counts towards the open, until the last has been handled.
        while (typing->typed().size() < 26)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        typing->stop();
    }
    figures.openMs = watch.waitUntilIdle(start);
    figures.longestStretchMs = stretches.stop();
    figures.openCpuMs = cpuMs() - cpuStart;
    figures.peakKb = statusKb("VmHWM");
    figures.heldKb = statusKb("VmRSS");
    EditorTextView* editor = shownEditor();
    if (typing) {
        figures.keysTyped = int(typing->typed().size());
        figures.keysLanded = editor && editor->documentText().startsWith(typing->typed()) ? figures.keysTyped : 0;
        if (editor && !figures.keysLanded) {
            const QString start = editor->documentText().first(40);
            std::fprintf(stderr, "typed %s, the note starts %s\n", qPrintable(typing->typed()), qPrintable(start));
        }
    }
    if (editor) {
        // Into the body of the note with the long property, whose middle is in the value.
        typeCharacters(editor, watch, figures, typeDuringOpen);
        if (saveAfter)
            saveWhileTyping(window, editor, watch, saveTyping, figures);
    } else
        std::fprintf(stderr, "window: no editor shows the file\n");
    return figures;
}

Figures runBare(const QString& path)
{
    IdleWatch watch;
    auto* editor = new QPlainTextEdit;
    editor->setFont(editorFont());
    editor->resize(windowSize);
    editor->show();
    Figures figures;
    watch.waitUntilIdle(watch.now());
    figures.baseKb = statusKb("VmRSS");
    const double cpuStart = cpuMs();
    const qint64 start = watch.now();
    StretchWatch stretches;
    watch.ignore(stretches.timer());
    stretches.start();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        QString text = QString::fromUtf8(file.readAll());
        editor->setPlainText(text);
    }
    figures.openMs = watch.waitUntilIdle(start);
    figures.longestStretchMs = stretches.stop();
    figures.openCpuMs = cpuMs() - cpuStart;
    figures.peakKb = statusKb("VmHWM");
    figures.heldKb = statusKb("VmRSS");
    typeCharacters(editor, watch, figures);
    return figures;
}

// The small note a long line is pasted into.
const QByteArray smallNote =
    "# Meeting\n\nA short note with a few lines.\n\n- first point\n- second point\n\nThe end.\n";

// Opens a small note (the window as files from the system arrive, or a bare
// QPlainTextEdit), pastes the text of `path` (one long line) into the middle of it with
// Ctrl+V, and types on in the pasted line. The "open" figures are those of the paste:
// until idle, its processor time and its longest main stretch.
Figures runPaste(const QString& path, bool bare)
{
    IdleWatch watch;
    QPlainTextEdit* editor = nullptr;
    MainWindow* window = nullptr;
    if (bare) {
        editor = new QPlainTextEdit;
        editor->setFont(editorFont());
        editor->resize(windowSize);
        editor->show();
        editor->setPlainText(QString::fromUtf8(smallNote));
    } else {
        const QString note = QFileInfo(path).dir().filePath(u"small-note.md"_s);
        QFile file(note);
        if (!file.open(QIODevice::WriteOnly) || file.write(smallNote) != smallNote.size())
            qFatal("cannot write %s", qPrintable(note));
        file.close();
        window = new MainWindow;
        window->resize(windowSize);
        window->show();
        window->contentView()->openFiles({note}, false);
        while (!editor) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            for (EditorTextView* view : window->findChildren<EditorTextView*>())
                if (view->isVisible() && view->documentLength() > 0)
                    editor = view;
        }
    }
    watch.waitUntilIdle(watch.now());
    Figures figures;
    figures.baseKb = statusKb("VmRSS");
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    }
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(int(smallNote.indexOf("few")));
    editor->setTextCursor(cursor);
    editor->setFocus();
    watch.waitUntilIdle(watch.now());
    const double cpuStart = cpuMs();
    StretchWatch stretches;
    watch.ignore(stretches.timer());
    stretches.start();
    const qint64 start = watch.now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, u"\x16"_s);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, u"\x16"_s);
    QApplication::sendEvent(editor, &press);
    QApplication::sendEvent(editor, &release);
    editor->viewport()->repaint();
    figures.openMs = watch.waitUntilIdle(start);
    figures.longestStretchMs = stretches.stop();
    figures.openCpuMs = cpuMs() - cpuStart;
    figures.peakKb = statusKb("VmHWM");
    figures.heldKb = statusKb("VmRSS");
    if (editor->document()->characterCount() < QFileInfo(path).size())
        std::fprintf(stderr, "paste: the text did not reach the editor\n");
    typeCharacters(editor, watch, figures);
    return figures;
}

int runChild(const QString& mode, const QString& path)
{
    const SaveTyping typing = mode == u"window-save-before" ? SaveTyping::before
        : mode == u"window-save-bursts"                     ? SaveTyping::bursts
                                                            : SaveTyping::steady;
    const Figures f = mode.endsWith(u"paste") ? runPaste(path, mode == u"bare-paste")
        : mode.startsWith(u"window")
        ? runWindow(path, mode == u"window-typing", mode.startsWith(u"window-save"), typing)
        : runBare(path);
    std::printf(
        "RESULT %.1f %.1f %.2f %.1f %lld %lld %lld %.1f %.1f %d %d %.1f %.1f %.1f %d %lld %lld %d %.2f %.2f %.2f "
        "%lld %lld\n",
        f.openMs, f.openCpuMs, f.keyMs, f.keyIdleMs, f.baseKb, f.peakKb, f.heldKb, f.longestStretchMs,
        f.typingStretchMs, f.keysTyped, f.keysLanded, f.saveStretchMs, f.saveKeyMs, f.saveMs, f.saveKeys,
        f.peakBeforeSaveKb, f.peakAfterSaveKb, int(f.saved), f.keyMaxMs, f.caretMs, f.caretMaxMs, f.peakBeforeTypingKb,
        f.peakAfterTypingKb);
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; tearing a 300 MB text down is not measured
}

// A Markdown note of about `bytes` bytes of UTF-8, written in pieces.
bool writeMarkdown(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 random(20240611u);
    const QList<QByteArray> lines = {
        "The harbour was **quiet** that morning, and the _fog_ hung low over the water.\n",
        "See [the manual](https://example.org/manual) and [[Project Notes|notes]] for `config.yaml`.\n",
        "- item with **bold** and *italic* text, naïve émigré \xF0\x9F\x98\x80\n",
        "> A quoted line with a [[Wikilink]] inside.\n",
        "## Details\n",
        "\n",
        "```python\ndef greet(name):\n    print(f\"Hello {name}\")\n```\n",
    };
    QByteArray chunk;
    qint64 written = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1 << 20))
            chunk += lines[random() % lines.size()];
        written += file.write(chunk.left(std::min<qint64>(chunk.size(), bytes - written)));
    }
    return file.flush();
}

// A note whose front matter holds one value of `characters` characters on its line,
// then a short body.
bool writeLongProperty(const QString& path, qint64 characters)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray value(characters, 'v');
    for (qint64 i = 0; i < characters; i += 9)
        value[i] = ' ';
    const QByteArray text = "---\ntitle: Long value\nsummary: " + value + "\ntags: [bench]\n---\n# Body\n\nShort text.\n";
    return file.write(text) == text.size() && file.flush();
}

bool writeLongLine(const QString& path, qint64 characters)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray line(characters, 'a');
    for (qint64 i = 0; i < characters; i += 7)
        line[i] = char('a' + i % 26);
    return file.write(line) == line.size() && file.flush();
}

std::optional<Figures> measure(const QString& mode, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--child"_s, mode, path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(u"RESULT (.*)"_s).match(out);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList v = match.captured(1).split(u' ');
    Figures f;
    f.openMs = v.value(0).toDouble();
    f.openCpuMs = v.value(1).toDouble();
    f.keyMs = v.value(2).toDouble();
    f.keyIdleMs = v.value(3).toDouble();
    f.baseKb = v.value(4).toLongLong();
    f.peakKb = v.value(5).toLongLong();
    f.heldKb = v.value(6).toLongLong();
    f.longestStretchMs = v.value(7).toDouble();
    f.typingStretchMs = v.value(8).toDouble();
    f.keysTyped = v.value(9).toInt();
    f.keysLanded = v.value(10).toInt();
    f.saveStretchMs = v.value(11).toDouble();
    f.saveKeyMs = v.value(12).toDouble();
    f.saveMs = v.value(13).toDouble();
    f.saveKeys = v.value(14).toInt();
    f.peakBeforeSaveKb = v.value(15).toLongLong();
    f.peakAfterSaveKb = v.value(16).toLongLong();
    f.saved = v.value(17).toInt() != 0;
    f.keyMaxMs = v.value(18).toDouble();
    f.caretMs = v.value(19).toDouble();
    f.caretMaxMs = v.value(20).toDouble();
    f.peakBeforeTypingKb = v.value(21).toLongLong();
    f.peakAfterTypingKb = v.value(22).toLongLong();
    return f;
}

void report(const char* name, const Figures& w, const Figures& b)
{
    const auto mb = [](qint64 kb) { return kb / 1024.0; };
    const auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
    std::printf("\n%s\n", name);
    std::printf("  %-28s %12s %12s %8s\n", "", "window", "bare", "ratio");
    const auto row = [&](const char* label, double a, double c, const char* unit) {
        std::printf("  %-28s %10.1f%-2s %10.1f%-2s %7.2fx\n", label, a, unit, c, unit, ratio(a, c));
    };
    row("open until idle", w.openMs, b.openMs, "ms");
    row("open, processor time", w.openCpuMs, b.openCpuMs, "ms");
    row("open, longest main stretch", w.longestStretchMs, b.longestStretchMs, "ms");
    row("peak memory (VmHWM)", mb(w.peakKb), mb(b.peakKb), "MB");
    row("held memory (VmRSS)", mb(w.heldKb), mb(b.heldKb), "MB");
    row("peak growth over empty", mb(w.peakKb - w.baseKb), mb(b.peakKb - b.baseKb), "MB");
    row("held growth over empty", mb(w.heldKb - w.baseKb), mb(b.heldKb - b.baseKb), "MB");
    row("key press, painted (median)", w.keyMs, b.keyMs, "ms");
    row("key press, painted (slowest)", w.keyMaxMs, b.keyMaxMs, "ms");
    row("caret move, painted (median)", w.caretMs, b.caretMs, "ms");
    row("caret move, painted (slowest)", w.caretMaxMs, b.caretMaxMs, "ms");
    row("typing until idle", w.keyIdleMs, b.keyIdleMs, "ms");
    row("typing, longest main stretch", w.typingStretchMs, b.typingStretchMs, "ms");
    std::fflush(stdout);
}

// LARGEFILE_BENCH_TRACE=<ms>: every event of the child's main thread that took longer
// is written to the error output (its receiver, its type, its time and the share of it
// the thread spent on the processor), so that a long stretch can be told apart from
// many short ones, and work from waiting for a processor.
class TracingApplication : public QApplication {
public:
    TracingApplication(int& argc, char** argv)
        : QApplication(argc, argv)
        , m_thresholdMs(qEnvironmentVariableIntValue("LARGEFILE_BENCH_TRACE"))
    {
        m_clock.start();
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_thresholdMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        // Named before the event is handled: it may delete its receiver (DeferredDelete).
        const QObject* parent = receiver ? receiver->parent() : nullptr;
        const QByteArray receiverClass = receiver ? receiver->metaObject()->className() : "?";
        const QByteArray receiverName = receiver ? receiver->objectName().toUtf8() : QByteArray();
        const QByteArray parentClass = parent ? parent->metaObject()->className() : "none";
        const qint64 start = m_clock.nsecsElapsed();
        const double cpuStart = threadCpuMs();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = (m_clock.nsecsElapsed() - start) / 1e6;
        if (ms >= m_thresholdMs)
            std::fprintf(stderr, "trace: %8.1f ms (%.1f ms on the processor) at %8.1f s: event %d to %s \"%s\" (of %s)\n",
                         ms, threadCpuMs() - cpuStart, start / 1e9, int(type), receiverClass.constData(),
                         receiverName.constData(), parentClass.constData());
        return handled;
    }

private:
    static double threadCpuMs()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return spec.tv_sec * 1e3 + spec.tv_nsec / 1e6;
    }
    QElapsedTimer m_clock;
    int m_thresholdMs = 0;
    int m_depth = 0;
};

} // namespace

int main(int argc, char** argv)
{
    AllocatorArenas::apply();
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.value(0) == u"--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        TracingApplication application(argc, argv);
        QApplication::setCursorFlashTime(0); // no caret blinking: the program can fall idle
        return runChild(args.value(1), args.value(2));
    }

    QCoreApplication application(argc, argv);
    qint64 largeMb = 300;
    // "save", "line16m", "paste" and "paste16m" when asked for
    QStringList cases{u"10mb"_s, u"100mb"_s, u"large"_s, u"line"_s, u"property"_s};
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == u"--large-mb")
            largeMb = args[i + 1].toLongLong();
        else if (args[i] == u"--cases")
            cases = args[i + 1].split(u',');
    }
    if (largeMb <= 0) {
        cases.removeAll(u"large"_s);
        cases.removeAll(u"save"_s);
    }
    const qsizetype writeAt = args.indexOf(u"--write-to"_s); // writes the cases' files there and stops

    // The children share settings of their own, away from the user's.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        qputenv(name, dir.toLocal8Bit());
    }

    struct Case {
        QString key;
        QString label;
        QString file;
        std::function<bool(const QString&)> write;
    };
    const QList<Case> all = {
        {u"10mb"_s, u"10 MB Markdown note"_s, u"ten.md"_s,
         [](const QString& p) { return writeMarkdown(p, 10'000'000); }},
        {u"100mb"_s, u"100 MB Markdown note"_s, u"hundred.md"_s,
         [](const QString& p) { return writeMarkdown(p, 100'000'000); }},
        {u"large"_s, u"%1 MB Markdown note"_s.arg(largeMb), u"large.md"_s,
         [largeMb](const QString& p) { return writeMarkdown(p, largeMb * 1'000'000); }},
        {u"line"_s, u"one unbroken line of 1 MB (1,048,576 characters)"_s, u"line.md"_s,
         [](const QString& p) { return writeLongLine(p, qint64(1) << 20); }},
        {u"line16m"_s, u"one unbroken line of 16,777,216 characters (the document limit)"_s, u"line16m.md"_s,
         [](const QString& p) { return writeLongLine(p, qint64(1) << 24); }},
        {u"paste"_s, u"a line of 1 MB (1,048,576 characters) pasted into a small open note"_s, u"paste.md"_s,
         [](const QString& p) { return writeLongLine(p, qint64(1) << 20); }},
        {u"paste16m"_s, u"a line of 16,777,216 characters pasted into a small open note"_s, u"paste16m.md"_s,
         [](const QString& p) { return writeLongLine(p, qint64(1) << 24); }},
        {u"save"_s, u"%1 MB Markdown note saved while typing"_s.arg(largeMb), u"saved.md"_s,
         [largeMb](const QString& p) { return writeMarkdown(p, largeMb * 1'000'000); }},
        {u"property"_s, u"a front matter value of 5 MB, keys typed while it opens"_s, u"property.md"_s,
         [](const QString& p) { return writeLongProperty(p, 5'000'000); }},
    };
    for (const Case& c : all) {
        if (!cases.contains(c.key))
            continue;
        const QString folder = writeAt >= 0 ? args.value(writeAt + 1) : home.path();
        const QString path = QDir(folder).filePath(c.file);
        if (!c.write(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (writeAt >= 0)
            continue;
        if (c.key == u"save") {
            // The window alone: the bare widget has no save to compare.
            const qint64 bytes = QFileInfo(path).size();
            const double textMb = bytes * 2 / 1048576.0; // as UTF-16, about
            std::printf("\n%s (%.0f MB as UTF-16)\n", qPrintable(c.label), textMb);
            const struct {
                QString mode;
                const char* label;
            } ways[] = {
                {u"window-save"_s, "a key every 20 ms during the save"},
                {u"window-save-before"_s, "keys typed right before Save, none during it"},
                {u"window-save-bursts"_s, "keys typed right before Save, bursts with pauses during it"},
            };
            for (const auto& way : ways) {
                const std::optional<Figures> w = measure(way.mode, path);
                if (!w) {
                    std::fprintf(stderr, "%s, %s: the child failed\n", qPrintable(c.label), way.label);
                    QFile::remove(path);
                    return 1;
                }
                const double addedMb = (w->peakAfterSaveKb - w->peakBeforeSaveKb) / 1024.0;
                std::printf("  %s:\n", way.label);
                std::printf("    save %s in %.1f ms, %d keys typed meanwhile, longest key press %.1f ms\n",
                            w->saved ? "written" : "NOT WRITTEN", w->saveMs, w->saveKeys, w->saveKeyMs);
                std::printf("    longest wait of the window during the save, budget 100 ms: %.1f ms, %s\n",
                            w->saveStretchMs, w->saveStretchMs <= 100 && w->saved ? "holds" : "OVER");
                std::printf("    memory held before the save %.0f MB, peak during it %.0f MB: the save added %.0f MB, "
                            "%.2f copies of the text, budget about 1: %s\n",
                            w->peakBeforeSaveKb / 1024.0, w->peakAfterSaveKb / 1024.0, addedMb, addedMb / textMb,
                            addedMb / textMb <= 1.1 ? "holds" : "OVER");
                if (w->peakAfterTypingKb > 0) {
                    const double typingMb = (w->peakAfterTypingKb - w->peakBeforeTypingKb) / 1024.0;
                    std::printf("    the same typing without a save added %.0f MB, %.2f copies: the save's own share "
                                "%.2f copies\n",
                                typingMb, typingMb / textMb, (addedMb - typingMb) / textMb);
                }
                std::fflush(stdout);
            }
            QFile::remove(path);
            continue;
        }
        if (c.key.startsWith(u"paste")) {
            // The paste and the typing after it, against a bare QPlainTextEdit given the
            // same paste; for the line of the document limit the window alone (the bare
            // widget takes half a minute a key long before that).
            const std::optional<Figures> w = measure(u"window-paste"_s, path);
            const std::optional<Figures> b =
                c.key == u"paste" ? measure(u"bare-paste"_s, path) : std::optional<Figures>();
            QFile::remove(path);
            if (!w || (c.key == u"paste" && !b)) {
                std::fprintf(stderr, "%s: a child failed\n", qPrintable(c.label));
                return 1;
            }
            const double slowest = std::max(w->keyMaxMs, w->caretMaxMs);
            if (b) {
                report(qPrintable(c.label), *w, *b);
                std::printf("  (the \"open\" rows: the paste, Ctrl+V until idle)\n");
                const double keyRatio = b->keyMs > 0 ? w->keyMs / b->keyMs : 0.0;
                const double caretRatio = b->caretMs > 0 ? w->caretMs / b->caretMs : 0.0;
                std::printf("  after the paste: key press %.2fx, caret move %.2fx the bare widget (budget 1.50x); "
                            "slowest %.1f ms (ceiling 100 ms): %s\n",
                            keyRatio, caretRatio, slowest,
                            keyRatio <= 1.5 && caretRatio <= 1.5 && slowest <= 100 ? "holds" : "OVER");
            } else {
                std::printf("\n%s (window only)\n", qPrintable(c.label));
                std::printf("  paste until idle %.1f ms, processor time %.1f ms, longest main stretch %.1f ms\n",
                            w->openMs, w->openCpuMs, w->longestStretchMs);
                std::printf("  after the paste: key press, painted: median %.2f ms, slowest %.2f ms; caret move: "
                            "median %.2f ms, slowest %.2f ms; ceiling 100 ms: %s\n",
                            w->keyMs, w->keyMaxMs, w->caretMs, w->caretMaxMs, slowest <= 100 ? "holds" : "OVER");
            }
            std::fflush(stdout);
            continue;
        }
        const std::optional<Figures> window = measure(c.key == u"property" ? u"window-typing"_s : u"window"_s, path);
        if (c.key == u"line16m" && window) {
            // A bare QPlainTextEdit does not survive this line: about 35 s a key press
            // at 4 million characters already. The window alone, against the ceiling.
            QFile::remove(path);
            std::printf("\n%s (window only)\n", qPrintable(c.label));
            std::printf("  open until idle %.1f ms, longest main stretch %.1f ms\n", window->openMs,
                        window->longestStretchMs);
            std::printf("  key press, painted: median %.2f ms, slowest %.2f ms; caret move: median %.2f ms, slowest "
                        "%.2f ms; ceiling 100 ms: %s\n",
                        window->keyMs, window->keyMaxMs, window->caretMs, window->caretMaxMs,
                        std::max(window->keyMaxMs, window->caretMaxMs) <= 100 ? "holds" : "OVER");
            std::fflush(stdout);
            continue;
        }
        const std::optional<Figures> bare = measure(u"bare"_s, path);
        QFile::remove(path);
        if (!window || !bare) {
            std::fprintf(stderr, "%s: a child failed\n", qPrintable(c.label));
            return 1;
        }
        report(qPrintable(c.label), *window, *bare);
        if (c.key == u"property") {
            std::printf("  keys typed while it opened: %d, reached the note in order: %d, %s\n", window->keysTyped,
                        window->keysLanded, window->keysTyped > 0 && window->keysLanded == window->keysTyped ? "holds" : "LOST");
            std::printf("  longest main stretch of the open and the typing, budget 100 ms: %.1f ms, %s\n",
                        window->longestStretchMs, window->longestStretchMs <= 100 ? "holds" : "OVER");
            std::fflush(stdout);
        }
        if (c.key == u"line") {
            const double keyRatio = bare->keyMs > 0 ? window->keyMs / bare->keyMs : 0.0;
            const double caretRatio = bare->caretMs > 0 ? window->caretMs / bare->caretMs : 0.0;
            const double slowest = std::max(window->keyMaxMs, window->caretMaxMs);
            std::printf("  key press %.2fx, caret move %.2fx the bare widget (budget 1.50x); slowest %.1f ms "
                        "(ceiling 100 ms): %s\n",
                        keyRatio, caretRatio, slowest,
                        keyRatio <= 1.5 && caretRatio <= 1.5 && slowest <= 100 ? "holds" : "OVER");
            std::fflush(stdout);
        }
        if (c.key == u"100mb" || c.key == u"large") {
            const double ratio = bare->keyMs > 0 ? window->keyMs / bare->keyMs : 0.0;
            std::printf("  key press budget 1.50x: %.2fx, %s\n", ratio, ratio <= 1.5 ? "holds" : "OVER");
            std::printf("  longest main stretch of the open, budget 100 ms: %.1f ms, %s\n", window->longestStretchMs,
                        window->longestStretchMs <= 100 ? "holds" : "OVER");
            std::fflush(stdout);
        }
    }
    return 0;
}
