/*
 * Turns release notes into a list of plain lines. parse() cuts the text at line separators, trims
 * each piece, takes off one list marker or number word and keeps what is not empty.
 */
#include "releasenotes.h"

#include <QRegularExpression>

namespace {

bool isNewline(QChar c)
{
    // Covers line feed, vertical tab, form feed and carriage return, then the Unicode separators.
    // "\r\n" cuts twice, and parse() drops the empty piece between.
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    return line.sliced(start, end - start).toString();
}

// A decimal integer in the 64-bit signed range: optional sign, then ASCII digits.
bool isDecimalInteger(const QString& word)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(word).hasMatch())
        return false;
    bool ok = false;
    word.toLongLong(&ok, 10);
    return ok;
}

} // namespace

QStringList ReleaseNotes::parse(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one past the end so that a last line without a separator is taken too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text[i]))
            continue;
        QString line = trimHorizontal(QStringView(text).sliced(start, i - start));
        start = i + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"• ")) {
            line = trimHorizontal(QStringView(line).sliced(2));
        } else if (const qsizetype space = line.indexOf(u' '); space >= 0) {
            QString word = line.left(space);
            // With its points removed "2.0.1" reads as 201, so "2.0.1 Fixes" leaves "Fixes". A
            // number beyond 64 bits stays in the line.
            word.remove(u'.');
            if (!word.isEmpty() && isDecimalInteger(word))
                line = trimHorizontal(QStringView(line).sliced(space + 1));
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}
