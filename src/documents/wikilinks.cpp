#include "wikilinks.h"

#include "foundation/textrules.h"

namespace Wikilinks {

const QRegularExpression& wikilinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\[\[([^\]|#]+)(?:\|([^\]]+))?\]\])"));
    return pattern;
}

namespace {

// The first position at or after `from` that holds one of the stop characters, or the
// end of the text. The searches of one pass start at positions that never decrease, so
// a found position is reused until the search starts beyond it: each character is read
// at most once.
class NextStop {
public:
    NextStop(QStringView text, bool (*isStop)(char16_t))
        : m_text(text)
        , m_isStop(isStop)
    {
    }

    qsizetype from(qsizetype position)
    {
        if (m_found < position) {
            m_found = position;
            while (m_found < m_text.size() && !m_isStop(m_text[m_found].unicode()))
                ++m_found;
        }
        return m_found;
    }

private:
    QStringView m_text;
    bool (*m_isStop)(char16_t);
    qsizetype m_found = -1;
};

} // namespace

void forEachWikilink(QStringView text, const std::function<void(const Span&)>& visit)
{
    // The pattern matched by hand. The target's characters exclude everything that may
    // follow the target ("|" or "]"), and the alias's exclude "]", so neither can end
    // anywhere but at the first such character: at each "[[" there is one candidate,
    // decided by the next stop characters alone.
    NextStop targetEnd(text, [](char16_t c) { return c == u']' || c == u'|' || c == u'#'; });
    NextStop aliasEnd(text, [](char16_t c) { return c == u']'; });
    const qsizetype n = text.size();
    const auto isBracketPair = [&](qsizetype i) { return i + 1 < n && text[i] == u']' && text[i + 1] == u']'; };

    qsizetype p = 0;
    while (p + 1 < n) {
        if (text[p] != u'[' || text[p + 1] != u'[') {
            ++p;
            continue;
        }
        const qsizetype targetStart = p + 2;
        const qsizetype q = targetEnd.from(targetStart);
        qsizetype end = -1;
        std::optional<QStringView> alias;
        if (q > targetStart && q < n) {
            if (text[q] == u']') {
                if (isBracketPair(q))
                    end = q + 2;
            } else if (text[q] == u'|') {
                const qsizetype r = aliasEnd.from(q + 1);
                if (r > q + 1 && isBracketPair(r)) {
                    end = r + 2;
                    alias = TextRules::trimmedView(text.sliced(q + 1, r - q - 1),
                                                   TextRules::TrimSet::WhitespaceAndNewlines);
                }
            }
        }
        if (end < 0) {
            ++p;
            continue;
        }
        visit(Span{p, end - p,
                   TextRules::trimmedView(text.sliced(targetStart, q - targetStart),
                                          TextRules::TrimSet::WhitespaceAndNewlines),
                   alias});
        p = end;
    }
}

namespace {

// The links to a heading in the text from `from` up to `to`, which no wikilink covers.
void forEachHeadingLink(QStringView text, qsizetype from, qsizetype to,
                        const std::function<void(const NoteReference&)>& visit)
{
    const QStringView part = text.first(to);
    // As in forEachWikilink, the searches start at positions that never decrease.
    NextStop noteEnd(part, [](char16_t c) { return c == u']' || c == u'|' || c == u'#'; });
    NextStop headingEnd(part, [](char16_t c) { return c == u']'; });
    qsizetype p = part.indexOf(u"[[", from);
    while (p >= 0 && p + 1 < to) {
        const qsizetype noteStart = p + 2;
        const qsizetype q = noteEnd.from(noteStart);
        if (q > noteStart && q < to && part[q] == u'#') {
            const qsizetype r = headingEnd.from(q + 1);
            if (r + 1 < to && part[r + 1] == u']') {
                const QStringView note = TextRules::trimmedView(part.sliced(noteStart, q - noteStart),
                                                                TextRules::TrimSet::WhitespaceAndNewlines);
                if (!note.isEmpty())
                    visit(NoteReference{p, r + 2 - p, note, true});
                p = part.indexOf(u"[[", r + 2);
                continue;
            }
        }
        p = part.indexOf(u"[[", p + 1);
    }
}

} // namespace

void forEachNoteReference(QStringView text, const std::function<void(const NoteReference&)>& visit)
{
    qsizetype covered = 0; // the end of the last wikilink
    forEachWikilink(text, [&](const Span& span) {
        forEachHeadingLink(text, covered, span.location, visit);
        visit(NoteReference{span.location, span.length, span.target, false});
        covered = span.location + span.length;
    });
    forEachHeadingLink(text, covered, text.size(), visit);
}

QList<DocumentLink> wikilinks(QStringView text)
{
    QList<DocumentLink> links;
    forEachWikilink(text, [&links](const Span& span) {
        const QString target = span.target.toString();
        const std::optional<QString> alias = span.alias ? std::optional<QString>(span.alias->toString()) : std::nullopt;
        links.append(
            {DocumentLink::makeId(target, alias, span.location), target, alias, TextRange{span.location, span.length}});
    });
    return links;
}

} // namespace Wikilinks
