#include "backlinkbytes.h"
#include "backlinkindex.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "documents/documentlink.h"
#include "documents/utf8text.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"

// The links of one note: found in its bytes when the index is built, with as little of
// the note kept as its backlinks need, and the line shown under a backlink found from
// what was kept when it is asked for.

namespace {

using namespace BacklinkBytes;
using Utf8Text::trimmedSpan;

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
    // Written through a pointer into room made once: in text with a capital or an accent
    // every few words, pushing each change cost more than the rest of the note's links.
    unfolded.resize(most);
    quint32* const out = unfolded.data();
    size_t count = 0;
    const char* const a = text.data();
    const char* const b = folded.data();
    qsizetype i = 0;
    // Eight bytes at a time; the bytes that differ are found in the two words' difference.
    for (; i + 8 <= n; i += 8) {
        const auto x = qFromLittleEndian<quint64>(a + i);
        for (quint64 differ = x ^ qFromLittleEndian<quint64>(b + i); differ != 0;) {
            const int byte = std::countr_zero(differ) / 8;
            if (count >= most) {
                unfolded.clear();
                return false;
            }
            out[count++] = quint32(i + byte) << 8 | quint32(quint8(x >> (8 * byte)));
            differ &= ~(quint64(0xFF) << (8 * byte));
        }
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) {
            if (count >= most) {
                unfolded.clear();
                return false;
            }
            out[count++] = quint32(i) << 8 | quint32(static_cast<unsigned char>(a[i]));
        }
    }
    unfolded.resize(count);
    return true;
}

// The changes as NoteLinks::Unfolded keeps them, from (offset << 8) | the byte before
// folding, by offset.
BacklinkIndex::NoteLinks::Unfolded encodedUnfolded(const std::vector<quint32>& changes, const char* folded)
{
    constexpr size_t markEvery = 64;
    BacklinkIndex::NoteLinks::Unfolded result;
    thread_local std::vector<quint8> stream;
    stream.clear();
    quint32 previous = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        const quint32 offset = changes[i] >> 8;
        const auto original = quint8(changes[i] & 0xFF);
        if (i > 0 && i % markEvery == 0)
            result.marks.push_back({offset, quint32(stream.size())});
        const bool capital = original >= 'A' && original <= 'Z' && quint8(folded[offset]) == original + 0x20;
        quint32 value = ((offset - previous) << 1) | (capital ? 1u : 0u);
        do {
            const auto low = quint8(value & 0x7F);
            value >>= 7;
            stream.push_back(value ? quint8(low | 0x80) : low);
        } while (value);
        if (!capital)
            stream.push_back(original);
        previous = offset;
    }
    result.stream.assign(stream.begin(), stream.end());
    if (stream.capacity() > 64 * 1024)
        stream = {};
    return result;
}

// Calls visit(offset, the byte before folding) for each byte that folding changed at or
// after from, in order, until visit returns false.
template <typename Visit>
void forEachUnfolded(const BacklinkIndex::NoteLinks::Unfolded& unfolded, const char* folded, qsizetype from,
                     Visit visit)
{
    using Mark = BacklinkIndex::NoteLinks::Unfolded::Mark;
    const quint8* const stream = unfolded.stream.data();
    const size_t size = unfolded.stream.size();
    size_t position = 0;
    qsizetype offset = 0;
    // From the last mark at or before from: its change's offset is known whole.
    bool marked = false;
    const auto mark = std::upper_bound(unfolded.marks.begin(), unfolded.marks.end(), from,
                                       [](qsizetype value, const Mark& m) { return value < qsizetype(m.offset); });
    if (mark != unfolded.marks.begin()) {
        position = (mark - 1)->position;
        offset = (mark - 1)->offset;
        marked = true;
    }
    while (position < size) {
        quint32 value = 0;
        int shift = 0;
        quint8 byte = 0;
        do {
            byte = stream[position++];
            value |= quint32(byte & 0x7F) << shift;
            shift += 7;
        } while (byte & 0x80);
        if (!marked)
            offset += qsizetype(value >> 1);
        marked = false;
        const char original = (value & 1) ? char(folded[offset] - 0x20) : char(stream[position++]);
        if (offset >= from && !visit(offset, original))
            return;
    }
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
        if (!unfolded.empty())
            result.unfolded = encodedUnfolded(unfolded, result.folded.constData());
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
                // Hashed and let go: folded and keyed into this thread's room.
                thread_local QByteArray scratch;
                CanonicalMatch::linkFoldUtf8Into(target, scratch);
                link.foldedTargetHash = keyHash(scratch);
                linkKeyUtf8Into(target, scratch);
                link.linkKeyHash = keyHash(scratch);
                if (scratch.capacity() > 4096)
                    scratch = QByteArray();
            }
            links.push_back(link);
        });
    if (!links.empty()) {
        // A link's preview line is its own line or one before it, so the text after the
        // line of the last link kept is never needed. The cut falls behind a line break,
        // across which nothing composes or joins, so the rest reads as in the whole text.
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
    forEachUnfolded(unfolded, folded.constData(), start, [&](qsizetype offset, char original) {
        if (offset >= start + length)
            return false;
        data[offset - start] = original;
        return true;
    });
    return bytes;
}

void BacklinkIndex::NoteLinks::copyKeptBytes(qsizetype start, qsizetype length, char* out) const
{
    if (folded.isNull()) {
        std::memcpy(out, text.constData() + start, size_t(length));
        return;
    }
    std::memcpy(out, folded.constData() + start, size_t(length));
    forEachUnfolded(unfolded, folded.constData(), start, [&](qsizetype offset, char original) {
        if (offset >= start + length)
            return false;
        out[offset - start] = original;
        return true;
    });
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
    forEachUnfolded(unfolded, folded.constData(), 0, [&](qsizetype offset, char original) {
        if (offset >= link.location)
            return false;
        units += unitsOf(static_cast<unsigned char>(original)) - unitsOf(static_cast<unsigned char>(folded[offset]));
        return true;
    });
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

BacklinkIndex::PreviewPlace BacklinkIndex::NoteLinks::previewPlace(QByteArrayView text, const IndexedLink& link,
                                                                   qsizetype plainUpTo)
{
    const QByteArrayView target = text.sliced(link.targetStart, link.targetLength);
    if (holdsLineBreak(target))
        return {PreviewPlace::noLine, 0}; // on no line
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
    const qsizetype checked = qMax(end, lineEnd);
    if (plainUpTo >= 0 ? checked > plainUpTo : !isPlain(text.first(checked)))
        return {PreviewPlace::composed, 0};
    const auto [begin, finish] = trimmedSpan(text, lineStart, lineEnd);
    return {qint32(begin), qint32(finish)};
}

std::optional<QString> BacklinkIndex::NoteLinks::Previews::of(const IndexedLink& link)
{
    const QByteArrayView text(m_text);
    const PreviewPlace place = previewPlace(text, link);
    if (place.start == PreviewPlace::noLine)
        return std::nullopt;
    if (place.start >= 0)
        return decoded(text.sliced(place.start, place.end - place.start));
    if (!m_composed)
        m_composed = std::make_unique<Composed>(text);
    const QByteArrayView target = text.sliced(link.targetStart, link.targetLength);
    const QString composedTarget = decoded(target).normalized(QString::NormalizationForm_C);
    const qsizetype composedAt = CanonicalMatch::indexOf(m_composed->text, composedTarget);
    if (composedAt < 0)
        return std::nullopt;
    return m_composed->lineAt(composedAt);
}
