#include "findcontroller.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editorlog.h"
#include "editortextview.h"
#include "findhighlights.h"
#include "separatormarks.h"

namespace {

// Edits closer together than this are made as one, the text between them carried over:
// an edit of the text widget costs about as much as re-inserting a few hundred units.
constexpr int mergeGap = 256;

// Whether an edit of [start, end) decides where a cursor position ends up: a position
// in it or at either end of it. Elsewhere a position only moves with the edits before it.
bool touches(int start, int end, int position)
{
    return start <= position && position <= end;
}

} // namespace

FindController::FindController(QObject* parent)
    : QObject(parent)
{
}

FindController::~FindController()
{
    setTextView(nullptr);
}

void FindController::setTextView(EditorTextView* view)
{
    if (m_view == view)
        return;
    clearFindHighlights();
    delete m_highlights.data();
    m_view = view;
    m_highlights = view ? new FindHighlights(*view) : nullptr;
}

qsizetype FindController::find(const FindRequest& request)
{
    if (!m_view || request.query.isEmpty())
        return 0;
    const QRegularExpression expression = FindEngine::expression(request);
    if (!expression.isValid()) {
        qCDebug(lcEditor) << "Find query" << request.query << "does not compile:" << expression.errorString();
        beep();
        return 0;
    }
    // Every step selects or edits in the whole text: a text still coming in is given
    // whole first.
    m_view->finishLoadingText();
    clearFindHighlights();
    switch (request.direction) {
    case FindRequest::Direction::replaceAll: replaceAll(expression, request); break;
    case FindRequest::Direction::replace:
        if (!replaceSelectedMatch(expression, request))
            advance(expression, true);
        break;
    case FindRequest::Direction::previous: advance(expression, false); break;
    case FindRequest::Direction::next: advance(expression, true); break;
    }
    return highlightMatches(expression);
}

qsizetype FindController::countMatches(const FindRequest& request) const
{
    return m_view ? FindEngine::countMatches(m_view->documentText(), request) : 0;
}

qsizetype FindController::countAndRefreshHighlights(const FindRequest& request)
{
    if (!m_view || !m_highlights || m_highlights->marks().isEmpty())
        return countMatches(request);
    clearFindHighlights();
    if (request.query.isEmpty())
        return 0;
    const QRegularExpression expression = FindEngine::expression(request);
    return expression.isValid() ? highlightMatches(expression) : 0;
}

void FindController::clearFindHighlights()
{
    if (m_highlights)
        m_highlights->clear();
}

void FindController::advance(const QRegularExpression& expression, bool forward)
{
    const std::optional<TextRange> match = FindEngine::nextMatch(
        FindEngine::matchRanges(m_view->documentText(), expression), m_view->selectedRange(), forward);
    if (!match) {
        beep();
        return;
    }
    m_view->setSelectedRange(*match);
    m_view->ensureCursorVisible();
    m_view->setFocus(Qt::OtherFocusReason);
}

bool FindController::replaceSelectedMatch(const QRegularExpression& expression, const FindRequest& request)
{
    const TextRange selection = m_view->selectedRange();
    const std::optional<QRegularExpressionMatch> match =
        FindEngine::selectedMatch(m_view->documentText(), expression, selection);
    if (!match)
        return false;
    const QString text = FindEngine::replacementTemplate(request, expression).expand(*match);
    applyEdits({FindEngine::Replacement{selection, text}});
    // The caret follows the text as inserted, templates expanded.
    m_view->setSelectedRange(TextRange{selection.location + text.size(), 0});
    return true;
}

void FindController::replaceAll(const QRegularExpression& expression, const FindRequest& request)
{
    applyEdits(FindEngine::replacements(m_view->documentText(), expression,
                                        FindEngine::replacementTemplate(request, expression)));
}

