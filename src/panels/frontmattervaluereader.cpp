#include "frontmattervaluereader.h"

#include "documents/frontmatter.h"
#include "foundation/textrules.h"

#include <algorithm>

namespace FrontmatterValueReader {

std::optional<QString> value(QStringView text, QStringView key)
{
    // A byte order mark belongs to the file, not to the first line.
    const QStringView content = Frontmatter::withoutByteOrderMark(text);
    using TextRules::TrimSet;
    // The lines read are at the top: the ranges of every line of a long note would take
    // hundreds of megabytes. A stretch that holds more lines than are read answers as
    // the whole text would (its last line, cut short, is not read).
    QList<TextRules::LineRange> lines;
    for (qsizetype extent = std::min<qsizetype>(content.size(), 4096);; extent = std::min(content.size(), extent * 4)) {
        lines = TextRules::enumerateLineRanges(content.first(extent));
        if (lines.size() > 1 + maximumLines || extent == content.size())
            break;
    }
    const auto line = [&](qsizetype index) { return content.mid(lines[index].start, lines[index].length); };
    if (lines.isEmpty() || TextRules::trimmedView(line(0), TrimSet::Whitespace) != u"---")
        return std::nullopt;
    const QString wanted = key.toString().toLower();
    const qsizetype end = std::min<qsizetype>(lines.size(), 1 + maximumLines);
    for (qsizetype index = 1; index < end; ++index) {
        const QStringView text = line(index);
        if (TextRules::trimmedView(text, TrimSet::Whitespace) == u"---")
            return std::nullopt;
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0)
            continue;
        if (TextRules::trimmed(text.left(colon), TrimSet::Whitespace).toLower() == wanted)
            return TextRules::trimmed(text.mid(colon + 1), TrimSet::Whitespace);
    }
    return std::nullopt;
}

} // namespace FrontmatterValueReader
