#include "backlinkbytes.h"
#include "backlinkindex.h"
#include "sharedtask.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <new>
#include <vector>

// The queries of the backlink index: which links of which notes match a note's names,
// the first such link of each note, and the items they give.

namespace {

using namespace BacklinkBytes;

const QString markdownSuffix = QStringLiteral(".md");
const QString pathPrefix = QStringLiteral("path:");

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

// --- Queries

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
