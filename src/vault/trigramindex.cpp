#include "trigramindex.h"

#include "allocatorarenas.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>
#include <span>

#include <sys/mman.h>

namespace {

uint32_t trigramAt(const char* bytes)
{
    return (uint32_t(uint8_t(bytes[0])) << 16) | (uint32_t(uint8_t(bytes[1])) << 8) | uint32_t(uint8_t(bytes[2]));
}

constexpr uint32_t trigramCount = uint32_t(1) << 24;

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

uint32_t varintLength(uint32_t value)
{
    uint32_t length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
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

// An allocator for a block's table: each table is a mapping of its own, so that the
// tables a growing table leaves behind, and the last one once the block is written, go
// back to the system at once instead of staying with the C library's allocator as free
// memory beside the lists being written.
template <typename T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* const memory = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept { ::munmap(memory, n * sizeof(T)); }
    template <typename U>
    bool operator==(const MappedAllocator<U>&) const noexcept
    {
        return true;
    }
};

// The lists of the keys that one block of consecutive documents holds, while they are
// made, in two rounds over the block: the first measures the block's share of each
// key's list, the second writes it where the lists of all blocks are placed together.
// Each key's slot lies in the table where the key's hash places it (the next free place
// after that), so that finding a key and updating its slot take one look into memory.
class BlockLists {
public:
    static constexpr uint32_t freeKey = UINT32_MAX; // no key has bits above the 24th
    // A slot takes 16 bytes: the number of documents that hold a key is not kept here
    // but counted in the finished lists.
    struct Slot {
        uint32_t key = freeKey; // freeKey where the place is free
        // First round: the first document of this block that holds key; second round:
        // isBitmap and written (a document of the block was written).
        uint32_t firstDocument = 0;
        uint32_t lastDocument = 0; // second round: the document written last (before the block: the one before it)
        uint32_t bytes = 0; // first round: the differences after the first; second round: where the next goes
    };
    static constexpr uint32_t isBitmap = 1;
    static constexpr uint32_t written = 2;

    BlockLists(uint32_t begin, uint32_t end)
        : m_begin(begin)
        , m_end(end)
    {
    }

    uint32_t begin() const { return m_begin; }
    uint32_t end() const { return m_end; }

    // First round: document, not below any document measured before, holds key (once
    // or more).
    void measure(uint32_t key, uint32_t document)
    {
        // At most three places of four are taken: a key not in the table is told from
        // the others after a few places.
        if (m_used * 4 >= m_table.size() * 3)
            grow();
        const auto last = uint32_t(m_table.size() - 1);
        for (uint32_t place = hash(key) >> m_shift;; place = (place + 1) & last) {
            Slot& slot = m_table[place];
            if (slot.key == key) {
                if (slot.lastDocument == document)
                    return;
                slot.bytes += varintLength(document - slot.lastDocument);
                slot.lastDocument = document;
                return;
            }
            if (slot.key == freeKey) {
                slot = Slot{key, document, document, 0};
                ++m_used;
                return;
            }
        }
    }

    // After the first round: the places of the slots by ascending key.
    void sortKeys()
    {
        // Sorted as key and place in one number: the comparisons need not look into the
        // table.
        std::vector<uint64_t> sorted;
        sorted.reserve(m_used);
        for (uint32_t place = 0; place < m_table.size(); ++place) {
            if (m_table[place].key != freeKey)
                sorted.push_back((uint64_t(m_table[place].key) << 32) | place);
        }
        std::sort(sorted.begin(), sorted.end());
        m_order.resize(sorted.size());
        std::transform(sorted.begin(), sorted.end(), m_order.begin(), [](uint64_t entry) { return uint32_t(entry); });
    }
    const std::vector<uint32_t>& order() const { return m_order; }
    // The table, free places (key freeKey) among the slots.
    using Table = std::vector<Slot, MappedAllocator<Slot>>;
    Table& entries() { return m_table; }

    // Second round: the same as measured, in the same order, into postings.
    void write(uint32_t key, uint32_t document, uint8_t* postings)
    {
        Slot* const slot = find(key);
        if (slot->firstDocument & isBitmap) {
            postings[slot->bytes + (document >> 3)] |= uint8_t(1u << (document & 7));
            return;
        }
        // Before the first, lastDocument is the document before the block (or 0): it
        // can be this one only once something was written.
        if ((slot->firstDocument & written) && slot->lastDocument == document)
            return;
        uint32_t delta = document - slot->lastDocument;
        slot->lastDocument = document;
        slot->firstDocument = written;
        uint8_t* out = postings + slot->bytes;
        while (delta >= 0x80) {
            *out++ = uint8_t(delta | 0x80);
            delta >>= 7;
        }
        *out++ = uint8_t(delta);
        slot->bytes = uint32_t(out - postings);
    }

    // Asks for the memory where key's slot is likely to be.
    void prefetch(uint32_t key) const
    {
        if (!m_table.empty())
            __builtin_prefetch(&m_table[hash(key) >> m_shift], 1);
    }

