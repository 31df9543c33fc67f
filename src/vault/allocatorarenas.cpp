#include "allocatorarenas.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace AllocatorArenas {

int limitFor(unsigned cores)
{
    return std::clamp(int(std::min(cores, 1024u)) * 2, minimum, maximum);
}

namespace {

// Whether the heaps start wide (see narrowHeaps()).
std::atomic<bool> heapsWide = false;

} // namespace

void apply()
{
#if defined(__GLIBC__)
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, limitFor(std::thread::hardware_concurrency()));
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    if (!std::getenv("MALLOC_TOP_PAD_") && mallopt(M_TOP_PAD, topPad) == 1)
        heapsWide.store(true);
#endif
}

namespace {

#if defined(__GLIBC__)
bool environmentSetsTrimming()
{
    return std::getenv("MALLOC_TRIM_THRESHOLD_") || std::getenv("MALLOC_TOP_PAD_")
        || std::getenv("MALLOC_MMAP_THRESHOLD_");
}
#endif

} // namespace

namespace {

// The startup heap's pages are read on a thread of their own (see prepareStartupHeap());
// memory that the heap gives back to the system cannot be read any more. Until that
// thread is done, the heap gives nothing back by itself (no trim threshold) and whoever
// gives memory back stops it first; the thread reads only while it holds the lock.
struct StartupHeap {
    std::mutex mutex;
    bool reading = false; // the thread may still read
    bool startupDone = false;
};

StartupHeap& startupHeapState()
{
    static StartupHeap state;
    return state;
}

#if defined(__GLIBC__)
// The trim threshold of the moment, under the state's lock.
void applyTrimThreshold(const StartupHeap& state)
{
    if (state.reading)
        mallopt(M_TRIM_THRESHOLD, -1);
    else
        mallopt(M_TRIM_THRESHOLD, state.startupDone ? trimThreshold : 2 * int(startupHeap));
}
#endif

// Ends the reading of the startup heap's pages: no read happens after this returns.
void stopReadingStartupHeap()
{
    StartupHeap& state = startupHeapState();
    const std::lock_guard lock(state.mutex);
    state.reading = false;
}

} // namespace

void prepareStartupHeap()
{
#if defined(__GLIBC__) && defined(__linux__)
    if (environmentSetsTrimming())
        return;
    StartupHeap& state = startupHeapState();
    {
        const std::lock_guard lock(state.mutex);
        state.reading = true;
        applyTrimThreshold(state);
    }
    // One block as large as the whole reserve, from the heap rather than a mapping of
    // its own: the heap grows by that much at once. Freed, it stays at the heap's top.
    const long page = sysconf(_SC_PAGESIZE);
    mallopt(M_MMAP_THRESHOLD, int(startupHeap) + int(page));
    char* const block = static_cast<char*>(std::malloc(startupHeap));
    // Until the start is done, large blocks come from the reserve too: the first
    // window's backing store is one.
    mallopt(M_MMAP_THRESHOLD, int(startupHeap));
    if (!block) {
        const std::lock_guard lock(state.mutex);
        state.reading = false;
        applyTrimThreshold(state);
        return;
    }
    const auto begin = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    // The pages are made present on a thread of their own while the start goes on, a
    // few hundred kilobytes at a time, and each is then read once (see the header):
    // neither changes what they hold. The heap gives nothing back until the thread is
    // done, nor what it keeps at its top until startupDone().
    std::thread([begin, &state] {
        constexpr size_t chunk = 256 * 1024;
        for (size_t done = 0; done < startupHeap; done += chunk) {
            const std::lock_guard lock(state.mutex);
            if (!state.reading)
                break;
            const auto from = reinterpret_cast<const char*>(begin + done);
            const size_t bytes = std::min(chunk, startupHeap - done);
            populate(from, bytes);
            readEachPage(from, bytes);
        }
        const std::lock_guard lock(state.mutex);
        state.reading = false;
        applyTrimThreshold(state);
    }).detach();
#endif
}

void startupDone()
{
#if defined(__GLIBC__)
    if (!environmentSetsTrimming()) {
        StartupHeap& state = startupHeapState();
        const std::lock_guard lock(state.mutex);
        state.reading = false;
        state.startupDone = true;
        applyTrimThreshold(state);
        mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    }
#endif
}

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    stopReadingStartupHeap();
    malloc_trim(0);
#endif
}

void giveBackFreeMemorySoon()
{
#if defined(__GLIBC__)
    static std::atomic<bool> running = false;
    if (running.exchange(true))
        return;
    std::thread([] {
        giveBackFreeMemory();
        running.store(false);
    }).detach();
#endif
}

