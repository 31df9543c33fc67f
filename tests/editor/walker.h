// The random walks: a walker that picks each step of a walk from a seeded generator,
// and the notes they walk over (see tst_editingwalks.cpp).

#pragma once

#include <QRandomGenerator>

#include "walkchecks.h"

namespace {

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
        const int pick = int(m_random.bounded(100));
        // A kind of step left out (QUILLMERE_WALK_WITHOUT) is a letter typed instead.
        const QString kind = kindOf(pick);
        const bool leftOut = !kind.isEmpty() && walksLeaveOut(kind);
        if (!m.caretKnown || chance(30))
            if (!m_walk.perform(placement()))
                return false;
        Step s;
        if (leftOut) {
            s = withText(Op::type, u"x"_s);
        } else if (pick < 3) {
            return inputMethod();
        } else if (pick < 15) {
            static const QString typed = u"xyzQ -*1#"_s;
            QString text;
            for (int n = 1 + int(m_random.bounded(3)); n > 0; --n)
                text += typed.at(m_random.bounded(int(typed.size())));
            s = withText(Op::type, text);
        } else if (pick < 19) {
            s = pickKeyText();
        } else if (pick < 25) {
            s = key(Op::enter);
        } else if (pick < 27) {
            s = key(Op::shiftEnter);
        } else if (pick < 32) {
            s = key(Op::backspace);
        } else if (pick < 37) {
            s = key(Op::del);
        } else if (pick < 40) {
            s = key(chance(50) ? Op::wordBack : Op::wordForward);
        } else if (pick < 44) {
            s = key(Op::tab);
            // Now and then over the whole note: every line break goes out and back in.
            if (chance(15) && !m_walk.perform(key(Op::selectAll)))
                return false;
        } else if (pick < 47) {
            s = key(Op::backtab);
        } else if (pick < 52) {
            s = key(chance(50) ? Op::shiftLeft : Op::shiftRight);
            s.count = 1 + int(m_random.bounded(chance(70) ? 3 : 60));
        } else if (pick < 56) {
            static const Op moves[] = {Op::home, Op::end, Op::shiftHome, Op::shiftEnd};
            s = key(moves[m_random.bounded(4)]);
        } else if (pick < 59) {
            s = key(chance(50) ? Op::up : Op::down);
            // Up and Down from a caret: what they do to a selection is left open here.
            if (m.hasSelection() && !m_walk.perform(at(Op::select, m.caret, m.caret)))
                return false;
        } else if (pick < 61) {
            s = key(Op::cut);
        } else if (pick < 63) {
            s = key(Op::copy);
        } else if (pick < 67) {
            // Now and then a long line, an empty clipboard, or lines of another line break
            // than the note's.
            const int clip = int(m_random.bounded(100));
            const QString breaks[] = {u"\r\n"_s, u"\r"_s, u"\n"_s};
            const QString clipped = clip < 10 ? longLine(4500 + m_random.bounded(1000), 7)
                : clip < 25                   ? QString()
                : clip < 40 ? u"one"_s + breaks[m_random.bounded(3)] + u"two"_s + breaks[m_random.bounded(3)]
                            : u"-"_s;
            if (clipped != u"-" && !m_walk.perform(withText(Op::clip, clipped)))
                return false;
            const int how = int(m_random.bounded(4));
            s = key(how < 2 ? Op::paste : how < 3 ? Op::shiftInsert : Op::middleClick);
        } else if (pick < 74) {
            static const QString commands[] = {u"applyBold"_s,         u"applyItalic"_s, u"applyBulletList"_s,
                                               u"applyNumberedList"_s, u"applyQuote"_s,  u"applyHorizontalRule"_s};
            static const int weights[] = {3, 3, 1, 1, 1, 1};
            int w = int(m_random.bounded(10));
            int i = 0;
            while (w >= weights[i])
                w -= weights[i++];
            s = withText(Op::command, commands[i]);
        } else if (pick < 77) {
            s = pickReplaceAll();
        } else if (pick < 86) {
            s = key(Op::undo);
            s.viaCommand = chance(30);
        } else if (pick < 90) {
            s = key(Op::redo);
            s.viaCommand = chance(30);
        } else if (pick < 93 || !m_walk.hasWindow()) {
            s = key(Op::save);
        } else if (pick < 96) {
            // The caret on an empty line after a line break of another kind, when the
            // note has one, then the other note and back.
            if (!caretAfterOtherBreak())
                return false;
            return m_walk.perform(switchNotes(chance(50)));
        } else if (pick < 97) {
            if (!caretAfterOtherBreak())
                return false;
            const Model& m = m_walk.model();
            const QString odd = m.lineBreak == u"\n"_s ? u"\r\n"_s : u"\n"_s;
            // Two of the note's own line breaks to the other one's one: the note's common line
            // break mostly stays (a text that already holds breaks of the other kind may
            // tie or tip it, and the reload takes what the new text gives).
            return m_walk.perform(withText(Op::reload, m.text + u"written elsewhere"_s + odd + u"and on"_s + m.lineBreak
                                                           + u"end"_s + m.lineBreak));
        } else if (!m_walk.model().linksArePlain(m_linked)) {
            s = key(Op::save);
        } else {
            const QString to = m_linked == u"Old"_s ? u"New"_s : u"Old"_s;
            const Step renaming = rename(m_linked, to);
            m_linked = to;
            return m_walk.perform(renaming);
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

    // The kinds of step QUILLMERE_WALK_WITHOUT can leave out, by the pick that makes them.
    static QString kindOf(int pick)
    {
        if (pick < 3)
            return u"inputMethod"_s;
        if (pick >= 15 && pick < 19)
            return u"keyText"_s;
        if (pick >= 25 && pick < 27)
            return u"shiftEnter"_s;
        if (pick >= 37 && pick < 40)
            return u"wordKeys"_s;
        if (pick >= 56 && pick < 59)
            return u"upDown"_s;
        if (pick >= 93 && pick < 96)
            return u"switchNotes"_s;
        if (pick == 96)
            return u"reload"_s;
        if (pick >= 97)
            return u"rename"_s;
        return {};
    }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }

    // An input method's commit: of a word, of letters outside the Basic Multilingual
    // Plane, of lines, or ending in a line break; in place of the selection, and where
    // the stretch around the caret allows it, of a few characters before or after the
    // caret; now and then composed first, or composing on after it (and then ended).
    bool inputMethod()
    {
        static const QString commits[] = {u"\u65E5\u672C"_s, u"word"_s, u"\U0001F600"_s, u"x\ny"_s, u"Q\n"_s, u"\r\n"_s, {}};
        if (!m_walk.model().caretKnown && !m_walk.perform(placement()))
            return false;
        if (chance(30) && !m_walk.perform(withText(Op::compose, u"\u304B"_s)))
            return false;
        QString text = commits[m_random.bounded(int(std::size(commits)))];
        qsizetype from = 0;
        qsizetype length = 0;
        if (chance(50)) {
            from = -qsizetype(m_random.bounded(3));
            length = -from + qsizetype(m_random.bounded(3));
            if (!replaceable(from, length))
                from = length = 0;
        }
        // A commit of nothing in place of nothing is no commit.
        if (text.isEmpty() && length == 0)
            text = u"z"_s;
        const bool composingOn = chance(20);
        if (!m_walk.perform(commit(text, from, length, composingOn ? u"\u304B"_s : QString())))
            return false;
        return !composingOn || m_walk.perform(withText(Op::compose, {}));
    }

    // Whether the stretch from `from` of `length` units, counted from the caret once the
    // selection is gone, is characters of one line with no cut between them and the
    // caret: the input method counts in the editor's units, which are the file's there.
    bool replaceable(qsizetype from, qsizetype length)
    {
        const Model& m = m_walk.model();
        const qsizetype before = m.start() + from;
        const qsizetype after = m.end() + from + length;
        if (before < m.contentStart || after > m.text.size())
            return false;
        const auto plain = [&m](qsizetype i) { return !m.isBreak(i) && !m.text[i].isSurrogate(); };
        for (qsizetype i = before; i < m.start(); ++i)
            if (!plain(i))
                return false;
        for (qsizetype i = m.end(); i < after; ++i)
            if (!plain(i))
                return false;
        const QList<qsizetype> cuts = m_walk.screen().cuts();
        return std::none_of(cuts.cbegin(), cuts.cend(), [&](qsizetype cut) {
            return (before < m.start() && cut >= before && cut <= m.start())
                || (after > m.end() && cut >= m.end() && cut <= after);
        });
    }

