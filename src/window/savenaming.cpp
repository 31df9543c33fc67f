#include "savenaming.h"

#include "documents/frontmatter.h"
#include "foundation/textrules.h"
#include "settings/templatedefaults.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

bool isSpaceOrTab(QChar c)
{
    // The white-space set without line breaks.
    return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B)
        && c != QChar(0x0C) && c != QChar(0x85);
}

QString trimSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// The text split at line feeds into at most 33 non-empty pieces: the first 32 lines
// of their own and the rest as one.
QStringList headlinePieces(const QString& content)
{
    QStringList pieces;
    qsizetype from = 0;
    while (from <= content.size()) {
        if (pieces.size() == 32) {
            const QString rest = content.mid(from);
            if (!rest.isEmpty())
                pieces << rest;
            break;
        }
        const qsizetype lineFeed = content.indexOf(u'\n', from);
        const qsizetype end = lineFeed < 0 ? content.size() : lineFeed;
        if (end > from)
            pieces << content.mid(from, end - from);
        if (lineFeed < 0)
            break;
        from = lineFeed + 1;
        // Empty pieces do not count towards the 32.
        while (from < content.size() && content[from] == u'\n')
            ++from;
    }
    return pieces;
}

} // namespace

namespace SaveNaming {

std::optional<QString> filenameSuggestionFromHeadline(const QString& content)
{
    for (const QString& piece : headlinePieces(content)) {
        QString line = trimSpaces(piece);
        if (!line.startsWith(u'#'))
            continue;
        qsizetype hashes = 0;
        while (hashes < line.size() && line[hashes] == u'#')
            ++hashes;
        line = trimSpaces(QStringView(line).mid(hashes));
        if (line.isEmpty())
            return std::nullopt;
        static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
        for (const QString& word : line.split(whitespace, Qt::SkipEmptyParts)) {
            QString letters;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const char32_t code = word[i].isHighSurrogate() && i + 1 < word.size()
                    ? QChar::surrogateToUcs4(word[i], word[i + 1])
                    : char32_t(word[i].unicode());
                const bool pair = code > 0xFFFF;
                if (QChar::isLetter(code))
                    letters += pair ? word.mid(i, 2) : QString(word[i]);
                if (pair)
                    ++i;
            }
            if (letters.size() > 1)
                return letters;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString templateFileName(const QString& title)
{
    const QString suffix = title.endsWith(QStringLiteral("_TMPLT")) ? QStringLiteral(".md") : QStringLiteral("_TMPLT.md");
    const QString whole = title + suffix;
    if (whole.toUtf8().size() <= maxFileNameBytes)
        return whole;
    // Too long for a file name: the title loses whole characters (never half of one)
    // from its end until the name fits, and still ends in "_TMPLT.md".
    const qsizetype room = maxFileNameBytes - QStringLiteral("_TMPLT.md").toUtf8().size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    qsizetype cut = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype more = QStringView(title).mid(cut, next - cut).toUtf8().size();
        if (bytes + more > room)
            break;
        bytes += more;
        cut = next;
    }
    return title.left(cut) + QStringLiteral("_TMPLT.md");
}

QString singleLineValue(const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029\u0085\u000B\u000C]"));
    QString single = value;
    single.replace(lineBreak, QStringLiteral(" "));
    return single;
}

QString templateFileText(const QString& title, const QString& content, bool isTemplateDefinition,
                         const TemplateDefaults& defaults, const QDateTime& now)
{
    if (isTemplateDefinition)
        return content;
    const QList<std::pair<QString, QString>> generated{
        {QStringLiteral("type"), QStringLiteral("template")},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), QStringLiteral("Converted from an existing markdown document.")},
        {QStringLiteral("author"), defaults.author},
        {QStringLiteral("date"), now.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("version"), QStringLiteral("1.0.0")},
        {QStringLiteral("rights"), defaults.rightsNotice},
        {QStringLiteral("license"), defaults.license},
        {QStringLiteral("language"), defaults.language},
        {QStringLiteral("unit"), defaults.unit},
        {QStringLiteral("category"), defaults.category},
        {QStringLiteral("recommended_theme"), defaults.recommendedTheme},
        {QStringLiteral("ai_hint_style"), rawValue(defaults.aiHintStyle).toLower()},
    };
    const auto line = [](const QString& key, const QString& value) { return key + u": "_qs + singleLineValue(value); };
    // A note's byte order mark stays the first character of the file, before the front
    // matter, not in front of the note's first line.
    const bool marked = content.startsWith(QChar(0xFEFF));
    const QString note = marked ? content.sliced(1) : content;
    const QString mark = marked ? QString(QChar(0xFEFF)) : QString();
    const QString body = Frontmatter::removeFrontmatter(note);
    if (body.size() == note.size()) {
        QStringList frontMatter{QStringLiteral("---")};
        for (const auto& [key, value] : generated)
            frontMatter << line(key, value);
        frontMatter << QStringLiteral("---");
        return mark + frontMatter.join(u'\n') + u"\n\n"_qs + note.trimmed();
    }
    // The note has a front matter of its own: one block, its own lines as they stand and
    // the generated keys it lacks after the opening fence (where template detection,
    // which reads only the first lines, finds them), in the note's own line breaks.
    const Frontmatter::PropertyMap own = Frontmatter::parseFrontmatter(note);
    const QString block = note.first(note.size() - body.size());
    // The opening fence's line break, whichever the note uses (a closed block has one).
    qsizetype firstBreak = 0;
    while (firstBreak < block.size() && !TextRules::isLineBreak(block[firstBreak].unicode()))
        ++firstBreak;
    const QString lineBreak = block.mid(firstBreak, 2) == u"\r\n"_qs ? u"\r\n"_qs : block.mid(firstBreak, 1);
    const qsizetype afterFence = firstBreak + lineBreak.size();
    QString added;
    for (const auto& [key, value] : generated)
        if (!own.contains(key))
            added += line(key, value) + lineBreak;
    QString merged = block.first(afterFence) + added + block.sliced(afterFence);
    if (!TextRules::isLineBreak(merged.back().unicode()))
        merged += lineBreak;
    return mark + merged + lineBreak + body.trimmed();
}

} // namespace SaveNaming
