// Times key presses in the real main window, with every panel shown (vault sidebar,
// inspector, status bar), against a bare QPlainTextEdit holding the same text, in the
// same run. Budget: a key press with the viewport painted, in a 50,000-character note
// and in a 10 MB note, at most 1.5 times the bare widget, at every pause between keys.
//
// The keys come with pauses of 50, 200, 400 and 800 ms between them, and the event loop
// runs during each pause, so that the timers an edit starts (counts, inspector, links)
// fire there as they do for a user. A key is due when its pause is over; its time runs
// from that moment until the key was handled and everything it marked for painting is
// painted. A timer whose work still holds the main thread when the key is due thus
// counts against that key, which is what a user feels. The window's keys are timed
// first, then, once the window has gone quiet, the bare widget's.
//
// Run with no argument for both notes, or with "small" or "large". WINDOW_BENCH_KEYS
// sets the number of keys per pause (default 15).
//
// `window_bench vault <folder> [<folder> ...]` times a vault's first open in the real
// window instead, each run in a fresh process of its own (`window_bench --vault-open
// <folder> <word>`): the window stands with the folder among its recent vaults, the
// recent vault's row is clicked, and at once the global search is opened (the command
// that Ctrl+Shift+F posts) and a word typed into it. Timed from the click until the
// sidebar's tree is painted with the vault's notes and until the search's list shows the
// word's hits (the word must occur in the vault), each against `rg -c -F '[['` over the
// same folder run right after (rg on PATH). Budgets: the tree at most 2 times rg, the
// search at most 3.5 times (medians). WINDOW_BENCH_RUNS sets the runs per folder (5),
// WINDOW_BENCH_WORD the word ("archive"), WINDOW_BENCH_CAP the scan's note cap for the
// measure (the program's default is 20,000).

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "benchhome.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "panels/globalsearchsheet.h"
#include "panels/vaultsidebarview.h"
#include "panels/vaulttreeview.h"
#include "settings/appsettings.h"
#include "vault/allocatorarenas.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

// A Markdown note of about `size` UTF-16 units: headings, prose, wikilinks, web
// addresses, e-mail addresses, Markdown links and lists.
QString generateMarkdown(qsizetype size)
{
    std::mt19937 random(20250101u);
    const QStringList prose = {
        u"The harbour was quiet that morning, and the fog hung low over the water."_s,
        u"See [the manual](https://example.org/manual) and [[Project Notes|notes]] for the details."_s,
        u"Write to ada@example.org or visit www.example.com/path before Friday."_s,
        u"Plans moved on; [[Meeting 2024-03-01]] lists what docs.qt.io/qt-6/ says about it."_s,
        u"Nothing here but words, a few of them longer than others, and a comma or two."_s,
    };
    QString text;
    text.reserve(size + 200);
    text += u"---\ntitle: Long note\nauthor: Bench\n---\n\n"_s;
    int section = 0;
    while (text.size() < size) {
        text += u"## Section %1\n\n"_s.arg(++section);
        for (int i = 0; i < 4; ++i)
            text += prose[int(random() % prose.size())] + u' ';
        text += u"\n\n"_s;
        for (int i = 0; i < 3; ++i)
            text += u"- item %1 with [[Link %2]] and https://host%2.example.net/page\n"_s.arg(i).arg(random() % 500);
        text += u"\n"_s;
    }
    return text;
}

// Positions between two letters, spread over the text.
std::vector<int> typingPositions(const QString& text, int count)
{
    std::mt19937 random(7u);
    std::vector<int> positions;
    while (int(positions.size()) < count) {
        const int p = int(random() % unsigned(text.size() - 2)) + 1;
        if (text[p - 1].isLetter() && text[p].isLetter())
            positions.push_back(p);
    }
    return positions;
}

// Runs the event loop until the monotonic clock reaches `due` (nanoseconds of clock).
void runUntil(const QElapsedTimer& clock, qint64 due)
{
    const qint64 left = (due - clock.nsecsElapsed()) / 1000000;
    if (left > 0) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(left));
        loop.exec();
    }
    // The last fraction of a millisecond, still handling what comes.
    while (clock.nsecsElapsed() < due)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Sends a key and delivers what it posted, the paints of every window included.
