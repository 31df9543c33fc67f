// The search index's queries: every note's title, path and text read in turn, or the
// notes that the text index names.

#include "searchindex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "canonicalmatch.h"
#include "parallelwork.h"
#include "searchindextextindex.h"
#include "trigramindex.h"

namespace {

// The notes whose texts a query reads on one thread at a time, when it reads them all.
constexpr qsizetype scanChunk = 128;
// The same for the notes found by name, whose texts a query reads with the text index.
constexpr qsizetype checkChunk = 16;
// The consecutive entries that one thread takes at a time when the text index names the
// notes to read: eight runs of the text index.
constexpr qsizetype textPiece = 256;
// How long a query reads on its own thread before it asks the pool for help: a pool
// thread may take longer than that to start, and most needles are done by then.
constexpr std::chrono::microseconds helpAfter{100};

constexpr auto higherScore = [](const auto& a, const auto& b) { return a.score > b.score; };

} // namespace

QList<SearchHit> SearchIndex::hitsOf(const QList<VaultNoteRef>& refs, const std::vector<Scored>& scored)
{
    QList<SearchHit> hits;
    hits.reserve(qsizetype(scored.size()));
    for (const Scored& hit : scored)
        hits.append({refs[hit.entry], hit.score});
    return hits;
}

std::vector<SearchIndex::Scored> SearchIndex::queryByScan(const QList<IndexEntry>& entries, const QByteArray& needle,
                                                          qsizetype limit, const QList<QByteArray>& bodies)
{
    // Every note's title and path, and the text of the notes found by name: they rank
    // above every note found by its text alone.
    const qsizetype count = entries.size();
    std::vector<int> scores(size_t(count), 0);
    ParallelWork::inParallel(count, 4 * scanChunk, [&](qsizetype i) {
        const IndexEntry& entry = entries[i];
        int score = 0;
        if (CanonicalMatch::containsUtf8(entry.foldedTitle, needle))
            score += 10;
        if (CanonicalMatch::containsUtf8(entry.foldedPath, needle))
            score += 6;
        if (score > 0 && CanonicalMatch::containsUtf8(bodies[i], needle))
            score += 1;
        scores[size_t(i)] = score;
    });
    std::vector<Scored> hits;
    for (qsizetype i = 0; i < count; ++i) {
        if (scores[size_t(i)] > 0)
            hits.push_back({i, scores[size_t(i)]});
    }
    std::stable_sort(hits.begin(), hits.end(), higherScore);
    if (qsizetype(hits.size()) >= limit) {
        hits.resize(size_t(limit));
        return hits;
    }

    // Then the notes whose text alone holds the needle, in entry order, a stretch of
    // notes at a time until the limit is reached.
    constexpr qsizetype stretch = 16 * scanChunk;
    std::vector<char> inText(size_t(count), 0);
    for (qsizetype start = 0; start < count && qsizetype(hits.size()) < limit; start += stretch) {
        const qsizetype end = qMin(count, start + stretch);
        ParallelWork::inParallel(end - start, scanChunk, [&](qsizetype k) {
            const qsizetype i = start + k;
            inText[size_t(i)] = scores[size_t(i)] == 0 && CanonicalMatch::containsUtf8(bodies[i], needle);
        });
        for (qsizetype i = start; i < end && qsizetype(hits.size()) < limit; ++i) {
            if (inText[size_t(i)])
                hits.push_back({i, 1});
        }
    }
    return hits;
}

