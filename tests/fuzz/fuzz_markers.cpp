// Feeds arbitrary bytes, read as UTF-8 with replacement, to the marker extraction of
// every template and checks the rows it gives.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "documents/markerextractorregistry.h"
#include "foundation/textrules.h"

namespace {

// Aborts so that the fuzzer records the input as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Rows number their lines from 1 by the rules of enumerateLineRanges, so this count is the
    // highest number allowed. An empty text has no lines and therefore must give no rows.
    const qsizetype lineCount = TextRules::enumerateLineRanges(text).size();

    const auto& table = MarkerExtractorRegistry::markersByTemplate();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const MarkerGroup& group : MarkerExtractorRegistry::extractAll(text, it.key())) {
            check(!group.items.isEmpty());
            check(group.title == MarkerKinds::displayName(group.kind));
            // -1 means that no row has been seen in this group yet. Counts may stay equal or fall
            // from row to row but not rise, and the order starts afresh with the next group.
            qsizetype previousCount = -1;
            for (const WorkflowItem& item : group.items) {
                check(item.markerKind() == group.kind);
                check(!item.label().isEmpty());
                check(item.label() == TextRules::trimmedWhitespace(item.label()));
                check(item.lineNumber().has_value());
                check(*item.lineNumber() >= 1 && *item.lineNumber() <= lineCount);
                check(item.detail().has_value() && item.detail()->endsWith(u'\u00D7'));
                bool ok = false;
                // The detail is a number followed by the multiplication sign: "3×" loses its last
                // character and reads as 3. ok turns false if anything but a number is left.
                const qsizetype count = item.detail()->chopped(1).toLongLong(&ok);
                check(ok && count >= 1);
                check(previousCount < 0 || count <= previousCount);
                previousCount = count;
            }
        }
    }
    return 0;
}
