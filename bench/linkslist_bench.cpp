// linkslist_bench [count ...]: the window's longest wait while the links sheet ("Links in
// This Document") opens, while it is scrolled through and while it closes, in the real
// main window, for a note of 1,000, 10,000 and 50,000 links (numbers given as arguments
// replace them). Budget: under 100 ms each, whatever the number of links.
//
// The note holds one link a line, Markdown links, wikilinks (some with an alias) and bare
// web addresses in turn, amid words of several scripts. The sheet is opened as a user
// opens it, with the status bar's link count; it is scrolled with 40 presses of Page Down,
// End, Home, 40 turns of the mouse wheel and a jump of the scroll bar to the middle (each
// given a frame's time to paint); it is closed with Escape. The opening counts from the
// click until the window has been idle for 500 ms; the closing until the same after
// Escape.
//
// Baseline, in the same run and window: a bare QDialog with a bare QListView over a
// QStringListModel of the same labels, opened from a button and driven the same way
// (Qt's own list, the floor of a list of that many rows). Ratios are against it. The time
// collectLinks() takes on the note is printed apart (median of 3): the window finds the
// links on a worker thread and shows the sheet once they are found, so the opening's
// longest wait does not hold it.
//
// "Longest wait" is the longest time the main thread could not answer: a 2 ms timer
// ticks throughout, and the longest gap between its ticks, less the tick, counts.

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "benchhome.h"
#include "settings/appsettings.h"
#include "waitwatch.h"
#include "window/contentview.h"
#include "window/documentlinks.h"
#include "window/editorstatusstrip.h"
#include "window/linkslistsheet.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

// A note of `count` links, one a line, of every kind.
QString noteWithLinks(int count)
{
    const QStringList words = {u"harbour"_s, u"plan"_s, u"Zusammenarbeit"_s, u"кампания"_s, u"研究"_s,
                               u"مرحبا"_s,   u"review"_s, u"ทดสอบ"_s};
    QString text = u"# Links\n\n"_s;
    text.reserve(count * 60);
    for (int i = 0; i < count; ++i) {
        text += words[i % words.size()] + u' ' + QString::number(i) + u": "_s;
        switch (i % 4) {
        case 0: text += u"[label "_s + QString::number(i) + u"](notes/target-"_s + QString::number(i) + u".md)"_s; break;
        case 1: text += u"[[Note "_s + QString::number(i) + u"]]"_s; break;
        case 2: text += u"[[Note "_s + QString::number(i) + u"|alias "_s + QString::number(i) + u"]]"_s; break;
        default: text += u"https://example.org/page/"_s + QString::number(i); break;
        }
        text += u" and more words\n"_s;
    }
    return text;
}

struct Figures {
    WaitWatch::Wait open;
    WaitWatch::Wait scroll;
    WaitWatch::Wait close;
    int rows = -1;
};

// Scrolls the list as a user does, a frame's time after each step.
void scrollThrough(QListView* list)
{
    constexpr int frameMs = 16;
    QWidget* keys = list;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(keys, Qt::Key_PageDown);
        settle(frameMs);
    }
    QTest::keyClick(keys, Qt::Key_End);
    settle(frameMs);
    QTest::keyClick(keys, Qt::Key_Home);
    settle(frameMs);
    const QPointF at = QPointF(list->viewport()->rect().center());
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        settle(frameMs);
    }
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    settle(frameMs);
}

