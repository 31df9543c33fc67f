#ifndef MDFMT_H
#define MDFMT_H

/*
 * libmdfmt: Markdown export to HTML, PDF and DOCX, and DOCX and XLSX import as Markdown.
 *
 * Conventions
 * - Every string crosses the interface as NUL-terminated UTF-8. Markdown handed to
 *   mdfmt_document_create therefore ends at its first NUL byte; callers that may hold
 *   NUL characters replace them (with U+FFFD) before the call. Invalid UTF-8 is
 *   replaced with U+FFFD inside the library.
 * - Document handles are opaque. 0 is never a valid handle; every other value comes
 *   from mdfmt_document_create and stays valid until mdfmt_document_free.
 * - Buffers from mdfmt_document_export are released with mdfmt_free_bytes, strings
 *   from the two converters with mdfmt_free_string. mdfmt_version's text belongs to
 *   the library and is never freed.
 * - No function throws or aborts on bad input: exports report a non-zero status,
 *   converters return NULL.
 * - PDF export draws text with Qt: the calling process must have created a
 *   QGuiApplication (and keeps it until the export has returned). Otherwise the export
 *   fails with MDFMT_ERROR_NO_GUI_APPLICATION. The call may come from any thread:
 *   off the application's thread, images are drawn from QImage, never QPixmap.
 * - Every function may be called from any thread, also at the same time as on other
 *   threads; a document handle stays valid until it is freed, whichever thread
 *   frees it.
 */

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define MDFMT_EXPORT __attribute__((visibility("default")))
#else
#define MDFMT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Export formats. */
#define MDFMT_FORMAT_HTML 1
#define MDFMT_FORMAT_PDF 2
#define MDFMT_FORMAT_DOCX 3

/* Export status. */
#define MDFMT_OK 0
#define MDFMT_ERROR_INVALID_ARGUMENT 1
#define MDFMT_ERROR_UNKNOWN_DOCUMENT 2
#define MDFMT_ERROR_UNKNOWN_FORMAT 3
#define MDFMT_ERROR_NO_GUI_APPLICATION 4
#define MDFMT_ERROR_CONVERSION_FAILED 5
#define MDFMT_ERROR_OUT_OF_MEMORY 6
#define MDFMT_ERROR_TOO_LARGE 7

/* The library's version text. */
MDFMT_EXPORT const char* mdfmt_version(void);

/* Keeps a copy of the Markdown text and returns its handle; 0 when markdown is NULL
 * or memory runs out. */
MDFMT_EXPORT uint64_t mdfmt_document_create(const char* markdown);

/* Sets the title the document's exports carry: the HTML page's <title>, the PDF's
 * document information and the DOCX file's core properties. Line breaks and tabs become
 * spaces and white space is trimmed from both ends. Without a title (none set, NULL or
 * a text that is empty after trimming) it is the plain text of the Markdown's first
 * heading, else "Document". Returns MDFMT_OK, or MDFMT_ERROR_UNKNOWN_DOCUMENT for a
 * handle that is not live. */
MDFMT_EXPORT int32_t mdfmt_document_set_title(uint64_t document, const char* title);

/* Converts the document to one of the MDFMT_FORMAT_* formats. *bytes and *length are
 * set to NULL and 0 first; on MDFMT_OK they hold a buffer of at least one byte that
 * the caller releases with mdfmt_free_bytes. HTML is a complete UTF-8 document, PDF
 * and DOCX are complete files. A PDF holds all of the text, on as many pages as it
 * takes; elements nested more deeply than a page can show are printed flattened (their
 * text in lines of its own). A PDF that cannot hold all of the text (one table, ordered
 * list or block taller than some 17,000 pages, which Qt cannot lay out) fails with
 * MDFMT_ERROR_CONVERSION_FAILED. A PDF of more than 500,000 list items, 100,000 table
 * rows or 64 MiB of text fails at once with MDFMT_ERROR_TOO_LARGE. */
MDFMT_EXPORT int32_t mdfmt_document_export(uint64_t document, uint8_t format, uint8_t** bytes, int64_t* length);

/* Releases a buffer from mdfmt_document_export. NULL is ignored. */
MDFMT_EXPORT void mdfmt_free_bytes(uint8_t* bytes, int64_t length);

/* Forgets a document. Unknown handles and 0 are ignored. */
MDFMT_EXPORT void mdfmt_document_free(uint64_t document);

/* Reads a DOCX file as Markdown: headings, paragraphs, bold and italic text, list
 * items and tables, footnotes and endnotes (as "[^1]" footnotes), text boxes and image
 * descriptions; the main part is the one the package's relationships name. NULL when the file cannot be read, is not a DOCX document, exceeds
 * the archive limits (10,000 entries, 64 MiB per entry, 256 MiB in all), or would give
 * more than 256 MiB of Markdown (table cells spanning many columns, or one text shown in
 * many cells, can ask for far more than the file holds). */
MDFMT_EXPORT char* mdfmt_convert_docx_to_markdown(const char* path);

/* Reads an XLSX workbook as Markdown pipe tables, every worksheet in workbook order,
 * each under a "## <sheet name>" heading when there are several. NULL on the same
 * failures as the DOCX reader. */
MDFMT_EXPORT char* mdfmt_convert_xlsx_to_markdown(const char* path);

/* Releases a string from one of the converters. NULL is ignored. */
MDFMT_EXPORT void mdfmt_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif
