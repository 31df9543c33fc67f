/*
 * Scans text from left to right for addresses. nextMatch() steps by code point, and where a letter
 * or number may start a link it calls linkEnd(), which tries a scheme, then an e-mail address,
 * then a bare domain, and takes the first that fits. These share parseDomain() for hosts,
 * addressEnd() for paths and queries, and endsCleanly() for the boundary after a domain. Each
 * returns an end offset, or nullopt for no link, and matches() and count() resume at the end of
 * the link just found.
 */
#include "documentlinkdetector.h"

#include <QSet>
#include <QString>
#include <algorithm>
#include <string_view>

namespace {

// An unpaired surrogate comes back as itself with length 1, so a caller that adds the length moves
// on over malformed text too. i must lie inside the text.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    *length = 1;
    return c;
}

char32_t codePointAt(QStringView text, qsizetype i)
{
    qsizetype length = 0;
    return codePointAt(text, i, &length);
}

// Needs i >= 1; nextMatch() tests for the start of the text before it gets here.
char32_t codePointBefore(QStringView text, qsizetype i)
{
    const char16_t c = text[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2].unicode(), c);
    return c;
}

bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isOneOf(char32_t c, std::u16string_view set)
{
    // The bound comes before the cast, which would cut a larger code point down to 16 bits:
    // U+1002E would pass for ".".
    return c < 0x80 && set.find(char16_t(c)) != std::u16string_view::npos;
}

// Underscores at the start of a word open emphasis ("_example.org_"); after a word
// character they join it ("my_example.org").
bool underscoresJoinWord(QStringView text, qsizetype underscoresEnd)
{
    qsizetype i = underscoresEnd;
    while (i > 0 && text[i - 1] == u'_')
        --i;
    return i > 0 && isWordCharacter(codePointBefore(text, i));
}

bool blocksLinkStart(QStringView text, qsizetype start)
{
    const char32_t previous = codePointBefore(text, start);
    if (previous == U'_')
        return underscoresJoinWord(text, start);
    return isWordCharacter(previous) || isOneOf(previous, u"-.@/\\+%");
}

bool isSchemeCharacter(char32_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == U'+' || c == U'-' || c == U'.';
}

bool isLabelCharacter(char32_t c)
{
    return isWordCharacter(c) || c == U'-';
}

bool isLocalPartCharacter(char32_t c)
{
    return isWordCharacter(c) || isOneOf(c, u"._%+-");
}

bool isAddressCharacter(char32_t c)
{
    // Beyond ASCII only letters, numbers and marks belong to an address, so a typographic quote or
    // a long dash ends it.
    if (c < 0x80)
        return c > 0x20 && c != 0x7F && !isOneOf(c, u"<>\"`{}|\\^");
    return isWordCharacter(c);
}

bool isTrailingPunctuation(char16_t c)
{
    return isOneOf(c, u".,:;!?'*_~");
}

// Country codes and generic top-level domains that a bare "name.tld" may end in. Codes
// that mostly appear in notes as file extensions or code ("notes.md", "run.sh",
// "main.rs", "user.id") are left out; with a scheme or "www." every domain counts.
const QSet<QString>& bareDomainTopLevels()
{
    static const QSet<QString> set = [] {
        const QString list = QStringLiteral(
            // generic
            "com org net edu gov mil int info biz aero asia coop jobs mobi museum travel "
            "app dev blog cloud shop store online site tech xyz website wiki "
            // country codes
            "ad ae af ag ai al ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br "
            "bs bt bw by bz ca cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do "
            "dz ec ee eg er es et eu fi fj fk fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs "
            "gt gu gw gy hk hm hn hr ht hu ie il im in io iq ir is it je jm jo jp ke kg kh ki km "
            "kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc me mg mh mn mp mq mr mt mu "
            "mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pn pr pt pw "
            "qa re ro ru rw sa sb sc sd se sg si sk sl sm sn sr ss st su sx sy sz tc td tg th tj "
            "tk tl tm tn to tr tt tv tw tz ua ug uk us uy uz va vc ve vg vi vn vu wf ws ye yt za "
            "zm zw");
        const QStringList names = list.split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(names.begin(), names.end());
    }();
    return set;
}

