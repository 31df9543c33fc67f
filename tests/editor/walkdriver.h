// What drives a walk on the real pane: the pane, what its screen shows, a walk that
// makes each step with real keys and checks it against the model (the checks are in
// walkchecks.h), and the notes and steps the random walks pick from (see
// tst_editingwalks.cpp).

#pragma once

#include <QTest>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findreplacebar.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "walkchild.h"
#include "walkhost.h"
#include "walkmodel.h"

namespace {

// --- The screen ----------------------------------------------------------------------------

// The rows on screen read against the file's text: where each row of the editor
// (QTextDocument's blocks) starts in the file, and whether it goes on a line cut before
// it. A separator where the file has a line break stands for it; one where it has none
// is a cut.
struct Screen {
    struct Row {
        qsizetype fileStart = 0;
        int editorStart = 0;
        int length = 0;
        bool afterCut = false;
    };
    QList<Row> rows;
    QString problem; // empty when the rows are the file's text

    Screen(const QTextDocument& document, const Model& model)
    {
        qsizetype f = model.contentStart;
        bool afterCut = false;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QString row = block.text();
            if (QStringView(model.text).sliced(std::min(f, model.text.size())).left(row.size()) != row) {
                problem = u"row %1 shows \"%2\", the file has \"%3\" there"_s.arg(block.blockNumber())
                              .arg(shown(row.left(60)), shown(model.text.mid(f, 60)));
                return;
            }
            rows.append(Row{f, block.position(), int(row.size()), afterCut});
            f += row.size();
            if (block.next().isValid()) {
                const qsizetype lineBreak = model.breakLength(f);
                afterCut = lineBreak == 0;
                f += lineBreak;
            } else if (f != model.text.size()) {
                problem = u"the rows end at %1 of the file's %2 units"_s.arg(f).arg(model.text.size());
            }
        }
    }
    QList<qsizetype> cuts() const
    {
        QList<qsizetype> result;
        for (const Row& row : rows)
            if (row.afterCut)
                result.append(row.fileStart);
        return result;
    }
    // The editor position of a file offset; at a cut, on the side given (-1 before it,
    // +1 after it).
    int editorPosition(qsizetype offset, int side) const
    {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows.at(i);
            if (offset > row.fileStart + row.length)
                continue;
            if (offset == row.fileStart + row.length && side > 0 && i + 1 < rows.size() && rows.at(i + 1).afterCut)
                return rows.at(i + 1).editorStart;
            return row.editorStart + int(std::max<qsizetype>(offset - row.fileStart, 0));
        }
        return rows.isEmpty() ? 0 : rows.last().editorStart + rows.last().length;
    }
};

QString escapedBytes(const QByteArray& bytes)
{
    QString out;
    for (const char32_t c : QString::fromUtf8(bytes).toUcs4()) {
        if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == 0xFEFF)
            out += u"<BOM>"_s;
        else if (c < 0x20 || c > 0x7E)
            out += u'<' + codePoints(QString::fromUcs4(&c, 1)) + u'>';
        else
            out += QChar(c);
    }
    return out;
}

