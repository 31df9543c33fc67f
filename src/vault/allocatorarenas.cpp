#include "allocatorarenas.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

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

void narrowHeaps()
{
#if defined(__GLIBC__)
    static std::once_flag narrowed;
    std::call_once(narrowed, [] {
        if (heapsWide.exchange(false))
            mallopt(M_TOP_PAD, narrowTopPad);
    });
#endif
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
    populatePages(from, to);
    populatedFrom = from;
    populatedTo = to;
}

} // namespace AllocatorArenas