bool isAlphabeticTopLevel(QStringView label)
{
    if (label.size() < 2)
        return false;
    for (qsizetype i = 0; i < label.size();) {
        qsizetype length = 0;
        if (!QChar::isLetter(codePointAt(label, i, &length)))
            return false;
        i += length;
    }
    return true;
}

// A top-level domain of the table, written in lower or upper case ("example.COM", but
// not "sentence.It" where a space was forgotten).
bool isBareDomainTopLevel(QStringView label)
{
    // The longest name in the table, "website", has seven letters, so longer labels need no
    // lookup.
    if (label.size() < 2 || label.size() > 8)
        return false;
    bool lower = true, upper = true;
    for (const QChar c : label) {
        if (!isAsciiLetter(c.unicode()))
            return false;
        lower = lower && c.isLower();
        upper = upper && c.isUpper();
    }
    // "COM" leaves upper true and is looked up as "com"; "It" leaves both false.
    return (lower || upper) && bareDomainTopLevels().contains(label.toString().toLower());
}

// Where an address that began at from ends: the longest run of address characters in
// which every ")" and "]" closes one opened inside it, without trailing punctuation.
qsizetype addressEnd(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    int parentheses = 0, brackets = 0;
    while (i < n) {
        qsizetype length = 0;
        const char32_t c = codePointAt(text, i, &length);
        if (!isAddressCharacter(c))
            break;
        if (c == U'(') {
            ++parentheses;
        } else if (c == U')') {
            if (parentheses == 0)
                break;
            --parentheses;
        } else if (c == U'[') {
            ++brackets;
        } else if (c == U']') {
            if (brackets == 0)
                break;
            --brackets;
        }
        i += length;
    }
    while (i > from && isTrailingPunctuation(text[i - 1].unicode()))
        --i;
    return i;
}

// Offsets into the whole text: "docs.qt.io" at 0 gives end 10, labels 3 and lastLabelStart 8.
struct Domain {
    qsizetype end = 0;
    int labels = 0;
    qsizetype lastLabelStart = 0;
};

// Labels of letters, digits and "-", each beginning with a letter or digit, joined by
// single dots. A dot that no label follows ends the domain and is not part of it.
Domain parseDomain(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    // Without any label this is returned as it stands, and the callers refuse it for having fewer
    // than two labels.
    Domain domain{from, 0, from};
    qsizetype i = from;
    while (i < n && isWordCharacter(codePointAt(text, i))) {
        const qsizetype labelStart = i;
        while (i < n) {
            qsizetype length = 0;
            if (!isLabelCharacter(codePointAt(text, i, &length)))
                break;
            i += length;
        }
        ++domain.labels;
        domain.lastLabelStart = labelStart;
        domain.end = i;
        // The dot is passed only when a new label is sure to follow, so "example.com." ends at 11,
        // before its last dot.
        if (i + 1 < n && text[i] == u'.' && isWordCharacter(codePointAt(text, i + 1)))
            ++i;
        else
            break;
    }
    return domain;
}

// A domain may not run on into a word ("example.com_x") or an e-mail address; closing
// emphasis ("_example.org_") ends it.
bool endsCleanly(QStringView text, qsizetype end)
{
    const qsizetype n = text.size();
    // Underscores are passed first and what follows them decides: in "example.com_x" that is "x",
    // so the domain is refused.
    while (end < n && text[end] == u'_')
        ++end;
    if (end >= n)
        return true;
    const char32_t next = codePointAt(text, end);
    return !isWordCharacter(next) && next != U'@';
}

std::optional<qsizetype> emailEnd(QStringView text, qsizetype start)
{
    const qsizetype n = text.size();
    qsizetype at = start;
    while (at < n) {
        qsizetype length = 0;
        if (!isLocalPartCharacter(codePointAt(text, at, &length)))
            break;
        at += length;
    }
    if (at >= n || text[at] != u'@' || text[at - 1] == u'.')
        return std::nullopt;
    const Domain domain = parseDomain(text, at + 1);
    if (domain.labels < 2 || !endsCleanly(text, domain.end)
        || !isAlphabeticTopLevel(text.mid(domain.lastLabelStart, domain.end - domain.lastLabelStart)))
        return std::nullopt;
    return domain.end;
}

