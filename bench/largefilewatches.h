#pragma once

// largefile_bench's clocks: the idle wait, the longest stretch the main thread could not
// answer, the figures a child reports, and the key presses it times.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QSize>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <iterator>

namespace LargeFileBench {

using namespace Qt::StringLiterals;

inline constexpr int quietMs = 2500; // longer than every delay the editor and the window wait
inline constexpr QSize windowSize(1000, 720);

inline double cpuMs()
{
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return spec.tv_sec * 1e3 + spec.tv_nsec / 1e6;
}

// Notes when the last event was delivered; waits until none came for quietMs. Between
// events the wait sleeps (woken by a tick of its own, which does not count).
class IdleWatch : public QObject {
public:
    IdleWatch()
    {
        m_clock.start();
        m_tick.setInterval(50);
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* receiver, QEvent*) override
    {
        if (receiver != &m_tick && !m_ignored.contains(receiver))
            m_last = m_clock.nsecsElapsed();
        return false;
    }
    // Events of this object (a watch's own timer) do not keep the program busy.
    void ignore(QObject* receiver) { m_ignored.append(receiver); }
    // Wall-clock milliseconds from `start` (an earlier now()) to the last event before
    // the program fell idle.
    double waitUntilIdle(qint64 start)
    {
        m_last = m_clock.nsecsElapsed();
        m_tick.start();
        while ((m_clock.nsecsElapsed() - m_last) / 1'000'000 < quietMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_tick.stop();
        return (m_last - start) / 1e6;
    }
    qint64 now() const { return m_clock.nsecsElapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    QList<QObject*> m_ignored;
};

struct Figures {
    double openMs = 0, openCpuMs = 0, keyMs = 0, keyIdleMs = 0;
    // The slowest of the key presses, and the median and slowest caret move (painted).
    double keyMaxMs = 0, caretMs = 0, caretMaxMs = 0;
    qint64 baseKb = 0, peakKb = 0, heldKb = 0;
    double longestStretchMs = 0;
    double typingStretchMs = 0;
    int keysTyped = 0, keysLanded = 0;
    // Save while typing: the longest wait of the window, the longest key press, the keys
    // typed, the memory held before the save and the peak during it, and whether it wrote.
    double saveStretchMs = 0, saveKeyMs = 0, saveMs = 0;
    int saveKeys = 0;
    qint64 peakBeforeSaveKb = 0, peakAfterSaveKb = 0;
    bool saved = false;
    // The same typing without a save, for as long (bursts only): the memory held before
    // it and the peak during it.
    qint64 peakBeforeTypingKb = 0, peakAfterTypingKb = 0;
};

// The longest time the main thread could not answer events while it runs: a 5 ms
// timer ticks throughout, and the longest gap between its ticks, less the tick, counts.
class StretchWatch : public QObject {
public:
    StretchWatch()
    {
        m_tick.setInterval(tickMs);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longestMs = 0;
        m_tick.start();
    }
    QObject* timer() { return &m_tick; }
    double stop()
    {
        note();
        m_tick.stop();
        return m_longestMs;
    }

private:
    static constexpr int tickMs = 5;
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestMs = std::max(m_longestMs, (now - m_last) / 1e6 - tickMs);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
};

// Types keyPresses characters one after another in the middle of the text, each with
// the viewport painted and the events it posted handled; the key press figure is the
// median of their times (one press alone is at the mercy of the machine's other work).
// LARGEFILE_BENCH_PRESSES sets another number (the bare widget takes seconds for each
// key press in a long line).
inline const int keyPresses = [] {
    const int presses = qEnvironmentVariableIntValue("LARGEFILE_BENCH_PRESSES");
    return presses > 0 ? presses : 15;
}();

inline void typeCharacters(QPlainTextEdit* editor, IdleWatch& watch, Figures& figures, bool atEnd = false)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(atEnd ? editor->document()->characterCount() - 1 : editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->setFocus();
    watch.waitUntilIdle(watch.now());
    StretchWatch stretches;
    watch.ignore(stretches.timer());
    stretches.start();
    const qint64 start = watch.now();
    QList<double> times;
    for (int i = 0; i < keyPresses; ++i) {
        const qint64 pressed = watch.now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_s);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, u"x"_s);
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        editor->viewport()->repaint();
        times << (watch.now() - pressed) / 1e6;
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    figures.keyMs = times[times.size() / 2];
    figures.keyMaxMs = times.last();
    figures.keyIdleMs = watch.waitUntilIdle(start);
    figures.typingStretchMs = stretches.stop();

    // The caret moved by the arrow keys, each press with the viewport painted.
    QList<double> moves;
    const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_End, Qt::Key_Home};
    for (int i = 0; i < keyPresses; ++i) {
        const Qt::Key key = keys[i % std::size(keys)];
        const qint64 pressed = watch.now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        editor->viewport()->repaint();
        moves << (watch.now() - pressed) / 1e6;
        QCoreApplication::processEvents();
    }
    std::sort(moves.begin(), moves.end());
    figures.caretMs = moves[moves.size() / 2];
    figures.caretMaxMs = moves.last();
}

} // namespace LargeFileBench
