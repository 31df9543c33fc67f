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
//
// backlinks_bench --large-note [MB] [links]: the other way round, a long note with many
// links out of it. A vault of twenty short notes T1 to T20, "Elsewhere", and "Big": a
// note of MB megabytes (70 by default) that holds `links` links to T17 (92,854 by
// default). The window opens the vault and shows "Elsewhere"; then "Big" is opened as a
// double click in the sidebar opens it, until the window has been idle for 500 ms; three
// keys are typed at its start; then its tab is shown again after the tab of "Elsewhere",
// five times. Each figure is the
// window's longest wait, also as a ratio to the longest wait of the same window left
// idle for three seconds in the same run (the baseline). Budget: under 100 ms.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "benchhome.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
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

// A shown window of the size the figures are taken at, with the vault at folder open in
// indexed mode, once its index lists `notes` notes (at most a minute).
QPointer<MainWindow> windowWithVault(const QString& folder, qsizetype notes)
{
    QPointer<MainWindow> window = new MainWindow;
    window->resize(1280, 900);
    window->show();
    WorkspaceViewModel* model = window->contentView()->viewModel();
    model->openVault(folder, VaultEnumerationMode::indexedVault);
    QElapsedTimer clock;
    clock.start();
    while (model->vaultNotes().size() < notes && clock.elapsed() < 60000)
        settle(50);
    return window;
}

