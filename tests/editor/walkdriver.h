// What drives a walk on the real pane: the pane, what its screen shows, a walk that
// makes each step with real keys and checks it against the model, and the notes and
// steps the random walks pick from (see tst_editingwalks.cpp).

#pragma once

#include <QtTest>

#include <QClipboard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findreplacebar.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "foundation/commandbus.h"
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
    for (const QChar c : QString::fromUtf8(bytes)) {
        if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == QChar(0xFEFF))
            out += u"<BOM>"_s;
        else
            out += c;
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

// One walk: the pane, the model, the history recorded and the steps so far.
class Walk {
public:
    Walk(const QString& content, quint32 seed)
        : m_pane(content)
        , m_model(content)
        , m_seed(seed)
    {
        view()->setFocus();
        m_pane.pane->coordinator()->findController().setBeep([] {});
        m_model.clipboard = u"clip"_s;
        QGuiApplication::clipboard()->setText(m_model.clipboard);
        m_history.append(content);
    }

    EditorTextView* view() const { return m_pane.view(); }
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
        const int junctionsBefore = m_model.junctions;
        if (step.op == Op::type) {
            // Each character is a key of its own, checked as one.
            for (const QChar c : step.text) {
                const int stepsBefore = undoSteps();
                QTest::keyClick(view(), c.toLatin1());
                m_model.typeCharacter(c);
                if (!checkForward(stepsBefore))
                    return false;
            }
            return true;
        }
        const int stepsBefore = undoSteps();
        const bool history = step.op == Op::undo || step.op == Op::redo;
        const QString shownBefore = history ? view()->document()->toRawText() : QString();
        if (!run(step))
            return false;
        if (m_model.junctions != junctionsBefore)
            m_steps.last() += u" (a lone CR meets an LF)"_s;
        if (history)
            return checkHistory(step.op == Op::undo, stepsBefore, shownBefore);
        return checkForward(stepsBefore);
    }

private:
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
            m.replaceSelection(m.withNoteBreaks(m.clipboard));
            break;
        case Op::clip:
            QGuiApplication::clipboard()->setText(step.text);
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
            m_pane.pane->setFindState(state);
            FindReplaceBar* bar = m_pane.pane->findBar();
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
            // What a save does to the document: it writes the text of this moment, takes
            // it as the content and marks the document clean.
            const QString written = m_pane.document->contentSnapshot().text();
            if (written.toUtf8() != m.text.toUtf8()) {
                fail(u"a save writes other bytes than the file's text with the steps made"_s, written.toUtf8());
                return false;
            }
            m_pane.document->adoptContentText(written, m_pane.document->contentRevision());
            m_pane.document->setIsModified(false);
            m_pane.document->markClean();
            break;
        }
        }
        return true;
    }

    bool checkScreen()
    {
        const Screen rows = screen();
        if (!rows.problem.isEmpty()) {
            fail(u"the screen differs from the file: "_s + rows.problem);
            return false;
        }
        return true;
    }

    // After a step forwards: the bytes are the model's, and that point of the history
    // holds this text.
    // With QUILLMERE_WALK_TRACE set, each step as it is checked.
    void trace() const
    {
        static const bool tracing = qEnvironmentVariableIsSet("QUILLMERE_WALK_TRACE");
        if (!tracing)
            return;
        const TextRange shown = view()->selectedRange();
        qDebug().noquote()
            << u"%1. %2 | selection %3..%4, shown %5..%6 | %7 units | undo steps %8 | history %9 of %10"_s
                   .arg(m_steps.size())
                   .arg(m_steps.last())
                   .arg(m_model.anchor)
                   .arg(m_model.caret)
                   .arg(shown.location)
                   .arg(shown.location + shown.length)
                   .arg(m_model.text.size())
                   .arg(undoSteps())
                   .arg(m_at)
                   .arg(m_history.size() - 1);
    }

    bool checkForward(int stepsBefore)
    {
        trace();
        const QByteArray saved = m_pane.saved();
        if (saved != m_model.text.toUtf8()) {
            fail(u"a save writes other bytes than the file's text with the steps made"_s, saved);
            return false;
        }
        if (!checkScreen())
            return false;
        const TextRange selection = view()->selectedRange();
        if (m_model.caretKnown && selection != TextRange{m_model.start(), m_model.end() - m_model.start()}) {
            fail(u"the selection is %1..%2, where the steps leave %3..%4"_s.arg(selection.location)
                     .arg(selection.location + selection.length)
                     .arg(m_model.start())
                     .arg(m_model.end()));
            return false;
        }
        // The history: a text for each action that left a step in QTextDocument's undo
        // history; typing on that joined the last step (QTextDocument counts no new
        // one) changes that step's text. An edit made after an undo drops what could
        // have been redone.
        const bool newStep = undoSteps() > stepsBefore;
        if (!view()->document()->isRedoAvailable() || newStep || m_model.text != m_history.at(m_at))
            m_history.resize(m_at + 1);
        if (newStep) {
            m_history.append(m_model.text);
            ++m_at;
        } else {
            m_history[m_at] = m_model.text;
        }
        return true;
    }

    // After an undo or redo: the text is the one the history held one action before
    // (or after) the point the document stood at. With nothing to undo or redo it stays.
    // QTextDocument leaves a step of its own that changes nothing now and then (a
    // Return after another edit, in any QPlainTextEdit): an undo or redo that moved
    // its count but changed neither the file's text nor the one on screen, where the
    // next point holds another text, stays at the same point.
    bool checkHistory(bool undo, int stepsBefore, const QString& shownBefore)
    {
        trace();
        const QByteArray saved = m_pane.saved();
        m_model.caretKnown = false;
        const qsizetype wanted =
            undo ? std::max<qsizetype>(m_at - 1, 0) : std::min<qsizetype>(m_at + 1, m_history.size() - 1);
        if (saved != m_history.at(wanted).toUtf8() && undoSteps() != stepsBefore && saved == m_history.at(m_at).toUtf8()
            && view()->document()->toRawText() == shownBefore) {
            m_steps.last() += u" (a step that changes nothing)"_s;
            m_model.text = m_history.at(m_at);
            return checkScreen();
        }
        m_model.text = m_history.at(wanted);
        if (saved != m_model.text.toUtf8()) {
            const QString text = QString::fromUtf8(saved);
            qsizetype found = -1;
            for (qsizetype i = 0; i < m_history.size() && found < 0; ++i)
                if (m_history.at(i) == text)
                    found = i;
            const QString where =
                found < 0 ? u"a text the history never held"_s : u"the text of action %1 of the history"_s.arg(found);
            fail(u"%1 at action %2 of %3 left %4, not the text of action %5"_s.arg(undo ? u"undo"_s : u"redo"_s)
                     .arg(m_at)
                     .arg(m_history.size() - 1)
                     .arg(where)
                     .arg(wanted),
                 saved);
            return false;
        }
        m_at = wanted;
        return checkScreen();
    }

    Pane m_pane;
    Model m_model;
    quint32 m_seed = 0;
    QList<QString> m_history; // the text before any action, then after each
    qsizetype m_at = 0; // where the document stands in m_history
    QStringList m_steps;
    QString m_failure;
};

