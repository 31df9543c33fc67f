/*
 * Finds the extractor that reads a template's workflow rows by looking up the template id in one
 * shared hash table. The lookup tries the id as given and then a shortened form of it. Callers
 * borrow a pointer to a static object, so they must not delete it, and must handle null for an id
 * without a workflow.
 */
#include "templateworkflowregistry.h"

#include "aiagentbriefingtoolsworkflow.h"
#include "bmcblockstatusworkflow.h"
#include "customeronboardingtodosworkflow.h"
#include "marketingfunnelmetricsworkflow.h"
#include "networkinventoryhostsworkflow.h"
#include "recipeingredientsworkflow.h"
#include "saasconceptcompletenessworkflow.h"
#include "screenplaycharactersworkflow.h"

namespace TemplateWorkflowRegistry {

const QHash<QString, const TemplateWorkflowExtractor*>& extractors()
{
    // The extractors keep no state; one instance of each serves every caller.
    static const ScreenplayCharactersWorkflow screenplay{};
    static const RecipeIngredientsWorkflow recipe{};
    static const BMCBlockStatusWorkflow businessModelCanvas{};
    static const MarketingFunnelMetricsWorkflow marketingFunnel{};
    static const SaaSConceptCompletenessWorkflow saasConcept{};
    static const CustomerOnboardingTodosWorkflow customerOnboarding{};
    static const AIAgentBriefingToolsWorkflow aiAgentBriefing{};
    static const NetworkInventoryHostsWorkflow networkInventory{};
    // Declared after the extractors it points to, so it is destroyed before them and never holds
    // dangling pointers.
    static const QHash<QString, const TemplateWorkflowExtractor*> table = {
        {u"screenplay-starter"_qs, &screenplay},
        {u"recipe-starter"_qs, &recipe},
        {u"business-model-canvas"_qs, &businessModelCanvas},
        {u"marketing-funnel"_qs, &marketingFunnel},
        {u"saas-concept"_qs, &saasConcept},
        {u"customer-onboarding-agenda"_qs, &customerOnboarding},
        {u"ai-agent-briefing"_qs, &aiAgentBriefing},
        {u"network-inventory"_qs, &networkInventory},
    };
    return table;
}

const TemplateWorkflowExtractor* extractor(const QString& templateId)
{
    const auto& table = extractors();
    if (const auto found = table.constFind(templateId); found != table.cend())
        return *found;
    // The removal works on a copy and the result must still match a key exactly:
    // "recipe-starter-de" finds "recipe-starter".
    if (const auto found = table.constFind(QString(templateId).remove(u"-de"_qs)); found != table.cend())
        return *found;
    return nullptr;
}

} // namespace TemplateWorkflowRegistry
