// Times the landing of input held while a long note comes into the editor.
//
// A note of 100 MB (the first argument sets another size in MB) is given to the editor
// pane the window uses (a shown TextEditView bound to the note's document), and while
// its text comes into the view in pieces, input is given to the view as a person gives
// it: typed keys, Ctrl+V with text on the clipboard, a middle-click with a primary
// selection, Ctrl+A then a key. The view holds it and lands it once the text is in.
// The figure is the longest time the event loop is held from the moment the text is in
// until the held input has landed and what it set off is done ("held"), against the
// same input given to the same view once the same note is loaded, all in one turn of
// the event loop as the landing gives it ("loaded"). Budget: about the same
// (the ratio about 1).
//
// Each case loads the note afresh for both runs: Ctrl+A then a key replaces the whole
// text. A 2 ms timer ticks throughout; the longest gap between its ticks, less the tick,
// is the time the window could not answer, and the most processor time the main thread
// spent between two ticks (which other programs on a busy machine do not stretch), beside
// the same for the window left idle in the same run. Also printed: the landing alone
// (from the text in to the next tick), and the longest gap while the pieces came in.
//
// The middle-click needs a primary selection, which the offscreen platform has not:
// run under an X server (xvfb-run -a build/bench/heldinput_bench) for that case; without
// one it says so and the click pastes nothing in either run.
//
//   xvfb-run -a build/bench/heldinput_bench [MB] [case,...]
//   cases: typing, pastes, paste, selectall (all of them when none is named)
//   HELDINPUT_BENCH_PASTE_MB=N puts N MB of Markdown on the clipboard instead of a short
//   text (the paste of a long text into a note coming in: "paste").

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"

#include "markdownnote.h"
#include "waitwatch.h"

using namespace Qt::StringLiterals;

namespace {

// Gaps between the ticks of a 2 ms timer: the times the event loop was held.
class Ticks : public QObject {
public:
    Ticks()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(tickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] { note(); });
        m_clock.start();
    }
    void start()
    {
        m_last = now();
        m_lastCpu = threadCpuMs();
        m_longest = 0;
        m_tick.start();
    }
    double stop()
    {
        note();
        m_tick.stop();
        return m_longest;
    }
    // The most processor time of the main thread between two ticks since start(), up to
    // the last stop().
    double longestCpu() const { return m_longestCpu; }
    // When the turn of the most processor time ended (ms on this clock).
    double longestCpuAt() const { return m_longestCpuAt; }
    void resetCpu() { m_longestCpu = 0; }
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // A time of this clock on the system's monotonic clock, in seconds (what `perf record
    // -k CLOCK_MONOTONIC` stamps its samples with).
    double monotonic(double time) const { return (double(m_clock.msecsSinceReference()) + time) / 1e3; }
    // The time of the first tick after `time` (ms on this clock), once there was one.
    std::optional<double> tickAfter(double time) const { return m_firstAfter > time ? std::optional(m_firstAfter) : std::nullopt; }
    void watchFor(double time) { m_watchFrom = time, m_firstAfter = -1; }

private:
    static constexpr int tickMs = 2;
    void note()
    {
        const double at = now();
        const double cpu = threadCpuMs();
        m_longest = std::max(m_longest, at - m_last - tickMs);
        if (cpu - m_lastCpu > m_longestCpu)
            m_longestCpu = cpu - m_lastCpu, m_longestCpuAt = at;
        m_last = at;
        m_lastCpu = cpu;
        if (m_watchFrom >= 0 && m_firstAfter < 0 && at > m_watchFrom)
            m_firstAfter = at;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    double m_longestCpuAt = 0;
    double m_watchFrom = -1;
    double m_firstAfter = -1;
};

void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void key(QWidget* target, Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text)
        key(target, c.isLetter() ? Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A')) : Qt::Key_Space, QString(c));
}

