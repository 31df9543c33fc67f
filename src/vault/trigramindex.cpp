#include "trigramindex.h"

#include "allocatorarenas.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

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

// The memory of a block's table: a mapping of its own, so that the tables a growing
// table leaves behind, and the last one once the block is written, go back to the
// system at once instead of staying with the C library's allocator as free memory
// beside the lists being written. Its pages are taken in one call rather than a fault
// each: in a fresh process every table is fresh memory.
class Mapping {
public:
    Mapping() = default;
    explicit Mapping(size_t bytes)
    {
        void* const memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        m_data = memory;
        m_bytes = bytes;
        AllocatorArenas::populate(memory, bytes);
    }
    Mapping(Mapping&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_bytes(std::exchange(other.m_bytes, 0))
    {
    }
    Mapping& operator=(Mapping&& other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_bytes = std::exchange(other.m_bytes, 0);
        }
        return *this;
    }
    ~Mapping() { release(); }

    template <typename T>
    T* as() const
    {
        return static_cast<T*>(m_data);
    }

    // Gives back the whole pages past the first bytes.
    void shrink(size_t bytes)
    {
        const auto page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t kept = (bytes + page - 1) / page * page;
        if (kept < m_bytes) {
            ::munmap(static_cast<char*>(m_data) + kept, m_bytes - kept);
            m_bytes = kept;
        }
    }

    void release()
    {
        if (m_data)
            ::munmap(m_data, m_bytes);
        m_data = nullptr;
        m_bytes = 0;
    }

private:
    void* m_data = nullptr;
    size_t m_bytes = 0;
};

// The lists of the keys that one block of consecutive documents holds, while they are
// measured: the first of two rounds over the block finds the block's share of each
// key's list. Each key's slot lies in the table where the key's hash places it (the next
// free place after that), so that finding a key and updating its slot take one look
// into memory.
class BlockLists {
public:
    static constexpr uint32_t freeKey = UINT32_MAX; // no key has bits above the 24th
    // A slot takes 16 bytes: the number of documents that hold a key is not kept here
    // but counted in the finished lists.
    struct Slot {
        uint32_t key = freeKey; // freeKey where the place is free
        // The first document of this block that holds key; once the lists are placed, the
        // document that comes before the block's share in the list (see BlockWriter).
        uint32_t firstDocument = 0;
        uint32_t lastDocument = 0; // the last document of this block that holds key
        uint32_t bytes = 0; // the differences after the first; once placed, where the share starts
    };

    BlockLists(uint32_t begin, uint32_t end)
        : m_begin(begin)
        , m_end(end)
    {
    }

    uint32_t begin() const { return m_begin; }
    uint32_t end() const { return m_end; }

    // Before the first add().
    void prepare() { grow(); }

    // Document, not below any document measured before, holds key (once or more).
    void add(uint32_t key, uint32_t document)
    {
        for (uint32_t place = hash(key) >> m_shift;; place = (place + 1) & m_mask) {
            Slot& slot = m_slots[place];
            if (slot.key == key) {
                if (slot.lastDocument == document)
                    return;
                slot.bytes += varintLength(document - slot.lastDocument);
                slot.lastDocument = document;
                return;
            }
            if (slot.key == freeKey) {
                // At most three places of four are taken: a key not in the table is told
                // from the others after a few places.
                if (m_used >= m_mostUsed) {
                    grow();
                    add(key, document);
                    return;
                }
                slot = Slot{key, document, document, 0};
                ++m_used;
                return;
            }
        }
    }

    // Asks for the memory where key's slot is likely to be.
    void prefetch(uint32_t key) const
    {
        __builtin_prefetch(&m_slots[hash(key) >> m_shift], 1);
    }

    // After the first round: the places of the slots by ascending key.
    void sortKeys()
    {
        // Sorted as key and place in one number: the comparisons need not look into the
        // table.
        std::vector<uint64_t> sorted;
        sorted.reserve(m_used);
        for (uint32_t place = 0; place < m_size; ++place) {
            if (m_slots[place].key != freeKey)
                sorted.push_back((uint64_t(m_slots[place].key) << 32) | place);
        }
        std::sort(sorted.begin(), sorted.end());
        m_order.resize(sorted.size());
        std::transform(sorted.begin(), sorted.end(), m_order.begin(), [](uint64_t entry) { return uint32_t(entry); });
    }
    const std::vector<uint32_t>& order() const { return m_order; }
    // The table, free places (key freeKey) among the slots.
    std::span<Slot> entries() { return {m_slots, m_size}; }
    uint32_t shift() const { return m_shift; }
    size_t keyCount() const { return m_used; }

