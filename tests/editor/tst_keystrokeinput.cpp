#include "testregistry.h"
#include "keystrokesfixture.h"

namespace tst_keystrokeinput {

using namespace keystrokesfixture;

// Text that comes in other ways than typed keys: copies of a selection, pastes of any
// source, input methods, and typing in overwrite mode.
class TestKeystrokeInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setWordWrap(true); }

    void selectionOfOnlyACutCopiesNothing();
    void pasteOfAnySource_data();
    void pasteOfAnySource();
    void inputMethodEditsAsQtDoes_data();
    void inputMethodEditsAsQtDoes();
    void typingInOverwriteMode_data();
    void typingInOverwriteMode();
};

// A selection of nothing but a cut copies nothing, however the copy or cut is asked for:
// the keys, the context menu; and one made by Shift+Right or the mouse is no selection.
void TestKeystrokeInput::selectionOfOnlyACutCopiesNothing()
{
    const QString content = u"# H\n"_s + words(width + 300) + u"\nend\n"_s;
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    const int cut = firstCut(view); // the caret before the soft break
    QCOMPARE(view->toDocumentOffset(cut), 4 + width);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"kept"_s);
    const auto selectCut = [&] {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(cut);
        cursor.setPosition(cut + 1, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    };

    for (const QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Cut}) {
        selectCut();
        const QKeySequence sequence(key);
        QTest::keyClick(view, Qt::Key(sequence[0].key()), sequence[0].keyboardModifiers());
        QCOMPARE(clipboard->text(), u"kept"_s);
        QCOMPARE(pane.saved(), content.toUtf8());
    }

    // The context menu offers no Copy or Cut of it.
    selectCut();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, view->cursorRect().center(),
                                view->viewport()->mapToGlobal(view->cursorRect().center()));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == u"edit-copy" || action->objectName() == u"edit-cut") {
            QVERIFY(!action->isEnabled());
            action->trigger();
        }
    }
    menu->close();
    QCOMPARE(clipboard->text(), u"kept"_s);
    QCOMPARE(pane.saved(), content.toUtf8());

    // Shift+Right from before the cut selects the character beyond it.
    pane.caretAt(cut);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view->selectedRange(), (TextRange{4 + width, 1}));
    // And back: nothing of the file is selected, the caret stands there.
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(!view->textCursor().hasSelection());

    // Dragged over the cut alone with the mouse: a caret when the button is let go.
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(cut);
    view->setTextCursor(cursor);
    selectCut();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cursorRect().center());
    QVERIFY(!view->textCursor().hasSelection());
    QCOMPARE(clipboard->text(), u"kept"_s);
}

void TestKeystrokeInput::pasteOfAnySource_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("pasted"); // what goes in, written as the note's (LF)
    const QStringList hows{u"Ctrl+V"_s,          u"Shift+Insert"_s, u"Edit > Paste"_s,
                           u"context menu Paste"_s, u"middle-click"_s, u"drop"_s};
    const QList<std::pair<QString, QString>> sources{
        {u"nothing"_s, {}},
        {u"empty data"_s, {}},
        {u"HTML only"_s, {}},
        {u"an image only"_s, {}},
        {u"a file list only"_s, {}},
        {u"CR LF text"_s, u"p\nq\n"_s},
        {u"Markdown first, with text"_s, u"# T\n- a\n"_s},
    };
    for (const QString& how : hows) {
        for (const auto& [source, pasted] : sources) {
            QTest::addRow("%s, %s", qPrintable(how), qPrintable(source)) << how << source << true << pasted;
            if (source == u"nothing")
                QTest::addRow("%s, %s, word wrap off", qPrintable(how), qPrintable(source))
                    << how << source << false << pasted;
        }
    }
}

