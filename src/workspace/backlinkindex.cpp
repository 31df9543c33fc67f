#include "backlinkindex.h"
#include "backlinkbytes.h"
#include "sharedtask.h"

#include <QTextBoundaryFinder>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "documents/documentlink.h"
#include "documents/utf8text.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"

namespace {

const QString markdownSuffix = QStringLiteral(".md");
const QString pathPrefix = QStringLiteral("path:");

using namespace BacklinkBytes;
using Utf8Text::trimmedSpan;

bool isUpperCaseLetter(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool isLowerCaseLetter(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The user-perceived characters of text.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

// The link key of a text of ASCII characters alone: the general rules, in one pass.
QString asciiLinkKey(QStringView text)
{
    const auto isUpper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto isLower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    QString key(text.size() * 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    qsizetype length = 0;
    bool lastWasHyphen = false;
    const auto separate = [&] {
        if (!lastWasHyphen && length > 0) {
            out[length++] = u'-';
            lastWasHyphen = true;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i > 0 && isUpper(c)) {
            const char16_t previous = text[i - 1].unicode();
            if (isLower(previous) || (isUpper(previous) && i + 1 < text.size() && isLower(text[i + 1].unicode())))
                separate(); // the blank put between camel-case words
        }
        if (isUpper(c) || isLower(c) || (c >= u'0' && c <= u'9') || c == u'-') {
            out[length++] = isUpper(c) ? char16_t(c + 0x20) : c;
            lastWasHyphen = c == u'-';
        } else {
            separate();
        }
    }
    while (length > 0 && out[length - 1] == u'-')
        --length;
    key.truncate(length);
    return key;
}

// The spans of plain text that the links and their preview lines need, made into one
// text of whole lines, with the links' offsets moved into it; nothing when the search
// for the preview lines would cost too much (thousands of targets in a long note).
std::optional<QByteArray> compactedPlain(QByteArrayView text, std::vector<BacklinkIndex::IndexedLink>& links)
{
    constexpr qint64 searchBudget = 8 * 1024 * 1024;
    if (qint64(links.size()) * text.size() > searchBudget)
        return std::nullopt;
    // Where each line begins: behind a break of plain text (ASCII or U+0085, CR LF
    // whole), found in one pass.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < n; ++i) {
        // Eight bytes at a time past those that are ASCII and no control character.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, bytes + i, 8);
            constexpr quint64 high = 0x8080808080808080ull;
            if ((word & high) || ((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & high))
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = bytes[i];
        if (c >= 0x0A && c <= 0x0D) {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            starts.push_back(i + 1);
        } else if (c == 0xC2 && i + 1 < n && bytes[i + 1] == 0x85) {
            ++i;
            starts.push_back(i + 1);
        }
    }
    // From the start of the line that holds from to behind the break of the line that
    // holds to (to may lie on the break that ends its line).
    const auto lines = [&](qsizetype from, qsizetype to) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), to);
        return std::pair{*(std::upper_bound(starts.begin(), starts.end(), from) - 1), next == starts.end() ? n : *next};
    };
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(links.size() * 2);
    for (const BacklinkIndex::IndexedLink& link : links) {
        const qsizetype targetEnd = link.targetStart + link.targetLength;
        const qsizetype end =
            link.aliasStart >= 0 ? qMax(targetEnd, qsizetype(link.aliasStart + link.aliasLength)) : targetEnd;
        spans.push_back(lines(link.location, end));
        const QByteArrayView target = text.sliced(link.targetStart, link.targetLength);
        if (holdsLineBreak(target))
            continue; // no preview line
        // The line where the target first occurs, as the preview finds it.
        qsizetype at = 0;
        if (!target.isEmpty()) {
            const void* found = ::memmem(text.data(), size_t(targetEnd), target.data(), size_t(target.size()));
            at = static_cast<const char*>(found) - text.data();
        }
        spans.push_back(lines(at, at));
    }
    std::sort(spans.begin(), spans.end());
    // Merged where they meet; each kept span begins where the text and the kept text
    // before it differ by the same number of bytes.
    std::vector<std::pair<qsizetype, qsizetype>> kept; // original start, end
    std::vector<qsizetype> shift; // original start minus kept start
    qsizetype length = 0;
    for (const auto& [begin, end] : spans) {
        if (!kept.empty() && begin <= kept.back().second) {
            const qsizetype grown = qMax(end, kept.back().second);
            length += grown - kept.back().second;
            kept.back().second = grown;
            continue;
        }
        shift.push_back(begin - length);
        kept.emplace_back(begin, end);
        length += end - begin;
    }
    if (length >= text.size() * 3 / 4)
        return std::nullopt; // too little to gain: the text is kept as it is
    QByteArray compact;
    compact.reserve(length);
    for (const auto& [begin, end] : kept)
        compact.append(text.sliced(begin, end - begin));
    const auto moved = [&](qint32 offset) {
        const auto span = std::upper_bound(kept.begin(), kept.end(), std::pair{qsizetype(offset), qsizetype(-1)},
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
        // offset lies in the span before, as every offset of a link is kept.
        return qint32(offset - shift[size_t(span - kept.begin()) - 1]);
    };
    for (BacklinkIndex::IndexedLink& link : links) {
        link.location = moved(link.location);
        link.targetStart = moved(link.targetStart);
        if (link.aliasStart >= 0)
            link.aliasStart = moved(link.aliasStart);
    }
    return compact;
}

struct ViewHash {
    size_t operator()(QByteArrayView bytes) const
    {
        return std::hash<std::string_view>()(std::string_view(bytes.data(), size_t(bytes.size())));
    }
};

// --- The links of one note

// The bytes in which text differs from folded, as NoteLinks::unfolded keeps them; false
// when the two differ in length, or in too many bytes for the list to be worth keeping.
bool unfoldedBytes(QByteArrayView text, QByteArrayView folded, std::vector<quint32>& unfolded)
{
    const qsizetype n = text.size();
    if (folded.size() != n || n >= (qsizetype(1) << 24))
        return false;
    const size_t most = size_t(n / 16);
    const char* const a = text.data();
    const char* const b = folded.data();
    for (qsizetype i = 0; i < n;) {
        if (i + 8 <= n) {
            quint64 x;
            quint64 y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x == y) {
                i += 8;
                continue;
            }
        }
        const qsizetype end = qMin(n, i + 8);
        for (; i < end; ++i) {
            if (a[i] != b[i]) {
                if (unfolded.size() >= most)
                    return false;
                unfolded.push_back(quint32(i) << 8 | quint32(static_cast<unsigned char>(a[i])));
            }
        }
    }
    return true;
}

} // namespace