namespace {

// What the threads that fill fresh memory (see populateAhead()) are still expected to
// write, together.
std::atomic<int64_t> expectedWrites = 0;

// The C library reserves the heap of a thread's arena as one mapping of this size at an
// address that is a multiple of it (twice the largest mapping threshold: 64 MB with
// 64-bit pointers); what the heap does not use yet may not be accessed.
constexpr uintptr_t threadHeapSize = uintptr_t(2) * 4 * 1024 * 1024 * sizeof(long);
constexpr uintptr_t hugePageSize = 2 * 1024 * 1024;

// Freeing a block at least this large from a thread's arena has the allocator give back
// what lies free past the top of its heap beyond the top pad of the moment. Below the
// mapping threshold, so that it comes from the arena.
constexpr size_t trimBlockBytes = 64 * 1024;
static_assert(trimBlockBytes < size_t(mmapThreshold));

// A stretch of memory that threads filled through populateAhead().
struct FilledHeap {
    uintptr_t start = 0; // a multiple of threadHeapSize
    bool threadHeap = false; // the heap of a thread's arena; else nothing is done with it
    int threads = 0; // that fill it now
    uintptr_t decidedTo = 0; // whether to take huge pages is decided for the ranges below
    bool advised = false; // some of its ranges take huge pages
    void* trimBlock = nullptr; // of its arena: freed by narrowHeaps()
    uint32_t hugeRanges = 0; // bit r: the heap's 2 MB range number r takes huge pages
};

// Every range of a heap.
constexpr uint32_t allRanges = ~uint32_t(0);
static_assert(threadHeapSize / hugePageSize <= 32);

struct FilledHeaps {
    std::mutex mutex;
    std::vector<FilledHeap> heaps;
    int threads = 0; // that fill any of the heaps
    bool closed = false; // narrowHeaps() was called: no more huge pages
};

FilledHeaps& filledHeaps()
{
    static FilledHeaps heaps;
    return heaps;
}

#if defined(__linux__)
// Whether the range from start is laid out as the heap of a thread's arena: private,
// anonymous memory from start, readable and writable up to some point and inaccessible
// from there to the end of the range, in one or two mappings that begin and end with the
// range. Not the main thread's heap, a file, thread stacks beside other memory or a gap.
bool isThreadHeap(uintptr_t start, uintptr_t size)
{
    FILE* const maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    const uintptr_t end = start + size;
    uintptr_t covered = start; // laid out as a heap up to here
    int mappings = 0;
    bool heap = true;
    char line[512];
    while (heap && covered < end && std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[5] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 1;
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu%n", &from, &to, permissions, &offset, device, &inode, &consumed)
            < 6)
            continue;
        if (to <= start || from >= end)
            continue;
        const char* rest = line + consumed;
        while (*rest == ' ' || *rest == '\t')
            ++rest;
        const bool anonymous = inode == 0 && (*rest == '\n' || *rest == '\0');
        const char* const expected = mappings == 0 ? "rw-p" : "---p";
        heap = anonymous && ++mappings <= 2 && std::strcmp(permissions, expected) == 0 && from == covered && to <= end;
        covered = to;
    }
    std::fclose(maps);
    return heap && covered == end;
}
#endif

// Gives back the whole pages of a block that is never written: they may have been made
// present ahead of other blocks.
void dropPages(void* block, size_t bytes)
{
#if defined(__linux__)
    const auto at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (at + page - 1) & ~(page - 1);
    const uintptr_t to = (at + bytes) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)block;
    (void)bytes;
#endif
}

