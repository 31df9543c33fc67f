/*
 * Reads a parameter string piece by piece between its ";" marks, finding the key by position and
 * trimming both halves only after the cut.
 */
#include "actionparamstext.h"

#include <QStringList>

namespace ActionParamsText {

namespace {

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

QHash<QString, QString> parse(const QString& text)
{
    QHash<QString, QString> params;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        // Traced with "=a=b=c": start stops at 1, equals is 2, so the key is "a" and the value
        // "b=c".
        qsizetype start = 0;
        while (start < piece.size() && piece.at(start) == u'=')
            ++start;
        const qsizetype equals = piece.indexOf(u'=', start);
        // "a=" is dropped here, while "a= " passes and stores an empty text, because trimming
        // comes later.
        if (equals < 0 || equals + 1 >= piece.size())
            continue;
        params.insert(trimBlanks(QStringView(piece).mid(start, equals - start)),
                      trimBlanks(QStringView(piece).mid(equals + 1)));
    }
    return params;
}

} // namespace ActionParamsText