void pressAndPaint(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_s);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, u"x"_s);
    QApplication::sendEvent(target, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Latencies in ms of keys typed at `positions` into `edit`, each due `pauseMs` after the
// one before was painted.
std::vector<double> typeWithPauses(QPlainTextEdit* edit, const std::vector<int>& positions, int pauseMs)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<double> samples;
    for (const int position : positions) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min(position, edit->document()->characterCount() - 1));
        edit->setTextCursor(cursor);
        const qint64 due = clock.nsecsElapsed() + qint64(pauseMs) * 1000000;
        runUntil(clock, due);
        // Whatever ran in the pause and is still running now delays the key.
        pressAndPaint(edit);
        samples.push_back(double(clock.nsecsElapsed() - due) / 1e6);
    }
    return samples;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Lets the window finish what the last keys started.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    runUntil(clock, qint64(ms) * 1000000);
}

bool runNote(const char* name, qsizetype size, int keys, const QString& folder)
{
    const QString path = folder + u"/Long note.md"_s;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(generateMarkdown(size).toUtf8()) < 0)
            return false;
    }
    QPointer<MainWindow> window = new MainWindow;
    window->resize(1500, 950);
    window->show();
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    model->openVault(folder);
    settle(1500);
    model->loadDocumentInNewTab(path);
    settle(2500);
    TextEditView* pane = content->editor();
    if (!pane || !pane->textView() || !model->document() || model->document()->contentLength() < size) {
        std::fprintf(stderr, "the note did not open\n");
        return false;
    }
    EditorTextView* view = pane->textView();
    view->setFocus();

    QPlainTextEdit bare;
    bare.setFont(view->font());
    bare.setLineWrapMode(view->lineWrapMode());
    bare.setPlainText(model->document()->content());
    bare.resize(view->size());
    bare.show();
    settle(300);
    bare.resize(bare.size() + view->viewport()->size() - bare.viewport()->size());
    settle(300);

    const auto positions = typingPositions(model->document()->content(), keys);
    std::printf("%s (%lld characters), %d keys per pause, window %dx%d, inspector %s, sidebar %s\n", name,
                qint64(model->document()->contentLength()), keys, window->width(), window->height(),
                content->isInspectorVisibleLocal() ? "shown" : "hidden",
                content->isSidebarVisibleLocal() ? "shown" : "hidden");
    bool within = true;
    for (const int pause : {50, 200, 400, 800}) {
        const std::vector<double> win = typeWithPauses(view, positions, pause);
        settle(1500);
        const std::vector<double> ref = typeWithPauses(&bare, positions, pause);
        settle(300);
        const double ratio = median(win) / median(ref);
        within = within && ratio <= 1.5;
        std::printf("  pause %3d ms: window median %7.2f ms  p90 %7.2f ms  max %7.2f ms | bare median %6.2f ms  "
                    "p90 %6.2f ms | ratio %5.2f (p90 %5.2f, budget 1.5)\n",
                    pause, median(win), percentile(win, 0.9), *std::max_element(win.begin(), win.end()), median(ref),
                    percentile(ref, 0.9), ratio, percentile(win, 0.9) / percentile(ref, 0.9));
        std::fflush(stdout);
    }
    model->document()->setIsModified(false);
    model->setIsDirty(false);
    window->closeAfterGuard();
    settle(200);
    delete window.data();
    return within;
}

// --- A vault's first open in the real window

double cpuMillisecondsOfSelf()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Notes the time at which the sidebar's tree of notes was first painted with rows: the
// paint of the tree's viewport is done here, then timed.
class TreePaintWatch : public QObject {
public:
    explicit TreePaintWatch(const QElapsedTimer& clock)
        : m_clock(clock)
    {
    }
    double painted = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || painted >= 0 || !m_clock.isValid())
            return false;
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* tree = viewport ? qobject_cast<QTreeView*>(viewport->parentWidget()) : nullptr;
        if (!tree || tree->viewport() != viewport || !tree->model() || tree->model()->rowCount() == 0)
            return false;
        auto* owner = qobject_cast<VaultTreeView*>(tree->parentWidget());
        for (QWidget* up = tree->parentWidget(); up && !owner; up = up->parentWidget())
            owner = qobject_cast<VaultTreeView*>(up);
        if (!owner)
            return false;
        viewport->removeEventFilter(this);
        QApplication::instance()->removeEventFilter(this);
        const bool done = watched->event(event);
        painted = double(m_clock.nsecsElapsed()) / 1e6;
        return done;
    }

