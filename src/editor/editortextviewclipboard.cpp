// EditorTextView: the clipboard, the primary selection, the context menu and drops.
//
// The soft breaks that cut overlong lines (see EditorTextMapping) belong to the editor
// alone: a copy leaves them out, and a selection of nothing but soft breaks copies
// nothing: the clipboard and the primary selection keep what they held. Text pasted or
// dropped goes in without the mark of the separator before it (see SeparatorMarks); a
// paste or drop of a source without text of its own (an empty clipboard, HTML, an image,
// a list of files) puts nothing in.
// Files dropped on the view are opened or inserted by the window, not by the view.

#include "editortextview.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextCursor>

#include "foundation/commandbus.h"
#include "separatormarks.h"

using namespace Qt::StringLiterals;

namespace {

std::function<quint64(QWidget*)>& windowIdentity()
{
    static std::function<quint64(QWidget*)> identity;
    return identity;
}

} // namespace

// --- Copy and paste --------------------------------------------------------------------

QMimeData* EditorTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (!rangeHoldsSoftBreak(start, end)) {
        if (end - start < largeSelectionLength)
            return QPlainTextEdit::createMimeDataFromSelection();
        // A long selection (Select All in a note of megabytes, which goes to the primary
        // selection at once) as plain text read off the mapping: QPlainTextEdit would
        // first copy it into a rich fragment, seconds for a note of 100 MB. The text is
        // the fragment's plain text: each separator a line feed, no-break spaces plain.
        QString text = m_mapping.editorTextSlice(start, end - start);
        QChar* c = text.data();
        for (QChar* const stop = c + text.size(); c != stop; ++c) {
            const char16_t u = c->unicode();
            if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1)
                *c = u'\n';
            else if (u == QChar::Nbsp)
                *c = u' ';
        }
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    }
    // As QPlainTextEdit copies a selection (each separator a line feed), without the
    // soft breaks.
    const QString selected = m_mapping.editorTextSlice(start, end - start);
    QString text;
    text.reserve(selected.size());
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const QChar c = selected.at(i);
        if (c != EditorTextMapping::blockSeparator)
            text.append(c);
        else if (!m_mapping.blockContinuesLine(start + i + 1))
            text.append(u'\n');
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

bool EditorTextView::canInsertFromMimeData(const QMimeData* source) const
{
    // Text of the source's own: QMimeData would give a list of files or links as text
    // too, and a paste of copied files puts no file names in.
    if (!source || !(source->hasFormat(u"text/plain"_s) || source->hasFormat(u"text/plain;charset=utf-8"_s)))
        return false;
    return !source->text().isEmpty();
}

