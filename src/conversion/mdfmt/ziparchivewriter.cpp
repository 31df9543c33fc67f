/*
 * Packs the collected name and content pairs into a deflated zip archive held in a memory buffer,
 * and returns its bytes. The entries only pile up until finish() hands them all to libzip, closes
 * the archive and reads the buffer back. Since finish() leaves the entries alone, it can be called
 * again and builds a new archive each time. Every failure is logged and gives no value, so a
 * partial archive never reaches the caller.
 */
#include "ziparchivewriter.h"

#include "mdfmtlog.h"

#include "ziplibrary.h"

#include <zip.h>

namespace mdfmt {

void ZipArchiveWriter::add(std::string name, std::string content)
{
    // Nothing is checked here: an entry libzip refuses makes finish() fail.
    m_entries.emplace_back(std::move(name), std::move(content));
}

std::optional<std::string> ZipArchiveWriter::finish() const
{
    const ZipLibrary* lib = ZipLibrary::get();
    if (!lib)
        return std::nullopt;
    zip_error_t error;
    lib->error_init(&error);
    zip_source_t* target = lib->source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        qCWarning(lcMdfmt) << "Could not create the archive's buffer:" << lib->error_strerror(&error);
    lib->error_fini(&error);
    if (!target)
        return std::nullopt;
    // The target outlives the archive: closing the archive writes into it.
    lib->source_keep(target);

    lib->error_init(&error);
    zip_t* archive = lib->open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        qCWarning(lcMdfmt) << "Could not open the archive for writing:" << lib->error_strerror(&error);
    lib->error_fini(&error);
    if (!archive) {
        lib->source_free(target); // the reference kept above
        lib->source_free(target); // the one zip_open_from_source did not take
        return std::nullopt;
    }

    bool ok = true;
    for (const auto& [name, content] : m_entries) {
        // The 0 leaves ownership of the bytes with m_entries: libzip reads them no later than the
        // close below, so the entries must not change before then.
        zip_source_t* source = lib->source_buffer(archive, content.data(), content.size(), 0);
        if (!source) {
            qCWarning(lcMdfmt) << "Could not add" << name.c_str() << "to the archive:" << lib->strerror(archive);
            ok = false;
            break;
        }
        // On success the archive owns the source; on failure it is still ours to free. Without an
        // overwrite flag, a name added twice fails here.
        const zip_int64_t index = lib->file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            qCWarning(lcMdfmt) << "Could not add" << name.c_str() << "to the archive:" << lib->strerror(archive);
            lib->source_free(source);
            ok = false;
            break;
        }
        lib->set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        // A fixed time stamp keeps the output the same for the same input.
        constexpr zip_uint16_t firstOfJanuary2001 = (2001 - 1980) << 9 | 1 << 5 | 1;
        // The date packs years since 1980, month and day: 21 << 9 | 1 << 5 | 1 is 10785. The time
        // 0 is midnight.
        lib->file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, firstOfJanuary2001, 0);
    }
    if (!ok || lib->close(archive) != 0) {
        if (ok)
            qCWarning(lcMdfmt) << "Could not write the archive:" << lib->strerror(archive);
        // zip_close leaves the archive open when it fails.
        lib->discard(archive);
        lib->source_free(target);
        return std::nullopt;
    }

    std::optional<std::string> bytes;
    zip_stat_t stat;
    lib->stat_init(&stat);
    if (lib->source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && lib->source_open(target) == 0) {
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = lib->source_read(target, data.data(), data.size());
        // A short read counts as a failure, so the result is the whole archive or nothing.
        if (got >= 0 && static_cast<zip_uint64_t>(got) == stat.size)
            bytes = std::move(data);
        lib->source_close(target);
    }
    if (!bytes)
        qCWarning(lcMdfmt) << "Could not read the written archive back:"
                           << lib->error_strerror(lib->source_error(target));
    lib->source_free(target);
    return bytes;
}

} // namespace mdfmt