private:
    const QElapsedTimer& m_clock;
};

// The child: one first open of folder in the real window, printed as one line
// ("vault-open <tree ms> <search ms> <processor ms> <notes> <hits>").
int runVaultOpen(const QString& folder, const QString& word)
{
    AppSettings& settings = AppSettings::shared();
    const qint64 cap = qEnvironmentVariableIntValue("WINDOW_BENCH_CAP");
    if (cap > 0)
        settings.setVaultScanFileCap(cap);
    settings.addRecentVault(folder, QDir(folder).dirName(), std::nullopt, VaultEnumerationMode::indexedVault);
    QPointer<MainWindow> window = new MainWindow;
    window->resize(1280, 850);
    window->show();
    settle(1200);
    VaultSidebarView* sidebar = window->findChild<VaultSidebarView*>();
    QAbstractButton* row = nullptr;
    for (QAbstractButton* candidate : sidebar ? sidebar->recentRows() : QList<QAbstractButton*>()) {
        if (candidate->isVisible())
            row = candidate;
    }
    if (!row) {
        std::fprintf(stderr, "window_bench: the window shows no recent vault to click\n");
        return 1;
    }
    QElapsedTimer clock;
    TreePaintWatch tree(clock);
    // The waits below sleep until an event comes, at least every few milliseconds:
    // processEvents() with a time limit never sleeps, and such a loop took a core from
    // the open it measures.
    QTimer wake;
    wake.start(5);
    QApplication::instance()->installEventFilter(&tree);
    double searched = -1;
    qsizetype hits = -1;
    const double cpuBefore = cpuMillisecondsOfSelf();
    clock.start();
    row->click();
    // At once: the global search, and the word typed into it.
    CommandBus::shared().post(CommandNames::openGlobalSearch);
    GlobalSearchSheet* sheet = nullptr;
    while (!(sheet = window->findChild<GlobalSearchSheet*>()) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!sheet || !sheet->queryField()) {
        std::fprintf(stderr, "window_bench: the global search did not open\n");
        return 1;
    }
    // Answered: the word's hits in the vault are listed (an answer from before the vault's
    // notes were read lists none).
    QObject::connect(sheet, &GlobalSearchSheet::resultsShown, sheet, [&](const QString& query) {
        if (searched >= 0 || query != word || sheet->hits().isEmpty())
            return;
        sheet->repaint();
        searched = double(clock.nsecsElapsed()) / 1e6;
        hits = sheet->hits().size();
    });
    QLineEdit* field = sheet->queryField();
    for (const QChar c : word) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
    wake.start(50);
    while ((tree.painted < 0 || searched < 0) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = cpuMillisecondsOfSelf() - cpuBefore;
    std::printf("vault-open %.3f %.3f %.3f %lld %lld\n", tree.painted, searched, cpu,
                qlonglong(window->contentView()->viewModel()->vaultNotes().size()), qlonglong(hits));
    std::fflush(stdout);
    // No unsaved work: leave without tearing the window down.
    std::_Exit(tree.painted >= 0 && searched >= 0 ? 0 : 1);
}

QString loadAverages()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]) : u"unknown"_s;
}

