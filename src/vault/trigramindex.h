#pragma once

#include <QByteArrayView>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// An index of the three-byte sequences of a set of documents that start where a
// character starts in UTF-8 (at any byte but a continuation byte). Each document has a
// filter of its own: a field of bits in which each of its sequences sets the bit its
// hash picks. A needle of three or more bytes can only occur in a document whose filter
// has the bit of every such sequence of the needle set, so the documents worth reading
// for it are found without reading the others; a document that merely shares bits with
// the needle is read for nothing now and then.
//
// A filter is made in one pass over its document, as wide as the document could need,
// then folded in halves (the bits of the upper half put onto the lower one) as long as
// no more than a fifth of its bits would be set: a fifth of the documents that lack one
// of the needle's sequences pass for that sequence, fewer for each sequence more. The
// filters take about a byte for each distinct sequence of a document, and no document
// waits for another while they are made.
//
// Built once, then never changed: any number of threads may read it.
class TrigramIndex {
public:
    // The shortest needle the index narrows down.
    static constexpr qsizetype minimumNeedle = 3;
    // The most of a filter's bits that folding it leaves set.
    static constexpr double fullest = 0.2;

    // The bytes of field number field of document number i. A document holds the
    // sequences of each of its fields (none that reach from one field into the next).
    using Documents = std::function<QByteArrayView(qsizetype i, int field)>;

    TrigramIndex() = default;

    // The index of count documents of fieldsPerDocument fields each, built on threads of
    // pool while the calling thread waits, or on the calling thread alone when pool is
    // null. Gives an empty index when cancelled is set meanwhile.
    static TrigramIndex build(qsizetype count, int fieldsPerDocument, const Documents& documents, QThreadPool* pool,
                              const std::atomic<bool>& cancelled);

    // A needle's sequences as the index looks them up, made once for any number of
    // look-ups. A needle shorter than minimumNeedle has none and is in no document; one
    // whose bytes start no character (no text of a note) cannot be narrowed down.
    class Needle {
    public:
        explicit Needle(QByteArrayView needle);

    private:
        friend class TrigramIndex;
        std::vector<uint32_t> m_hashes;
        bool m_narrows = false;
        bool m_tooShort = false;
    };

    // Whether document may contain needle: true for every document that contains it,
    // and now and then for one that does not.
    bool mayHold(uint32_t document, const Needle& needle) const;
    // The documents from first to last (not included), ascending, that may contain
    // needle; candidates(needle) those of all documents.
    std::vector<uint32_t> candidates(const Needle& needle, uint32_t first, uint32_t last) const;
    std::vector<uint32_t> candidates(QByteArrayView needle) const
    {
        return candidates(Needle(needle), 0, uint32_t(m_documents));
    }

    qsizetype documentCount() const { return m_documents; }
    // The memory the index takes.
    qsizetype byteSize() const;

private:
    // Documents are kept in runs of this many consecutive ones, each run's filters one
    // after the other in one piece of memory, made on one thread.
    static constexpr qsizetype runDocuments = 32;
    // The fewest runs that the build gives each of its threads, when it has that many.
    static constexpr qsizetype runsPerThread = 8;
    // Each filter folded (or repeated) to this many bits, kept by bit for the whole run:
    // a needle looks at one word of a run for each of its sequences, where a look into
    // each filter was a look into memory of its own (on 10,000 notes, half a millisecond
    // for a needle that none holds). Only the documents that pass there have their
    // filters looked at.
    static constexpr uint32_t summaryBits = 1024;
    struct Run {
        std::vector<uint64_t> words;
        std::vector<uint32_t> starts; // where each document's filter starts, and the end
        // Bit k of column b: the summary of document k of the run has bit b set.
        std::array<uint32_t, summaryBits> columns{};
    };
    // Fills the columns of run from the summaries of its documents, in order.
    static void setColumns(Run& run, const std::vector<std::array<uint64_t, summaryBits / 64>>& summaries);
    // Document's filter: where it starts, and its width in words (0 when it holds no
    // sequence).
    std::pair<const uint64_t*, size_t> filterOf(uint32_t document) const;
    std::vector<Run> m_runs;
    qsizetype m_documents = 0;
};