// Decides, for each 2 MB range of a thread's heap that this thread's next pages (up to
// to) reach into, whether it takes huge pages: only when the heap's share of the writes
// still expected reaches a quarter of the way into the range from at (see
// populateAhead()). The estimate errs low (notes the walk has yet to meet count for
// nothing): asked to fill the whole range, most readers of a vault of 6,000 notes wrote
// their second range in small pages too, a page fault for each, while a range taken
// that far in is mostly filled in the end (the peak memory of vaults of 2,000 to 6,000
// notes did not move). Gives the heap's ranges that take huge pages (bit r for the
// range r * 2 MB from its start).
uint32_t adviseHugePagesAhead(uintptr_t at, uintptr_t to)
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t start = at & ~(threadHeapSize - 1);
    thread_local uintptr_t threadsHeap = 0; // the heap this thread counts as filling
    FilledHeaps& all = filledHeaps();
    std::unique_lock lock(all.mutex);
    const auto find = [&all](uintptr_t heapStart) {
        return std::find_if(all.heaps.begin(), all.heaps.end(),
                            [heapStart](const FilledHeap& heap) { return heap.start == heapStart; });
    };
    if (all.closed)
        return 0;
    auto heap = find(start);
    if (heap == all.heaps.end()) {
        // Looked at once, whatever it is (a block mapped on its own lies elsewhere).
        lock.unlock();
        const bool threadHeap = isThreadHeap(start, threadHeapSize);
        // From this thread's arena, the one whose heap this is (a thread keeps its arena).
        void* trimBlock = threadHeap ? std::malloc(trimBlockBytes) : nullptr;
        lock.lock();
        heap = find(start);
        if (all.closed || heap != all.heaps.end()) {
            lock.unlock();
            std::free(trimBlock);
            return 0;
        }
        // The range that the pages written so far lie in is not one for huge pages.
        const uintptr_t firstRange = (at + hugePageSize - 1) & ~(hugePageSize - 1);
        all.heaps.push_back(FilledHeap{start, threadHeap, 0, firstRange, false, trimBlock, 0});
        heap = all.heaps.end() - 1;
    }
    if (!heap->threadHeap)
        return 0;
    if (threadsHeap != start) {
        if (const auto left = find(threadsHeap); left != all.heaps.end()) {
            --left->threads;
            --all.threads;
        }
        threadsHeap = start;
        ++heap->threads;
        ++all.threads;
    }
    const uintptr_t heapEnd = start + threadHeapSize;
    while (heap->decidedTo < to && heap->decidedTo + hugePageSize <= heapEnd) {
        const uintptr_t range = heap->decidedTo;
        heap->decidedTo += hugePageSize;
        const int64_t expected =
            expectedWrites.load(std::memory_order_relaxed) * heap->threads / std::max(all.threads, 1);
        if (range < at || int64_t(range + hugePageSize / 4 - at) > expected)
            continue;
        ::madvise(reinterpret_cast<void*>(range), hugePageSize, MADV_HUGEPAGE);
        heap->advised = true;
        heap->hugeRanges |= uint32_t(1) << ((range - start) / hugePageSize);
    }
    return heap->hugeRanges;
#else
    (void)at;
    (void)to;
    return 0;
#endif
}

} // namespace

void takeHugePagesForThisHeap()
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!heapsWide.load(std::memory_order_relaxed))
        return;
    // The heap of the arena that this thread allocates from, and about where it has
    // been written up to: a fresh block comes from the top of the heap unless a freed
    // one fits.
    void* const probe = std::malloc(1);
    const auto at = reinterpret_cast<uintptr_t>(probe);
    const uintptr_t start = at & ~(threadHeapSize - 1);
    std::free(probe);
    FilledHeaps& all = filledHeaps();
    const auto known = [&all, start] {
        return all.closed || std::any_of(all.heaps.begin(), all.heaps.end(), [start](const FilledHeap& heap) {
                   return heap.start == start;
               });
    };
    {
        const std::lock_guard lock(all.mutex);
        if (known())
            return;
    }
    if (!isThreadHeap(start, threadHeapSize))
        return;
    // From this thread's arena, the one whose heap this is.
    void* const trimBlock = std::malloc(trimBlockBytes);
    {
        const std::lock_guard lock(all.mutex);
        if (!known()) {
            // The whole heap, also the part it has yet to grow into. A range that holds
            // pages already (the arena's own, the blocks written so far) keeps them
            // small: the system takes a huge page only where a range has none yet.
            ::madvise(reinterpret_cast<void*>(start), threadHeapSize, MADV_HUGEPAGE);
            // Every range decided: a thread that fills the heap through populateAhead()
            // too finds nothing left to decide, and has small pages made present ahead of
            // it only in the ranges written so far.
            uintptr_t written = at;
            const uintptr_t trimBlockEnd = reinterpret_cast<uintptr_t>(trimBlock) + trimBlockBytes;
            if (trimBlock && trimBlockEnd > start && trimBlockEnd <= start + threadHeapSize)
                written = std::max(written, trimBlockEnd);
            const auto writtenRanges = uint32_t((written - start) / hugePageSize) + 1;
            const uint32_t hugeRanges = writtenRanges >= 32 ? 0 : allRanges << writtenRanges;
            all.heaps.push_back(FilledHeap{start, true, 0, start + threadHeapSize, true, trimBlock, hugeRanges});
            return;
        }
    }
    std::free(trimBlock);
#endif
}

void expectWrites(size_t bytes)
{
    expectedWrites.store(int64_t(std::min(bytes, size_t(INT64_MAX))), std::memory_order_relaxed);
}

