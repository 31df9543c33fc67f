#include "metaendblock.h"

#include "metaendblockaggregator.h"
#include "metaendblockreplacer.h"
#include "metaendblockserializer.h"

namespace MetaEndBlock {

std::optional<QString> rebuiltContent(const QString& content, const std::optional<DocumentTemplateMetadata>& binding,
                                      Timestamp now)
{
    if (!binding || !binding->templateID)
        return std::nullopt;
    // The blocks are read once for their fields and the user's notes in them.
    MetaEndBlockReplacer::ParsedBlocks blocks = MetaEndBlockReplacer::parseBlocks(content);
    // Handed on, not copied: the record takes the fields over as they are.
    const MetaEndBlockAggregator::AggregatedMeta meta = MetaEndBlockAggregator::aggregate(
        content, *binding->templateID, MetaEndBlockReplacer::withoutReservedKeys(std::move(blocks.fields)));
    QString rebuilt =
        MetaEndBlockReplacer::replace(content, MetaEndBlockSerializer::serialize(meta, now, blocks.comments));
    if (rebuilt == content)
        return std::nullopt;
    return rebuilt;
}

} // namespace MetaEndBlock
