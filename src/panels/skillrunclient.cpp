/*
 * Passes a skill run straight on to the shared skill catalog and returns its future.
 */
#include "skillrunclient.h"

#include "platform/skillcatalog.h"

QFuture<PlatformResult<QString>> PlatformSkillRunClient::runSkill(const QString& slug,
                                                                  const QMap<QString, QString>& context)
{
    return SkillCatalog::shared().runSkill(slug, context);
}
