/*
 * Recognises Markdown code fences line by line and gathers the blocks that are closed. fenceOf()
 * measures the fence on a line, closes() compares it with the opening one, and closedBlocks()
 * carries the open fence from line to line.
 */
#include "codefences.h"

#include "foundation/textrules.h"

namespace CodeFences {

std::pair<QChar, qsizetype> fenceOf(QStringView line)
{
    qsizetype i = 0;
    // With four leading blanks the scan stops at the fourth, which is no fence character, so the
    // line counts as ordinary text.
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return {QChar(), 0};
    const QChar c = line[i];
    qsizetype count = 0;
    while (i + count < line.size() && line[i + count] == c)
        ++count;
    return count >= 3 ? std::pair{c, count} : std::pair{QChar(), qsizetype(0)};
}

bool closes(std::pair<QChar, qsizetype> opening, QStringView line)
{
    const auto fence = fenceOf(line);
    // After an opening of four backticks, a line of three does not close the block but one of five
    // does. "``` x" closes nothing, as its trimmed length of 5 differs from its fence count of 3.
    return fence.second > 0 && fence.first == opening.first && fence.second >= opening.second
        && TextRules::trimmedView(line, TextRules::TrimSet::WhitespaceAndNewlines).size() == fence.second;
}

QList<TextRange> closedBlocks(QStringView text)
{
    QList<TextRange> blocks;
    // Most notes hold no fence at all: they are answered without walking their lines.
    if (!text.contains(u"```") && !text.contains(u"~~~"))
        return blocks;
    std::pair<QChar, qsizetype> open{QChar(), 0};
    qsizetype openedAt = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !TextRules::isLineBreak(text[end].unicode()))
            ++end;
        const QStringView line = text.sliced(start, end - start);
        if (open.second == 0) {
            open = fenceOf(line);
            openedAt = start;
        } else if (closes(open, line)) {
            // For the lines "```", "a" and "```" joined by line feeds, the range starts at 0 and
            // is 9 long.
            blocks.append({openedAt, end - openedAt});
            open = {QChar(), 0};
        }
        if (end == text.size())
            break;
        start = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? end + 2 : end + 1;
    }
    return blocks;
}

} // namespace CodeFences
