#include "ziparchivewriter.h"

#include "mdfmtlog.h"

#include <zip.h>

namespace mdfmt {

void ZipArchiveWriter::add(std::string name, std::string content)
{
    m_entries.emplace_back(std::move(name), std::move(content));
}

std::optional<std::string> ZipArchiveWriter::finish() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        qCWarning(lcMdfmt) << "Could not create the archive's buffer:" << zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!target)
        return std::nullopt;
    // The target outlives the archive: closing the archive writes into it.
    zip_source_keep(target);

    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        qCWarning(lcMdfmt) << "Could not open the archive for writing:" << zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(target); // the reference kept above
        zip_source_free(target); // the one zip_open_from_source did not take
        return std::nullopt;
    }

    bool ok = true;
    for (const auto& [name, content] : m_entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source) {
            qCWarning(lcMdfmt) << "Could not add" << name.c_str() << "to the archive:" << zip_strerror(archive);
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            qCWarning(lcMdfmt) << "Could not add" << name.c_str() << "to the archive:" << zip_strerror(archive);
            zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        // A fixed time stamp keeps the output the same for the same input.
        constexpr zip_uint16_t firstOfJanuary2001 = (2001 - 1980) << 9 | 1 << 5 | 1;
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, firstOfJanuary2001, 0);
    }
    if (!ok || zip_close(archive) != 0) {
        if (ok)
            qCWarning(lcMdfmt) << "Could not write the archive:" << zip_strerror(archive);
        // zip_close leaves the archive open when it fails.
        zip_discard(archive);
        zip_source_free(target);
        return std::nullopt;
    }

    std::optional<std::string> bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zip_source_read(target, data.data(), data.size());
        if (got >= 0 && static_cast<zip_uint64_t>(got) == stat.size)
            bytes = std::move(data);
        zip_source_close(target);
    }
    if (!bytes)
        qCWarning(lcMdfmt) << "Could not read the written archive back:"
                           << zip_error_strerror(zip_source_error(target));
    zip_source_free(target);
    return bytes;
}

} // namespace mdfmt
