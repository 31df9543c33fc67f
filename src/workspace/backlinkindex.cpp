#include "backlinkindex.h"
#include "backlinkbytes.h"
#include "sharedtask.h"
#include "workspacelog.h"

#include <QElapsedTimer>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <numeric>
#include <vector>

#include "documents/documentlink.h"
#include "vault/canonicalmatch.h"

namespace {

// Resolving ahead of queries is queued at the pool's one priority, behind what is queued
// already. Qt 6.4's pool loses track of its queue when tasks of different priorities wait
// while a thread is handed back (releaseThread(), as the lookup's build does), and runs a
// freed task: no task here is given a priority of its own.

const QString markdownSuffix = QStringLiteral(".md");
const QString pathPrefix = QStringLiteral("path:");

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

// The id of the backlink a link gives: the source note's id, "-", and the link's id as
// DocumentLink::makeId() writes it, made in one string rather than in five.
QString backlinkId(const QString& noteId, const QString& target, const std::optional<QString>& alias,
                   qsizetype location)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, location);
    const QLatin1StringView number(digits, written.ptr - digits);
    QString id;
    id.reserve(noteId.size() + target.size() + (alias ? alias->size() : 0) + number.size() + 3);
    id.append(noteId).append(u'-').append(target).append(u'|');
    if (alias)
        id.append(*alias);
    id.append(u'|').append(number);
    return id;
}

// Calls work(begin, end) for stretches of [0, count), taken in turn by this thread and
// by helpers woken on the pool all at once. A helper that has not started by the time
// this thread ran out of stretches is not waited for: on a busy machine it may start
// only much later.
void inStretches(size_t count, size_t stretch, const std::function<void(size_t, size_t)>& work)
{
    std::atomic<size_t> next = 0;
    const std::function<void()> take = [&] {
        for (size_t start; (start = next.fetch_add(stretch, std::memory_order_relaxed)) < count;)
            work(start, qMin(count, start + stretch));
    };
    const size_t helpers =
        count == 0 ? 0 : qMin(size_t(qMax(1, QThread::idealThreadCount())) - 1, (count - 1) / stretch);
    std::vector<std::shared_ptr<SharedTask>> helping;
    for (size_t i = 0; i < helpers; ++i)
        helping.push_back(SharedTask::start(take));
    take();
    for (const std::shared_ptr<SharedTask>& helper : helping)
        helper->runOrWait();
}

} // namespace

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
    if (links.folded.isNull()) {
        std::optional<QString> alias = links.alias(link);
        QString id = backlinkId(source.noteId, links.target(link), alias, links.location(link));
        return BacklinkItem{std::move(id), source, links.previewOf(link).value_or(source.relativePath),
                            std::move(alias)};
    }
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
    return BacklinkItem{backlinkId(source.noteId, target, alias, location), source,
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

void BacklinkIndex::collect(const KeyIndex& index, bool byLinkKey, const QByteArray& key, const AcceptLink& accept,
                            std::vector<qint32>& firstLink) const
{
    const Slot probe{keyHash(key), 0, 0};
    const auto [begin, end] = std::equal_range(index.begin(), index.end(), probe);
    const std::atomic<quint8>* const sameAsBefore = m_sameKeyAsBefore[byLinkKey ? 1 : 0].get();
    // Whether the key of the slot before is key: 1 or 0, -1 not known. Of a run of slots
    // that resolving ahead found to hold one key, only the first is compared.
    int keyBefore = -1;
    for (auto slot = begin; slot != end; ++slot) {
        if (slot == begin || sameAsBefore[slot - index.begin()].load(std::memory_order_relaxed) != sameKey)
            keyBefore = -1;
        qint32& known = firstLink[size_t(slot->note)];
        if (known >= 0 && known <= slot->link)
            continue; // an earlier link of the note matches already
        if (keyBefore < 0) {
            const NoteLinks& links = *m_links[slot->note];
            keyBefore = hasKey(links, links.links[size_t(slot->link)], byLinkKey, key) ? 1 : 0;
        }
        if (!keyBefore)
            continue; // another key with the same hash
        if (accept && !accept(slot->note, slot->link))
            continue;
        known = slot->link;
    }
}

std::vector<BacklinkIndex::KeyLookup> BacklinkIndex::lookupsOf(const QSet<QString>& targets) const
{
    // Which folded targets and link keys would make a link match one of the targets.
    std::vector<KeyLookup> lookups;
    for (const QString& target : targets) {
        const QByteArray key = target.toUtf8();
        lookups.push_back({&m_byFoldedTarget, false, key});
        lookups.push_back({&m_byLinkKey, true, key});
        if (target.endsWith(markdownSuffix)) {
            const QByteArray name = key.chopped(markdownSuffix.size());
            lookups.push_back({&m_byFoldedTarget, false, name});
            lookups.push_back({&m_byLinkKey, true, name});
        }
        if (target.startsWith(pathPrefix))
            lookups.push_back({&m_byFoldedTarget, false, key.sliced(pathPrefix.size())});
    }
    return lookups;
}

QList<BacklinkItem> BacklinkIndex::backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                             const Accept& accept) const
{
    prepareLookup();
    AcceptLink acceptLink;
    if (accept) {
        acceptLink = [&](qint32 note, qint32 link) {
            const NoteLinks& links = *m_links[note];
            return accept(note, links.target(links.links[size_t(link)]));
        };
    }
    return backlinksAccepted(lookupsOf(targets), excludedPath, acceptLink, nullptr);
}