// A note "ab", Ctrl+End, "unsaved" typed, then a paste or a drop of a source of each
// kind: the program lives, the typing stays, and only text goes in (files dropped are
// handed to the window), as one step of its own.
void TestKeystrokeInput::pasteOfAnySource()
{
    QFETCH(QString, how);
    QFETCH(QString, source);
    QFETCH(bool, wrap);
    QFETCH(QString, pasted);
    AppSettings::shared().setWordWrap(wrap);
    const QString content = u"ab\n"_s;
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, u"unsaved"_s);
    const QString typed = content + u"unsaved"_s;
    QCOMPARE(pane.saved(), typed.toUtf8());

    QList<QVariantMap> dropped;
    QObject context;
    CommandBus::shared().observe(EditorTextView::dropFileNotification, &context,
                                 [&dropped](const CommandNotification& n) { dropped.append(n.userInfo); });
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool middle = how == u"middle-click";
    // Without a primary selection on this platform a middle-click pastes nothing.
    if (middle && !clipboard->supportsSelection())
        pasted.clear();
    const QClipboard::Mode mode = middle && clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    std::unique_ptr<QMimeData> data = pasteSource(source);
    if (how != u"drop") {
        if (data)
            clipboard->setMimeData(data.release(), mode);
        else
            clipboard->clear(mode);
    }
    const QPoint caret = view->cursorRect().center();
    if (how == u"Ctrl+V") {
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"Shift+Insert") {
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"Edit > Paste") {
        // As the Edit menu asks the window's focused widget.
        QCOMPARE(pane.window.focusWidget(), view);
        QVERIFY(QMetaObject::invokeMethod(pane.window.focusWidget(), "paste"));
    } else if (how == u"context menu Paste") {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, caret, view->viewport()->mapToGlobal(caret));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == u"edit-paste")
                paste = action;
        QVERIFY(paste);
        // Offered only when there is text to paste.
        QCOMPARE(paste->isEnabled(), !pasted.isEmpty());
        paste->trigger();
        menu->close();
    } else if (middle) {
        QTest::mouseClick(view->viewport(), Qt::MiddleButton, Qt::NoModifier, caret);
    } else {
        QDragEnterEvent enter(caret, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(caret, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(caret), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
    }

    const QString expected = typed + pasted;
    QCOMPARE(pane.saved(), expected.toUtf8());
    QCOMPARE(view->documentText(), expected);
    QVERIFY(marksAreTheText(view));
    QCOMPARE(dropped.size(), how == u"drop" && source == u"a file list only" ? 1 : 0);
    // What went in is one step; the typing before it another.
    if (!pasted.isEmpty()) {
        undoKey(view);
        QCOMPARE(pane.saved(), typed.toUtf8());
    }
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
    // And the view still takes keys.
    QTest::keyClicks(view, u"z"_s);
    QCOMPARE(pane.saved(), (content + u"z"_s).toUtf8());
}

void TestKeystrokeInput::inputMethodEditsAsQtDoes_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("anchor"); // editor positions
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("composing"); // composed before the commit; none when empty
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QString>("composingOn"); // what the commit's event goes on composing

    QTest::newRow("a replacement with a selection") << u"hello world\n"_s << 6 << 11 << QString() << u"Q"_s << -1 << 1
                                                    << QString();
    QTest::newRow("a selection, no replacement") << u"hello world\n"_s << 5 << 0 << QString() << u"Hi"_s << 0 << 0
                                                 << QString();
    QTest::newRow("a replacement before the caret") << u"hello\n"_s << 5 << 5 << QString() << u"p"_s << -2 << 2
                                                    << QString();
    QTest::newRow("a replacement after the caret") << u"abcdef\n"_s << 2 << 2 << QString() << u"X"_s << 1 << 2
                                                   << QString();
    QTest::newRow("a replacement, nothing committed") << u"abcdef\n"_s << 3 << 3 << QString() << QString() << -1 << 1
                                                      << QString();
    QTest::newRow("a replacement over an emoji") << u"a\U0001F600b\n"_s << 3 << 3 << QString() << u"c"_s << -2 << 2
                                                 << QString();
    QTest::newRow("composed, then a commit") << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X"_s << 0 << 0 << QString();
    QTest::newRow("composed, then a commit ending in a line feed")
        << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X\n"_s << 0 << 0 << QString();
    QTest::newRow("composed, a commit ending in a line feed, composing on")
        << u"ab\ncd\n"_s << 2 << 2 << u"xyz"_s << u"X\n"_s << 0 << 0 << u"k"_s;
    QTest::newRow("composed, a commit replacing the word before")
        << u"ab cd\n"_s << 5 << 5 << u"xyz"_s << u"EF"_s << -2 << 2 << QString();
    QTest::newRow("lines committed into a CR LF note")
        << u"a\r\nb\r\n"_s << 1 << 1 << QString() << u"x\ny"_s << 0 << 0 << QString();
    QTest::newRow("a commit ending in a line feed, over a selection, with a replacement")
        << u"one two three\n"_s << 4 << 7 << QString() << u"2\n"_s << -1 << 1 << QString();
}

