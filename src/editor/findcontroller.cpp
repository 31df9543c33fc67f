#include "findcontroller.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editorlog.h"
#include "editortextview.h"
#include "findhighlights.h"

namespace {

// Edits closer together than this are made as one: each edit of the text costs about
// as much as re-inserting a dozen characters.
constexpr int mergeGap = 16;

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

// Applies edits, ascending and without overlap, as one undoable step. Neighbouring
// edits are joined, the text between them carried over from the editor's text; they
// are made from the last to the first, so the positions of those still to come stay
// valid.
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
    QList<EditorEdit> joined;
    joined.reserve(edits.size());
    for (const FindEngine::Replacement& edit : edits) {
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
