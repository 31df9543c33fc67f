#include "linkfragment.h"

#include <QList>

#include "codefences.h"
#include "foundation/textrules.h"
#include "frontmatter.h"

namespace LinkFragment {

namespace {

struct Line {
    qsizetype start;
    QStringView text; // without its line break
};

// The lines of the text, each without its break (CR LF is one break). A byte order mark
// belongs to the file, not to the first line: that line starts at the mark, without it.
QList<Line> linesOf(QStringView text)
{
    QList<Line> lines;
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        const qsizetype from = start == 0 && text.startsWith(QChar(0xFEFF)) ? 1 : start;
        lines.append({start, text.sliced(from, end - from)});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!TextRules::isLineBreak(text[i].unicode()))
            continue;
        add(i);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    add(text.size());
    return lines;
}

QStringView trimmed(QStringView text)
{
    return TextRules::trimmedView(text, TextRules::TrimSet::WhitespaceAndNewlines);
}

// The text of an ATX heading line ("# Title", "## Title ##"); nothing for other lines.
std::optional<QStringView> headingText(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    qsizetype level = 0;
    while (i + level < line.size() && line[i + level] == u'#')
        ++level;
    if (level < 1 || level > 6)
        return std::nullopt;
    i += level;
    if (i < line.size() && line[i] != u' ' && line[i] != u'\t')
        return std::nullopt;
    QStringView rest = trimmed(line.sliced(i));
    // A closing sequence of "#" after a blank is no part of the text.
    qsizetype end = rest.size();
    while (end > 0 && rest[end - 1] == u'#')
        --end;
    if (end == 0)
        rest = QStringView();
    else if (end < rest.size() && (rest[end - 1] == u' ' || rest[end - 1] == u'\t'))
        rest = trimmed(rest.first(end));
    return rest;
}

bool isBlockIdCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// The block id a line ends with (" ^id", or "^id" alone), without its "^".
std::optional<QStringView> blockIdOf(QStringView line)
{
    const QStringView text = trimmed(line);
    qsizetype i = text.size();
    while (i > 0 && isBlockIdCharacter(text[i - 1]))
        --i;
    if (i == text.size() || i == 0 || text[i - 1] != u'^')
        return std::nullopt;
    if (i - 1 > 0 && !TextRules::isWhitespace(text[i - 2].unicode()))
        return std::nullopt;
    return text.sliced(i);
}

} // namespace

QString headingKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c == u'*' || c == u'_')
            continue;
        if (TextRules::isWhitespaceOrLineBreak(c.unicode())) {
            blank = !key.isEmpty();
            continue;
        }
        if (blank)
            key += u' ';
        blank = false;
        key += c;
    }
    return key.toCaseFolded();
}

qsizetype locate(QStringView text, QStringView fragment)
{
    const QString wanted = headingKey(fragment);
    const QStringView trimmedFragment = trimmed(fragment);
    const std::optional<QStringView> wantedBlock = trimmedFragment.startsWith(u'^')
        ? std::optional<QStringView>(trimmed(trimmedFragment.sliced(1)))
        : std::nullopt;
    const QList<Line> lines = linesOf(text);

    // Which lines are text: not front matter, not inside a fenced code block.
    QList<bool> isText(lines.size(), true);
    qsizetype first = 0;
    // The front matter opens on the first line, after a byte order mark.
    if (!lines.isEmpty() && trimmed(Frontmatter::withoutByteOrderMark(lines[0].text)) == u"---") {
        qsizetype close = 1;
        while (close < lines.size() && trimmed(lines[close].text) != u"---")
            ++close;
        if (close < lines.size()) {
            for (qsizetype i = 0; i <= close; ++i)
                isText[i] = false;
            first = close + 1;
        }
    }
    std::pair<QChar, qsizetype> open{QChar(), 0};
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (open.second == 0) {
            const auto fence = CodeFences::fenceOf(lines[i].text);
            if (fence.second > 0) {
                open = fence;
                isText[i] = false;
            }
        } else {
            isText[i] = false;
            if (CodeFences::closes(open, lines[i].text))
                open = {QChar(), 0};
        }
    }

    if (!wanted.isEmpty()) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!isText[i])
                continue;
            if (const std::optional<QStringView> heading = headingText(lines[i].text);
                heading && headingKey(*heading) == wanted)
                return lines[i].start;
        }
    }
    if (wantedBlock && !wantedBlock->isEmpty()) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!isText[i])
                continue;
            const std::optional<QStringView> id = blockIdOf(lines[i].text);
            if (!id || id->compare(*wantedBlock, Qt::CaseInsensitive) != 0)
                continue;
            // An id on a line of its own names the block above it.
            if (trimmed(lines[i].text).size() == id->size() + 1) {
                const auto blank = [&](qsizetype line) { return trimmed(lines[line].text).isEmpty(); };
                qsizetype bottom = i;
                while (bottom > 0 && isText[bottom - 1] && blank(bottom - 1))
                    --bottom;
                if (bottom == 0 || !isText[bottom - 1])
                    return lines[i].start; // nothing above it to name
                qsizetype top = bottom - 1;
                while (top > 0 && isText[top - 1] && !blank(top - 1))
                    --top;
                return lines[top].start;
            }
            return lines[i].start;
        }
    }
    return 0;
}

} // namespace LinkFragment
