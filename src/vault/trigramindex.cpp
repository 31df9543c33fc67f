#include "trigramindex.h"

#include "allocatorarenas.h"
#include "trigramblocks.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <span>

#include <sys/mman.h>

namespace {

using TrigramBlocks::BlockLists;
using TrigramBlocks::BlockWriter;
using TrigramBlocks::DocumentKeys;
using TrigramBlocks::varintLength;

uint32_t trigramAt(const char* bytes)
{
    return (uint32_t(uint8_t(bytes[0])) << 16) | (uint32_t(uint8_t(bytes[1])) << 8) | uint32_t(uint8_t(bytes[2]));
}

uint32_t readVarint(const uint8_t*& at)
{
    uint32_t value = 0;
    int shift = 0;
    while (*at & 0x80) {
        value |= uint32_t(*at++ & 0x7F) << shift;
        shift += 7;
    }
    return value | (uint32_t(*at++) << shift);
}

// The bits set in word.
uint32_t bitsIn(uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return uint32_t((word * 0x0101010101010101u) >> 56);
}

// The documents a finished list holds: the bits of a bitmap, or the last bytes of its
// differences (those below 0x80). Taken eight bytes at a time.
uint32_t documentsIn(const uint8_t* begin, const uint8_t* end, bool bitmap)
{
    constexpr uint64_t highBits = 0x8080808080808080u;
    uint32_t documents = 0;
    const uint8_t* at = begin;
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        // A byte's high bit, moved to its lowest, summed over the bytes by the product.
        documents += bitmap ? bitsIn(word) : 8 - uint32_t(((((word & highBits) >> 7) * 0x0101010101010101u)) >> 56);
    }
    for (; at < end; ++at)
        documents += bitmap ? bitsIn(*at) : uint32_t(*at < 0x80);
    return documents;
}

// Has the whole huge pages of a fresh block that is about to be written all over taken
// as such when first touched, where the system allows it. The second round of a build
// writes its lists at places spread over all of them: page by page, a fresh process
// paid for thousands of pages one at a time (dearly on some virtual machines), and most
// writes missed the processor's table of pages. Every page of the lists is written, so
// this takes no more memory.
void preferHugePages(void* begin, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(hugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}

} // namespace

