#pragma once

#include <QString>
#include <optional>

#include "foundation/recordequality.h"
#include "textrange.h"

// One wikilink occurrence in a document text.
struct DocumentLink {
    QString id; // identity: see makeId
    QString target; // trimmed of white space and line breaks
    std::optional<QString> alias; // the text after the first "|", trimmed; absent without one
    TextRange range; // the whole link, from the first "[" to the last "]"
    // The heading or "^" block id after "#", trimmed; absent without one. An empty
    // target with a fragment is a link within the same note.
    std::optional<QString> fragment = std::nullopt;

    // target, "|", alias (nothing when absent), "|", the decimal location: the link
    // [[Ideas|my idea]] at 120 is "Ideas|my idea|120", [[Ideas]] at 57 "Ideas||57".
    static QString makeId(const QString& target, const std::optional<QString>& alias, qsizetype location)
    {
        return target + u'|' + alias.value_or(QString()) + u'|' + QString::number(location);
    }

    // All fields: the same link text at two places gives two different links.
    bool operator==(const DocumentLink& other) const
    {
        using RecordEquality::sameText;
        return sameText(id, other.id) && sameText(target, other.target) && sameText(alias, other.alias)
            && range == other.range && sameText(fragment, other.fragment);
    }
};