void EditorTextView::insertFromMimeData(const QMimeData* source)
{
    // Only text goes in, and the text of a source is all the view ever takes of it: a
    // source without text (an empty clipboard, HTML, an image, files) pastes nothing.
    // None is handed on to QPlainTextEdit, which reads the first of a source's formats
    // even when it has none, and would read a Markdown source into lists and tables a
    // note's text cannot hold.
    if (isReadOnly() || !canInsertFromMimeData(source))
        return;
    // As QPlainTextEdit pastes plain text, with the format of the text around the caret
    // taken before the selection goes: its line breaks are the note's own.
    QTextCursor cursor = textCursor();
    const QString text = source->text();
    // A long text goes in over several turns (see editortextviewpaste.cpp).
    if (startLongPaste(cursor, text))
        return;
    cursor.beginEditBlock();
    cursor.insertText(text, SeparatorMarks::insertionFormat(cursor));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void EditorTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The items of the text as it takes edits: a text still coming in offers Cut and
    // Paste too, which wait in turn with the keys typed meanwhile.
    const bool readOnlyWhileLoading = isReadOnly() && editableOnceIn();
    if (readOnlyWhileLoading)
        setReadOnly(false);
    QMenu* menu = createStandardContextMenu(event->pos());
    if (readOnlyWhileLoading)
        setReadOnly(true);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // While typed input waits, the selection and the history the items would act on are
    // those the keys before them leave: every item is offered, and one that then finds
    // nothing to act on does nothing.
    const bool holding = holdsInput();
    const bool onlyCuts = !holding && selectionHoldsOnlyCuts();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        const QString name = action->objectName();
        if (holding
            && (name == u"edit-undo" || name == u"edit-redo" || name == u"edit-cut" || name == u"edit-copy"
                || name == u"edit-delete" || name == u"select-all"))
            action->setEnabled(true);
        // Every item goes through the view's own commands: undo and redo mend nothing
        // after them, and all of them wait in turn while typed input waits, so that
        // each acts on the text the keys before it went to.
        std::function<void(EditorTextView&)> command;
        if (name == u"edit-copy" || name == u"edit-cut") {
            // Nothing of the file is selected: like the keys, the items copy nothing.
            if (onlyCuts)
                action->setEnabled(false);
            const bool cutting = name == u"edit-cut";
            command = [cutting](EditorTextView& view) { cutting ? view.cut() : view.copy(); };
        } else if (name == u"edit-undo" || name == u"edit-redo") {
            const bool undoing = name == u"edit-undo";
            command = [undoing](EditorTextView& view) { undoing ? view.undo() : view.redo(); };
        } else if (name == u"edit-paste") {
            command = [](EditorTextView& view) { view.paste(); };
        } else if (name == u"select-all") {
            command = [](EditorTextView& view) { view.selectAll(); };
        } else if (name == u"edit-delete") {
            command = [](EditorTextView& view) {
                view.runInTurn([](EditorTextView& target) {
                    if (target.isReadOnly())
                        return;
                    QTextCursor cursor = target.textCursor();
                    cursor.removeSelectedText();
                    target.setTextCursor(cursor);
                });
            };
        }
        if (!command)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, command] { command(*this); });
    }
    menu->popup(event->globalPos());
}

bool EditorTextView::editableOnceIn() const
{
    return !isReadOnly() || (m_pieceLoad && !m_pieceLoad->wasReadOnly);
}

EditorTextView::HeldPoint EditorTextView::holdPoint(const QPoint& viewportPoint) const
{
    auto anchor = std::make_shared<QTextCursor>(cursorForPosition(viewportPoint));
    if (m_pieceLoad) {
        anchor->setKeepPositionOnInsert(true);
        m_anchorsWhileLoading.append(anchor);
    }
    return HeldPoint{this, m_takenTexts, std::move(anchor), viewportPoint};
}

QTextCursor EditorTextView::cursorAt(const HeldPoint& point) const
{
    // The cursor moved with every edit made since; a text taken afresh has nothing to
    // do with it.
    if (point.view == this && point.takenText == m_takenTexts && point.anchor && !point.anchor->isNull()
        && point.anchor->document() == document()) {
        QTextCursor cursor(document());
        cursor.setPosition(std::min(point.anchor->position(), document()->characterCount() - 1));
        return cursor;
    }
    return cursorForPosition(point.viewportPoint);
}

void EditorTextView::pasteSelectionAt(const HeldPoint& point, const QString& text)
{
    if (isReadOnly() || text.isEmpty())
        return;
    setTextCursor(cursorAt(point));
    QMimeData data;
    data.setText(text);
    insertFromMimeData(&data);
}