    // The memory of the sorted order, once the lists are placed.
    void releaseOrder() { std::vector<uint32_t>().swap(m_order); }
    // The memory of the table, for the second round to make it over into its own.
    Mapping takeMemory()
    {
        Mapping memory = std::move(m_memory);
        release();
        return memory;
    }
    // The memory of the table.
    void release()
    {
        m_memory.release();
        m_slots = nullptr;
        m_size = 0;
        m_used = 0;
    }

    static uint32_t hash(uint32_t key) { return key * 2654435761u; }

private:
    void grow()
    {
        const uint32_t size = m_size == 0 ? uint32_t(1) << 12 : m_size * 2;
        Mapping memory(size * sizeof(Slot));
        Slot* const table = memory.as<Slot>();
        std::uninitialized_fill_n(table, size, Slot{});
        m_shift = 32 - uint32_t(std::countr_zero(size));
        for (uint32_t place = 0; place < m_size; ++place) {
            const Slot& slot = m_slots[place];
            if (slot.key == freeKey)
                continue;
            uint32_t at = hash(slot.key) >> m_shift;
            while (table[at].key != freeKey)
                at = (at + 1) & (size - 1);
            table[at] = slot;
        }
        m_memory = std::move(memory);
        m_slots = table;
        m_size = size;
        m_mask = size - 1;
        m_mostUsed = size / 4 * 3;
    }

    uint32_t m_begin;
    uint32_t m_end;
    Mapping m_memory;
    Slot* m_slots = nullptr;
    uint32_t m_size = 0;
    uint32_t m_mask = 0;
    size_t m_used = 0; // places taken
    size_t m_mostUsed = 0;
    uint32_t m_shift = 32;
    std::vector<uint32_t> m_order;
};

// The second round over a block: writes the block's share of each key's list where the
// lists were placed. The lists are written while this table is held, so it keeps only
// what writing needs, twelve bytes a key, in the first round's table made over, with
// the same places (a fuller table costs more in looking than it saves); the quarter it
// no longer needs goes back before the lists take their memory.
class BlockWriter {
public:
    // Marks a key whose list is one bit per document.
    static constexpr uint32_t bitmapList = UINT32_MAX; // no document has that number

    // Takes over the block's table, made over in place: each slot becomes an entry at
    // the same place (entries being smaller, an entry never reaches a slot after its
    // own), and the pages the entries leave free go back to the system.
    BlockWriter(BlockLists& block, const std::vector<uint32_t>& rangeStart, uint32_t (*rangeOf)(uint32_t))
        : m_size(uint32_t(block.entries().size()))
        , m_shift(block.shift())
        , m_memory(block.takeMemory())
    {
        std::byte* const memory = m_memory.as<std::byte>();
        for (uint32_t place = 0; place < m_size; ++place) {
            BlockLists::Slot slot;
            std::memcpy(&slot, memory + place * sizeof(BlockLists::Slot), sizeof slot);
            const Entry entry = slot.key == BlockLists::freeKey
                ? Entry{}
                : Entry{slot.key, slot.bytes + rangeStart[rangeOf(slot.key)], slot.firstDocument};
            std::memcpy(memory + place * sizeof(Entry), &entry, sizeof entry);
        }
        m_memory.shrink(m_size * sizeof(Entry));
        m_table = m_memory.as<Entry>();
    }

    // Document, not below any document written before, holds key (once or more): the
    // key was measured for it in the first round.
    void add(uint32_t key, uint32_t document, uint8_t* postings)
    {
        uint32_t place = placeOf(key);
        while (m_table[place].key != key)
            place = (place + 1) & (m_size - 1);
        Entry* const entry = &m_table[place];
        // The document written last comes before this one, unless it is this one or the
        // list is a bitmap.
        if (entry->lastDocument >= document) {
            if (entry->lastDocument == bitmapList)
                postings[entry->next + (document >> 3)] |= uint8_t(1u << (document & 7));
            return;
        }
        uint32_t delta = document - entry->lastDocument;
        entry->lastDocument = document;
        uint8_t* out = postings + entry->next;
        while (delta >= 0x80) {
            *out++ = uint8_t(delta | 0x80);
            delta >>= 7;
        }
        *out++ = uint8_t(delta);
        entry->next = uint32_t(out - postings);
    }