BacklinkIndex::NoteLinks BacklinkIndex::NoteLinks::of(QByteArray utf8, const QByteArray& folded)
{
    NoteLinks result;
    const QByteArrayView text(utf8);
    // The lists grow in vectors kept by the thread and are copied once, at their size.
    thread_local std::vector<IndexedLink> links;
    thread_local std::vector<quint32> unfolded;
    links.clear();
    unfolded.clear();
    const auto done = [&]() -> NoteLinks {
        result.links.assign(links.begin(), links.end());
        result.unfolded.assign(unfolded.begin(), unfolded.end());
        // Kept for the next note only at the size of an ordinary note's lists: each of
        // many reading threads keeps its own.
        if (links.capacity() > 256)
            links = {};
        if (unfolded.capacity() > 1024)
            unfolded = {};
        return std::move(result);
    };
    std::unordered_set<QByteArrayView, ViewHash> seen;
    forEachWikilinkUtf8(
        text,
        [&](qsizetype location, qsizetype targetStart, qsizetype targetEnd, qsizetype aliasStart, qsizetype aliasEnd) {
            const auto [begin, end] = trimmedSpan(text, targetStart, targetEnd);
            const QByteArrayView target = text.sliced(begin, end - begin);
            // Only the first link of each target can be the first of its note to match. The
            // few targets of most notes are compared one by one; many go into a set.
            constexpr size_t fewTargets = 16;
            if (seen.empty() && links.size() < fewTargets) {
                const bool known = std::any_of(links.cbegin(), links.cend(), [&](const IndexedLink& l) {
                    return text.sliced(l.targetStart, l.targetLength) == target;
                });
                if (known)
                    return;
            } else {
                if (seen.empty()) {
                    for (const IndexedLink& l : links)
                        seen.insert(text.sliced(l.targetStart, l.targetLength));
                }
                if (!seen.insert(target).second)
                    return;
            }
            if (qsizetype(links.size()) >= maxTargetsPerNote) {
                ++result.targetsLeftOut; // counted once per distinct target
                return;
            }
            IndexedLink link;
            link.location = qint32(location);
            link.targetStart = qint32(begin);
            link.targetLength = qint32(end - begin);
            if (aliasStart >= 0) {
                const auto [aliasBegin, aliasFinish] = trimmedSpan(text, aliasStart, aliasEnd);
                link.aliasStart = qint32(aliasBegin);
                link.aliasLength = qint32(aliasFinish - aliasBegin);
            }
            if (target.size() <= shortTarget && isAscii(target)) {
                // Folded, an ASCII target is lower-cased.
                char buffer[2 * shortTarget];
                for (qsizetype k = 0; k < target.size(); ++k) {
                    const char c = target[k];
                    buffer[k] = c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
                }
                link.foldedTargetHash = keyHash(QByteArrayView(buffer, target.size()));
                link.linkKeyHash = keyHash(QByteArrayView(buffer, asciiLinkKeyInto(target, buffer)));
            } else {
                link.foldedTargetHash = keyHash(CanonicalMatch::foldedUtf8(target));
                link.linkKeyHash = keyHash(linkKeyUtf8(target));
            }
            links.push_back(link);
        });
    if (!links.empty()) {
        // A link's preview line is its own line or one before it, so the text after the
        // line of the last link kept is never needed. The cut falls behind a line break,
        // across which nothing composes or joins, so the rest reads as in the whole text.
        // (An alias may run on past the target's line.)
        const IndexedLink& last = links.back();
        const qsizetype lastEnd = last.aliasStart >= 0
            ? qMax(last.targetStart + last.targetLength, last.aliasStart + last.aliasLength)
            : last.targetStart + last.targetLength;
        // A note whose folded text the search keeps anyway shares it, whole.
        if (!folded.isNull() && unfoldedBytes(text, folded, unfolded)) {
            result.folded = folded;
            // The whole text can be had again, so where a link lies in the decoded text
            // is counted only when it is asked for.
            for (IndexedLink& link : links)
                link.utf16Location = -1;
            return done();
        }
        // Where each link lies in the decoded text, counted in one pass, before the text
        // is cut.
        qsizetype units = 0;
        qsizetype counted = 0;
        for (IndexedLink& link : links) {
            units += utf16Length(text.sliced(counted, link.location - counted));
            counted = link.location;
            link.utf16Location = qint32(units);
        }
        unfolded.clear();
        const qsizetype keep = endOfLine(text, lastEnd);
        // Where a plain search of the bytes finds every preview line, only those lines
        // and the links' own are needed.
        if (isPlain(text.first(keep))) {
            if (std::optional<QByteArray> compact = compactedPlain(text.first(keep), links)) {
                result.text = std::move(*compact);
                return done();
            }
        }
        if (!utf8.isDetached()) {
            utf8 = QByteArray(utf8.constData(), keep); // a copy of its own: the bytes may be a reader's buffer
        } else if (keep < utf8.size()) {
            utf8.truncate(keep);
            if (utf8.capacity() - keep > keep / 4)
                utf8.squeeze();
        }
        result.text = std::move(utf8);
    }
    return done();
}

