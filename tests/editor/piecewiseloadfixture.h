#pragma once

// What the tests of a text that comes into the editor in pieces share: a pane whose
// text comes in pieces of a small size, and documents and texts for it.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QTest>
#include <memory>
#include "documents/markdowndocument.h"
#include "editor/heldinput.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/linenumberview.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "testenvironment.h"

namespace piecewiseloadfixture {

using namespace Qt::StringLiterals;

// A long text reaches the view in pieces between turns of the event loop. These tests
// give short texts in pieces of a few characters, so that every case has many pieces.

constexpr qsizetype threshold = 40;
constexpr qsizetype pieceLength = 16;

inline std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp::fromSecondsSinceReference(1000));
}

// A shown window with one pane whose view takes texts of `threshold` units and more in
// pieces; `content` is set after that.
struct PiecewisePane {
    explicit PiecewisePane(const QString& content, qsizetype from = threshold, qsizetype piece = pieceLength)
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(nullptr, nullptr, &window);
        pane->textView()->setPiecewiseLoadLengths(from, piece);
        layout->addWidget(pane);
        window.show();
        document = makeDocument(content);
        pane->setDocument(document);
    }
    EditorTextView* view() const { return pane->textView(); }
    bool waitUntilIn() const
    {
        return QTest::qWaitFor([this] { return !view()->isLoadingText(); }, 10000);
    }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// Lines of every kind of break, non-ASCII characters and a byte order mark, `count`
// times over.
inline QString mixedText(int count)
{
    QString text = u"\uFEFF# Titel \u00E4\u00F6\u00FC\r\n"_s;
    for (int i = 0; i < count; ++i)
        text += u"Line %1 na\u00EFve \U0001F600 caf\u00E9\r\nsecond\nthird\rfourth\u2028fifth\u2029"_s.arg(i);
    return text;
}

inline void commitText(QWidget* view, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(view, &event);
}

inline void composeText(QWidget* view, const QString& preedit)
{
    QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
    QCoreApplication::sendEvent(view, &event);
}

inline bool inputMethodEnabled(QWidget* view)
{
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(view, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// What is typed, as a script: a character is a key (an emoji, a format character or a
// letter outside ASCII goes in as an input method's commit), "<" goes left, "^z" and
// "^y" undo and redo.
inline void playInput(QWidget* view, const QString& script)
{
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'<') {
            QTest::keyClick(view, Qt::Key_Left);
        } else if (c == u'^' && i + 1 < script.size()) {
            const QChar command = script[++i];
            if (command == u'z')
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            else
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (c.isHighSurrogate() && i + 1 < script.size()) {
            commitText(view, script.mid(i++, 2));
        } else if (c.unicode() > 0x7F) {
            commitText(view, QString(c));
        } else {
            QTest::keyClicks(view, QString(c));
        }
    }
}

// A change made elsewhere (a property, a link rewritten by a rename, a script) to the
// note's text as it stands: the first `from` gives way to `to`, as one edit.
inline bool changeElsewhere(MarkdownDocument& document, const QString& from, const QString& to)
{
    const qsizetype at = document.content().indexOf(from);
    if (at < 0)
        return false;
    return document.editContent(QString(document.content()).replace(at, from.size(), to));
}

// The point of the viewport where the text starts.
inline QPoint textStart(EditorTextView* view)
{
    return view->cursorRect(QTextCursor(view->document())).center();
}

// Opens the view's context menu at the start of the text and chooses the item of that
// name ("edit-paste", "edit-cut", "select-all", ...).
inline void chooseFromContextMenu(EditorTextView* view, const QString& item)
{
    const QPoint at = textStart(view);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    const QList<QMenu*> menus = view->findChildren<QMenu*>();
    QMenu* menu = nullptr;
    for (QMenu* candidate : menus)
        if (candidate->isVisible())
            menu = candidate;
    QVERIFY(menu);
    QAction* chosen = menu->findChild<QAction*>(item);
    if (!chosen)
        for (QAction* action : menu->actions())
            if (action->objectName() == item)
                chosen = action;
    QVERIFY2(chosen && chosen->isEnabled(), qPrintable(item));
    menu->close();
    chosen->trigger();
}

// Drags a text from elsewhere and drops it at the start of the text.
inline void dropText(EditorTextView* view, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at = textStart(view);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
}

// The viewport point of the caret before the first `text` in what the view shows, and
// `into` characters further; the user clicks there once the text is on screen.
inline QPoint pointBefore(EditorTextView* view, const QString& text, int into = 0)
{
    qsizetype at = -1;
    if (!QTest::qWaitFor([&] { return (at = view->document()->toPlainText().indexOf(text)) >= 0; }, 10000))
        return {};
    QTextCursor cursor(view->document());
    cursor.setPosition(int(at) + into);
    return view->cursorRect(cursor).center();
}

// Gives a view what a script names, one step at a time: a character is typed, and so is
// "Return"; "^Z" and "^+Z" are the Undo and Redo keys; "undo", "redo", "cut", "copy",
// "paste" and "selectAll" are the view's slots called by name, as the Edit menu calls
// them; "ctx:" and an item's name chooses it from the context menu; "middle" pastes the
// primary selection with the middle button, and "drop" drops a "D", both at the start of
// the text; "applyUndo" and "applyRedo" are posted for the view; "mark" is a command run
// in its turn, which notes the text it finds. The left button clicks before a text the
// view shows ("click:of"), Shift+clicks there ("shift:of"), double-clicks inside a
// word ("dblclick:text") or drags from before one text to before another
// ("drag:line-of").
inline void play(EditorTextView* view, const QStringList& script, QStringList& marks)
{
    for (const QString& step : script) {
        if (step == u"^Z")
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        else if (step == u"^+Z")
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else if (step == u"undo" || step == u"redo" || step == u"paste" || step == u"cut" || step == u"copy"
                 || step == u"selectAll")
            QVERIFY(QMetaObject::invokeMethod(view, step.toLatin1().constData()));
        else if (step.startsWith(u"ctx:"))
            chooseFromContextMenu(view, step.sliced(4));
        else if (step == u"middle")
            QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, textStart(view));
        else if (step.startsWith(u"click:"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointBefore(view, step.sliced(6)));
        else if (step.startsWith(u"shift:"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointBefore(view, step.sliced(6)));
        else if (step.startsWith(u"dblclick:"))
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointBefore(view, step.sliced(9), 1));
        else if (step.startsWith(u"drag:")) {
            const QStringList ends = step.sliced(5).split(u'-');
            const QPoint from = pointBefore(view, ends.first());
            const QPoint to = pointBefore(view, ends.last());
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(view->viewport(), (from + to) / 2);
            QTest::mouseMove(view->viewport(), to);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        }
        else if (step == u"drop")
            dropText(view, u"D"_s);
        else if (step == u"applyUndo" || step == u"applyRedo")
            CommandBus::shared().post(step, view);
        else if (step == u"Return")
            QTest::keyClick(view, Qt::Key_Return);
        else if (step == u"mark")
            view->runInTurn([&marks](EditorTextView& shows) { marks << shows.documentText(); });
        else
            QTest::keyClicks(view, step);
        QCoreApplication::processEvents();
    }
}

} // namespace piecewiseloadfixture
