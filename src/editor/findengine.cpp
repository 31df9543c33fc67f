#include "findengine.h"

#include <QApplication>
#include <QMetaType>
#include <QPointer>
#include <QRegularExpressionMatchIterator>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantMap>
#include <algorithm>
#include <optional>

#include "editortextview.h"
#include "findhighlights.h"
#include "foundation/commandbus.h"
#include "replacementtemplate.h"
#include "texteditcoordinator.h"
#include "texteditview.h"

namespace {

std::function<void()>& beepFunction()
{
    static std::function<void()> function;
    return function;
}

std::optional<QString> textValue(const QVariantMap& userInfo, const QString& key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

// A flag of the user info; missing or of another kind counts as false.
bool flagValue(const QVariantMap& userInfo, const QString& key)
{
    const auto found = userInfo.constFind(key);
    return found != userInfo.constEnd() && found->typeId() == QMetaType::Bool && found->toBool();
}

struct Edit {
    TextRange range;
    QString text;
};

// Edits closer together than this are made as one: each edit of the text costs about
// as much as re-inserting a dozen characters.
constexpr int mergeGap = 16;

// Applies edits, ascending and without overlap, as one undoable step. Neighbouring
// edits are joined, the text between them carried over from the editor's text; they
// are made from the last to the first, so the positions of those still to come stay
// valid.
void applyEdits(EditorTextView& view, const QList<Edit>& edits)
{
    if (edits.isEmpty())
        return;
    struct EditorEdit {
        int start;
        int end;
        QString text;
    };
    const QString& editorText = view.mapping().editorText();
    QList<EditorEdit> joined;
    joined.reserve(edits.size());
    for (const Edit& edit : edits) {
        const int start = view.toEditorPosition(edit.range.location);
        const int end = std::max(start, view.toEditorPosition(edit.range.location + edit.range.length));
        if (!joined.isEmpty() && start >= joined.last().end && start - joined.last().end < mergeGap) {
            EditorEdit& last = joined.last();
            last.text.append(QStringView(editorText).sliced(last.end, start - last.end));
            last.text.append(edit.text);
            last.end = end;
            continue;
        }
        joined.append(EditorEdit{start, end, edit.text});
    }

    QTextCursor cursor(view.document());
    cursor.beginEditBlock();
    for (auto edit = joined.crbegin(); edit != joined.crend(); ++edit) {
        cursor.setPosition(edit->start);
        cursor.setPosition(edit->end, QTextCursor::KeepAnchor);
        if (edit->text.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit->text);
    }
    cursor.endEditBlock();
}

ReplacementTemplate replacementTemplate(const QString& replacement, bool regex, const QRegularExpression& expression)
{
    return regex ? ReplacementTemplate::parse(replacement, expression.captureCount())
                 : ReplacementTemplate::literal(replacement);
}

void postCount(const QString& column, qsizetype count)
{
    CommandBus::shared().post(FindEngine::findMatchCountNotification, nullptr,
                              QVariantMap{{QStringLiteral("column"), column},
                                          {QStringLiteral("count"), QVariant::fromValue<qint64>(count)}});
}

} // namespace

// --- Expressions and counting ------------------------------------------------------------

QRegularExpression FindEngine::expression(const QString& query, bool caseSensitive, bool wholeWord, bool regex)
{
    QString pattern = regex ? query : QRegularExpression::escape(query);
    if (wholeWord)
        pattern = QStringLiteral("\\b") + pattern + QStringLiteral("\\b");
    // Any line terminator ends a line for "." and "$", CR LF counting as one.
    pattern.prepend(QStringLiteral("(*ANY)"));
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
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
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        matches.next();
        ++count;
    }
    return count;
}

qsizetype FindEngine::countMatches(const QString& text, const QString& query, bool caseSensitive, bool wholeWord,
                                   bool regex)
{
    if (query.isEmpty())
        return 0;
    return countMatches(text, expression(query, caseSensitive, wholeWord, regex));
}

QList<TextRange> FindEngine::matchRanges(const QString& text, const QRegularExpression& expression)
{
    QList<TextRange> ranges;
    if (!expression.isValid())
        return ranges;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        ranges.append(TextRange{match.capturedStart(0), match.capturedLength(0)});
    }
    return ranges;
}

// --- Steps -------------------------------------------------------------------------------

qsizetype FindEngine::handleFindReplace(EditorTextView& view, const QString& query, const QString& replacement,
                                        bool caseSensitive, bool wholeWord, bool regex, const QString& direction)
{
    const QRegularExpression compiled = expression(query, caseSensitive, wholeWord, regex);
    if (!compiled.isValid()) {
        beep();
        return 0;
    }
    FindHighlights::clear(view);

    if (direction == directionReplaceAll) {
        replaceAll(view, compiled, replacement, regex);
    } else if (direction == directionReplace) {
        if (replaceSelectedMatch(view, compiled, replacement, regex))
            return applyMatchHighlights(view, compiled);
        advanceFind(view, compiled, true);
    } else {
        advanceFind(view, compiled, direction != directionPrevious);
    }
    return applyMatchHighlights(view, compiled);
}

bool FindEngine::replaceSelectedMatch(EditorTextView& view, const QRegularExpression& expression,
                                      const QString& replacement, bool regex)
{
    const TextRange selection = view.selectedRange();
    if (selection.length <= 0)
        return false;
    // The selection must be a match in its place: matched within the whole text, so
    // that boundaries and look-arounds see the text around it.
    const QRegularExpressionMatch match = expression.match(view.documentText(), selection.location,
                                                           QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch() || match.capturedStart(0) != selection.location
        || match.capturedLength(0) != selection.length)
        return false;
    const QString text = replacementTemplate(replacement, regex, expression).expand(match);
    applyEdits(view, {Edit{selection, text}});
    // The caret follows the text as inserted, templates expanded.
    view.setSelectedRange(TextRange{selection.location + text.size(), 0});
    return true;
}