QByteArray BacklinkIndex::NoteLinks::keptText() const
{
    if (folded.isNull())
        return text;
    return keptBytes(0, folded.size());
}

QByteArray BacklinkIndex::NoteLinks::keptBytes(qsizetype start, qsizetype length) const
{
    if (folded.isNull())
        return QByteArray::fromRawData(text.constData() + start, length); // lives as long as text
    QByteArray bytes = folded.sliced(start, length);
    char* const data = bytes.data();
    const quint32 first = quint32(start) << 8;
    for (auto at = std::lower_bound(unfolded.begin(), unfolded.end(), first); at != unfolded.end(); ++at) {
        const qsizetype offset = qsizetype(*at >> 8);
        if (offset >= start + length)
            break;
        data[offset - start] = char(*at & 0xFF);
    }
    return bytes;
}

QString BacklinkIndex::NoteLinks::target(const IndexedLink& link) const
{
    return decoded(keptBytes(link.targetStart, link.targetLength));
}

std::optional<QString> BacklinkIndex::NoteLinks::alias(const IndexedLink& link) const
{
    if (link.aliasStart < 0)
        return std::nullopt;
    return decoded(keptBytes(link.aliasStart, link.aliasLength));
}

qsizetype BacklinkIndex::NoteLinks::location(const IndexedLink& link) const
{
    if (link.utf16Location >= 0)
        return link.utf16Location;
    // Counted on the folded text, then corrected for each byte that folding changed.
    const auto unitsOf = [](unsigned char byte) { return isContinuation(byte) ? 0 : byte >= 0xF0 ? 2 : 1; };
    qsizetype units = utf16Length(QByteArrayView(folded).first(link.location));
    for (const quint32 change : unfolded) {
        const qsizetype offset = qsizetype(change >> 8);
        if (offset >= link.location)
            break;
        units +=
            unitsOf(static_cast<unsigned char>(change & 0xFF)) - unitsOf(static_cast<unsigned char>(folded[offset]));
    }
    return units;
}

