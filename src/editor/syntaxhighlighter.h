#pragma once

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "settings/templatecolors.h"
#include "stylespan.h"

// Colouring of source code: the bodies of fenced code blocks in a known language, and
// whole JSON documents. Answers spans of the code-token roles; the code font and
// background of a block are the Markdown styler's.
class SyntaxHighlighter {
public:
    struct Language {
        QString id;
        QStringList aliases; // lower-case hints, the id among them
        QStringList keywords; // case-sensitive
        QStringList stringPatterns; // in order
        QStringList commentPatterns;
        QString numberPattern;
        std::optional<QString> functionPattern; // group 1 is the name

        // The patterns above, compiled once with the language table. A pattern that
        // does not compile is left invalid and skipped.
        QRegularExpression keywordExpression;
        QRegularExpression numberExpression;
        QRegularExpression functionExpression;
        QList<QRegularExpression> stringExpressions;
        QList<QRegularExpression> commentExpressions;
    };

    // The language a fence's hint names: the hint is lower-cased and trimmed of spaces
    // and tabs, then compared exactly with each language's id and aliases in table
    // order (php, javascript, python, swift, bash). Null when none matches.
    static const Language* find(QStringView hint);

    // Appends the spans of the code in text[bodyStart, bodyStart + bodyLength) to
    // `out`, with offsets in `text`: keywords, numbers, function names, strings,
    // comments, in that order, so that a later span wins where they overlap. Nothing
    // when the range does not lie within the text.
    static void appendSpans(StyleSpans& out, const Language& language, QStringView text, qsizetype bodyStart,
                            qsizetype bodyLength);
    static StyleSpans spans(const Language& language, QStringView text, qsizetype bodyStart, qsizetype bodyLength);

    // JSON colouring of a whole text in one scan: strings (to the closing quote, or to
    // the end when it is missing), numbers, true/false/null in any letter case, and
    // the punctuation { } [ ] : ,. Does not validate.
    static StyleSpans jsonSpans(QStringView text);
    static void appendJsonSpans(StyleSpans& out, QStringView text);

    // The colour of a code-token role (CodeKeyword ... JsonPunctuation) in a palette:
    // the theme's code colour where it has one, else keyword `heading2`, number
    // `accent`, function `heading3`, string `link`; comment `comment`; punctuation
    // `text` at 60 % opacity. An invalid colour for any other role.
    static QColor tokenColor(StyleRole role, const TemplateColors& colors);

    // The expressions cannot read text with an unpaired surrogate (they would find
    // nothing in all of it). Answers `text` itself when it has none, else a copy in
    // `storage` with each unpaired surrogate replaced by U+FFFD: same length, same
    // offsets, and to the expressions an ordinary character, as the lone surrogate
    // is to ICU's.
    static QStringView withPairedSurrogates(QStringView text, QString& storage);

private:
    static const QList<Language>& languages();
};
