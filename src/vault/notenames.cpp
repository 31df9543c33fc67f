#include "notenames.h"

#include <algorithm>
#include <cstring>

#include "documents/utf8text.h"
#include "foundation/textrules.h"

namespace {

struct ByteLine {
    qsizetype start = 0;
    qsizetype end = 0; // without its break
    qsizetype next = 0; // after its break
};

// The line that begins at start; every line-break character ends one (U+0085, U+2028
// and U+2029 among them), CR LF counting as one break.
ByteLine lineAt(QByteArrayView text, qsizetype start)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = start; i < n; ++i) {
        const unsigned char c = s[i];
        if (c >= 0x0A && c <= 0x0D)
            return {start, i, i + ((c == 0x0D && i + 1 < n && s[i + 1] == 0x0A) ? 2 : 1)};
        if (c == 0xC2 && i + 1 < n && s[i + 1] == 0x85)
            return {start, i, i + 2};
        if (c == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9))
            return {start, i, i + 3};
    }
    return {start, n, n};
}

bool isFence(QByteArrayView line)
{
    if (!line.contains("---"))
        return false;
    const bool ascii =
        std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        const auto blank = [](char c) { return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D); };
        while (begin < end && blank(line[begin]))
            ++begin;
        while (end > begin && blank(line[end - 1]))
            --end;
        return line.sliced(begin, end - begin) == "---";
    }
    const QString decoded = QString::fromUtf8(line);
    return TextRules::trimmedView(decoded, TextRules::TrimSet::WhitespaceAndNewlines) == u"---";
}

QStringView trimmed(QStringView text)
{
    return TextRules::trimmedView(text, TextRules::TrimSet::WhitespaceAndNewlines);
}

} // namespace

NoteNames NoteNames::of(QByteArrayView utf8)
{
    NoteNames names;
    // The block is read after a leading byte order mark.
    const qsizetype bom = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const ByteLine opening = lineAt(utf8, bom);
    if (!isFence(utf8.sliced(opening.start, opening.end - opening.start)) || opening.next == opening.end)
        return names;
    // A block that is never closed is no block.
    qsizetype closing = -1;
    for (ByteLine line = lineAt(utf8, opening.next);; line = lineAt(utf8, line.next)) {
        if (isFence(utf8.sliced(line.start, line.end - line.start))) {
            closing = line.start;
            break;
        }
        if (line.next == line.end)
            break; // the last line
    }
    if (closing < 0)
        return names;

    // Only the block's own lines are decoded. A key line starts with neither white
    // space nor a "- " list dash and has a colon with something before it.
    const QString block = Utf8Text::decode(utf8.sliced(opening.next, closing - opening.next)).value_or(QString());
    const QStringView text(block);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !TextRules::isLineBreak(text[end].unicode()))
            ++end;
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty() || TextRules::isWhitespace(line[0].unicode()))
            continue;
        if (line[0] == u'-' && (line.size() == 1 || TextRules::isWhitespace(line[1].unicode())))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView rawKey = trimmed(line.first(colon));
        if (rawKey.isEmpty() || rawKey.size() > 7)
            continue; // none of the keys read here
        QString* value = nullptr;
        const auto isKey = [&rawKey](QLatin1StringView name) {
            // Only a key of ASCII letters can lower-case to one of the names without
            // being one of them in another case, but for the rare others it is checked.
            const bool ascii = std::all_of(rawKey.begin(), rawKey.end(), [](QChar c) { return c.unicode() < 0x80; });
            return ascii ? rawKey.compare(name, Qt::CaseInsensitive) == 0 : rawKey.toString().toLower() == name;
        };
        if (isKey(QLatin1StringView("note_id")))
            value = &names.noteId;
        else if (isKey(QLatin1StringView("id")))
            value = &names.id;
        else if (isKey(QLatin1StringView("title")))
            value = &names.title;
        if (value)
            *value = trimmed(line.sliced(colon + 1)).toString();
    }
    return names;
}

QString NoteNames::resolvedId(QStringView relativePath) const
{
    if (!noteId.isEmpty())
        return noteId;
    if (!id.isEmpty())
        return id;
    return QStringLiteral("path:") + relativePath.toString();
}

QString NoteNames::resolvedTitle(QStringView fileTitle) const
{
    QString kept = unquoted(title);
    return kept.isEmpty() ? fileTitle.toString() : kept;
}

QString NoteNames::unquoted(QStringView value)
{
    const auto strip = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && strip(value[begin]))
        ++begin;
    while (end > begin && strip(value[end - 1]))
        --end;
    return value.sliced(begin, end - begin).toString();
}
