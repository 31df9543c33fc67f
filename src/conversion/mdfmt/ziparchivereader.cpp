#include "ziparchivereader.h"

#include "ziplibrary.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace mdfmt {

namespace {

std::uint32_t read32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint64_t read64(std::string_view bytes, std::size_t at)
{
    return (static_cast<std::uint64_t>(read32(bytes, at + 4)) << 32) | read32(bytes, at);
}

std::uint16_t read16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

constexpr std::size_t endRecordSize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndRecordSize = 56;
constexpr std::size_t maxCommentSize = 0xFFFF;

} // namespace

bool ZipArchiveReader::claimsTooManyEntries(std::string_view bytes, std::uint64_t maxEntries)
{
    if (bytes.size() < endRecordSize)
        return false;
    // Every end record candidate in the archive's tail, as a reader searching from the
    // end would consider it.
    const std::size_t lowest =
        bytes.size() > endRecordSize + maxCommentSize ? bytes.size() - endRecordSize - maxCommentSize : 0;
    for (std::size_t at = bytes.size() - endRecordSize + 1; at-- > lowest;) {
        if (read32(bytes, at) != 0x06054b50)
            continue;
        if (read16(bytes, at + 8) > maxEntries || read16(bytes, at + 10) > maxEntries)
            return true;
        if (at < zip64LocatorSize || read32(bytes, at - zip64LocatorSize) != 0x07064b50)
            continue;
        const std::uint64_t recordOffset = read64(bytes, at - zip64LocatorSize + 8);
        if (bytes.size() >= zip64EndRecordSize && recordOffset <= bytes.size() - zip64EndRecordSize
            && read32(bytes, recordOffset) == 0x06064b50) {
            if (read64(bytes, recordOffset + 24) > maxEntries || read64(bytes, recordOffset + 32) > maxEntries)
                return true;
        }
        // A reader may also look for the zip64 end record just before the locator.
        const std::size_t before = at - zip64LocatorSize;
        if (before >= zip64EndRecordSize && read32(bytes, before - zip64EndRecordSize) == 0x06064b50) {
            const std::size_t record = before - zip64EndRecordSize;
            if (read64(bytes, record + 24) > maxEntries || read64(bytes, record + 32) > maxEntries)
                return true;
        }
    }
    return false;
}

ZipArchiveReader::ZipArchiveReader(std::string bytes, const Limits& limits)
    : m_bytes(std::move(bytes))
    , m_limits(limits)
{
}

ZipArchiveReader::~ZipArchiveReader()
{
    // An archive was opened, so the library was.
    if (m_archive)
        ZipLibrary::get()->discard(m_archive);
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::open(std::string bytes, const Limits& limits)
{
    if (bytes.size() < endRecordSize || claimsTooManyEntries(bytes, limits.maxEntries))
        return nullptr;
    const ZipLibrary* lib = ZipLibrary::get();
    if (!lib)
        return nullptr;
    std::unique_ptr<ZipArchiveReader> reader(new ZipArchiveReader(std::move(bytes), limits));

    zip_error_t error;
    lib->error_init(&error);
    zip_source_t* source = lib->source_buffer_create(reader->m_bytes.data(), reader->m_bytes.size(), 0, &error);
    if (!source) {
        lib->error_fini(&error);
        return nullptr;
    }
    // Without libzip's strict consistency check: it refuses archives whose local headers
    // differ from the central directory in ways every other reader accepts (an extra
    // field only the local header carries, a later version asked for there, another time). The
    // directory alone says what is read; its counts and sizes are checked below, and
    // duplicate names, which the strict check also caught, are refused here.
    reader->m_archive = lib->open_from_source(source, ZIP_RDONLY, &error);
    lib->error_fini(&error);
    if (!reader->m_archive) {
        lib->source_free(source);
        return nullptr;
    }

    const zip_int64_t count = lib->get_num_entries(reader->m_archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
        return nullptr;
    std::uint64_t declaredTotal = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        lib->stat_init(&stat);
        if (lib->stat_index(reader->m_archive, index, 0, &stat) != 0)
            return nullptr;
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return nullptr;
        declaredTotal += std::min<std::uint64_t>(stat.size, limits.maxTotalSize + 1);
        if (declaredTotal > limits.maxTotalSize)
            return nullptr;
        // Two entries of one name (in any case, as names are looked up) would leave open
        // which of them a part is read from.
        if (!reader->m_index.emplace(lowerAscii(stat.name), index).second)
            return nullptr;
    }
    return reader;
}

bool ZipArchiveReader::contains(std::string_view name) const
{
    return m_index.count(lowerAscii(name)) != 0;
}

std::optional<std::string> ZipArchiveReader::read(std::string_view name)
{
    const auto found = m_index.find(lowerAscii(name));
    if (found == m_index.end())
        return std::nullopt;
    const auto fail = [this]() -> std::optional<std::string> {
        m_failed = true;
        return std::nullopt;
    };

    // The archive was opened, so the library was.
    const ZipLibrary* lib = ZipLibrary::get();
    zip_stat_t stat;
    lib->stat_init(&stat);
    if (lib->stat_index(m_archive, found->second, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return fail();
    const std::uint64_t budget = std::min(m_limits.maxEntrySize, m_limits.maxTotalSize - m_totalRead);
    if (stat.size > budget)
        return fail();

    zip_file_t* file = lib->fopen_index(m_archive, found->second, 0);
    if (!file)
        return fail();
    std::string content;
    // The declared size is within the limits here, so reserving it is bounded even when
    // the header lies.
    content.reserve(static_cast<std::size_t>(stat.size));
    char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = lib->fread(file, chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // More than declared is as bad as more than allowed: stop before keeping it.
        if (content.size() + static_cast<std::uint64_t>(got) > stat.size) {
            ok = false;
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    lib->fclose(file);
    if (!ok || content.size() != stat.size)
        return fail();
    m_totalRead += content.size();
    return content;
}

} // namespace mdfmt