void EditorTextView::dropTextAt(const HeldPoint& point, const QString& text)
{
    if (isReadOnly() || text.isEmpty())
        return;
    QTextCursor insertion = cursorAt(point);
    if (startLongPaste(insertion, text))
        return;
    insertion.beginEditBlock();
    insertion.insertText(text, SeparatorMarks::insertionFormat(insertion));
    insertion.endEditBlock();
    setTextCursor(insertion);
    ensureCursorVisible();
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // A middle-click paste while typed input waits waits too, with the primary
    // selection's text of the moment of the click, at the point clicked.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && holdsInput() && editableOnceIn() && clipboard->supportsSelection()) {
        const QString text = clipboard->text(QClipboard::Selection);
        if (!text.isEmpty())
            heldInput().append(HeldInput::Item{
                nullptr, [point = holdPoint(event->position().toPoint()), text](EditorTextView& view) {
                    view.pasteSelectionAt(point, text);
                },
                m_awaitingText, this});
        event->accept();
        return;
    }
    if (holdClickRelease(*event)) {
        event->accept();
        return;
    }
    // A selection dragged over nothing but soft breaks selects nothing of the file: it is
    // a caret again before QPlainTextEdit hands the selection to the primary selection.
    if (selectionHoldsOnlyCuts()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(cursor.position());
        setTextCursor(cursor);
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

void EditorTextView::dropText(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    QDragLeaveEvent leave; // ends the drop indicator and the scrolling of the drag
    QPlainTextEdit::dragLeaveEvent(&leave);
    // While typed input waits, the drop waits in turn with it, as a copy of its text.
    if (holdsInput() && editableOnceIn() && canInsertFromMimeData(data)) {
        heldInput().append(HeldInput::Item{
            nullptr, [point = holdPoint(event->position().toPoint()), text = data->text()](EditorTextView& view) {
                view.dropTextAt(point, text);
            },
            m_awaitingText, this});
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // A drop without text puts nothing in (see insertFromMimeData).
    if (isReadOnly() || !canInsertFromMimeData(data)) {
        event->ignore();
        return;
    }
    // As QPlainTextEdit drops text (a selection dragged within the view moves), as one
    // step whose edit block is closed before the caret is shown: shown within it, the
    // caret would be placed with the lines of the edited blocks as they were before.
    QTextCursor insertion = cursorForPosition(event->position().toPoint());
    QTextCursor moved = textCursor();
    const bool moving = event->dropAction() == Qt::MoveAction && event->source() == viewport();
    if (startLongPaste(insertion, data->text(), moving ? std::optional<QTextCursor>(moved) : std::nullopt)) {
        event->acceptProposedAction();
        return;
    }
    insertion.beginEditBlock();
    if (moving)
        moved.removeSelectedText();
    insertion.insertText(data->text(), SeparatorMarks::insertionFormat(insertion));
    insertion.endEditBlock();
    setTextCursor(insertion);
    ensureCursorVisible();
    event->acceptProposedAction();
}

// --- Dropped files -------------------------------------------------------------------------

bool EditorTextView::containsFileUrls(const QMimeData* mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return false;
    const QList<QUrl> urls = mimeData->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

QList<QUrl> EditorTextView::fileUrls(const QMimeData* mimeData)
{
    QList<QUrl> files;
    if (!mimeData || !mimeData->hasUrls())
        return files;
    const QList<QUrl> urls = mimeData->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    return files;
}

void EditorTextView::setWindowIdentity(std::function<quint64(QWidget*)> identity)
{
    windowIdentity() = std::move(identity);
}

bool EditorTextView::acceptFileDropAsCopy(QDropEvent& event)
{
    // Files are only ever copied in: a file manager that honours a move would delete
    // the original.
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

void EditorTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (containsFileUrls(event->mimeData())) {
        acceptFileDropAsCopy(*event);
        return;
    }
    // A text still coming in is read-only until it is in: a drop of text waits for it.
    if (isReadOnly() && holdsInput() && editableOnceIn() && canInsertFromMimeData(event->mimeData())) {
        acceptFileDropAsCopy(*event);
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void EditorTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (containsFileUrls(event->mimeData())) {
        acceptFileDropAsCopy(*event);
        return;
    }
    if (isReadOnly() && holdsInput() && editableOnceIn() && canInsertFromMimeData(event->mimeData())) {
        acceptFileDropAsCopy(*event);
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void EditorTextView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> files = fileUrls(event->mimeData());
    if (files.isEmpty()) {
        dropText(event);
        return;
    }
    if (!acceptFileDropAsCopy(*event))
        return;
    QPointer<EditorTextView> guard(this);
    for (const QUrl& url : files) {
        if (!guard)
            return;
        QVariantMap userInfo{{QStringLiteral("url"), url}};
        if (QWidget* top = window(); top && windowIdentity())
            userInfo.insert(QStringLiteral("targetWindowID"), QVariant::fromValue<quint64>(windowIdentity()(top)));
        if (m_splitColumnTag)
            userInfo.insert(QStringLiteral("column"), *m_splitColumnTag);
        CommandBus::shared().post(dropFileNotification, nullptr, userInfo);
    }
}
