#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "actionavailability.h"
#include "actioncontext.h"
#include "actiongroup.h"
#include "scriptaction.h"

// What the action palette lists: its sections, the rows a search keeps, and whether
// and why a row can run. Its texts are shown in the interface language; where a table
// lacks one, the catalogue's German text stands.
namespace ActionPaletteListing {

// The section's title ("Einsteigen", "Reinholen", "Strukturieren", "Rausgeben",
// "Analysieren", "Skills" in German).
QString sectionTitle(ActionGroup group);
// The palette's hint for an unmet precondition ("Vault öffnen, dann verfügbar." in
// German); empty for none.
QString reasonText(ActionPrecondition precondition);
// A built-in action as the palette shows it: its title, outcome hint, detail and the
// labels and placeholders of its parameters in the interface language. The id, symbol,
// group, keys and defaults stay; an action that is not the catalogue's (a skill) is
// returned as it is.
ScriptAction localized(const ScriptAction& action);
// A run's message as the palette's banner shows it: the runners' fixed German messages
// (which scripts get as they are) in the interface language; any other text as it came
// (see ActionMessage::shown).
QString shownMessage(const QString& message);
// Whether the row can run in the context: not for an action this system lacks what
// it needs for (its plain reason), nor for an unmet precondition (the hint above).
ActionAvailability availability(const ScriptAction& action, const ActionContext& context);

// The candidates that the search keeps, in their order: all of them for a search of
// blanks only; otherwise those whose title, outcome hint or detail contains the
// trimmed search, letter case ignored (id and symbol are not searched).
QList<ScriptAction> filter(const QList<ScriptAction>& candidates, const QString& searchText);
// The rows of one section: the catalogue's actions of the group (localized), or for
// skills the given skill actions; then filtered.
QList<ScriptAction> visible(ActionGroup group, const QString& searchText, const QList<ScriptAction>& skillActions);

// The parameter form's starting values: each parameter's key with its default. Of
// parameters that share a key the first one counts.
QHash<QString, QString> initialValues(const ScriptAction& action);
// The parameters the form asks for: one per key, the first of each.
QList<ActionParam> distinctParams(const ScriptAction& action);

} // namespace ActionPaletteListing
