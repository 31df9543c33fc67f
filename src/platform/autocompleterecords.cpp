/*
 * Turns autocomplete data to and from JSON: suggestions in both directions, the request body, the
 * reason of a fallback and the quota after a reply. The text around the cursor is measured and cut
 * in grapheme clusters, so a cut never splits a character the user sees as one. The functions
 * share no state, and their results depend on their arguments alone except for the random document
 * id in the request.
 */
#include "autocompleterecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include "foundation/uuidtext.h"

JsonResult<AutocompleteSuggestion> AutocompleteSuggestion::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("AutocompleteSuggestionData: expected an object")});
    JsonReader r(value, QStringLiteral("AutocompleteSuggestionData"));
    // The fields are read without a check after each one. The reader is asked once at the end, so
    // a partly filled suggestion is never returned.
    AutocompleteSuggestion s;
    s.id = r.string(QStringLiteral("id"));
    s.text = r.string(QStringLiteral("text"));
    s.confidence = r.number(QStringLiteral("confidence"));
    s.category = r.string(QStringLiteral("category"));
    if (!r.ok())
        return std::unexpected(r.error());
    return s;
}

OrderedJson AutocompleteSuggestion::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out.insert(QStringLiteral("id"), id);
    out.insert(QStringLiteral("text"), text);
    out.insert(QStringLiteral("confidence"), confidence);
    out.insert(QStringLiteral("category"), category);
    return out;
}

namespace AutocompleteWire {

namespace {

// The positions of the grapheme boundaries of text, 0 and its length included.
QList<qsizetype> boundaries(const QString& text)
{
    // The list starts with 0 even for empty text, so the cluster count is its size minus one: 0
    // for "". The letter e, a combining accent and the letter a give 0, 2, 3, which is two
    // clusters.
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    // toNextBoundary returns -1 when no boundary is left, which ends the loop.
    while ((position = finder.toNextBoundary()) > 0)
        out.append(position);
    if (out.last() != text.size())
        out.append(text.size());
    return out;
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    return boundaries(text).size() - 1;
}

QString lastGraphemes(const QString& text, qsizetype count)
{
    const QList<qsizetype> cuts = boundaries(text);
    const qsizetype total = cuts.size() - 1;
    // Keeps the index below from going negative. With cuts 0, 2, 3 and a count of 1, the cut is at
    // index 2 - 1, position 2, and the last unit is returned.
    if (total <= count)
        return text;
    return text.mid(cuts.at(total - count));
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    const QList<qsizetype> cuts = boundaries(text);
    const qsizetype total = cuts.size() - 1;
    if (total <= count)
        return text;
    return text.left(cuts.at(count));
}

OrderedJson requestBody(const QString& contextBefore, const QString& contextAfter, const QString& language,
                        const QString& tone)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("documentId"), UuidText::format(UuidText::random()));
    // Counted on the uncut text: with 5,000 clusters before the cursor this is 5000, while
    // contextBefore carries the last 2,000.
    body.insert(QStringLiteral("cursorPosition"), qint64(graphemeCount(contextBefore)));
    body.insert(QStringLiteral("contextBefore"), lastGraphemes(contextBefore, 2000));
    body.insert(QStringLiteral("contextAfter"), firstGraphemes(contextAfter, 500));
    body.insert(QStringLiteral("language"), language);
    body.insert(QStringLiteral("tone"), tone);
    return body;
}

QString fallbackReason(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not valid JSON gives a null document, which is no object, so it ends at the
    // default like a missing or non-string reason.
    if (document.isObject()) {
        const QJsonValue reason = document.object().value(QStringLiteral("reason"));
        if (reason.isString())
            return reason.toString();
    }
    return QStringLiteral("unavailable");
}

QuotaInfo mergeQuota(const QuotaInfo& reply, const std::optional<QuotaInfo>& current)
{
    QuotaInfo merged;
    merged.used = reply.used;
    merged.limit = reply.limit;
    merged.remaining = reply.remaining;
    // Presence decides, not the value. When neither the reply nor the current quota has the field,
    // it stays empty.
    merged.resetsAt = reply.resetsAt ? reply.resetsAt : (current ? current->resetsAt : std::nullopt);
    merged.aiTokensMonthly =
        reply.aiTokensMonthly ? reply.aiTokensMonthly : (current ? current->aiTokensMonthly : std::nullopt);
    merged.topUp = reply.topUp ? reply.topUp : (current ? current->topUp : std::nullopt);
    return merged;
}

} // namespace AutocompleteWire