QString BacklinkIndex::NoteLinks::idOf(const IndexedLink& link) const
{
    return DocumentLink::makeId(target(link), alias(link), location(link));
}

std::optional<QString> BacklinkIndex::NoteLinks::previewOf(const IndexedLink& link) const
{
    if (folded.isNull())
        return Previews(*this).of(link);
    // The preview line holds the target's first occurrence, which lies before the link's
    // end: the text up to the line break after it is all that is needed (folding keeps
    // every ASCII byte where it was), not a copy of the whole note.
    const char* const bytes = folded.constData();
    qsizetype end = link.targetStart + link.targetLength;
    while (end < folded.size() && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    return Previews(*this, keptBytes(0, end)).of(link);
}

// The note decoded and composed, with where its lines begin, for the notes whose
// previews a plain search of the bytes cannot find.
struct BacklinkIndex::NoteLinks::Previews::Composed {
    QString text;
    std::vector<qsizetype> starts;

    explicit Composed(QByteArrayView bytes)
        : text(decoded(bytes).normalized(QString::NormalizationForm_C))
    {
        starts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (TextRules::isLineBreak(text[i].unicode()))
                starts.push_back(i + 1);
        }
    }

    QString lineAt(qsizetype position) const
    {
        const auto next = std::upper_bound(starts.begin(), starts.end(), position);
        const qsizetype start = *(next - 1);
        const qsizetype end = next == starts.end() ? text.size() : *next - 1;
        return TextRules::trimmedView(QStringView(text).sliced(start, end - start),
                                      TextRules::TrimSet::WhitespaceAndNewlines)
            .toString();
    }
};

BacklinkIndex::NoteLinks::Previews::Previews(const NoteLinks& links)
    : m_links(links)
    , m_text(links.keptText())
{
}

