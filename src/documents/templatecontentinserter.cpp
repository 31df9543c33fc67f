#include "templatecontentinserter.h"

#include <QSet>
#include <algorithm>

#include "foundation/textrules.h"
#include "frontmatter.h"

namespace {

bool isFenceLine(QStringView line)
{
    return TextRules::trimmedWhitespaceAndNewlines(line) == u"---";
}

bool isBlankLine(QStringView line)
{
    return TextRules::trimmedWhitespaceAndNewlines(line).isEmpty();
}

// Whether the line stands under the key line above it: indented, or a "- item" line.
bool standsUnderKey(QStringView line)
{
    if (line.isEmpty())
        return false;
    if (TextRules::isWhitespace(line[0].unicode()))
        return true;
    return line[0] == u'-' && (line.size() == 1 || TextRules::isWhitespace(line[1].unicode()));
}

// The lines of a front matter taken together as its keys hold them: a key line that
// starts at the start of its line, with the lines under it (indented or "- item" lines,
// and the blank lines between them), which hold the key's list, map or block of text;
// every other line stands alone, without a key.
struct KeyLines {
    std::optional<QString> key;
    qsizetype first = 0;
    qsizetype last = 0;
};

QList<KeyLines> keyLinesOf(const QStringList& lines)
{
    QList<KeyLines> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> key =
            standsUnderKey(lines[i]) ? std::nullopt : TemplateContentInserter::frontMatterKey(lines[i]);
        qsizetype last = i;
        if (key) {
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                if (isBlankLine(lines[j]))
                    continue;
                if (!standsUnderKey(lines[j]))
                    break;
                last = j;
            }
        }
        entries.append({key, i, last});
        i = last;
    }
    return entries;
}

} // namespace

std::optional<TemplateContentInserter::FrontMatterFence> TemplateContentInserter::frontMatterFence(QStringView text)
{
    const qsizetype n = text.size();
    const qsizetype mark = n - Frontmatter::withoutByteOrderMark(text).size();
    const qsizetype firstBreak = text.indexOf(u'\n', mark);
    // A first line with no line after it cannot open a block.
    if (firstBreak < 0 || !isFenceLine(text.sliced(mark, firstBreak - mark)))
        return std::nullopt;

    FrontMatterFence fence;
    qsizetype offset = firstBreak + 1;
    for (int walked = 0; walked < maximumFrontMatterLines; ++walked) {
        const qsizetype lineBreak = text.indexOf(u'\n', offset);
        const qsizetype end = lineBreak < 0 ? n : lineBreak;
        const QStringView line = text.sliced(offset, end - offset);
        if (isFenceLine(line)) {
            fence.header = text.first(end).toString();
            fence.bodyStart = end;
            fence.endOffset = lineBreak < 0 ? end : end + 1;
            return fence;
        }
        fence.lines.append(line.toString());
        if (lineBreak < 0)
            break;
        offset = end + 1;
    }
    return std::nullopt;
}

TemplateContentInserter::FrontMatterSplit TemplateContentInserter::splitFrontMatter(QStringView text)
{
    const auto fence = frontMatterFence(text);
    if (!fence)
        return {{}, text.toString()};
    FrontMatterSplit split;
    for (const KeyLines& entry : keyLinesOf(fence->lines)) {
        if (entry.key != u"type")
            split.frontMatterLines.append(fence->lines.mid(entry.first, entry.last - entry.first + 1));
    }
    split.body = text.sliced(fence->bodyStart).toString();
    return split;
}

QString TemplateContentInserter::missingLineBreaksBefore(QStringView target, qsizetype position)
{
    const qsizetype p = std::clamp<qsizetype>(position, 0, target.size());
    if (p > 0 && target[p - 1] != u'\n')
        return QStringLiteral("\n\n");
    if (p > 1 && target[p - 2] != u'\n')
        return QStringLiteral("\n");
    return {};
}

QString TemplateContentInserter::missingLineBreaksAfter(QStringView target, qsizetype position)
{
    const qsizetype p = std::clamp<qsizetype>(position, 0, target.size());
    if (p < target.size() && target[p] != u'\n')
        return QStringLiteral("\n\n");
    if (p + 1 < target.size() && target[p + 1] != u'\n')
        return QStringLiteral("\n");
    return {};
}