std::optional<qsizetype> schemeAddressEnd(QStringView text, qsizetype start)
{
    const qsizetype n = text.size();
    qsizetype colon = start;
    // Any name made of scheme characters will do; there is no list of known schemes.
    while (colon < n && isSchemeCharacter(text[colon].unicode()))
        ++colon;
    if (colon >= n || text[colon] != u':')
        return std::nullopt;
    if (colon + 2 < n && text[colon + 1] == u'/' && text[colon + 2] == u'/') {
        const qsizetype end = addressEnd(text, colon + 3);
        if (end > colon + 3)
            return end;
        return std::nullopt;
    }
    if (text.mid(start, colon - start).compare(u"mailto", Qt::CaseInsensitive) == 0 && colon + 1 < n
        && isWordCharacter(codePointAt(text, colon + 1))) {
        if (auto end = emailEnd(text, colon + 1)) {
            // A "?" with nothing after it is stripped again by addressEnd(), which then returns
            // the end of the e-mail address.
            if (*end < n && text[*end] == u'?')
                return addressEnd(text, *end);
            return end;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> domainAddressEnd(QStringView text, qsizetype start)
{
    const qsizetype n = text.size();
    const Domain domain = parseDomain(text, start);
    if (domain.labels < 2 || !endsCleanly(text, domain.end))
        return std::nullopt;
    const QStringView topLevel = text.mid(domain.lastLabelStart, domain.end - domain.lastLabelStart);
    const bool www = domain.labels >= 3 && text.mid(start, 4).compare(u"www.", Qt::CaseInsensitive) == 0;
    if (www ? !isAlphabeticTopLevel(topLevel) : !isBareDomainTopLevel(topLevel))
        return std::nullopt;

    qsizetype end = domain.end;
    if (end < n && text[end] == u':') {
        qsizetype digits = end + 1;
        // Takes five digits at most. In "example.com:123456" the sixth is left over, endsCleanly()
        // refuses it and the link ends before the colon.
        while (digits < n && digits - end <= 5 && isAsciiDigit(text[digits].unicode()))
            ++digits;
        if (digits > end + 1 && endsCleanly(text, digits))
            end = digits;
    }
    // addressEnd() starts on the separator itself, so "example.com/" keeps its slash but
    // "example.com?" drops the question mark.
    if (end < n && isOneOf(text[end].unicode(), u"/?#"))
        end = addressEnd(text, end);
    return end;
}

std::optional<qsizetype> linkEnd(QStringView text, qsizetype start, char32_t first)
{
    if (isAsciiLetter(first)) {
        if (auto end = schemeAddressEnd(text, start))
            return end;
    }
    if (auto end = emailEnd(text, start))
        return end;
    return domainAddressEnd(text, start);
}

} // namespace

std::optional<DocumentLinkDetector::Match> DocumentLinkDetector::nextMatch(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < n) {
        qsizetype length = 0;
        const char32_t c = codePointAt(text, i, &length);
        // Looks back even before from, so a search that begins inside a word does not find the
        // word's tail: "example.com" searched from 2 gives nothing.
        if (QChar::isLetterOrNumber(c) && (i == 0 || !blocksLinkStart(text, i))) {
            if (auto end = linkEnd(text, i, c))
                return Match{i, *end - i};
        }
        i += length;
    }
    return std::nullopt;
}

QList<DocumentLinkDetector::Match> DocumentLinkDetector::matches(QStringView text)
{
    QList<Match> found;
    qsizetype from = 0;
    while (auto match = nextMatch(text, from)) {
        found.append(*match);
        // A match is never empty, so from grows each time and the loop ends.
        from = match->start + match->length;
    }
    return found;
}

// Takes the same steps as matches() without building the list; the two must stay alike for the
// count to agree.
qsizetype DocumentLinkDetector::count(QStringView text)
{
    qsizetype found = 0;
    qsizetype from = 0;
    while (auto match = nextMatch(text, from)) {
        ++found;
        from = match->start + match->length;
    }
    return found;
}
