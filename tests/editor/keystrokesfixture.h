#pragma once

// What the tests of keystrokes in the editor share: keys typed and undone, the steps of
// undo, words around the caret, paste sources and a bare text edit to compare with.

// What keys, pastes, drops and input methods put into a note and take out of it: the
// bytes a save writes after each key, and what each Ctrl+Z and Ctrl+Shift+Z gives back,
// one action at a time. Line breaks typed or pasted are the note's own; text typed next
// to a line break of another kind takes nothing of it; a cut of a long line is no place
// of the file, for word deletion, typing, overwriting and the clipboard alike. A paste
// of a source without text puts nothing in, and an input method's commit edits what it
// edits in a bare QPlainTextEdit.
#include <QTest>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/separatormarks.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "markcheck.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "testenvironment.h"

namespace keystrokesfixture {

using namespace Qt::StringLiterals;

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// The editor offset of the first soft break of the view: the caret before it there, after
// it one further.
inline int firstCut(const EditorTextView* view)
{
    const QList<EditorTextMapping::Break>& breaks = view->mapping().breaks();
    const qsizetype index = breaks.indexOf(EditorTextMapping::Break::soft);
    return index < 0 ? -1 : int(view->mapping().separatorOffset(index));
}

// Words and spaces, as long as asked; the words hold letters and digits only.
inline QString words(qsizetype length)
{
    QString text;
    int word = 0;
    while (text.size() < length)
        text += u"word%1 "_s.arg(word++ % 89);
    text.truncate(length);
    return text;
}

// A key press with the text a keyboard (a layout, a compose sequence, AltGr) gives it.
inline void typeKey(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    int key = Qt::Key_unknown)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

inline void undoKey(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
}

inline void redoKey(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// Whether the note holds `after`, its marks those of its text, and the history's last
// step takes it back to `before` (the first step) and brings it again, with Ctrl+Z and
// Ctrl+Shift+Z.
inline bool isOneStep(const Pane& pane, const QString& before, const QString& after)
{
    EditorTextView* view = pane.view();
    const auto holds = [&pane](const QString& text, const char* when) {
        if (pane.saved() == text.toUtf8())
            return true;
        qWarning() << when << "a save writes" << pane.saved().left(200) << "not" << text.toUtf8().left(200);
        return false;
    };
    if (!holds(after, "after the edit") || !marksAreTheText(view))
        return false;
    undoKey(view);
    if (!holds(before, "after Ctrl+Z") || view->document()->isUndoAvailable())
        return false;
    redoKey(view);
    return holds(after, "after Ctrl+Shift+Z") && !view->document()->isRedoAvailable() && marksAreTheText(view);
}

// The word edges Ctrl+Backspace and Ctrl+Delete find in a line of words and spaces:
// back over spaces, then over the word; on over the word, then over the spaces.
inline qsizetype wordStartBefore(const QString& text, qsizetype caret)
{
    qsizetype i = caret;
    while (i > 0 && text.at(i - 1) == u' ')
        --i;
    while (i > 0 && text.at(i - 1) != u' ' && text.at(i - 1) != u'\n')
        --i;
    return i;
}

inline qsizetype wordEndAfter(const QString& text, qsizetype caret)
{
    qsizetype i = caret;
    while (i < text.size() && text.at(i) != u' ' && text.at(i) != u'\r' && text.at(i) != u'\n')
        ++i;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return i;
}

// A source of a kind a paste or a drop may bring; none for "nothing".
inline std::unique_ptr<QMimeData> pasteSource(const QString& kind)
{
    if (kind == u"nothing")
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (kind == u"HTML only") {
        data->setHtml(u"<p>bold <b>text</b></p>"_s);
    } else if (kind == u"an image only") {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
    } else if (kind == u"a file list only") {
        data->setUrls({QUrl::fromLocalFile(u"/tmp/dropped note.md"_s)});
    } else if (kind == u"CR LF text") {
        data->setText(u"p\r\nq\r\n"_s);
    } else if (kind == u"Markdown first, with text") {
        data->setData(u"text/markdown"_s, "# T\n\n- a\n- b\n");
        data->setText(u"# T\n- a\n"_s);
    }
    return data;
}

// A bare QPlainTextEdit holding a note's text (each line break a line feed), with the
// anchor and the caret at editor positions: the reference the view's editing keeps to.
struct BareEdit {
    BareEdit(const QString& content, int anchor, int caret)
    {
        QString text = content;
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        edit.setPlainText(text);
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    // Its text in the note's line break.
    QString text(const QString& lineBreak) const { return edit.toPlainText().replace(u"\n"_s, lineBreak); }
    QPlainTextEdit edit;
};

inline void selectEditorRange(EditorTextView* view, int anchor, int caret)
{
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

// The composed text each block of a view draws (its layout's preedit area), by block.
inline QStringList composedTexts(const QPlainTextEdit& edit)
{
    QStringList texts;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        texts.append(block.layout() ? block.layout()->preeditAreaText() : QString());
    return texts;
}

} // namespace keystrokesfixture
