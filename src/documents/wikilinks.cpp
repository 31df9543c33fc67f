#include "wikilinks.h"

#include "foundation/textrules.h"

namespace Wikilinks {

const QRegularExpression& wikilinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[\[(?=[^\]|])([^\]|#]*)(?:#([^\]|\[]*))?(?:\|([^\]]+))?\]\])"));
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
    // follow the target ("#", "|" or "]"), the fragment's everything that may follow it
    // ("|" or "]") and "[", and the alias's "]", so none can end anywhere but at the
    // first such character: at each "[[" there is one candidate, decided by the next
    // stop characters alone.
    NextStop targetEnd(text, [](char16_t c) { return c == u']' || c == u'|' || c == u'#'; });
    NextStop fragmentEnd(text, [](char16_t c) { return c == u']' || c == u'|' || c == u'['; });
    NextStop aliasEnd(text, [](char16_t c) { return c == u']'; });
    const qsizetype n = text.size();
    const auto isBracketPair = [&](qsizetype i) { return i + 1 < n && text[i] == u']' && text[i + 1] == u']'; };
    const auto trimmed = [&](qsizetype from, qsizetype to) {
        return TextRules::trimmedView(text.sliced(from, to - from), TextRules::TrimSet::WhitespaceAndNewlines);
    };

    qsizetype p = 0;
    while (p + 1 < n) {
        if (text[p] != u'[' || text[p + 1] != u'[') {
            ++p;
            continue;
        }
        const qsizetype targetStart = p + 2;
        const qsizetype q = targetEnd.from(targetStart);
        // Where the target (and the fragment) end: at "|" or "]".
        qsizetype r = q;
        std::optional<QStringView> fragment;
        if (q < n && text[q] == u'#') {
            r = fragmentEnd.from(q + 1);
            if (r < n && text[r] != u'[')
                fragment = trimmed(q + 1, r);
            else
                r = n; // no link here
        }
        qsizetype end = -1;
        std::optional<QStringView> alias;
        if ((q > targetStart || fragment) && r < n) {
            if (text[r] == u']') {
                if (isBracketPair(r))
                    end = r + 2;
            } else if (text[r] == u'|') {
                const qsizetype a = aliasEnd.from(r + 1);
                if (a > r + 1 && isBracketPair(a)) {
                    end = a + 2;
                    alias = trimmed(r + 1, a);
                }
            }
        }
        if (end < 0) {
            ++p;
            continue;
        }
        visit(Span{p, end - p, trimmed(targetStart, q), fragment, alias});
        p = end;
    }
}

void forEachNoteReference(QStringView text, const std::function<void(const NoteReference&)>& visit)
{
    forEachWikilink(text, [&](const Span& span) {
        if (!span.target.isEmpty())
            visit(NoteReference{span.location, span.length, span.target, span.fragment.has_value()});
    });
}

SplitTarget splitTarget(QStringView written)
{
    const qsizetype hash = written.indexOf(u'#');
    const auto trimmed = [](QStringView part) {
        return TextRules::trimmedView(part, TextRules::TrimSet::WhitespaceAndNewlines).toString();
    };
    if (hash < 0)
        return {trimmed(written), std::nullopt};
    return {trimmed(written.first(hash)), trimmed(written.sliced(hash + 1))};
}

QList<DocumentLink> wikilinks(QStringView text)
{
    QList<DocumentLink> links;
    forEachWikilink(text, [&links](const Span& span) {
        const QString target = span.target.toString();
        const std::optional<QString> alias = span.alias ? std::optional<QString>(span.alias->toString()) : std::nullopt;
        const std::optional<QString> fragment =
            span.fragment ? std::optional<QString>(span.fragment->toString()) : std::nullopt;
        links.append({DocumentLink::makeId(target, alias, span.location), target, alias,
                      TextRange{span.location, span.length}, fragment});
    });
    return links;
}

} // namespace Wikilinks