void FindEngine::replaceAll(EditorTextView& view, const QRegularExpression& expression, const QString& replacement,
                            bool regex)
{
    const ReplacementTemplate replacementText = replacementTemplate(replacement, regex, expression);
    const QString& text = view.documentText();
    QList<Edit> edits;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString inserted = replacementText.expand(match);
        // A match that would stay as it is needs no edit.
        if (match.capturedView(0) == inserted)
            continue;
        edits.append(Edit{TextRange{match.capturedStart(0), match.capturedLength(0)}, std::move(inserted)});
    }
    applyEdits(view, edits);
}

void FindEngine::advanceFind(EditorTextView& view, const QRegularExpression& expression, bool forward)
{
    const QList<TextRange> matches = matchRanges(view.documentText(), expression);
    if (matches.isEmpty()) {
        beep();
        return;
    }
    const TextRange selection = view.selectedRange();
    const qsizetype selectionEnd = selection.location + selection.length;
    // An empty match where the caret already stands would be chosen again and again.
    const auto isCurrent = [&selection](const TextRange& match) {
        return match.length == 0 && selection.length == 0 && match.location == selection.location;
    };

    std::optional<TextRange> chosen;
    if (forward) {
        for (const TextRange& match : matches)
            if (match.location >= selectionEnd && !isCurrent(match)) {
                chosen = match;
                break;
            }
        if (!chosen)
            chosen = matches.size() > 1 && isCurrent(matches.first()) ? matches.at(1) : matches.first();
    } else {
        for (auto match = matches.crbegin(); match != matches.crend(); ++match)
            if (match->location + match->length <= selection.location && !isCurrent(*match)) {
                chosen = *match;
                break;
            }
        if (!chosen)
            chosen = matches.size() > 1 && isCurrent(matches.last()) ? matches.at(matches.size() - 2) : matches.last();
    }

    view.setSelectedRange(*chosen);
    view.ensureCursorVisible();
    view.setFocus(Qt::OtherFocusReason);
}

qsizetype FindEngine::applyMatchHighlights(EditorTextView& view, const QRegularExpression& expression)
{
    const QList<TextRange> matches = matchRanges(view.documentText(), expression);
    if (matches.isEmpty())
        return 0;
    const TextRange selection = view.selectedRange();
    const qsizetype length = view.documentLength();
    QList<FindHighlights::Mark> marks;
    marks.reserve(matches.size());
    for (const TextRange& match : matches) {
        if (match.length <= 0 || match.location + match.length > length)
            continue;
        const int start = view.toEditorPosition(match.location);
        const int end = view.toEditorPosition(match.location + match.length);
        // Two matches within one CR LF would share its one position.
        if (end <= start || (!marks.isEmpty() && start < marks.last().end))
            continue;
        marks.append(FindHighlights::Mark{start, end, match == selection});
    }
    FindHighlights::of(view).setMarks(std::move(marks));
    return matches.size();
}

QColor FindEngine::currentMatchColor()
{
    QColor color(255, 149, 0);
    color.setAlphaF(0.95f);
    return color;
}

QColor FindEngine::otherMatchColor()
{
    QColor color(255, 204, 0);
    color.setAlphaF(0.55f);
    return color;
}

// --- Commands and sound ------------------------------------------------------------------

void FindEngine::installCommandActions()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    TextEditCoordinator::setCommandAction(findReplaceQueryNotification, [](EditorTextView& view,
                                                                            const QVariantMap& userInfo) {
        const std::optional<QString> query = textValue(userInfo, QStringLiteral("query"));
        const std::optional<QString> direction = textValue(userInfo, QStringLiteral("direction"));
        if (!query || query->isEmpty() || !direction)
            return false;
        const bool caseSensitive = flagValue(userInfo, QStringLiteral("caseSensitive"));
        const bool wholeWord = flagValue(userInfo, QStringLiteral("wholeWord"));
        const bool regex = flagValue(userInfo, QStringLiteral("regex"));
        QPointer<EditorTextView> guard(&view);
        const qsizetype count =
            handleFindReplace(view, *query, textValue(userInfo, QStringLiteral("replacement")).value_or(QString()),
                              caseSensitive, wholeWord, regex, *direction);
        if (guard)
            postCount(view.columnName(), count);
        return true;
    });

    TextEditCoordinator::setCommandAction(clearFindHighlightsNotification, [](EditorTextView& view, const QVariantMap&) {
        FindHighlights::clear(view);
        return true;
    });

    TextEditCoordinator::setCommandAction(requestFindMatchCountNotification, [](EditorTextView& view,
                                                                                 const QVariantMap& userInfo) {
        const std::optional<QString> query = textValue(userInfo, QStringLiteral("query"));
        const std::optional<QString> column = textValue(userInfo, QStringLiteral("column"));
        if (!query || !column)
            return false;
        postCount(*column, countMatches(view.documentText(), *query, flagValue(userInfo, QStringLiteral("caseSensitive")),
                                        flagValue(userInfo, QStringLiteral("wholeWord")),
                                        flagValue(userInfo, QStringLiteral("regex"))));
        return true;
    });
}

void FindEngine::setBeep(std::function<void()> beep)
{
    beepFunction() = std::move(beep);
}

void FindEngine::beep()
{
    if (const std::function<void()>& function = beepFunction())
        function();
    else
        QApplication::beep();
}
