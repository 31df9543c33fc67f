// The walks' own model of a note: the file's text as a plain string, the selection in
// it, and what each key and command does to them, by rules of the walks' own (see
// tst_editingwalks.cpp); and the steps a walk is made of.

#pragma once

#include <QTest>

#include <QRegularExpression>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// Where a loaded line is cut: every this many UTF-16 units from its start.
constexpr qsizetype cutWidth = 4096;

// --- The notes -------------------------------------------------------------------------

// A line of letters without a break: a to w over and over, starting at `first`.
inline QString longLine(qsizetype length, int first = 0)
{
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(u'a' + int((i + first) % 23));
    return line;
}

// A paragraph: words of one to nine letters, one space between, `length` units long,
// the same for the same `seed`; now and then a word the walks' Replace All looks for.
inline QString paragraph(qsizetype length, quint32 seed)
{
    static const QString letters = u"etaoinshrdlucmfwypvbgkqjxz"_s;
    QString text;
    quint32 state = seed * 2654435761u + 1;
    const auto next = [&](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    while (text.size() < length) {
        if (!text.isEmpty())
            text += u' ';
        const quint32 kind = next(40);
        if (kind == 0)
            text += u"QQ"_s;
        else if (kind == 1)
            text += u"abc"_s;
        else
            for (quint32 n = 1 + next(9); n > 0; --n)
                text += letters.at(next(quint32(letters.size())));
    }
    text.truncate(length);
    if (text.endsWith(u' '))
        text.back() = u'e';
    return text;
}

// The same with `token` put in at each of `at`.
inline QString longLine(qsizetype length, std::initializer_list<std::pair<qsizetype, QString>> tokens, int first = 0)
{
    QString line = longLine(length, first);
    for (const auto& [at, token] : tokens)
        line.replace(at, token.size(), token);
    return line;
}

// The note's own line break: its most common one, of equally common ones the one met
// first, LF without any.
QString commonLineBreak(const QString& text)
{
    QList<std::pair<QString, qsizetype>> kinds; // in the order they are met
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString kind;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            kind = u"\r\n"_s, ++i;
        else if (text[i] == u'\r' || text[i] == u'\n')
            kind = QString(text[i]);
        else
            continue;
        auto seen = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
        if (seen == kinds.end())
            kinds.append({kind, 1});
        else
            ++seen->second;
    }
    QString common = u"\n"_s;
    qsizetype most = 0;
    for (const auto& [kind, count] : kinds)
        if (count > most)
            common = kind, most = count;
    return common;
}

// --- Steps ---------------------------------------------------------------------------------

enum class Op {
    select, // setSelectedRange from a to b (a <= b)
    place, // a selection from a to b set as a click and a drag would: at a cut, on the side
    // `sideA` / `sideB` gives (-1 before it, +1 after it)
    arrowTo, // the caret put next to a and moved onto it with Left (sideA +1) or Right (-1)
    type,
    enter,
    backspace,
    del,
    tab,
    backtab,
    shiftLeft,
    shiftRight,
    home,
    end,
    shiftHome,
    shiftEnd,
    cut,
    copy,
    paste, // Ctrl+V
    shiftInsert, // Shift+Insert, the other paste key
    middleClick, // a middle-click at the caret: the primary selection pasted there
    clip, // the clipboard and the primary selection set to `text`, as another program
    // would; both emptied when `text` is
    command, // a CommandBus notification named `text` for this editor
    replaceAll,
    undo,
    redo,
    save,
    // Keys outside the plain typing of letters:
    keyText, // one key whose text is `text` (an emoji, U+200C, ...) with `modifiers`
    shiftEnter,
    wordBack, // Ctrl+Backspace
    wordForward, // Ctrl+Delete
    selectAll, // Ctrl+A
    ctrlHome,
    ctrlEnd,
    up,
    down,
    // Steps of the window (see WalkWindow):
    switchNotes, // to the other note (the caret on its empty line after a break of another
    // kind), then back to the walk's note: by File > Open (`regex` false) or by its tab
    reload, // another program writes `text` into the note's file, and the window loads it
    rename, // the note `text` is renamed to `replacement`, and the links to it rewritten
    caretIn, // a check: the selection lies within a..b, and the caret is in sight
    // An input method's events:
    compose, // composing `text` at the caret; an empty `text` ends the composition
    commit, // `text` committed in place of the stretch from a (counted from the caret,
    // after the selection went) of length b; the event goes on composing `replacement`
};

