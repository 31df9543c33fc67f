#include "allocatorarenas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

void apply()
{
#if defined(__GLIBC__)
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, limitFor(std::thread::hardware_concurrency()));
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, mmapThreshold);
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
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    if (!block)
        return;
#if defined(MADV_POPULATE_WRITE)
    constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int populateWrite = 23; // Linux 5.14; older kernels refuse it and nothing happens.
#endif
    const auto pageMask = ~(std::uintptr_t(page) - 1);
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + std::uintptr_t(page) - 1) & pageMask;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + startupHeap) & pageMask;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, populateWrite);
    std::free(block);
#endif
}

void startupDone()
{
#if defined(__GLIBC__)
    if (!environmentSetsTrimming())
        mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace AllocatorArenas