QList<BacklinkItem> BacklinkIndex::backlinksNaming(const QSet<QString>& targets, std::optional<qsizetype> named,
                                                   const std::optional<QString>& excludedPath) const
{
    prepareLookup();
    const Question question{targets, named ? qint32(*named) : -1, excludedPath};
    {
        const std::lock_guard lock(m_lastAnswerMutex);
        if (m_lastQuestion == question)
            return m_lastAnswer;
    }
    const std::vector<KeyLookup> lookups = lookupsOf(targets);
    // Keys of a few hundred links (a note that many notes link to) not resolved ahead are
    // worth the pool's threads from the start; fewer, or links whose keys and notes
    // resolving found, are gone through on this thread and only their items made on the
    // pool.
    if (!resolvedAhead()) {
        constexpr qsizetype manyLinks = 256;
        qsizetype found = 0;
        for (const KeyLookup& lookup : lookups) {
            const Slot probe{keyHash(lookup.key), 0, 0};
            const auto [begin, end] = std::equal_range(lookup.index->cbegin(), lookup.index->cend(), probe);
            found += end - begin;
        }
        if (found >= manyLinks)
            return backlinksNamingInParallel(lookups, question);
    }
    Candidates candidates;
    return backlinksAccepted(
        lookups, excludedPath,
        [&](qint32 note, qint32 link) { return namedBy(note, link, candidates) == question.named; }, &question);
}

qint32 BacklinkIndex::namedBy(qint32 note, qint32 link, Candidates& candidates) const
{
    std::atomic<qint32>& named = m_named[linkSlot(note, link)];
    qint32 known = named.load(std::memory_order_relaxed);
    if (known != -2)
        return known;
    const NoteLinks& links = *m_links[note];
    const IndexedLink& indexed = links.links[size_t(link)];
    // The notes a target may name are looked up by the target's bytes as written, which
    // a short target lends from the stack: most links of a much-linked note spell their
    // target alike, and then neither the bytes are copied nor the target decoded.
    char original[shortTarget];
    QByteArray target;
    if (indexed.targetLength <= shortTarget) {
        links.copyKeptBytes(indexed.targetStart, indexed.targetLength, original);
        target = QByteArray::fromRawData(original, indexed.targetLength);
    } else {
        target = links.keptBytes(indexed.targetStart, indexed.targetLength);
    }
    auto found = candidates.constFind(target);
    if (found == candidates.cend()) {
        found = candidates.insert(QByteArray(target.constData(), target.size()),
                                  m_resolver->candidates(decoded(target)));
    }
    const std::optional<qsizetype> nearest = m_resolver->nearest(*found, m_notes[note].relativePath);
    known = nearest ? qint32(*nearest) : -1;
    named.store(known, std::memory_order_relaxed);
    return known;
}