    void prefetch(uint32_t key) const { __builtin_prefetch(&m_table[placeOf(key)], 1); }

private:
    struct Entry {
        uint32_t key = BlockLists::freeKey;
        uint32_t next = 0; // where the next difference goes; a bitmap's start
        // The document written last (before the block's first: the one before it in the
        // list), or bitmapList.
        uint32_t lastDocument = 0;
    };
    static_assert(sizeof(Entry) <= sizeof(BlockLists::Slot) && std::is_trivially_copyable_v<Entry>
                  && std::is_trivially_copyable_v<BlockLists::Slot>);

    uint32_t placeOf(uint32_t key) const { return BlockLists::hash(key) >> m_shift; }

    uint32_t m_size;
    uint32_t m_shift;
    Mapping m_memory;
    Entry* m_table = nullptr;
};

// The keys one document has shown so far, for telling each key's first place in the
// document from its repeats. A small table, placed by the key's hash, holds the key that
// last fell on each place, tagged with the document's turn: a key found at its place
// was shown before, and a look-up is one load from memory that stays in the first-level
// cache, with no probing and no branch. A key pushed out of its place by another is
// noted once more when it comes again, which the block's lists take care of (they note
// a document once, however often it comes). A document's bytes are taken a piece at a
// time, so the keys noted wait in a small list that stays in the cache too.
class DocumentKeys {
public:
    // The most keys a piece notes.
    static constexpr size_t piece = 4096;

    DocumentKeys() { clear(); }
    DocumentKeys(const DocumentKeys&) = delete;
    DocumentKeys& operator=(const DocumentKeys&) = delete;

    // Starts the next document: the keys noted before are the previous turn's. The
    // table is cleared only when the turns run out.
    void next()
    {
        m_turn += uint32_t(1) << 24;
        if (m_turn == 0)
            clear();
    }

    // Notes the keys of the sequences of bytes that end at from to to (from at least 2)
    // that the document has not shown yet, and now and then one that it has; to - from
    // at most piece.
    std::span<const uint32_t> add(const uint8_t* bytes, size_t from, size_t to)
    {
        // Each key is written where the next new key goes, and that place moves on only
        // when the key was new.
        uint32_t* out = m_keys;
        uint32_t key = (uint32_t(bytes[from - 2]) << 8) | bytes[from - 1];
        for (size_t at = from; at < to; ++at) {
            key = ((key << 8) | bytes[at]) & (trigramCount - 1);
            const uint32_t tagged = key | m_turn;
            uint32_t& recent = m_recent[place(key)];
            *out = key;
            out += recent != tagged;
            recent = tagged;
        }
        return {m_keys, size_t(out - m_keys)};
    }

private:
    static constexpr int placeBits = 13; // 32 KB
    static uint32_t place(uint32_t key) { return (key * 2654435761u) >> (32 - placeBits); }

    // Every place free: no document's turn is 0.
    void clear()
    {
        std::fill(std::begin(m_recent), std::end(m_recent), 0);
        m_turn = uint32_t(1) << 24;
    }

    uint32_t m_recent[size_t(1) << placeBits];
    uint32_t m_keys[piece];
    uint32_t m_turn = 0; // the current document's turn, in the bits above the key's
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
    // 1 MB for real notes, whose every block holds nearly every key). While a first open
    // builds, the names' index and the sidebar's tree take two of eight cores: a sixth
    // block uses what is left for about 1 MB more at the peak; more blocks cost memory
    // and no longer save time.
    constexpr int mostBlocks = 6;
    const qint64 wanted = std::clamp<qint64>(total / smallestBlock, 1, qMin(threads, mostBlocks));
    std::vector<BlockLists> blocks;
    {
        const qint64 share = total / wanted + 1;
        uint32_t begin = 0;
        qint64 bytes = 0;
        for (uint32_t i = 0; i < documentCount; ++i) {
            bytes += bytesOf(i);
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

    // Calls lists.add(key, document, ...) for each key that a document of the block
    // holds: once, or now and then more than once (see DocumentKeys).
    const auto eachKey = [&](const BlockLists& block, DocumentKeys& seen, auto& lists, auto... rest) {
        for (uint32_t i = block.begin(); i < block.end(); ++i) {
            if (cancelled.load(std::memory_order_relaxed))
                return false;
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
        }
        return true;
    };

    // First round.
    inParallel(blocks.size(), [&](size_t b) {
        BlockLists& block = blocks[b];
        const auto seen = std::make_unique<DocumentKeys>();
        block.prepare();
        if (eachKey(block, *seen, block))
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
