#include "actionpalettelisting.h"

#include "scriptactioncatalog.h"

#include <QSet>

namespace ActionPaletteListing {

QString sectionTitle(ActionGroup group)
{
    switch (group) {
    case ActionGroup::einsteigen: return QStringLiteral("Einsteigen");
    case ActionGroup::reinholen: return QStringLiteral("Reinholen");
    case ActionGroup::strukturieren: return QStringLiteral("Strukturieren");
    case ActionGroup::rausgeben: return QStringLiteral("Rausgeben");
    case ActionGroup::analysieren: return QStringLiteral("Analysieren");
    case ActionGroup::skills: return QStringLiteral("Skills");
    }
    return {};
}

QString reasonText(ActionPrecondition precondition)
{
    switch (precondition) {
    case ActionPrecondition::none: return {};
    case ActionPrecondition::documentOpen: return QStringLiteral("Erst ein Dokument öffnen.");
    case ActionPrecondition::documentHasPath: return QStringLiteral("Dokument zuerst speichern.");
    case ActionPrecondition::vaultActive: return QStringLiteral("Vault öffnen, dann verfügbar.");
    case ActionPrecondition::tessaramindConnected: return QStringLiteral("Tessaramind verbinden, dann verfügbar.");
    case ActionPrecondition::tessaramindMirrorBound:
        return QStringLiteral("Vault zuerst mit Tessaramind-Workspace verbinden.");
    }
    return {};
}

ActionAvailability availability(const ScriptAction& action, const ActionContext& context)
{
    if (const std::optional<QString> reason = ScriptActionCatalog::platformUnavailableReason(action.id))
        return {false, *reason};
    if (!ActionPreconditions::evaluate(action.precondition, context))
        return {false, reasonText(action.precondition)};
    return {};
}

QList<ScriptAction> filter(const QList<ScriptAction>& candidates, const QString& searchText)
{
    // Blanks and tabs only are trimmed, as the search field's text is typed.
    qsizetype begin = 0;
    qsizetype end = searchText.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(searchText.at(begin)))
        ++begin;
    while (end > begin && blank(searchText.at(end - 1)))
        --end;
    const QString query = searchText.mid(begin, end - begin).toLower();
    if (query.isEmpty())
        return candidates;
    QList<ScriptAction> kept;
    for (const ScriptAction& action : candidates)
        if (action.title.toLower().contains(query) || action.outcomeHint.toLower().contains(query)
            || action.detail.toLower().contains(query))
            kept.append(action);
    return kept;
}

QList<ScriptAction> visible(ActionGroup group, const QString& searchText, const QList<ScriptAction>& skillActions)
{
    return filter(group == ActionGroup::skills ? skillActions : ScriptActionCatalog::actions(group), searchText);
}

QHash<QString, QString> initialValues(const ScriptAction& action)
{
    QHash<QString, QString> values;
    for (const ActionParam& param : distinctParams(action))
        values.insert(param.key, param.defaultValue);
    return values;
}

QList<ActionParam> distinctParams(const ScriptAction& action)
{
    QList<ActionParam> params;
    QSet<QString> seen;
    for (const ActionParam& param : action.params)
        if (!seen.contains(param.key)) {
            seen.insert(param.key);
            params.append(param);
        }
    return params;
}

} // namespace ActionPaletteListing