QList<BacklinkItem> BacklinkIndex::remembered(const Question& question, std::vector<std::pair<qint32, qint32>> links,
                                              QList<BacklinkItem> items) const
{
    QList<BacklinkItem> previous;
    {
        const std::lock_guard lock(m_lastAnswerMutex);
        m_lastQuestion = question;
        if (links == m_lastAnswerLinks)
            return m_lastAnswer; // the same links give the same items: the last answer again
        m_lastAnswerLinks = std::move(links);
        previous = std::exchange(m_lastAnswer, items);
    }
    // Where this index held the last reference to the previous answer, its thousands of
    // strings are freed on the pool rather than while the caller waits.
    if (previous.isDetached() && previous.size() > 128)
        QThreadPool::globalInstance()->start([previous = std::move(previous)] {});
    return items;
}

QList<BacklinkItem> BacklinkIndex::backlinksAccepted(const std::vector<KeyLookup>& lookups,
                                                     const std::optional<QString>& excludedPath,
                                                     const AcceptLink& accept, const Question* question) const
{
    // The first matching link of each note, by the note's place (-1: none).
    std::vector<qint32> firstLink(size_t(m_notes.size()), -1);
    for (const KeyLookup& lookup : lookups)
        collect(*lookup.index, lookup.byLinkKey, lookup.key, accept, firstLink);
    std::vector<qint32> notes;
    for (qint32 note = 0; note < qint32(firstLink.size()); ++note) {
        if (firstLink[size_t(note)] >= 0 && !(excludedPath && *excludedPath == m_notes[note].absolutePath))
            notes.push_back(note);
    }
    // The same links give the same items: the last answer is handed out again.
    std::vector<std::pair<qint32, qint32>> answerLinks;
    if (question) {
        answerLinks.reserve(notes.size());
        for (const qint32 note : notes)
            answerLinks.emplace_back(note, firstLink[size_t(note)]);
        const std::lock_guard lock(m_lastAnswerMutex);
        if (answerLinks == m_lastAnswerLinks) {
            m_lastQuestion = *question;
            return m_lastAnswer;
        }
    }
    // Each item is made from its note alone (a few microseconds: its preview line, its
    // target decoded, where the link lies); the items of a note that hundreds of notes
    // link to are made in stretches on the pool's threads. They are made straight into
    // the list's storage, which is only reserved here: a long list is a mapping of its
    // own, and its pages are first touched by the threads that make the items, side by
    // side, rather than all cleared on this thread first.
    QList<BacklinkItem> items;
    if (!notes.empty()) {
        QArrayDataPointer<BacklinkItem> storage(QTypedArrayData<BacklinkItem>::allocate(qsizetype(notes.size())));
        BacklinkItem* const made = storage.data();
        const auto makeItems = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const qint32 note = notes[i];
                new (made + i) BacklinkItem(itemOf(note, firstLink[size_t(note)]));
            }
        };
        inStretches(notes.size(), 64, makeItems);
        storage.size = qsizetype(notes.size()); // every item is made
        items = QList<BacklinkItem>(std::move(storage));
    }
    if (!question)
        return items;
    return remembered(*question, std::move(answerLinks), std::move(items));
}