TrigramIndex TrigramIndex::build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                                 const std::atomic<bool>& cancelled)
{
    TrigramIndex index;
    index.m_documents = count;
    const auto documentCount = uint32_t(count);
    const uint32_t bitmap = bitmapBytes(documentCount);

    // The documents are cut into blocks of consecutive documents, each read on a thread
    // of its own (twice: to measure its lists, then to write them), so every byte is read
    // twice in all. A block starts at a multiple of eight documents, so that no two
    // blocks write to one byte of a bitmap.
    const auto bytesOf = [&](uint32_t i) {
        qint64 bytes = 0;
        for (int field = 0; field < fieldsPerDocument; ++field)
            bytes += documents(i, field).size();
        return bytes;
    };
    qint64 total = 0;
    for (uint32_t i = 0; i < documentCount; ++i)
        total += bytesOf(i);
    constexpr qint64 smallestBlock = 512 * 1024;
    // A block for each thread the pool may run; the calling thread only waits.
    const int threads = pool ? qMax(1, pool->maxThreadCount()) : 1;
    // Each block keeps a table of the keys it holds until its lists are written (about
    // 1 MB for real notes, whose every block holds nearly every key, 2 MB for notes in
    // many scripts). While a first open builds, the names' index and the sidebar's tree
    // take two of eight cores: a sixth block uses what is left for about 1 MB more at the
    // peak. Texts of tens of megabytes take a block for every core: the tables are little
    // beside the texts, and the two blocks more shorten the build by about a twentieth
    // (multilingual notes, 108 MB); on smaller texts they would cost memory for no time.
    const int mostBlocks = total >= qint64(32) * 1024 * 1024 ? 8 : 6;
    const qint64 wanted = std::clamp<qint64>(total / smallestBlock, 1, qMin(threads, mostBlocks));
    // The documents are cut into stretches, each measured in the first round by two
    // blocks from its two ends at once (one block alone for an odd one out): a block
    // takes the next few documents from its end of the stretch until the two meet, so a
    // thread that gets less of the processor than its partner measures fewer documents
    // and neither waits for the other. Each block then holds the documents from its end
    // to the meeting place, which the second round writes.
    struct Stretch {
        uint32_t begin;
        uint32_t end;
        size_t firstBlock;
        bool paired;
        // The pieces taken from the start (low half) and the first piece taken from the
        // end (high half), counted in pieces from begin.
        std::atomic<uint64_t> taken;
    };
    constexpr uint32_t pieceDocuments = 16; // a multiple of eight
    std::vector<BlockLists> blocks;
    std::deque<Stretch> stretches;
    {
        const qint64 share = total / wanted + 1;
        const auto add = [&](uint32_t begin, uint32_t end, bool paired) {
            const uint64_t pieces = (end - begin + pieceDocuments - 1) / pieceDocuments;
            stretches.emplace_back(begin, end, blocks.size(), paired, pieces << 32);
            blocks.emplace_back(begin, end);
            if (paired)
                blocks.emplace_back(begin, end);
        };
        // Two blocks' share of the documents for each stretch; the last has what is left,
        // one block's share when the blocks are odd in number.
        auto left = uint32_t(wanted);
        uint32_t begin = 0;
        qint64 bytes = 0;
        for (uint32_t i = 0; i < documentCount && left > 2; ++i) {
            bytes += bytesOf(i);
            if (bytes >= share * 2 && (i + 1) % 8 == 0 && i + 1 < documentCount) {
                add(begin, i + 1, true);
                left -= 2;
                begin = i + 1;
                bytes = 0;
            }
        }
        add(begin, documentCount, left >= 2);
    }
    const auto inParallel = [&](size_t n, const auto& work) {
        std::vector<size_t> numbers(n);
        std::iota(numbers.begin(), numbers.end(), size_t(0));
        if (pool && n > 1)
            QtConcurrent::blockingMap(pool, numbers, work);
        else
            std::for_each(numbers.begin(), numbers.end(), work);
    };

    // Calls lists.add(key, document, ...) for each key that the document holds: once, or
    // now and then more than once (see DocumentKeys).
    const auto keysOf = [&](uint32_t i, DocumentKeys& seen, auto& lists, auto... rest) {
        seen.next();
        for (int field = 0; field < fieldsPerDocument; ++field) {
            const QByteArrayView view = documents(i, field);
            const auto* const bytes = reinterpret_cast<const uint8_t*>(view.data());
            const auto size = size_t(view.size());
            for (size_t from = 2; from < size; from += DocumentKeys::piece) {
                const std::span<const uint32_t> keys = seen.add(bytes, from, std::min(size, from + DocumentKeys::piece));
                // Each slot is asked of memory a few keys ahead of its use.
                constexpr size_t ahead = 8;
                for (size_t k = 0; k < keys.size(); ++k) {
                    if (k + ahead < keys.size())
                        lists.prefetch(keys[k + ahead]);
                    lists.add(keys[k], i, rest...);
                }
            }
        }
    };
    // The same for every document of the block, in order.
    const auto eachKey = [&](const BlockLists& block, DocumentKeys& seen, auto& lists, auto... rest) {
        for (uint32_t i = block.begin(); i < block.end(); ++i) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            keysOf(i, seen, lists, rest...);
        }
        return true;
    };
    // A block measured from the end of its stretch down.
    struct Descending {
        BlockLists& lists;
        void add(uint32_t key, uint32_t document) { lists.add<true>(key, document); }
        void prefetch(uint32_t key) const { lists.prefetch(key); }
    };

    // First round.
    inParallel(blocks.size(), [&](size_t b) {
        const auto stretch = std::find_if(stretches.begin(), stretches.end(), [b](const Stretch& each) {
            return b < each.firstBlock + (each.paired ? 2 : 1);
        });
        const bool fromTheEnd = b != stretch->firstBlock;
        BlockLists& block = blocks[b];
        const auto seen = std::make_unique<DocumentKeys>();
        Descending descending{block};
        block.prepare();
        uint64_t taken = stretch->taken.load(std::memory_order_relaxed);
        while (!cancelled.load(std::memory_order_relaxed)) {
            // Low half: pieces taken from the start; high half: the first taken from the end.
            const auto low = uint32_t(taken), high = uint32_t(taken >> 32);
            if (low >= high)
                break;
            const uint64_t next = fromTheEnd ? (uint64_t(high - 1) << 32) | low : (uint64_t(high) << 32) | (low + 1);
            if (!stretch->taken.compare_exchange_weak(taken, next, std::memory_order_relaxed))
                continue;
            const uint32_t piece = fromTheEnd ? high - 1 : low;
            const uint32_t first = stretch->begin + piece * pieceDocuments;
            const uint32_t last = std::min(stretch->end, first + pieceDocuments);
            if (fromTheEnd) {
                for (uint32_t i = last; i-- > first;)
                    keysOf(i, *seen, descending);
            } else {
                for (uint32_t i = first; i < last; ++i)
                    keysOf(i, *seen, block);
            }
            taken = next;
        }
        // Where the two ends met: the block's documents are those it took.
        const uint32_t meeting = std::min(stretch->end, stretch->begin + uint32_t(taken) * pieceDocuments);
        if (stretch->paired)
            block.setRange(fromTheEnd ? meeting : stretch->begin, fromTheEnd ? stretch->end : meeting);
        if (!cancelled.load(std::memory_order_relaxed))
            block.sortKeys();
    });
    if (cancelled.load())
        return TrigramIndex{};

    // Between the rounds: every key's list is placed, by ascending key, and each
    // block's share of it. The keys are merged in ranges of their high bits, each range
    // on a thread of its own, then the ranges are put one after the other.
    constexpr int rangeBits = 6;
    constexpr uint32_t ranges = uint32_t(1) << rangeBits;
    constexpr auto rangeOf = +[](uint32_t key) { return key >> (24 - rangeBits); };
    struct Range {
        std::vector<uint32_t> keys, offsets; // offsets from the range's start
        uint32_t bytes = 0;
    };
    std::vector<Range> merged(ranges);
    inParallel(ranges, [&](size_t r) {
        Range& range = merged[r];
        // Each block's slots of this range, by ascending key.
        struct Cursor {
            BlockLists::Slot* entries;
            const uint32_t* at;
            const uint32_t* end;
        };
        std::vector<Cursor> cursors;
        cursors.reserve(blocks.size());
        for (BlockLists& block : blocks) {
            const std::vector<uint32_t>& order = block.order();
            const std::span<BlockLists::Slot> entries = block.entries();
            const auto byRange = [&entries](uint32_t slot, uint32_t value) {
                return rangeOf(entries[slot].key) < value;
            };
            const auto first = std::lower_bound(order.begin(), order.end(), uint32_t(r), byRange);
            const auto last = std::lower_bound(first, order.end(), uint32_t(r + 1), byRange);
            cursors.push_back(
                {entries.data(), order.data() + (first - order.begin()), order.data() + (last - order.begin())});
        }
        std::vector<BlockLists::Slot*> holding;
        holding.reserve(blocks.size());
        while (true) {
            uint32_t key = UINT32_MAX;
            for (const Cursor& cursor : cursors) {
                if (cursor.at != cursor.end)
                    key = std::min(key, cursor.entries[*cursor.at].key);
            }
            if (key == UINT32_MAX)
                break;
            // The blocks that hold the key, in document order.
            holding.clear();
            for (Cursor& cursor : cursors) {
                if (cursor.at != cursor.end && cursor.entries[*cursor.at].key == key)
                    holding.push_back(&cursor.entries[*cursor.at++]);
            }
            uint32_t bytes = 0;
            uint32_t previous = 0;
            for (const BlockLists::Slot* slot : holding) {
                bytes += varintLength(slot->firstDocument - previous) + slot->bytes;
                previous = slot->lastDocument;
            }
            // A list as long as the bitmap is a bitmap, so its length tells which it is.
            const bool dense = bytes >= bitmap;
            const uint32_t start = range.bytes;
            previous = 0;
            uint32_t at = start;
            for (BlockLists::Slot* slot : holding) {
                const uint32_t share = varintLength(slot->firstDocument - previous) + slot->bytes;
                const uint32_t first = slot->firstDocument;
                // The list's first difference is the first document itself: for document
                // 0 that is a zero byte, which the lists' memory holds already, so the
                // share starts after it, with document 0 written.
                slot->bytes = dense ? start : at + (first == 0 ? 1 : 0); // from the range's start until the ranges are placed
                slot->firstDocument = dense ? BlockWriter::bitmapList : previous;
                at += share;
                previous = slot->lastDocument;
            }
            range.keys.push_back(key);
            range.offsets.push_back(start);
            range.bytes += dense ? bitmap : bytes;
        }
    });
    // Each range's lists and keys start where those of the ranges before it end; the
    // index's lists of keys are made present at once and filled a range per thread.
    std::vector<uint32_t> rangeStart(ranges + 1, 0);
    std::vector<size_t> firstKey(ranges + 1, 0);
    for (uint32_t r = 0; r < ranges; ++r) {
        rangeStart[r + 1] = rangeStart[r] + merged[r].bytes;
        firstKey[r + 1] = firstKey[r] + merged[r].keys.size();
    }
    const size_t keyCount = firstKey[ranges];
    AllocatorArenas::resizePresent(index.m_keys, keyCount);
    AllocatorArenas::resizePresent(index.m_offsets, keyCount + 1);
    inParallel(ranges, [&](size_t r) {
        Range& range = merged[r];
        std::copy(range.keys.begin(), range.keys.end(), index.m_keys.begin() + ptrdiff_t(firstKey[r]));
        std::transform(range.offsets.begin(), range.offsets.end(), index.m_offsets.begin() + ptrdiff_t(firstKey[r]),
                       [start = rangeStart[r]](uint32_t offset) { return offset + start; });
        range = Range{};
    });
    index.m_offsets[keyCount] = rangeStart[ranges];
    for (BlockLists& block : blocks)
        block.releaseOrder();
    // Each block's table is made over into what the second round needs, before the
    // lists take their memory.
    std::vector<std::optional<BlockWriter>> writers(blocks.size());
    inParallel(blocks.size(), [&](size_t b) { writers[b].emplace(blocks[b], rangeStart, rangeOf); });
    // Zero as taken (the bitmaps' bits are added to it); the second round's threads
    // write the pages.
    index.m_postings.resize(rangeStart[ranges]);
    preferHugePages(index.m_postings.data(), index.m_postings.size());

    // Second round.
    uint8_t* const postings = index.m_postings.data();
    inParallel(blocks.size(), [&](size_t b) {
        const auto seen = std::make_unique<DocumentKeys>();
        eachKey(blocks[b], *seen, *writers[b], postings);
        writers[b].reset();
    });
    if (cancelled.load())
        return TrigramIndex{};

    // The documents of each list, counted in the list (once the blocks' tables are
    // gone): the bits of a bitmap, the last byte of each difference.
    index.m_counts.resize(keyCount);
    inParallel(ranges, [&](size_t r) {
        const size_t first = keyCount * r / ranges;
        const size_t last = keyCount * (r + 1) / ranges;
        for (size_t n = first; n < last; ++n) {
            const uint8_t* const begin = postings + index.m_offsets[n];
            const uint8_t* const end = postings + index.m_offsets[n + 1];
            index.m_counts[n] = documentsIn(begin, end, uint32_t(end - begin) == bitmap);
        }
    });
    return index;
}