    // Text the view's typing rule does not take: characters outside the Basic
    // Multilingual Plane, format characters, and text that comes with Alt.
    Step pickKeyText()
    {
        switch (m_random.bounded(7)) {
        case 0: return keyText(u"\U0001F600"_s);
        case 1: return keyText(u"\U0001F4DD"_s);
        case 2: return keyText(u"\u200C"_s);
        case 3: return keyText(u"\u200E"_s);
        case 4: return keyText(u"\U0001F44D\uFE0F"_s);
        case 5: return keyText(u"x"_s, Qt::AltModifier);
        default: return keyText(u"\u20AC"_s, Qt::ControlModifier | Qt::AltModifier);
        }
    }

    // Puts the caret at the start of an empty line that follows a line break of
    // another kind than the note's common one, when the note has such a line.
    bool caretAfterOtherBreak()
    {
        const Model& m = m_walk.model();
        QList<qsizetype> lines;
        for (qsizetype i = m.contentStart; i < m.text.size(); ++i) {
            const qsizetype length = m.breakLength(i);
            if (!length)
                continue;
            const QStringView kind = QStringView(m.text).sliced(i, length);
            const qsizetype after = i + length;
            if (kind != m.lineBreak && (after == m.text.size() || m.isBreak(after)))
                lines.append(after);
            i += length - 1;
        }
        if (lines.isEmpty())
            return true;
        const qsizetype p = lines.at(m_random.bounded(int(lines.size())));
        return m_walk.perform(at(Op::select, p, p));
    }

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
            // Only onto a place an arrow key stops at: not inside a character on screen
            // (before a U+200C that joins the one before it).
            const bool fromRight = chance(50);
            if ((fromRight && m.next(a) > a && m.previous(m.next(a)) == a)
                || (!fromRight && m.previous(a) < a && m.next(m.previous(a)) == a))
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
    QString m_linked = u"Old"_s; // the name of the note the walk's note links to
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

// Notes of paragraphs (800 to 5,000 characters of words, wrapped on screen) that end in
// a line break of another kind than the note's common one, some followed by an empty
// line, with two links to the note "Old".
QList<Form> paragraphForms()
{
    return {
        {"CR LF, paragraphs ending in LF",
         u"# H\r\nsee [[Old]]\r\nand [[Old|the old one]]\r\n"_s + paragraph(1000, 1) + u"\nshort\r\n"_s
             + paragraph(2400, 2) + u"\n\r\n- item\r\n"_s + paragraph(4500, 3) + u"\nend\r\n"_s},
        {"LF, paragraphs ending in CR and CR LF",
         u"# H\nsee [[Old]]\nand [[Old|the old one]]\n"_s + paragraph(800, 4) + u"\rshort\n"_s + paragraph(3000, 5)
             + u"\r\n\n1. item\n"_s + paragraph(5000, 6) + u"\r\nend\n"_s},
        {"CR, paragraphs ending in LF",
         u"# H\rsee [[Old]]\r"_s + paragraph(1200, 7) + u"\n\rnext\r"_s + paragraph(4097, 8) + u"\nC\rD\r"_s},
        {"byte order mark, CR LF, paragraphs ending in CR",
         u"\uFEFF# H\r\n[[Old]]\r\n"_s + paragraph(1500, 9) + u"\rx\r\n"_s + paragraph(4200, 10) + u"\r\r\nend\r\n"_s},
    };
}

// The setups every note is walked in: word wrap on and off, at two widths of the window.
QList<WalkSetup> walkSetups(bool all)
{
    if (!all)
        return {{true, true, 900}, {true, false, 1400}};
    return {{true, true, 900}, {true, true, 1400}, {true, false, 900}, {true, false, 1400}};
}

} // namespace
