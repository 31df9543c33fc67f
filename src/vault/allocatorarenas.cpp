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

void prepareStartupHeap()
{
#if defined(__GLIBC__) && defined(__linux__)
    if (environmentSetsTrimming())
        return;
    mallopt(M_TRIM_THRESHOLD, 2 * int(startupHeap));
    // One block as large as the whole reserve, from the heap rather than a mapping of
    // its own: the heap grows by that much at once. Freed, it stays at the heap's top.
    const long page = sysconf(_SC_PAGESIZE);
    mallopt(M_MMAP_THRESHOLD, int(startupHeap) + int(page));
    char* const block = static_cast<char*>(std::malloc(startupHeap));
    // Until the start is done, large blocks come from the reserve too: the first
    // window's backing store is one.
    mallopt(M_MMAP_THRESHOLD, int(startupHeap));
    if (!block)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    // The pages are made present on a thread of their own while the start goes on:
    // making them present changes nothing they hold, and the heap gives nothing back
    // until startupDone().
    std::thread([begin] { populate(reinterpret_cast<const void*>(begin), startupHeap); }).detach();
#endif
}

void startupDone()
{
#if defined(__GLIBC__)
    if (!environmentSetsTrimming()) {
        mallopt(M_TRIM_THRESHOLD, trimThreshold);
        mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    }
#endif
}

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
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
