#include "actionmessage.h"

#include "settings/l10n.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace ActionMessage {

namespace {

const QString keyPrefix = QStringLiteral("automation.result.");

// A message with arguments, as a pattern over its German text.
struct Patterned {
    QString key;
    QRegularExpression pattern;
    QList<bool> counts; // for each argument: a number (else a text)
    qsizetype fixedLength = 0; // the characters around the arguments
};

struct Messages {
    QHash<QString, QString> plain; // German text -> key
    QList<Patterned> patterned; // the most specific first
};

Messages readMessages()
{
    Messages messages;
    const QHash<QString, QString>* table = L10n::table(QStringLiteral("de"));
    if (!table)
        return messages;
    static const QRegularExpression conversion(QStringLiteral("%(@|lld)"));
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        if (!it.key().startsWith(keyPrefix))
            continue;
        const QString& text = it.value();
        if (!conversion.match(text).hasMatch()) {
            messages.plain.insert(text, it.key());
            continue;
        }
        Patterned entry{it.key(), {}, {}, 0};
        QString pattern = QStringLiteral("^");
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : conversion.globalMatch(text)) {
            const QString fixed = text.mid(from, m.capturedStart() - from);
            entry.fixedLength += fixed.size();
            pattern += QRegularExpression::escape(fixed);
            const bool count = m.captured(1) == u"lld";
            pattern += count ? QStringLiteral("(\\d+)") : QStringLiteral("(.+)");
            entry.counts.append(count);
            from = m.capturedEnd();
        }
        entry.fixedLength += text.size() - from;
        if (entry.fixedLength == 0)
            continue; // a bare argument says nothing to recognise the message by
        pattern += QRegularExpression::escape(text.mid(from)) + u'$';
        entry.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
        messages.patterned.append(entry);
    }
    // "Template-Rendering fehlgeschlagen: %@" must not take what a longer fixed text
    // around its arguments says more precisely.
    std::stable_sort(messages.patterned.begin(), messages.patterned.end(), [](const Patterned& a, const Patterned& b) {
        return a.fixedLength != b.fixedLength ? a.fixedLength > b.fixedLength : a.key < b.key;
    });
    return messages;
}

const Messages& messages()
{
    static const Messages read = readMessages();
    return read;
}

} // namespace

QString german(const QString& key, const QList<FormatArg>& args)
{
    const QHash<QString, QString>* germanTable = L10n::table(QStringLiteral("de"));
    const QHash<QString, QString>* english = L10n::table(QStringLiteral("en"));
    const QString englishText = english ? english->value(key, key) : key;
    const QString text = germanTable ? germanTable->value(key, englishText) : englishText;
    if (args.isEmpty())
        return text;
    QLocale plainNumbers = QLocale::c();
    plainNumbers.setNumberOptions(QLocale::OmitGroupSeparator);
    return L10n::formatWithFallback(text, englishText, args, plainNumbers);
}

namespace {

// The message in the interface language, or nothing when it is none of the runners'.
std::optional<QString> lookedUp(const QString& message)
{
    const Messages& known = messages();
    if (const auto found = known.plain.constFind(message); found != known.plain.cend())
        return L10n::f(*found);
    for (const Patterned& each : known.patterned) {
        const QRegularExpressionMatch match = each.pattern.match(message);
        if (!match.hasMatch())
            continue;
        QList<FormatArg> args;
        for (int group = 1; group <= each.counts.size(); ++group) {
            if (!each.counts.at(group - 1)) {
                args.append(shown(match.captured(group)));
                continue;
            }
            bool ok = false;
            const qint64 number = match.captured(group).toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            args.append(number);
        }
        return L10n::f(each.key, args);
    }
    return std::nullopt;
}

} // namespace

QString shown(const QString& message)
{
    if (const std::optional<QString> text = lookedUp(message))
        return *text;
    // A message followed by what it is about (a stopped export's message, then the
    // path it was writing): the message is shown translated, the rest as it came.
    const QString separator = QStringLiteral(": ");
    for (qsizetype at = message.indexOf(separator); at > 0; at = message.indexOf(separator, at + 1))
        if (const std::optional<QString> head = lookedUp(message.left(at)))
            return *head + separator + message.mid(at + separator.size());
    return message;
}

} // namespace ActionMessage
