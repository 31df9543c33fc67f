// sheets_bench <folder>: opens the folder as an indexed vault and times, keystroke by
// keystroke, what the user waits for in the quick switcher (the key press until the
// list is filtered and painted again) and in the global search (the key press until
// the hits of what was typed are shown). Beside them, measured in the same run: the
// same typing into a bare QListView over a QSortFilterProxyModel that filters the
// notes' titles by a fixed string (Qt's own filtering list, the floor of a list that
// filters as the user types), and `rg -F -i -c <needle>` over the folder for the
// search (rg must be on PATH).
//
// Budgets: each keystroke in the quick switcher answered within one 16 ms frame on
// 10,000 notes; a warm search query of 3 or more characters at most 0.05x `rg -F -i -c`.
// Make a vault with `make_vault <folder> 10000`.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "panels/globalsearchsheet.h"
#include "panels/indexsearchprovider.h"
#include "panels/quickswitchersheet.h"
#include "panels/sheetrowmodel.h"
#include "vault/searchindex.h"
#include "workspace/workspaceviewmodel.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Median wall time of rg with these arguments after one warming run; negative on failure.
double timeRg(const QString& rg, const QStringList& arguments, int runs)
{
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(rg, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() > 1)
            return -1;
        if (i > 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// One keystroke of a typing script: a character, or a backspace.
struct Key {
    QChar character;
    bool backspace = false;
};

std::vector<Key> script(const QString& typed, int erase)
{
    std::vector<Key> keys;
    for (const QChar c : typed)
        keys.push_back({c, false});
    for (int i = 0; i < erase; ++i)
        keys.push_back({{}, true});
    return keys;
}

// One character typed into the field as a key press with its text (any script).
void typeCharacter(QLineEdit* field, QChar character)
{
    const int code = character.unicode() < 0x80 ? QChar(character).toUpper().unicode() : int(Qt::Key_unknown);
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, QString(character));
    QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, QString(character));
    QApplication::sendEvent(field, &down);
    QApplication::sendEvent(field, &up);
}

void press(QLineEdit* field, const Key& key)
{
    if (key.backspace)
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        typeCharacter(field, key.character);
}

// Each keystroke until the list is painted again, in milliseconds.
std::vector<double> typeAndPaint(QLineEdit* field, QListView* list, const std::vector<Key>& keys)
{
    std::vector<double> times;
    for (const Key& key : keys) {
        times.push_back(millisecondsOf([&] {
            press(field, key);
            list->viewport()->repaint();
        }));
    }
    return times;
}

