#include "aiskill.h"

#include <QHash>

std::optional<AISkill> AISkill::forTemplate(const QString& templateID)
{
    static const QHash<QString, AISkill> table{
        {QStringLiteral("screenplay-starter"),
         {QStringLiteral("Logline generieren"), QStringLiteral("screenplay-logline")}},
        {QStringLiteral("business-model-canvas"),
         {QStringLiteral("Block-Vorschläge"), QStringLiteral("bmc-block-fill")}},
        {QStringLiteral("investor-pitch-deck"),
         {QStringLiteral("Story-Arc prüfen"), QStringLiteral("pitch-arc-check")}},
        {QStringLiteral("landing-page-copy"),
         {QStringLiteral("CTA-Varianten"), QStringLiteral("landing-cta-variants")}},
        {QStringLiteral("podcast-episode"), {QStringLiteral("Show-Notes"), QStringLiteral("podcast-shownotes")}},
        {QStringLiteral("research-paper"), {QStringLiteral("Abstract schreiben"), QStringLiteral("research-abstract")}},
    };
    if (const auto found = table.constFind(templateID); found != table.cend())
        return *found;
    if (templateID.endsWith(u"-de"))
        if (const auto found = table.constFind(templateID.chopped(3)); found != table.cend())
            return *found;
    return std::nullopt;
}
