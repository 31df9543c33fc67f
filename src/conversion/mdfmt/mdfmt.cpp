// The C interface of libmdfmt. Every entry point catches whatever the C++ inside throws,
// so no exception ever crosses into the caller.

#include "mdfmt.h"

#include "boundedoutput.h"
#include "documentstore.h"
#include "docxreader.h"
#include "docxwriter.h"
#include "htmlrenderer.h"
#include "inputfile.h"
#include "pagegeometry.h"
#include "pdfrenderer.h"
#include "utf8text.h"
#include "xlsxreader.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace mdfmt;

namespace {

// A malloc'ed NUL-terminated copy of the text made well-formed UTF-8; null when it would
// be larger than a conversion may produce. The text is released before the copy is made
// whenever it has to be cleaned, so that at most two forms of it are held at once.
char* copyOut(std::string text)
{
    if (!Utf8Text::isClean(text)) {
        std::string clean = Utf8Text::sanitized(text);
        // The swap gives the old buffer back at once; clear() could keep its capacity.
        std::string().swap(text);
        text = std::move(clean);
    }
    // Tested after the cleaning, which can lengthen the text: one invalid byte may become the
    // three bytes of U+FFFD.
    if (text.size() > BoundedOutput::defaultLimit)
        return nullptr;
    // Must come from malloc, because mdfmt_free_string releases it with free.
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// The path both file converters share: read the file, let the reader turn its bytes into Markdown,
// copy that out. A failure at any step, returned or thrown, ends as null.
template <class Reader>
char* convertFile(const char* path, Reader reader)
{
    try {
        auto bytes = InputFile::read(path);
        if (!bytes)
            return nullptr;
        auto markdown = reader(std::move(*bytes));
        if (!markdown)
            return nullptr;
        return copyOut(std::move(*markdown));
    } catch (...) {
        return nullptr;
    }
}

// The title a document's exports carry: the one set for it, else the plain text of its
// first heading, else "Document".
std::string exportTitle(const std::string& markdown, const std::string& title)
{
    // Empty means no title: setting NULL or only white space stores an empty string too.
    if (!title.empty())
        return title;
    std::string heading = HtmlRenderer::firstHeading(markdown);
    return heading.empty() ? std::string("Document") : heading;
}

// A title as the exports carry it: well-formed UTF-8 on one line, without white space
// at either end.
std::string cleanTitle(const char* title)
{
    std::string clean = Utf8Text::sanitized(title);
    for (char& c : clean)
        if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f')
            c = ' ';
    // The loop above has turned the other white space into spaces, so only spaces need trimming:
    // "\tA\nB " gives "A B".
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// Picks the writer for the format. output is assigned only just before MDFMT_OK is returned, so on
// an error status it is as the caller passed it.
std::int32_t exportDocument(const std::string& markdown, const std::string& title, std::uint8_t format,
                            std::string& output)
{
    switch (format) {
    case MDFMT_FORMAT_HTML: {
        auto page = HtmlRenderer::render(markdown, exportTitle(markdown, title));
        if (!page)
            return MDFMT_ERROR_CONVERSION_FAILED;
        output = std::move(page->html);
        return MDFMT_OK;
    }
    case MDFMT_FORMAT_PDF: {
        // Asked before the HTML is rendered, so that a call that cannot draw fails without that
        // work.
        if (!PdfRenderer::guiAvailable())
            return MDFMT_ERROR_NO_GUI_APPLICATION;
        const auto page = HtmlRenderer::render(markdown, exportTitle(markdown, title));
        if (!page)
            return MDFMT_ERROR_CONVERSION_FAILED;
        // The PDF is printed from the same HTML that the HTML export delivers, so a change to that
        // page shows in both formats.
        auto pdf = PdfRenderer::render(page->html, page->title, PageGeometry::forSystemLocale());
        // Only tooLarge has a status of its own; every other kind of failure is reported as a
        // failed conversion.
        if (!pdf)
            return pdf.error().kind == PdfRenderer::Failure::Kind::tooLarge ? MDFMT_ERROR_TOO_LARGE
                                                                             : MDFMT_ERROR_CONVERSION_FAILED;
        output = std::move(*pdf);
        return MDFMT_OK;
    }
    case MDFMT_FORMAT_DOCX: {
        auto docx = DocxWriter::write(markdown, exportTitle(markdown, title), PageGeometry::forSystemLocale());
        if (!docx)
            return MDFMT_ERROR_CONVERSION_FAILED;
        output = std::move(*docx);
        return MDFMT_OK;
    }
    default: return MDFMT_ERROR_UNKNOWN_FORMAT;
    }
}

} // namespace

extern "C" {

const char* mdfmt_version(void)
{
    return MDFMT_VERSION_TEXT;
}

uint64_t mdfmt_document_create(const char* markdown)
{
    if (!markdown)
        return 0;
    try {
        // Cleaned before it is stored, so that exports start from well-formed text.
        return DocumentStore::instance().add(Utf8Text::sanitized(markdown));
    } catch (...) {
        // 0 is never a valid handle, so it can report a failure here.
        return 0;
    }
}

int32_t mdfmt_document_export(uint64_t document, uint8_t format, uint8_t** bytes, int64_t* length)
{
    // Each result is cleared before the arguments are checked, so that a call with one null
    // pointer still leaves the other result defined.
    if (bytes)
        *bytes = nullptr;
    if (length)
        *length = 0;
    if (!bytes || !length)
        return MDFMT_ERROR_INVALID_ARGUMENT;
    try {
        const DocumentStore::Document found = DocumentStore::instance().find(document);
        if (!found.markdown)
            return MDFMT_ERROR_UNKNOWN_DOCUMENT;
        std::string output;
        const std::int32_t status = exportDocument(*found.markdown, found.title, format, output);
        if (status != MDFMT_OK)
            return status;
        // MDFMT_OK promises at least one byte. malloc(0) may also return null, which would be
        // mistaken for lack of memory below.
        if (output.empty())
            return MDFMT_ERROR_CONVERSION_FAILED;
        auto* buffer = static_cast<uint8_t*>(std::malloc(output.size()));
        if (!buffer)
            return MDFMT_ERROR_OUT_OF_MEMORY;
        // Nothing can fail from here on, so the caller's pointer and length are set only for a
        // finished export.
        std::memcpy(buffer, output.data(), output.size());
        *bytes = buffer;
        *length = static_cast<int64_t>(output.size());
        return MDFMT_OK;
    } catch (const std::bad_alloc&) {
        // Caught ahead of the general handler so that lack of memory keeps its own status.
        return MDFMT_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return MDFMT_ERROR_CONVERSION_FAILED;
    }
}

int32_t mdfmt_document_set_title(uint64_t document, const char* title)
{
    try {
        // A null title becomes an empty one, which sends exports back to the first heading.
        if (!DocumentStore::instance().setTitle(document, title ? cleanTitle(title) : std::string()))
            return MDFMT_ERROR_UNKNOWN_DOCUMENT;
        return MDFMT_OK;
    } catch (const std::bad_alloc&) {
        return MDFMT_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return MDFMT_ERROR_INVALID_ARGUMENT;
    }
}

// The length goes unused, since free needs only the pointer.
void mdfmt_free_bytes(uint8_t* bytes, int64_t)
{
    std::free(bytes);
}

void mdfmt_document_free(uint64_t document)
{
    // There is no status to return, so an exception is dropped here rather than passed to a C
    // caller.
    try {
        DocumentStore::instance().remove(document);
    } catch (...) {
    }
}

char* mdfmt_convert_docx_to_markdown(const char* path)
{
    // The lambda takes the bytes by value and moves them on, so the file's content is not copied
    // on the way to the reader.
    return convertFile(path, [](std::string bytes) { return DocxReader::toMarkdown(std::move(bytes)); });
}

char* mdfmt_convert_xlsx_to_markdown(const char* path)
{
    return convertFile(path, [](std::string bytes) { return XlsxReader::toMarkdown(std::move(bytes)); });
}

void mdfmt_free_string(char* text)
{
    std::free(text);
}

} // extern "C"