BacklinkIndex::NoteLinks::Previews::Previews(const NoteLinks& links, QByteArray keptStart)
    : m_links(links)
    , m_text(std::move(keptStart))
{
}

BacklinkIndex::NoteLinks::Previews::~Previews() = default;

std::optional<QString> BacklinkIndex::NoteLinks::Previews::of(const IndexedLink& link)
{
    const QByteArrayView text(m_text);
    const QByteArrayView target = text.sliced(link.targetStart, link.targetLength);
    if (holdsLineBreak(target))
        return std::nullopt; // on no line
    // The target occurs where its link names it, so its first occurrence lies before
    // the link's end. Where the text up to the end of that line is plain, the bytes
    // give the answer as they are.
    const qsizetype end = link.targetStart + link.targetLength;
    qsizetype at = 0;
    if (!target.isEmpty()) {
        const void* found = ::memmem(text.data(), size_t(end), target.data(), size_t(target.size()));
        at = static_cast<const char*>(found) - text.data();
    }
    const auto [lineStart, lineEnd] = plainLineAt(text, at);
    if (isPlain(text.first(qMax(end, lineEnd)))) {
        const auto [begin, finish] = trimmedSpan(text, lineStart, lineEnd);
        return decoded(text.sliced(begin, finish - begin));
    }
    if (!m_composed)
        m_composed = std::make_unique<Composed>(text);
    const QString composedTarget = decoded(target).normalized(QString::NormalizationForm_C);
    const qsizetype composedAt = CanonicalMatch::indexOf(m_composed->text, composedTarget);
    if (composedAt < 0)
        return std::nullopt;
    return m_composed->lineAt(composedAt);
}

// --- Matching

bool BacklinkIndex::matches(const NoteLinks& links, const IndexedLink& link, const QSet<QString>& targets)
{
    const QString folded = QString::fromUtf8(foldedTargetOf(links, link));
    const QString key = QString::fromUtf8(linkKeyOf(links, link));
    return targets.contains(folded) || targets.contains(folded + markdownSuffix)
        || targets.contains(pathPrefix + folded) || targets.contains(key) || targets.contains(key + markdownSuffix);
}

