/*
 * Remembers the marks of a whole text but hands the view only those in the lines in sight.
 * setMarks() lays the first set and starts watching; scrolling and resizing then lead to
 * refresh(), and edits to textChanged(), which moves the marks along. The marks have to be in
 * ascending order without overlap, since refresh() finds the first one by binary search.
 */
#include "findhighlights.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "editortextview.h"

QColor FindHighlights::currentMatchColor()
{
    QColor color(255, 149, 0);
    color.setAlphaF(0.95f);
    return color;
}

QColor FindHighlights::otherMatchColor()
{
    QColor color(255, 204, 0);
    color.setAlphaF(0.55f);
    return color;
}

FindHighlights::FindHighlights(EditorTextView& view)
    : QObject(&view)
    , m_view(view)
{
}

void FindHighlights::setMarks(QList<Mark> marks)
{
    if (marks.isEmpty()) {
        clear();
        return;
    }
    m_marks = std::move(marks);
    // With a count left from older marks, refresh() could take their missing highlights for a
    // removal elsewhere and forget the new marks.
    m_shownCount = 0;
    watch(true);
    refresh(true);
}

void FindHighlights::clear()
{
    // Forgotten first, so that an update request set off by the removal no longer reaches
    // refresh().
    forget();
    m_view.clearHighlights(EditorTextView::findHighlightKind);
}

void FindHighlights::forget()
{
    watch(false);
    m_marks.clear();
    m_shownFrom = m_shownTo = -1;
    m_shownCount = 0;
}

void FindHighlights::watch(bool on)
{
    // Connecting twice would run textChanged() twice for one edit and shift the marks twice.
    if (m_watching == on)
        return;
    m_watching = on;
    if (on) {
        m_updateConnection = connect(&m_view, &QPlainTextEdit::updateRequest, this, [this] { refresh(false); });
        m_changeConnection =
            connect(m_view.document(), &QTextDocument::contentsChange, this, &FindHighlights::textChanged);
        m_view.viewport()->installEventFilter(this);
    } else {
        disconnect(m_updateConnection);
        disconnect(m_changeConnection);
        m_view.viewport()->removeEventFilter(this);
    }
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
    // An empty list tells of a removal only if something was laid; with no mark in sight it is
    // normal.
    if (m_shownCount > 0 && m_view.highlights(EditorTextView::findHighlightKind).isEmpty()) {
        forget(); // removed elsewhere
        return;
    }
    // Whole lines from the top to the bottom of the viewport.
    const QRect port = m_view.viewport()->rect();
    const QTextBlock top = m_view.cursorForPosition(port.topLeft()).block();
    const QTextBlock bottom = m_view.cursorForPosition(port.bottomRight()).block();
    const int from = top.position();
    const int to = bottom.position() + bottom.length();
    // Laying highlights repaints the view, which can raise another update request; the unchanged
    // range ends that round here.
    if (!force && from == m_shownFrom && to == m_shownTo)
        return;
    m_shownFrom = from;
    m_shownTo = to;

    QTextCharFormat current;
    current.setBackground(currentMatchColor());
    QTextCharFormat other;
    other.setBackground(otherMatchColor());
    QList<QTextEdit::ExtraSelection> selections;
    // Marks do not overlap, so their ends ascend with their starts.
    auto mark = std::upper_bound(m_marks.cbegin(), m_marks.cend(), from,
                                 [](int position, const Mark& candidate) { return position < candidate.end; });
    QTextDocument* document = m_view.document();
    // The first mark is the one that ends after the top position: with marks 3-6, 8-12 and 20-22
    // and the top at 10 it is 8-12, which begins a line above and reaches into view.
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
    // With 3 units at position 10 replaced by 5, changedEnd is 13 and shift is 2: a mark 4-10
    // stays, 13-16 becomes 15-18 and 8-12 goes. The marks keep their order, as refresh() needs.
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