// Input method events on the view edit what they edit in a bare QPlainTextEdit (the
// selection goes first, the replacement is counted from the caret there), draw no
// composed text but what the input method still composes, at the caret, and are undone
// with one Ctrl+Z.
void TestKeystrokeInput::inputMethodEditsAsQtDoes()
{
    QFETCH(QString, content);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, composing);
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, composingOn);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    selectEditorRange(view, anchor, caret);
    BareEdit bare(content, anchor, caret);

    const auto send = [&](QWidget* to) {
        if (!composing.isEmpty()) {
            QInputMethodEvent composed(composing, {});
            QApplication::sendEvent(to, &composed);
        }
        QInputMethodEvent event(composingOn, {});
        event.setCommitString(commit, replacementStart, replacementLength);
        QApplication::sendEvent(to, &event);
    };
    send(view);
    send(&bare.edit);

    const QString lineBreak = content.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    QCOMPARE(view->document()->toPlainText(), bare.edit.toPlainText());
    QCOMPARE(view->textCursor().position(), bare.edit.textCursor().position());
    QVERIFY(marksAreTheText(view));
    // Nothing composed is drawn but what is still being composed, in the caret's line.
    QStringList drawn(view->document()->blockCount());
    drawn[view->textCursor().blockNumber()] = composingOn;
    QCOMPARE(composedTexts(*view), drawn);

    // The composition ends without a commit: nothing is drawn, nothing changes.
    QInputMethodEvent ended;
    QApplication::sendEvent(view, &ended);
    QCOMPARE(composedTexts(*view), QStringList(view->document()->blockCount()));
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    undoKey(view);
    QCOMPARE(pane.saved(), content.toUtf8());
    QVERIFY(!view->document()->isUndoAvailable());
}

void TestKeystrokeInput::typingInOverwriteMode_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("anchor"); // editor positions; -1: right after the first cut, -2: right before it
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");

    QTest::newRow("in a line") << u"abcd\n"_s << 1 << 1 << u"XY"_s;
    QTest::newRow("at a line's end") << u"ab\ncd\n"_s << 2 << 2 << u"XY"_s;
    QTest::newRow("before a CR LF line break") << u"ab\r\ncd\r\n"_s << 1 << 1 << u"XYZ"_s;
    QTest::newRow("before an emoji") << u"a\U0001F600bc\n"_s << 1 << 1 << u"XY"_s;
    QTest::newRow("over a selection") << u"abcd\n"_s << 1 << 3 << u"XY"_s;
    QTest::newRow("at the end of the text") << u"ab"_s << 2 << 2 << u"XY"_s;
    const QString longLine = u"# H\n"_s + words(width + 300) + u"\nend\n"_s;
    QTest::newRow("right after a cut") << longLine << -1 << -1 << u"XY"_s;
    QTest::newRow("right before a cut") << longLine << -2 << -2 << u"XY"_s;
}

// With overwrite mode on, each typed character takes the place of the one after the
// caret (none at a line's end), as in a bare QPlainTextEdit; at a cut, of the file's
// next character. The typing is one step.
void TestKeystrokeInput::typingInOverwriteMode()
{
    QFETCH(QString, content);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    Pane pane(content);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    const auto resolved = [view](int position) {
        return position >= 0 ? position : firstCut(view) + (position == -1 ? 1 : 0);
    };
    if (anchor < 0)
        QVERIFY(firstCut(view) > 0);
    selectEditorRange(view, resolved(anchor), resolved(caret));
    // The reference holds the file's text uncut: the same places in the file.
    const qsizetype fileAnchor = view->toDocumentOffset(resolved(anchor));
    const qsizetype fileCaret = view->toDocumentOffset(resolved(caret));
    const auto editorOffset = [&content](qsizetype offset) {
        return int(offset - QStringView(content).first(offset).count(u"\r\n"_s));
    };
    BareEdit bare(content, editorOffset(fileAnchor), editorOffset(fileCaret));
    view->setOverwriteMode(true);
    bare.edit.setOverwriteMode(true);
    QTest::keyClicks(view, typed);
    QTest::keyClicks(&bare.edit, typed);

    const QString lineBreak = content.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QCOMPARE(pane.saved(), bare.text(lineBreak).toUtf8());
    QCOMPARE(view->selectedRange(), (TextRange{std::min(fileAnchor, fileCaret) + typed.size(), 0}));
    QVERIFY(marksAreTheText(view));
    QVERIFY2(isOneStep(pane, content, bare.text(lineBreak)), "the typing is not one step");
}

QUILLMERE_TEST_MAIN(TestKeystrokeInput)
} // namespace tst_keystrokeinput
#include "tst_keystrokeinput.moc"