bool runCount(int linking, const QString& base, int rounds)
{
    const QString folder = base + u"/vault-"_s + QString::number(linking);
    QDir().mkpath(folder);
    if (!writeVault(folder, linking)) {
        std::fprintf(stderr, "backlinks_bench: could not write the vault in %s\n", qPrintable(folder));
        return false;
    }
    QPointer<MainWindow> window = windowWithVault(folder, linking + 3);
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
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

// "Big" of about `megabytes` MB, with `links` links to T17, one in each paragraph.
bool writeLargeNoteVault(const QString& folder, int megabytes, int links)
{
    for (int i = 1; i <= 20; ++i) {
        if (!writeFile(folder + u"/T%1.md"_s.arg(i), u"# T%1\n\nA short note.\n"_s.arg(i)))
            return false;
    }
    if (!writeFile(folder + u"/Elsewhere.md"_s, u"# Elsewhere\n\nA note of its own.\n"_s))
        return false;
    QFile file(folder + u"/Big.md"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    SplitMix64 random(117);
    const QList<QByteArray> words = {"alpha", "beta", "gamma", "delta", "harbour", "plan", "review", "draft",
                                     "quarter", "meeting", "budget", "garden", "reading", "travel", "idea"};
    const auto phrase = [&](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out += ' ';
            out += words[int(random.next() % quint64(words.size()))];
        }
        return out;
    };
    // Paragraphs of one line each, as long as the note's bytes shared out among its
    // links, each with its link somewhere inside; the rest of the bytes in lines of their own.
    const qint64 bytes = qint64(megabytes) * 1024 * 1024;
    const qint64 paragraph = std::max<qint64>(bytes / std::max(links, 1) - 16, 40);
    qint64 written = 0;
    int linked = 0;
    QByteArray chunk = "# Big\n\n";
    while (written + chunk.size() < bytes) {
        QByteArray line = phrase(6);
        if (linked < links) {
            line += " [[T17]]";
            ++linked;
        }
        while (line.size() + 1 < paragraph)
            line += ' ' + phrase(1 + int(random.next() % 6));
        chunk += line + '\n';
        if (chunk.size() >= (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            written += chunk.size();
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && linked == links;
}

bool runLargeNote(const QString& base, int megabytes, int links, int rounds)
{
    const QString folder = base + u"/vault-large"_s;
    QDir().mkpath(folder);
    if (!writeLargeNoteVault(folder, megabytes, links)) {
        std::fprintf(stderr, "backlinks_bench: could not write the vault in %s\n", qPrintable(folder));
        return false;
    }
    QPointer<MainWindow> window = windowWithVault(folder, 22);
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    const QString big = folder + u"/Big.md"_s;
    const QString elsewhere = folder + u"/Elsewhere.md"_s;
    std::optional<VaultNoteRef> bigNote;
    for (const VaultNoteRef& note : model->vaultNotes())
        if (note.absolutePath == QFileInfo(big).canonicalFilePath() || note.absolutePath == big)
            bigNote = note;
    if (!bigNote) {
        std::fprintf(stderr, "backlinks_bench: the vault does not list Big\n");
        return false;
    }
    model->loadDocumentInNewTab(elsewhere);
    settle(1000);

    WaitWatch watch;
    Quiet quiet;
    // The baseline: the same window, idle.
    watch.start();
    settle(3000);
    const WaitWatch::Wait idle = watch.stop();

    watch.start();
    content->handleSidebarDoubleClick(*bigNote);
    // Read and shown on pool threads and in pieces, which the event loop does not always
    // see: the open ends once the editor holds the whole text.
    EditorTextView* editor = content->editor()->textView();
    QElapsedTimer clock;
    clock.start();
    while ((editor->isLoadingText() || editor->documentLength() < qsizetype(megabytes) * 1000 * 1000)
           && clock.elapsed() < 300000)
        settle(20);
    quiet.wait();
    const WaitWatch::Wait open = watch.stop();
    // A few keys typed at its start: the tab shown again holds unsaved edits.
    editor->setFocus();
    for (const QChar c : u"X3 "_s) {
        const Qt::Key code = c.isSpace() ? Qt::Key_Space : c.isDigit() ? Qt::Key(Qt::Key_0 + (c.unicode() - u'0')) : Qt::Key_X;
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
    }
    quiet.wait();
    if (!model->document()->isModified() || !model->document()->content().startsWith(u"X3 "_s))
        std::fprintf(stderr, "backlinks_bench: the keys did not reach the note\n");
    const std::optional<WorkspaceTab> mine = tabOf(*model, bigNote->absolutePath);
    const std::optional<WorkspaceTab> theirs = tabOf(*model, elsewhere);
    if (!mine || !theirs) {
        std::fprintf(stderr, "backlinks_bench: the tabs did not open\n");
        return false;
    }
    std::vector<WaitWatch::Wait> shown;
    std::vector<WaitWatch::Wait> left;
    for (int i = 0; i < rounds; ++i) {
        watch.start();
        model->selectTab(*theirs);
        quiet.wait();
        left.push_back(watch.stop());
        watch.start();
        model->selectTab(*mine);
        while (editor->isLoadingText())
            settle(20);
        quiet.wait();
        shown.push_back(watch.stop());
    }
    using W = WaitWatch::Wait;
    const double shownWorst = worst(part(shown, &W::wallMs));
    const double baseline = std::max(idle.wallMs, 1.0);
    const bool within = open.wallMs < 100 && shownWorst < 100;
    std::printf("a note of %d MB with %d links to one note: longest wait while it opens %.1f ms, while its tab is "
                "shown again %.1f ms (median %.1f) | idle window %.1f ms | ratio %.2f, %.2f | %s | load %s\n",
                megabytes, links, open.wallMs, shownWorst, median(part(shown, &W::wallMs)), idle.wallMs,
                open.wallMs / baseline, shownWorst / baseline, within ? "under 100 ms" : "OVER 100 ms",
                qPrintable(loadAverages()));
    std::printf("       the same in processor time of the main thread: opens %.1f ms, shown again %.1f ms | idle "
                "window %.1f ms\n",
                open.cpuMs, worst(part(shown, &W::cpuMs)), idle.cpuMs);
    std::printf("       its tab left for another: longest wait %.1f ms (median %.1f), processor time %.1f ms\n",
                worst(part(left, &W::wallMs)), median(part(left, &W::wallMs)), worst(part(left, &W::cpuMs)));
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
    if (argc > 1 && QByteArrayView(argv[1]) == "--large-note") {
        const int megabytes = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 70;
        const int links = argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 92854;
        std::printf("a long note with many links in the real window (inspector and sidebar shown), window 1280x900, "
                    "%d showings\n",
                    rounds);
        const bool within = runLargeNote(home.path(), megabytes, links, rounds);
        std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
        return within ? 0 : 1;
    }
    const std::vector<int> counts = countsFromArguments(argc, argv, {3, 300, 1000});
    std::printf("backlinks in the real window (inspector and sidebar shown), window 1280x900, %d showings per note\n",
                rounds);
    bool within = true;
    for (const int count : counts)
        within = runCount(count, home.path(), rounds) && within;
    std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
    return within ? 0 : 1;
}
