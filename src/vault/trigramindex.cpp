#include "trigramindex.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

// Keys are three bytes: every key lies below this.
constexpr uint32_t trigramCount = uint32_t(1) << 24;
// The widest filter: as many bits as there are keys.
constexpr size_t widestWords = trigramCount / 64;

// The sequences the index holds: those that start where a character starts, at a byte
// that is not the continuation of a character in UTF-8. A needle starts where a
// character does, so it holds at least one such sequence, and wherever it occurs in a
// text the same bytes start the same sequences.
bool indexed(uint32_t key)
{
    return ((key >> 16) & 0xC0) != 0x80;
}

// The bit of key in a filter is this hash's lowest bits: folding a filter in half keeps
// every key's bit, at the same hash, one bit narrower.
uint32_t hashOf(uint32_t key)
{
    key *= 0x9E3779B1u;
    key ^= key >> 16;
    key *= 0x85EBCA6Bu;
    return key ^ (key >> 13);
}

// The bits set in word, without the library call that a build for any x86-64 makes of
// std::popcount.
size_t bitsIn(uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return size_t((word * 0x0101010101010101u) >> 56);
}

bool holds(const uint64_t* filter, size_t words, uint32_t hash)
{
    const uint32_t bit = hash & uint32_t(words * 64 - 1);
    return (filter[bit >> 6] >> (bit & 63)) & 1;
}

// Makes the filter of one document in scratch and gives its width in words, 0 for a
// document that holds no sequence.
size_t makeFilter(qsizetype document, int fields, const TrigramIndex::Documents& documents,
                std::vector<uint64_t>& scratch)
{
    size_t bytes = 0;
    for (int field = 0; field < fields; ++field)
        bytes += size_t(documents(document, field).size());
    if (bytes < 3)
        return 0;
    // Four bits for each sequence the document could hold at most: at most a fifth of
    // them set, so no folding is needed for a document whose every sequence differs.
    size_t words = std::clamp<size_t>(std::bit_ceil(bytes * 4) / 64, 1, widestWords);
    scratch.assign(words, 0);
    uint64_t* const bits = scratch.data();
    const uint32_t mask = uint32_t(words * 64 - 1);
    for (int field = 0; field < fields; ++field) {
        const QByteArrayView view = documents(document, field);
        const auto* const text = reinterpret_cast<const uint8_t*>(view.data());
        const auto size = size_t(view.size());
        if (size < 3)
            continue;
        uint32_t key = (uint32_t(text[0]) << 8) | text[1];
        for (size_t at = 2; at < size; ++at) {
            key = ((key << 8) | text[at]) & (trigramCount - 1);
            // Without a branch that text of other scripts would mispredict: a key the
            // index does not hold sets no bit.
            const uint32_t bit = hashOf(key) & mask;
            bits[bit >> 6] |= uint64_t(indexed(key)) << (bit & 63);
        }
    }
    size_t set = 0;
    for (size_t w = 0; w < words; ++w)
        set += bitsIn(bits[w]);
    if (set == 0)
        return 0;
    while (words > 1) {
        const size_t half = words / 2;
        size_t folded = 0;
        for (size_t w = 0; w < half; ++w)
            folded += bitsIn(bits[w] | bits[w + half]);
        if (double(folded) > TrigramIndex::fullest * double(half * 64))
            break;
        for (size_t w = 0; w < half; ++w)
            bits[w] |= bits[w + half];
        words = half;
    }
    return words;
}

// The summary of a filter of words words: the filter folded to summary.size() words, or
// repeated to them when narrower. A key whose bit the filter has set has its bit in the
// summary set too.
template <size_t summaryWords>
void summaryOf(const uint64_t* filter, size_t words, std::array<uint64_t, summaryWords>& summary)
{
    for (size_t w = 0; w < summaryWords; ++w) {
        uint64_t word = 0;
        for (size_t from = w % words; from < words; from += summaryWords)
            word |= filter[from];
        summary[w] = word;
    }
}

// Transposes the 64 by 64 matrix of bits rows (bit c of row r goes to bit r of row c).
void transpose(std::array<uint64_t, 64>& rows)
{
    uint64_t mask = 0x00000000FFFFFFFFu;
    for (size_t width = 32; width != 0; width >>= 1, mask ^= mask << width) {
        for (size_t r = 0; r < 64; r = (r + width + 1) & ~width) {
            const uint64_t swapped = ((rows[r] >> width) ^ rows[r + width]) & mask;
            rows[r] ^= swapped << width;
            rows[r + width] ^= swapped;
        }
    }
}

} // namespace

void TrigramIndex::setColumns(Run& run, const std::vector<std::array<uint64_t, summaryBits / 64>>& summaries)
{
    // Each word of the summaries, over the run's documents, turned into the bits of its
    // columns at once.
    std::array<uint64_t, 64> rows;
    for (size_t w = 0; w < summaryBits / 64; ++w) {
        rows.fill(0);
        for (size_t k = 0; k < summaries.size(); ++k)
            rows[k] = summaries[k][w];
        transpose(rows);
        for (size_t b = 0; b < 64; ++b)
            run.columns[w * 64 + b] = uint32_t(rows[b]);
    }
}

