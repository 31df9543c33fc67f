#include "trigramindex.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace {

uint32_t trigramAt(const char* bytes)
{
    return (uint32_t(uint8_t(bytes[0])) << 16) | (uint32_t(uint8_t(bytes[1])) << 8) | uint32_t(uint8_t(bytes[2]));
}

constexpr uint32_t trigramCount = uint32_t(1) << 24;

void appendVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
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

// The lists of one part of the documents while they are gathered. Each key's list is
// a chain of small blocks in one growing buffer, so that a key met once costs one
// block and no allocation of its own.
class Part {
public:
    static constexpr uint32_t blockBytes = 32;
    static constexpr uint32_t blockData = blockBytes - sizeof(uint32_t); // after the next block's number

    struct Slot {
        uint32_t key;
        uint32_t first; // block numbers
        uint32_t last;
        uint32_t lastDocument;
        uint32_t count;
        uint32_t fill; // bytes used in the last block
    };

    std::vector<Slot> lists;

    // Adds document, not below any document added before, to the list of key.
    void add(uint32_t key, uint32_t document)
    {
        Slot& slot = slotFor(key);
        uint32_t delta = document - slot.lastDocument;
        slot.lastDocument = document;
        ++slot.count;
        while (delta >= 0x80) {
            appendByte(slot, uint8_t(delta | 0x80));
            delta >>= 7;
        }
        appendByte(slot, uint8_t(delta));
    }

    // Sorts the lists by key; no key can be added afterwards.
    void finish()
    {
        std::vector<uint32_t>().swap(m_table);
        std::sort(lists.begin(), lists.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    }

    // Visits the bytes of slot's list in order, block by block.
    template <class Visit>
    void forEachRun(const Slot& slot, Visit visit) const
    {
        uint32_t block = slot.first;
        while (block != slot.last) {
            visit(data(block), blockData);
            uint32_t next;
            std::memcpy(&next, &m_blocks[size_t(block) * blockBytes], sizeof next);
            block = next;
        }
        visit(data(block), slot.fill);
    }

    qsizetype listBytes() const { return qsizetype(m_blocks.size()); }

private:
    const uint8_t* data(uint32_t block) const { return &m_blocks[size_t(block) * blockBytes + sizeof(uint32_t)]; }

    uint32_t newBlock()
    {
        const auto number = uint32_t(m_blocks.size() / blockBytes);
        m_blocks.resize(m_blocks.size() + blockBytes);
        return number;
    }

    void appendByte(Slot& slot, uint8_t byte)
    {
        if (slot.fill == blockData) {
            const uint32_t next = newBlock();
            std::memcpy(&m_blocks[size_t(slot.last) * blockBytes], &next, sizeof next);
            slot.last = next;
            slot.fill = 0;
        }
        m_blocks[size_t(slot.last) * blockBytes + sizeof(uint32_t) + slot.fill++] = byte;
    }

    static uint32_t hash(uint32_t key) { return key * 2654435761u; }

    Slot& slotFor(uint32_t key)
    {
        if (lists.size() * 2 >= m_table.size())
            grow();
        uint32_t at = (hash(key) >> m_shift);
        while (true) {
            const uint32_t held = m_table[at];
            if (held == 0)
                break;
            if (lists[held - 1].key == key)
                return lists[held - 1];
            at = (at + 1) & uint32_t(m_table.size() - 1);
        }
        const uint32_t block = newBlock();
        lists.push_back(Slot{key, block, block, 0, 0, 0});
        m_table[at] = uint32_t(lists.size());
        return lists.back();
    }

    void grow()
    {
        const size_t size = m_table.empty() ? size_t(1) << 12 : m_table.size() * 2;
        m_table.assign(size, 0);
        m_shift = 32 - uint32_t(std::countr_zero(size));
        for (uint32_t i = 0; i < lists.size(); ++i) {
            uint32_t at = hash(lists[i].key) >> m_shift;
            while (m_table[at] != 0)
                at = (at + 1) & uint32_t(size - 1);
            m_table[at] = i + 1;
        }
    }

    std::vector<uint32_t> m_table; // slot number + 1 per place, 0 when free
    uint32_t m_shift = 32;
    std::vector<uint8_t> m_blocks;
};

// Gathers the documents from begin to end into part.
void gather(Part& part, qsizetype begin, qsizetype end, const TrigramIndex::Documents& documents,
            const std::atomic<bool>& cancelled)
{
    // Which sequences the current document has shown already, one bit each.
    std::vector<uint64_t> seen(trigramCount / 64);
    std::vector<uint32_t> keys;
    for (qsizetype i = begin; i < end; ++i) {
        if (cancelled.load(std::memory_order_relaxed))
            return;
        const QByteArrayView bytes = documents(i);
        keys.clear();
        for (qsizetype at = 0; at + 3 <= bytes.size(); ++at) {
            const uint32_t key = trigramAt(bytes.data() + at);
            uint64_t& word = seen[key >> 6];
            const uint64_t bit = uint64_t(1) << (key & 63);
            if (!(word & bit)) {
                word |= bit;
                keys.push_back(key);
            }
        }
        for (const uint32_t key : keys) {
            seen[key >> 6] = 0;
            part.add(key, uint32_t(i));
        }
    }
    part.finish();
}

} // namespace

