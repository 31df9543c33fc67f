/*
 * Turns the error output of a failed script into one message for the user. humanize tries a fixed
 * order of cases, error numbers in parentheses before looser words, and the first match decides.
 * The script's name narrows some cases to the mail or Safari script. When nothing matches,
 * lastErrorLine picks one line of the output and shortens it.
 */
#include "scripterrortext.h"

#include "actionmessage.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ScriptErrorText {

namespace {

// The application's name in German low-high quotes or plain double quotes.
bool namesApp(const QString& lower, const char* app)
{
    const QString name = QString::fromLatin1(app);
    // The quotes are part of the match, so a quoted "mail" is found but the end of an unquoted
    // email is not. The comparison is case-sensitive: both the text and the name must come in
    // lower case.
    return lower.contains(QStringLiteral("\u201E") + name + QStringLiteral("\u201C"))
        || lower.contains(u'"' + name + u'"');
}

QString lastErrorLine(const QString& text)
{
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    QString line;
    bool found = false;
    // Searched backwards, so of several lines with "error" the last one wins; a line that has only
    // "Error" does not count.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).contains(QLatin1String("error"))) {
            line = lines.at(i);
            found = true;
            break;
        }
    if (!found)
        return ActionMessage::german(QStringLiteral("automation.result.action_failed"));
    // From "a.scpt:5:9: execution error: No file. (-43)" this step takes the number in
    // parentheses, and the next keeps "No file."; a line without "execution error: " keeps what
    // follows its first ": ".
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
        // Each boundary is the end of a character. The 140th is remembered, but the cut waits for
        // a 141st: a line of exactly 140 is returned whole, one of 141 becomes 140 and an
        // ellipsis.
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
            return ActionMessage::german(QStringLiteral("automation.result.mail_unreachable"));
        if (safari)
            return ActionMessage::german(QStringLiteral("automation.result.safari_unreachable"));
        return ActionMessage::german(QStringLiteral("automation.result.app_unreachable"));
    }
    if (text.contains(QLatin1String("(-1728)")))
        return ActionMessage::german(QStringLiteral("automation.result.no_matching_object"));
    if (text.contains(QLatin1String("(-1700)")))
        return ActionMessage::german(QStringLiteral("automation.result.script_type_error"));
    if (text.contains(QLatin1String("(-1712)"))) {
        if (namesApp(lower, "mail"))
            return ActionMessage::german(QStringLiteral("automation.result.mail_timeout"));
        if (namesApp(lower, "safari"))
            return ActionMessage::german(QStringLiteral("automation.result.safari_timeout"));
        if (namesApp(lower, "reminders"))
            return ActionMessage::german(QStringLiteral("automation.result.reminders_timeout"));
        return ActionMessage::german(QStringLiteral("automation.result.app_timeout"));
    }
    if (text.contains(QLatin1String("(-1743)")) || lower.contains(QLatin1String("not authorized")))
        return ActionMessage::german(QStringLiteral("automation.result.automation_permission"));
    if (mail && lower.contains(QLatin1String("selection")))
        return ActionMessage::german(QStringLiteral("automation.result.no_mail_selected"));
    if (safari
        && (lower.contains(QLatin1String("must enable"))
            || lower.contains(QLatin1String("javascript from apple events"))
            || lower.contains(QLatin1String("you must en"))))
        return ActionMessage::german(QStringLiteral("automation.result.safari_javascript_blocked"));
    // Must stay after the JavaScript test: an output that names both the blocked JavaScript and
    // the front document would otherwise be reported as a missing page.
    if (safari && (lower.contains(QLatin1String("documents")) || lower.contains(QLatin1String("front document"))))
        return ActionMessage::german(QStringLiteral("automation.result.no_safari_page"));
    return lastErrorLine(text);
}

} // namespace ScriptErrorText
