#include "allocatorarenas.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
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

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace AllocatorArenas