BacklinkItem BacklinkIndex::item(const VaultNoteRef& source, const NoteLinks& links, const IndexedLink& link)
{
    if (links.folded.isNull())
        return BacklinkItem{source.noteId + u'-' + links.idOf(link), source,
                            links.previewOf(link).value_or(source.relativePath), links.alias(link)};
    // Of a note kept as its folded text, the note's own bytes up to the end of the line
    // after the target are made once and give the preview line, the target and where the
    // link lies (as previewOf(), target() and location() find them one by one).
    const char* const bytes = links.folded.constData();
    qsizetype end = link.targetStart + link.targetLength;
    while (end < links.folded.size() && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    const QByteArray start = links.keptBytes(0, end);
    std::optional<QString> preview = NoteLinks::Previews(links, start).of(link);
    const QString target = decoded(QByteArrayView(start).sliced(link.targetStart, link.targetLength));
    std::optional<QString> alias = links.alias(link);
    const qsizetype location =
        link.utf16Location >= 0 ? link.utf16Location : utf16Length(QByteArrayView(start).first(link.location));
    return BacklinkItem{source.noteId + u'-' + DocumentLink::makeId(target, alias, location), source,
                        std::move(preview).value_or(source.relativePath), std::move(alias)};
}

QByteArray BacklinkIndex::foldedTargetOf(const NoteLinks& links, const IndexedLink& link)
{
    return CanonicalMatch::foldedUtf8(links.keptBytes(link.targetStart, link.targetLength));
}

QByteArray BacklinkIndex::linkKeyOf(const NoteLinks& links, const IndexedLink& link)
{
    return linkKeyUtf8(links.keptBytes(link.targetStart, link.targetLength));
}

bool BacklinkIndex::hasKey(const NoteLinks& links, const IndexedLink& link, bool byLinkKey, QByteArrayView key)
{
    const QByteArray targetBytes = links.keptBytes(link.targetStart, link.targetLength);
    const QByteArrayView target(targetBytes);
    if (target.size() <= shortTarget && isAscii(target)) {
        char buffer[2 * shortTarget];
        qsizetype length = 0;
        if (byLinkKey) {
            length = asciiLinkKeyInto(target, buffer);
        } else {
            for (const char c : target)
                buffer[length++] = c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
        }
        return QByteArrayView(buffer, length) == key;
    }
    return (byLinkKey ? linkKeyOf(links, link) : foldedTargetOf(links, link)) == key;
}

size_t BacklinkIndex::keyHash(QByteArrayView key)
{
    return qHash(key, size_t(0));
}

// --- The index

BacklinkIndex::BacklinkIndex(QList<VaultNoteRef> notes, LinkCache links)
    : m_notes(std::move(notes))
    , m_links(std::move(links))
{
    m_links.resize(m_notes.size());
}

void BacklinkIndex::prepareLookup() const
{
    if (lookupReady())
        return;
    // The thread that makes the lookup spreads it over the pool; a pool thread that waits
    // here for another to make it hands its place in the pool back meanwhile, or with one
    // core that work would wait for it in turn.
    waitingForPool([this] {
        std::call_once(m_lookupMade, [this] {
            fillKeyIndexes();
            m_resolver = std::make_shared<const LinkResolver>(m_notes);
            m_lookupReady.store(true, std::memory_order_release);
        });
    });
}

void BacklinkIndex::fillKeyIndexes() const
{
    // Both key indexes are ordered by hash in three steps, each spread over the pool's
    // threads by parts of the notes (or of the buckets): the slots are counted into
    // buckets by the hash's top bits, placed, and each small bucket sorted. Within a
    // bucket the slots keep the notes' order until sorted, as in one pass.
    constexpr int bucketBits = 12;
    constexpr size_t buckets = size_t(1) << bucketBits;
    const auto bucketOf = [](size_t value) { return value >> (sizeof(size_t) * 8 - bucketBits); };
    size_t IndexedLink::*const hashes[2] = {&IndexedLink::foldedTargetHash, &IndexedLink::linkKeyHash};
    KeyIndex* const indexes[2] = {&m_byFoldedTarget, &m_byLinkKey};

    qsizetype total = 0;
    for (const auto& noteLinks : std::as_const(m_links))
        total += noteLinks ? qsizetype(noteLinks->links.size()) : 0;
    // Parts of the notes with about as many links each; a small index is one part.
    constexpr qsizetype linksPerPart = 8192;
    const qsizetype parts = std::clamp<qsizetype>(total / linksPerPart, 1, 2 * QThread::idealThreadCount());
    std::vector<qsizetype> bounds{0};
    qsizetype counted = 0;
    for (qsizetype note = 0; note < m_links.size(); ++note) {
        counted += m_links[note] ? qsizetype(m_links[note]->links.size()) : 0;
        if (qsizetype(bounds.size()) < parts && counted * parts >= total * qsizetype(bounds.size()))
            bounds.push_back(note + 1);
    }
    while (qsizetype(bounds.size()) <= parts)
        bounds.push_back(m_links.size());
    const auto inParallel = [](qsizetype count, const std::function<void(qsizetype)>& work) {
        if (count <= 1) {
            for (qsizetype i = 0; i < count; ++i)
                work(i);
            return;
        }
        std::vector<qsizetype> items(static_cast<size_t>(count));
        std::iota(items.begin(), items.end(), qsizetype(0));
        waitingForPool([&] { QtConcurrent::blockingMap(items, [&work](qsizetype i) { work(i); }); });
    };
    const auto forLinksOf = [&](qsizetype part, auto visit) {
        for (qsizetype note = bounds[size_t(part)]; note < bounds[size_t(part) + 1]; ++note) {
            if (!m_links[note])
                continue;
            const std::vector<IndexedLink>& noteLinks = m_links[note]->links;
            for (size_t link = 0; link < noteLinks.size(); ++link)
                visit(note, qint32(link), noteLinks[link]);
        }
    };

    // next[(kind * parts + part) * buckets + bucket]: first counts, then where the part's
    // next slot of that bucket goes.
    std::vector<qint32> next(size_t(2 * parts) * buckets, 0);
    inParallel(parts, [&](qsizetype part) {
        qint32* const folded = next.data() + size_t(part) * buckets;
        qint32* const keyed = next.data() + size_t(parts + part) * buckets;
        forLinksOf(part, [&](qsizetype, qint32, const IndexedLink& link) {
            ++folded[bucketOf(link.foldedTargetHash)];
            ++keyed[bucketOf(link.linkKeyHash)];
        });
    });
    std::vector<qint32> starts(2 * (buckets + 1), 0);
    for (int kind = 0; kind < 2; ++kind) {
        qint32 offset = 0;
        for (size_t b = 0; b < buckets; ++b) {
            starts[size_t(kind) * (buckets + 1) + b] = offset;
            for (qsizetype part = 0; part < parts; ++part) {
                qint32& slot = next[size_t(kind * parts + part) * buckets + b];
                const qint32 count = slot;
                slot = offset;
                offset += count;
            }
        }
        starts[size_t(kind) * (buckets + 1) + buckets] = offset;
        indexes[kind]->resize(size_t(total));
    }
    inParallel(parts, [&](qsizetype part) {
        for (int kind = 0; kind < 2; ++kind) {
            qint32* const place = next.data() + size_t(kind * parts + part) * buckets;
            KeyIndex& index = *indexes[kind];
            const auto hash = hashes[kind];
            forLinksOf(part, [&](qsizetype note, qint32 link, const IndexedLink& indexed) {
                const size_t value = indexed.*hash;
                index[size_t(place[bucketOf(value)]++)] = {value, qint32(note), link};
            });
        }
    });
    const qsizetype bucketParts = parts == 1 ? 1 : 4 * parts;
    inParallel(2 * bucketParts, [&](qsizetype item) {
        const int kind = int(item / bucketParts);
        const qsizetype part = item % bucketParts;
        KeyIndex& index = *indexes[kind];
        const qint32* const bucketStarts = starts.data() + size_t(kind) * (buckets + 1);
        for (size_t b = buckets * size_t(part) / size_t(bucketParts);
             b < buckets * size_t(part + 1) / size_t(bucketParts); ++b)
            std::sort(index.begin() + bucketStarts[b], index.begin() + bucketStarts[b + 1]);
    });
}

std::shared_ptr<const LinkResolver> BacklinkIndex::resolver() const
{
    prepareLookup();
    return m_resolver;
}

void BacklinkIndex::collect(const KeyIndex& index, bool byLinkKey, const QByteArray& key, const Accept& accept,
                            std::vector<qint32>& firstLink) const
{
    const Slot probe{keyHash(key), 0, 0};
    const auto [begin, end] = std::equal_range(index.begin(), index.end(), probe);
    for (auto slot = begin; slot != end; ++slot) {
        qint32& known = firstLink[size_t(slot->note)];
        if (known >= 0 && known <= slot->link)
            continue; // an earlier link of the note matches already
        const NoteLinks& links = *m_links[slot->note];
        const IndexedLink& link = links.links[size_t(slot->link)];
        if (!hasKey(links, link, byLinkKey, key))
            continue; // another key with the same hash
        if (accept && !accept(slot->note, links.target(link)))
            continue;
        known = slot->link;
    }
}

QList<BacklinkItem> BacklinkIndex::backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                             const Accept& accept) const
{
    prepareLookup();
    // Each test of matches() turned around: which folded targets and link keys would
    // make a link match one of the targets. The first matching link of each note, by
    // the note's place (-1: none).
    std::vector<qint32> firstLink(size_t(m_notes.size()), -1);
    for (const QString& target : targets) {
        const QByteArray key = target.toUtf8();
        collect(m_byFoldedTarget, false, key, accept, firstLink);
        collect(m_byLinkKey, true, key, accept, firstLink);
        if (target.endsWith(markdownSuffix)) {
            const QByteArray name = key.chopped(markdownSuffix.size());
            collect(m_byFoldedTarget, false, name, accept, firstLink);
            collect(m_byLinkKey, true, name, accept, firstLink);
        }
        if (target.startsWith(pathPrefix))
            collect(m_byFoldedTarget, false, key.sliced(pathPrefix.size()), accept, firstLink);
    }
    std::vector<qint32> notes;
    for (qint32 note = 0; note < qint32(firstLink.size()); ++note) {
        if (firstLink[size_t(note)] >= 0 && !(excludedPath && *excludedPath == m_notes[note].absolutePath))
            notes.push_back(note);
    }
    // Each item is made from its note alone (a few microseconds: its preview line, its
    // target decoded, where the link lies); the items of a note that hundreds of notes
    // link to are made in stretches on the pool's threads.
    QList<BacklinkItem> items(qsizetype(notes.size()));
    BacklinkItem* const made = items.data();
    const auto makeItems = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const qint32 note = notes[i];
            const NoteLinks& noteLinks = *m_links[note];
            made[i] = item(m_notes[note], noteLinks, noteLinks.links[size_t(firstLink[size_t(note)])]);
        }
    };
    constexpr size_t stretch = 128;
    if (notes.size() <= stretch) {
        makeItems(0, notes.size());
        return items;
    }
    std::vector<size_t> starts;
    for (size_t start = 0; start < notes.size(); start += stretch)
        starts.push_back(start);
    waitingForPool([&] {
        QtConcurrent::blockingMap(starts, [&](size_t start) { makeItems(start, qMin(notes.size(), start + stretch)); });
    });
    return items;
}

