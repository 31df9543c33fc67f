/*
 * Reads a replacement string into a list of pieces, each either plain text (group -1) or the
 * number of a capture group, and joins those pieces for one match. Both factories fill the same
 * list and expand() only reads it, so a template parsed once can serve a whole run of matches.
 */
#include "replacementtemplate.h"

#include <QRegularExpressionMatch>
#include <utility>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

ReplacementTemplate ReplacementTemplate::literal(const QString& text)
{
    ReplacementTemplate result;
    if (!text.isEmpty())
        result.m_pieces.append(Piece{text, -1});
    return result;
}

ReplacementTemplate ReplacementTemplate::parse(const QString& text, int captureCount)
{
    ReplacementTemplate result;
    QString pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            result.m_pieces.append(Piece{std::exchange(pending, QString()), -1});
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < size) {
            pending.append(text[++i]);
            continue;
        }
        if (c == u'$' && i + 1 < size && isAsciiDigit(text[i + 1])) {
            int group = text[++i].unicode() - u'0';
            // With captureCount 12, "$12" gives group 12. With captureCount 5, the number 12 is
            // over the limit, so group 1 is kept and the "2" becomes plain text.
            while (i + 1 < size && isAsciiDigit(text[i + 1])) {
                const int longer = group * 10 + (text[i + 1].unicode() - u'0');
                if (longer > captureCount)
                    break;
                group = longer;
                ++i;
            }
            // The text gathered so far has to go in before the group, or the pieces would be out
            // of order.
            flush();
            result.m_pieces.append(Piece{QString(), group});
            result.m_literal = false;
            continue;
        }
        pending.append(c);
    }
    flush();
    return result;
}

QString ReplacementTemplate::expand(const QRegularExpressionMatch& match) const
{
    if (m_pieces.size() == 1 && m_pieces.first().group < 0)
        return m_pieces.first().text;
    QString result;
    for (const Piece& piece : m_pieces) {
        if (piece.group < 0)
            result.append(piece.text);
        else if (piece.group <= match.lastCapturedIndex())
            result.append(match.capturedView(piece.group));
    }
    return result;
}
