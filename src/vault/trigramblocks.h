#pragma once

// The parts of a text index build that hold one block of documents: its table while its
// lists are measured, the same table made over while they are written, and the keys a
// document has shown so far. Used by the build alone.

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "allocatorarenas.h"

namespace TrigramBlocks {

// Keys are three bytes: every key lies below this.
inline constexpr uint32_t trigramCount = uint32_t(1) << 24;

inline uint32_t varintLength(uint32_t value)
{
    uint32_t length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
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
    // The documents the block took in the end (see the first round).
    void setRange(uint32_t begin, uint32_t end)
    {
        m_begin = begin;
        m_end = end;
    }

    // Before the first add().
    void prepare() { grow(); }

    // Document holds key (once or more), and no document measured before is above it;
    // Downwards: none is below it (a block measured from its last document down). The
    // slot ends the same either way.
    template <bool Downwards = false>
    void add(uint32_t key, uint32_t document)
    {
        for (uint32_t place = hash(key) >> m_shift;; place = (place + 1) & m_mask) {
            Slot& slot = m_slots[place];
            if (slot.key == key) {
                uint32_t& nearest = Downwards ? slot.firstDocument : slot.lastDocument;
                if (nearest == document)
                    return;
                slot.bytes += varintLength(Downwards ? nearest - document : document - nearest);
                nearest = document;
                return;
            }
            if (slot.key == freeKey) {
                // At most three places of four are taken: a key not in the table is told
                // from the others after a few places.
                if (m_used >= m_mostUsed) {
                    grow();
                    add<Downwards>(key, document);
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
    // and that the index holds (see indexed()), those the document has not shown yet,
    // and now and then one that it has; to - from at most piece.
    std::span<const uint32_t> add(const uint8_t* bytes, size_t from, size_t to)
    {
        // Each key is written where the next new key goes, and that place moves on only
        // when the key is new and held. A key the index does not hold leaves its place's
        // key alone, without a branch that text of other scripts would mispredict.
        uint32_t* out = m_keys;
        uint32_t key = (uint32_t(bytes[from - 2]) << 8) | bytes[from - 1];
        for (size_t at = from; at < to; ++at) {
            key = ((key << 8) | bytes[at]) & (trigramCount - 1);
            const uint32_t tagged = key | m_turn;
            uint32_t& recent = m_recent[place(key)];
            const bool held = indexed(key);
            *out = key;
            out += held & (recent != tagged);
            recent = held ? tagged : recent;
        }
        return {m_keys, size_t(out - m_keys)};
    }

    // The sequences the index holds: those that start where a character starts, at a
    // byte that is not the continuation of a character in UTF-8. A needle starts where a
    // character does, so it holds at least one such sequence, and wherever it occurs in
    // a text the same bytes start the same sequences. Texts in other scripts have a
    // quarter to a half fewer keys so.
    static bool indexed(uint32_t key) { return ((key >> 16) & 0xC0) != 0x80; }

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

} // namespace TrigramBlocks
