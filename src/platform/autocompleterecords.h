#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "accountrecords.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// One AI completion (the panel shows the confidence as a whole percentage).
struct AutocompleteSuggestion {
    QString id;
    QString text;
    double confidence = 0; // a fraction
    QString category; // "heading", "code", "list", "table" or anything else

    bool operator==(const AutocompleteSuggestion&) const = default;
    static JsonResult<AutocompleteSuggestion> fromJson(const QJsonValue& value);
    OrderedJson toJson() const;
};

// What one autocomplete call gives its caller: the suggestions, or, when the platform
// answered that the service is unavailable (503), no suggestions and the reason. A
// fallback is not an answer to the text and must not be kept as one (cached).
struct AutocompleteReply {
    QList<AutocompleteSuggestion> suggestions;
    std::optional<QString> fallbackReason;

    bool isFallback() const { return fallbackReason.has_value(); }
    bool operator==(const AutocompleteReply&) const = default;
};

namespace AutocompleteWire {

// The notification posted on the command bus for a 503 reply, with the user-info key
// "reason".
inline constexpr const char* fallbackNotification = "scrivletAutocompleteFallback";

// The last count user-perceived characters (grapheme clusters) of text; all of it
// when shorter.
QString lastGraphemes(const QString& text, qsizetype count);
// The first count user-perceived characters of text; all of it when shorter.
QString firstGraphemes(const QString& text, qsizetype count);
qsizetype graphemeCount(const QString& text);

// {"documentId", "cursorPosition", "contextBefore", "contextAfter", "language", "tone"}:
// a new random document id, the grapheme count of the whole text before the cursor,
// its last 2,000 and the first 500 of the text after it.
OrderedJson requestBody(const QString& contextBefore, const QString& contextAfter, const QString& language,
                        const QString& tone);

// The reason of a 503 body: its "reason", else "unavailable".
QString fallbackReason(const QByteArray& body);

// The merged quota of a 200 reply: used, limit and remaining from the reply; the reset
// time, monthly allowance and top-up from it when it has them, else from the current one.
QuotaInfo mergeQuota(const QuotaInfo& reply, const std::optional<QuotaInfo>& current);

} // namespace AutocompleteWire