// --- The walks -----------------------------------------------------------------------------

int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Picks the steps of a walk.
class Walker {
public:
    Walker(Walk& walk, quint32 seed)
        : m_walk(walk)
        , m_random(seed)
    {
    }

    bool step()
    {
        const Model& m = m_walk.model();
        if (!m.caretKnown || chance(30))
            if (!m_walk.perform(placement()))
                return false;
        const int pick = int(m_random.bounded(100));
        Step s;
        if (pick < 18) {
            static const QString typed = u"xyzQ -*1#"_s;
            QString text;
            for (int n = 1 + int(m_random.bounded(3)); n > 0; --n)
                text += typed.at(m_random.bounded(int(typed.size())));
            s = withText(Op::type, text);
        } else if (pick < 26) {
            s = key(Op::enter);
        } else if (pick < 33) {
            s = key(Op::backspace);
        } else if (pick < 40) {
            s = key(Op::del);
        } else if (pick < 45) {
            s = key(Op::tab);
        } else if (pick < 49) {
            s = key(Op::backtab);
        } else if (pick < 55) {
            s = key(chance(50) ? Op::shiftLeft : Op::shiftRight);
            s.count = 1 + int(m_random.bounded(chance(70) ? 3 : 60));
        } else if (pick < 60) {
            static const Op moves[] = {Op::home, Op::end, Op::shiftHome, Op::shiftEnd};
            s = key(moves[m_random.bounded(4)]);
        } else if (pick < 63) {
            s = key(Op::cut);
        } else if (pick < 66) {
            s = key(Op::copy);
        } else if (pick < 71) {
            if (chance(12) && !m_walk.perform(withText(Op::clip, longLine(4500 + m_random.bounded(1000), 7))))
                return false;
            s = key(Op::paste);
        } else if (pick < 79) {
            static const QString commands[] = {u"applyBold"_s,         u"applyItalic"_s, u"applyBulletList"_s,
                                               u"applyNumberedList"_s, u"applyQuote"_s,  u"applyHorizontalRule"_s};
            static const int weights[] = {3, 3, 1, 1, 1, 1};
            int w = int(m_random.bounded(10));
            int i = 0;
            while (w >= weights[i])
                w -= weights[i++];
            s = withText(Op::command, commands[i]);
        } else if (pick < 83) {
            s = pickReplaceAll();
        } else if (pick < 93) {
            s = key(Op::undo);
            s.viaCommand = chance(30);
        } else if (pick < 98) {
            s = key(Op::redo);
            s.viaCommand = chance(30);
        } else {
            s = key(Op::save);
        }
        // Moves that extend a selection need to know which end is its anchor.
        const bool extends = s.op == Op::shiftLeft || s.op == Op::shiftRight || s.op == Op::home || s.op == Op::end
            || s.op == Op::shiftHome || s.op == Op::shiftEnd;
        if (extends && !m_walk.model().directionKnown && !m_walk.perform(placement()))
            return false;
        if (!m_walk.model().caretKnown && !m_walk.perform(placement()))
            return false;
        return m_walk.perform(s);
    }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }

    Step pickReplaceAll()
    {
        switch (m_random.bounded(9)) {
        case 0: return replaceAll(u"qq"_s, u"R"_s, false, false);
        case 1: return replaceAll(u"QQ"_s, u"x\ny"_s, false);
        case 2: return replaceAll(u"abc"_s, u"ABC"_s, false);
        case 3: return replaceAll(u"QQ"_s, {}, false);
        case 4: return replaceAll(u"QQ[A-Za-z0-9]*"_s, u"Z"_s, true);
        case 5: return replaceAll(u"[a-z]\\r?\\n[A-Za-z#-]"_s, u"="_s, true);
        case 6: return replaceAll(u"QQP4[^\\n]*\\n"_s, {}, true);
        case 7: return replaceAll(u"Q[^\\n]*\\n"_s, u"X"_s, true);
        default: return replaceAll(u"def"_s, u"\n"_s, false);
        }
    }

    // An offset near a cut (right before, at, right after, or a few hundred units off),
    // near a line break, or anywhere.
    qsizetype target()
    {
        const Model& m = m_walk.model();
        const QList<qsizetype> cuts = m_walk.screen().cuts();
        const int pick = int(m_random.bounded(100));
        qsizetype p;
        if (pick < 60 && !cuts.isEmpty()) {
            p = cuts.at(m_random.bounded(int(cuts.size())));
            const int near = int(m_random.bounded(10));
            if (near < 7)
                p += near / 2 - 1; // -1, 0 or +1, the cut itself most often
            else
                p += int(m_random.bounded(600)) - 300;
        } else if (pick < 80) {
            QList<qsizetype> breaks;
            for (qsizetype i = m.contentStart; i < m.text.size(); ++i)
                if (m.isBreak(i) && (i == 0 || m.text[i - 1] != u'\r' || m.text[i] != u'\n'))
                    breaks.append(i);
            p = breaks.isEmpty() ? m.text.size() : breaks.at(m_random.bounded(int(breaks.size())));
            p += int(m_random.bounded(5)) - 2;
        } else {
            p = m.contentStart + m_random.bounded(int(m.text.size() - m.contentStart + 1));
        }
        return m.valid(p);
    }

    Step placement()
    {
        const Model& m = m_walk.model();
        const qsizetype a = target();
        const int pick = int(m_random.bounded(100));
        if (pick < 25)
            return at(Op::select, a, a);
        if (pick < 45) {
            // At a cut, from one side or the other, with an arrow key.
            const bool fromRight = chance(50);
            if ((fromRight && m.next(a) > a) || (!fromRight && m.previous(a) < a))
                return at(Op::arrowTo, a, 0, fromRight ? 1 : -1);
            return at(Op::select, a, a);
        }
        // A selection: short, over a cut, or long (over lines and cuts), either way.
        qsizetype b;
        switch (m_random.bounded(3)) {
        case 0: b = a + int(m_random.bounded(9)) - 4; break;
        case 1: b = a + int(m_random.bounded(400)) - 200; break;
        default: b = target(); break;
        }
        b = m.valid(b);
        if (pick < 65)
            return at(Op::select, std::min(a, b), std::max(a, b));
        return at(Op::place, a, b, chance(50) ? 1 : -1, chance(50) ? 1 : -1);
    }

    Walk& m_walk;
    QRandomGenerator m_random;
};

