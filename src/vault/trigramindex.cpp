#include "trigramindex.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <numeric>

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

// The lists of one part of the keys while they are made, in two rounds over the
// documents: the first measures each key's list, the second writes the lists into one
// buffer of exactly their size. Nothing else is held meanwhile.
class ListWriter {
public:
    struct Slot {
        uint32_t key;
        uint32_t lastDocument;
        uint32_t count;
        uint32_t bytes; // first round: the list's length; second round: where it goes on
        bool dense; // second round: written as a bitmap
    };

    // The documents are numbered below documentCount: a list takes either its differences
    // or one bit per document, whichever is smaller.
    explicit ListWriter(uint32_t documentCount)
        : m_bitmapBytes(TrigramIndex::bitmapBytes(documentCount))
    {
    }

    // First round: document, not below any document measured before, holds key.
    void measure(uint32_t key, uint32_t document)
    {
        Slot* slot = find(key);
        if (!slot)
            slot = insert(key);
        slot->bytes += varintLength(document - slot->lastDocument);
        slot->lastDocument = document;
        ++slot->count;
    }

    // Between the rounds: places the lists by ascending key in postings.
    void place(std::vector<uint32_t>& keys, std::vector<uint32_t>& counts, std::vector<uint32_t>& offsets,
               std::vector<uint8_t>& postings)
    {
        std::vector<uint32_t> order(m_slots.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return m_slots[a].key < m_slots[b].key; });
        keys.reserve(order.size());
        counts.reserve(order.size());
        offsets.reserve(order.size() + 1);
        uint32_t offset = 0;
        for (const uint32_t n : order) {
            Slot& slot = m_slots[n];
            keys.push_back(slot.key);
            counts.push_back(slot.count);
            offsets.push_back(offset);
            // A list as long as the bitmap is a bitmap, so its length tells which it is.
            slot.dense = slot.bytes >= m_bitmapBytes;
            offset += slot.dense ? m_bitmapBytes : slot.bytes;
            slot.bytes = offsets.back();
            slot.lastDocument = 0;
        }
        offsets.push_back(offset);
        postings.resize(offset);
        m_postings = postings.data();
    }

    // Second round: the same as measured, in the same order.
    void write(uint32_t key, uint32_t document)
    {
        Slot* const slot = find(key);
        if (slot->dense) {
            m_postings[slot->bytes + (document >> 3)] |= uint8_t(1u << (document & 7));
            return;
        }
        uint32_t delta = document - slot->lastDocument;
        slot->lastDocument = document;
        uint8_t* out = m_postings + slot->bytes;
        while (delta >= 0x80) {
            *out++ = uint8_t(delta | 0x80);
            delta >>= 7;
        }
        *out++ = uint8_t(delta);
        slot->bytes = uint32_t(out - m_postings);
    }

private:
    static uint32_t hash(uint32_t key) { return key * 2654435761u; }

    Slot* find(uint32_t key)
    {
        if (m_table.empty())
            return nullptr;
        uint32_t place = hash(key) >> m_shift;
        while (const uint32_t held = m_table[place]) {
            if (m_slots[held - 1].key == key)
                return &m_slots[held - 1];
            place = (place + 1) & uint32_t(m_table.size() - 1);
        }
        return nullptr;
    }

    Slot* insert(uint32_t key)
    {
        if (m_slots.size() * 2 >= m_table.size())
            grow();
        uint32_t place = hash(key) >> m_shift;
        while (m_table[place] != 0)
            place = (place + 1) & uint32_t(m_table.size() - 1);
        m_slots.push_back(Slot{key, 0, 0, 0, false});
        m_table[place] = uint32_t(m_slots.size());
        return &m_slots.back();
    }

    void grow()
    {
        const size_t size = m_table.empty() ? size_t(1) << 12 : m_table.size() * 2;
        m_table.assign(size, 0);
        m_shift = 32 - uint32_t(std::countr_zero(size));
        for (uint32_t i = 0; i < m_slots.size(); ++i) {
            uint32_t place = hash(m_slots[i].key) >> m_shift;
            while (m_table[place] != 0)
                place = (place + 1) & uint32_t(size - 1);
            m_table[place] = i + 1;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_table; // slot number + 1 per place, 0 when free
    uint32_t m_shift = 32;
    uint8_t* m_postings = nullptr;
    uint32_t m_bitmapBytes;
};

// The keys one document has shown so far: a small table that each document starts
// afresh (a place counts as free unless it was taken for the current document), so
// nothing is cleared between documents and the memory follows the largest document's
// share of keys, not the number of possible keys.
class DocumentKeys {
public:
    DocumentKeys() { resize(size_t(1) << 12); }

    // Starts the next document.
    void next()
    {
        m_keys.clear();
        if (++m_document == 0) { // the numbers wrapped: forget every place
            std::fill(m_taken.begin(), m_taken.end(), 0u);
            m_document = 1;
        }
    }

    // Notes key for the current document, unless it was noted already.
    void add(uint32_t key)
    {
        uint32_t place = hash(key) >> m_shift;
        while (m_taken[place] == m_document) {
            if (m_table[place] == key)
                return;
            place = (place + 1) & m_mask;
        }
        m_taken[place] = m_document;
        m_table[place] = key;
        m_keys.push_back(key);
        if (m_keys.size() * 2 > m_table.size())
            grow();
    }

    // The keys of the current document, in the order they were first noted.
    const std::vector<uint32_t>& keys() const { return m_keys; }

private:
    static uint32_t hash(uint32_t key) { return key * 2654435761u; }

    void resize(size_t size)
    {
        m_table.assign(size, 0);
        m_taken.assign(size, 0);
        m_mask = uint32_t(size - 1);
        m_shift = 32 - uint32_t(std::countr_zero(size));
    }

    void grow()
    {
        resize(m_table.size() * 2);
        for (const uint32_t key : m_keys) {
            uint32_t place = hash(key) >> m_shift;
            while (m_taken[place] == m_document)
                place = (place + 1) & m_mask;
            m_taken[place] = m_document;
            m_table[place] = key;
        }
    }

    std::vector<uint32_t> m_table;
    std::vector<uint32_t> m_taken; // the document number that holds each place
    std::vector<uint32_t> m_keys;
    uint32_t m_document = 1;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
};

} // namespace

