// The printable PDF export of long numbered lists and long tables: the time of a
// 100,000-item list (and row table) against a 10,000-item one, in the same run. The
// layout takes time in proportion to the document, so each ratio is about 10; Qt's own
// list and table import, laid out whole, made them grow with the square of the count.
// And one paragraph of 2 MB against one of 1 MB: about 2 (at most 2.2), where shaping
// the paragraph again for every page it reaches made it about 3.5.
//
//   QT_QPA_PLATFORM=offscreen build/bench/pdf_bench [runs]

#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString numberedList(int items)
{
    QString text;
    for (int i = 1; i <= items; ++i)
        text += QString::number(i) + QStringLiteral(". item ") + QString::number(i) + u'\n';
    return text;
}

// The header row is one of the rows.
QString table(int rows)
{
    QString text = QStringLiteral("| Name | Value |\n|---|---|\n");
    for (int i = 1; i < rows; ++i)
        text += QStringLiteral("| row ") + QString::number(i) + QStringLiteral(" | v |\n");
    return text;
}

// One paragraph of about this many bytes: words, no line break.
QString paragraph(int bytes)
{
    static const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit ");
    QString text;
    text.reserve(bytes + words.size());
    while (text.size() < bytes)
        text += words;
    return text + u'\n';
}

// Median seconds of an export of the text.
double exportSeconds(const QString& markdown, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto pdf = PDFExportService::exportPDF(ExportSource::fromDocument(markdown, QString()), nullptr);
        times.push_back(timer.nsecsElapsed() / 1e9);
        if (!pdf) {
            std::fprintf(stderr, "export failed\n");
            return -1;
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!MdfmtBridge::shared().isLibraryLoaded()) {
        std::fprintf(stderr, "the conversion library is not loaded\n");
        return 1;
    }
    exportSeconds(QStringLiteral("# Warm up\n\n1. one\n\n| a |\n|---|\n| b |\n"), 1);
    struct Shape {
        const char* name;
        QString (*make)(int);
    };
    for (const Shape& shape : {Shape{"numbered list items", numberedList}, Shape{"table rows", table}}) {
        const double small = exportSeconds(shape.make(10000), runs);
        const double large = exportSeconds(shape.make(100000), std::max(1, runs / 2));
        std::printf("%-20s 10,000: %7.2f s  100,000: %7.2f s  ratio %5.1f\n", shape.name, small, large, large / small);
        std::fflush(stdout);
    }
    const double oneMB = exportSeconds(paragraph(1 << 20), runs);
    const double twoMB = exportSeconds(paragraph(2 << 20), std::max(1, runs / 2));
    std::printf("%-20s 1 MB: %7.2f s  2 MB: %7.2f s  ratio %5.2f (at most 2.2)\n", "one paragraph", oneMB, twoMB,
                twoMB / oneMB);
    std::fflush(stdout);
    return 0;
}
