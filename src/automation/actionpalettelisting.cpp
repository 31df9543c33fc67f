/*
 * Prepares what the action palette shows: section titles, localized rows, search results,
 * availability and the parameter form's starting values. Texts are looked up by a key built from a
 * group, action or parameter, with a built-in text as the fallback. visible() ties the parts
 * together: it takes a group's actions, localizes them and then filters them. The functions work
 * on copies, so the catalogue's own entries stay unchanged.
 */
#include "actionpalettelisting.h"

#include "actionmessage.h"
#include "scriptactioncatalog.h"
#include "settings/l10n.h"

#include <QSet>

namespace ActionPaletteListing {

namespace {

// The interface text under key, or the catalogue's own text where no table holds one.
QString textOr(const QString& key, const QString& fallback)
{
    // A lookup that gives back the key itself counts as a missing text.
    const QString text = L10n::f(key);
    return text == key ? fallback : text;
}

} // namespace

QString sectionTitle(ActionGroup group)
{
    // The skills group, for example, looks up "automation.section.skills".
    const QString key = QStringLiteral("automation.section.") + ActionGroups::stringValue(group);
    switch (group) {
    case ActionGroup::einsteigen: return textOr(key, QStringLiteral("Einsteigen"));
    case ActionGroup::reinholen: return textOr(key, QStringLiteral("Reinholen"));
    case ActionGroup::strukturieren: return textOr(key, QStringLiteral("Strukturieren"));
    case ActionGroup::rausgeben: return textOr(key, QStringLiteral("Rausgeben"));
    case ActionGroup::analysieren: return textOr(key, QStringLiteral("Analysieren"));
    case ActionGroup::skills: return textOr(key, QStringLiteral("Skills"));
    }
    return {};
}

QString reasonText(ActionPrecondition precondition)
{
    switch (precondition) {
    case ActionPrecondition::none: return {};
    case ActionPrecondition::documentOpen:
        return textOr(QStringLiteral("automation.reason.document_open"), QStringLiteral("Erst ein Dokument öffnen."));
    case ActionPrecondition::documentHasPath:
        return textOr(QStringLiteral("automation.reason.document_has_path"),
                      QStringLiteral("Dokument zuerst speichern."));
    case ActionPrecondition::vaultActive:
        return textOr(QStringLiteral("automation.reason.vault_active"), QStringLiteral("Vault öffnen, dann verfügbar."));
    case ActionPrecondition::tessaramindConnected:
        return textOr(QStringLiteral("automation.reason.tessaramind_connected"),
                      QStringLiteral("Tessaramind verbinden, dann verfügbar."));
    case ActionPrecondition::tessaramindMirrorBound:
        return textOr(QStringLiteral("automation.reason.tessaramind_mirror_bound"),
                      QStringLiteral("Vault zuerst mit Tessaramind-Workspace verbinden."));
    }
    return {};
}

ScriptAction localized(const ScriptAction& action)
{
    // A skill's texts come from its manifest; only the catalogue's own actions have
    // their texts in the tables.
    const std::optional<ScriptAction> builtIn = ScriptActionCatalog::find(action.id);
    if (!builtIn)
        return action;
    ScriptAction shown = action;
    const QString base = QStringLiteral("automation.action.") + action.id + u'.';
    // These three fall back to the catalogue's text and not to the one passed in, while the
    // parameters below fall back to their own.
    shown.title = textOr(base + QStringLiteral("title"), builtIn->title);
    shown.outcomeHint = textOr(base + QStringLiteral("hint"), builtIn->outcomeHint);
    shown.detail = textOr(base + QStringLiteral("detail"), builtIn->detail);
    for (ActionParam& param : shown.params) {
        // A parameter with key "x" looks up its label under the action's base followed by
        // "param.x.label".
        const QString paramBase = base + QStringLiteral("param.") + param.key + u'.';
        param.label = textOr(paramBase + QStringLiteral("label"), param.label);
        param.placeholder = textOr(paramBase + QStringLiteral("placeholder"), param.placeholder);
    }
    return shown;
}

ActionAvailability availability(const ScriptAction& action, const ActionContext& context)
{
    // Tested before the precondition, so an action that fails both shows the reason that opening a
    // document or vault would not remove.
    if (const std::optional<QString> reason = ScriptActionCatalog::platformUnavailableReason(action.id))
        return {false, *reason};
    if (!ActionPreconditions::evaluate(action.precondition, context))
        return {false, reasonText(action.precondition)};
    // The defaults mean available, with an empty reason.
    return {};
}

QString shownMessage(const QString& message)
{
    return ActionMessage::shown(message);
}

QList<ScriptAction> filter(const QList<ScriptAction>& candidates, const QString& searchText)
{
    // Blanks and tabs only are trimmed, as the search field's text is typed.
    qsizetype begin = 0;
    // The range from begin to end shrinks from both sides, and begin < end stops it on a text of
    // blanks only, which leaves an empty query. A search of two blanks, "Vault" and a tab becomes
    // "vault"; a line break would stay in the query.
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
    // Each text is searched by itself, so a query that would match only across the end of the
    // title and the start of the hint finds nothing.
    for (const ScriptAction& action : candidates)
        if (action.title.toLower().contains(query) || action.outcomeHint.toLower().contains(query)
            || action.detail.toLower().contains(query))
            kept.append(action);
    return kept;
}

QList<ScriptAction> visible(ActionGroup group, const QString& searchText, const QList<ScriptAction>& skillActions)
{
    // Skill actions are filtered with the texts they came with, as localized() would return an
    // action outside the catalogue unchanged.
    if (group == ActionGroup::skills)
        return filter(skillActions, searchText);
    // The search finds what the rows show: the texts in the interface language.
    QList<ScriptAction> actions = ScriptActionCatalog::actions(group);
    // Must come before the filter, or a search would be compared with the catalogue's texts
    // instead of the translated ones.
    for (ScriptAction& action : actions)
        action = localized(action);
    return filter(actions, searchText);
}

QHash<QString, QString> initialValues(const ScriptAction& action)
{
    QHash<QString, QString> values;
    // insert() replaces an earlier value, so going through action.params directly would let the
    // last duplicate win: for "a" with default 1 and then "a" with default 2, the form has to
    // start with 1.
    for (const ActionParam& param : distinctParams(action))
        values.insert(param.key, param.defaultValue);
    return values;
}

QList<ActionParam> distinctParams(const ScriptAction& action)
{
    QList<ActionParam> params;
    QSet<QString> seen;
    // Keeps the order of first appearance: the keys a, b, a give a, b, with the label and default
    // of the first a.
    for (const ActionParam& param : action.params)
        if (!seen.contains(param.key)) {
            seen.insert(param.key);
            params.append(param);
        }
    return params;
}

} // namespace ActionPaletteListing
