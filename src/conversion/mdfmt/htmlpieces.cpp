#include "htmlpieces.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace mdfmt {

namespace {

using namespace Qt::StringLiterals;

// Qt's parser skips white space other than the paragraph separator between the parts of
// a tag.
bool isTagSpace(QChar c)
{
    return c.isSpace() && c != QChar::ParagraphSeparator;
}

qsizetype skipSpace(QStringView html, qsizetype at)
{
    while (at < html.size() && isTagSpace(html[at]))
        ++at;
    return at;
}

// One word of a tag as Qt's parser reads it: quoted, or up to '>', "/>", '<', '=' or
// white space. Returns where reading goes on.
qsizetype skipWord(QStringView html, qsizetype at, QStringView* word)
{
    const qsizetype size = html.size();
    if (at < size && (html[at] == u'"' || html[at] == u'\'')) {
        const QChar quote = html[at];
        const qsizetype start = ++at;
        // In single quotes, a quote right after a backslash does not end the word.
        while (at < size && !(html[at] == quote && (quote == u'"' || html[at - 1] != u'\\')))
            ++at;
        if (word)
            *word = html.sliced(start, at - start);
        return std::min(at + 1, size);
    }
    const qsizetype start = at;
    while (at < size) {
        const QChar c = html[at];
        if (c == u'>' || (c == u'/' && at + 1 < size && html[at + 1] == u'>') || c == u'<' || c == u'=' || c.isSpace())
            break;
        ++at;
    }
    if (word)
        *word = html.sliced(start, at - start);
    return at;
}

// The attributes after a tag's name, read as Qt's parser reads them.
qsizetype skipAttributes(QStringView html, qsizetype at)
{
    const qsizetype size = html.size();
    while (at < size) {
        at = skipSpace(html, at);
        if (at < size && (html[at] == u'>' || html[at] == u'/'))
            break;
        QStringView key;
        at = skipWord(html, at, &key);
        if (key.isEmpty())
            break;
        at = skipSpace(html, at);
        if (at < size && html[at] == u'=')
            at = skipWord(html, skipSpace(html, at + 1), nullptr);
    }
    return at;
}

bool hasVisibleText(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// Elements Qt never gives children.
bool isVoid(const QString& name)
{
    static const QSet<QString> names{u"br"_s, u"hr"_s, u"img"_s, u"meta"_s};
    return names.contains(name);
}

// Where a cut may fall: before an element that begins a block of its own, is never a
// table and never starts with one.
bool isCutPoint(const QString& name)
{
    static const QSet<QString> names{u"p"_s,  u"h1"_s,  u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s,
                                     u"h6"_s, u"pre"_s, u"li"_s, u"dt"_s, u"dd"_s, u"hr"_s};
    return names.contains(name);
}

// The number an ordered list's start tag gives its first item (its "start"), else 1.
int firstNumber(QStringView tag)
{
    static const QRegularExpression start(QStringLiteral("\\sstart\\s*=\\s*[\"']?\\s*(-?\\d{1,9})"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = start.match(tag.toString());
    return match.hasMatch() ? match.captured(1).toInt() : 1;
}

// The division that stands for an item numbered as text, written in the direction the
// item's own tag gives it (so that its number stands on the right of right-to-left text).
QString numberedItemTag(QStringView tag)
{
    static const QRegularExpression direction(QStringLiteral("\\sdir\\s*=\\s*[\"']?\\s*(rtl|ltr)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = direction.match(tag.toString());
    if (!match.hasMatch())
        return u"<div"_s;
    return u"<div dir=\""_s + match.captured(1).toLower() + u'"';
}

bool isRowGroup(const QString& name)
{
    return name == u"tbody"_s || name == u"tfoot"_s || name == u"thead"_s;
}

} // namespace

HtmlPieces::HtmlPieces(QStringView html, const Limits& limits)
    : m_html(html)
    , m_limits(limits)
{
}

HtmlPieces::Element HtmlPieces::describe(const QString& name) const
{
    static const QSet<QString> blocks{u"blockquote"_s, u"body"_s, u"caption"_s, u"center"_s, u"dd"_s, u"div"_s,
                                      u"dl"_s,         u"dt"_s,   u"h1"_s,      u"h2"_s,     u"h3"_s, u"h4"_s,
                                      u"h5"_s,         u"h6"_s,   u"hr"_s,      u"li"_s,     u"ol"_s, u"p"_s,
                                      u"pre"_s,        u"td"_s,   u"th"_s,      u"ul"_s};
    static const QSet<QString> tableParts{u"table"_s, u"tbody"_s, u"tfoot"_s, u"thead"_s, u"tr"_s};
    static const QSet<QString> indenting{u"ul"_s, u"ol"_s, u"blockquote"_s, u"dd"_s};
    static const QSet<QString> hidden{u"head"_s, u"link"_s, u"meta"_s, u"script"_s, u"style"_s, u"title"_s};
    // Opening these again would begin a new item, cell, row, paragraph or numbering, or
    // repeat what the page's head holds.
    static const QSet<QString> fixed{
        u"li"_s, u"dt"_s,      u"dd"_s,   u"table"_s, u"thead"_s, u"tbody"_s,  u"tfoot"_s, u"tr"_s,  u"td"_s,
        u"th"_s, u"caption"_s, u"pre"_s,  u"p"_s,     u"h1"_s,    u"h2"_s,     u"h3"_s,    u"h4"_s,  u"h5"_s,
        u"h6"_s, u"ol"_s,      u"head"_s, u"title"_s, u"style"_s, u"script"_s, u"body"_s,  u"html"_s};
    Element element;
    element.name = name;
    element.block = blocks.contains(name);
    element.breaks = element.block || tableParts.contains(name);
    element.indents = indenting.contains(name);
    element.table = name == u"table"_s;
    element.hidden = hidden.contains(name);
    element.reopenable = !fixed.contains(name);
    return element;
}

qsizetype HtmlPieces::innermost(const QString& name) const
{
    const auto found = m_positions.constFind(name);
    return found == m_positions.cend() || found->isEmpty() ? -1 : found->last();
}

bool HtmlPieces::fits(const Element& element, int extra) const
{
    const int tables = (element.table ? 1 : 0) + (extra > 0 ? 1 : 0);
    return m_kept + extra + 1 <= m_limits.maxDepth && (!element.indents || m_indents < m_limits.maxIndentDepth)
        && m_tables + tables <= m_limits.maxTableDepth;
}

void HtmlPieces::push(Element element)
{
    const qsizetype index = m_stack.size();
    m_positions[element.name].append(index);
    if (element.block)
        m_blocks.append(index);
    if (element.kept) {
        ++m_kept;
        m_indents += element.indents ? 1 : 0;
        m_tables += element.table ? 1 : 0;
        if (m_anchor >= 0 && !element.reopenable)
            ++m_blocking;
        if (m_anchor < 0 && m_prefixEnd == 0 && element.name == u"body"_s && element.tagStart >= 0) {
            m_anchor = index;
            m_prefixEnd = element.tagEnd;
            // A piece is measured by its body alone.
            m_pieceLength = 0;
        }
    } else {
        m_hidden += element.hidden ? 1 : 0;
    }
    m_stack.append(std::move(element));
}

QList<HtmlPieces::Element> HtmlPieces::popTo(qsizetype size)
{
    QList<Element> closedKept;
    while (m_stack.size() > size) {
        const qsizetype index = m_stack.size() - 1;
        Element element = m_stack.takeLast();
        m_positions[element.name].removeLast();
        if (element.block)
            m_blocks.removeLast();
        if (element.kept) {
            --m_kept;
            m_indents -= element.indents ? 1 : 0;
            m_tables -= element.table ? 1 : 0;
            if (m_anchor >= 0 && index > m_anchor && !element.reopenable)
                --m_blocking;
            if (index == m_anchor)
                m_anchor = -1;
            closedKept.append(std::move(element));
        } else {
            m_hidden -= element.hidden ? 1 : 0;
            if (element.breaks)
                m_pendingBreak = true;
        }
    }
    return closedKept;
}

// Qt's rules for the parent of a new element: a paragraph closes the paragraph it would
// fall into, a list item the item it would fall into, and table parts, definitions and
// the body close whatever they may not be children of. A cell or row outside any table
// gets a table (and row) that Qt adds itself; synthetic tells how many.
QList<HtmlPieces::Element> HtmlPieces::resolveParent(const QString& name, int& synthetic)
{
    synthetic = 0;
    if ((name == u"td"_s || name == u"th"_s) && innermost(u"tr"_s) < 0)
        synthetic = 2;
    else if (name == u"tr"_s && innermost(u"table"_s) < 0)
        synthetic = 1;
    if (synthetic > 0)
        return {};

    QList<Element> closed;
    if (name == u"p"_s) {
        if (!m_blocks.isEmpty() && m_stack[m_blocks.last()].name == u"p"_s)
            closed += popTo(m_blocks.last());
    } else if (name == u"li"_s) {
        if (!m_stack.isEmpty() && m_stack.last().name == u"li"_s)
            closed += popTo(m_stack.size() - 1);
    }

    QList<QString> parents;
    if (name == u"dd"_s || name == u"dt"_s)
        parents = {u"dl"_s};
    else if (name == u"tr"_s)
        parents = {u"table"_s, u"thead"_s, u"tbody"_s, u"tfoot"_s};
    else if (name == u"td"_s || name == u"th"_s)
        parents = {u"tr"_s};
    else if (name == u"thead"_s || name == u"tbody"_s || name == u"tfoot"_s || name == u"caption"_s)
        parents = {u"table"_s};
    if (!parents.isEmpty()) {
        qsizetype parent = -1;
        for (const QString& allowed : std::as_const(parents))
            parent = std::max(parent, innermost(allowed));
        closed += popTo(parent + 1);
    } else if (name == u"body"_s) {
        while (!m_stack.isEmpty() && m_stack.last().name == u"head"_s)
            closed += popTo(m_stack.size() - 1);
    }
    return closed;
}

bool HtmlPieces::mayCutBefore(const QString& name) const
{
    if (m_pieceStarting || flattening() || m_anchor < 0)
        return false;
    if (name == u"tr"_s)
        return m_pieceRows >= m_limits.pieceTableRows && mayCutTable();
    if (m_blocking > 0 || !isCutPoint(name))
        return false;
    const bool topLevel = m_kept == m_anchor + 1;
    return (topLevel && m_pieceLength >= m_limits.pieceLength) || m_pieceLength >= 2 * m_limits.pieceLength
        || (name == u"li"_s && m_pieceItems >= m_limits.pieceListItems);
}

// Whether a row about to begin may begin a new piece: the innermost table (nested in no
// other) has only the group of its body rows open, and nothing else that could not be
// opened again is open around it. The row's own parent has been resolved already.
bool HtmlPieces::mayCutTable() const
{
    const qsizetype table = innermost(u"table"_s);
    if (table <= m_anchor || table >= m_kept)
        return false;
    for (qsizetype index = table + 1; index < m_stack.size(); ++index) {
        const Element& element = m_stack[index];
        if (index > table + 1 || !element.kept || !isRowGroup(element.name) || element.name == u"thead"_s)
            return false;
    }
    return m_blocking == m_stack.size() - table;
}

// Each tag from `from` on, comments skipped: visit(name, closing) gives true to go on,
// false to stop; the visit's last answer is given back (true when the tags ran out).
template <class Visit>
static bool visitTags(QStringView html, qsizetype from, Visit visit)
{
    const qsizetype size = html.size();
    for (qsizetype at = html.indexOf(u'<', from); at >= 0; at = html.indexOf(u'<', at)) {
        ++at;
        if (html.sliced(at).startsWith(u"!--")) {
            const qsizetype close = html.indexOf(u"-->", at);
            if (close < 0)
                break;
            at = close + 3;
            continue;
        }
        const bool closing = at < size && html[at] == u'/';
        QStringView word;
        skipWord(html, skipSpace(html, closing ? at + 1 : at), &word);
        if (!visit(word, closing))
            return false;
    }
    return true;
}

bool HtmlPieces::hasMoreItemsThan(qsizetype from, int count) const
{
    int depth = 0;
    int items = 0;
    bool more = false;
    visitTags(m_html, from, [&](QStringView word, bool closing) {
        if (word.compare(u"ol", Qt::CaseInsensitive) == 0 || word.compare(u"ul", Qt::CaseInsensitive) == 0) {
            if (!closing)
                ++depth;
            else if (depth-- == 0)
                return false;
        } else if (!closing && depth == 0 && word.compare(u"li", Qt::CaseInsensitive) == 0 && ++items > count) {
            more = true;
            return false;
        }
        return true;
    });
    return more;
}

bool HtmlPieces::hasMoreColumnsThan(qsizetype from, int count) const
{
    int depth = 0; // of the tables inside this one
    int cells = 0; // of the row
    bool more = false;
    visitTags(m_html, from, [&](QStringView word, bool closing) {
        if (word.compare(u"table", Qt::CaseInsensitive) == 0) {
            if (!closing)
                ++depth;
            else if (depth-- == 0)
                return false;
        } else if (depth == 0 && !closing && word.compare(u"tr", Qt::CaseInsensitive) == 0) {
            cells = 0;
        } else if (depth == 0 && !closing
                   && (word.compare(u"td", Qt::CaseInsensitive) == 0 || word.compare(u"th", Qt::CaseInsensitive) == 0)
                   && ++cells > count) {
            more = true;
            return false;
        }
        return true;
    });
    return more;
}

void HtmlPieces::writePendingNumber()
{
    if (m_pendingNumber.isEmpty())
        return;
    write(m_pendingNumber);
    m_pendingNumber.clear();
    m_atLineStart = false;
}

// The end of a kept element that Qt does not see end by itself: a numbered item, which
// Qt reads as a division.
void HtmlPieces::writeClosing(const Element& element)
{
    if (element.numberedItem) {
        writePendingNumber();
        write(u"</div>");
    }
}

HtmlPieces::Step HtmlPieces::openTag(const QString& name, qsizetype start, qsizetype end, bool selfClosing)
{
    const QStringView source = m_html.sliced(start, end - start);
    if (name.isEmpty()) {
        // Qt makes no element of it.
        if (!flattening())
            write(source);
        return Step::Continue;
    }
    int synthetic = 0;
    const QList<Element> closed = resolveParent(name, synthetic);
    if (mayCutBefore(name))
        return Step::Cut;
    m_pieceStarting = false;

    Element element = describe(name);
    element.tagStart = start;
    element.tagEnd = end;
    const bool childless = isVoid(name) || selfClosing;
    const bool keep = !flattening() && (synthetic > 0 || !childless ? fits(element, synthetic) : true)
        && !(name == u"table"_s && !childless && hasMoreColumnsThan(end, m_limits.maxTableColumns));
    if (synthetic > 0) {
        // The table (and row) that Qt adds around a stray cell or row.
        for (const QString& part : synthetic == 2 ? QList<QString>{u"table"_s, u"tr"_s} : QList<QString>{u"table"_s}) {
            Element added = describe(part);
            added.kept = keep;
            push(std::move(added));
        }
    }
    if (name == u"li"_s)
        ++m_pieceItems;
    if (name == u"tr"_s)
        ++m_pieceRows;

    if (keep) {
        for (const Element& ended : closed)
            writeClosing(ended);
        if (element.breaks && name != u"p"_s)
            writePendingNumber();
        // Qt 6.4 numbers every list from 1, so a list that starts elsewhere ("3." in the
        // Markdown, or a list that goes on after a code block) is numbered as text too.
        if (name == u"ol"_s && !childless
            && (firstNumber(source) != 1 || hasMoreItemsThan(end, m_limits.pieceListItems))) {
            element.numbersAsText = true;
            element.reopenable = true;
            element.nextNumber = firstNumber(source);
        }
        qsizetype list = std::max(innermost(u"ol"_s), innermost(u"ul"_s));
        if (name == u"li"_s && list >= 0 && m_stack[list].numbersAsText) {
            // Numbered as text: Qt sees a division, whose text begins with the number.
            element.numberedItem = true;
            element.reopenable = true;
            m_pendingNumber = QString::number(m_stack[list].nextNumber++) + u". "_s;
            write(numberedItemTag(source) + u'>');
        } else {
            write(source);
        }
        if (element.breaks || name == u"br"_s) {
            m_runLength = 0;
            m_atLineStart = true;
            m_pendingBreak = false;
        } else if (name == u"img"_s) {
            m_atLineStart = false;
        }
        if (!childless)
            push(std::move(element));
        return Step::Continue;
    }

    // Flattened. Elements this one closed implicitly are closed explicitly, since Qt
    // does not see the tag that closed them.
    for (const Element& kept : closed) {
        if (kept.numberedItem)
            writeClosing(kept);
        else
            write(u"</"_s + kept.name + u'>');
    }
    if (m_hidden == 0 && !element.hidden) {
        if (name == u"br"_s || name == u"img"_s) {
            write(source);
            m_atLineStart = name == u"br"_s;
            m_pendingBreak = false;
        }
    }
    if (element.breaks)
        m_pendingBreak = true;
    if (!childless) {
        element.kept = false;
        push(std::move(element));
    }
    return Step::Continue;
}

void HtmlPieces::closeTag(const QString& name, qsizetype start, qsizetype end)
{
    const QStringView source = m_html.sliced(start, end - start);
    const qsizetype index = name.isEmpty() || isVoid(name) ? -1 : innermost(name);
    if (index < 0) {
        // Nothing to close: Qt ignores it.
        if (!flattening())
            write(source);
        return;
    }
    const bool kept = m_stack[index].kept;
    const bool breaks = m_stack[index].breaks;
    if (kept && m_stack[index].numberedItem) {
        // Qt reads its end as that of the innermost division: those within it end first.
        for (qsizetype inner = m_stack.size() - 1; inner > index; --inner) {
            const Element& element = m_stack[inner];
            if (element.kept && (element.numberedItem || element.name == u"div"_s)) {
                writeClosing(element);
                if (!element.numberedItem)
                    write(u"</div>");
            }
        }
        writeClosing(m_stack[index]);
        popTo(index);
        m_atLineStart = true;
        m_pendingBreak = false;
        return;
    }
    for (qsizetype inner = index; kept && inner < m_stack.size(); ++inner) {
        if (m_stack[inner].numberedItem)
            writePendingNumber();
    }
    popTo(index);
    if (kept) {
        write(source);
        if (breaks) {
            m_atLineStart = true;
            m_pendingBreak = false;
        }
    } else if (breaks) {
        m_pendingBreak = true;
    }
}

void HtmlPieces::text(QStringView text)
{
    if (text.isEmpty() || (flattening() && m_hidden > 0))
        return;
    const bool visible = hasVisibleText(text);
    if (visible && m_pendingBreak) {
        if (!m_atLineStart)
            write(u"<br>");
        m_pendingBreak = false;
    }
    if (visible)
        writePendingNumber();
    if (m_positions.value(u"style"_s).isEmpty() && m_positions.value(u"script"_s).isEmpty())
        writeBreakable(text);
    else
        write(text);
    if (visible)
        m_atLineStart = false;
}

void HtmlPieces::writeBreakable(QStringView text)
{
    qsizetype written = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c.isSpace()) {
            m_runLength = 0;
            continue;
        }
        if (c == u'&') {
            // A character reference counts as one character and is never cut.
            qsizetype end = at + 1;
            while (end < text.size() && end - at <= 32 && (text[end].isLetterOrNumber() || text[end] == u'#'))
                ++end;
            if (end < text.size() && text[end] == u';')
                at = end;
        }
        if (++m_runLength <= longRun || (m_runLength - longRun) % longRunStep != 0)
            continue;
        const qsizetype after = at + 1;
        if (after < text.size() && (text[after].isLowSurrogate() || text[after].isMark() || text[after].isSpace()))
            continue;
        write(text.sliced(written, after - written));
        write(u"\u200B");
        written = after;
    }
    write(text.sliced(written));
}

HtmlPieces::Step HtmlPieces::tag(qsizetype start)
{
    const qsizetype size = m_html.size();
    qsizetype at = skipSpace(m_html, start + 1);
    if (at < size && m_html[at] == u'!') {
        // A comment up to "-->", anything else up to '>'.
        ++at;
        if (at + 1 < size && m_html[at] == u'-' && m_html[at + 1] == u'-') {
            const qsizetype close = m_html.indexOf(u"-->", at + 2);
            at = close < 0 ? size : close + 3;
        } else {
            const qsizetype close = m_html.indexOf(u'>', at);
            at = close < 0 ? size : close + 1;
        }
        if (!flattening())
            write(m_html.sliced(start, at - start));
        m_position = at;
        return Step::Continue;
    }
    if (at < size && m_html[at] == u'/') {
        QStringView word;
        at = skipWord(m_html, at + 1, &word);
        const qsizetype close = m_html.indexOf(u'>', at);
        at = close < 0 ? size : close + 1;
        closeTag(word.toString().toLower().trimmed(), start, at);
        m_position = at;
        return Step::Continue;
    }
    QStringView word;
    at = skipWord(m_html, at, &word);
    if (at < size && m_html[at].isSpace())
        at = skipAttributes(m_html, at);
    bool selfClosing = false;
    while (at < size && m_html[at] != u'>') {
        if (m_html[at] == u'/')
            selfClosing = true;
        ++at;
    }
    at = std::min(at + 1, size);
    if (openTag(word.toString().toLower(), start, at, selfClosing) == Step::Cut)
        return Step::Cut;
    m_position = at;
    return Step::Continue;
}

void HtmlPieces::write(QStringView text)
{
    m_piece.append(text);
    m_pieceLength += text.size();
}

void HtmlPieces::startPiece()
{
    m_piece.clear();
    m_pieceLength = 0;
    m_pieceItems = 0;
    m_pieceRows = 0;
    m_continuesTable = false;
    m_pieceStarting = true;
    m_atLineStart = true;
    m_pendingBreak = false;
    if (m_pieces++ == 0)
        return;
    // The head and body tag, then the containers open at the cut.
    m_piece.append(m_html.first(m_prefixEnd));
    for (qsizetype index = m_anchor + 1; index < m_kept; ++index) {
        const Element& element = m_stack[index];
        QStringView tag = m_html.sliced(element.tagStart, element.tagEnd - element.tagStart);
        if (element.table || isRowGroup(element.name)) {
            // A table cut between its rows: opened again as it was.
            m_piece.append(tag);
            m_continuesTable = true;
            continue;
        }
        const QString numbered = element.numberedItem ? numberedItemTag(tag) : QString();
        if (element.numberedItem)
            tag = numbered;
        if (tag.endsWith(u'>'))
            tag.chop(1);
        m_piece.append(tag);
        m_piece.append(u" style=\"margin-top:0\">"_s);
    }
}

QString HtmlPieces::finishPiece(bool cut)
{
    m_endsInTable = false;
    if (cut) {
        // A table cut between its rows ends here; the next piece opens it again.
        const qsizetype table = innermost(u"table"_s);
        m_endsInTable = table > m_anchor && table < m_kept;
        if (m_endsInTable) {
            for (qsizetype index = m_stack.size() - 1; index >= table; --index) {
                m_piece.append(u"</"_s);
                m_piece.append(m_stack[index].name);
                m_piece.append(u'>');
            }
        }
        // Qt gives the containers that stay open at the cut their closing margins on the
        // last block of the piece: a paragraph after it takes them instead, and goes again
        // once the piece is read.
        m_piece.append(u"<p><a name=\""_s);
        m_piece.append(endMarker);
        m_piece.append(u"\">.</a></p>"_s);
    }
    return std::exchange(m_piece, QString());
}

std::optional<QString> HtmlPieces::next()
{
    if (m_done)
        return std::nullopt;
    startPiece();
    const qsizetype size = m_html.size();
    while (m_position < size) {
        const qsizetype open = m_html.indexOf(u'<', m_position);
        if (open < 0) {
            text(m_html.sliced(m_position));
            m_position = size;
            break;
        }
        text(m_html.sliced(m_position, open - m_position));
        m_position = open;
        if (tag(open) == Step::Cut)
            return finishPiece(true);
    }
    m_done = true;
    writePendingNumber();
    return finishPiece(false);
}

} // namespace mdfmt
