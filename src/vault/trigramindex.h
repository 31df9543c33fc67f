#pragma once

#include <QByteArrayView>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/uninitialisedallocator.h"

// An index of the three-byte sequences of a set of documents that start where a
// character starts in UTF-8 (at any byte but a continuation byte): for each sequence,
// the ascending list of the documents that hold it, stored as variable-length
// differences, or as one bit per document where that is smaller (the sequences most
// documents hold). A needle of three or more bytes can only occur in a document that
// holds every such sequence of the needle, so the documents worth reading for it are
// found without reading the others.
//
// Built once, then never changed: any number of threads may read it.
class TrigramIndex {
public:
    // The shortest needle the index narrows down.
    static constexpr qsizetype minimumNeedle = 3;

    // The bytes of field number field of document number i. A document holds the
    // sequences of each of its fields (none that reach from one field into the next).
    using Documents = std::function<QByteArrayView(qsizetype i, int field)>;

    TrigramIndex() = default;

    // The index of count documents of fieldsPerDocument fields each, built on threads of
    // pool while the calling thread waits, or on the calling thread alone when pool is
    // null. Gives an empty index when cancelled is set meanwhile.
    static TrigramIndex build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                              const std::atomic<bool>& cancelled);

    // The documents, ascending, that may contain needle (at least minimumNeedle bytes):
    // every document that contains it, and possibly a few more that hold its sequences
    // apart. When it is cheaper to read a few more documents than to narrow further,
    // the list stops being narrowed.
    std::vector<uint32_t> candidates(QByteArrayView needle) const;

    qsizetype documentCount() const { return m_documents; }
    // The memory the index takes.
    qsizetype byteSize() const;

    // The length of a list written as one bit per document.
    static constexpr uint32_t bitmapBytes(uint32_t documentCount) { return (documentCount + 7) / 8; }

private:
    // The list of key: its start, end and number of documents; nothing when no document
    // holds key.
    struct List {
        const uint8_t* begin;
        const uint8_t* end;
        uint32_t count;
        bool dense; // one bit per document from begin
    };
    std::optional<List> listOf(uint32_t key) const;

    std::vector<uint32_t> m_keys; // ascending
    std::vector<uint32_t> m_counts; // documents per key
    std::vector<uint32_t> m_offsets; // start of each key's list in m_postings, and the end
    // Sized once, zero as taken: the second round of a build writes the lists on several
    // threads, and takes their pages as it writes them.
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> m_postings;
    qsizetype m_documents = 0;
};
