/*
 * Finds the skill for a template id in a fixed table that is built on the first call, and hands
 * back a copy of the entry or nothing.
 */
#include "aiskill.h"

#include <QHash>

std::optional<AISkill> AISkill::forTemplate(const QString& templateID)
{
    static const QHash<QString, AISkill> table{
        {QStringLiteral("screenplay-starter"),
         {QStringLiteral("inspector.skill.logline"), QStringLiteral("screenplay-logline")}},
        {QStringLiteral("business-model-canvas"),
         {QStringLiteral("inspector.skill.bmc_blocks"), QStringLiteral("bmc-block-fill")}},
        {QStringLiteral("investor-pitch-deck"),
         {QStringLiteral("inspector.skill.pitch_arc"), QStringLiteral("pitch-arc-check")}},
        {QStringLiteral("landing-page-copy"),
         {QStringLiteral("inspector.skill.cta_variants"), QStringLiteral("landing-cta-variants")}},
        {QStringLiteral("podcast-episode"), {QStringLiteral("inspector.skill.show_notes"), QStringLiteral("podcast-shownotes")}},
        {QStringLiteral("research-paper"), {QStringLiteral("inspector.skill.abstract"), QStringLiteral("research-abstract")}},
    };
    if (const auto found = table.constFind(templateID); found != table.cend())
        return *found;
    // Reached only when the whole id is not in the table, so an exact entry wins.
    // "podcast-episode-de" loses three characters and finds "podcast-episode"; "-de" alone becomes
    // an empty id, which has no entry.
    if (templateID.endsWith(u"-de"))
        if (const auto found = table.constFind(templateID.chopped(3)); found != table.cend())
            return *found;
    return std::nullopt;
}
