#include "scripterrortext.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ScriptErrorText {

namespace {

// The application's name in German low-high quotes or plain double quotes.
bool namesApp(const QString& lower, const char* app)
{
    const QString name = QString::fromLatin1(app);
    return lower.contains(QStringLiteral("\u201E") + name + QStringLiteral("\u201C"))
        || lower.contains(u'"' + name + u'"');
}

QString lastErrorLine(const QString& text)
{
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    QString line;
    bool found = false;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).contains(QLatin1String("error"))) {
            line = lines.at(i);
            found = true;
            break;
        }
    if (!found)
        return QStringLiteral("Aktion fehlgeschlagen.");
    if (line.contains(QLatin1String(" (")) && line.endsWith(u')'))
        line = line.left(line.lastIndexOf(QLatin1String(" (")));
    const QString execution = QStringLiteral("execution error: ");
    if (const qsizetype at = line.indexOf(execution); at >= 0)
        line = line.mid(at + execution.size());
    else if (const qsizetype colon = line.indexOf(QLatin1String(": ")); colon >= 0)
        line = line.mid(colon + 2);
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    line = line.mid(begin, end - begin);

    // Cut at 140 user-perceived characters.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype count = 0;
    qsizetype cutAt = -1;
    for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary()) {
        ++count;
        if (count == 140)
            cutAt = at;
        if (count == 141)
            return line.left(cutAt) + QStringLiteral("\u2026");
    }
    return line;
}

} // namespace

QString humanize(const QString& errorText, const QString& scriptName)
{
    const QString& text = errorText;
    const QString lower = errorText.toLower();
    const bool mail = scriptName == QLatin1String("03-mail-to-note");
    const bool safari = scriptName == QLatin1String("04-safari-clipper");
    if (text.contains(QLatin1String("(-609)"))) {
        if (mail)
            return QStringLiteral("Mail.app ist nicht erreichbar — bitte öffnen und eine Mail auswählen.");
        if (safari)
            return QStringLiteral("Safari ist nicht erreichbar — bitte öffnen und einen Tab anzeigen.");
        return QStringLiteral("Externe App ist nicht erreichbar (nicht gestartet oder noch nicht bereit).");
    }
    if (text.contains(QLatin1String("(-1728)")))
        return QStringLiteral("Kein passendes Objekt vorhanden — bitte zuerst Auswahl in der Quell-App treffen.");
    if (text.contains(QLatin1String("(-1700)")))
        return QStringLiteral("Skript-Datentyp-Fehler — Issue an Quillmere-Team melden.");
    if (text.contains(QLatin1String("(-1712)"))) {
        if (namesApp(lower, "mail"))
            return QStringLiteral("Mail.app reagiert nicht — bitte starten und eine Mail auswählen.");
        if (namesApp(lower, "safari"))
            return QStringLiteral("Safari reagiert nicht — bitte starten und einen Tab öffnen.");
        if (namesApp(lower, "reminders"))
            return QStringLiteral("Reminders.app reagiert nicht — bitte starten.");
        return QStringLiteral("Externe App reagiert nicht (Timeout).");
    }
    if (text.contains(QLatin1String("(-1743)")) || lower.contains(QLatin1String("not authorized")))
        return QStringLiteral(
            "Automatisierungs-Berechtigung fehlt — Systemeinstellungen › Datenschutz › Automatisierung.");
    if (mail && lower.contains(QLatin1String("selection")))
        return QStringLiteral("Keine Mail in Mail.app ausgewählt.");
    if (safari
        && (lower.contains(QLatin1String("must enable"))
            || lower.contains(QLatin1String("javascript from apple events"))
            || lower.contains(QLatin1String("you must en"))))
        return QStringLiteral("Safari blockiert JavaScript via Apple Events — Develop ▸ \"Allow JavaScript from Apple "
                              "Events\" aktivieren.");
    if (safari && (lower.contains(QLatin1String("documents")) || lower.contains(QLatin1String("front document"))))
        return QStringLiteral("Keine Safari-Seite offen.");
    return lastErrorLine(text);
}

} // namespace ScriptErrorText