QList<BacklinkItem> BacklinkIndex::backlinksNamingInParallel(const std::vector<KeyLookup>& lookups,
                                                             const Question& question) const
{
    // Every slot of every key, by note in the notes' order: each note's candidate links
    // are then decided by one thread, which also makes the note's item. A link costs a
    // few reads of memory far apart (its key, the note it names, its preview line), which
    // one thread would wait for one after the other.
    struct Candidate {
        qint32 link;
        qint32 lookup;
        bool operator<(const Candidate& other) const
        {
            return link != other.link ? link < other.link : lookup < other.lookup;
        }
    };
    std::vector<std::pair<const Slot*, const Slot*>> ranges;
    std::vector<qint32> starts(size_t(m_notes.size()) + 1, 0); // counted, then where each note's begin
    for (const KeyLookup& lookup : lookups) {
        const Slot probe{keyHash(lookup.key), 0, 0};
        const auto [begin, end] = std::equal_range(lookup.index->cbegin(), lookup.index->cend(), probe);
        const Slot* const first = lookup.index->data() + (begin - lookup.index->cbegin());
        ranges.emplace_back(first, first + (end - begin));
        for (auto slot = begin; slot != end; ++slot)
            ++starts[size_t(slot->note) + 1];
    }
    std::vector<qint32> groups; // the notes with candidate links, in order
    for (size_t note = 0; note < size_t(m_notes.size()); ++note) {
        if (starts[note + 1] > 0)
            groups.push_back(qint32(note));
        starts[note + 1] += starts[note];
    }
    std::vector<Candidate> candidates(size_t(starts.back()));
    {
        std::vector<qint32> next(starts.begin(), starts.end() - 1);
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (const Slot* slot = ranges[k].first; slot != ranges[k].second; ++slot)
                candidates[size_t(next[size_t(slot->note)]++)] = {slot->link, qint32(k)};
        }
    }
    if (groups.empty())
        return remembered(question, {}, {});

    // Each note's item is made in its place among the notes with candidates; the notes
    // without one are closed up afterwards.
    QArrayDataPointer<BacklinkItem> storage(QTypedArrayData<BacklinkItem>::allocate(qsizetype(groups.size())));
    BacklinkItem* const made = storage.data();
    std::vector<qint32> firstLink(groups.size(), -1);
    const auto decide = [&](size_t begin, size_t end) {
        Candidates named;
        for (size_t g = begin; g < end; ++g) {
            const qint32 note = groups[g];
            Candidate* const first = candidates.data() + starts[size_t(note)];
            Candidate* const last = candidates.data() + starts[size_t(note) + 1];
            std::sort(first, last);
            const NoteLinks& links = *m_links[note];
            qint32 found = -1;
            for (const Candidate* c = first; c != last && found < 0;) {
                const qint32 link = c->link;
                bool hasAnyKey = false;
                for (; c != last && c->link == link; ++c) {
                    const KeyLookup& lookup = lookups[size_t(c->lookup)];
                    hasAnyKey = hasAnyKey || hasKey(links, links.links[size_t(link)], lookup.byLinkKey, lookup.key);
                }
                if (hasAnyKey && namedBy(note, link, named) == question.named)
                    found = link;
            }
            if (found < 0 || (question.excludedPath && *question.excludedPath == m_notes[note].absolutePath))
                continue;
            new (made + g) BacklinkItem(itemOf(note, found));
            firstLink[g] = found;
        }
    };
    inStretches(groups.size(), 32, decide);
    std::vector<std::pair<qint32, qint32>> answerLinks;
    answerLinks.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        if (firstLink[g] < 0)
            continue;
        const size_t to = answerLinks.size();
        if (to != g) {
            new (made + to) BacklinkItem(std::move(made[g]));
            made[g].~BacklinkItem();
        }
        answerLinks.emplace_back(groups[g], firstLink[g]);
    }
    storage.size = qsizetype(answerLinks.size());
    return remembered(question, std::move(answerLinks), QList<BacklinkItem>(std::move(storage)));
}

BacklinkItem BacklinkIndex::itemOf(qint32 note, qint32 link) const
{
    const NoteLinks& links = *m_links[note];
    const IndexedLink& indexed = links.links[size_t(link)];
    const size_t slot = linkSlot(note, link);
    if (!m_linkResolved[slot].load(std::memory_order_acquire))
        return item(m_notes[note], links, indexed);
    const ResolvedLink& resolved = m_resolved[slot];
    if (resolved.previewStart == PreviewPlace::composed)
        return item(m_notes[note], links, indexed);
    const VaultNoteRef& source = m_notes[note];
    std::optional<QString> alias = links.alias(indexed);
    QString id = backlinkId(source.noteId, links.target(indexed), alias, resolved.utf16Location);
    QString preview = resolved.previewStart == PreviewPlace::noLine
        ? source.relativePath
        : decoded(links.keptBytes(resolved.previewStart, resolved.previewEnd - resolved.previewStart));
    return BacklinkItem{std::move(id), source, std::move(preview), std::move(alias)};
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
