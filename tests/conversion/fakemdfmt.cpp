// A stand-in for libmdfmt whose answers the tests choose, for the cases the real library
// never produces. The Markdown text picks the export's answer:
//   "empty"    status 0 with a zero length
//   "fail"     status 5 and no buffer
//   "latin1"   status 0 with bytes that are not UTF-8
//   "wait"     holds the call until fake_mdfmt_release() (at most 10 s, then status 5),
//              so that a test can watch what its caller does meanwhile
//   anything   status 0 with "<html><head></head><body>" + text + "</body></html>"
// The converters answer by the file's name: "null.*" gives NULL, "empty.*" an empty
// string, anything else "# Converted". Counters tell what the caller handed back.
// Built with FAKE_MDFMT_PARTIAL it lacks mdfmt_free_string.

#include "mdfmt.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::map<uint64_t, std::string>& documents()
{
    static std::map<uint64_t, std::string> map;
    return map;
}

uint64_t nextHandle = 1;
int createdCount = 0;
int freedCount = 0;
int bytesFreedCount = 0;
int stringsFreedCount = 0;

// A call held by "wait", and whether the test has let it go.
std::mutex waitMutex;
std::condition_variable waitChanged;
bool waiting = false;
bool released = false;

bool holdCall()
{
    std::unique_lock lock(waitMutex);
    waiting = true;
    const bool let = waitChanged.wait_for(lock, std::chrono::seconds(10), [] { return released; });
    waiting = false;
    released = false;
    return let;
}

char* copyString(const char* text)
{
    const std::size_t size = std::strlen(text);
    auto* out = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(out, text, size + 1);
    return out;
}

char* convert(const char* path)
{
    const std::string name = path ? path : "";
    const std::string base = name.substr(name.rfind('/') + 1);
    if (base.rfind("null.", 0) == 0)
        return nullptr;
    if (base.rfind("empty.", 0) == 0)
        return copyString("");
    return copyString("# Converted");
}

} // namespace

extern "C" {

MDFMT_EXPORT int fake_mdfmt_created(void)
{
    return createdCount;
}
MDFMT_EXPORT int fake_mdfmt_freed(void)
{
    return freedCount;
}
MDFMT_EXPORT int fake_mdfmt_bytes_freed(void)
{
    return bytesFreedCount;
}
MDFMT_EXPORT int fake_mdfmt_strings_freed(void)
{
    return stringsFreedCount;
}
// Whether an export is being held by "wait".
MDFMT_EXPORT int fake_mdfmt_waiting(void)
{
    const std::lock_guard lock(waitMutex);
    return waiting ? 1 : 0;
}
// Lets the held export go on.
MDFMT_EXPORT void fake_mdfmt_release(void)
{
    {
        const std::lock_guard lock(waitMutex);
        released = true;
    }
    waitChanged.notify_all();
}
// Text of a live document, for checking what crossed the boundary; NULL when unknown.
MDFMT_EXPORT const char* fake_mdfmt_text(uint64_t document)
{
    const auto found = documents().find(document);
    return found == documents().end() ? nullptr : found->second.c_str();
}

const char* mdfmt_version(void)
{
    return "fake";
}

uint64_t mdfmt_document_create(const char* markdown)
{
    ++createdCount;
    documents()[nextHandle] = markdown ? markdown : "";
    return nextHandle++;
}

int32_t mdfmt_document_export(uint64_t document, uint8_t format, uint8_t** bytes, int64_t* length)
{
    *bytes = nullptr;
    *length = 0;
    const auto found = documents().find(document);
    if (found == documents().end())
        return MDFMT_ERROR_UNKNOWN_DOCUMENT;
    if (format < MDFMT_FORMAT_HTML || format > MDFMT_FORMAT_DOCX)
        return MDFMT_ERROR_UNKNOWN_FORMAT;
    const std::string& text = found->second;
    if (text == "fail" || (text == "wait" && !holdCall()))
        return MDFMT_ERROR_CONVERSION_FAILED;
    std::string output;
    if (text == "latin1")
        output = "<html><head></head><body>caf\xE9</body></html>";
    else if (text != "empty")
        output = "<html><head></head><body>" + text + "</body></html>";
    *bytes = static_cast<uint8_t*>(std::malloc(output.size() + 1));
    std::memcpy(*bytes, output.data(), output.size());
    *length = int64_t(output.size());
    return MDFMT_OK;
}

int32_t mdfmt_document_set_title(uint64_t document, const char*)
{
    return documents().count(document) ? MDFMT_OK : MDFMT_ERROR_UNKNOWN_DOCUMENT;
}

void mdfmt_free_bytes(uint8_t* bytes, int64_t)
{
    ++bytesFreedCount;
    std::free(bytes);
}

void mdfmt_document_free(uint64_t document)
{
    ++freedCount;
    documents().erase(document);
}

char* mdfmt_convert_docx_to_markdown(const char* path)
{
    return convert(path);
}
char* mdfmt_convert_xlsx_to_markdown(const char* path)
{
    return convert(path);
}

#ifndef FAKE_MDFMT_PARTIAL
void mdfmt_free_string(char* text)
{
    ++stringsFreedCount;
    std::free(text);
}
#endif

} // extern "C"