QString BacklinkIndex::linkKey(QStringView input)
{
    if (std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return asciiLinkKey(input);
    const QString text = input.toString().normalized(QString::NormalizationForm_C);
    // Below U+0300 every code unit is a character of its own.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    const QList<QStringView> clusters = plain ? QList<QStringView>() : characters(text);
    const qsizetype count = plain ? text.size() : clusters.size();
    const auto character = [&](qsizetype i) { return plain ? QStringView(text).sliced(i, 1) : clusters[i]; };

    // Camel-case words apart, judged by the first scalar of each character.
    QString words;
    words.reserve(text.size() + 8);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && isUpperCaseLetter(firstScalar(character(i)))) {
            const char32_t previous = firstScalar(character(i - 1));
            const bool nextIsLower = i + 1 < count && isLowerCaseLetter(firstScalar(character(i + 1)));
            if (isLowerCaseLetter(previous) || (isUpperCaseLetter(previous) && nextIsLower))
                words += u' ';
        }
        words += character(i);
    }

    // Lower-case letters, digits and "-" stay; every run of anything else becomes one
    // "-", except at the start.
    const QString lowered = words.toLower();
    QString key;
    key.reserve(lowered.size());
    bool lastWasHyphen = false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(lowered[i], lowered[i + 1]);
        const bool allowed = c == U'-'
            || (c < 0x80 ? (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')
                         : isLowerCaseLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit);
        if (allowed) {
            key += lowered[i];
            if (pair)
                key += lowered[i + 1];
            lastWasHyphen = c == U'-';
        } else if (!lastWasHyphen && !key.isEmpty()) {
            key += u'-';
            lastWasHyphen = true;
        }
        if (pair)
            ++i;
    }
    while (key.endsWith(u'-'))
        key.chop(1);
    return key;
}
