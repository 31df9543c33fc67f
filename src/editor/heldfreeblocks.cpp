#include "heldfreeblocks.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Gives the whole pages of a block held back to the system: what it holds is nobody's
// while it is held, and the library writes only its edges when it takes it back.
void givePagesBack(void* block, std::size_t size)
{
#if defined(__linux__)
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace

HeldFreeBlocks::HeldFreeBlocks(std::size_t smallest)
{
#if defined(__GLIBC__)
    // The largest first: the heap's free bytes bound it, and all that is taken. A block
    // that did not come from what lay free (the library mapped it afresh, or grew the
    // heap for it) is given back at once, and the next size tried is half as large, down
    // to `smallest`; a size that came from the free blocks is tried again, as more of
    // them may hold it.
    const struct mallinfo2 start = mallinfo2();
    std::size_t size = std::size_t(1) << 30;
    while (size > start.fordblks && size >= smallest)
        size /= 2;
    while (size >= smallest) {
        if (m_bytes + size > start.fordblks) {
            size /= 2;
            continue;
        }
        const struct mallinfo2 before = mallinfo2();
        void* block = std::malloc(size);
        const struct mallinfo2 after = mallinfo2();
        if (block && after.hblks == before.hblks && after.arena <= before.arena) {
            givePagesBack(block, size);
            m_blocks.push_back(block);
            m_bytes += size;
            continue;
        }
        std::free(block);
        size /= 2;
    }
#else
    (void)smallest;
#endif
}

HeldFreeBlocks::~HeldFreeBlocks()
{
    for (void* block : m_blocks)
        std::free(block);
}