std::optional<QStringList> TemplateContentInserter::mergedFrontMatter(const QStringList& targetLines,
                                                                      const QStringList& templateLines)
{
    // A key's lines go together: a list's items or a map's lines never end up under
    // another key, and only the keys of the block itself are the target's keys.
    QSet<QString> known;
    for (const KeyLines& entry : keyLinesOf(targetLines)) {
        if (entry.key)
            known.insert(*entry.key);
    }
    QStringList kept;
    for (const KeyLines& entry : keyLinesOf(templateLines)) {
        if (!entry.key || known.contains(*entry.key))
            continue;
        known.insert(*entry.key);
        kept.append(templateLines.mid(entry.first, entry.last - entry.first + 1));
    }
    if (kept.isEmpty())
        return std::nullopt;
    return targetLines + kept;
}

TemplateContentInserter::Result TemplateContentInserter::insert(QStringView templateContent, QStringView target,
                                                                qsizetype position)
{
    // A byte order mark stays the target's first character: the insertion works on the
    // text after it, where the front matter is. The template's own mark is no text.
    const QStringView mark = target.first(target.size() - Frontmatter::withoutByteOrderMark(target).size());
    if (!mark.isEmpty()) {
        const Result result =
            insertAfterMark(Frontmatter::withoutByteOrderMark(templateContent), target.sliced(mark.size()),
                            position < mark.size() ? 0 : position - mark.size());
        return {mark.toString() + result.content, mark.size() + result.cursorLocation};
    }
    return insertAfterMark(templateContent, target, position);
}

TemplateContentInserter::Result TemplateContentInserter::insertAfterMark(QStringView templateContent,
                                                                         QStringView target, qsizetype position)
{
    const FrontMatterSplit templateSplit = splitFrontMatter(templateContent);
    const QString bodyText =
        TextRules::trimmedWhitespaceAndNewlines(Frontmatter::withoutByteOrderMark(templateSplit.body));

    if (TextRules::trimmedWhitespaceAndNewlines(target).isEmpty())
        return {templateContent.toString(), templateContent.size()};

    qsizetype p = std::clamp<qsizetype>(position, 0, target.size());
    if (const auto fence = frontMatterFence(target))
        p = std::max(p, fence->endOffset);
    // An offset between the two halves of a surrogate pair would split the character
    // in two and corrupt it; the insertion goes after the whole character instead.
    if (p > 0 && p < target.size() && target[p - 1].isHighSurrogate() && target[p].isLowSurrogate())
        ++p;

    const QString inserted = missingLineBreaksBefore(target, p) + bodyText + missingLineBreaksAfter(target, p);
    const qsizetype cursor = p + inserted.size();
    QString text;
    text.reserve(target.size() + inserted.size());
    text.append(target.first(p)).append(inserted).append(target.sliced(p));

    if (const auto fence = frontMatterFence(text)) {
        const auto merged = mergedFrontMatter(fence->lines, templateSplit.frontMatterLines);
        if (!merged)
            return {text, cursor};
        // The template's keys go in before the closing fence; every line of the block,
        // the fences included, stays as it is written, CR and all. The new lines end as
        // the opening fence line does.
        const qsizetype openingEnd = fence->header.indexOf(u'\n');
        const bool crlf = openingEnd > 0 && fence->header[openingEnd - 1] == u'\r';
        QString added;
        for (const QString& line : merged->mid(fence->lines.size()))
            added += line + (crlf && !line.endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        const qsizetype closingFence = fence->header.lastIndexOf(u'\n') + 1;
        text.insert(closingFence, added);
        return {text, cursor + added.size()};
    }

    if (templateSplit.frontMatterLines.isEmpty())
        return {text, cursor};
    const QString newHeader =
        QStringLiteral("---\n") + templateSplit.frontMatterLines.join(u'\n') + QStringLiteral("\n---\n\n");
    return {newHeader + text, cursor + newHeader.size()};
}

std::optional<QString> TemplateContentInserter::frontMatterKey(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString key = TextRules::trimmedWhitespace(line.first(colon));
    if (key.isEmpty())
        return std::nullopt;
    return key.toLower();
}
