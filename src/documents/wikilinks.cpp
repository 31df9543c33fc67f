#include "wikilinks.h"

#include "foundation/textrules.h"

namespace Wikilinks {

const QRegularExpression& wikilinkPattern()
{
    // \v: every line break (LF, VT, FF, CR, NEL, U+2028, U+2029). A "[" in the target or
    // the alias is one that no "[" follows. A "\" right before the "|" that opens the
    // alias belongs to neither the target nor the fragment.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\[\[(?=[^\]|\[\v])(?!\\\|)((?:[^\]|#\[\v\\]|\[(?!\[)|\\(?!\|))*)(?:\\(?=\|))?)"
        R"((?:#((?:[^\]|\[\v\\]|\\(?!\|))*)(?:\\(?=\|))?)?(?:\|((?:[^\]\[\v]|\[(?!\[))+))?\]\])"));
    return pattern;
}

namespace {

bool isLineBreak(char16_t c)
{
    return TextRules::isLineBreak(c);
}

} // namespace

void forEachWikilink(QStringView text, const std::function<void(const Span&)>& visit)
{
    // The grammar matched by hand. No part of a link holds a line break or a "[[", and
    // each part's characters exclude whatever may follow it ("#", "|" or "]" after the
    // target, "|" or "]" after the fragment, "]" after the alias): at each "[[" there is
    // one candidate, which ends at the first character that ends its current part. Where
    // it fails, no "[[" lies between its start and that character, so the search for the
    // next one goes on from there and reads each character once.
    const qsizetype n = text.size();
    // The first position at or after `from` that holds a line break, the first "[" of a
    // "[[", or a character for which `ends` is true; n when there is none.
    const auto partEnd = [&](qsizetype from, auto ends) {
        qsizetype i = from;
        while (i < n) {
            const char16_t c = text[i].unicode();
            if (ends(c) || isLineBreak(c) || (c == u'[' && i + 1 < n && text[i + 1] == u'['))
                break;
            ++i;
        }
        return i;
    };
    const auto trimmed = [&](qsizetype from, qsizetype to) {
        return TextRules::trimmedView(text.sliced(from, to - from), TextRules::TrimSet::WhitespaceAndNewlines);
    };
    const auto isBracketPair = [&](qsizetype i) { return i + 1 < n && text[i] == u']' && text[i + 1] == u']'; };

    qsizetype p = 0;
    while (p + 1 < n) {
        p = text.indexOf(QStringView(u"[["), p);
        if (p < 0)
            return;
        const qsizetype targetStart = p + 2;
        if (targetStart < n && text[targetStart] == u'[') {
            ++p; // "[[[": the link, if any, opens at the last two
            continue;
        }
        // Where a part stopped at anything but what may follow it: at a line break the
        // next link can start only behind it, at a "[" (a "[[", or a single one in a
        // fragment) there, at the end of the text nowhere.
        const auto stoppedShort = [&](qsizetype at) {
            if (at >= n) {
                p = n;
                return true;
            }
            if (isLineBreak(text[at].unicode())) {
                p = at + 1;
                return true;
            }
            if (text[at] == u'[') {
                p = at;
                return true;
            }
            return false;
        };
        const qsizetype q = partEnd(targetStart, [](char16_t c) { return c == u']' || c == u'|' || c == u'#'; });
        if (stoppedShort(q))
            continue;
        // A "\" before the "|" escapes it in a table row ("[[Note\|text]]"): the part
        // before it ends there.
        const auto partBefore = [&](qsizetype from, qsizetype stop) {
            return text[stop] == u'|' && stop > from && text[stop - 1] == u'\\' ? stop - 1 : stop;
        };
        const qsizetype targetEnd = partBefore(targetStart, q);
        // Where the target (and the fragment) end: at "|" or "]".
        qsizetype r = q;
        std::optional<qsizetype> fragmentEnd;
        if (text[q] == u'#') {
            r = partEnd(q + 1, [](char16_t c) { return c == u']' || c == u'|' || c == u'['; });
            if (stoppedShort(r))
                continue;
            fragmentEnd = partBefore(q + 1, r);
        }
        if (targetEnd == targetStart && !fragmentEnd) {
            p = q; // "[[]]", "[[|" and "[[\|": no target
            continue;
        }
        qsizetype end = -1;
        std::optional<qsizetype> aliasEnd;
        if (text[r] == u']') {
            if (!isBracketPair(r)) {
                p = r + 1;
                continue;
            }
            end = r + 2;
        } else { // "|"
            const qsizetype a = partEnd(r + 1, [](char16_t c) { return c == u']'; });
            if (stoppedShort(a))
                continue;
            if (a == r + 1 || !isBracketPair(a)) {
                p = a + (a == r + 1 ? 0 : 1); // an empty alias, or a single "]"
                continue;
            }
            end = a + 2;
            aliasEnd = a;
        }
        Span span;
        span.location = p;
        span.length = end - p;
        span.writtenTarget = text.sliced(targetStart, targetEnd - targetStart);
        span.target = trimmed(targetStart, targetEnd);
        if (fragmentEnd) {
            span.writtenFragment = text.sliced(q + 1, *fragmentEnd - q - 1);
            span.fragment = trimmed(q + 1, *fragmentEnd);
        }
        if (aliasEnd) {
            span.writtenAlias = text.sliced(r + 1, *aliasEnd - r - 1);
            span.alias = trimmed(r + 1, *aliasEnd);
        }
        visit(span);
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
