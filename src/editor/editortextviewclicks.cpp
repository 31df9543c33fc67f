// EditorTextView: left clicks and drags in the text.
//
// Ctrl+click on a wikilink asks for it to open. While typed input waits for the text (it
// comes in pieces, or is awaited, or keys held for it are still being handled), a click
// waits in turn with the keys as well: the keys typed before it land where the caret
// stood when they were typed, and those typed after it where the click put the caret.
// A press is held until its release: a click places the caret (Shift+click extends the
// selection), a drag selects from the press to the release, a double-click selects the
// word. The points stay with the text around them while pieces go in (HeldPoint).

#include "editortextview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextCursor>

bool EditorTextView::holdsClicks() const
{
    return holdsInput() && editableOnceIn();
}

void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    m_dictationAnchor.reset();
    m_heldPress.reset();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        if (const std::optional<QString> target = wikilinkTarget(event->position().toPoint())) {
            event->accept();
            emit openWikilinkRequested(*target);
            return;
        }
    }
    if (event->button() == Qt::LeftButton && holdsClicks()) {
        const QPoint at = event->position().toPoint();
        m_heldPress = HeldPress{holdPoint(at), at, bool(event->modifiers() & Qt::ShiftModifier)};
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag that began while input waited selects once its turn comes, from its release.
    if (m_heldPress) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && holdsClicks()) {
        m_heldPress.reset();
        runInTurn([point = holdPoint(event->position().toPoint())](EditorTextView& view) { view.selectWordAt(point); });
        event->accept();
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

bool EditorTextView::holdClickRelease(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    if (!m_heldPress)
        return holdsClicks(); // the release of a held double-click
    const HeldPress press = *std::exchange(m_heldPress, std::nullopt);
    const QPoint at = event.position().toPoint();
    std::optional<HeldPoint> release;
    if ((at - press.viewportPoint).manhattanLength() >= QApplication::startDragDistance())
        release = holdPoint(at);
    // In its turn, or at once when the text came in while the button was down.
    runInTurn([point = press.point, release, extends = press.extends](EditorTextView& view) {
        view.clickAt(point, release, extends);
    });
    return true;
}

void EditorTextView::clickAt(const HeldPoint& press, const std::optional<HeldPoint>& release, bool extends)
{
    QTextCursor cursor = textCursor();
    const int pressed = cursorAt(press).position();
    if (extends)
        cursor.setPosition(pressed, QTextCursor::KeepAnchor);
    else
        cursor.setPosition(pressed);
    if (release)
        cursor.setPosition(cursorAt(*release).position(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void EditorTextView::selectWordAt(const HeldPoint& point)
{
    QTextCursor cursor = cursorAt(point);
    cursor.select(QTextCursor::WordUnderCursor);
    setTextCursor(cursor);
    ensureCursorVisible();
}
