#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AttributedText;
class ExportSource;

// The program's only door to the conversion library libmdfmt: Markdown export to HTML,
// PDF and DOCX, and DOCX and XLSX import as Markdown. Strings go to the library as
// NUL-terminated UTF-8; every result is copied out of the library's memory, which is
// then handed back.
//
// The library is loaded at run time from the program's own library folders only (see
// defaultLibrarySearchPaths), never through the system's search path or from the
// current folder. Without it (or with a file that lacks one of its functions) every
// export gives nothing, DOCX import goes straight to the rich-text fallback and XLSX
// import gives nothing.
//
// Every export follows the same order: create a handle from the Markdown, give it its
// title, export it once, free the handle, then use the bytes. The bridge holds no state
// of its own beyond the loaded library, which takes calls from any thread, so exports
// may run on worker threads (a PDF needs the QGuiApplication to outlive the call).
class MdfmtBridge {
public:
    // The library's format codes.
    enum class ExportFormat : quint8 { html = 1, pdf = 2, docx = 3 };
    // A document handle of the library; never interpreted here.
    using DocumentHandle = quint64;

    // The shared bridge, made on first use; it loads the library and prints its version.
    static MdfmtBridge& shared();

    // The folders searched for "libmdfmt.so", in order, all relative to the folder of
    // the running program: "../lib/quillmere" (installed), then "../../lib" and "../lib"
    // (build tree). Empty when no application object exists yet.
    static QStringList defaultLibrarySearchPaths();
    static inline const QString libraryFileName = QStringLiteral("libmdfmt.so");

    // Tests: the next use of shared() makes a new bridge that searches these folders
    // instead (an empty list restores the default folders). Relative folders are
    // ignored. A library once loaded stays loaded for the life of the process.
    static void setLibrarySearchPathsForTesting(const QStringList& folders);

    ~MdfmtBridge();
    MdfmtBridge(const MdfmtBridge&) = delete;
    MdfmtBridge& operator=(const MdfmtBridge&) = delete;

    // Whether the library was found with all its functions, and the file it came from.
    bool isLibraryLoaded() const;
    QString libraryPath() const;

    // A handle for the Markdown text. NUL characters are replaced with U+FFFD first, so
    // that the whole text reaches the library. 0 (which no export accepts) without the
    // library.
    DocumentHandle createDocument(const QString& content) const;
    // The title the document's exports carry in place of the library's own (the first
    // heading, else "Document"); an empty title leaves the library's. False when the
    // library refuses it (an unknown handle) or is not loaded.
    bool setDocumentTitle(DocumentHandle document, const QString& title) const;
    void freeDocument(DocumentHandle document) const;
    // The exported file's bytes; nothing when the library reports failure or gives no
    // bytes.
    std::optional<QByteArray> exportDocument(DocumentHandle document, ExportFormat format) const;
    // One whole export of a document's body under its title: create, title, export,
    // free.
    std::optional<QByteArray> exportDocument(const ExportSource& source, ExportFormat format) const;

    // The library's Markdown for the DOCX file; when it gives nothing or an empty text,
    // the rich-text fallback: the file read as Office Open XML paragraphs, else as RTF,
    // with paragraphs of 18 points or more as "## " headings. Nothing when neither
    // reader takes the file.
    std::optional<QString> convertDocxToMarkdown(const QString& path) const;
    // The library's Markdown for the XLSX file; nothing when the library cannot read it
    // (or gives an empty text).
    std::optional<QString> convertXlsxToMarkdown(const QString& path) const;

private:
    struct Library;

    explicit MdfmtBridge(const QStringList& folders);

    static std::optional<QString> richTextFallback(const QString& path);
    static QString attributedStringToMarkdown(const AttributedText& text);

    std::unique_ptr<Library> m_library;
};
