#pragma once

#include <cstddef>

// The C library's allocator gives threads that allocate at once arenas of their own, up
// to eight per core. An index build reads and folds notes on every core, and each arena
// keeps what its threads freed for itself, so that a process that opened a vault holds
// several megabytes of free memory spread over dozens of arenas. With too few arenas,
// though, the reading threads (several per core) queue for their locks: an open of 10,000
// notes spent a fifth of its processor time waiting with four arenas on eight cores.
// Called first thing in main(), before any thread starts, this keeps the process to two
// arenas per core (at least minimum, at most maximum).
//
// Blocks of mmapThreshold bytes and more get mappings of their own, given back whole
// when freed. The allocator would raise that threshold each time such a block is freed,
// after which the large lists of a rescan come from the arenas and leave them larger
// than before, in free pieces that smaller blocks cannot fill: a reload of 10,000 notes
// left about 6 MB behind that way. The threshold stays where it is.
//
// Until narrowHeaps(), the heap of an arena that a thread makes starts with topPad bytes
// of address space that may be written (pages are still taken only when written). A
// heap that has to be widened later changes the process's mappings each time, which
// every other thread that touches a fresh page meanwhile waits for: with the allocator's
// own 128 KB, the reading threads of a first index build widened their heaps thousands
// of times, and a first open of 10,000 notes took about a quarter longer. The allocator
// widens a thread's heap beyond that first room by what each allocation needs, a page
// or two at a time, so the room has to hold what a reading thread keeps of a large
// vault: with 4 MB, a first open of 25,000 real notes (53 MB) changed the mappings about
// 9,600 times, while every thread that made pages present ahead waited for each change,
// and took about half as long again as with 16 MB (about 3,400 changes), at the same
// peak memory (pages of the room are taken only when written). Reading threads share
// arenas (there are more of them than arenas): with 16 MB, a first open of 25,000
// multilingual notes (108 MB) still widened heaps page by page about 1,100 times, with
// 32 MB about 100, and the notes were published a few per cent sooner. Meanwhile an
// arena also keeps as much free at its top when it gives memory back; narrowHeaps()
// brings that back to the allocator's own 128 KB, while the heaps keep the room they
// were given (using it again costs nothing).
//
// A limit that the environment sets (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_,
// MALLOC_TOP_PAD_) is left as it is.
//
// A fresh process pays for every page of memory the first time it touches it, and on
// some virtual machines dearly (about 15 µs a page where a page fault leaves the guest).
// The start builds its window from the main thread's heap, about 3.5 MB touched page by
// page, and then paints it into a backing store of about 2.5 MB (900 by 700 pixels).
// prepareStartupHeap(), called in main() right after apply(), grows that heap by
// startupHeap bytes at once and has the kernel map all their pages (Linux 5.14 and
// later; elsewhere it only grows the heap), on a thread of its own. On some virtual
// machines a page that the kernel made present still costs about 5 µs the first time
// the program itself touches it (the host maps it then): that thread also reads one byte
// of each page, after which the main thread writes the page at full speed. Until
// startupDone() the heap keeps what is free at its top instead of giving it back at the
// first free() there, and blocks of up to startupHeap bytes come from it instead of
// mappings of their own; after it, the heap gives back and large blocks are mapped as
// before. Other threads' arenas are not touched. A limit that the environment sets for
// trimming or the mapping threshold leaves all this undone.
namespace AllocatorArenas {

constexpr int minimum = 4;
constexpr int maximum = 32;
constexpr int mmapThreshold = 128 * 1024;
constexpr int topPad = 32 * 1024 * 1024;
constexpr int narrowTopPad = 128 * 1024; // the allocator's own
constexpr std::size_t startupHeap = 7 * 1024 * 1024;
// The allocator's own default.
constexpr int trimThreshold = 128 * 1024;

// The number of arenas for a machine of cores cores.
int limitFor(unsigned cores);

void apply();

void prepareStartupHeap();
void startupDone();

// Gives the memory that the allocator holds freed back to the system (pages in the
// middle of its arenas as well). It takes a few milliseconds: not for the main thread.
void giveBackFreeMemory();

// The same on a thread of its own, at once; while one such thread is at work, a call
// does nothing. For a moment after which the memory freed is not needed again soon (the
// reading threads of an index build are done) and whose caller must not wait.
void giveBackFreeMemorySoon();

// Ends the wide heaps of apply() (see above) and the huge pages of populateAhead(), and
// gives back what those reach past each heap's top; called once the first index build
// of the process has read its notes. Whether this call did it (only the first does).
bool narrowHeaps();

// The first call: narrowHeaps() on a thread of its own (and giveBackFreeMemory() there
// when the heaps were narrowed before); every later call: giveBackFreeMemorySoon().
// Narrowing changes the mappings of every reading thread's heap, which took 8-11 ms
// after the reading of 25,000 notes: the notes are published meanwhile instead of after.
void narrowHeapsSoon();

// Reads one byte of each page of the block (the value is not used), which may belong
// to other threads that write it meanwhile: on some virtual machines the first touch of
// a page from the program costs far more than the next ones (see above).
void readEachPage(const void* begin, size_t bytes);

// Makes the whole pages of the block present at once, without changing what it holds:
// a large list about to be filled takes one call where it would otherwise fault on each
// page (see populateAhead).
void populate(const void* begin, size_t bytes);

// Sizes the list (a QList or std::vector) to count elements, its storage made present
// before they are made.
template <typename List>
void resizePresent(List& list, size_t count)
{
    list.reserve(decltype(list.size())(count));
    populate(list.data(), count * sizeof(*list.data()));
    list.resize(decltype(list.size())(count));
}

// While the heaps are wide (see narrowHeaps()), makes the pages from end on, ahead bytes
// of them, present at once, as far as they belong to the process and may be written;
// the contents of none change. A thread that
// fills fresh memory block after block (a reader folding note after note) takes one
// call for many pages where it would otherwise fault on each: on some virtual machines a
// fault costs as much as twenty pages made present together. Each thread remembers how
// far it went, so that a block below that mark costs nothing.
//
// On such machines the program's first touch of each small page costs about as much
// again, even of a page made present; a huge page (2 MB) is touched once. So a 2 MB
// range of a thread's heap that these pages reach into takes huge pages when the heap's
// share of the writes still expected (expectWrites(), shared by the number of threads
// that fill each heap) fills it to its end: a huge page is resident whole, and one that
// the writes do not fill would raise the peak memory. Such a range is not made present
// here but by the first write into it: clearing a huge page there took several
// milliseconds while holding the process's table of mappings, and every thread that
// changed a mapping meanwhile (a heap growing, a block mapped or given back) waited,
// and all the threads that made pages present waited behind it. narrowHeaps() withdraws this and
// gives back what a range reaches past the heap's top when fewer writes came than
// expected. The main thread's heap and blocks mapped on their own are left as they are.
void populateAhead(const void* end, size_t ahead);

// How many bytes of fresh memory the threads that call populateAhead() are still
// expected to write, together; 0 (the start) for none.
void expectWrites(size_t bytes);

// While the heaps are wide (see narrowHeaps()), has the heap of the calling thread's
// arena take huge pages in each 2 MB range it has yet to write: for a thread that
// writes much of what lives on without knowing how much is to come (a folder lister
// makes every note's paths). The ranges it has written into keep their small pages
// (populateAhead() still makes them present there): folding those into a huge page at
// once cleared and copied 2 MB while the process's table of mappings was held, and
// waited for every core, several milliseconds a heap on a busy machine, which a small
// vault never writes enough to win back. narrowHeaps() withdraws this and gives back
// what the huge pages reach past the heap's top, as it does for populateAhead(). A heap
// that a thread filled through populateAhead() before is left as it is.
void takeHugePagesForThisHeap();

} // namespace AllocatorArenas
