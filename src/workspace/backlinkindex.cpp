#include "backlinkindex.h"
#include "backlinkbytes.h"
#include "sharedtask.h"
#include "workspacelog.h"

#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <functional>
#include <numeric>
#include <vector>

#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"

namespace {

// Resolving ahead of queries is queued at the pool's one priority, behind what is queued
// already. Qt 6.4's pool loses track of its queue when tasks of different priorities wait
// while a thread is handed back (releaseThread(), as the lookup's build does), and runs a
// freed task: no task here is given a priority of its own.


using namespace BacklinkBytes;

bool isUpperCaseLetter(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool isLowerCaseLetter(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase;
}

// Whether the script has letters with case: one of its letters is upper-, lower- or
// title-case (Latin, Greek, Cyrillic, Armenian, Georgian, Cherokee, Adlam and a few
// more, and Common, which holds the mathematical letters). Letters with case lie in the
// first two planes.
bool scriptHasCase(QChar::Script script)
{
    static const std::bitset<QChar::ScriptCount> cased = [] {
        std::bitset<QChar::ScriptCount> scripts;
        for (char32_t c = 0; c < 0x20000; ++c) {
            const QChar::Category category = QChar::category(c);
            if (category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase
                || category == QChar::Letter_Titlecase)
                scripts.set(size_t(QChar::script(c)));
        }
        return scripts;
    }();
    return cased.test(size_t(script));
}

// What a character that is neither a letter with case nor a digit is to a link key.
enum class Caseless {
    none, // a separator
    letter, // a letter of a script without case: stays
    shared, // a letter without case of the scripts many share (Common): stays after a letter
    mark, // a mark: stays after a letter
};

// Of a character of the category; other and modifier letters have no case mappings.
Caseless caselessOf(char32_t c, QChar::Category category)
{
    switch (category) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return Caseless::mark;
    case QChar::Letter_Other:
    case QChar::Letter_Modifier: {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            return Caseless::shared;
        return scriptHasCase(script) ? Caseless::none : Caseless::letter;
    }
    default: return Caseless::none;
    }
}

Caseless caselessOf(char32_t c)
{
    return caselessOf(c, QChar::category(c));
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// Whether a code unit of the basic plane is a user-perceived character of its own
// whatever stands beside it: below U+0300 (a CR LF pair aside, which the link key reads
// as two characters that are neither letters nor digits either way), or a letter,
// number, punctuation, symbol or space that neither extends, prepends to nor joins its
// neighbours. Marks, modifier letters (some extend the letter before them), controls
// and format characters (joiners), surrogates, Hangul jamo and the few letters that
// cluster (Thai and Lao SARA AM, Malayalam DOT REPH) are not.
bool isCharacterOfItsOwn(char16_t unit)
{
    if (unit < 0x300)
        return true;
    if (QChar::isSurrogate(unit) || (unit >= 0x1100 && unit < 0x1200) || (unit >= 0xA960 && unit < 0xA980)
        || (unit >= 0xD7B0 && unit < 0xD800) || unit == 0x0D4E || unit == 0x0E33 || unit == 0x0EB3)
        return false;
    switch (QChar::category(char32_t(unit))) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Letter_Modifier:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

// What the link key needs of a character of the basic plane, worked out on first sight
// on any thread (it is the same whoever works it out): 0 not yet known, else keyKnown,
// and for a character that keys alone (see plainLinkKeyInto()) keysAlone, whether it is an
// upper- or lower-case letter, whether its lower case stays in a key, and that lower
// case in the low sixteen bits.
constexpr quint32 keyKnown = 1u << 31;
constexpr quint32 keysAlone = 1u << 30;
constexpr quint32 keyUpper = 1u << 29;
constexpr quint32 keyLower = 1u << 28;
constexpr quint32 keyStays = 1u << 27;
std::atomic<quint32> basicPlaneKeys[0x10000];

quint32 keyPropertiesOf(char16_t unit)
{
    quint32 entry = basicPlaneKeys[unit].load(std::memory_order_relaxed);
    if (entry != 0)
        return entry;
    entry = keyKnown;
    const QString alone(QChar{unit});
    const QString lowered = alone.toLower();
    // A shared letter stays only after a letter without case: what it is depends on
    // what stands before it.
    if (isCharacterOfItsOwn(unit) && alone.normalized(QString::NormalizationForm_C) == alone && lowered.size() == 1
        && !lowered[0].isSurrogate() && caselessOf(unit) != Caseless::shared) {
        // ς keys as σ, as the fold of names has it (CanonicalMatch::linkFolded).
        const char16_t lower = lowered[0].unicode() == CanonicalMatch::finalSigma ? CanonicalMatch::sigma
                                                                                  : lowered[0].unicode();
        entry |= keysAlone | lower;
        if (isUpperCaseLetter(unit))
            entry |= keyUpper;
        if (isLowerCaseLetter(unit))
            entry |= keyLower;
        const bool stays = lower == u'-'
            || (lower < 0x80 ? (lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9')
                             : isLowerCaseLetter(lower) || QChar::category(char32_t(lower)) == QChar::Number_DecimalDigit
                    || caselessOf(lower) == Caseless::letter);
        if (stays)
            entry |= keyStays;
    }
    basicPlaneKeys[unit].store(entry, std::memory_order_relaxed);
    return entry;
}

// The user-perceived characters of text.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    TextRules::prepareBoundaryFinder(text);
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

} // namespace

// --- Keys

QByteArray BacklinkIndex::foldedTargetOf(const NoteLinks& links, const IndexedLink& link)
{
    return CanonicalMatch::linkFoldedUtf8(links.keptBytes(link.targetStart, link.targetLength));
}

QByteArray BacklinkIndex::linkKeyOf(const NoteLinks& links, const IndexedLink& link)
{
    return linkKeyUtf8(links.keptBytes(link.targetStart, link.targetLength));
}

bool BacklinkIndex::hasKey(const NoteLinks& links, const IndexedLink& link, bool byLinkKey, QByteArrayView key)
{
    // A short target is compared from the stack, with no copy of its own.
    char original[shortTarget];
    QByteArray longTarget;
    QByteArrayView target;
    if (link.targetLength <= shortTarget) {
        links.copyKeptBytes(link.targetStart, link.targetLength, original);
        target = QByteArrayView(original, link.targetLength);
    } else {
        longTarget = links.keptBytes(link.targetStart, link.targetLength);
        target = longTarget;
    }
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

QByteArray BacklinkIndex::keyOf(const NoteLinks& links, const IndexedLink& link, bool byLinkKey)
{
    // As hasKey() makes it, so that two links with the same key compare alike.
    const QByteArray target = links.keptBytes(link.targetStart, link.targetLength);
    if (target.size() <= shortTarget && isAscii(target)) {
        QByteArray key(2 * target.size(), Qt::Uninitialized);
        qsizetype length = 0;
        if (byLinkKey) {
            length = asciiLinkKeyInto(target, key.data());
        } else {
            for (const char c : target)
                key[length++] = c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
        }
        key.truncate(length);
        return key;
    }
    return byLinkKey ? linkKeyOf(links, link) : foldedTargetOf(links, link);
}

quint32 BacklinkIndex::keyHash(QByteArrayView key)
{
    const size_t hash = qHash(key, size_t(0));
    return quint32(hash ^ (hash >> 32));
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
            QElapsedTimer timer;
            timer.start();
            fillKeyIndexes();
            m_resolver = std::make_shared<const LinkResolver>(m_notes);
            // One slot per link for the note it names, filled as queries ask.
            m_firstSlot.assign(size_t(m_notes.size()) + 1, 0);
            for (qsizetype note = 0; note < m_links.size(); ++note)
                m_firstSlot[size_t(note) + 1] =
                    m_firstSlot[size_t(note)] + (m_links[note] ? qint64(m_links[note]->links.size()) : 0);
            const size_t linkCount = size_t(m_firstSlot.back());
            m_named = std::make_unique<std::atomic<qint32>[]>(linkCount);
            for (size_t slot = 0; slot < linkCount; ++slot)
                m_named[slot].store(-2, std::memory_order_relaxed);
            m_resolved = std::make_unique_for_overwrite<ResolvedLink[]>(linkCount);
            m_linkResolved = std::make_unique<std::atomic<bool>[]>(linkCount);
            for (auto& same : m_sameKeyAsBefore)
                same = std::make_unique<std::atomic<quint8>[]>(linkCount);
            m_lookupReady.store(true, std::memory_order_release);
            qCDebug(lcWorkspace) << "Backlink lookup of" << linkCount << "links made in" << timer.elapsed() << "ms";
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
    const auto bucketOf = [](quint32 value) { return size_t(value >> (32 - bucketBits)); };
    quint32 IndexedLink::*const hashes[2] = {&IndexedLink::foldedTargetHash, &IndexedLink::linkKeyHash};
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
                const quint32 value = indexed.*hash;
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

// --- Resolving ahead of queries

std::vector<std::pair<qint32, qint32>> BacklinkIndex::linksToResolveAhead() const
{
    prepareLookup();
    // The links that share a key with many others: those a query of a much-linked note
    // has to go through. A note that few notes link to answers quickly anyway.
    constexpr qsizetype manyLinks = 64;
    std::vector<std::pair<qint32, qint32>> links;
    for (const KeyIndex* index : {&m_byFoldedTarget, &m_byLinkKey}) {
        for (auto run = index->begin(); run != index->end();) {
            auto next = run + 1;
            while (next != index->end() && next->hash == run->hash)
                ++next;
            if (next - run >= manyLinks) {
                const bool byLinkKey = index == &m_byLinkKey;
                std::atomic<quint8>* const sameAsBefore = m_sameKeyAsBefore[byLinkKey ? 1 : 0].get();
                QByteArray before;
                for (auto slot = run; slot != next; ++slot) {
                    links.emplace_back(slot->note, slot->link);
                    const NoteLinks& noteLinks = *m_links[slot->note];
                    const IndexedLink& link = noteLinks.links[size_t(slot->link)];
                    QByteArray key = keyOf(noteLinks, link, byLinkKey);
                    if (slot != run && key == before)
                        sameAsBefore[slot - index->begin()].store(sameKey, std::memory_order_relaxed);
                    before = std::move(key);
                }
            }
            run = next;
        }
    }
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    return links;
}

bool BacklinkIndex::resolveLinks(const std::vector<std::pair<qint32, qint32>>& links, size_t first, size_t end) const
{
    prepareLookup();
    // Past this much searching (a note with thousands of links), a note is left for the
    // queries, which search only for the links they need.
    constexpr qint64 searchBudget = 8 * 1024 * 1024;
    Candidates candidates;
    qint32 current = -1; // the note whose text is at hand
    QByteArray text;
    qsizetype plainUpTo = 0;
    bool skipped = false;
    qsizetype units = 0;
    qsizetype counted = 0;
    for (size_t i = first; i < end; ++i) {
        if (m_stopResolving.load(std::memory_order_relaxed))
            return false;
        const auto [note, link] = links[i];
        const NoteLinks& noteLinks = *m_links[note];
        if (note != current) {
            current = note;
            text = noteLinks.keptText();
            skipped = qint64(noteLinks.links.size()) * text.size() > searchBudget;
            plainUpTo = skipped ? 0 : plainPrefix(text);
            units = 0;
            counted = 0;
        }
        const size_t slot = linkSlot(note, link);
        if (skipped || m_linkResolved[slot].load(std::memory_order_relaxed))
            continue;
        const IndexedLink& indexed = noteLinks.links[size_t(link)];
        namedBy(note, link, candidates);
        const PreviewPlace place = NoteLinks::previewPlace(text, indexed, plainUpTo);
        ResolvedLink& resolved = m_resolved[slot];
        resolved.previewStart = place.start;
        resolved.previewEnd = place.end;
        if (indexed.utf16Location >= 0) {
            resolved.utf16Location = indexed.utf16Location;
        } else {
            // The links of a note come in text order: counted on from the last one.
            if (indexed.location < counted) {
                units = 0;
                counted = 0;
            }
            units += utf16Length(QByteArrayView(text).sliced(counted, indexed.location - counted));
            counted = indexed.location;
            resolved.utf16Location = qint32(units);
        }
        m_linkResolved[slot].store(true, std::memory_order_release);
    }
    return true;
}

void BacklinkIndex::resolveAll() const
{
    if (m_resolvingStarted.exchange(true))
        return;
    const std::vector<std::pair<qint32, qint32>> links = linksToResolveAhead();
    if (resolveLinks(links, 0, links.size()))
        m_resolvedAhead.store(true, std::memory_order_release);
}

void BacklinkIndex::resolveInBackground(const std::shared_ptr<const BacklinkIndex>& index)
{
    if (!index || index->m_resolvingStarted.exchange(true))
        return;
    // One step at a time, queued behind the pool's other work (the search's text index
    // of a first open), holding the index only while a step runs.
    struct Step {
        std::weak_ptr<const BacklinkIndex> index;
        std::shared_ptr<const std::vector<std::pair<qint32, qint32>>> links;
        size_t first = 0;
        void operator()() const
        {
            const std::shared_ptr<const BacklinkIndex> held = index.lock();
            if (!held || held->m_stopResolving.load(std::memory_order_relaxed))
                return;
            auto todo = links;
            if (!todo)
                todo = std::make_shared<const std::vector<std::pair<qint32, qint32>>>(held->linksToResolveAhead());
            constexpr size_t linksPerStep = 2048;
            const size_t end = qMin(todo->size(), first + linksPerStep);
            if (!held->resolveLinks(*todo, first, end))
                return;
            if (end < todo->size())
                QThreadPool::globalInstance()->start(Step{index, std::move(todo), end});
            else {
                held->m_resolvedAhead.store(true, std::memory_order_release);
                qCDebug(lcWorkspace) << "Backlinks:" << todo->size() << "links of much-linked notes resolved ahead";
            }
        }
    };
    QThreadPool::globalInstance()->start(Step{index, nullptr, 0});
}

bool BacklinkIndex::plainLinkKeyInto(QByteArrayView utf8, QByteArray& key)
{
    // Where every character keys alone, composing the text changes nothing, each
    // character is a user-perceived character and lower-casing goes character by
    // character: so the rules of linkKey() apply to the characters one by one.
    const auto* const s = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    QVarLengthArray<quint32, 256> properties;
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = s[i];
        char32_t c = lead;
        int length = 1;
        if (lead >= 0x80) {
            // Two or three bytes, strictly formed; anything else is keyed by linkKey().
            length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
            if (length == 0 || i + length > n)
                return false;
            c = lead & (length == 2 ? 0x1F : 0x0F);
            for (int k = 1; k < length; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    return false;
                c = (c << 6) | (s[i + k] & 0x3F);
            }
            if ((length == 3 && c < 0x800) || QChar::isSurrogate(c))
                return false;
        }
        const quint32 entry = keyPropertiesOf(char16_t(c));
        if (!(entry & keysAlone))
            return false;
        properties.append(entry);
        i += length;
    }
    // Each character adds at most two bytes a byte: its lower case (never longer than
    // one byte more than itself, and three at most) and a "-" before it.
    key.resize(2 * n + 8);
    char* const out = key.data();
    qsizetype length = 0;
    bool lastWasHyphen = false;
    const auto separate = [&] {
        if (!lastWasHyphen && length > 0) {
            out[length++] = '-';
            lastWasHyphen = true;
        }
    };
    const qsizetype count = properties.size();
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 entry = properties[i];
        if (i > 0 && (entry & keyUpper)) {
            const quint32 previous = properties[i - 1];
            const bool nextIsLower = i + 1 < count && (properties[i + 1] & keyLower);
            if ((previous & keyLower) || ((previous & keyUpper) && nextIsLower))
                separate(); // the blank put between camel-case words
        }
        if (!(entry & keyStays)) {
            separate();
            continue;
        }
        const char16_t lower = char16_t(entry & 0xFFFF);
        if (lower < 0x80) {
            out[length++] = char(lower);
        } else if (lower < 0x800) {
            out[length++] = char(0xC0 | (lower >> 6));
            out[length++] = char(0x80 | (lower & 0x3F));
        } else {
            out[length++] = char(0xE0 | (lower >> 12));
            out[length++] = char(0x80 | ((lower >> 6) & 0x3F));
            out[length++] = char(0x80 | (lower & 0x3F));
        }
        lastWasHyphen = lower == u'-';
    }
    while (length > 0 && out[length - 1] == '-')
        --length;
    key.truncate(length);
    return true;
}

QString BacklinkIndex::linkKey(QStringView input)
{
    if (std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return asciiLinkKey(input);
    const QString text = input.toString().normalized(QString::NormalizationForm_C);
    // Most texts of any script hold only code units that are characters of their own.
    // Where the characters are no help, they are not looked for: they only tell where a
    // word begins at an upper- or title-case letter, so a text without one after its
    // first code unit (every text in a script without case: Thai, Devanagari, Han) is
    // keyed alike either way. Looking for them in Thai text made each thread that met
    // some load a word dictionary of its own, megabytes read and allocated per thread.
    const auto upperAfterFirst = [&text] {
        for (qsizetype i = 1; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            if (isUpperCaseLetter(c))
                return true;
        }
        return false;
    };
    // Thai text with capitals in it (names of things in Latin letters) is read code unit
    // by code unit too where each capital stands between characters of their own, with
    // no cased letter at the start of the Thai before it: the characters around a
    // capital are all the camel-case rule looks at, and Thai is neither upper nor lower
    // case however Qt groups it. Qt groups Thai by the system's Thai library, whose word
    // dictionary it loads for that (several milliseconds of a first open).
    const auto thai = [](char16_t unit) { return unit >= 0x0E00 && unit < 0x0E80; };
    const auto capitalsStandApart = [&text, &thai] {
        if (!std::all_of(text.begin(), text.end(),
                         [&thai](QChar c) { return isCharacterOfItsOwn(c.unicode()) || thai(c.unicode()); }))
            return false;
        const auto cased = [](char16_t unit) { return isUpperCaseLetter(unit) || isLowerCaseLetter(unit); };
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (!isUpperCaseLetter(text[i].unicode()))
                continue;
            if (i + 1 < text.size() && !isCharacterOfItsOwn(text[i + 1].unicode()))
                return false;
            qsizetype before = i - 1;
            while (before >= 0 && thai(text[before].unicode()))
                --before;
            if (before >= 0 && before < i - 1 && cased(text[before].unicode()))
                return false;
        }
        return true;
    };
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return isCharacterOfItsOwn(c.unicode()); })
        || !upperAfterFirst() || capitalsStandApart();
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

    // Lower-case letters, letters without case (with their marks and the shared letters
    // after them), digits and "-" stay; every run of anything else becomes one "-",
    // except at the start. ς keys as σ, as the fold of names has it
    // (CanonicalMatch::linkFolded), so that a key made of a name's fold and one made of a
    // link's own text agree.
    QString lowered = words.toLower();
    lowered.replace(QChar(CanonicalMatch::finalSigma), QChar(CanonicalMatch::sigma));
    QString key;
    key.reserve(lowered.size());
    bool lastWasHyphen = false;
    bool afterCaselessLetter = false; // the last scalar kept was a letter without case, or stays with one
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(lowered[i], lowered[i + 1]);
        const QChar::Category category = c < 0x80 ? QChar::Other_NotAssigned : QChar::category(c);
        const bool allowed = c == U'-'
            || (c < 0x80 ? (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')
                         : category == QChar::Letter_Lowercase || category == QChar::Number_DecimalDigit);
        const Caseless caseless = allowed || c < 0x80 ? Caseless::none : caselessOf(c, category);
        if (allowed || caseless == Caseless::letter || (afterCaselessLetter && caseless != Caseless::none)) {
            key += lowered[i];
            if (pair)
                key += lowered[i + 1];
            lastWasHyphen = c == U'-';
            afterCaselessLetter = caseless != Caseless::none;
        } else {
            if (!lastWasHyphen && !key.isEmpty()) {
                key += u'-';
                lastWasHyphen = true;
            }
            afterCaselessLetter = false;
        }
        if (pair)
            ++i;
    }
    while (key.endsWith(u'-'))
        key.chop(1);
    return key;
}
