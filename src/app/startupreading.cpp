#include "startupreading.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <link.h>
#include <unistd.h>

namespace StartupReading {

namespace {

struct Range {
    uintptr_t begin;
    uintptr_t end;
};

// The parts of the program's and the Qt libraries' loaded segments that come from their
// files, in the order they were loaded (the program first). These stay mapped for as
// long as the process runs.
std::vector<Range> loadedCode()
{
    std::vector<Range> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* const name = info->dlpi_name;
            const bool program = !name || !*name;
            if (!program && !std::strstr(name, "/libQt6"))
                return 0;
            auto* const list = static_cast<std::vector<Range>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_R) || segment.p_filesz == 0)
                    continue;
                const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                list->push_back({begin, begin + segment.p_filesz});
            }
            return 0;
        },
        &ranges);
    return ranges;
}

} // namespace

void readLoadedCode()
{
    if (std::thread::hardware_concurrency() < 4)
        return;
    std::thread([ranges = loadedCode()] {
        const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
        for (const Range& range : ranges) {
            for (uintptr_t at = range.begin & ~(page - 1); at < range.end; at += page)
                (void)*reinterpret_cast<const volatile char*>(at < range.begin ? range.begin : at);
        }
    }).detach();
}

} // namespace StartupReading