bool narrowHeaps()
{
    bool now = false;
#if defined(__GLIBC__)
    static std::once_flag narrowed;
    std::call_once(narrowed, [&now] {
        now = true;
        const bool wasWide = heapsWide.exchange(false);
        // No top pad while the trim blocks below are freed: all that lies free past the
        // heaps' tops goes, the pages made present ahead of the readers' last blocks too.
        if (wasWide)
            mallopt(M_TOP_PAD, 0);
        expectedWrites.store(0);
        FilledHeaps& all = filledHeaps();
        std::vector<void*> trimBlocks;
        {
            const std::lock_guard lock(all.mutex);
            all.closed = true;
            for (const FilledHeap& heap : all.heaps) {
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
                // What the heap holds later is not written as densely: no more huge pages.
                if (heap.advised)
                    ::madvise(reinterpret_cast<void*>(heap.start), threadHeapSize, MADV_NOHUGEPAGE);
#endif
                if (heap.trimBlock)
                    trimBlocks.push_back(heap.trimBlock);
            }
            all.heaps = {};
        }
        // A huge page is resident whole, also where it reaches past the heap's top when
        // fewer notes came than expected: freeing a large block of the heap's arena, with
        // no top pad, has the allocator give back what lies past the top
        // (until now the blocks kept the heaps from going away). Pages of theirs made
        // present ahead of other blocks go back first: a block freed is written only at
        // its start.
        for (void* const block : trimBlocks) {
            dropPages(block, trimBlockBytes);
            std::free(block);
        }
        if (wasWide)
            mallopt(M_TOP_PAD, narrowTopPad);
    });
#endif
    return now;
}

void narrowHeapsSoon()
{
    static std::atomic<bool> started = false;
    if (started.exchange(true)) {
        giveBackFreeMemorySoon();
        return;
    }
    std::thread([] {
        if (!narrowHeaps())
            giveBackFreeMemory();
    }).detach();
}

namespace {

uintptr_t pageSize()
{
    static const uintptr_t size = uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whole pages from from to to; stops at the first page that is not there or may not be
// written, and what came before it stays present.
void populatePages(uintptr_t from, uintptr_t to)
{
#if defined(__linux__)
#if defined(MADV_POPULATE_WRITE)
    constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int populateWrite = 23; // Linux 5.14; older kernels refuse it and nothing happens.
#endif
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, populateWrite);
#else
    (void)from;
    (void)to;
#endif
}

} // namespace

void readEachPage(const void* begin, size_t bytes)
{
    const auto at = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t end = at + bytes;
    // One byte of each page, read as an atomic load: another thread may be writing the
    // block meanwhile, and the value read is not used.
    for (uintptr_t page = at & ~(pageSize() - 1); page < end; page += pageSize())
        (void)__atomic_load_n(reinterpret_cast<const char*>(std::max(page, at)), __ATOMIC_RELAXED);
}

void populate(const void* begin, size_t bytes)
{
    const auto at = reinterpret_cast<uintptr_t>(begin);
    populatePages((at + pageSize() - 1) & ~(pageSize() - 1), (at + bytes) & ~(pageSize() - 1));
}

void populateAhead(const void* end, size_t ahead)
{
    // A narrow heap ends soon after its top, and gives back what lies free there at
    // once: the pages made present would mostly be refused or given back again.
    if (!heapsWide.load(std::memory_order_relaxed))
        return;
    thread_local uintptr_t populatedFrom = 0;
    thread_local uintptr_t populatedTo = 0;
    const auto at = reinterpret_cast<uintptr_t>(end);
    if (at >= populatedFrom && at + ahead / 2 <= populatedTo)
        return;
    const uintptr_t from = (at + pageSize() - 1) & ~(pageSize() - 1);
    const uintptr_t to = (at + ahead) & ~(pageSize() - 1);
    const uint32_t hugeRanges = adviseHugePagesAhead(at, to);
    // A range of huge pages is left to the first write to take: making a huge page
    // present clears 2 MB while holding the process's table of mappings, and every
    // thread that changes a mapping meanwhile (a heap that grows, a block mapped or
    // given back) waits for it, and the threads behind that one with it, several
    // milliseconds a time on some virtual machines. The write that takes it holds only
    // its own mapping. Small pages are still made present many at a time.
    const uintptr_t heapStart = at & ~(threadHeapSize - 1);
    for (uintptr_t piece = from; piece < to;) {
        const uintptr_t rangeEnd = std::min(to, (piece & ~(hugePageSize - 1)) + hugePageSize);
        const uintptr_t range = (piece - heapStart) / hugePageSize;
        if (range >= 32 || !(hugeRanges & (uint32_t(1) << range)))
            populatePages(piece, rangeEnd);
        piece = rangeEnd;
    }
    populatedFrom = from;
    populatedTo = to;
}

} // namespace AllocatorArenas
