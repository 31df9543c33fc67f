/*
 * Turns a document's text into marker groups by looking up the template's extractors and running
 * them over the text. The lookup reads one constant table and falls back to shorter forms of the
 * id when the exact one is absent. Extraction results stay lined up by index with the extractor
 * list, so groups come out in table order, and markers without rows are dropped. A last pass
 * compares tool rows with boundary rows and changes the status of those that clash.
 */
#include "markerextractorregistry.h"

namespace MarkerExtractorRegistry {

namespace {

MarkerLineExtractor m(const char16_t* marker, MarkerKind kind)
{
    return MarkerLineExtractor(QString::fromUtf16(marker), kind);
}

// Composes before lowercasing, so an accented letter compares equal whether it was typed as one
// code point or as a letter plus a combining mark.
QString lowered(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

// Marks every tool that names a declared boundary, or is named by one, as an error.
void markBoundaryConflicts(QList<MarkerGroup>& groups)
{
    auto firstOf = [&groups](MarkerKind kind) {
        return std::find_if(groups.begin(), groups.end(),
                            [kind](const MarkerGroup& group) { return group.kind == kind; });
    };
    // Both iterators point into the caller's list, so nothing may be added to or removed from it
    // while they are in use.
    const auto tools = firstOf(MarkerKind::tool);
    const auto boundaries = firstOf(MarkerKind::boundary);
    if (tools == groups.end() || boundaries == groups.end())
        return;

    QStringList boundaryLabels;
    for (const WorkflowItem& item : std::as_const(boundaries->items))
        boundaryLabels.append(lowered(item.label()));

    for (WorkflowItem& item : tools->items) {
        const QString tool = lowered(item.label());
        const bool collides =
            std::any_of(boundaryLabels.cbegin(), boundaryLabels.cend(), [&tool](const QString& boundary) {
                // Tests both directions, since either name may be the longer: tool "Send Email"
                // contains boundary "email", and tool "mail" lies within boundary "Mail server".
                return tool.contains(boundary) || boundary.contains(tool);
            });
        // The loop variable is a reference, so the rebuilt item replaces the row in its group;
        // only the status differs.
        if (collides)
            item = WorkflowItem(item.id(), item.label(), item.detail(), item.lineNumber(), WorkflowItemStatus::error,
                                item.markerKind());
    }
}

} // namespace

const QHash<QString, QList<MarkerLineExtractor>>& markersByTemplate()
{
    using K = MarkerKind;
    static const QHash<QString, QList<MarkerLineExtractor>> table = {
        {u"screenplay-starter"_qs,
         {m(u"SCENE", K::scene), m(u"CHAR", K::character), m(u"PAREN", K::parenthesis), m(u"TRANS", K::transition)}},
        {u"recipe-starter"_qs, {m(u"INGR", K::ingredient), m(u"STEP", K::step), m(u"TIME", K::time)}},
        {u"business-model-canvas"_qs, {m(u"BLOCK", K::block), m(u"RISK", K::risk)}},
        {u"marketing-funnel"_qs, {m(u"STAGE", K::stage), m(u"METRIC", K::metric), m(u"KPI", K::kpi)}},
        {u"saas-concept"_qs, {m(u"FEATURE", K::feature), m(u"TIER", K::tier), m(u"KPI", K::kpi)}},
        {u"customer-onboarding-agenda"_qs, {m(u"TODO", K::task), m(u"DONE", K::taskDone), m(u"NOTE", K::note)}},
        {u"ai-agent-briefing"_qs, {m(u"TOOL", K::tool), m(u"BOUNDARY", K::boundary), m(u"MEMORY", K::memory)}},
        {u"network-inventory"_qs, {m(u"HOST", K::host), m(u"SUBNET", K::subnet), m(u"VLAN", K::vlan)}},
        {u"podcast-episode"_qs,
         {m(u"SPEAKER", K::speaker), m(u"BEAT", K::beat), m(u"QUOTE", K::quote), m(u"CTA", K::cta)}},
        {u"investor-pitch-deck"_qs,
         {m(u"SLIDE", K::slide), m(u"HEADLINE", K::headline), m(u"VISUAL", K::visual), m(u"CTA", K::cta)}},
        {u"landing-page-copy"_qs,
         {m(u"HERO", K::hero), m(u"USP", K::usp), m(u"FEATURE", K::feature), m(u"CTA", K::cta)}},
        {u"legal-contract-de"_qs, {m(u"PARTEI", K::party), m(u"KLAUSEL", K::clause), m(u"RISIKO", K::risk)}},
        {u"research-paper"_qs, {m(u"CITE", K::citation), m(u"METHOD", K::method), m(u"FINDING", K::finding)}},
    };
    return table;
}

// The result points into the static table, so it stays valid after the call and must not be
// deleted.
const QList<MarkerLineExtractor>* markers(const QString& templateId)
{
    const auto& table = markersByTemplate();
    auto found = table.constFind(templateId);
    // A German edition first without its "-de" suffix: "investor-pitch-deck-de" is the
    // pitch deck's, although removing every "-de" would leave "investor-pitchck".
    if (found == table.cend() && templateId.endsWith(u"-de"))
        found = table.constFind(templateId.chopped(3));
    // Reached for a "-de" inside the id: "recipe-de-starter" becomes "recipe-starter".
    // "legal-contract-de" never gets here, because its own entry matches first.
    if (found == table.cend())
        found = table.constFind(QString(templateId).remove(u"-de"_qs));
    return found == table.cend() ? nullptr : &*found;
}

QList<MarkerGroup> extractAll(const QString& text, const std::optional<QString>& templateId)
{
    if (!templateId)
        return {};
    const QList<MarkerLineExtractor>* extractors = markers(*templateId);
    if (!extractors)
        return {};

    // Entry i holds the rows of extractor i, which the loop below relies on to pair rows with
    // their kind.
    const QList<QList<WorkflowItem>> found = MarkerLineExtractor::extractEach(*extractors, text);
    QList<MarkerGroup> groups;
    for (qsizetype i = 0; i < extractors->size(); ++i) {
        if (found[i].isEmpty())
            continue;
        const MarkerKind kind = extractors->at(i).kind();
        groups.append({kind, MarkerKinds::displayName(kind), found[i]});
    }
    // Runs once all groups exist, because it needs the tool and boundary rows together.
    markBoundaryConflicts(groups);
    return groups;
}

} // namespace MarkerExtractorRegistry
