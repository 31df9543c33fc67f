#include "findhighlights.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editortextview.h"
#include "findengine.h"

FindHighlights& FindHighlights::of(EditorTextView& view)
{
    if (auto* existing = view.findChild<FindHighlights*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new FindHighlights(view);
}

void FindHighlights::clear(EditorTextView& view)
{
    if (auto* existing = view.findChild<FindHighlights*>(QString(), Qt::FindDirectChildrenOnly))
        existing->forget();
    view.clearHighlights(EditorTextView::findHighlightKind);
}

FindHighlights::FindHighlights(EditorTextView& view)
    : QObject(&view)
    , m_view(view)
{
    connect(&view, &QPlainTextEdit::updateRequest, this, [this] { refresh(false); });
    connect(view.document(), &QTextDocument::contentsChange, this, &FindHighlights::textChanged);
    view.viewport()->installEventFilter(this);
}

void FindHighlights::setMarks(QList<Mark> marks)
{
    m_marks = std::move(marks);
    m_shownCount = 0;
    if (m_marks.isEmpty()) {
        forget();
        m_view.clearHighlights(EditorTextView::findHighlightKind);
        return;
    }
    refresh(true);
}

void FindHighlights::forget()
{
    m_marks.clear();
    m_shownFrom = m_shownTo = -1;
    m_shownCount = 0;
}

bool FindHighlights::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        refresh(false);
    return QObject::eventFilter(watched, event);
}

void FindHighlights::refresh(bool force)
{
    if (m_marks.isEmpty())
        return;
    if (m_shownCount > 0 && m_view.highlights(EditorTextView::findHighlightKind).isEmpty()) {
        forget(); // cleared elsewhere
        return;
    }
    // Whole lines from the top to the bottom of the viewport.
    const QRect port = m_view.viewport()->rect();
    const QTextBlock top = m_view.cursorForPosition(port.topLeft()).block();
    const QTextBlock bottom = m_view.cursorForPosition(port.bottomRight()).block();
    const int from = top.position();
    const int to = bottom.position() + bottom.length();
    if (!force && from == m_shownFrom && to == m_shownTo)
        return;
    m_shownFrom = from;
    m_shownTo = to;

    QTextCharFormat current;
    current.setBackground(FindEngine::currentMatchColor());
    QTextCharFormat other;
    other.setBackground(FindEngine::otherMatchColor());
    QList<QTextEdit::ExtraSelection> selections;
    // Marks do not overlap, so their ends ascend with their starts.
    auto mark = std::upper_bound(m_marks.cbegin(), m_marks.cend(), from,
                                 [](int position, const Mark& candidate) { return position < candidate.end; });
    QTextDocument* document = m_view.document();
    for (; mark != m_marks.cend() && mark->start < to; ++mark) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(mark->start);
        selection.cursor.setPosition(mark->end, QTextCursor::KeepAnchor);
        selection.format = mark->current ? current : other;
        selections.append(selection);
    }
    m_shownCount = selections.size();
    m_view.setHighlights(EditorTextView::findHighlightKind, selections);
}

void FindHighlights::textChanged(int position, int removed, int added)
{
    if (m_marks.isEmpty())
        return;
    const int changedEnd = position + removed;
    const int shift = added - removed;
    QList<Mark> kept;
    kept.reserve(m_marks.size());
    for (const Mark& mark : std::as_const(m_marks)) {
        if (mark.end <= position)
            kept.append(mark);
        else if (mark.start >= changedEnd)
            kept.append(Mark{mark.start + shift, mark.end + shift, mark.current});
        // A mark the change touches is dropped.
    }
    m_marks = std::move(kept);
    // The selections in sight moved with the text; the next update lays them anew.
    m_shownFrom = m_shownTo = -1;
}