    // The memory of the first round's look-up that the second round no longer needs.
    void releaseOrder() { m_order = {}; }
    // The memory of the table, once the block's lists are written.
    void release()
    {
        m_table = {};
        m_used = 0;
    }

private:
    static uint32_t hash(uint32_t key) { return key * 2654435761u; }

    // The slot of a key measured in the first round.
    Slot* find(uint32_t key)
    {
        const auto last = uint32_t(m_table.size() - 1);
        uint32_t place = hash(key) >> m_shift;
        while (m_table[place].key != key)
            place = (place + 1) & last;
        return &m_table[place];
    }

    void grow()
    {
        const size_t size = m_table.empty() ? size_t(1) << 12 : m_table.size() * 2;
        // A table's pages are taken in one call rather than a fault each: in a fresh
        // process every growth of every block's table is fresh memory.
        Table table;
        AllocatorArenas::resizePresent(table, size);
        m_shift = 32 - uint32_t(std::countr_zero(size));
        for (const Slot& slot : m_table) {
            if (slot.key == freeKey)
                continue;
            uint32_t place = hash(slot.key) >> m_shift;
            while (table[place].key != freeKey)
                place = (place + 1) & uint32_t(size - 1);
            table[place] = slot;
        }
        m_table = std::move(table);
    }

    uint32_t m_begin;
    uint32_t m_end;
    Table m_table;
    size_t m_used = 0; // places taken
    uint32_t m_shift = 32;
    std::vector<uint32_t> m_order;
};

// The keys one document has shown so far, for telling each key's first place in the
// document from its repeats. A small table, placed by the key's hash, holds the key that
// last fell on each place: a key found at its place was shown before, and a look-up is
// one load from memory that stays in the first-level cache, with no probing and no
// branch. A key pushed out of its place by another is noted once more when it comes
// again, which the block's lists take care of (they note a document once, however
// often it comes). The places the document wrote are cleared again when the next one
// starts.
class DocumentKeys {
public:
    DocumentKeys() { std::fill(std::begin(m_recent), std::end(m_recent), noKey); }
    DocumentKeys(const DocumentKeys&) = delete;
    DocumentKeys& operator=(const DocumentKeys&) = delete;

    // Starts the next document.
    void next()
    {
        for (const uint32_t key : keys())
            m_recent[place(key)] = noKey;
        m_count = 0;
    }

    // Notes the keys of bytes (at least three) that the document has not shown yet, and
    // now and then one that it has.
    void add(const uint8_t* bytes, size_t size)
    {
        if (m_count + size > m_capacity) {
            const size_t capacity = std::max(m_count + size, m_capacity * 2);
            auto grown = std::make_unique_for_overwrite<uint32_t[]>(capacity);
            std::copy_n(m_keys.get(), m_count, grown.get());
            m_keys = std::move(grown);
            m_capacity = capacity;
        }
        // Each key is written where the next new key goes, and that place moves on only
        // when the key was new.
        uint32_t* out = m_keys.get() + m_count;
        uint32_t key = (uint32_t(bytes[0]) << 8) | bytes[1];
        for (size_t at = 2; at < size; ++at) {
            key = ((key << 8) | bytes[at]) & (trigramCount - 1);
            uint32_t& recent = m_recent[place(key)];
            *out = key;
            out += recent != key;
            recent = key;
        }
        m_count = size_t(out - m_keys.get());
    }

    // The keys of the current document, in the order they were first noted.
    std::span<const uint32_t> keys() const { return {m_keys.get(), m_count}; }

private:
    static constexpr int placeBits = 13; // 32 KB
    static constexpr uint32_t noKey = UINT32_MAX; // no key has bits above the 24th
    static uint32_t place(uint32_t key) { return (key * 2654435761u) >> (32 - placeBits); }

