// Times the marker extraction of a template over a generated 1 MB document and prints
// the median of several runs. Budget: under 20 ms per document.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "documents/markerextractorregistry.h"

namespace {

// A screenplay-like document of about `size` UTF-16 units: prose, headings, dialogue
// and marker lines in a fixed pseudo-random mix, with a few non-ASCII names.
QString generateDocument(qsizetype size)
{
    // The fixed seed, with plain remainders of numbers that the standard lays down for mt19937,
    // gives the same document in each run, so that times can be compared.
    std::mt19937 random(20240601u);
    const QStringList names = {u"ANNA"_qs, u"BEN"_qs, u"CLAIRE"_qs, u"DMITRI"_qs, u"ÉLODIE"_qs, u"FATIMA"_qs};
    const QStringList places = {u"INT. KITCHEN - DAY"_qs, u"EXT. GARDEN - NIGHT"_qs, u"INT. CAR - DUSK"_qs,
                                u"EXT. HARBOUR - DAWN"_qs};
    const QStringList prose = {
        u"The kettle whistles while the rain keeps drumming on the window."_qs,
        u"She looks at the letter again: nothing has changed since this morning."_qs,
        u"A long pause. Somewhere a dog barks twice and falls silent."_qs,
        u"## Act two"_qs,
        u"- Remember: the key is under the mat"_qs,
        u""_qs,
    };
    QString text;
    // The loop ends with the first line that reaches the size, so the text runs past it by less
    // than one line. The 200 spare units hold that line without another allocation.
    text.reserve(size + 200);
    int scene = 0;
    while (text.size() < size) {
        // One roll picks the kind of line by rising bounds: of 100 values, 5 give a scene, 20 a
        // character, 5 a PAREN, 2 a TRANS and the other 68 prose. A roll of 27 is past 25 and
        // below 30, so it gives a PAREN line.
        const unsigned roll = random() % 100;
        if (roll < 5)
            text += u"SCENE: "_qs + places[random() % places.size()] + u' ' + QString::number(++scene);
        else if (roll < 25)
            text += u"CHAR: "_qs + names[random() % names.size()];
        else if (roll < 30)
            text += u"  PAREN: quietly"_qs;
        else if (roll < 32)
            text += u"TRANS: CUT TO:"_qs;
        else
            text += prose[random() % prose.size()];
        text += u'\n';
    }
    return text;
}

} // namespace

int main()
{
    const QString document = generateDocument(1 << 20);
    const QString templateId = u"screenplay-starter"_qs;
    // Odd, so that the sorted times have one middle value, at index 15 / 2 = 7.
    constexpr int runs = 15;

    std::vector<double> milliseconds;
    qsizetype items = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const QList<MarkerGroup> groups = MarkerExtractorRegistry::extractAll(document, templateId);
        // The clock stops before the items are counted and the groups freed.
        const auto end = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // Starts again in each run, so that the figure printed is one run's count and not a sum.
        items = 0;
        for (const MarkerGroup& group : groups)
            items += group.items.size();
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("marker extraction, %lld UTF-16 units, %lld items: median %.2f ms over %d runs "
                "(min %.2f, max %.2f; budget 20 ms)\n",
                static_cast<long long>(document.size()), static_cast<long long>(items), milliseconds[runs / 2], runs,
                milliseconds.front(), milliseconds.back());
    return 0;
}
