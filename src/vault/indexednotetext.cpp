/*
 * Reads a note's head up to maxBytes and decodes it, first dropping a character the limit split,
 * which would otherwise make valid text fail to decode.
 */
#include "indexednotetext.h"

#include "documents/safefilereader.h"
#include "documents/utf8text.h"

std::expected<IndexedNoteText, FileError> IndexedNoteText::read(const QString& path)
{
    auto contents = SafeFileReader::readRegularFile(path, maxBytes);
    if (!contents)
        return std::unexpected(contents.error());
    IndexedNoteText read;
    read.fileSize = contents->fileSize;
    read.cut = contents->fileSize > contents->bytes.size();
    QByteArrayView bytes = contents->bytes;
    if (read.cut)
        bytes.chop(incompleteTail(bytes));
    read.text = Utf8Text::decode(bytes);
    return read;
}

qsizetype IndexedNoteText::incompleteTail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        const qsizetype needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        // Ending in E2 82, back is 2 and needed 3, so 2 bytes go; ending in E2 82 AC, both are 3
        // and none go.
        return needed > back ? back : 0;
    }
    // A whole four-byte character ends up here, its lead lying beyond the three bytes examined.
    return 0;
}