TrigramIndex TrigramIndex::build(qsizetype count, const Documents& documents, QThreadPool* pool,
                                 const std::atomic<bool>& cancelled)
{
    TrigramIndex index;
    index.m_documents = count;

    // Parts of about equal bytes, one per thread.
    qint64 total = 0;
    for (qsizetype i = 0; i < count; ++i)
        total += documents(i).size();
    constexpr qint64 smallestPart = 256 * 1024;
    const int threads = pool ? qMax(1, pool->maxThreadCount()) : 1;
    const auto partCount = int(std::clamp<qint64>(total / smallestPart, 1, threads));
    std::vector<qsizetype> bounds{0};
    qint64 sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        sum += documents(i).size();
        if (qsizetype(bounds.size()) < partCount && sum * partCount >= total * qint64(bounds.size()))
            bounds.push_back(i + 1);
    }
    while (qsizetype(bounds.size()) <= partCount)
        bounds.push_back(count);

    std::vector<Part> parts(static_cast<size_t>(partCount));
    std::vector<int> numbers(static_cast<size_t>(partCount));
    std::iota(numbers.begin(), numbers.end(), 0);
    const auto gatherPart = [&](int p) {
        gather(parts[size_t(p)], bounds[size_t(p)], bounds[size_t(p) + 1], documents, cancelled);
    };
    if (pool && partCount > 1)
        QtConcurrent::blockingMap(pool, numbers, gatherPart);
    else
        std::for_each(numbers.begin(), numbers.end(), gatherPart);
    if (cancelled.load())
        return TrigramIndex{};

    // Merge the parts key by key; each part's list goes on where the one before ended.
    qsizetype bytes = 0;
    size_t slotTotal = 0;
    for (const Part& part : parts) {
        bytes += part.listBytes();
        slotTotal += part.lists.size();
    }
    index.m_postings.reserve(size_t(bytes));
    index.m_keys.reserve(slotTotal);
    std::vector<size_t> next(parts.size(), 0);
    while (true) {
        uint32_t key = trigramCount;
        for (size_t p = 0; p < parts.size(); ++p) {
            if (next[p] < parts[p].lists.size())
                key = std::min(key, parts[p].lists[next[p]].key);
        }
        if (key == trigramCount)
            break;
        index.m_keys.push_back(key);
        index.m_offsets.push_back(uint32_t(index.m_postings.size()));
        uint32_t documentsOfKey = 0;
        uint32_t lastDocument = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            if (next[p] >= parts[p].lists.size() || parts[p].lists[next[p]].key != key)
                continue;
            const Part::Slot& slot = parts[p].lists[next[p]++];
            bool first = true;
            parts[p].forEachRun(slot, [&](const uint8_t* run, uint32_t length) {
                if (first) {
                    // The part's first document is stored whole: store it as the step
                    // from the document before it.
                    first = false;
                    const uint8_t* at = run;
                    const uint32_t document = readVarint(at);
                    appendVarint(index.m_postings, document - lastDocument);
                    length -= uint32_t(at - run);
                    run = at;
                }
                index.m_postings.insert(index.m_postings.end(), run, run + length);
            });
            documentsOfKey += slot.count;
            lastDocument = slot.lastDocument;
        }
        index.m_counts.push_back(documentsOfKey);
    }
    index.m_offsets.push_back(uint32_t(index.m_postings.size()));
    index.m_keys.shrink_to_fit();
    index.m_counts.shrink_to_fit();
    index.m_offsets.shrink_to_fit();
    index.m_postings.shrink_to_fit();
    return index;
}

std::vector<uint32_t> TrigramIndex::candidates(QByteArrayView needle) const
{
    std::vector<uint32_t> keys;
    for (qsizetype at = 0; at + 3 <= needle.size(); ++at)
        keys.push_back(trigramAt(needle.data() + at));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<size_t> lists;
    for (const uint32_t key : keys) {
        const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        if (found == m_keys.end() || *found != key)
            return {};
        lists.push_back(size_t(found - m_keys.begin()));
    }
    if (lists.empty())
        return {};
    std::sort(lists.begin(), lists.end(), [this](size_t a, size_t b) { return m_counts[a] < m_counts[b]; });

    std::vector<uint32_t> result;
    result.reserve(m_counts[lists.front()]);
    {
        const uint8_t* at = m_postings.data() + m_offsets[lists.front()];
        const uint8_t* const end = m_postings.data() + m_offsets[lists.front() + 1];
        uint32_t document = 0;
        while (at < end) {
            document += readVarint(at);
            result.push_back(document);
        }
    }
    // Reading a document to check it costs about as much as stepping through a few
    // hundred entries of a list: narrow only while the list is worth it.
    constexpr size_t narrowingWorth = 128;
    for (size_t l = 1; l < lists.size() && !result.empty(); ++l) {
        if (m_counts[lists[l]] > narrowingWorth * result.size())
            break;
        const uint8_t* at = m_postings.data() + m_offsets[lists[l]];
        const uint8_t* const end = m_postings.data() + m_offsets[lists[l] + 1];
        size_t kept = 0;
        size_t r = 0;
        uint32_t document = 0;
        while (at < end && r < result.size()) {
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
    return qsizetype(m_keys.capacity() * sizeof(uint32_t) + m_counts.capacity() * sizeof(uint32_t)
                     + m_offsets.capacity() * sizeof(uint32_t) + m_postings.capacity());
}