std::vector<SearchIndex::Scored> SearchIndex::queryByIndex(const QList<IndexEntry>& entries, const TextIndex& index,
                                                           const QByteArray& needle, qsizetype limit,
                                                           const QList<qsizetype>& changed,
                                                           const QList<QByteArray>& changedBodies)
{
    // The notes whose title or path holds the needle, with that part of their score, in
    // entry order.
    const TrigramIndex::Needle sought(needle);
    const qsizetype count = entries.size();
    const std::vector<uint32_t> namedCandidates = index.names.candidates(sought, 0, uint32_t(count));
    const auto changedAt = [&changed](qsizetype entry) {
        const auto found = std::lower_bound(changed.cbegin(), changed.cend(), entry);
        return found != changed.cend() && *found == entry ? qsizetype(found - changed.cbegin()) : qsizetype(-1);
    };
    QList<std::pair<qsizetype, int>> named;
    for (const uint32_t candidate : namedCandidates) {
        const auto entry = qsizetype(candidate);
        const IndexEntry& indexed = entries[entry];
        const int score = (CanonicalMatch::containsUtf8(indexed.foldedTitle, needle) ? 10 : 0)
            + (CanonicalMatch::containsUtf8(indexed.foldedPath, needle) ? 6 : 0);
        if (score > 0)
            named.append({entry, score});
    }
    // A changed note's text is read from the cache; an unchanged one only when the text
    // index says it may hold the needle.
    const auto textHolds = [&](qsizetype entry) {
        if (const qsizetype k = changedAt(entry); k >= 0)
            return CanonicalMatch::containsUtf8(changedBodies[k], needle);
        return index.trigrams.mayHold(uint32_t(entry), sought)
            && CanonicalMatch::containsUtf8(index.bodies[size_t(entry)], needle);
    };

    // Every note found by name ranks above every note found by its text alone.
    std::vector<Scored> hits(size_t(named.size()));
    ParallelWork::shareOut((named.size() + checkChunk - 1) / checkChunk, helpAfter, [&](qsizetype chunk) {
        for (qsizetype k = chunk * checkChunk; k < qMin(named.size(), (chunk + 1) * checkChunk); ++k) {
            const auto& [entry, score] = named[k];
            hits[size_t(k)] = {entry, score + (textHolds(entry) ? 1 : 0)};
        }
        return true;
    });
    std::stable_sort(hits.begin(), hits.end(), higherScore);
    if (qsizetype(hits.size()) >= limit) {
        hits.resize(size_t(limit));
        return hits;
    }

    // Then the notes whose text alone holds the needle, in entry order, as many as fit.
    // The entries are taken in pieces of consecutive entries: for each, the text index
    // names the unchanged notes that may hold the needle, the piece's changed notes are
    // added, and they are read in order until as many are found as are still wanted.
    // Asking the text index is mostly waiting for memory, a look into the filters of
    // many notes, and reading is the most of a query's work: once the query has been at
    // it for a moment, both are done on several threads at once, each taking the next
    // piece until none is left or the pieces taken hold enough hits (a common needle is
    // done after the first few pieces, a rare one reads all of them in one go).
    const auto isNamed = [&named](qsizetype entry) {
        const auto found =
            std::lower_bound(named.cbegin(), named.cend(), entry,
                             [](const std::pair<qsizetype, int>& n, qsizetype e) { return n.first < e; });
        return found != named.cend() && found->first == entry;
    };
    const qsizetype wanted = limit - qsizetype(hits.size());
    const qsizetype pieces = (count + textPiece - 1) / textPiece;
    std::vector<std::vector<qsizetype>> found(static_cast<size_t>(pieces));
    const auto search = [&](qsizetype piece) {
        const qsizetype from = piece * textPiece;
        const qsizetype to = qMin(count, from + textPiece);
        std::vector<qsizetype>& holding = found[size_t(piece)];
        const std::vector<uint32_t> texts = index.trigrams.candidates(sought, uint32_t(from), uint32_t(to));
        // The unchanged candidates and the changed notes of the piece, merged; a changed
        // note that the text index names too is read once, as changed.
        qsizetype c = std::lower_bound(changed.cbegin(), changed.cend(), from) - changed.cbegin();
        size_t t = 0;
        while (qsizetype(holding.size()) < wanted && (t < texts.size() || (c < changed.size() && changed[c] < to))) {
            const bool fromChanged =
                c < changed.size() && changed[c] < to && (t == texts.size() || changed[c] <= qsizetype(texts[t]));
            const qsizetype entry = fromChanged ? changed[c] : qsizetype(texts[t]);
            const QByteArray& body = fromChanged ? changedBodies[c] : index.bodies[size_t(entry)];
            if (t < texts.size() && qsizetype(texts[t]) == entry)
                ++t;
            if (fromChanged)
                ++c;
            if (!isNamed(entry) && CanonicalMatch::containsUtf8(body, needle))
                holding.push_back(entry);
        }
    };
    // The pieces are taken in order and every piece taken is searched whole: once those
    // searched hold as many hits as are wanted, the pieces not yet taken, all after them,
    // are not needed.
    std::atomic<qsizetype> foundSoFar = 0;
    ParallelWork::shareOut(pieces, helpAfter, [&](qsizetype piece) {
        search(piece);
        return (foundSoFar += qsizetype(found[size_t(piece)].size())) < wanted;
    });
    for (const std::vector<qsizetype>& holding : found) {
        for (size_t h = 0; h < holding.size() && qsizetype(hits.size()) < limit; ++h)
            hits.push_back({holding[h], 1});
    }
    return hits;
}
