// Feeds arbitrary bytes, as a file, to the DOCX and XLSX readers of the conversion
// library through its C interface, and checks what the interface promises: either no
// result or a NUL-terminated text of well-formed UTF-8, at most 256 MiB long.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "mdfmt.h"

namespace {

void require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

bool wellFormedUtf8(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int length = 0;
        std::uint32_t value = 0;
        if (*p < 0x80) {
            ++p;
            continue;
        } else if ((*p & 0xE0) == 0xC0) {
            length = 2;
            value = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            length = 3;
            value = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            length = 4;
            value = *p & 0x07;
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// The input lives in an anonymous memory file, reached by its /proc path.
const std::string& inputPath()
{
    static const std::string path = [] {
        const int fd = memfd_create("officereaders-input", MFD_CLOEXEC);
        require(fd >= 0, "memfd_create works");
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void check(char* markdown)
{
    if (!markdown)
        return;
    require(std::strlen(markdown) <= (std::size_t(256) << 20), "converted text is at most 256 MiB");
    require(wellFormedUtf8(markdown), "converted text is well-formed UTF-8");
    mdfmt_free_string(markdown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = inputPath();
    const int fd = std::atoi(path.c_str() + std::strlen("/proc/self/fd/"));
    require(ftruncate(fd, 0) == 0, "the input file can be emptied");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        require(got > 0, "the input file can be written");
        written += static_cast<std::size_t>(got);
    }
    check(mdfmt_convert_docx_to_markdown(path.c_str()));
    check(mdfmt_convert_xlsx_to_markdown(path.c_str()));
    return 0;
}