std::optional<TrigramIndex::List> TrigramIndex::listOf(uint32_t key) const
{
    const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end() || *found != key)
        return std::nullopt;
    const auto n = size_t(found - m_keys.begin());
    const uint32_t length = m_offsets[n + 1] - m_offsets[n];
    return List{m_postings.data() + m_offsets[n], m_postings.data() + m_offsets[n + 1], m_counts[n],
                length == bitmapBytes(uint32_t(m_documents))};
}

std::vector<uint32_t> TrigramIndex::candidates(QByteArrayView needle) const
{
    std::vector<uint32_t> keys;
    for (qsizetype at = 0; at + 3 <= needle.size(); ++at) {
        if (const uint32_t key = trigramAt(needle.data() + at); DocumentKeys::indexed(key))
            keys.push_back(key);
    }
    if (keys.empty() && needle.size() >= minimumNeedle) {
        // Bytes that start no character (no text of a note): the index cannot narrow them.
        std::vector<uint32_t> every(static_cast<size_t>(m_documents));
        std::iota(every.begin(), every.end(), uint32_t(0));
        return every;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<List> lists;
    for (const uint32_t key : keys) {
        const std::optional<List> list = listOf(key);
        if (!list)
            return {};
        lists.push_back(*list);
    }
    if (lists.empty())
        return {};
    std::sort(lists.begin(), lists.end(), [](const List& a, const List& b) { return a.count < b.count; });

    std::vector<uint32_t> result;
    result.reserve(lists.front().count);
    if (lists.front().dense) {
        const uint8_t* const bits = lists.front().begin;
        for (uint32_t byte = 0; bits + byte < lists.front().end; ++byte) {
            for (uint32_t bit = 0; bit < 8; ++bit) {
                if (bits[byte] & (1u << bit))
                    result.push_back(byte * 8 + bit);
            }
        }
    } else {
        const uint8_t* at = lists.front().begin;
        uint32_t document = 0;
        while (at < lists.front().end) {
            document += readVarint(at);
            result.push_back(document);
        }
    }
    // Reading a document to check it costs about as much as stepping through a few
    // hundred entries of a list: narrow only while the list is worth it.
    constexpr size_t narrowingWorth = 128;
    for (size_t l = 1; l < lists.size() && !result.empty(); ++l) {
        if (lists[l].dense) {
            // A bitmap answers for each document at once.
            const uint8_t* const bits = lists[l].begin;
            size_t kept = 0;
            for (const uint32_t document : result) {
                if (bits[document >> 3] & (1u << (document & 7)))
                    result[kept++] = document;
            }
            result.resize(kept);
            continue;
        }
        if (lists[l].count > narrowingWorth * result.size())
            break;
        const uint8_t* at = lists[l].begin;
        size_t kept = 0;
        size_t r = 0;
        uint32_t document = 0;
        while (at < lists[l].end && r < result.size()) {
            document += readVarint(at);
            while (r < result.size() && result[r] < document)
                ++r;
            if (r < result.size() && result[r] == document)
                result[kept++] = result[r++];
        }
        result.resize(kept);
    }
    return result;
}

qsizetype TrigramIndex::byteSize() const
{
    return qsizetype((m_keys.capacity() + m_counts.capacity() + m_offsets.capacity()) * sizeof(uint32_t)
                     + m_postings.capacity());
}
