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
    const MetaEndBlockAggregator::Fields customFields = MetaEndBlockReplacer::preserveCustomFields(content);
    const MetaEndBlockAggregator::AggregatedMeta meta =
        MetaEndBlockAggregator::aggregate(content, *binding->templateID, customFields);
    QString rebuilt = MetaEndBlockReplacer::replace(
        content, MetaEndBlockSerializer::serialize(meta, now, MetaEndBlockReplacer::commentLines(content)));
    if (rebuilt == content)
        return std::nullopt;
    return rebuilt;
}

} // namespace MetaEndBlock
