/*
 * Splits a frontmatter list into its items and writes items back so that they split the same way.
 * Reading goes through flowItems() for the bracketed form and blockItem() for a single dash line;
 * writing goes through writtenItem(), which flowText() calls for the pieces of a bracketed list.
 * isPlainItem() judges both directions: one failing piece makes flowItems() give up the whole
 * value, and a failing text makes writtenItem() add quotes. No state is kept between calls.
 */
#include "frontmatterlist.h"

#include "foundation/textrules.h"

namespace FrontmatterList {

namespace {

bool isSpace(QChar c)
{
    return TextRules::isWhitespace(c.unicode());
}

QStringView trimmed(QStringView text)
{
    return TextRules::trimmedView(text, TextRules::TrimSet::WhitespaceAndNewlines);
}

// Where the quoted scalar at the start of the text ends (one past its closing quote);
// -1 when it is not closed.
qsizetype quotedEnd(QStringView text)
{
    // Reads text[0] unchecked, so the text must not be empty.
    const QChar quote = text[0];
    for (qsizetype i = 1; i < text.size(); ++i) {
        // In double quotes the unit after a backslash is skipped, so \" does not close the scalar.
        if (quote == u'"' && text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text[i] != quote)
            continue;
        if (quote == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') {
            ++i; // '' stands for one quote
            continue;
        }
        // For 'it''s' the pair at 3 and 4 is skipped and the quote at 6 closes, giving 7.
        return i + 1;
    }
    return -1;
}

bool isCommentStart(QStringView text, qsizetype i)
{
    // "a #b" has a comment, "a#b" has none.
    return text[i] == u'#' && (i == 0 || isSpace(text[i - 1]));
}

} // namespace

bool isPlainItem(QStringView item, bool flow)
{
    // Blanks at the ends fail, which is why callers trim first.
    if (item.isEmpty() || TextRules::isWhitespaceOrLineBreak(item.front().unicode())
        || TextRules::isWhitespaceOrLineBreak(item.back().unicode()))
        return false;
    for (const QChar c : item)
        if (TextRules::isLineBreak(c.unicode()))
            return false;
    const QChar first = item[0];
    if (first == u'"' || first == u'\'') {
        const qsizetype end = quotedEnd(item);
        if (end < 0)
            return false;
        // After the closing quote only a comment may follow, and not inside brackets.
        const QStringView rest = item.sliced(end);
        if (rest.isEmpty())
            return true;
        return !flow && isSpace(rest[0]) && trimmed(rest).startsWith(u'#');
    }
    // Indicators that start something other than a plain value; "-", "?" and ":"
    // only when white space follows them (or nothing does).
    if (QStringView(u"[]{},#&*!|>%@`").contains(first))
        return false;
    // "-5" is a plain value; "-" and "- a" are not.
    if ((first == u'-' || first == u'?' || first == u':') && (item.size() == 1 || isSpace(item[1])))
        return false;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const QChar c = item[i];
        if (isCommentStart(item, i))
            return !flow; // the rest is a comment
        // "a:b" passes; "a:" and "a: b" fail.
        if (c == u':' && (i + 1 == item.size() || isSpace(item[i + 1])))
            return false; // a map, not an item
        if (flow && QStringView(u",[]{}").contains(c))
            return false;
    }
    return true;
}

std::optional<QStringList> flowItems(QStringView value)
{
    const QStringView v = trimmed(value);
    // The size check refuses a lone "[" or "]" and keeps the length below from going negative.
    if (v.size() < 2 || v.front() != u'[' || v.back() != u']')
        return std::nullopt;
    const QStringView inner = v.sliced(1, v.size() - 2);
    QStringList items;
    // Without this, take() would refuse "[ ]" for its empty piece.
    if (trimmed(inner).isEmpty())
        return items;
    qsizetype start = 0;
    qsizetype i = 0;
    // Cuts the piece from start up to end and moves start past the comma: in "a, b" take(1) gives
    // "a", take(4) gives "b".
    const auto take = [&](qsizetype end) {
        const QStringView piece = trimmed(inner.sliced(start, end - start));
        if (!isPlainItem(piece, true))
            return false;
        items.append(piece.toString());
        start = end + 1;
        return true;
    };
    while (i < inner.size()) {
        const QChar c = inner[i];
        // A quote opens a quoted scalar only as the first character of its piece, so the comma in
        // "a, b" does not split, and the apostrophe in it's is ordinary.
        if ((c == u'"' || c == u'\'') && trimmed(inner.sliced(start, i - start)).isEmpty()) {
            const qsizetype end = quotedEnd(inner.sliced(i));
            if (end < 0)
                return std::nullopt;
            i += end;
            continue;
        }
        if (c == u',' && !take(i))
            return std::nullopt;
        ++i;
    }
    // The last piece has no comma after it; after a trailing comma it is empty and the value is
    // refused.
    if (!take(inner.size()))
        return std::nullopt;
    return items;
}

std::optional<QStringView> blockItem(QStringView unindented)
{
    // "-5" is no item line, while "-" alone is an item with empty text.
    if (unindented.isEmpty() || unindented[0] != u'-')
        return std::nullopt;
    if (unindented.size() > 1 && !isSpace(unindented[1]))
        return std::nullopt;
    return trimmed(unindented.sliced(1));
}

QString writtenItem(const QString& item, bool flow)
{
    QString text = item;
    for (QChar& c : text)
        if (TextRules::isLineBreak(c.unicode()))
            c = u' ';
    // Trimmed after the breaks became spaces, so that breaks at the ends go too.
    text = trimmed(text).toString();
    if (isPlainItem(text, flow))
        return text;
    // An empty item ends up as "", and a: b as "a: b".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString flowText(const QStringList& items)
{
    QStringList written;
    written.reserve(items.size());
    for (const QString& item : items)
        written.append(writtenItem(item, true));
    return u'[' + written.join(QStringLiteral(", ")) + u']';
}

QStringList itemsOfText(QStringView text)
{
    QStringList items;
    // "a,, b" gives "a" and "b".
    for (const QStringView piece : text.split(u',')) {
        const QStringView item = trimmed(piece);
        if (!item.isEmpty())
            items.append(item.toString());
    }
    return items;
}

} // namespace FrontmatterList