struct Form {
    const char* name;
    QString content;
};

QList<Form> walkForms()
{
    const QString twenty = longLine(
        20'000,
        {{cutWidth - 1, u"QQ"_s}, {2 * cutWidth, u"QQ"_s}, {3 * cutWidth - 2, u"QQ"_s}, {4 * cutWidth, u"QQP4"_s}});
    const QString short4596 = longLine(4596, {{cutWidth, u"QQ"_s}}, 5);
    const auto lines = [&](const QString& lineBreak) {
        return u"# Title"_s + lineBreak + twenty + lineBreak + u"next line"_s + lineBreak + u"- item one"_s + lineBreak
            + short4596 + lineBreak + u"QQa line"_s + lineBreak + u"last"_s + lineBreak;
    };
    return {
        {"LF", lines(u"\n"_s)},
        {"CR LF", lines(u"\r\n"_s)},
        {"byte order mark, CR LF", u"\uFEFF"_s + lines(u"\r\n"_s)},
        {"byte order mark, long line first, LF", u"\uFEFF"_s + twenty + u"\n  indented\n"_s + short4596 + u"\nend"_s},
        // CR LF lines; the long line ends in LF, a list item in CR.
        {"mixed, CR LF with LF and CR",
         u"# Title\r\n"_s + twenty + u"\nnext line\r\n- item\rQQa line\r\n"_s + short4596 + u"\r\nlast\r\n"_s},
        {"mixed, LF with CR LF", u"# Title\n"_s + twenty + u"\r\nnext line\n"_s + short4596 + u"\r\n1. item\nlast\n"_s},
        {"one long line", twenty},
    };
}

} // namespace