void row(const char* what, double ms, const QString& note = {})
{
    std::printf("  %-52s %9.2f ms  %s\n", what, ms, qPrintable(note));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: sheets_bench <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    const int rounds = qMax(
        1,
        qEnvironmentVariableIntValue("SHEETS_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("SHEETS_BENCH_RUNS") : 5);

    WorkspaceViewModel model;
    model.setActiveVault(VaultDescriptor::from(folder, VaultEnumerationMode::indexedVault));
    const double open = millisecondsOf([&] {
        model.startIndexBuild();
        waitUntil([&] { return !model.indexBuildCancelToken(); });
    });
    SearchIndex::shared().waitForTextIndex();
    const QList<VaultNoteRef> notes = model.vaultNotes();
    std::printf("vault: %s (%lld notes, opened in %.0f ms)\n\n", qPrintable(folder), qlonglong(notes.size()), open);
    if (notes.isEmpty())
        return 1;

    // --- Quick switcher against a bare filtering list, keystroke by keystroke. The
    // scripts start from the blank query (every note listed), narrow down and widen again.
    const QString middleTitle = notes[notes.size() / 2].title;
    std::vector<Key> keys;
    for (const auto& part : {script(u"garden plan 1"_qs, 13), script(middleTitle.left(8), 8), script(u"zzz"_qs, 3),
                             script(u"e"_qs, 1), script(u"note-0"_qs, 6)})
        keys.insert(keys.end(), part.begin(), part.end());

    QuickSwitcherSheet sheet({notes, {}, {}, false, {}});
    sheet.resize(520, 420);
    sheet.show();

    QWidget bare;
    auto* bareLayout = new QVBoxLayout(&bare);
    auto* bareField = new QLineEdit(&bare);
    auto* bareList = new QListView(&bare);
    QStringList titles;
    for (const VaultNoteRef& note : notes)
        titles << note.title;
    QStringListModel bareModel(titles);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&bareModel);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    bareList->setModel(&proxy);
    bareList->setUniformItemSizes(true);
    bareLayout->addWidget(bareField);
    bareLayout->addWidget(bareList, 1);
    QObject::connect(bareField, &QLineEdit::textChanged, &proxy, &QSortFilterProxyModel::setFilterFixedString);
    bare.resize(520, 420);
    bare.show();
    QCoreApplication::processEvents();

    std::vector<double> ours;
    std::vector<double> baseline;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const auto a = typeAndPaint(sheet.queryField(), sheet.listView(), keys);
        const auto b = typeAndPaint(bareField, bareList, keys);
        ours.insert(ours.end(), a.begin(), a.end());
        baseline.insert(baseline.end(), b.begin(), b.end());
        ratios.push_back(median(a) / qMax(1e-6, median(b)));
    }
    std::printf("quick switcher: keystroke until the list is painted (%zu keystrokes x %d rounds)\n", keys.size(),
                rounds);
    row("quick switcher, median", median(ours));
    row("quick switcher, slowest", maximum(ours),
        maximum(ours) < 16 ? u"within one 16 ms frame"_qs : u"OVER the 16 ms frame"_qs);
    row("bare QListView + QSortFilterProxyModel, median", median(baseline));
    row("bare QListView + QSortFilterProxyModel, slowest", maximum(baseline));
    std::printf("  quick switcher / bare filtering list (medians) = %.2f\n", median(ratios));
    std::printf("  slowest keystroke / 16 ms frame = %.2f (budget: below 1)\n\n", maximum(ours) / 16.0);

    // --- Global search: the window's provider over the shared index. A keystroke
    // returns at once; the hits follow once the query has run.
    GlobalSearchSheet search({IndexSearchProvider::make(SearchIndex::shared(), &app), {}, false, {}});
    search.resize(560, 420);
    search.show();
    QCoreApplication::processEvents();
    std::printf("global search (limit %lld)\n", qlonglong(IndexSearchProvider::limit));
    const QStringList needles{u"lantern"_qs, u"zephyrquill"_qs, u"übersicht"_qs, middleTitle};
    std::vector<double> searchRatios;
    for (const QString& needle : needles) {
        std::vector<double> keyTimes;
        std::vector<double> answerTimes;
        for (int round = 0; round < rounds; ++round) {
            search.queryField()->clear();
            waitUntil([&] { return search.shownQuery().isEmpty(); });
            for (const QChar c : needle) {
                QElapsedTimer timer;
                timer.start();
                typeCharacter(search.queryField(), c);
                keyTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
                const QString typed = search.queryField()->text();
                waitUntil([&] { return search.shownQuery() == typed; });
                answerTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        // The query alone, warm, as the last keystroke ran it.
        std::vector<double> warm;
        for (int i = 0; i < 21; ++i)
            warm.push_back(millisecondsOf([&] { SearchIndex::shared().query(needle, IndexSearchProvider::limit); }));
        const QString label = u"\"%1\""_qs.arg(needle);
        row(qPrintable(label + u": key press handled, slowest"_qs), maximum(keyTimes));
        row(qPrintable(label + u": key press to hits shown, median"_qs), median(answerTimes));
        row(qPrintable(label + u": key press to hits shown, slowest"_qs), maximum(answerTimes));
        row(qPrintable(label + u": whole query, warm"_qs), median(warm), u"%1 hits"_qs.arg(search.hits().size()));
        if (!rg.isEmpty()) {
            const double rgTime = timeRg(rg, {u"-F"_qs, u"-i"_qs, u"-c"_qs, needle, folder}, 3);
            if (rgTime > 0) {
                searchRatios.push_back(median(warm) / rgTime);
                row(qPrintable(u"rg -F -i -c "_qs + label), rgTime,
                    u"warm query / rg = %1"_qs.arg(median(warm) / rgTime, 0, 'f', 4));
            }
        }
    }
    if (rg.isEmpty())
        std::printf("  rg is not on PATH: no search ratios\n");
    else
        std::printf("  warm query / rg -F -i -c, slowest needle = %.4f (budget: at most 0.05)\n",
                    searchRatios.empty() ? 0.0 : *std::max_element(searchRatios.begin(), searchRatios.end()));
    return 0;
}