// Wall time of one rg run, in ms; negative when it failed.
double rgOnce(const QString& rg, const QStringList& arguments)
{
    QElapsedTimer timer;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    timer.start();
    process.start(rg, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The parent: runs of fresh processes per folder, each followed by rg; false past a budget.
bool runVaultOpens(const QStringList& folders)
{
    const QString rg = QStandardPaths::findExecutable(u"rg"_s);
    if (rg.isEmpty()) {
        std::fprintf(stderr, "window_bench: rg is not on PATH\n");
        return false;
    }
    const int runs =
        qEnvironmentVariableIntValue("WINDOW_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("WINDOW_BENCH_RUNS") : 5;
    const QString word =
        qEnvironmentVariableIsSet("WINDOW_BENCH_WORD") ? qEnvironmentVariable("WINDOW_BENCH_WORD") : u"archive"_s;
    bool within = true;
    for (const QString& given : folders) {
        const QString folder = QDir(given).absolutePath();
        const QStringList rgArguments{u"-c"_s, u"-F"_s, u"[["_s, folder};
        rgOnce(rg, rgArguments); // warms the cache
        std::printf("vault %s, first open in the real window, search for \"%s\"; load averages %s\n",
                    qPrintable(folder), qPrintable(word), qPrintable(loadAverages()));
        std::vector<double> treeRatios, searchRatios;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {u"--vault-open"_s, folder, word});
            QList<QByteArray> fields;
            if (child.waitForFinished(300000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
                fields = child.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
            if (fields.size() != 6 || fields[0] != "vault-open") {
                std::printf("  run %d: the child failed\n", i + 1);
                within = false;
                break;
            }
            const double rgTime = rgOnce(rg, rgArguments);
            const double treeMs = fields[1].toDouble();
            const double searchMs = fields[2].toDouble();
            treeRatios.push_back(treeMs / rgTime);
            searchRatios.push_back(searchMs / rgTime);
            std::printf("  run %d: tree painted %8.1f ms, search answered %8.1f ms (%s hits), processor %7.1f ms, "
                        "%s notes | rg %6.1f ms | tree / rg %5.2f, search / rg %5.2f | load %s\n",
                        i + 1, treeMs, searchMs, fields[5].constData(), fields[3].toDouble(), fields[4].constData(),
                        rgTime, treeRatios.back(), searchRatios.back(), qPrintable(loadAverages()));
            std::fflush(stdout);
        }
        if (treeRatios.empty())
            continue;
        const double treeMedian = median(treeRatios);
        const double searchMedian = median(searchRatios);
        within = within && treeMedian <= 2.0 && searchMedian <= 3.5;
        std::printf("  median of %zu: tree painted / rg %.2f (budget 2), search answered / rg %.2f (budget 3.5); "
                    "worst %.2f, %.2f\n\n",
                    treeRatios.size(), treeMedian, searchMedian,
                    *std::max_element(treeRatios.begin(), treeRatios.end()),
                    *std::max_element(searchRatios.begin(), searchRatios.end()));
        std::fflush(stdout);
    }
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    // A vault's open: the allocator as the program's main() sets it up.
    if (argc > 1 && (qstrcmp(argv[1], "vault") == 0 || qstrcmp(argv[1], "--vault-open") == 0))
        AllocatorArenas::apply();
    // The window reads and writes the settings: keep them away from the user's own.
    QTemporaryDir home;
    useBenchHome(home);
    QApplication app(argc, argv);
    AppSettings& settings = AppSettings::shared();
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);

    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which == u"--vault-open" && argc == 4)
        return runVaultOpen(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (which == u"vault") {
        if (argc < 3) {
            std::fprintf(stderr, "usage: window_bench vault <folder> [<folder> ...]\n");
            return 2;
        }
        QStringList folders;
        for (int i = 2; i < argc; ++i)
            folders.append(QString::fromLocal8Bit(argv[i]));
        const bool within = runVaultOpens(folders);
        std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
        return within ? 0 : 1;
    }
    const int keys = qEnvironmentVariableIsSet("WINDOW_BENCH_KEYS") ? qEnvironmentVariableIntValue("WINDOW_BENCH_KEYS")
                                                                   : 15;
    bool within = true;
    if (which.isEmpty() || which == u"small") {
        QDir(home.path()).mkpath(u"small"_s);
        within = runNote("50,000-character note", 50000, keys, home.path() + u"/small"_s) && within;
    }
    if (which.isEmpty() || which == u"large") {
        QDir(home.path()).mkpath(u"large"_s);
        within = runNote("10 MB note", 10 * 1000 * 1000, keys, home.path() + u"/large"_s) && within;
    }
    std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
    return within ? 0 : 1;
}
