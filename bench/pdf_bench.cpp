// The printable PDF export of long numbered lists and long tables: the time of a
// 100,000-item list (and row table) against a 10,000-item one, in the same run. The
// layout takes time in proportion to the document, so each ratio is about 10; Qt's own
// list and table import, laid out whole, made them grow with the square of the count.
// And one paragraph of 2 MB against one of 1 MB: about 2 (at most 2.2), where shaping
// the paragraph again for every page it reaches made it about 3.5; the two take turns
// and the fastest run of each counts.
//
// The shapes at the edges are timed alone: a table of 10,000 columns and one line of 1 MB
// of pipes, each bounded to a few seconds.
//
// And notes in Thai, Bengali, Hindi and Khmer (whose glyphs are given the letters they
// were shaped from), and in Arabic and Persian (whose ligatures, marks and runs are
// drawn for readers to take the words whole), and notes full of emoji (drawn as images
// over glyphs that carry their text), against Latin notes of as many characters: the
// cost of that text.
//
//   QT_QPA_PLATFORM=offscreen build/bench/pdf_bench [runs] [lists|tables|paragraph|columns|pipes|scripts|rtl|emoji]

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

// A table of one header row, its delimiter row and one body row, this many columns wide.
QString wideTable(int columns)
{
    QString header;
    QString delimiter;
    QString row;
    for (int i = 1; i <= columns; ++i) {
        header += QStringLiteral("| c") + QString::number(i) + u' ';
        delimiter += QStringLiteral("|---");
        row += QStringLiteral("| ") + QString::number(i) + u' ';
    }
    return header + QStringLiteral("|\n") + delimiter + QStringLiteral("|\n") + row + QStringLiteral("|\n");
}

// One line of this many pipes.
QString pipes(int bytes)
{
    return QString(bytes, u'|') + u'\n';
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

// Paragraphs of words in Thai, Bengali, Hindi and Khmer (tone marks, conjuncts, vowel
// signs drawn before their consonant), about this many characters, each paragraph with a
// bold word; and Latin paragraphs of as many characters.
const QStringList shapedWords{
    QStringLiteral("เมื่อเปิด ตั้งค่า ปัญหา ที่นี่ น้ำ ภาษาไทย **สวัสดีครับ**"),
    QStringLiteral("কে বলে পরীক্ষা ক্ষমা রিপোজিটোরি **বাংলা** ভাষা"),
    QStringLiteral("यह की में हिन्दी के लिए है **स्वचालित** अनुवाद"),
    QStringLiteral("ភាសាខ្មែរ សូមអរគុណ ដោយ **កម្មវិធី** ព័ត៌មាន"),
};
// Arabic and Persian: tanween, lam-alef with hamza and marks, non-joiners, bold runs,
// Latin words and numbers among them.
const QStringList rightToLeftWords{
    QStringLiteral("يُظهر لك تلقائيًا حاليًا GitHub الأولى لإضافة **لأُطُر** الآن"),
    QStringLiteral("۱. گزینه **سلب مسئولیت**: می\u200Cخواهید ترجمه\u200Cهای مثلاً Localizeflow"),
    QStringLiteral("الثلاثاء **مستنداتك** ويفتح طلبات 2024 السحب كلما تم تغيير"),
};

// Status dots, flags, skin tones, keycaps, joined sequences and symbols among words.
const QStringList emojiWords{
    QStringLiteral("Status 🟢 done 🟡 waiting 🟠 late **🟣 bold** 🥲 🫠 🟤 🟥"),
    QStringLiteral("Trip 🇫🇷 🇩🇪 🇮🇹 🇪🇸 👍🏽 👋🏿 👩‍💻 1️⃣ 2️⃣ #️⃣"),
    QStringLiteral("Notes 🎉 🚀 ✅ ❤️ 🔥 😀 📌 📎 🟢🟡🟠"),
};

QString scriptParagraphs(int characters, bool latin, const QStringList& words = shapedWords)
{
    QString text;
    for (int index = 0; text.size() < characters; ++index) {
        QString line;
        for (int word = 0; word < 12; ++word)
            line += words[(index + word) % words.size()] + u' ';
        if (latin) {
            const qsizetype length = line.size();
            line = QString();
            while (line.size() < length)
                line += QStringLiteral("lorem ipsum **dolor** sit amet ");
            line.truncate(length);
        }
        text += line + QStringLiteral("\n\n");
    }
    return text;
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
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const auto wanted = [&](const char* part) { return only.isEmpty() || only == part; };
    exportSeconds(QStringLiteral("# Warm up\n\n1. one\n\n| a |\n|---|\n| b |\n"), 1);
    struct Shape {
        const char* name;
        QString (*make)(int);
    };
    for (const Shape& shape : {Shape{"numbered list items", numberedList}, Shape{"table rows", table}}) {
        if (!wanted(shape.make == numberedList ? "lists" : "tables"))
            continue;
        const double small = exportSeconds(shape.make(10000), runs);
        const double large = exportSeconds(shape.make(100000), std::max(1, runs / 2));
        std::printf("%-20s 10,000: %7.2f s  100,000: %7.2f s  ratio %5.1f\n", shape.name, small, large, large / small);
        std::fflush(stdout);
    }
    if (wanted("paragraph")) {
        // The two sizes take turns and each keeps its fastest run, so that a change in
        // the load of a shared machine weighs on both alike.
        const QString one = paragraph(1 << 20);
        const QString two = paragraph(2 << 20);
        double oneMB = 0;
        double twoMB = 0;
        for (int run = 0; run < runs; ++run) {
            const double oneRun = exportSeconds(one, 1);
            const double twoRun = exportSeconds(two, 1);
            oneMB = run == 0 ? oneRun : std::min(oneMB, oneRun);
            twoMB = run == 0 ? twoRun : std::min(twoMB, twoRun);
        }
        std::printf("%-20s 1 MB: %7.2f s  2 MB: %7.2f s  ratio %5.2f (at most 2.2)\n", "one paragraph", oneMB, twoMB,
                    twoMB / oneMB);
        std::fflush(stdout);
    }
    const struct {
        const char* mode;
        const char* name;
        const QStringList& words;
    } scripts[] = {{"scripts", "shaped scripts", shapedWords},
                   {"rtl", "Arabic and Persian", rightToLeftWords},
                   {"emoji", "emoji", emojiWords}};
    for (const auto& [mode, name, words] : scripts) {
        if (!wanted(mode))
            continue;
        const QString text = scriptParagraphs(200000, false, words);
        const QString latin = scriptParagraphs(200000, true, words);
        double textTime = 0;
        double latinTime = 0;
        for (int run = 0; run < runs; ++run) {
            const double textRun = exportSeconds(text, 1);
            const double latinRun = exportSeconds(latin, 1);
            textTime = run == 0 ? textRun : std::min(textTime, textRun);
            latinTime = run == 0 ? latinRun : std::min(latinTime, latinRun);
        }
        std::printf("%-20s %s: %7.2f s  Latin: %7.2f s  ratio %5.2f\n", "200,000 characters", name, textTime,
                    latinTime, textTime / latinTime);
        std::fflush(stdout);
    }
    if (wanted("columns")) {
        std::printf("%-20s %7.2f s\n", "10,000 columns", exportSeconds(wideTable(10000), runs));
        std::fflush(stdout);
    }
    if (wanted("pipes")) {
        std::printf("%-20s %7.2f s\n", "1 MB of pipes", exportSeconds(pipes(1 << 20), runs));
        std::fflush(stdout);
    }
    return 0;
}
