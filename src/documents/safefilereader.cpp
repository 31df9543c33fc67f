/*
 * Hands reads to BoundedFileReader, for the whole file or only its head, and for text adds a
 * decoding step whose failure comes back as a FileError, just as a failed read does.
 */
#include "safefilereader.h"

#include "settings/l10n.h"
#include "utf8text.h"

#include <cerrno>

namespace SafeFileReader {

std::expected<Contents, FileError> readRegularFile(const QString& path, std::optional<qint64> maxBytes)
{
    if (maxBytes)
        return BoundedFileReader::readHead(path, *maxBytes);
    return BoundedFileReader::read(path);
}

std::expected<TextContents, FileError> readUtf8File(const QString& path, qint64 limit)
{
    auto contents = BoundedFileReader::read(path, limit);
    if (!contents)
        return std::unexpected(contents.error());
    auto text = Utf8Text::decode(contents->bytes);
    if (!text)
        return std::unexpected(
            FileError::withMessage(EILSEQ, path, L10n::f(QStringLiteral("services.document.not_utf8"))));
    // Text and time come from the same read, so they belong together.
    return TextContents{std::move(*text), contents->modificationTime};
}

} // namespace SafeFileReader
