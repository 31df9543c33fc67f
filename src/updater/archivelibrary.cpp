/*
 * Opens libarchive at run time and fills a table of function pointers from it. get() runs load()
 * on its first call and returns the same result from then on; load() opens the library and has
 * resolve() look up one function per field. The table is handed out only when complete, so a
 * caller has one null test to make and can then use each field.
 */
#include "archivelibrary.h"

#include "updaterlog.h"

#include <dlfcn.h>

#ifndef QUILLMERE_LIBARCHIVE_SONAME
#define QUILLMERE_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace {

// Function is deduced from the field, so the compiler cannot tell whether name fits it: a wrong
// string would give a pointer of the wrong signature.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        qCWarning(lcUpdater) << "libarchive lacks" << name;
    return function != nullptr;
}

const ArchiveLibrary* load()
{
    // RTLD_NOW makes unresolved functions fail here instead of at a later call, and RTLD_LOCAL
    // keeps libarchive's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(QUILLMERE_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcUpdater) << "Could not open" << QUILLMERE_LIBARCHIVE_SONAME << ":" << dlerror();
        return nullptr;
    }
    // Never closed: the functions stay valid for the rest of the process.
    static ArchiveLibrary library;
    ArchiveLibrary& l = library;
    // The chain ends at the first missing function, so the log names only that one and the later
    // fields stay null.
    const bool complete = resolve(handle, "archive_entry_filetype", l.entry_filetype) &&
        resolve(handle, "archive_entry_hardlink", l.entry_hardlink) &&
        resolve(handle, "archive_entry_hardlink_utf8", l.entry_hardlink_utf8) &&
        resolve(handle, "archive_entry_pathname", l.entry_pathname) &&
        resolve(handle, "archive_entry_pathname_utf8", l.entry_pathname_utf8) &&
        resolve(handle, "archive_entry_perm", l.entry_perm) &&
        resolve(handle, "archive_entry_set_hardlink", l.entry_set_hardlink) &&
        resolve(handle, "archive_entry_set_pathname", l.entry_set_pathname) &&
        resolve(handle, "archive_entry_set_perm", l.entry_set_perm) &&
        resolve(handle, "archive_entry_size", l.entry_size) &&
        resolve(handle, "archive_entry_size_is_set", l.entry_size_is_set) &&
        resolve(handle, "archive_entry_symlink", l.entry_symlink) &&
        resolve(handle, "archive_entry_symlink_utf8", l.entry_symlink_utf8) &&
        resolve(handle, "archive_error_string", l.error_string) &&
        resolve(handle, "archive_read_data_block", l.read_data_block) &&
        resolve(handle, "archive_read_free", l.read_free) &&
        resolve(handle, "archive_read_new", l.read_new) &&
        resolve(handle, "archive_read_next_header", l.read_next_header) &&
        resolve(handle, "archive_read_open_filename", l.read_open_filename) &&
        resolve(handle, "archive_read_support_filter_gzip", l.read_support_filter_gzip) &&
        resolve(handle, "archive_read_support_format_tar", l.read_support_format_tar) &&
        resolve(handle, "archive_read_support_format_zip", l.read_support_format_zip) &&
        resolve(handle, "archive_write_close", l.write_close) &&
        resolve(handle, "archive_write_data_block", l.write_data_block) &&
        resolve(handle, "archive_write_disk_new", l.write_disk_new) &&
        resolve(handle, "archive_write_disk_set_options", l.write_disk_set_options) &&
        resolve(handle, "archive_write_finish_entry", l.write_finish_entry) &&
        resolve(handle, "archive_write_free", l.write_free) &&
        resolve(handle, "archive_write_header", l.write_header);
    return complete ? &library : nullptr;
}

} // namespace

const ArchiveLibrary* ArchiveLibrary::get()
{
    // Initialised once even when several threads call; the others wait. A failure is kept too, so
    // there is no second attempt until the program restarts.
    static const ArchiveLibrary* const library = load();
    return library;
}
