#include "skillruntext.h"

#include "documents/markdowndocument.h"
#include "documents/markerextractorregistry.h"
#include "documents/metaendblockreplacer.h"

namespace SkillRunText {

Context buildSkillContext(MarkdownDocument& document)
{
    document.refreshTemplateMetadataIfNeeded();
    std::optional<QString> templateId;
    if (const auto& own = document.templateMetadata())
        templateId = own->templateID;
    else if (const auto& detected = document.cachedDetectedTemplateMetadata())
        templateId = detected->templateID;
    Context context;
    context.insert(QStringLiteral("template_id"), templateId.value_or(QString()));
    const QString& content = document.content();
    context.insert(QStringLiteral("body"), content);
    for (const MarkerGroup& group : MarkerExtractorRegistry::extractAll(content, templateId)) {
        QStringList labels;
        for (const WorkflowItem& item : group.items)
            labels << item.label();
        context.insert(rawValue(group.kind), labels.join(QStringLiteral(", ")));
    }
    return context;
}

QString withSkillOutput(const QString& content, const QString& output)
{
    const qsizetype crlf = content.count(QStringLiteral("\r\n"));
    const bool windows = crlf > content.count(u'\n') - crlf;
    const QString lineBreak = windows ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The trailing block, with the line break that leads into it.
    const QList<TextRange> blocks = MetaEndBlockReplacer::blockRanges(content);
    if (blocks.isEmpty())
        return content + lineBreak + lineBreak + output;
    const qsizetype at = blocks.last().location;
    return content.left(at) + lineBreak + lineBreak + output + lineBreak + content.mid(at);
}

void insertSkillOutput(const QString& output, MarkdownDocument& document)
{
    // As the edit of the stretch it adds, offered to the editors that show the note: one
    // step of their undo history, the caret staying with its text, and on a note whose
    // text still comes in, in its turn behind what was typed before it.
    if (document.editContent(withSkillOutput(document.content(), output)))
        document.setIsModified(true);
}

} // namespace SkillRunText
