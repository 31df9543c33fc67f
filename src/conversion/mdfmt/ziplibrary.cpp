/*
 * Opens libzip at run time and fills one process-wide table of function pointers with it. The
 * first call of get() runs load(), which looks up every function by name; later calls return the
 * same pointer. The table is handed out only when complete, so callers check the pointer once and
 * then call through any member.
 */
#include "ziplibrary.h"

#include "mdfmtlog.h"

#include <dlfcn.h>

#ifndef QUILLMERE_LIBZIP_SONAME
#define QUILLMERE_LIBZIP_SONAME "libzip.so.4"
#endif

namespace {

// The function type is deduced from the member passed in, so the name must match that member: the
// cast would hide a mix-up.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        qCWarning(lcMdfmt) << "libzip lacks" << name;
    return function != nullptr;
}

const ZipLibrary* load()
{
    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call; RTLD_LOCAL
    // keeps libzip's symbols out of other libraries' lookups.
    void* handle = dlopen(QUILLMERE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcMdfmt) << "Could not open" << QUILLMERE_LIBZIP_SONAME << ":" << dlerror();
        return nullptr;
    }
    // Never closed: the functions stay valid for the rest of the process.
    static ZipLibrary library;
    ZipLibrary& l = library;
    // The chain stops at the first missing function, so only that one is logged.
    const bool complete = resolve(handle, "zip_close", l.close) && resolve(handle, "zip_discard", l.discard)
        && resolve(handle, "zip_error_fini", l.error_fini) && resolve(handle, "zip_error_init", l.error_init)
        && resolve(handle, "zip_error_strerror", l.error_strerror) && resolve(handle, "zip_fclose", l.fclose)
        && resolve(handle, "zip_file_add", l.file_add) && resolve(handle, "zip_file_set_dostime", l.file_set_dostime)
        && resolve(handle, "zip_fopen_index", l.fopen_index) && resolve(handle, "zip_fread", l.fread)
        && resolve(handle, "zip_get_num_entries", l.get_num_entries)
        && resolve(handle, "zip_open_from_source", l.open_from_source)
        && resolve(handle, "zip_set_file_compression", l.set_file_compression)
        && resolve(handle, "zip_source_buffer", l.source_buffer)
        && resolve(handle, "zip_source_buffer_create", l.source_buffer_create)
        && resolve(handle, "zip_source_close", l.source_close) && resolve(handle, "zip_source_error", l.source_error)
        && resolve(handle, "zip_source_free", l.source_free) && resolve(handle, "zip_source_keep", l.source_keep)
        && resolve(handle, "zip_source_open", l.source_open) && resolve(handle, "zip_source_read", l.source_read)
        && resolve(handle, "zip_source_stat", l.source_stat) && resolve(handle, "zip_stat_index", l.stat_index)
        && resolve(handle, "zip_stat_init", l.stat_init) && resolve(handle, "zip_strerror", l.strerror);
    return complete ? &library : nullptr;
}

} // namespace

const ZipLibrary* ZipLibrary::get()
{
    // The static's initialisation runs load() once even when threads race here. A failure is kept
    // too: a null result is not retried.
    static const ZipLibrary* const library = load();
    return library;
}
