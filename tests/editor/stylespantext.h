#pragma once

#include <QString>
#include <QStringList>

#include "editor/stylespan.h"

// Spans written compactly for the tests' tables: "role@start+length", separated by
// spaces, e.g. "h1@0+7 b@2+4"; lines of a per-line result are joined with "|".
inline QString styleRoleName(StyleRole role)
{
    static const char* const names[styleRoleCount] = {"h1",   "h2",    "h3",   "h4",   "b",     "i",
                                                      "code", "block", "link", "wiki", "quote", "rule",
                                                      "kw",   "num",   "fn",   "str",  "com",   "punct"};
    return QString::fromLatin1(names[static_cast<int>(role)]);
}

inline QString describeSpans(const StyleSpans& spans)
{
    QStringList parts;
    for (const StyleSpan& span : spans)
        parts.append(QStringLiteral("%1@%2+%3").arg(styleRoleName(span.role)).arg(span.start).arg(span.length));
    return parts.join(u' ');
}

inline QString describeLines(const QList<StyleSpans>& lines)
{
    QStringList parts;
    for (const StyleSpans& line : lines)
        parts.append(describeSpans(line));
    return parts.join(u'|');
}
