#include "notenames.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "documents/frontmatterscalar.h"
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

using Utf8Text::scalarAt;

// The bytes without white space or line breaks at either end.
QByteArrayView trimmed(QByteArrayView text)
{
    const auto [begin, end] = Utf8Text::trimmedSpan(text, 0, text.size());
    return text.sliced(begin, end - begin);
}

// The value of the block scalar that header opens on a key's line, from the lines from
// start up to the block's closing fence: none when header opens no block scalar.
std::optional<QString> blockValueBelow(QByteArrayView utf8, qsizetype start, qsizetype closing, const QString& header)
{
    QList<QString> decoded;
    for (ByteLine line = lineAt(utf8, start); line.start < closing; line = lineAt(utf8, line.next)) {
        const QByteArrayView text = utf8.sliced(line.start, line.end - line.start);
        // The block ends at the first line that is neither blank nor indented.
        if (!text.isEmpty() && text[0] != ' ' && !trimmed(text).isEmpty())
            break;
        decoded.append(Utf8Text::decode(text).value_or(QString()));
        if (line.next == line.end)
            break;
    }
    const QList<QStringView> lines(decoded.cbegin(), decoded.cend());
    return FrontmatterScalar::blockText(header, lines);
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

    // A key line starts with neither white space nor a "- " list dash and has a colon
    // with something before it. Only the values of the keys read here are decoded.
    for (ByteLine line = lineAt(utf8, opening.next); line.start < closing; line = lineAt(utf8, line.next)) {
        const QByteArrayView text = utf8.sliced(line.start, line.end - line.start);
        if (text.isEmpty() || TextRules::isWhitespace(scalarAt(text, 0).first))
            continue;
        if (text[0] == '-' && (text.size() == 1 || TextRules::isWhitespace(scalarAt(text, 1).first)))
            continue;
        const qsizetype colon = text.indexOf(':');
        if (colon < 0)
            continue;
        // None of the keys read here has a letter that another one lower-cases to, so a
        // key with other than ASCII characters is none of them.
        const QByteArrayView key = trimmed(text.first(colon));
        if (key.isEmpty() || key.size() > 7
            || !std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        QString* value = nullptr;
        if (key.compare("note_id", Qt::CaseInsensitive) == 0)
            value = &names.noteId;
        else if (key.compare("id", Qt::CaseInsensitive) == 0)
            value = &names.id;
        else if (key.compare("title", Qt::CaseInsensitive) == 0)
            value = &names.title;
        if (!value)
            continue;
        const QByteArrayView raw = trimmed(text.sliced(colon + 1));
        *value = Utf8Text::decode(raw).value_or(QString());
        if (!raw.isEmpty() && (raw[0] == '|' || raw[0] == '>'))
            *value = blockValueBelow(utf8, line.next, closing, *value).value_or(*value);
    }
    return names;
}

QString NoteNames::resolvedId(QStringView relativePath) const
{
    if (!noteId.isEmpty())
        return noteId;
    if (!id.isEmpty())
        return id;
    QString pathId;
    pathId.reserve(5 + relativePath.size());
    return pathId.append(u"path:").append(relativePath);
}

QString NoteNames::resolvedTitle(QStringView fileTitle) const
{
    QString kept = unquoted(title);
    return kept.isEmpty() ? fileTitle.toString() : kept;
}

QString NoteNames::unquoted(const QString& value)
{
    if (std::optional<QString> read = quotedValue(value))
        return *std::move(read);
    const QStringView kept = unquotedView(value);
    return kept.size() == value.size() ? value : kept.toString();
}

std::optional<QString> NoteNames::quotedValue(QStringView value)
{
    qsizetype begin = 0;
    while (begin < value.size() && value[begin] == u' ')
        ++begin;
    if (begin == value.size() || (value[begin] != u'"' && value[begin] != u'\''))
        return std::nullopt;
    const FrontmatterScalar::Reading reading = FrontmatterScalar::read(value.sliced(begin).trimmed());
    if (reading.quoting == FrontmatterScalar::Quoting::plain)
        return std::nullopt;
    qsizetype from = 0;
    qsizetype to = reading.value.size();
    while (from < to && reading.value[from] == u' ')
        ++from;
    while (to > from && reading.value[to - 1] == u' ')
        --to;
    return reading.value.sliced(from, to - from);
}

QStringView NoteNames::unquotedView(QStringView value)
{
    const auto strip = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && strip(value[begin]))
        ++begin;
    while (end > begin && strip(value[end - 1]))
        --end;
    return value.sliced(begin, end - begin);
}

QString NoteNames::unquoted(QStringView value)
{
    if (std::optional<QString> read = quotedValue(value))
        return *std::move(read);
    return unquotedView(value).toString();
}
