// The window's longest wait while a note that many notes link to opens, and while its
// tab is shown again, in the real main window with the vault sidebar and the inspector
// shown, beside the same for a note without backlinks in the same window and run.
// Budget: under 100 ms, whatever the number of backlinks.
//
// For each count (3, 300 and 1,000 linking notes by default; numbers given as arguments
// replace them) a vault is written into a temporary folder: the note "Topic", that many
// notes linking to it (each a few times, by name and by alias, with a preview line of
// ordinary length and now and then a long one, and titles of every length, a few long
// enough to wrap), a note "Plain" that nothing links to and a note "Elsewhere". The
// window opens the vault, waits for its index, shows "Elsewhere", then:
// - opens "Topic" in a new tab, and runs until the window has been idle for 500 ms;
// - shows the tab of "Elsewhere", then the tab of "Topic" again, and so on five times;
// - does the same with "Plain".
// "Longest wait" is the longest time the main thread could not answer: a 2 ms timer
// ticks throughout, and the longest gap between its ticks, less the tick, counts. It is
// printed for the open and for the slowest of the five showings, for "Topic" and for
// "Plain", with their ratio; a second line gives the most processor time the main thread
// spent between two ticks, which a busy machine's other programs do not stretch.
//
// BACKLINKS_BENCH_ROUNDS sets the showings per note (5).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchhome.h"
#include "documents/markdowndocument.h"
#include "settings/appsettings.h"
#include "splitmix.h"
#include "waitwatch.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A vault of `linking` notes that link to "Topic", and the notes "Topic", "Plain" and
// "Elsewhere".
bool writeVault(const QString& folder, int linking)
{
    SplitMix64 random(76);
    const QStringList words = {u"harbour"_s,
                               u"plan"_s,
                               u"review"_s,
                               u"draft"_s,
                               u"quarter"_s,
                               u"meeting"_s,
                               u"notes"_s,
                               u"budget"_s,
                               u"garden"_s,
                               u"roadmap"_s,
                               u"reading"_s,
                               u"travel"_s,
                               u"Zusammenarbeitsvereinbarung"_s,
                               u"кампания"_s,
                               u"研究"_s,
                               u"idea"_s};
    const auto phrase = [&](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << words[int(random.next() % quint64(words.size()))];
        return out.join(u' ');
    };
    if (!writeFile(folder + u"/Topic.md"_s, u"# Topic\n\nWhat the other notes gather around.\n"_s)
        || !writeFile(folder + u"/Plain.md"_s, u"# Plain\n\nNothing links here. See [[Elsewhere]].\n"_s)
        || !writeFile(folder + u"/Elsewhere.md"_s, u"# Elsewhere\n\nA note of its own.\n"_s))
        return false;
    QDir(folder).mkpath(u"notes"_s);
    for (int i = 0; i < linking; ++i) {
        // Titles of every length; one in twenty long enough to wrap in the column.
        const int titleWords = i % 20 == 7 ? 14 : 1 + int(random.next() % 4);
        const QString title = phrase(titleWords) + u' ' + QString::number(i);
        QString text = u"---\ntags: [project]\n---\n\n# "_s + title + u"\n\n"_s;
        text += phrase(12) + u".\n\n"_s;
        // The preview is the first line with the link: mostly a sentence, now and then a
        // whole paragraph.
        const int around = i % 10 == 3 ? 120 : 4 + int(random.next() % 12);
        text += phrase(around) + u" [[Topic]] "_s + phrase(4) + u".\n\n"_s;
        text += u"- also [[Topic|the topic]] and [[Elsewhere]]\n- "_s + phrase(6) + u"\n"_s;
        if (!writeFile(folder + u"/notes/"_s + title + u".md"_s, text))
            return false;
    }
    return true;
}

std::optional<WorkspaceTab> tabOf(const WorkspaceViewModel& model, const QString& path)
{
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.document()->fileURL() == path)
            return tab;
    return std::nullopt;
}

struct Figures {
    WaitWatch::Wait open;
    std::vector<WaitWatch::Wait> shown;
};

