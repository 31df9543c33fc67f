/*
 * Connects the program to a conversion library that is loaded at run time, and imports rich text
 * without it where it can. shared() creates one bridge on first use, whose constructor searches
 * the folders for a complete library; without one, exports and workbook imports give nothing,
 * while DOCX import falls back to the readers for OOXML and RTF. An export goes from creating a
 * document through an optional title to the export and the freeing of the document. Buffers and
 * strings the library returns are copied before they are given back to it. The mutex covers
 * creating and replacing the shared bridge, not the conversions.
 */
#include "mdfmtbridge.h"

#include "attributedtext.h"
#include "conversion/mdfmt/mdfmt.h"
#include "conversionlog.h"
#include "documents/safefilereader.h"
#include "exportsource.h"
#include "foundation/programlibraryfolders.h"
#include "foundation/textrules.h"
#include "ooxmlparagraphreader.h"
#include "rtftextreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

// exportDocument passes the enum's value straight to the library, so a value that drifts from the
// library's constant must stop the build.
static_assert(quint8(MdfmtBridge::ExportFormat::html) == MDFMT_FORMAT_HTML);
static_assert(quint8(MdfmtBridge::ExportFormat::pdf) == MDFMT_FORMAT_PDF);
static_assert(quint8(MdfmtBridge::ExportFormat::docx) == MDFMT_FORMAT_DOCX);

// The library's nine functions, typed after its own declarations.
struct MdfmtBridge::Library {
    QString path;
    decltype(&::mdfmt_version) version = nullptr;
    decltype(&::mdfmt_document_create) documentCreate = nullptr;
    decltype(&::mdfmt_document_set_title) documentSetTitle = nullptr;
    decltype(&::mdfmt_document_export) documentExport = nullptr;
    decltype(&::mdfmt_free_bytes) freeBytes = nullptr;
    decltype(&::mdfmt_document_free) documentFree = nullptr;
    decltype(&::mdfmt_convert_docx_to_markdown) convertDocx = nullptr;
    decltype(&::mdfmt_convert_xlsx_to_markdown) convertXlsx = nullptr;
    decltype(&::mdfmt_free_string) freeString = nullptr;

    // The library from the first folder that holds a file of that name with all nine
    // functions. Only absolute paths reach dlopen, so neither the system's search path
    // nor the current folder takes part. A folder without the file is passed over
    // quietly; a file that is there but cannot be used is logged with the loader's reason.
    static std::unique_ptr<Library> load(const QStringList& folders)
    {
        // The order of the folders is their priority: an unusable file does not end the search,
        // and the next folder is tried.
        for (const QString& folder : folders) {
            if (!QDir::isAbsolutePath(folder))
                continue;
            const QString path = QDir::cleanPath(folder + u'/' + libraryFileName);
            if (!QFileInfo(path).isFile())
                continue;
            void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                qCWarning(lcConversion).noquote() << "Could not load" << path + u':' << loaderError();
                continue;
            }
            auto library = std::make_unique<Library>();
            // Set before the lookups, since resolve() names the path when it logs a missing
            // function.
            library->path = path;
            const bool complete = library->resolve(handle, library->version, "mdfmt_version")
                && library->resolve(handle, library->documentCreate, "mdfmt_document_create")
                && library->resolve(handle, library->documentSetTitle, "mdfmt_document_set_title")
                && library->resolve(handle, library->documentExport, "mdfmt_document_export")
                && library->resolve(handle, library->freeBytes, "mdfmt_free_bytes")
                && library->resolve(handle, library->documentFree, "mdfmt_document_free")
                && library->resolve(handle, library->convertDocx, "mdfmt_convert_docx_to_markdown")
                && library->resolve(handle, library->convertXlsx, "mdfmt_convert_xlsx_to_markdown")
                && library->resolve(handle, library->freeString, "mdfmt_free_string");
            // Library has no destructor that closes the handle, so destroying a bridge leaves the
            // code mapped. Only an incomplete library is closed, below.
            if (complete)
                return library; // stays loaded for the life of the process
            ::dlclose(handle);
        }
        return nullptr;
    }

    template <class Function>
    bool resolve(void* handle, Function& function, const char* name) const
    {
        ::dlerror(); // clears any earlier error, so the reason logged is this lookup's
        function = reinterpret_cast<Function>(::dlsym(handle, name));
        if (function)
            return true;
        qCWarning(lcConversion).noquote()
            << path << "lacks the function" << QString::fromLatin1(name) + u':' << loaderError();
        return false;
    }

    static QString loaderError()
    {
        // Reading the error also clears it, so this can be called only once for each failure; a
        // second call would find no reason.
        const char* error = ::dlerror();
        return error ? QString::fromLocal8Bit(error) : QStringLiteral("no reason given");
    }
};

