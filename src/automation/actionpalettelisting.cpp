#include "actionpalettelisting.h"

#include "scriptactioncatalog.h"
#include "settings/l10n.h"

#include <QRegularExpression>
#include <QSet>

namespace ActionPaletteListing {

namespace {

// The interface text under key, or the catalogue's own text where no table holds one.
QString textOr(const QString& key, const QString& fallback)
{
    const QString text = L10n::f(key);
    return text == key ? fallback : text;
}

} // namespace

QString sectionTitle(ActionGroup group)
{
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
    shown.title = textOr(base + QStringLiteral("title"), builtIn->title);
    shown.outcomeHint = textOr(base + QStringLiteral("hint"), builtIn->outcomeHint);
    shown.detail = textOr(base + QStringLiteral("detail"), builtIn->detail);
    for (ActionParam& param : shown.params) {
        const QString paramBase = base + QStringLiteral("param.") + param.key + u'.';
        param.label = textOr(paramBase + QStringLiteral("label"), param.label);
        param.placeholder = textOr(paramBase + QStringLiteral("placeholder"), param.placeholder);
    }
    return shown;
}

ActionAvailability availability(const ScriptAction& action, const ActionContext& context)
{
    if (const std::optional<QString> reason = ScriptActionCatalog::platformUnavailableReason(action.id))
        return {false, *reason};
    if (!ActionPreconditions::evaluate(action.precondition, context))
        return {false, reasonText(action.precondition)};
    return {};
}

QString shownMessage(const QString& message)
{
    // The runner's fixed messages, by the key of their texts in the tables.
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("Kein Vault aktiv"), QStringLiteral("no_vault")},
        {QStringLiteral("Tagesnotiz konnte nicht erstellt werden"), QStringLiteral("daily_failed")},
        {QStringLiteral("Tagesnotiz angelegt"), QStringLiteral("daily_done")},
        {QStringLiteral("Titel fehlt"), QStringLiteral("title_missing")},
        {QStringLiteral("Meeting-Note konnte nicht erstellt werden"), QStringLiteral("meeting_failed")},
        {QStringLiteral("Meeting-Note angelegt"), QStringLiteral("meeting_done")},
        {QStringLiteral("Kein Transkript im Clipboard"), QStringLiteral("no_transcript")},
        {QStringLiteral("Sprachnotiz konnte nicht erstellt werden"), QStringLiteral("voice_failed")},
        {QStringLiteral("Sprachnotiz angelegt"), QStringLiteral("voice_done")},
        {QStringLiteral("Kein Dokument geöffnet"), QStringLiteral("no_document")},
        {QStringLiteral("Dokument hat keinen Pfad"), QStringLiteral("no_path")},
        {QStringLiteral("Tessaramind nicht verbunden"), QStringLiteral("not_connected")},
        {QStringLiteral("Vault nicht mit Tessaramind verbunden"), QStringLiteral("not_bound")},
        {QStringLiteral("Frontmatter ist vollständig"), QStringLiteral("frontmatter_complete")},
        {QStringLiteral("Frontmatter-Format unklar"), QStringLiteral("frontmatter_unclear")},
        {QStringLiteral("Frontmatter nicht abgeschlossen"), QStringLiteral("frontmatter_unclosed")},
        {QStringLiteral("Frontmatter ergänzt"), QStringLiteral("frontmatter_completed")},
        {QStringLiteral("PDF-Export abgebrochen"), QStringLiteral("pdf_stopped")},
        {QStringLiteral("PDF exportiert"), QStringLiteral("pdf_done")},
        {QStringLiteral("PDF-Export fehlgeschlagen"), QStringLiteral("pdf_failed")},
        {QStringLiteral("Quell-Ordner existiert nicht"), QStringLiteral("source_missing")},
        {QStringLiteral("Quell-Ordner nicht lesbar"), QStringLiteral("source_unreadable")},
        {QStringLiteral("Keine Markdown-Dateien gefunden"), QStringLiteral("no_markdown")},
        {QStringLiteral("Vault-Inhalt nicht lesbar"), QStringLiteral("vault_unreadable")},
        {QStringLiteral("Wort-Report konnte nicht angelegt werden"), QStringLiteral("report_failed")},
        {QStringLiteral("Sync fehlgeschlagen"), QStringLiteral("sync_failed")},
        {QStringLiteral("Vault gespiegelt"), QStringLiteral("vault_mirrored")},
        {QStringLiteral("Skill nicht gefunden"), QStringLiteral("skill_missing")},
        {QStringLiteral("Unbekannte Aktion"), QStringLiteral("unknown_action")},
        {QStringLiteral("Aktion konnte nicht gestartet werden"), QStringLiteral("action_not_started")},
        {QStringLiteral("Aktion fehlgeschlagen."), QStringLiteral("action_failed")},
        {QStringLiteral("Externe App reagiert nicht (Timeout)."), QStringLiteral("app_timeout")},
        {QStringLiteral("Externe App ist nicht erreichbar (nicht gestartet oder noch nicht bereit)."),
         QStringLiteral("app_unreachable")},
        {QStringLiteral("Kein passendes Objekt vorhanden — bitte zuerst Auswahl in der Quell-App treffen."),
         QStringLiteral("no_matching_object")},
        {QStringLiteral("Skript-Datentyp-Fehler — Issue an Quillmere-Team melden."), QStringLiteral("script_type_error")},
        {QStringLiteral("Note konnte nicht angelegt werden"), QStringLiteral("note_failed")},
        {QStringLiteral("Temp-Files konnten nicht geschrieben werden"), QStringLiteral("temp_files_failed")},
        {QStringLiteral("Ungueltiges Skill-Manifest"), QStringLiteral("skill_invalid_manifest")},
        {QStringLiteral("Export abgebrochen: im Fortschrittsfenster gestoppt"), QStringLiteral("export_cancelled")},
        {QStringLiteral("Export abgebrochen: Programm wird beendet"), QStringLiteral("export_quitting")},
        {QStringLiteral("Template-Rendering fehlgeschlagen: Kein Template gefunden"),
         QStringLiteral("skill_no_template")},
    };
    const QString prefix = QStringLiteral("automation.result.");
    if (const auto found = fixed.constFind(message); found != fixed.cend())
        return textOr(prefix + *found, message);

    // The messages that carry counts or names, each with the numbers and texts it
    // was made of. A stopped export's message may carry the exported path after it.
    struct Patterned {
        QRegularExpression pattern;
        QString key;
        QList<bool> counts; // for each group: a number (else a text)
    };
    static const QList<Patterned> patterned = {
        {QRegularExpression(QStringLiteral("^Batch-Export abgebrochen: (\\d+) ok, (\\d+) Fehler$")),
         QStringLiteral("batch_stopped"), {true, true}},
        {QRegularExpression(QStringLiteral("^Batch-Export: (\\d+) ok, (\\d+) Fehler$")), QStringLiteral("batch_done"), {true, true}},
        {QRegularExpression(QStringLiteral("^Wort-Report: (\\d+) Dateien, (\\d+) Wörter$")),
         QStringLiteral("weekly_done"), {true, true}},
        {QRegularExpression(QStringLiteral("^Skill ausgefuehrt \\((\\d+)ms\\)$")), QStringLiteral("skill_ran"), {true}},
        {QRegularExpression(QStringLiteral("^Export abgebrochen: Zeitlimit von (\\d+) s überschritten$")),
         QStringLiteral("export_time_limit"), {true}},
        {QRegularExpression(QStringLiteral("^Template-Rendering fehlgeschlagen: Ausgabe waere laenger als (\\d+) "
                                           "Zeichen$")),
         QStringLiteral("skill_output_too_long"), {true}},
        {QRegularExpression(QStringLiteral("^Template-Rendering fehlgeschlagen: (.+)$"),
                            QRegularExpression::DotMatchesEverythingOption),
         QStringLiteral("skill_render_failed"), {false}},
        {QRegularExpression(QStringLiteral("^Ausfuehrung fehlgeschlagen: (.+)$"),
                            QRegularExpression::DotMatchesEverythingOption),
         QStringLiteral("skill_execution_failed"), {false}},
        {QRegularExpression(QStringLiteral("^Berechtigung fehlt: (.+)$"), QRegularExpression::DotMatchesEverythingOption),
         QStringLiteral("skill_permission"), {false}},
        {QRegularExpression(QStringLiteral("^Eingabe fehlt: (.+)$"), QRegularExpression::DotMatchesEverythingOption),
         QStringLiteral("skill_missing_input"), {false}},
        {QRegularExpression(QStringLiteral("^Eingabe '(.*)' muss vom Typ '(.*)' sein$")),
         QStringLiteral("skill_input_type"), {false, false}},
    };
    for (const Patterned& each : patterned) {
        const QRegularExpressionMatch match = each.pattern.match(message);
        if (!match.hasMatch())
            continue;
        const QString key = prefix + each.key;
        if (L10n::f(key) == key)
            return message;
        QList<FormatArg> args;
        for (int group = 1; group <= each.pattern.captureCount(); ++group) {
            if (!each.counts.value(group - 1)) {
                args.append(match.captured(group));
                continue;
            }
            bool ok = false;
            const qint64 number = match.captured(group).toLongLong(&ok);
            if (!ok)
                return message; // a count past what a number holds is shown as it came
            args.append(number);
        }
        return L10n::f(key, args);
    }
    // A stopped export's message followed by the path it was writing.
    static const QStringList stops{QStringLiteral("Export abgebrochen: im Fortschrittsfenster gestoppt"),
                                   QStringLiteral("Export abgebrochen: Programm wird beendet")};
    for (const QString& stop : stops)
        if (message.startsWith(stop + QStringLiteral(": ")))
            return shownMessage(stop) + QStringLiteral(": ") + message.mid(stop.size() + 2);
    static const QRegularExpression timedOut(QStringLiteral("^(Export abgebrochen: Zeitlimit von \\d+ s überschritten): "));
    if (const QRegularExpressionMatch match = timedOut.match(message); match.hasMatch())
        return shownMessage(match.captured(1)) + QStringLiteral(": ") + message.mid(match.capturedLength(0));
    // Anything else (a script's error, a skill's own message) is shown as it came.
    return message;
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
    if (group == ActionGroup::skills)
        return filter(skillActions, searchText);
    // The search finds what the rows show: the texts in the interface language.
    QList<ScriptAction> actions = ScriptActionCatalog::actions(group);
    for (ScriptAction& action : actions)
        action = localized(action);
    return filter(actions, searchText);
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
