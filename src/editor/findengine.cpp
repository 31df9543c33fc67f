/*
 * Turns a find request into a compiled expression and runs it over a text to count, list, check or
 * replace matches. The searching functions take the result of expression() and answer with nothing
 * or zero when it is invalid. They match in the text after its byte order mark, so those that hand
 * out ranges add that offset back. No state is kept between calls.
 */
#include "findengine.h"

#include <QRegularExpressionMatchIterator>
#include <utility>

#include "documents/frontmatter.h"

namespace {

// The stretch of a text that is searched, and where it starts: a byte order mark that
// the text begins with belongs to the file, not to its first line, so it is never part
// of a match and "^" and "\\A" match right after it.
std::pair<QStringView, qsizetype> searchedText(const QString& text)
{
    const QStringView searched = Frontmatter::withoutByteOrderMark(text);
    // The view points into text, which has to outlive it. For 10 units that begin with a one-unit
    // mark this gives the last 9 and the offset 1.
    return {searched, text.size() - searched.size()};
}

} // namespace

QRegularExpression FindEngine::expression(const FindRequest& request)
{
    // The order matters: the query is escaped before the boundaries are added, which must stay
    // live syntax, and (*ANY) goes in front last because it counts only at the very start of a
    // pattern.
    QString pattern = request.regex ? request.query : QRegularExpression::escape(request.query);
    if (request.wholeWord)
        // Grouped, so that the boundaries hold for every alternative of an expression.
        pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
    // Any line terminator ends a line for "." and "$", CR LF counting as one.
    pattern.prepend(QStringLiteral("(*ANY)"));
    // With Unicode properties accented letters are word characters for "\b" and "\w", so "caf" as
    // a whole word is not found in "café".
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!request.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression result(pattern, options);
    if (result.isValid())
        result.optimize();
    return result;
}

qsizetype FindEngine::countMatches(const QString& text, const QRegularExpression& expression)
{
    if (!expression.isValid())
        return 0;
    qsizetype count = 0;
    QRegularExpressionMatchIterator matches = expression.globalMatch(searchedText(text).first);
    while (matches.hasNext()) {
        matches.next();
        ++count;
    }
    return count;
}

qsizetype FindEngine::countMatches(const QString& text, const FindRequest& request)
{
    // An empty pattern is valid and matches at every position: "abc" would count 4.
    if (request.query.isEmpty())
        return 0;
    return countMatches(text, expression(request));
}

QList<TextRange> FindEngine::matchRanges(const QString& text, const QRegularExpression& expression)
{
    QList<TextRange> ranges;
    if (!expression.isValid())
        return ranges;
    const auto [searched, start] = searchedText(text);
    QRegularExpressionMatchIterator matches = expression.globalMatch(searched);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        ranges.append(TextRange{start + match.capturedStart(0), match.capturedLength(0)});
    }
    return ranges;
}

std::optional<TextRange> FindEngine::nextMatch(const QList<TextRange>& matches, TextRange selection, bool forward)
{
    if (matches.isEmpty())
        return std::nullopt;
    const qsizetype selectionEnd = selection.location + selection.length;
    // An empty match where the caret already stands would be chosen again and again.
    const auto isCurrent = [&selection](const TextRange& match) {
        return match.length == 0 && selection.length == 0 && match.location == selection.location;
    };
    // With matches at 0-3 and 10-13 and the first selected, forward takes 10-13; from there no
    // match starts at 13 or later, so it wraps to 0-3. A sole match is returned even when it is
    // the current one.
    if (forward) {
        for (const TextRange& match : matches)
            if (match.location >= selectionEnd && !isCurrent(match))
                return match;
        return matches.size() > 1 && isCurrent(matches.first()) ? matches.at(1) : matches.first();
    }
    for (auto match = matches.crbegin(); match != matches.crend(); ++match)
        if (match->location + match->length <= selection.location && !isCurrent(*match))
            return *match;
    return matches.size() > 1 && isCurrent(matches.last()) ? matches.at(matches.size() - 2) : matches.last();
}

std::optional<QRegularExpressionMatch>
FindEngine::selectedMatch(const QString& text, const QRegularExpression& expression, TextRange selection)
{
    if (selection.length <= 0 || !expression.isValid())
        return std::nullopt;
    const auto [searched, start] = searchedText(text);
    if (selection.location < start)
        return std::nullopt;
    QRegularExpressionMatch match =
        expression.match(searched, selection.location - start, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
    // The expression may take more than is selected: "a+" at the start of "aaa" takes 3 units, so
    // a selection of 2 is no match. The start is compared too, as "\K" can move it. The result
    // refers to text without copying it, so it has to be used before text changes.
    if (!match.hasMatch() || start + match.capturedStart(0) != selection.location
        || match.capturedLength(0) != selection.length)
        return std::nullopt;
    return match;
}

ReplacementTemplate FindEngine::replacementTemplate(const FindRequest& request, const QRegularExpression& expression)
{
    // The whole-word group is non-capturing, so the count covers just the query's own groups.
    return request.regex ? ReplacementTemplate::parse(request.replacement, expression.captureCount())
                         : ReplacementTemplate::literal(request.replacement);
}

QList<FindEngine::Replacement> FindEngine::replacements(const QString& text, const QRegularExpression& expression,
                                                        const ReplacementTemplate& replacement)
{
    QList<Replacement> result;
    if (!expression.isValid())
        return result;
    const auto [searched, start] = searchedText(text);
    QRegularExpressionMatchIterator matches = expression.globalMatch(searched);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString inserted = replacement.expand(match);
        // Replacing "cat" by "cat" with case ignored skips "cat" and changes "Cat". The ranges
        // count in the text before any edit, which is why FindController applies them from the
        // last to the first.
        if (match.capturedView(0) == inserted)
            continue;
        result.append(
            Replacement{TextRange{start + match.capturedStart(0), match.capturedLength(0)}, std::move(inserted)});
    }
    return result;
}
