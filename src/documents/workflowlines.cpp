/*
 * Cuts a text into numbered lines and recognises headings and bullets in them. Splitting and
 * numbering follow different rules: each break character ends a piece, but not each one raises the
 * line number.
 */
#include "workflowlines.h"

#include <limits>

#include "foundation/textrules.h"

namespace WorkflowLines {

QList<NumberedLine> splitNumbered(QStringView text)
{
    QList<NumberedLine> lines;
    qsizetype lineIndex = 0; // breaks of the line enumeration before the current piece
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!TextRules::isLineBreak(c))
            continue;
        lines.append({text.mid(start, i - start).toString(), lineNumber(lineIndex)});
        start = i + 1;
        const bool secondHalfOfCrLf = c == u'\n' && i > 0 && text[i - 1] == u'\r';
        if (c != u'\v' && c != u'\f' && !secondHalfOfCrLf)
            ++lineIndex;
    }
    lines.append({text.mid(start).toString(), lineNumber(lineIndex)});
    return lines;
}

std::optional<QString> sectionHeading(QStringView trimmedLine)
{
    // A bare "##" gives nothing, as trimming took the space the prefix needs.
    if (!trimmedLine.startsWith(u"## "))
        return std::nullopt;
    return TextRules::trimmedWhitespace(trimmedLine.mid(3));
}

std::optional<QString> bulletText(QStringView trimmedLine)
{
    if (!trimmedLine.startsWith(u"- ") && !trimmedLine.startsWith(u"* "))
        return std::nullopt;
    return TextRules::trimmedWhitespace(trimmedLine.mid(2));
}

int lineNumber(qsizetype index)
{
    constexpr qsizetype largest = std::numeric_limits<int>::max();
    return index >= largest - 1 ? std::numeric_limits<int>::max() : static_cast<int>(index + 1);
}

QString lowered(QStringView text)
{
    return TextRules::canonical(text).toLower();
}

bool containsIgnoringCase(QStringView text, QStringView part)
{
    return TextRules::canonical(text).contains(TextRules::canonical(part), Qt::CaseInsensitive);
}

} // namespace WorkflowLines