// Opens `path` in a new tab, then shows another tab and its tab again, rounds times.
std::optional<Figures> measure(WorkspaceViewModel& model, const QString& path, const QString& other, int rounds)
{
    Figures figures;
    WaitWatch watch;
    Quiet quiet;
    watch.start();
    model.loadDocumentInNewTab(path);
    quiet.wait();
    figures.open = watch.stop();
    const std::optional<WorkspaceTab> mine = tabOf(model, path);
    const std::optional<WorkspaceTab> theirs = tabOf(model, other);
    if (!mine || !theirs)
        return std::nullopt;
    for (int i = 0; i < rounds; ++i) {
        model.selectTab(*theirs);
        quiet.wait();
        watch.start();
        model.selectTab(*mine);
        quiet.wait();
        figures.shown.push_back(watch.stop());
    }
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The wall-clock or processor parts of the showings.
std::vector<double> part(const std::vector<WaitWatch::Wait>& waits, double WaitWatch::Wait::*member)
{
    std::vector<double> out;
    for (const WaitWatch::Wait& wait : waits)
        out.push_back(wait.*member);
    return out;
}

double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

QString loadAverages()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

bool runCount(int linking, const QString& base, int rounds)
{
    const QString folder = base + u"/vault-"_s + QString::number(linking);
    QDir().mkpath(folder);
    if (!writeVault(folder, linking)) {
        std::fprintf(stderr, "backlinks_bench: could not write the vault in %s\n", qPrintable(folder));
        return false;
    }
    QPointer<MainWindow> window = new MainWindow;
    window->resize(1280, 900);
    window->show();
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    model->openVault(folder, VaultEnumerationMode::indexedVault);
    QElapsedTimer clock;
    clock.start();
    while (model->vaultNotes().size() < linking + 3 && clock.elapsed() < 60000)
        settle(50);
    const QString topic = folder + u"/Topic.md"_s;
    const QString plain = folder + u"/Plain.md"_s;
    const QString elsewhere = folder + u"/Elsewhere.md"_s;
    model->loadDocumentInNewTab(elsewhere);
    settle(1000);

    const std::optional<Figures> linked = measure(*model, topic, elsewhere, rounds);
    const qsizetype backlinks = model->backlinks().size();
    const std::optional<Figures> alone = measure(*model, plain, elsewhere, rounds);
    bool within = false;
    if (!linked || !alone || backlinks != linking) {
        std::printf("%5d linking notes: the notes did not open as they should (%lld backlinks shown)\n", linking,
                    qlonglong(backlinks));
    } else {
        using W = WaitWatch::Wait;
        const double linkedShown = worst(part(linked->shown, &W::wallMs));
        const double aloneShown = worst(part(alone->shown, &W::wallMs));
        within = linked->open.wallMs < 100 && linkedShown < 100;
        std::printf("%5d linking notes: longest wait while it opens %6.1f ms, while its tab is shown again %6.1f ms "
                    "(median %.1f) | note without backlinks %6.1f ms, %6.1f ms (median %.1f) | ratio %5.2f, %5.2f | "
                    "%s | load %s\n",
                    linking, linked->open.wallMs, linkedShown, median(part(linked->shown, &W::wallMs)),
                    alone->open.wallMs, aloneShown, median(part(alone->shown, &W::wallMs)),
                    linked->open.wallMs / std::max(alone->open.wallMs, 1.0), linkedShown / std::max(aloneShown, 1.0),
                    within ? "under 100 ms" : "OVER 100 ms", qPrintable(loadAverages()));
        std::printf("       the same in processor time of the main thread: opens %6.1f ms, shown again %6.1f ms "
                    "(median %.1f) | note without backlinks %6.1f ms, %6.1f ms (median %.1f)\n",
                    linked->open.cpuMs, worst(part(linked->shown, &W::cpuMs)), median(part(linked->shown, &W::cpuMs)),
                    alone->open.cpuMs, worst(part(alone->shown, &W::cpuMs)), median(part(alone->shown, &W::cpuMs)));
    }
    std::fflush(stdout);
    window->closeAfterGuard();
    settle(200);
    delete window.data();
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    // The window reads and writes the settings: keep them away from the user's own.
    QTemporaryDir home;
    useBenchHome(home);
    QApplication app(argc, argv);
    AppSettings& settings = AppSettings::shared();
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);
    const int rounds = qEnvironmentVariableIntValue("BACKLINKS_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BACKLINKS_BENCH_ROUNDS")
        : 5;
    const std::vector<int> counts = countsFromArguments(argc, argv, {3, 300, 1000});
    std::printf("backlinks in the real window (inspector and sidebar shown), window 1280x900, %d showings per note\n",
                rounds);
    bool within = true;
    for (const int count : counts)
        within = runCount(count, home.path(), rounds) && within;
    std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
    return within ? 0 : 1;
}