struct Step {
    Op op = Op::type;
    qsizetype a = 0;
    qsizetype b = 0;
    int sideA = 0;
    int sideB = 0;
    QString text; // typed characters, clipboard text, command name or query
    QString replacement;
    bool regex = false;
    bool caseSensitive = true;
    bool viaCommand = false; // undo and redo as "applyUndo" / "applyRedo"
    int count = 1; // presses of Shift+Left / Shift+Right
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // of keyText
};

Step at(Op op, qsizetype a = 0, qsizetype b = 0, int sideA = 0, int sideB = 0)
{
    Step step;
    step.op = op;
    step.a = a;
    step.b = b;
    step.sideA = sideA;
    step.sideB = sideB;
    return step;
}
Step key(Op op)
{
    return at(op);
}
Step withText(Op op, const QString& text)
{
    Step step = at(op);
    step.text = text;
    return step;
}
// One key that types `text`: an emoji or another character outside the Basic
// Multilingual Plane, a format character, or what Alt+key gives.
inline Step keyText(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Step step = withText(Op::keyText, text);
    step.modifiers = modifiers;
    return step;
}
// An input method's commit of `text` in place of the stretch from `from` (counted from
// the caret) of `length` units, composing `composingOn` after it.
inline Step commit(const QString& text, qsizetype from = 0, qsizetype length = 0, const QString& composingOn = {})
{
    Step step = withText(Op::commit, text);
    step.a = from;
    step.b = length;
    step.replacement = composingOn;
    return step;
}
inline Step switchNotes(bool byTab)
{
    Step step = key(Op::switchNotes);
    step.regex = byTab;
    return step;
}
inline Step rename(const QString& from, const QString& to)
{
    Step step = withText(Op::rename, from);
    step.replacement = to;
    return step;
}
inline Step replaceAll(const QString& query, const QString& replacement, bool regex, bool caseSensitive = true)
{
    Step step = withText(Op::replaceAll, query);
    step.replacement = replacement;
    step.regex = regex;
    step.caseSensitive = caseSensitive;
    return step;
}

QString shown(QString text)
{
    text.replace(u"\\"_s, u"\\\\"_s).replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
    return text.size() > 40 ? text.first(37) + u"...("_s + QString::number(text.size()) + u')' : text;
}

