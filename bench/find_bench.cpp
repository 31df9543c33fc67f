// Times Replace All of the find controller in a 1 MB document and prints the median of
// each case. Budget: under 100 ms (median) for a Replace All in a 1 MB document.
//
// Each run loads a fresh copy of the document into an editor pane (text view,
// coordinator, document binding) and times one "replaceAll" step as the find bar asks
// for it: the edits as one undoable step, the document stored, the styling brought up
// to date and the highlights of the new text laid.
//
// Next to it, in turns with it, a bare QPlainTextEdit of the same size holding the same
// text replaces its whole text by the same result in one edit (one QTextCursor that
// selects everything and inserts the new text); the ratio of the medians is the figure
// that holds on any machine. Budget: at most 2.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/findengine.h"
#include "editor/texteditview.h"

using namespace Qt::StringLiterals;

namespace {

// About `size` UTF-16 units of Markdown prose in lines ending with LF.
QString generateText(qsizetype size)
{
    std::mt19937 random(20240611u);
    const QStringList lines = {
        u"The harbour was quiet that morning, and the fog hung low over the water."_s,
        u"See the manual at https://example.org/manual and [[Project Notes]] for the details."_s,
        u"- item 42 with **bold** text, ticket #1234 and the owner ada@example.org"_s,
        u"A short remark about the queue, the cache and the index before the meeting ends."_s,
        u"> Quoted: émigré, naïve and 😀 faces appear in the text as well."_s,
        u"## Section 7"_s,
        u""_s,
    };
    std::uniform_int_distribution<qsizetype> pick(0, lines.size() - 1);
    QString text;
    text.reserve(size + 200);
    while (text.size() < size) {
        text += lines[pick(random)];
        text += u'\n';
    }
    return text;
}

struct Case {
    const char* name;
    FindRequest request;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString text = generateText(1'000'000);
    constexpr auto replaceAll = FindRequest::Direction::replaceAll;
    const std::vector<Case> cases = {
        {"literal word, ignoring case", {u"the"_s, u"THE"_s, false, false, false, replaceAll}},
        {"whole word", {u"and"_s, u"&"_s, true, true, false, replaceAll}},
        {"regex with template", {u"(\\w+)@(\\w+)"_s, u"$2 at $1"_s, false, false, true, replaceAll}},
        {"line starts (empty matches)", {u"(?m)^"_s, u"> "_s, false, false, true, replaceAll}},
        {"rare word", {u"harbour"_s, u"port"_s, false, true, false, replaceAll}},
    };
    constexpr int runs = 7;

    std::printf("Replace All in a document of %lld UTF-16 units (%d runs each), against a bare QPlainTextEdit\n"
                "replacing its whole text by the same result in one edit (budget: ratio at most 2)\n",
                qlonglong(text.size()), runs);
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    for (const Case& benchCase : cases) {
        std::vector<double> times;
        std::vector<double> bareTimes;
        const qsizetype matches = FindEngine::countMatches(text, benchCase.request);
        bool correct = true;
        QString replaced;
        for (int run = 0; run < runs; ++run) {
            {
                QWidget window;
                window.resize(900, 700);
                auto* layout = new QVBoxLayout(&window);
                auto document =
                    std::make_shared<MarkdownDocument>(u"Bench"_s, text, Timestamp::fromSecondsSinceReference(0));
                auto* pane = new TextEditView(document, nullptr, &window);
                layout->addWidget(pane);
                window.show();
                QApplication::processEvents();

                QElapsedTimer timer;
                timer.start();
                pane->coordinator()->findController().find(benchCase.request);
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
                correct = correct && document->content() != text
                    && document->content() == pane->textView()->documentText()
                    && (replaced.isNull() || replaced == document->content());
                replaced = document->content();
            }
            {
                QPlainTextEdit bare;
                bare.resize(900, 700);
                bare.setPlainText(text);
                bare.show();
                QApplication::processEvents();

                QElapsedTimer timer;
                timer.start();
                QTextCursor cursor(bare.document());
                cursor.select(QTextCursor::Document);
                cursor.insertText(replaced);
                bareTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        const double paneMedian = median(times);
        const double bareMedian = median(bareTimes);
        std::sort(times.begin(), times.end());
        std::printf("  %-30s %7lld matches  median %8.2f ms  min %8.2f ms  max %8.2f ms%s\n", benchCase.name,
                    qlonglong(matches), paneMedian, times.front(), times.back(),
                    correct ? "" : "  (text not replaced!)");
        std::printf("  %-30s %15s  median %8.2f ms   ratio %.2f\n", "    bare QPlainTextEdit", "", bareMedian,
                    paneMedian / bareMedian);
    }

    // Counting, as the bar asks for it after each change of the query.
    std::vector<double> times;
    qsizetype count = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        count = FindEngine::countMatches(text, FindRequest{u"the"_s});
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("Match count of \"the\" (%lld matches): median %.2f ms\n", qlonglong(count), times[times.size() / 2]);
    return 0;
}
