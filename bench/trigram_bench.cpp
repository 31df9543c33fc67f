// Times the text index build alone, over the folded texts of a folder of notes, on a
// pool of each given number of threads: trigram_bench <folder> [threads...].
// The warm counterpart of the first open's "search ready" phase; before it, the fold of
// the texts on one thread.

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdio>
#include <vector>

#include <malloc.h>

#include "vault/canonicalmatch.h"
#include "vault/trigramindex.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: trigram_bench <folder> [threads...]\n");
        return 2;
    }
    std::vector<QByteArray> texts;
    qint64 bytes = 0;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    // The fold of the texts is timed too, on this thread: the reading threads' main work
    // per byte in a first open.
    std::vector<QByteArray> raw;
    qint64 rawBytes = 0;
    for (const QString& path : std::as_const(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        raw.push_back(file.readAll());
        rawBytes += raw.back().size();
    }
    // Each run folds into the memory the run before gave back (none goes back to the
    // system in between): what is timed is the fold, not the first touch of fresh pages.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    std::vector<double> foldTimes;
    for (int run = 0; run < 5; ++run) {
        texts.clear();
        bytes = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray& text : raw) {
            texts.push_back(CanonicalMatch::foldedUtf8(QByteArrayView(text)));
            bytes += texts.back().size();
        }
        foldTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    raw.clear();
    std::sort(foldTimes.begin(), foldTimes.end());
    std::printf("%zu notes, %.1f MB folded; the fold on one thread: median %.1f ms, %.2f ns a byte\n", texts.size(),
                double(bytes) / 1e6, foldTimes[foldTimes.size() / 2], foldTimes[foldTimes.size() / 2] * 1e6 / double(rawBytes));
    std::vector<int> counts;
    for (int a = 2; a < argc; ++a)
        counts.push_back(atoi(argv[a]));
    if (counts.empty())
        counts = {1, 6};
    const std::atomic<bool> cancelled{false};
    const auto documents = [&](qsizetype i, int) { return QByteArrayView(texts[size_t(i)]); };
    for (const int threads : counts) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::vector<double> times;
        TrigramIndex index;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            index = TrigramIndex::build(qsizetype(texts.size()), 1, documents, &pool, cancelled);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        std::printf("%d threads: median %.1f ms (best %.1f), %.2f ns a byte of processor time; %.1f MB\n", threads,
                    times[times.size() / 2], times.front(),
                    times[times.size() / 2] * 1e6 * qMin(threads, 6) / double(bytes), double(index.byteSize()) / 1e6);
        if (threads == counts.back()) {
            // What a query asks of the index, from memory rather than the processor's
            // caches: a needle that no note holds, one that few do, and common ones.
            for (const QByteArrayView needle : {QByteArrayView("qzxjwvk"), QByteArrayView("zephyrquill"),
                                                QByteArrayView("the"), QByteArrayView("lantern")}) {
                std::vector<double> asked;
                size_t found = 0;
                std::vector<char> flush(size_t(64) << 20, 1);
                for (int run = 0; run < 21; ++run) {
                    // From memory, as a query asked now and then finds the index.
                    for (size_t at = 0; at < flush.size(); at += 64)
                        flush[at] = char(flush[at] + 1);
                    QElapsedTimer timer;
                    timer.start();
                    found = index.candidates(needle).size();
                    asked.push_back(double(timer.nsecsElapsed()) / 1e6);
                }
                std::sort(asked.begin(), asked.end());
                std::printf("  candidates of \"%s\": %zu, median %.3f ms\n", needle.data(), found,
                            asked[asked.size() / 2]);
            }
        }
    }
    return 0;
}