void middleClick(EditorTextView* view, QPoint at)
{
    QWidget* viewport = view->viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::MiddleButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

struct Case {
    const char* name;
    const char* title;
    std::function<void(EditorTextView*)> give;
};

const QList<Case>& cases()
{
    static const QList<Case> all = {
        {"typing", "typed keys (20)", [](EditorTextView* view) { typeText(view, u"held keys typed here"_s); }},
        {"pastes", "keys, Ctrl+V, keys, a middle-click, keys",
         [](EditorTextView* view) {
             typeText(view, u"ab "_s);
             key(view, Qt::Key_V, u"\x16"_s, Qt::ControlModifier);
             typeText(view, u" cd "_s);
             middleClick(view, QPoint(120, 60));
             typeText(view, u" ef"_s);
         }},
        {"paste", "Ctrl+V alone",
         [](EditorTextView* view) { key(view, Qt::Key_V, u"\x16"_s, Qt::ControlModifier); }},
        {"selectall", "Ctrl+A, then a key",
         [](EditorTextView* view) {
             key(view, Qt::Key_A, u"\x01"_s, Qt::ControlModifier);
             key(view, Qt::Key_X, u"x"_s);
         }},
    };
    return all;
}

struct Held {
    double textIn = 0;   // when the text was in (this run's clock)
    double landing = 0;  // from the text in to the next tick
    double longest = 0;  // longest hold from the text in until settled
    double pieces = 0;   // longest hold while the pieces came in, up to the text in
    double cpu = 0;      // most processor time between two ticks from the text in until settled
    double cpuAt = 0;    // when that turn ended
    double loadSeconds = 0;
    qsizetype length = 0;
};

struct Loaded {
    double from = 0;    // when the input was given (this run's clock)
    double turn = 0;    // the input's own turn
    double longest = 0; // longest hold from the input until settled
    double cpu = 0;     // most processor time between two ticks from the input until settled
    double cpuAt = 0;   // when that turn ended
    qsizetype length = 0;
};

// How long the work that follows the input is given to be done (the pane's restyle and
// store timers, the gutter's count), once a long paste is all in.
constexpr int settleMs = 3000;

std::shared_ptr<MarkdownDocument> noteOf(const QString& text)
{
    return std::make_shared<MarkdownDocument>(u"Long note"_s, text, Timestamp::now());
}

Held runHeld(TextEditView& pane, const QString& text, const Case& c, Ticks& ticks)
{
    EditorTextView* view = pane.textView();
    Held held;
    QElapsedTimer load;
    load.start();
    pane.setDocument(noteOf(text));
    // The first piece in: the view shows the start of the note, read-only.
    while (!view->isLoadingText() || view->loadedShare() <= 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    view->setFocus();
    c.give(view);
    if (!view->holdsWaitingInput())
        std::printf("    (nothing was held: the text was in before the input)\n");
    // The held input lands in the turn that gives the last piece, right after the view
    // has said that its text is in: the pieces are timed up to there, the landing from
    // there to the next tick.
    double textIn = -1;
    const QMetaObject::Connection in = QObject::connect(view, &EditorTextView::textLoadingChanged, view, [&](bool loading) {
        if (loading)
            return;
        held.pieces = ticks.stop();
        textIn = ticks.now();
        ticks.resetCpu();
        ticks.start();
        ticks.watchFor(textIn);
    });
    ticks.start();
    while (view->isLoadingText())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    held.loadSeconds = load.elapsed() / 1000.0;
    QObject::disconnect(in);
    // A long paste goes in over several turns after the text.
    while (view->pasteUnderWay() || view->holdsWaitingInput())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    waitMs(settleMs);
    held.longest = ticks.stop();
    held.cpu = ticks.longestCpu();
    held.cpuAt = ticks.longestCpuAt();
    const std::optional<double> next = ticks.tickAfter(textIn);
    held.landing = next && textIn >= 0 ? *next - textIn : -1;
    held.textIn = textIn;
    held.longest = std::max(held.longest, held.landing);
    if (view->holdsWaitingInput())
        std::printf("    (input still held after the text came in)\n");
    held.length = view->document()->characterCount() - 1;
    return held;
}

Loaded runLoaded(TextEditView& pane, const QString& text, const Case& c, Ticks& ticks)
{
    EditorTextView* view = pane.textView();
    pane.setDocument(noteOf(text));
    while (view->isLoadingText())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    waitMs(settleMs);
    view->setFocus();
    QTextCursor start = view->textCursor();
    start.setPosition(0);
    view->setTextCursor(start);
    Loaded loaded;
    ticks.resetCpu();
    ticks.start();
    QTimer::singleShot(0, view, [&] {
        loaded.from = ticks.now();
        c.give(view);
        loaded.turn = ticks.now() - loaded.from;
    });
    waitMs(50);
    while (view->pasteUnderWay())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    waitMs(settleMs);
    loaded.longest = std::max(ticks.stop(), loaded.turn);
    loaded.cpu = ticks.longestCpu();
    loaded.cpuAt = ticks.longestCpuAt();
    loaded.length = view->document()->characterCount() - 1;
    return loaded;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The editor pane reads the settings: keep them away from the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/data"_s).toUtf8());
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);

    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const QStringList only = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(u',') : QStringList();

    QClipboard* clipboard = QGuiApplication::clipboard();
    // HELDINPUT_BENCH_PASTE_MB=N: the clipboard holds N MB of Markdown (for "paste").
    const qint64 pasteMegabytes = qEnvironmentVariableIntValue("HELDINPUT_BENCH_PASTE_MB");
    clipboard->setText(pasteMegabytes > 0 ? generateMarkdown(pasteMegabytes * 1024 * 1024)
                                          : u"text pasted from the clipboard"_s);
    if (clipboard->supportsSelection())
        clipboard->setText(u"the primary selection"_s, QClipboard::Selection);
    else
        std::printf("(no primary selection on platform %s: the middle-click pastes nothing)\n",
                    qPrintable(QGuiApplication::platformName()));

    const QString text = generateMarkdown(megabytes * 1024 * 1024);
    std::printf("note of %lld MB (%lld UTF-16 units), platform %s\n", megabytes, qint64(text.size()),
                qPrintable(QGuiApplication::platformName()));

    TextEditView pane(noteOf(u"# Empty"_s));
    pane.resize(1000, 720);
    pane.show();
    waitMs(200);
    Ticks ticks;
    // The window left idle, for the scale of the waits below.
    ticks.resetCpu();
    ticks.start();
    waitMs(settleMs);
    const double idle = ticks.stop();
    std::printf("idle window: longest hold %.1f ms, most processor time between ticks %.1f ms\n", idle,
                ticks.longestCpu());
    for (const Case& c : cases()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(c.name)))
            continue;
        const Held held = runHeld(pane, text, c, ticks);
        const Loaded loaded = runLoaded(pane, text, c, ticks);
        std::printf("%s: %s\n", c.name, c.title);
        std::printf("    held during the load:  landing %8.1f ms, longest hold after the text is in %8.1f ms"
                    "   (load %.1f s, longest hold while it came in %.1f ms)\n",
                    held.landing, held.longest, held.loadSeconds, held.pieces);
        std::printf("    given once loaded:     the input's turn %8.1f ms, longest hold after it %8.1f ms\n",
                    loaded.turn, loaded.longest);
        std::printf("    ratio held / loaded:   %.1f (longest holds %.1f)\n", held.landing / loaded.turn,
                    held.longest / loaded.longest);
        std::printf("    most processor time between two ticks: held %.1f ms, loaded %.1f ms\n", held.cpu,
                    loaded.cpu);
        // What the input made of the note, in characters (the same in both runs).
        std::printf("    the text grew by %lld characters held, %lld loaded%s\n", qint64(held.length - text.size()),
                    qint64(loaded.length - text.size()),
                    held.length == loaded.length ? "" : "   (the two runs differ!)");
        // HELDINPUT_BENCH_TIMES=1: the two stretches on the monotonic clock, for a profile
        // of them alone (perf record -k CLOCK_MONOTONIC, then perf report --time a,b).
        if (qEnvironmentVariableIntValue("HELDINPUT_BENCH_TIMES") == 1)
            std::printf("    monotonic: landing %.6f,%.6f  loaded %.6f,%.6f\n", ticks.monotonic(held.textIn),
                        ticks.monotonic(held.textIn + held.landing), ticks.monotonic(loaded.from),
                        ticks.monotonic(loaded.from + loaded.turn));
        if (qEnvironmentVariableIntValue("HELDINPUT_BENCH_TIMES") == 1)
            std::printf("    monotonic: the turn of most processor time ended at %.6f held, %.6f loaded\n",
                        ticks.monotonic(held.cpuAt), ticks.monotonic(loaded.cpuAt));
        std::fflush(stdout);
    }
    return 0;
}