QString codePoints(const QString& text)
{
    QStringList points;
    for (const char32_t c : text.toUcs4())
        points.append(u"U+"_s + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    return points.join(u' ');
}

QString side(int side)
{
    return side < 0 ? u" before"_s : side > 0 ? u" after"_s : QString();
}

inline QString describe(const Step& s)
{
    switch (s.op) {
    case Op::select: return u"select %1..%2"_s.arg(s.a).arg(s.b);
    case Op::place: return u"place %1%2..%3%4"_s.arg(s.a).arg(side(s.sideA)).arg(s.b).arg(side(s.sideB));
    case Op::arrowTo: return u"%1 to %2"_s.arg(s.sideA > 0 ? u"Left"_s : u"Right"_s).arg(s.a);
    case Op::type: return u"type \"%1\""_s.arg(shown(s.text));
    case Op::enter: return u"Return"_s;
    case Op::backspace: return u"Backspace"_s;
    case Op::del: return u"Delete"_s;
    case Op::tab: return u"Tab"_s;
    case Op::backtab: return u"Shift+Tab"_s;
    case Op::shiftLeft: return u"Shift+Left x%1"_s.arg(s.count);
    case Op::shiftRight: return u"Shift+Right x%1"_s.arg(s.count);
    case Op::home: return u"Home"_s;
    case Op::end: return u"End"_s;
    case Op::shiftHome: return u"Shift+Home"_s;
    case Op::shiftEnd: return u"Shift+End"_s;
    case Op::cut: return u"Ctrl+X"_s;
    case Op::copy: return u"Ctrl+C"_s;
    case Op::paste: return u"Ctrl+V"_s;
    case Op::shiftInsert: return u"Shift+Insert"_s;
    case Op::middleClick: return u"middle-click at the caret"_s;
    case Op::clip: return s.text.isEmpty() ? u"clipboard emptied"_s : u"clipboard \"%1\""_s.arg(shown(s.text));
    case Op::command: return s.text;
    case Op::replaceAll:
        return u"Replace All %1\"%2\" -> \"%3\"%4"_s.arg(s.regex ? u"regex "_s : QString(), shown(s.text),
                                                         shown(s.replacement),
                                                         s.caseSensitive ? QString() : u" (any case)"_s);
    case Op::undo: return s.viaCommand ? u"applyUndo"_s : u"Ctrl+Z"_s;
    case Op::redo: return s.viaCommand ? u"applyRedo"_s : u"Ctrl+Shift+Z"_s;
    case Op::save: return u"save"_s;
    case Op::keyText:
        return u"%1%2key typing %3"_s.arg(s.modifiers & Qt::ControlModifier ? u"Ctrl+"_s : QString(),
                                            s.modifiers & Qt::AltModifier ? u"Alt+"_s : QString(), codePoints(s.text));
    case Op::shiftEnter: return u"Shift+Return"_s;
    case Op::wordBack: return u"Ctrl+Backspace"_s;
    case Op::wordForward: return u"Ctrl+Delete"_s;
    case Op::selectAll: return u"Ctrl+A"_s;
    case Op::ctrlHome: return u"Ctrl+Home"_s;
    case Op::ctrlEnd: return u"Ctrl+End"_s;
    case Op::up: return u"Up"_s;
    case Op::down: return u"Down"_s;
    case Op::switchNotes:
        return s.regex ? u"the other note's tab, Ctrl+Home, Down, the note's tab"_s
                       : u"File > Open the other note, Ctrl+Home, Down, File > Open the note"_s;
    case Op::reload: return u"another program writes \"%1\", the window loads it"_s.arg(shown(s.text));
    case Op::rename: return u"rename %1 to %2"_s.arg(s.text, s.replacement);
    case Op::caretIn: return u"(the caret within %1..%2, in sight)"_s.arg(s.a).arg(s.b);
    case Op::compose:
        return s.text.isEmpty() ? u"input method: composition ended"_s
                                : u"input method: composing \"%1\""_s.arg(shown(s.text));
    case Op::commit:
        return u"input method: \"%1\" committed over %2+%3%4"_s.arg(shown(s.text))
            .arg(s.a)
            .arg(s.b)
            .arg(s.replacement.isEmpty() ? QString() : u", composing \"%1\" on"_s.arg(shown(s.replacement)));
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Step)

namespace {

// --- The model -----------------------------------------------------------------------------

// The note as the walk knows it: the file's text and the selection in it, and what each
// key and command does to them.
struct Model {
    QString text;
    QString lineBreak; // what a line break the user puts in is written as
    qsizetype contentStart = 0; // after a byte order mark
    qsizetype anchor = 0;
    qsizetype caret = 0;
    bool caretKnown = true; // false after an undo, a redo and Replace All
    bool directionKnown = true; // which end of the selection is the anchor
    QString clipboard;
    QString composing; // what an input method composes at the caret, drawn there only
    int junctions = 0; // lone CRs met by an LF (see replace)

    explicit Model(const QString& content)
        : text(content)
        , lineBreak(commonLineBreak(content))
        , contentStart(content.startsWith(QChar(0xFEFF)) ? 1 : 0)
        , anchor(contentStart)
        , caret(contentStart)
    {
    }

    qsizetype start() const { return std::min(anchor, caret); }
    qsizetype end() const { return std::max(anchor, caret); }
    bool hasSelection() const { return anchor != caret; }
    void select(qsizetype from, qsizetype to, bool direction = true)
    {
        anchor = from;
        caret = to;
        caretKnown = true;
        directionKnown = direction;
    }

    bool isBreak(qsizetype i) const { return i >= 0 && i < text.size() && (text[i] == u'\n' || text[i] == u'\r'); }
    // The length of the line break at i: 2 for CR LF, 1 for LF or CR, 0 for none.
    qsizetype breakLength(qsizetype i) const
    {
        if (!isBreak(i))
            return 0;
        return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    }
    // A place the caret can be: in the text, after the mark, never inside a CR LF.
    qsizetype valid(qsizetype p) const
    {
        p = std::clamp(p, contentStart, text.size());
        if (p > 0 && p < text.size() && text[p - 1] == u'\r' && text[p] == u'\n')
            --p;
        if (p > 0 && p < text.size() && text[p - 1].isHighSurrogate() && text[p].isLowSurrogate())
            --p;
        return p;
    }
    // The characters the walks type that join the character before them on screen
    // (grapheme clusters): U+200C and the variation selector U+FE0F, unless a line
    // break or the start of a line comes before them.
    static bool extends(QChar c) { return c == QChar(0x200C) || c == QChar(0xFE0F); }
    // Where the character before p starts: a CR LF and a surrogate pair are one.
    qsizetype previousCodePoint(qsizetype p) const
    {
        if (p <= contentStart)
            return p;
        if (p >= 2 && text[p - 1] == u'\n' && text[p - 2] == u'\r')
            return p - 2;
        if (p >= 2 && text[p - 1].isLowSurrogate() && text[p - 2].isHighSurrogate())
            return p - 2;
        return p - 1;
    }
    // Where the character on screen before p starts (Left, Shift+Left): a code point
    // with the characters that extend it.
    qsizetype previous(qsizetype p) const
    {
        qsizetype q = previousCodePoint(p);
        while (q < p && q > contentStart && extends(text[q]) && !isBreak(q - 1))
            q = previousCodePoint(q);
        return q;
    }
    qsizetype nextCodePoint(qsizetype p) const
    {
        if (p >= text.size())
            return p;
        if (isBreak(p))
            return p + breakLength(p);
        return text[p].isHighSurrogate() && p + 1 < text.size() && text[p + 1].isLowSurrogate() ? p + 2 : p + 1;
    }
    // Where the character on screen after p ends (Right, Delete).
    qsizetype next(qsizetype p) const
    {
        if (p >= text.size() || isBreak(p))
            return nextCodePoint(p);
        qsizetype q = nextCodePoint(p);
        while (q < text.size() && extends(text[q]))
            q = nextCodePoint(q);
        return q;
    }
    qsizetype lineStart(qsizetype p) const
    {
        while (p > contentStart && !isBreak(p - 1))
            --p;
        return p;
    }
    // Where the line that holds p ends: at its line break, or the end of the text.
    qsizetype lineEnd(qsizetype p) const
    {
        while (p < text.size() && !isBreak(p))
            ++p;
        return p;
    }
    qsizetype lineEndAfterBreak(qsizetype p) const
    {
        const qsizetype e = lineEnd(p);
        return e + breakLength(e);
    }

    // Every line break of a text the user puts in as the note's own.
    QString withNoteBreaks(QString inserted) const
    {
        inserted.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        return inserted.replace(u"\n"_s, lineBreak);
    }
    // A selection as a copy has it: each line break a line feed.
    QString copied(qsizetype from, qsizetype to) const
    {
        return text.mid(from, to - from).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    }

    // Puts `inserted` in place of [from, to); answers where it ends. A lone CR that
    // the edit brings right before an LF would read back as one CR LF, not the two line
    // breaks the screen shows: that LF is written as CR LF; where the CR is the last
    // line break put in, that one is written as CR LF instead.
    qsizetype replace(qsizetype from, qsizetype to, const QString& inserted)
    {
        text.replace(from, to - from, inserted);
        qsizetype after = from + inserted.size();
        if (from > 0 && from < text.size() && text[from - 1] == u'\r' && text[from] == u'\n') {
            text.insert(from, u'\r');
            ++junctions;
            if (!inserted.isEmpty())
                ++after;
        }
        if (!inserted.isEmpty() && inserted.back() == u'\r' && after < text.size() && text[after] == u'\n') {
            text.insert(after, u'\n');
            ++junctions;
            ++after;
        }
        return after;
    }
    void replaceSelection(const QString& inserted)
    {
        const qsizetype after = replace(start(), end(), inserted);
        select(after, after);
    }

    void typeCharacter(QChar c) { replaceSelection(QString(c)); }

    // A paste: the clipboard's text in place of the selection, its line breaks the
    // note's own; an empty clipboard pastes nothing and leaves the selection.
    void paste(const QString& source)
    {
        if (!source.isEmpty())
            replaceSelection(withNoteBreaks(source));
    }

    // An input method starts or goes on composing: the selection goes as the composed
    // text changes. Nothing of it is in the text.
    void compose(const QString& composed)
    {
        if (composed != composing && hasSelection())
            replaceSelection({});
        composing = composed;
    }
    // A commit: the selection goes, then the stretch from `from` (counted from the caret)
    // of `length` units gives way to the text; the walks only name stretches that hold
    // the caret or end or start at it (from <= 0 <= from + length), in one line.
    void commit(const QString& committed, qsizetype from, qsizetype length, const QString& composingOn)
    {
        const qsizetype after = replace(start() + from, end() + from + length, withNoteBreaks(committed));
        select(after, after);
        composing = composingOn;
    }

    // Return: continues a list item ("- ", "* ", "+ ", "12. " after spaces and tabs, read
    // from the start of the line up to the caret), ends a list at an item holding only
    // its marker, else a line break.
    void enter()
    {
        static const QRegularExpression item(u"^([ \\t]*)([-*+]|\\d+\\.) (.*)$"_s);
        const qsizetype from = lineStart(start());
        const QRegularExpressionMatch match = item.match(text.mid(from, start() - from));
        if (!match.hasMatch()) {
            replaceSelection(lineBreak);
        } else if (!match.capturedView(3).isEmpty()) {
            replaceSelection(lineBreak + match.captured(1) + nextMarker(match.captured(2)) + u' ');
        } else {
            const qsizetype after = replace(from, end(), lineBreak);
            select(after, after);
        }
    }
    static QString nextMarker(const QString& marker)
    {
        if (!marker.endsWith(u'.'))
            return marker;
        QString digits = marker.chopped(1);
        while (digits.size() > 1 && digits.front() == u'0')
            digits.remove(0, 1);
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == u'9')
            digits[i--] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
        return digits + u'.';
    }

    void backspace()
    {
        if (hasSelection())
            return replaceSelection({});
        const qsizetype from = previousCodePoint(caret);
        const qsizetype after = replace(from, caret, {});
        select(after, after);
    }
    void deleteForward()
    {
        if (hasSelection())
            return replaceSelection({});
        const qsizetype after = replace(caret, next(caret), {});
        select(after, after);
    }

    // Ctrl+Backspace and Ctrl+Delete, as on a short line whatever cuts the line holds:
    // a selection goes; else, at the start (end) of a line, its line break; else,
    // within the line, the blanks before (after) the caret and the word before (after)
    // them: a run of the punctuation below, or of other characters that are no blanks.
    static bool isWordSeparator(QChar c) { return u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\"_s.contains(c); }
    bool isBlank(qsizetype i) const { return text[i].isSpace() && !isBreak(i); }
    void deleteWordBack()
    {
        if (hasSelection())
            return replaceSelection({});
        if (caret <= contentStart)
            return;
        qsizetype from = previousCodePoint(caret);
        if (!isBreak(caret - 1)) {
            const qsizetype first = lineStart(caret);
            from = caret;
            while (from > first && isBlank(from - 1))
                --from;
            if (from > first && isWordSeparator(text[from - 1])) {
                while (from > first && isWordSeparator(text[from - 1]))
                    --from;
            } else {
                while (from > first && !isBlank(from - 1) && !isWordSeparator(text[from - 1]))
                    --from;
            }
        }
        const qsizetype after = replace(from, caret, {});
        select(after, after);
    }
    void deleteWordForward()
    {
        if (hasSelection())
            return replaceSelection({});
        if (caret >= text.size())
            return;
        qsizetype to = nextCodePoint(caret);
        if (!isBreak(caret)) {
            const qsizetype last = lineEnd(caret);
            to = caret;
            if (isWordSeparator(text[to])) {
                while (to < last && isWordSeparator(text[to]))
                    ++to;
            } else {
                while (to < last && !isBlank(to) && !isWordSeparator(text[to]))
                    ++to;
            }
            while (to < last && isBlank(to))
                ++to;
        }
        const qsizetype after = replace(caret, to, {});
        select(after, after);
    }

    // Whether every "[[" and "]]" of the text belongs to a plain wikilink to `name`,
    // "[[name]]" or "[[name|alias]]" on one line: the walks rename only then, so that
    // the model needs no rule for what a half-written link is.
    static QRegularExpression plainLink(const QString& name)
    {
        return QRegularExpression(
            u"\\[\\[(%1)(?=(\\|[^\\[\\]\\r\\n\\x{2028}\\x{2029}]*)?\\]\\])"_s.arg(QRegularExpression::escape(name)));
    }
    bool linksArePlain(const QString& name) const
    {
        qsizetype links = 0;
        QRegularExpressionMatchIterator it = plainLink(name).globalMatch(text);
        while (it.hasNext()) {
            it.next();
            ++links;
        }
        return text.count(u"[["_s) == links && text.count(u"]]"_s) == links && !text.contains(u"[[["_s)
            && !text.contains(u"]]]"_s);
    }

    // A rename of the note `from` to `to`: each wikilink to it, "[[from]]" or
    // "[[from|...]]", names `to`, as it was written.
    void rewriteLinks(const QString& from, const QString& to)
    {
        const QRegularExpression link = plainLink(from);
        QList<qsizetype> at;
        QRegularExpressionMatchIterator it = link.globalMatch(text);
        while (it.hasNext())
            at.append(it.next().capturedStart(1));
        for (auto i = at.crbegin(); i != at.crend(); ++i)
            replace(*i, *i + from.size(), to);
        caretKnown = false;
    }

    // Tab and Shift+Tab over a selection: the whole lines under it (a selection ending
    // right after a line break does not reach into the next line) get two spaces in
    // front, or lose two leading spaces, else one space or tab; each line keeps its
    // line break; the lines are selected.
    void indent(bool outdent)
    {
        const qsizetype from = lineStart(start());
        const qsizetype to = lineEndAfterBreak(end() > start() ? end() - 1 : end());
        QString result;
        qsizetype p = from;
        do {
            const qsizetype lineTo = std::min(lineEnd(p), to);
            QString line = text.mid(p, lineTo - p);
            if (!outdent)
                line.prepend(u"  "_s);
            else if (line.startsWith(u"  "_s))
                line.remove(0, 2);
            else if (line.startsWith(u' ') || line.startsWith(u'\t'))
                line.remove(0, 1);
            const qsizetype breakTo = std::min(lineTo + breakLength(lineTo), to);
            result += line + text.mid(lineTo, breakTo - lineTo);
            p = breakTo;
        } while (p < to);
        if (result != text.mid(from, to - from))
            replace(from, to, result);
        select(from, from + result.size(), false);
    }

    // Bold and Italic: markers around the selection, or taken off when they stand
    // right around it; the text stays selected. Without a selection, two markers with
    // the caret between.
    void toggleWrap(const QString& marker)
    {
        const qsizetype m = marker.size();
        const qsizetype s = start();
        const qsizetype e = end();
        if (s == e) {
            replace(s, s, marker + marker);
            return select(s + m, s + m);
        }
        const bool before = s >= m && QStringView(text).sliced(s - m, m) == marker;
        const bool after = e + m <= text.size() && QStringView(text).sliced(e, m) == marker;
        if (before && after) {
            replace(e, e + m, {});
            replace(s - m, s, {});
            return select(s - m, e - m, false);
        }
        replace(e, e, marker);
        replace(s, s, marker);
        select(s + m, e + m, false);
    }

    // A list or quote prefix at the start of the file's line that holds the selection's
    // start; the same characters stay selected.
    void prefixLine(const QString& prefix)
    {
        const qsizetype s = start();
        const qsizetype e = end();
        const qsizetype from = lineStart(s);
        replace(from, from, prefix);
        select(s + prefix.size(), e + prefix.size(), false);
    }

    void horizontalRule() { replaceSelection(lineBreak + u"---"_s + lineBreak); }

    // Every match over the text after the mark, replaced; line breaks of the
    // replacement are the note's own.
    void replaceAll(const Step& step)
    {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (!step.caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        const QRegularExpression expression(step.regex ? step.text : QRegularExpression::escape(step.text), options);
        QList<std::pair<qsizetype, qsizetype>> matches;
        QRegularExpressionMatchIterator it = expression.globalMatch(QStringView(text).sliced(contentStart));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            matches.append({contentStart + match.capturedStart(0), contentStart + match.capturedEnd(0)});
        }
        const QString inserted = withNoteBreaks(step.replacement);
        for (auto match = matches.crbegin(); match != matches.crend(); ++match)
            replace(match->first, match->second, inserted);
        caretKnown = false;
    }

    bool applies(const QString& command)
    {
        if (command == u"applyBold")
            toggleWrap(u"**"_s);
        else if (command == u"applyItalic")
            toggleWrap(u"*"_s);
        else if (command == u"applyBulletList")
            prefixLine(u"- "_s);
        else if (command == u"applyNumberedList")
            prefixLine(u"1. "_s);
        else if (command == u"applyQuote")
            prefixLine(u"> "_s);
        else if (command == u"applyHorizontalRule")
            horizontalRule();
        else
            return false;
        return true;
    }
};

} // namespace