// Opens a sheet with `open` (which runs its own event loop until the sheet closes), finds
// the sheet and its list with `find` once it is up, and measures the three phases.
Figures measure(const std::function<void()>& open, const std::function<QDialog*()>& sheet,
                const std::function<QListView*(QDialog*)>& listOf)
{
    Figures figures;
    WaitWatch watch;
    bool inside = false;
    // Runs in the sheet's own event loop, once it is up.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* dialog = sheet();
        if (!dialog || !dialog->isVisible() || inside)
            return;
        inside = true;
        poll.stop();
        Quiet quiet;
        quiet.wait();
        figures.open = watch.stop();
        QListView* list = listOf(dialog);
        if (list) {
            figures.rows = list->model()->rowCount();
            list->setFocus();
            quiet.wait();
            watch.start();
            scrollThrough(list);
            figures.scroll = watch.stop();
            quiet.wait();
        }
        watch.start();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    });
    Quiet quiet;
    quiet.wait();
    watch.start();
    poll.start();
    QTimer::singleShot(0, open);
    // Until the sheet has been up, closed and the window is idle again.
    while (!inside)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    quiet.wait();
    figures.close = watch.stop();
    return figures;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool runCount(MainWindow& window, int count)
{
    ContentView* content = window.contentView();
    const QString text = noteWithLinks(count);
    content->viewModel()->updateContent(text);
    settle(300);

    std::vector<double> collect;
    qsizetype collected = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        collected = DocumentLinks::collectLinks(text).size();
        collect.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    const Figures sheet = measure([content] { content->statusStrip()->linksButton()->click(); },
                                  [content] { return content->presentedSheet(); },
                                  [](QDialog* dialog) {
                                      auto* links = qobject_cast<LinksListSheet*>(dialog);
                                      return links ? links->listView() : nullptr;
                                  });

    // The floor: Qt's bare list of the same labels in a bare dialog over the window.
    QStringList labels;
    labels.reserve(collected);
    for (const DocumentLinkItem& item : DocumentLinks::collectLinks(text))
        labels << item.label;
    QPointer<QDialog> bare;
    const Figures floor = measure(
        [&] {
            QDialog dialog(&window);
            bare = &dialog;
            dialog.setWindowModality(Qt::WindowModal);
            dialog.resize(540, 460);
            auto* column = new QVBoxLayout(&dialog);
            auto* list = new QListView(&dialog);
            list->setModel(new QStringListModel(labels, list));
            column->addWidget(list);
            dialog.exec();
        },
        [&] { return bare.data(); }, [](QDialog* dialog) { return dialog->findChild<QListView*>(); });

    const bool within = sheet.rows == count && sheet.open.wallMs < 100 && sheet.scroll.wallMs < 100
        && sheet.close.wallMs < 100;
    const auto ratio = [](double a, double b) { return a / std::max(b, 1.0); };
    std::printf("%6d links (%lld rows): longest wait while it opens %7.1f ms, scrolls %6.1f ms, closes %6.1f ms | "
                "bare QListView %6.1f, %6.1f, %6.1f ms | ratio %5.2f, %5.2f, %5.2f | collectLinks %6.1f ms | %s\n",
                count, qlonglong(sheet.rows), sheet.open.wallMs, sheet.scroll.wallMs, sheet.close.wallMs,
                floor.open.wallMs, floor.scroll.wallMs, floor.close.wallMs, ratio(sheet.open.wallMs, floor.open.wallMs),
                ratio(sheet.scroll.wallMs, floor.scroll.wallMs), ratio(sheet.close.wallMs, floor.close.wallMs),
                medianOf(collect), within ? "under 100 ms" : "OVER 100 ms");
    std::printf("       the same in processor time of the main thread: %7.1f, %6.1f, %6.1f ms | bare %6.1f, %6.1f, "
                "%6.1f ms\n",
                sheet.open.cpuMs, sheet.scroll.cpuMs, sheet.close.cpuMs, floor.open.cpuMs, floor.scroll.cpuMs,
                floor.close.cpuMs);
    std::fflush(stdout);
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    // The window reads and writes the settings: keep them away from the user's own.
    QTemporaryDir home;
    useBenchHome(home);
    QApplication app(argc, argv);
    const std::vector<int> counts = countsFromArguments(argc, argv, {1000, 10000, 50000});
    QPointer<MainWindow> window = new MainWindow;
    window->resize(1280, 900);
    window->show();
    settle(1000);
    std::printf("links sheet in the real window, window 1280x900, sheet 540x460\n");
    bool within = true;
    for (const int count : counts)
        within = runCount(*window, count) && within;
    std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
    window->contentView()->viewModel()->updateContent(QString());
    window->closeAfterGuard();
    settle(200);
    delete window.data();
    return within ? 0 : 1;
}
