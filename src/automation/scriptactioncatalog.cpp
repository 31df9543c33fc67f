/*
 * Holds the fixed table of palette actions and decides whether one can run now. The table is built
 * once, on the first call of all(), and the lookups by group and by id walk it in order. An
 * action's id ties the parts together: find() and the platform check both compare it as text.
 * Availability asks the platform first and the action's precondition second.
 */
#include "scriptactioncatalog.h"

#include "settings/l10n.h"

namespace ScriptActionCatalog {

namespace {

// The values are passed by position, so their order must follow the fields of ScriptAction. The
// literals are read as UTF-8 because titles and details hold umlauts and arrows.
ScriptAction make(const char* id, ActionGroup group, const char* title, const char* hint, const char* symbol,
                  const char* detail, QList<ActionParam> params, ActionPrecondition precondition)
{
    return ScriptAction{QString::fromUtf8(id),     group,
                        QString::fromUtf8(title),  QString::fromUtf8(hint),
                        QString::fromUtf8(symbol), QString::fromUtf8(detail),
                        std::move(params),         precondition};
}

// The key names the parameter, while label and placeholder are text to show; the last field starts
// as an empty string.
ActionParam param(const char* key, const char* label, const char* placeholder)
{
    return ActionParam{QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(placeholder), QString()};
}

// The order of the entries matters: actions() keeps it within a group, so moving an entry moves it
// for whoever lists that group. Ids must be unique, since equality and hashing look at nothing
// else and find() stops at the first match. An id that platformUnavailableReason() names has to
// change there too, or the action would no longer be reported as unavailable on this platform.
QList<ScriptAction> build()
{
    using G = ActionGroup;
    using P = ActionPrecondition;
    return {
        make("daily-note", G::einsteigen, "Tagesnotiz starten", "heute · neu", "calendar.badge.clock",
             "Erstellt eine Note YYYY-MM-DD.md im aktiven Vault mit Standup-Vorlage und öffnet sie.", {},
             P::vaultActive),
        make("meeting-note", G::einsteigen, "Meeting-Note anlegen", "Titel + Personen", "person.2.wave.2",
             "Legt eine datierte Note mit Frontmatter (Titel, Datum, Teilnehmer) und Standard-Sektionen "
             "Agenda/Diskussion/Beschlüsse/Action Items an.",
             {param("title", "Titel", "Quarterly Review"), param("attendees", "Teilnehmer", "Komma-getrennt")},
             P::vaultActive),
        make("voice-to-note", G::einsteigen, "Sprachnotiz aus Clipboard", "Whisper-Workflow", "mic.fill",
             "Nimmt das Transkript aus dem Clipboard, leitet einen Dateinamen aus den ersten Wörtern ab und legt "
             "eine Note mit Frontmatter (type: voice-memo) an.",
             {}, P::vaultActive),
        make("mail-to-note", G::reinholen, "Aktive Mail als Note", "aus Mail.app", "envelope.arrow.triangle.branch",
             "Speichert die in Mail.app selektierte Mail als Note mit Sender, Betreff, Datum + message://-URL als "
             "Backlink.",
             {}, P::vaultActive),
        make("safari-clipper", G::reinholen, "Safari-Tab als Note", "Reader-Modus", "safari",
             "Holt URL + Titel + sichtbaren Text der vordersten Safari-Seite und legt sie als Note ab. Source-URL "
             "bleibt im Frontmatter.",
             {}, P::vaultActive),
        make("todo-bridge", G::strukturieren, "Aufgaben → Reminders", "jede @todo-Zeile", "checklist",
             "Scannt das aktive Dokument nach Markdown-Tasks `- [ ] @todo …` und legt für jeden eine Aufgabe in "
             "Reminders.app (Inbox) an.",
             {}, P::documentOpen),
        make("frontmatter-validator", G::strukturieren, "Frontmatter prüfen+ergänzen", "YAML-Validator",
             "text.badge.checkmark",
             "Prüft, ob title/created/tags im Frontmatter stehen. Fehlt etwas, wird ein Quickfix-Block oben "
             "eingefügt.",
             {}, P::documentOpen),
        make("current-pdf", G::rausgeben, "Aktuelles Dokument als PDF", "Pfad wählen", "doc.richtext",
             "Exportiert das aktive Dokument als PDF. Standardpfad: Schreibtisch mit dem Dokumentnamen.",
             {param("targetPath", "Ziel-Pfad", "/Users/.../export.pdf")}, P::documentOpen),
        make("batch-pdf", G::rausgeben, "Vault als Batch-PDF", "alle .md", "doc.on.doc",
             "Exportiert alle Markdown-Dateien des Quellordners als PDF in den Zielordner. Gut für monatliche "
             "Archive.",
             {param("sourceFolder", "Quell-Ordner", "/Users/.../Notes"),
              param("targetFolder", "Ziel-Ordner", "/Users/.../Backups")},
             P::none),
        make("tessaramind-sync", G::rausgeben, "An Tessaramind spiegeln", "Mirror-Push", "icloud.and.arrow.up",
             "Triggert den Tessaramind-Mirror-Sync für den aktiven Vault.", {}, P::tessaramindMirrorBound),
        make("weekly-stats", G::analysieren, "Wort-Report dieser Woche", "7-Tage-Stats", "chart.bar.doc.horizontal",
             "Zählt Wörter aller Notes der letzten 7 Tage im aktiven Vault und legt einen Report "
             "Weekly-Stats-YYYY-WW.md an.",
             {}, P::vaultActive),
    };
}

} // namespace

const QList<ScriptAction>& all()
{
    // A function-local static is initialised once even when several threads call at the same time,
    // and the returned reference stays valid until the program ends.
    static const QList<ScriptAction> actions = build();
    return actions;
}

// Returns copies in table order; for einsteigen that is daily-note, meeting-note, voice-to-note.
QList<ScriptAction> actions(ActionGroup group)
{
    QList<ScriptAction> result;
    // The table has no entry of the skills group, so this answers with an empty list without
    // walking it.
    if (group == ActionGroup::skills)
        return result;
    for (const ScriptAction& action : all())
        if (action.group == group)
            result.append(action);
    return result;
}

// Compares the id exactly, case included; an unknown or empty id gives nullopt, which the caller
// has to handle.
std::optional<ScriptAction> find(const QString& id)
{
    for (const ScriptAction& action : all())
        if (action.id == id)
            return action;
    return std::nullopt;
}

// Gives the text to show when the action cannot work on this platform at all, and nullopt for
// every other id, including one the table does not hold.
std::optional<QString> platformUnavailableReason(const QString& id)
{
    // These actions talk to Mail, Safari and Reminders, which do not exist on Linux.
    if (id == QLatin1String("mail-to-note"))
        return L10n::f(QStringLiteral("automation.unavailable.mail"));
    if (id == QLatin1String("safari-clipper"))
        return L10n::f(QStringLiteral("automation.unavailable.safari"));
    if (id == QLatin1String("todo-bridge"))
        return L10n::f(QStringLiteral("automation.unavailable.reminders"));
    return std::nullopt;
}

// The platform reason wins over an unmet precondition: without an active vault, mail-to-note still
// reports that Mail is unavailable, since opening a vault would not help. The context is only read
// for actions that pass the first test.
ActionAvailability availability(const ScriptAction& action, const ActionContext& context)
{
    if (const std::optional<QString> reason = platformUnavailableReason(action.id))
        return {false, *reason};
    if (!ActionPreconditions::evaluate(action.precondition, context))
        return {false, ActionPreconditions::unmetMessage(action.precondition)};
    // Both tests passed: the result is a default ActionAvailability, so the defaults of that type
    // have to stand for an available action.
    return {};
}

} // namespace ScriptActionCatalog
