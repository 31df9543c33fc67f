// The cost of reading pipe tables as GitHub does: every note of a folder rendered to HTML
// by md4c alone (the baseline) and by the exports' renderer, which reads the tables
// itself around md4c. Prints both times and their ratio, for all notes and for the notes
// that hold a table.
//
//   tables_bench <folder of notes> [rounds]

#include "conversion/mdfmt/gfmtables.h"
#include "conversion/mdfmt/htmlrenderer.h"
#include "conversion/mdfmt/markdowndialect.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <md4c-html.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void append(const MD_CHAR* text, MD_SIZE size, void* data)
{
    static_cast<std::string*>(data)->append(text, size);
}

template <class Render>
double milliseconds(const std::vector<std::string>& notes, Render render)
{
    QElapsedTimer timer;
    timer.start();
    std::size_t bytes = 0;
    for (const std::string& note : notes)
        bytes += render(note);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (bytes == 0)
        std::puts("(no output)");
    return elapsed;
}

void measure(const char* label, const std::vector<std::string>& notes, int rounds)
{
    const auto md4cAlone = [](const std::string& note) {
        std::string html;
        md_html(note.data(), MD_SIZE(note.size()), append, &html, mdfmt::MarkdownDialect::parserFlags,
                MD_HTML_FLAG_SKIP_UTF8_BOM);
        return html.size();
    };
    const auto withReader = [](const std::string& note) { return mdfmt::HtmlRenderer::renderBody(note)->size(); };
    // Rounds alternate, so that both meet the same load; the best round of each counts.
    double md4c = 1e300;
    double ours = 1e300;
    for (int round = 0; round < rounds; ++round) {
        md4c = std::min(md4c, milliseconds(notes, md4cAlone));
        ours = std::min(ours, milliseconds(notes, withReader));
    }
    std::printf("%-18s %6zu notes  md4c alone %9.3f ms  with the table reader %9.3f ms  ratio %.2f\n", label,
                notes.size(), md4c, ours, ours / md4c);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tables_bench <folder of notes> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    std::vector<std::string> notes;
    std::vector<std::string> withTables;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        notes.push_back(file.readAll().toStdString());
        if (mdfmt::GfmTables::normalized(notes.back()))
            withTables.push_back(notes.back());
    }
    measure("all notes", notes, rounds);
    if (!withTables.empty())
        measure("notes with tables", withTables, rounds);
    return 0;
}