namespace {

// Largest file the rich-text fallback reads, as the library's own limit for imports.
constexpr qint64 maxFallbackFileSize = qint64(256) << 20;

std::mutex& sharedMutex()
{
    // Guards both statics below. It is not recursive, so nothing that runs while it is held, the
    // bridge's constructor included, may call shared().
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<MdfmtBridge>& sharedInstance()
{
    static std::unique_ptr<MdfmtBridge> instance;
    return instance;
}

QStringList& testingFolders()
{
    // Empty means that the default folders are used.
    static QStringList folders;
    return folders;
}

void printLine(const QString& line)
{
    // Written by byte count and flushed at once, so the line appears even when stdout is a pipe
    // that would otherwise be buffered.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString formatName(MdfmtBridge::ExportFormat format)
{
    switch (format) {
    case MdfmtBridge::ExportFormat::html: return QStringLiteral("HTML");
    case MdfmtBridge::ExportFormat::pdf: return QStringLiteral("PDF");
    case MdfmtBridge::ExportFormat::docx: return QStringLiteral("DOCX");
    }
    // Reached for a value outside the enum, which a cast can produce; the number is then logged.
    return QStringLiteral("format %1").arg(quint8(format));
}

QString statusText(int32_t status)
{
    switch (status) {
    // A success is described as a failure here because exportDocument also refuses an MDFMT_OK
    // that comes with no buffer or a length below 1.
    case MDFMT_OK: return QStringLiteral("it returned no content");
    case MDFMT_ERROR_INVALID_ARGUMENT: return QStringLiteral("invalid argument");
    case MDFMT_ERROR_UNKNOWN_DOCUMENT: return QStringLiteral("unknown document");
    case MDFMT_ERROR_UNKNOWN_FORMAT: return QStringLiteral("unknown format");
    case MDFMT_ERROR_NO_GUI_APPLICATION: return QStringLiteral("no GUI application on this thread");
    case MDFMT_ERROR_CONVERSION_FAILED: return QStringLiteral("conversion failed");
    case MDFMT_ERROR_OUT_OF_MEMORY: return QStringLiteral("out of memory");
    }
    return QStringLiteral("status %1").arg(status);
}

// Line-break characters trimmed from both ends.
QString trimmedLineBreaks(QStringView text)
{
    // Text made up of line breaks alone ends with start equal to end, which gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && TextRules::isLineBreak(text[start].unicode()))
        ++start;
    while (end > start && TextRules::isLineBreak(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start).toString();
}

// Where the paragraph that starts at start ends, its terminator included: LF, CR, the
// pair CR LF or U+2029.
qsizetype paragraphEnd(const QString& text, qsizetype start)
{
    // In "a\r\nb" the CR at 1 is followed by LF, so the result is 3 and the pair counts as one
    // terminator; in "a\rb" it is 2. A last paragraph without a terminator ends at the text's
    // size. For a start inside the text the result is always greater than start, which the loop in
    // attributedStringToMarkdown relies on to advance.
    for (qsizetype at = start; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c == u'\r')
            return at + 1 < text.size() && text[at + 1] == u'\n' ? at + 2 : at + 1;
        if (c == u'\n' || c == 0x2029)
            return at + 1;
    }
    return text.size();
}

// A text for the library: UTF-8 without NUL bytes, since the library reads up to the
// first one.
QByteArray libraryText(const QString& text)
{
    // Each NUL becomes U+FFFD; left in place, it would cut off everything after it.
    QString clean = text;
    clean.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return clean.toUtf8();
}

} // namespace

MdfmtBridge& MdfmtBridge::shared()
{
    // Held while the library is searched for and loaded, so threads that arrive together wait and
    // get the same bridge.
    const std::lock_guard lock(sharedMutex());
    std::unique_ptr<MdfmtBridge>& instance = sharedInstance();
    // A bridge that found no library is kept as well, so a missing library is not searched for
    // again.
    if (!instance) {
        const QStringList& folders = testingFolders();
        instance.reset(new MdfmtBridge(folders.isEmpty() ? defaultLibrarySearchPaths() : folders));
    }
    return *instance;
}

QStringList MdfmtBridge::defaultLibrarySearchPaths()
{
    return ProgramLibraryFolders::all();
}

void MdfmtBridge::setLibrarySearchPathsForTesting(const QStringList& folders)
{
    // Drops the current bridge, and the next shared() loads from the new folders. References
    // obtained from shared() earlier are no longer valid after this. An empty list brings back the
    // default folders.
    const std::lock_guard lock(sharedMutex());
    testingFolders() = folders;
    sharedInstance().reset();
}

MdfmtBridge::MdfmtBridge(const QStringList& folders)
    : m_library(Library::load(folders))
{
    // The outcome goes to standard output once for each bridge created; a null version is printed
    // as empty text.
    if (m_library) {
        const char* version = m_library->version();
        printLine(QStringLiteral("📦 Quillmere Core version: ") + QString::fromUtf8(version ? version : ""));
    } else {
        printLine(QStringLiteral("📦 Quillmere Core not found: ") + libraryFileName + QStringLiteral(" is missing from ")
                  + folders.join(QStringLiteral(", ")));
    }
}

// Library is defined only in this file, and destroying one needs its full definition.
MdfmtBridge::~MdfmtBridge() = default;

bool MdfmtBridge::isLibraryLoaded() const
{
    return m_library != nullptr;
}

QString MdfmtBridge::libraryPath() const
{
    return m_library ? m_library->path : QString();
}

MdfmtBridge::DocumentHandle MdfmtBridge::createDocument(const QString& content) const
{
    // Without a library the handle is 0, and the other methods do nothing with it. The encoded
    // text is a temporary that lives until the call returns.
    if (!m_library)
        return 0;
    return m_library->documentCreate(libraryText(content).constData());
}

bool MdfmtBridge::setDocumentTitle(DocumentHandle document, const QString& title) const
{
    if (!m_library)
        return false;
    return m_library->documentSetTitle(document, libraryText(title).constData()) == MDFMT_OK;
}

void MdfmtBridge::freeDocument(DocumentHandle document) const
{
    if (m_library)
        m_library->documentFree(document);
}

std::optional<QByteArray> MdfmtBridge::exportDocument(DocumentHandle document, ExportFormat format) const
{
    if (!m_library)
        return std::nullopt;
    // Starting from null and 0 means that outputs the library leaves untouched are treated as no
    // content.
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    const int32_t status = m_library->documentExport(document, quint8(format), &bytes, &length);
    // A buffer that comes with a failure or without content is the library's own
    // business; only the buffers copied here are handed back. The caller shows that the
    // export failed; the log keeps the library's reason.
    if (status != MDFMT_OK || !bytes || length < 1) {
        qCWarning(lcConversion).noquote()
            << "The conversion library could not export to" << formatName(format) + u':' << statusText(status);
        return std::nullopt;
    }
    // The constructor makes a deep copy, so it has to come before freeBytes, which gets the same
    // pointer and length the library reported.
    QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
    m_library->freeBytes(bytes, length);
    return copy;
}

std::optional<QByteArray> MdfmtBridge::exportDocument(const ExportSource& source, ExportFormat format) const
{
    // Without a library each step below does nothing and the result is empty, so no separate check
    // is needed.
    const DocumentHandle document = createDocument(source.body());
    // A title the library refuses leaves its own; the export still goes ahead.
    if (m_library && !source.title().isEmpty() && !setDocumentTitle(document, source.title()))
        qCWarning(lcConversion) << "The conversion library did not take the document's title";
    std::optional<QByteArray> bytes = exportDocument(document, format);
    // Runs whether or not the export succeeded, so the document is not leaked; bytes is already an
    // independent copy.
    freeDocument(document);
    return bytes;
}

std::optional<QString> MdfmtBridge::convertDocxToMarkdown(const QString& path) const
{
    // A C string ends at its first NUL, so such a path would name a different file to the library.
    // It goes directly to the fallback.
    if (m_library && !path.contains(QChar(u'\0'))) {
        if (char* converted = m_library->convertDocx(QFile::encodeName(path).constData())) {
            const QString text = QString::fromUtf8(converted);
            m_library->freeString(converted);
            // An empty conversion is treated like a failed one, and the fallback gets its turn.
            if (!text.isEmpty())
                return text;
        }
    }
    return richTextFallback(path);
}

std::optional<QString> MdfmtBridge::convertXlsxToMarkdown(const QString& path) const
{
    if (m_library && !path.contains(QChar(u'\0'))) {
        if (char* converted = m_library->convertXlsx(QFile::encodeName(path).constData())) {
            const QString text = QString::fromUtf8(converted);
            m_library->freeString(converted);
            if (!text.isEmpty())
                return text;
        }
    }
    // Nothing stands in for a workbook the library cannot read: the caller refuses it.
    qCWarning(lcConversion).noquote() << "The conversion library could not read the workbook" << path;
    return std::nullopt;
}

std::optional<QString> MdfmtBridge::richTextFallback(const QString& path)
{
    // One byte beyond the limit tells a file that is too large from one that fits.
    const auto file = SafeFileReader::readRegularFile(path, maxFallbackFileSize + 1);
    if (!file) {
        qCWarning(lcConversion).noquote() << "Could not read" << path + u':' << file.error().message;
        return std::nullopt;
    }
    // The limit is 268435456 bytes: a file of exactly that size is still imported, one byte more
    // is refused.
    if (file->bytes.size() > maxFallbackFileSize) {
        qCWarning(lcConversion).noquote()
            << "Not importing" << path + u':' << "it is larger than" << maxFallbackFileSize << "bytes";
        return std::nullopt;
    }
    // The OOXML reader goes first; if it finds nothing or only empty text, the RTF reader gets the
    // same bytes and its answer replaces the first.
    std::optional<AttributedText> text = OoxmlParagraphReader::read(file->bytes);
    if (!text || text->isEmpty())
        text = RtfTextReader::read(file->bytes);
    if (!text)
        return std::nullopt;
    // Text that is present but empty gives an empty string, not a missing value.
    return attributedStringToMarkdown(*text);
}

QString MdfmtBridge::attributedStringToMarkdown(const AttributedText& attributed)
{
    // Splits the text into paragraphs and sets them apart with blank lines. With "Title" at 18
    // points, "Title\n\nBody" splits at 0, 6 and 7 and becomes "## Title\n\n\nBody" once the ends
    // are trimmed.
    const QString& text = attributed.text();
    const qsizetype length = text.size();
    QString markdown;
    qsizetype location = 0;
    while (length > 0) {
        // Every paragraph after the first starts where the one before it ended.
        const qsizetype start = location;
        const qsizetype end = paragraphEnd(text, start);
        const QString paragraph = trimmedLineBreaks(QStringView(text).sliced(start, end - start));
        if (paragraph.isEmpty()) {
            markdown += u'\n';
        } else {
            // The size at the paragraph's first character decides for the whole paragraph. From 18
            // points up, 18 included, it becomes a level two heading; smaller or unknown sizes
            // stay plain.
            const std::optional<double> pointSize = attributed.pointSizeAt(start);
            if (pointSize && *pointSize >= 18.0)
                markdown += QStringLiteral("## ");
            markdown += paragraph;
            markdown += QStringLiteral("\n\n");
        }
        location = end;
        // This is the loop's real exit, as length never changes. A terminator at the very end adds
        // no empty paragraph: "a\n" is one paragraph, and location then equals length.
        if (!(location > start && location < length))
            break;
    }
    // Removes the blank lines left after the last paragraph, and those that empty paragraphs put
    // at the start.
    return TextRules::trimmedWhitespaceAndNewlines(markdown);
}
