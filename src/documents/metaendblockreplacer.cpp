#include "metaendblockreplacer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <iterator>

#include "codefences.h"
#include "foundation/textrules.h"
#include "markerkind.h"

namespace MetaEndBlockReplacer {

namespace {

// The line-break characters of the shared text rules, as a character-class body.
#define QM_LINE_BREAKS "\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}"

const QRegularExpression& blockPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(QStringLiteral(
                                          // At the start of a line.
                                          "(?<![^" QM_LINE_BREAKS "])"
                                          // The opening as written by hand too: more blanks after "<!--", the
                                          // marker in any letter case, blanks after it.
                                          "[ \\t]*+<!--[ \\t]++(?i:scrivlet|quillmere)::(?i:meta)[ \\t]*+"
                                          "(?:\\r\\n|\\r|\\n)"
                                          // Any lines but one that opens a comment (another block, or one of the
                                          // user's) or begins with "-->": a block whose end got lost must not
                                          // reach over the text after it to the end of the next comment.
                                          "(?:[ \\t]*+(?!<!--|-->)[^" QM_LINE_BREAKS "]*+(?:\\r\\n|\\r|\\n))*+"
                                          // "-->", indented or not, ends its line.
                                          "[ \\t]*+-->[ \\t]*+(?![^" QM_LINE_BREAKS "])"),
                                      QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

#undef QM_LINE_BREAKS

// The blocks of the text in text order: the pattern's matches, but for those inside a
// closed fenced code block, which are a note's example of a block and stay its text.
QList<QRegularExpressionMatch> blockMatches(QStringView text)
{
    QList<QRegularExpressionMatch> blocks;
    const QRegularExpression& pattern = blockPattern();
    if (!pattern.isValid())
        return blocks;
    const QList<TextRange> code = CodeFences::closedBlocks(text);
    auto fence = code.cbegin();
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart(0);
        while (fence != code.cend() && fence->location + fence->length <= start)
            ++fence;
        if (fence != code.cend() && fence->location <= start)
            continue;
        blocks.append(std::move(match));
    }
    return blocks;
}

// The user's notes of the blocks, each once, in the order first met.
struct Comments {
    QStringList lines;
    QSet<QString> seen;
};

// Adds the pairs of one block to fields (a later key replaces an earlier one) and, when
// comments is given, its other lines that are not blank: the user's own notes, which
// are no key/value pair. One pass over views of the block: a line is copied only as the
// key and value it gives.
void parseOneBlock(QStringView block, Fields& fields, Comments* comments = nullptr)
{
    qsizetype start = 0;
    const qsizetype size = block.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !TextRules::isLineBreak(block[i].unicode()))
            continue;
        const QStringView line = TextRules::trimmedView(block.sliced(start, i - start), TextRules::TrimSet::Whitespace);
        start = i + 1;
        if (line.isEmpty() || line.startsWith(u"<!--") || line.startsWith(u"-->"))
            continue;
        const qsizetype colon = line.indexOf(u':');
        const QStringView key =
            colon < 0 ? QStringView() : TextRules::trimmedView(line.first(colon), TextRules::TrimSet::Whitespace);
        if (key.isEmpty()) {
            // A set remembers the notes met: a block of many notes costs no search
            // through all the earlier ones for each.
            if (comments) {
                QString note = line.toString();
                if (!comments->seen.contains(note)) {
                    comments->seen.insert(note);
                    comments->lines.append(std::move(note));
                }
            }
            continue;
        }
        fields.insert(key.toString(),
                      TextRules::trimmedView(line.sliced(colon + 1), TextRules::TrimSet::Whitespace).toString());
    }
}

// The block after the text, the gap between them made one blank line.
QString append(const QString& block, QStringView text, QStringView lineBreak)
{
    qsizetype end = text.size();
    // Every white-space and line-break character lies in the Basic Multilingual Plane.
    while (end > 0 && TextRules::isWhitespaceOrLineBreak(text[end - 1].unicode()))
        --end;
    QString written = block;
    written.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lineBreak != u"\n")
        written.replace(u'\n', lineBreak.toString());

    QString result;
    result.reserve(end + 2 * lineBreak.size() + written.size() + lineBreak.size());
    if (end > 0)
        result.append(text.first(end)).append(lineBreak).append(lineBreak);
    result.append(written).append(lineBreak);
    return result;
}

} // namespace

namespace {

// Every block opens with a comment: a text without one is answered before the pattern is
// compiled (the window asks for an empty note's fields while it is built).
bool mayHoldABlock(QStringView text)
{
    return text.contains(u"<!--");
}

} // namespace

Fields parseAllFields(QStringView text)
{
    if (!mayHoldABlock(text))
        return {};
    Fields fields;
    for (const QRegularExpressionMatch& match : blockMatches(text))
        parseOneBlock(match.capturedView(0), fields);
    return fields;
}

ParsedBlocks parseBlocks(QStringView text)
{
    if (!mayHoldABlock(text))
        return {};
    ParsedBlocks parsed;
    Comments comments;
    for (const QRegularExpressionMatch& match : blockMatches(text))
        parseOneBlock(match.capturedView(0), parsed.fields, &comments);
    parsed.comments = std::move(comments.lines);
    return parsed;
}

QStringList commentLines(QStringView text)
{
    if (!mayHoldABlock(text))
        return {};
    Comments comments;
    Fields fields;
    for (const QRegularExpressionMatch& match : blockMatches(text))
        parseOneBlock(match.capturedView(0), fields, &comments);
    return comments.lines;
}

QString lineBreakOf(QStringView text)
{
    qsizetype crlf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++lf;
        } else if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        }
    }
    if (crlf > lf && crlf >= cr)
        return QStringLiteral("\r\n");
    if (cr > lf && cr > crlf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

Fields preserveCustomFields(QStringView text)
{
    return withoutReservedKeys(parseAllFields(text));
}

Fields withoutReservedKeys(Fields fields)
{
    // The few reserved keys are looked up, not every field.
    for (const QString& key : reservedKeys())
        fields.remove(key);
    return fields;
}

const QSet<QString>& reservedKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> set{QStringLiteral("template"), QStringLiteral("template_version"),
                          QStringLiteral("last_updated"), QStringLiteral("status")};
        for (const MarkerKind kind : allCases<MarkerKind>())
            if (const auto key = MarkerKinds::endBlockKey(kind))
                set.insert(*key);
        return set;
    }();
    return keys;
}

std::optional<qsizetype> firstOpening(QStringView text)
{
    if (!mayHoldABlock(text))
        return std::nullopt;
    const QList<QRegularExpressionMatch> blocks = blockMatches(text);
    if (blocks.isEmpty())
        return std::nullopt;
    qsizetype at = blocks.constFirst().capturedStart(0);
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    return at;
}

QList<TextRange> blockRanges(QStringView text)
{
    QList<TextRange> ranges;
    qsizetype taken = 0; // end of the last removed range
    for (const QRegularExpressionMatch& match : blockMatches(text)) {
        qsizetype start = match.capturedStart(0);
        qsizetype end = match.capturedEnd(0);
        // A block starts a line, so whatever stands before it is a line break.
        const bool crlfBefore = start >= 2 && text[start - 2] == u'\r' && text[start - 1] == u'\n';
        const qsizetype before = crlfBefore ? 2 : std::min<qsizetype>(start, 1);
        if (before > 0 && start - before >= taken) {
            start -= before;
        } else if (end < text.size()) {
            if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
                end += 2;
            else if (TextRules::isLineBreak(text[end].unicode()))
                end += 1;
        }
        ranges.append({start, end - start});
        taken = end;
    }
    return ranges;
}

QString replace(const QString& text, const QString& block)
{
    if (!blockPattern().isValid())
        return text;
    QString rest;
    rest.reserve(text.size());
    qsizetype position = 0;
    for (const TextRange& range : blockRanges(text)) {
        rest.append(QStringView(text).sliced(position, range.location - position));
        position = range.location + range.length;
    }
    rest.append(QStringView(text).sliced(position));
    return append(block, rest, lineBreakOf(text));
}

} // namespace MetaEndBlockReplacer