TrigramIndex TrigramIndex::build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                                 const std::atomic<bool>& cancelled)
{
    TrigramIndex index;
    index.m_documents = count;

    // Each part is the keys of one remainder of the key by the number of parts, a
    // power of two; every part reads every document, twice, which costs far less than
    // adding the keys to the lists.
    qint64 total = 0;
    for (qsizetype i = 0; i < count; ++i) {
        for (int field = 0; field < fieldsPerDocument; ++field)
            total += documents(i, field).size();
    }
    constexpr qint64 smallestPart = 1024 * 1024;
    const int threads = pool ? qMax(1, pool->maxThreadCount()) : 1;
    const auto wanted = uint32_t(std::clamp<qint64>(total / smallestPart, 1, qMin(threads, 8)));
    const uint32_t partCount = std::bit_floor(wanted);
    index.m_parts.resize(partCount);

    const auto makePart = [&](uint32_t number) {
        ListWriter writer{uint32_t(count)};
        DocumentKeys seen;
        // Calls add(key, document) once for each key of this part that document holds.
        const auto eachKey = [&](auto add) {
            for (qsizetype i = 0; i < count; ++i) {
                if (cancelled.load(std::memory_order_relaxed))
                    return false;
                seen.next();
                for (int field = 0; field < fieldsPerDocument; ++field) {
                    const QByteArrayView bytes = documents(i, field);
                    if (bytes.size() < 3)
                        continue;
                    const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
                    uint32_t key = (uint32_t(data[0]) << 8) | data[1];
                    for (qsizetype at = 2; at < bytes.size(); ++at) {
                        key = ((key << 8) | data[at]) & (trigramCount - 1);
                        if ((key & (partCount - 1)) == number)
                            seen.add(key);
                    }
                }
                for (const uint32_t found : seen.keys())
                    add(found, uint32_t(i));
            }
            return true;
        };
        Part& part = index.m_parts[number];
        if (!eachKey([&](uint32_t key, uint32_t document) { writer.measure(key, document); }))
            return;
        writer.place(part.keys, part.counts, part.offsets, part.postings);
        eachKey([&](uint32_t key, uint32_t document) { writer.write(key, document); });
    };
    std::vector<uint32_t> numbers(partCount);
    std::iota(numbers.begin(), numbers.end(), 0u);
    if (pool && partCount > 1)
        QtConcurrent::blockingMap(pool, numbers, makePart);
    else
        std::for_each(numbers.begin(), numbers.end(), makePart);
    if (cancelled.load())
        return TrigramIndex{};
    return index;
}

std::optional<TrigramIndex::List> TrigramIndex::listOf(uint32_t key) const
{
    if (m_parts.empty())
        return std::nullopt;
    const Part& part = m_parts[key & uint32_t(m_parts.size() - 1)];
    const auto found = std::lower_bound(part.keys.begin(), part.keys.end(), key);
    if (found == part.keys.end() || *found != key)
        return std::nullopt;
    const auto n = size_t(found - part.keys.begin());
    const uint32_t length = part.offsets[n + 1] - part.offsets[n];
    return List{part.postings.data() + part.offsets[n], part.postings.data() + part.offsets[n + 1], part.counts[n],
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
    qsizetype bytes = 0;
    for (const Part& part : m_parts)
        bytes += qsizetype((part.keys.capacity() + part.counts.capacity() + part.offsets.capacity()) * sizeof(uint32_t)
                           + part.postings.capacity());
    return bytes;
}
