#pragma once

#include <cstddef>
#include <vector>

// The C library's large free blocks on the main heap, taken (not touched) while the
// editor's text grows by megabytes, and given back when it is done.
//
// QTextDocument keeps its text in one buffer that grows by reallocation as pieces of a
// long note or a long paste are appended. While the heap holds a free block large enough,
// the library serves each growth from the heap, and once nothing lies free after the
// buffer it moves it by copying: after a long note was closed, its blocks' memory lay
// free on the heap, and the copy of a 128 MB buffer into pages given back meanwhile held
// the window for 170-190 ms. With the large free blocks taken, a growth past them gets a
// mapping of its own, which later growths move without copying (the largest copy is then
// of a buffer below `smallest`). The blocks taken cost no memory: their pages are given
// back to the system while they are held (about 10 ms for 140 MB that were present), so
// the memory taken elsewhere meanwhile is not on top of them.
class HeldFreeBlocks {
public:
    // Takes every free block of the calling thread's heap of `smallest` bytes or more.
    explicit HeldFreeBlocks(std::size_t smallest = std::size_t(8) << 20);
    ~HeldFreeBlocks();
    HeldFreeBlocks(const HeldFreeBlocks&) = delete;
    HeldFreeBlocks& operator=(const HeldFreeBlocks&) = delete;

    std::size_t bytes() const { return m_bytes; }

private:
    std::vector<void*> m_blocks;
    std::size_t m_bytes = 0;
};