TrigramIndex TrigramIndex::build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                                 const std::atomic<bool>& cancelled)
{
    TrigramIndex index;
    index.m_documents = count;
    const qsizetype runs = (count + runDocuments - 1) / runDocuments;
    index.m_runs.resize(size_t(runs));
    // Each thread takes the next run until none is left: a thread that gets less of the
    // processor makes fewer runs, and no thread waits for another.
    std::atomic<qsizetype> nextRun = 0;
    const auto work = [&](int) {
        std::vector<uint64_t> scratch;
        std::vector<uint64_t> made;
        std::vector<std::array<uint64_t, summaryBits / 64>> summaries(static_cast<size_t>(runDocuments));
        for (qsizetype r = nextRun++; r < runs; r = nextRun++) {
            if (cancelled.load(std::memory_order_relaxed))
                return;
            Run& run = index.m_runs[size_t(r)];
            const qsizetype first = r * runDocuments;
            const qsizetype last = std::min(count, first + runDocuments);
            made.clear();
            run.starts.reserve(size_t(last - first + 1));
            for (qsizetype document = first; document < last; ++document) {
                run.starts.push_back(uint32_t(made.size()));
                const size_t words = makeFilter(document, fieldsPerDocument, documents, scratch);
                made.insert(made.end(), scratch.begin(), scratch.begin() + ptrdiff_t(words));
                summaries[size_t(document - first)].fill(0);
                if (words > 0)
                    summaryOf(scratch.data(), words, summaries[size_t(document - first)]);
            }
            run.starts.push_back(uint32_t(made.size()));
            run.words.assign(made.begin(), made.end());
            summaries.resize(size_t(last - first));
            setColumns(run, summaries);
            summaries.resize(size_t(runDocuments));
        }
    };
    // A thread for every few runs at most. What each thread uses for a while (a filter
    // as wide as its largest document, the run's filters gathered) stays in its own
    // arena once freed, until the build is over: on a vault of a thousand notes, seven
    // threads instead of four raised the peak memory of a first open by about a tenth
    // of the notes' bytes, for a build that takes a few milliseconds on one thread.
    const int threads = pool ? std::max(1, pool->maxThreadCount()) : 1;
    const qsizetype wanted = (runs + runsPerThread - 1) / runsPerThread;
    std::vector<int> workers(size_t(std::min<qsizetype>(threads, wanted)));
    std::iota(workers.begin(), workers.end(), 0);
    if (pool && workers.size() > 1)
        QtConcurrent::blockingMap(pool, workers, work);
    else if (!workers.empty())
        work(0);
    if (cancelled.load())
        return TrigramIndex{};
    return index;
}

TrigramIndex::Needle::Needle(QByteArrayView needle)
{
    m_tooShort = needle.size() < minimumNeedle;
    for (qsizetype at = 0; at + 3 <= needle.size(); ++at) {
        const uint32_t key = (uint32_t(uint8_t(needle[at])) << 16) | (uint32_t(uint8_t(needle[at + 1])) << 8)
            | uint32_t(uint8_t(needle[at + 2]));
        if (indexed(key))
            m_hashes.push_back(hashOf(key));
    }
    std::sort(m_hashes.begin(), m_hashes.end());
    m_hashes.erase(std::unique(m_hashes.begin(), m_hashes.end()), m_hashes.end());
    m_narrows = !m_hashes.empty();
}

std::pair<const uint64_t*, size_t> TrigramIndex::filterOf(uint32_t document) const
{
    const Run& run = m_runs[document / runDocuments];
    const uint32_t k = document % runDocuments;
    return {run.words.data() + run.starts[k], run.starts[k + 1] - run.starts[k]};
}

bool TrigramIndex::mayHold(uint32_t document, const Needle& needle) const
{
    if (needle.m_tooShort || qsizetype(document) >= m_documents)
        return false;
    if (!needle.m_narrows)
        return true;
    const auto [filter, words] = filterOf(document);
    return words > 0
        && std::all_of(needle.m_hashes.begin(), needle.m_hashes.end(),
                       [&](uint32_t hash) { return holds(filter, words, hash); });
}

std::vector<uint32_t> TrigramIndex::candidates(const Needle& needle, uint32_t first, uint32_t last) const
{
    std::vector<uint32_t> result;
    last = uint32_t(std::min<qsizetype>(last, m_documents));
    if (needle.m_tooShort || first >= last)
        return result;
    if (!needle.m_narrows) {
        result.resize(last - first);
        std::iota(result.begin(), result.end(), first);
        return result;
    }
    const std::vector<uint32_t>& hashes = needle.m_hashes;
    for (uint32_t runStart = first - first % uint32_t(runDocuments); runStart < last;
         runStart += uint32_t(runDocuments)) {
        const Run& run = m_runs[runStart / runDocuments];
        // The run's documents from first to last whose summaries hold every sequence.
        const uint32_t from = std::max(first, runStart) - runStart;
        const uint32_t to = std::min(last, runStart + uint32_t(runDocuments)) - runStart;
        uint32_t passed = uint32_t((uint64_t(1) << to) - (uint64_t(1) << from));
        for (size_t h = 0; h < hashes.size() && passed != 0; ++h)
            passed &= run.columns[hashes[h] & (summaryBits - 1)];
        for (; passed != 0; passed &= passed - 1) {
            const auto k = uint32_t(std::countr_zero(passed));
            const size_t words = run.starts[k + 1] - run.starts[k];
            const uint64_t* const filter = run.words.data() + run.starts[k];
            // A filter no wider than its summary says no more.
            if (words * 64 <= summaryBits
                || std::all_of(hashes.begin(), hashes.end(),
                               [&](uint32_t hash) { return holds(filter, words, hash); }))
                result.push_back(runStart + k);
        }
    }
    return result;
}

qsizetype TrigramIndex::byteSize() const
{
    size_t bytes = m_runs.capacity() * sizeof(Run);
    for (const Run& run : m_runs)
        bytes += run.words.capacity() * sizeof(uint64_t) + run.starts.capacity() * sizeof(uint32_t);
    return qsizetype(bytes);
}