// Applies edits, ascending and without overlap, as one undoable step, with few edits
// of the text widget: edits less than mergeGap apart are joined, the text between them
// carried over from the editor's text, except around the ends of the selection, so that
// the caret and the selection end up where the edits one by one would leave them. So a
// Replace All of a common word makes a handful of edits, not one per match.
void FindController::applyEdits(const QList<FindEngine::Replacement>& edits)
{
    if (edits.isEmpty())
        return;
    struct EditorEdit {
        int start;
        int end;
        QString text;
    };
    EditorTextView& view = *m_view;
    const QString& editorText = view.mapping().editorText();
    const QTextCursor caret = view.textCursor();
    const int cuts[] = {caret.anchor(), caret.position()};
    const auto touchesCut = [&](int start, int end) {
        return std::any_of(std::begin(cuts), std::end(cuts), [&](int cut) { return touches(start, end, cut); });
    };
    const auto cutBetween = [&](int from, int to) {
        return std::any_of(std::begin(cuts), std::end(cuts), [&](int cut) { return from < cut && cut < to; });
    };
    // No separator whose break is not the note's common one (a soft break, a line break
    // of another kind) is carried over from the text between two matches: put in again,
    // it would be a new separator and take the common line break. Left alone, it keeps
    // its own.
    const EditorTextMapping& mapping = view.mapping();
    const auto holdsOwnBreak = [&](int start, int end) {
        const QList<EditorTextMapping::Break>& breaks = mapping.breaks();
        for (qsizetype i = mapping.separatorCountBefore(start), last = mapping.separatorCountBefore(end); i < last; ++i)
            if (breaks.at(i) != mapping.newLineBreak())
                return true;
        return false;
    };
    QList<EditorEdit> joined;
    bool lastTouchesCut = false;
    // The joined text grows to about the length of the text the edits span.
    const auto reserveFor = [&](EditorEdit& edit) {
        const int spanEnd = view.toEditorPosition(edits.constLast().range.location + edits.constLast().range.length);
        edit.text.reserve(std::max<qsizetype>(spanEnd - edit.start, 0) + 64);
    };
    for (const FindEngine::Replacement& edit : edits) {
        const int start = view.toEditorPosition(edit.range.location);
        const int end = std::max(start, view.toEditorPosition(edit.range.location + edit.range.length));
        const bool touchesHere = touchesCut(start, end);
        if (!joined.isEmpty() && start >= joined.last().end && start - joined.last().end < mergeGap && !lastTouchesCut
            && !touchesHere && !cutBetween(joined.last().end, start) && !holdsOwnBreak(joined.last().end, start)) {
            EditorEdit& last = joined.last();
            if (last.text.capacity() < last.text.size() + (start - last.end) + edit.text.size())
                reserveFor(last);
            last.text.append(QStringView(editorText).sliced(last.end, start - last.end));
            last.text.append(edit.text);
            last.end = end;
        } else {
            joined.append(EditorEdit{start, end, edit.text});
        }
        lastTouchesCut = touchesHere;
    }

    QTextCursor cursor(view.document());
    cursor.beginEditBlock();
    for (auto edit = joined.crbegin(); edit != joined.crend(); ++edit) {
        cursor.setPosition(edit->start);
        cursor.setPosition(edit->end, QTextCursor::KeepAnchor);
        if (edit->text.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit->text, SeparatorMarks::insertionFormat(cursor));
    }
    cursor.endEditBlock();
}

qsizetype FindController::highlightMatches(const QRegularExpression& expression)
{
    const QList<TextRange> matches = FindEngine::matchRanges(m_view->documentText(), expression);
    if (matches.isEmpty())
        return 0;
    const TextRange selection = m_view->selectedRange();
    const qsizetype length = m_view->documentLength();
    QList<FindHighlights::Mark> marks;
    marks.reserve(matches.size());
    for (const TextRange& match : matches) {
        if (match.length <= 0 || match.location + match.length > length)
            continue;
        const int start = m_view->toEditorPosition(match.location);
        const int end = m_view->toEditorPosition(match.location + match.length);
        // Two matches within one CR LF would share its one position.
        if (end <= start || (!marks.isEmpty() && start < marks.last().end))
            continue;
        marks.append(FindHighlights::Mark{start, end, match == selection});
    }
    m_highlights->setMarks(std::move(marks));
    return matches.size();
}

void FindController::beep()
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}
