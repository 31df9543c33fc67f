#include "frontmattervaluereader.h"

#include "documents/frontmatter.h"
#include "foundation/textrules.h"

namespace FrontmatterValueReader {

std::optional<QString> value(QStringView text, QStringView key)
{
    // A byte order mark belongs to the file, not to the first line.
    const QStringView content = Frontmatter::withoutByteOrderMark(text);
    using TextRules::TrimSet;
    const QList<TextRules::LineRange> lines = TextRules::enumerateLineRanges(content);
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
