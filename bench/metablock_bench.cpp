// Times what a save does to a templated note's trailing meta block (read the fields and
// the user's notes, aggregate the markers, write the block, put it in place) for large
// blocks, as a ratio against splitting the same text into its lines in the same run.
// Budget: linear in the size of the note, at most 0.1 s per megabyte, and a ratio that
// stays flat from the smaller to the larger note of each kind.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "settings/documenttemplatemetadata.h"
#include "documents/metaendblock.h"
#include "documents/metaendblockaggregator.h"
#include "documents/metaendblockreplacer.h"
#include "documents/metaendblockserializer.h"
#include "foundation/textrules.h"
#include "foundation/timestamp.h"

namespace {

QString note(int fields, const QString& value, bool asNotes)
{
    QString text = u"---\ntemplate_id: recipe-starter\n---\n# Big\n\nINGR: flour\n\n<!-- quillmere::meta\n"_qs;
    text += u"template: recipe-starter\ntemplate_version: 1\n"_qs;
    for (int i = 0; i < fields; ++i) {
        // A line without a colon is one of the user's notes in the block.
        text += (asNotes ? u"note %1 "_qs : u"field%1: "_qs).arg(i, 6, 10, QChar(u'0'));
        text += value;
        text += u'\n';
    }
    text += u"last_updated: 2024-01-01T00:00:00Z\n-->\n"_qs;
    return text;
}

double medianMilliseconds(const std::function<void()>& work, int runs = 5)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    DocumentTemplateMetadata binding;
    binding.templateID = u"recipe-starter"_qs;
    struct Case {
        const char* name;
        QString text;
    };
    const std::vector<Case> cases = {
        {"20,000 fields", note(20000, u"value"_qs, false)},
        {"100,000 fields", note(100000, u"value"_qs, false)},
        {"one value of 5 MB", note(1, QString(5 * 1024 * 1024, u'x'), false)},
        {"20,000 notes", note(20000, u"in the block"_qs, true)},
        {"100,000 notes", note(100000, u"in the block"_qs, true)},
    };
    for (const Case& c : cases) {
        qsizetype lines = 0;
        const double baseline = medianMilliseconds([&] { lines = TextRules::enumerateLineRanges(c.text).size(); });
        qsizetype written = 0;
        const double save = medianMilliseconds([&] {
            const auto rebuilt = MetaEndBlock::rebuiltContent(c.text, binding, Timestamp::now());
            written = rebuilt ? rebuilt->size() : 0;
        });
        // Where the time goes, step by step.
        MetaEndBlockAggregator::Fields custom;
        const double fields = medianMilliseconds([&] { custom = MetaEndBlockReplacer::preserveCustomFields(c.text); }, 1);
        QStringList notes;
        const double noted = medianMilliseconds([&] { notes = MetaEndBlockReplacer::commentLines(c.text); }, 1);
        MetaEndBlockAggregator::AggregatedMeta meta;
        const double aggregated = medianMilliseconds(
            [&] { meta = MetaEndBlockAggregator::aggregate(c.text, *binding.templateID, custom); }, 1);
        QString block;
        const double serialized =
            medianMilliseconds([&] { block = MetaEndBlockSerializer::serialize(meta, Timestamp::now(), notes); }, 1);
        const double replaced = medianMilliseconds([&] { MetaEndBlockReplacer::replace(c.text, block); }, 1);
        std::printf("  steps: fields %.1f ms, notes %.1f ms, aggregate %.1f ms, write %.1f ms, replace %.1f ms\n",
                    fields, noted, aggregated, serialized, replaced);
        const double megabytes = double(c.text.toUtf8().size()) / (1024.0 * 1024.0);
        std::printf("meta block %-18s %6.2f MB, %7lld lines: save %8.2f ms (%6.1f ms/MB; budget 100), "
                    "line split %6.2f ms, ratio %5.1fx%s\n",
                    c.name, megabytes, static_cast<long long>(lines), save, save / megabytes, baseline,
                    save / std::max(baseline, 0.01), written > 0 ? "" : " (unchanged)");
    }
    return 0;
}