    uint32_t m_recent[size_t(1) << placeBits];
    std::unique_ptr<uint32_t[]> m_keys;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

} // namespace

TrigramIndex TrigramIndex::build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                                 const std::atomic<bool>& cancelled)
{
    TrigramIndex index;
    index.m_documents = count;
    const auto documentCount = uint32_t(count);
    const uint32_t bitmap = bitmapBytes(documentCount);

    // The documents are cut into blocks of consecutive documents of about equal bytes,
    // each read on a thread of its own (twice: to measure its lists, then to write
    // them), so every byte is read twice in all. A block starts at a multiple of eight
    // documents, so that no two blocks write to one byte of a bitmap.
    std::vector<qint64> sizes(size_t(count), 0);
    qint64 total = 0;
    for (qsizetype i = 0; i < count; ++i) {
        for (int field = 0; field < fieldsPerDocument; ++field)
            sizes[size_t(i)] += documents(i, field).size();
        total += sizes[size_t(i)];
    }
    constexpr qint64 smallestBlock = 512 * 1024;
    // A block for each thread the pool may run; the calling thread only waits.
    const int threads = pool ? qMax(1, pool->maxThreadCount()) : 1;
    // Each block keeps a table of the keys it holds until its lists are written: more
    // blocks than four cost more memory than they save time.
    constexpr int mostBlocks = 4;
    const qint64 wanted = std::clamp<qint64>(total / smallestBlock, 1, qMin(threads, mostBlocks));
    std::vector<BlockLists> blocks;
    {
        const qint64 share = total / wanted + 1;
        uint32_t begin = 0;
        qint64 bytes = 0;
        for (uint32_t i = 0; i < documentCount; ++i) {
            bytes += sizes[i];
            if (bytes >= share && (i + 1) % 8 == 0 && i + 1 < documentCount) {
                blocks.emplace_back(begin, i + 1);
                begin = i + 1;
                bytes = 0;
            }
        }
        blocks.emplace_back(begin, documentCount);
    }
    const auto inParallel = [&](size_t n, const auto& work) {
        std::vector<size_t> numbers(n);
        std::iota(numbers.begin(), numbers.end(), size_t(0));
        if (pool && n > 1)
            QtConcurrent::blockingMap(pool, numbers, work);
        else
            std::for_each(numbers.begin(), numbers.end(), work);
    };

    // Calls add(key, document) for each key that a document of the block holds: once, or
    // now and then more than once (see DocumentKeys).
    const auto eachKey = [&](const BlockLists& block, DocumentKeys& seen, auto add) {
        for (uint32_t i = block.begin(); i < block.end(); ++i) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
            seen.next();
            for (int field = 0; field < fieldsPerDocument; ++field) {
                const QByteArrayView bytes = documents(i, field);
                if (bytes.size() < 3)
                    continue;
                seen.add(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()));
            }
            // Each slot is asked of memory a few keys ahead of its use.
            constexpr size_t ahead = 8;
            const std::span<const uint32_t> keys = seen.keys();
            for (size_t k = 0; k < keys.size(); ++k) {
                if (k + ahead < keys.size())
                    block.prefetch(keys[k + ahead]);
                add(keys[k], i);
            }
        }
        return true;
    };

    // First round.
    // Each block's record of the keys its current document showed, for both rounds.
    std::vector<std::unique_ptr<DocumentKeys>> seenInBlock(blocks.size());
    inParallel(blocks.size(), [&](size_t b) {
        BlockLists& block = blocks[b];
        seenInBlock[b] = std::make_unique<DocumentKeys>();
        DocumentKeys& seen = *seenInBlock[b];
        if (eachKey(block, seen, [&block](uint32_t key, uint32_t document) { block.measure(key, document); }))
            block.sortKeys();
    });
    if (cancelled.load())
        return TrigramIndex{};

    // Between the rounds: every key's list is placed, by ascending key, and each
    // block's share of it. The keys are merged in ranges of their high bits, each range
    // on a thread of its own, then the ranges are put one after the other.
    constexpr int rangeBits = 6;
    constexpr uint32_t ranges = uint32_t(1) << rangeBits;
    const auto rangeOf = [](uint32_t key) { return key >> (24 - rangeBits); };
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
            BlockLists::Table& entries = block.entries();
            const auto byRange = [&entries, rangeOf](uint32_t slot, uint32_t value) {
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
                const uint32_t last = slot->lastDocument;
                slot->firstDocument = dense ? BlockLists::isBitmap : 0;
                slot->bytes = dense ? start : at; // from the range's start until the ranges are placed
                slot->lastDocument = previous;
                at += share;
                previous = last;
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
    // Zero as taken (the bitmaps' bits are added to it); the second round's threads
    // write the pages.
    index.m_postings.resize(rangeStart[ranges]);
    preferHugePages(index.m_postings.data(), index.m_postings.size());

    // Second round.
    uint8_t* const postings = index.m_postings.data();
    inParallel(blocks.size(), [&](size_t b) {
        BlockLists& block = blocks[b];
        block.releaseOrder();
        for (BlockLists::Slot& slot : block.entries()) {
            if (slot.key != BlockLists::freeKey)
                slot.bytes += rangeStart[rangeOf(slot.key)];
        }
        DocumentKeys& seen = *seenInBlock[b];
        eachKey(block, seen, [&](uint32_t key, uint32_t document) { block.write(key, document, postings); });
        seenInBlock[b].reset();
        block.release();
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
            uint32_t documentsHolding = 0;
            if (uint32_t(end - begin) == bitmap) {
                for (const uint8_t* at = begin; at < end; ++at)
                    documentsHolding += uint32_t(std::popcount(*at));
            } else {
                for (const uint8_t* at = begin; at < end; ++at)
                    documentsHolding += *at < 0x80;
            }
            index.m_counts[n] = documentsHolding;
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
    for (qsizetype at = 0; at + 3 <= needle.size(); ++at)
        keys.push_back(trigramAt(needle.data() + at));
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
