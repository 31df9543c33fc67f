/*
 * Reads a whole regular file into memory, up to maxSize bytes. The result is all or nothing: a
 * failure gives an empty optional, while an empty file gives an empty string.
 */
#include "inputfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdfmt {

std::optional<std::string> InputFile::read(const char* path)
{
    if (!path || !*path)
        return std::nullopt;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info { };
    std::optional<std::string> result;
    // Checks the open descriptor, not the path, so the answer concerns the very file being read.
    // Directories, FIFOs and devices are turned down here.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0
        && static_cast<std::uint64_t>(info.st_size) <= maxSize) {
        std::string content;
        content.reserve(static_cast<std::size_t>(info.st_size));
        char chunk[64 * 1024];
        bool ok = true;
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            if (got == 0)
                break;
            // The size from fstat is only a hint, as the file may grow during the read, so the
            // limit is enforced again per chunk.
            if (content.size() + static_cast<std::size_t>(got) > maxSize) {
                ok = false;
                break;
            }
            content.append(chunk, static_cast<std::size_t>(got));
        }
        if (ok)
            result = std::move(content);
    }
    ::close(fd);
    return result;
}

} // namespace mdfmt