// Where two texts first differ, with some bytes on either side.
QString diffAround(const QByteArray& saved, const QByteArray& expected)
{
    qsizetype i = 0;
    while (i < saved.size() && i < expected.size() && saved[i] == expected[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 40);
    return u"first difference at byte %1 (saved %2 bytes, expected %3)\n    saved:    ...%4...\n    expected: ...%5..."_s
        .arg(i)
        .arg(saved.size())
        .arg(expected.size())
        .arg(escapedBytes(saved.mid(from, 100)), escapedBytes(expected.mid(from, 100)));
}

// One walk: where it runs, the model, the history recorded and the steps so far.
class Walk {
public:
    Walk(const QString& content, quint32 seed, const WalkSetup& setup = {})
        : m_model(content)
        , m_seed(seed)
    {
        QString problem;
        m_host = makeHost(content, setup, &problem);
        if (!m_host) {
            m_failure = u"seed %1: %2 (%3)"_s.arg(seed).arg(problem, describe(setup));
            return;
        }
        view()->setFocus();
        m_host->pane()->coordinator()->findController().setBeep([] {});
        m_model.clipboard = u"clip"_s;
        QGuiApplication::clipboard()->setText(m_model.clipboard);
        m_history.append(content);
    }

    EditorTextView* view() const { return m_host->view(); }
    bool hasWindow() const { return m_host && m_host->hasWindow(); }
    const Model& model() const { return m_model; }
    const QString& failure() const { return m_failure; }
    Screen screen() const { return Screen(*view()->document(), m_model); }
    int undoSteps() const { return view()->document()->availableUndoSteps(); }

    // Runs a step in the pane and in the model, and checks. False on the first failure.
    bool perform(const Step& step)
    {
        if (!m_failure.isEmpty())
            return false;
        m_steps.append(describe(step));
        journalStep(m_steps.size(), m_steps.last());
        const int junctionsBefore = m_model.junctions;
        if (step.op == Op::type) {
            // Each character is a key of its own, checked as one; a long text is checked
            // once it is all typed (an undo step one of its keys made on its own then
            // shows as an undo that lands on a text the history never held).
            // A key typed right where the last typed text ended, with nothing between,
            // goes on the same run of typing: one action, whatever QTextDocument counts.
            const bool eachKey = step.text.size() <= 64;
            const int stepsBefore = undoSteps();
            const bool runGoesOn = continuesRun(Op::type);
            for (const QChar c : step.text) {
                const int keyStepsBefore = undoSteps();
                const bool joins = continuesRun(Op::type);
                QTest::keyClick(view(), c.toLatin1());
                m_model.typeCharacter(c);
                m_runAt = m_model.caret;
                m_runOp = Op::type;
                if (eachKey && !checkForward(keyStepsBefore, joins))
                    return false;
            }
            return eachKey || checkForward(stepsBefore, runGoesOn);
        }
        // A Backspace pressed where the Backspace before left the caret goes on its run,
        // and so does a Delete; a key's text or an input method's commit is typed text,
        // which goes on a run of typing. A step that neither edits nor moves the caret
        // leaves the run as it was.
        const Op runKind = runOf(step.op);
        const bool runGoesOn = runKind != Op::caretIn && continuesRun(runKind);
        const qsizetype runAt = m_runAt;
        const int caretBefore = view()->textCursor().hasSelection() ? -1 : view()->textCursor().position();
        m_runAt = -1;
        const int stepsBefore = undoSteps();
        const int allStepsBefore = allSteps();
        const bool undoBefore = view()->document()->isUndoAvailable();
        const bool redoBefore = view()->document()->isRedoAvailable();
        const bool history = step.op == Op::undo || step.op == Op::redo;
        const QString shownBefore = history ? view()->document()->toRawText() : QString();
        if (!run(step))
            return false;
        if (m_model.junctions != junctionsBefore)
            m_steps.last() += u" (a lone CR meets an LF)"_s;
        if (history)
            return checkHistory(step.op == Op::undo, stepsBefore, allStepsBefore, shownBefore);
        if (step.op == Op::caretIn)
            return true;
        if (step.op == Op::rename)
            return checkRewrite(undoBefore, redoBefore);
        if (runKind != Op::caretIn) {
            m_runAt = m_model.caret;
            m_runOp = runKind;
        } else if (keepsRun(step.op, caretBefore)) {
            m_runAt = runAt;
        }
        return checkForward(stepsBefore, runGoesOn);
    }

private:
    // The length of QTextDocument's undo stack: what an undo or a redo never changes
    // unless it makes an edit of its own. (The redo count it gives is one short while
    // there is anything to redo.)
    int allSteps() const
    {
        const QTextDocument& document = *view()->document();
        return document.availableUndoSteps() + document.availableRedoSteps() + (document.isRedoAvailable() ? 1 : 0);
    }

    void fail(const QString& what, const QByteArray& saved = {})
    {
        QString message = u"seed %1, step %2: %3"_s.arg(m_seed).arg(m_steps.size()).arg(what);
        if (!saved.isNull())
            message += u'\n' + diffAround(saved, m_model.text.toUtf8());
        QStringList numbered;
        for (qsizetype i = 0; i < m_steps.size(); ++i)
            numbered.append(u"%1. %2"_s.arg(i + 1).arg(m_steps.at(i)));
        m_failure = message;
        qWarning().noquote() << message << "\n  steps:" << numbered.join(u"; "_s);
    }

    // A key as the keyboard sends it: with Ctrl, a letter's text is its control
    // character (Ctrl+X is U+0018), not the letter.
    void press(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if ((modifiers & Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
            QTest::sendKeyEvent(QTest::Click, view(), k, QString(QChar(k - Qt::Key_A + 1)), modifiers);
        else
            QTest::keyClick(view(), k, modifiers);
    }

    void setSelection(qsizetype anchor, int anchorSide, qsizetype caret, int caretSide)
    {
        const Screen rows = screen();
        QTextCursor cursor(view()->document());
        cursor.setPosition(rows.editorPosition(anchor, anchorSide));
        cursor.setPosition(rows.editorPosition(caret, caretSide), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }

    // Home and End move to the start or end of the row on screen: the caret is read
    // back, and must have stayed on its line of the file.
    bool readBackRowMove(bool extend)
    {
        const TextRange range = view()->selectedRange();
        const qsizetype first = m_model.lineStart(m_model.caret);
        const qsizetype last = m_model.lineEnd(m_model.caret);
        qsizetype caret = range.location;
        if (!extend && range.length != 0) {
            fail(u"Home or End left a selection %1+%2"_s.arg(range.location).arg(range.length));
            return false;
        }
        if (extend) {
            if (range.location == m_model.anchor)
                caret = range.location + range.length;
            else if (range.location + range.length != m_model.anchor) {
                fail(u"Shift+Home or Shift+End moved the selection's anchor: %1+%2, anchor %3"_s.arg(range.location)
                         .arg(range.length)
                         .arg(m_model.anchor));
                return false;
            }
        }
        if (caret < first || caret > last) {
            fail(u"Home or End took the caret to %1, off its line %2..%3"_s.arg(caret).arg(first).arg(last));
            return false;
        }
        // A selection drawn back to its anchor from the other side of a cut holds the
        // cut and nothing of the file: what a key does to it is left open here, so it
        // is made a caret.
        if (extend && caret == m_model.anchor)
            view()->setSelectedRange(TextRange{caret, 0});
        m_model.select(extend ? m_model.anchor : caret, caret);
        return true;
    }

    bool run(const Step& step)
    {
        Model& m = m_model;
        switch (step.op) {
        case Op::select:
            view()->setSelectedRange(TextRange{step.a, step.b - step.a});
            m.select(step.a, step.b);
            break;
        case Op::place:
            // Both ends of an empty selection on one side of a cut (see readBackRowMove).
            setSelection(step.a, step.sideA, step.b, step.a == step.b ? step.sideA : step.sideB);
            m.select(step.a, step.b);
            break;
        case Op::arrowTo: {
            const qsizetype from = step.sideA > 0 ? m.next(step.a) : m.previous(step.a);
            view()->setSelectedRange(TextRange{from, 0});
            press(step.sideA > 0 ? Qt::Key_Left : Qt::Key_Right);
            m.select(step.a, step.a);
            break;
        }
        case Op::type: break; // see perform()
        case Op::enter:
            press(Qt::Key_Return);
            m.enter();
            break;
        case Op::backspace:
            press(Qt::Key_Backspace);
            m.backspace();
            break;
        case Op::del:
            press(Qt::Key_Delete);
            m.deleteForward();
            break;
        case Op::tab:
            press(Qt::Key_Tab);
            if (m.hasSelection())
                m.indent(false);
            else
                m.replaceSelection(u"  "_s);
            break;
        case Op::backtab:
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            m.indent(true);
            break;
        case Op::shiftLeft:
        case Op::shiftRight:
            for (int i = 0; i < step.count; ++i) {
                press(step.op == Op::shiftLeft ? Qt::Key_Left : Qt::Key_Right, Qt::ShiftModifier);
                m.select(m.anchor, step.op == Op::shiftLeft ? m.previous(m.caret) : m.next(m.caret));
            }
            break;
        case Op::home: press(Qt::Key_Home); return readBackRowMove(false);
        case Op::end: press(Qt::Key_End); return readBackRowMove(false);
        case Op::shiftHome: press(Qt::Key_Home, Qt::ShiftModifier); return readBackRowMove(true);
        case Op::shiftEnd: press(Qt::Key_End, Qt::ShiftModifier); return readBackRowMove(true);
        case Op::cut:
        case Op::copy:
            press(step.op == Op::cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            if (m.hasSelection()) {
                m.clipboard = m.copied(m.start(), m.end());
                if (step.op == Op::cut)
                    m.replaceSelection({});
            }
            if (QGuiApplication::clipboard()->text() != m.clipboard) {
                fail(u"the clipboard holds \"%1\", not \"%2\""_s.arg(shown(QGuiApplication::clipboard()->text()),
                                                                     shown(m.clipboard)));
                return false;
            }
            break;
        case Op::paste:
            press(Qt::Key_V, Qt::ControlModifier);
            m.paste(m.clipboard);
            break;
        case Op::shiftInsert:
            press(Qt::Key_Insert, Qt::ShiftModifier);
            m.paste(m.clipboard);
            break;
        case Op::middleClick: return middleClick();
        case Op::clip:
            if (step.text.isEmpty()) {
                // The primary selection too: nothing to paste with any key or click.
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->clear(QClipboard::Selection);
            } else {
                QGuiApplication::clipboard()->setText(step.text);
                if (QGuiApplication::clipboard()->supportsSelection())
                    QGuiApplication::clipboard()->setText(step.text, QClipboard::Selection);
            }
            m.clipboard = step.text;
            break;
        case Op::command:
            CommandBus::shared().post(step.text, view());
            if (!m.applies(step.text)) {
                fail(u"no model of the command %1"_s.arg(step.text));
                return false;
            }
            break;
        case Op::replaceAll: {
            FindPaneState state;
            state.query = step.text;
            state.replacement = step.replacement;
            state.caseSensitive = step.caseSensitive;
            state.useRegex = step.regex;
            state.showReplaceRow = true;
            state.visible = true;
            m_host->pane()->setFindState(state);
            FindReplaceBar* bar = m_host->pane()->findBar();
            if (!bar || !bar->replaceAllButton()->isEnabled()) {
                fail(u"the find bar offers no Replace All"_s);
                return false;
            }
            bar->replaceAllButton()->click();
            m.replaceAll(step);
            break;
        }
        case Op::undo:
            if (step.viaCommand)
                CommandBus::shared().post(u"applyUndo"_s, view());
            else
                press(Qt::Key_Z, Qt::ControlModifier);
            break;
        case Op::redo:
            if (step.viaCommand)
                CommandBus::shared().post(u"applyRedo"_s, view());
            else
                press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Op::save: {
            const QByteArray written = m_host->save();
            if (written != m.text.toUtf8()) {
                fail(u"a save writes other bytes than the file's text with the steps made"_s, written);
                return false;
            }
            break;
        }
        default: return runMore(step);
        }
        return true;
    }

    // The keys outside plain typing, and the window's steps.
    bool runMore(const Step& step)
    {
        Model& m = m_model;
        switch (step.op) {
        case Op::keyText: {
            // A key whose text is not what the keyboard's key names: the key's own name
            // for a letter, none for the rest.
            Qt::Key k = Qt::Key_unknown;
            if (step.text.size() == 1 && step.text[0].isLetter() && step.text[0].unicode() < 0x80)
                k = Qt::Key(Qt::Key_A + (step.text[0].toLower().unicode() - u'a'));
            QTest::sendKeyEvent(QTest::Click, view(), k, step.text, step.modifiers);
            m.replaceSelection(step.text);
            break;
        }
        case Op::shiftEnter:
            press(Qt::Key_Return, Qt::ShiftModifier);
            m.replaceSelection(m.lineBreak);
            break;
        case Op::wordBack:
            press(Qt::Key_Backspace, Qt::ControlModifier);
            m.deleteWordBack();
            break;
        case Op::wordForward:
            press(Qt::Key_Delete, Qt::ControlModifier);
            m.deleteWordForward();
            break;
        case Op::selectAll:
            press(Qt::Key_A, Qt::ControlModifier);
            m.select(m.contentStart, m.text.size());
            break;
        case Op::ctrlHome:
            press(Qt::Key_Home, Qt::ControlModifier);
            m.select(m.contentStart, m.contentStart);
            break;
        case Op::ctrlEnd:
            press(Qt::Key_End, Qt::ControlModifier);
            m.select(m.text.size(), m.text.size());
            break;
        case Op::up:
        case Op::down: {
            const qsizetype before = m.caret;
            press(step.op == Op::up ? Qt::Key_Up : Qt::Key_Down);
            const TextRange range = view()->selectedRange();
            if (range.length != 0 || (step.op == Op::up ? range.location > before : range.location < before)) {
                fail(u"%1 took the caret from %2 to %3+%4"_s.arg(describe(step)).arg(before).arg(range.location)
                         .arg(range.length));
                return false;
            }
            m.select(range.location, range.location);
            break;
        }
        case Op::switchNotes:
            if (const QString failure = m_host->switchNotes(step.regex); !failure.isEmpty()) {
                fail(failure);
                return false;
            }
            m.caretKnown = false;
            restartHistoryIfGone();
            break;
        case Op::reload:
            if (const QString failure = m_host->reload(step.text); !failure.isEmpty()) {
                fail(failure);
                return false;
            }
            m = Model(step.text);
            m.caretKnown = false;
            m.clipboard = QGuiApplication::clipboard()->text();
            restartHistoryIfGone();
            break;
        case Op::rename: {
            if (const QString failure = m_host->rename(step.text, step.replacement); !failure.isEmpty()) {
                fail(failure);
                return false;
            }
            m.rewriteLinks(step.text, step.replacement);
            // No step of the history: every text of it holds the new links, also when the
            // note's text holds none (a link typed and undone). A history whose texts change
            // so is made again, without the steps that change nothing there.
            bool rewritten = false;
            for (QString& text : m_history) {
                Model each(text);
                each.rewriteLinks(step.text, step.replacement);
                rewritten = rewritten || each.text != text;
                text = each.text;
            }
            for (qsizetype i = m_history.size() - 1; rewritten && i > 0; --i) {
                if (m_history.at(i) != m_history.at(i - 1))
                    continue;
                m_history.remove(i);
                if (m_at >= i)
                    --m_at;
            }
            static_cast<WindowHost*>(m_host.get())->waitFor(m.text);
            break;
        }
        case Op::caretIn: {
            const TextRange range = view()->selectedRange();
            if (range.location < step.a || range.location + range.length > step.b) {
                fail(u"the selection is %1..%2, not within %3..%4"_s.arg(range.location)
                         .arg(range.location + range.length)
                         .arg(step.a)
                         .arg(step.b));
                return false;
            }
            if (!view()->viewport()->rect().intersects(view()->cursorRect())) {
                fail(u"the caret is out of sight (at %1,%2 of a view of %3x%4)"_s.arg(view()->cursorRect().x())
                         .arg(view()->cursorRect().y())
                         .arg(view()->viewport()->width())
                         .arg(view()->viewport()->height()));
                return false;
            }
            break;
        }
        case Op::compose: {
            QInputMethodEvent composed(step.text, {});
            QApplication::sendEvent(view(), &composed);
            m.compose(step.text);
            break;
        }
        case Op::commit: {
            QInputMethodEvent event(step.replacement, {});
            event.setCommitString(step.text, int(step.a), int(step.b));
            QApplication::sendEvent(view(), &event);
            m.commit(step.text, step.a, step.b, step.replacement);
            break;
        }
        default: fail(u"a step of no kind"_s); return false;
        }
        return true;
    }

    // A middle-click at the caret, shown in the viewport: where the platform has a
    // primary selection, its text goes in at the place clicked (the view's own text
    // while anything of it is selected); elsewhere the click does nothing.
    bool middleClick()
    {
        Model& m = m_model;
        view()->ensureCursorVisible();
        QCoreApplication::processEvents();
        QTextCursor caret = view()->textCursor();
        caret.clearSelection();
        const QPoint point = view()->cursorRect(caret).center();
        const qsizetype clicked = view()->toDocumentOffset(view()->cursorForPosition(point).position());
        QClipboard* clipboard = QGuiApplication::clipboard();
        const bool selection = clipboard->supportsSelection();
        const QString primary = selection ? clipboard->text(QClipboard::Selection) : QString();
        QTest::mouseClick(view()->viewport(), Qt::MiddleButton, Qt::NoModifier, point);
        if (selection) {
            m.select(clicked, clicked);
            m.paste(primary);
        }
        return true;
    }

    // The checks after each step (walkchecks.h).
    bool checkComposed();
    void restartHistoryIfGone();
    bool checkRewrite(bool undoBefore, bool redoBefore);
    bool checkScreen();
    void trace() const;
    static Op runOf(Op op);
    bool keepsRun(Op op, int caretBefore) const;
    bool continuesRun(Op run) const;
    bool checkForward(int stepsBefore, bool joinsTyping = false, bool rewritten = false);
    bool checkHistory(bool undo, int stepsBefore, int allStepsBefore, const QString& shownBefore);
    bool checkRedoAfterUndo();

    std::unique_ptr<WalkHost> m_host;
    Model m_model;
    quint32 m_seed = 0;
    QList<QString> m_history; // the text before any action, then after each
    qsizetype m_at = 0; // where the document stands in m_history
    qsizetype m_runAt = -1; // where the last step of a run left the caret, while nothing else came after it
    Op m_runOp = Op::type; // the kind of that run
    QStringList m_steps;
    QString m_failure;
};

} // namespace
