#include "templatedetection.h"

#include "documentstatistics.h"

#include <QHashFunctions>
#include <algorithm>

#include "foundation/textrules.h"
#include "frontmatter.h"

namespace TemplateDetection {

namespace {

constexpr qsizetype maxFrontMatterLines = 40;

std::optional<QString> valueOf(const FrontMatterMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

bool isFence(QStringView line)
{
    return TextRules::trimmedWhitespaceAndNewlines(line) == u"---";
}

// Reads the front matter into map (when given one) and answers how many leading units of
// the text the reading depended on, or -1 when it ran into the text's end.
qsizetype readFrontMatter(QStringView text, FrontMatterMap* map)
{
    // Only the first lines can hold front matter: they are cut one at a time (at every
    // line break, as TextRules::newlineSplit cuts), never the whole text.
    const QStringView rest = Frontmatter::withoutByteOrderMark(text);
    const qsizetype skipped = text.size() - rest.size();
    qsizetype start = 0;
    bool more = true;
    const auto nextLine = [&] {
        qsizetype end = start;
        while (end < rest.size() && !TextRules::isLineBreak(rest[end].unicode()))
            ++end;
        const QStringView line = rest.sliced(start, end - start);
        more = end < rest.size();
        start = end + 1;
        return line;
    };
    const QStringView first = nextLine();
    if (!isFence(first)) {
        if (more)
            return skipped + start;
        // A first line that the text's end cuts is no fence whatever follows once it
        // holds a character that trimming keeps, other than '-'.
        const bool never = std::any_of(first.cbegin(), first.cend(), [](QChar c) {
            return c != u'-' && !TextRules::isWhitespaceOrLineBreak(c.unicode());
        });
        return never ? text.size() : -1;
    }
    for (qsizetype i = 1; i <= maxFrontMatterLines && more; ++i) {
        const QStringView line = nextLine();
        if (isFence(line))
            break;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0 || !map)
            continue;
        const QString key = TextRules::trimmedWhitespaceAndNewlines(line.left(colon)).toLower();
        const QString value = TextRules::trimmedWhitespaceAndNewlines(line.mid(colon + 1));
        if (!key.isEmpty() && !value.isEmpty())
            map->insert(key, value);
    }
    // The last line read ended at a line break, or at the text's end.
    return more ? skipped + start : -1;
}

} // namespace

FrontMatterMap extractFrontMatter(QStringView text)
{
    FrontMatterMap map;
    readFrontMatter(text, &map);
    return map;
}

qsizetype frontMatterExtent(QStringView text)
{
    return readFrontMatter(text, nullptr);
}

std::optional<DocumentTemplateMetadata> detectTemplateMetadata(QStringView text, QStringView title)
{
    const FrontMatterMap fm = extractFrontMatter(text);

    DocumentTemplateMetadata metadata;
    metadata.templateID = valueOf(fm, QStringLiteral("template_id"));
    metadata.templateVersion = valueOf(fm, QStringLiteral("template_version"));
    metadata.templateSource = valueOf(fm, QStringLiteral("template_source"));
    metadata.recommendedThemeID = valueOf(fm, QStringLiteral("recommended_theme"));

    if (const auto mode = valueOf(fm, QStringLiteral("template_mode"))) {
        metadata.templateMode =
            mode->toLower() == u"template" ? TemplateDocumentMode::template_ : TemplateDocumentMode::attached;
    } else if (const auto type = valueOf(fm, QStringLiteral("type")); type && type->toLower() == u"template") {
        metadata.templateMode = TemplateDocumentMode::template_;
    } else if (title.toString().toUpper().endsWith(u"_TMPLT")) {
        metadata.templateMode = TemplateDocumentMode::template_;
    } else if (metadata.hasBinding()) {
        metadata.templateMode = TemplateDocumentMode::attached;
    }

    if (metadata.hasBinding() || metadata.templateMode == TemplateDocumentMode::template_
        || metadata.recommendedThemeID)
        return metadata;
    return std::nullopt;
}

QList<TemplateSidebarSnapshot::MetadataRow> buildTemplateMetadataRows(const DocumentTemplateMetadata& binding,
                                                                      const FrontMatterMap& frontMatter)
{
    const auto fm = [&frontMatter](const char16_t* key) { return valueOf(frontMatter, QString::fromUtf16(key)); };
    const auto either = [](const std::optional<QString>& first, const std::optional<QString>& second) {
        return first ? first : second;
    };

    const std::pair<QString, std::optional<QString>> candidates[] = {
        {QStringLiteral("Template ID"), binding.templateID},
        {QStringLiteral("Version"), either(binding.templateVersion, fm(u"version"))},
        {QStringLiteral("Source"), binding.templateSource},
        {QStringLiteral("Recommended Theme"), either(binding.recommendedThemeID, fm(u"recommended_theme"))},
        {QStringLiteral("Author"), fm(u"author")},
        {QStringLiteral("Language"), fm(u"language")},
        {QStringLiteral("Unit"), fm(u"unit")},
        {QStringLiteral("Category"), fm(u"category")},
    };

    QList<TemplateSidebarSnapshot::MetadataRow> rows;
    for (const auto& [label, value] : candidates) {
        if (!value || TextRules::trimmedWhitespaceAndNewlines(*value).isEmpty())
            continue;
        rows.append({label.toLower().replace(u' ', u'-'), label, *value});
    }
    return rows;
}

QList<TemplateSidebarSnapshot::SectionRow> extractTemplateSections(QStringView text)
{
    QList<TemplateSidebarSnapshot::SectionRow> sections;
    // A byte order mark belongs to the file, not to the first line.
    const QStringList lines = TextRules::newlineSplit(Frontmatter::withoutByteOrderMark(text));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = TextRules::trimmedWhitespace(lines.at(number));
        qsizetype level = 0;
        while (level < line.size() && line.at(level) == u'#')
            ++level;
        if (level < 1 || level > 3)
            continue;
        const QString title = TextRules::trimmedWhitespaceAndNewlines(QStringView(line).mid(level));
        if (title.isEmpty())
            continue;
        sections.append({QStringLiteral("section-%1-%2").arg(number).arg(title.toLower()), title, int(level)});
    }
    return sections;
}

std::optional<TemplateSidebarSnapshot> sidebarSnapshot(QStringView content,
                                                       const std::optional<DocumentTemplateMetadata>& binding)
{
    if (!binding)
        return std::nullopt;
    TemplateSidebarSnapshot snapshot;
    snapshot.modeLabel = binding->templateMode == TemplateDocumentMode::template_
        ? QStringLiteral("Template Definition")
        : QStringLiteral("Template Bound");
    snapshot.metadataRows = buildTemplateMetadataRows(*binding, extractFrontMatter(content));
    snapshot.sections = extractTemplateSections(content);
    return snapshot;
}

bool isTemplateDefinition(const std::optional<DocumentTemplateMetadata>& binding)
{
    return binding && binding->templateMode == TemplateDocumentMode::template_;
}

quint64 cacheSignature(QStringView content, QStringView title)
{
    return cacheSignatureOf(DocumentStatistics::signature(content), title);
}

quint64 cacheSignatureOf(quint64 contentSignature, QStringView title)
{
    // Each step mixes the running value into the next, so the order of the two texts
    // matters (the content's signature is a hash of the content alone).
    const quint64 signature = qHashMulti(0, contentSignature, title);
    // Zero is kept free so that no caller can mistake a signature for "none".
    return signature == 0 ? 1 : signature;
}

} // namespace TemplateDetection
