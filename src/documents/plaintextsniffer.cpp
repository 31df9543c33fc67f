/*
 * Sorts a file into a FileOpenResult, by its extension where a rule knows it and otherwise by the
 * bytes at its start. sniff() tries the rules in order and the first that fits decides, so the
 * file is opened only when its extension is neither empty nor known; sniffContent() then weighs
 * NUL bytes, the share of bytes outside printable ASCII and whether the head decodes as UTF-8. The
 * extension set is the only state kept between calls, and it does not change once built.
 */
#include "plaintextsniffer.h"

#include <QMimeDatabase>

#include "filename.h"
#include "safefilereader.h"
#include "utf8text.h"

namespace PlainTextSniffer {

namespace {

constexpr qint64 headLength = 4096;

FileOpenResult sniffContent(const QString& path)
{
    const auto file = SafeFileReader::readRegularFile(path, headLength);
    if (!file)
        return FileOpenResult::unreadable;
    const QByteArray& head = file->bytes;

    // One NUL decides before the share is counted, so ASCII text stored as UTF-16 is binary, as
    // every second byte is zero.
    if (head.contains('\0'))
        return FileOpenResult::binary;

    qsizetype outside = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        const bool printable = c >= 0x20 && c <= 0x7E;
        if (!printable && c != 0x09 && c != 0x0A && c != 0x0D)
            ++outside;
    }
    // The divisor is at least 1, so an empty file has a share of 0 and comes out as plain.
    const double ratio = double(outside) / double(qMax<qsizetype>(head.size(), 1));
    // In a full head of 4,096 bytes, 1,229 outside bytes are binary and 1,228 are not. If the
    // decoding below then fails, 409 still pass as plain and 410 are unreadable.
    if (ratio > 0.3)
        return FileOpenResult::binary;

    // A multi-byte character cut at the end of the head fails here.
    if (Utf8Text::decode(head))
        return FileOpenResult::plain;
    // Every byte sequence is ISO Latin-1 text; little enough outside printable ASCII
    // makes it plain text.
    return ratio < 0.1 ? FileOpenResult::plain : FileOpenResult::unreadable;
}

} // namespace

const QSet<QString>& plainTextExtensions()
{
    static const QSet<QString> extensions = [] {
        const char* const list[] = {
            "swift",    "py",     "js",    "mjs",     "cjs",    "ts",   "tsx",   "jsx",   "go",         "rs",
            "c",        "cc",     "cpp",   "cxx",     "h",      "hpp",  "hh",    "m",     "mm",         "java",
            "kt",       "kts",    "rb",    "php",     "pl",     "pm",   "lua",   "dart",  "scala",      "clj",
            "ex",       "exs",    "elm",   "hs",      "ml",     "fs",   "fsx",   "vb",    "asm",        "s",
            "sh",       "bash",   "zsh",   "fish",    "ps1",    "bat",  "cmd",   "json",  "jsonc",      "json5",
            "xml",      "yml",    "yaml",  "toml",    "ini",    "conf", "cfg",   "env",   "properties", "plist",
            "log",      "csv",    "tsv",   "tex",     "rst",    "org",  "txt",   "text",  "asciidoc",   "adoc",
            "srt",      "vtt",    "html",  "htm",     "xhtml",  "css",  "scss",  "sass",  "less",       "vue",
            "svelte",   "astro",  "sql",   "mk",      "gradle", "gn",   "bazel", "build", "cmake",      "dockerfile",
            "makefile", "ndjson", "jsonl", "geojson", "svg",
        };
        QSet<QString> set;
        set.reserve(qsizetype(std::size(list)));
        for (const char* extension : list)
            set.insert(QString::fromLatin1(extension));
        return set;
    }();
    return extensions;
}

FileOpenResult sniff(const QString& path)
{
    // The rules and the set hold lower-case names, so the extension is lowered before it is
    // compared.
    const QString extension = FileName::extension(path).toLower();
    if (extension == u"md" || extension == u"markdown")
        return FileOpenResult::md;
    if (extension == u"docx")
        return FileOpenResult::docx;
    if (extension == u"xlsx")
        return FileOpenResult::xlsx;
    // Must come before the set lookup: the set holds these three extensions too and would make
    // them plain.
    if (extension == u"json" || extension == u"jsonc" || extension == u"json5")
        return FileOpenResult::json;
    // A name without an extension is plain whatever the file holds; its content is not examined.
    if (extension.isEmpty())
        return FileOpenResult::plain;
    if (plainTextExtensions().contains(extension))
        return FileOpenResult::plain;
    return sniffContent(path);
}

QStringList openPanelContentTypes()
{
    // "application/octet-stream" stands for any file in a file dialog's MIME filters.
    QStringList types{QStringLiteral("text/plain"), QStringLiteral("application/octet-stream")};
    const QMimeDatabase database;
    for (const char* extension : {"md", "markdown", "json", "xml", "yaml", "yml"}) {
        // MatchExtension goes by the name alone, so no file called "file.md" has to exist.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("file.") + QLatin1String(extension), QMimeDatabase::MatchExtension);
        // An extension the database does not know gives the default type, which is skipped; two
        // extensions that share a type add it once.
        if (type.isValid() && !type.isDefault() && !types.contains(type.name()))
            types.append(type.name());
    }
    return types;
}

} // namespace PlainTextSniffer
