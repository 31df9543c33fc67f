/*
 * Writes zip archives byte by byte in memory, so that headers can state sizes, counts and fields
 * that differ from the real data, and reads one entry back through libzip. The add methods turn
 * content into entries with their stored bytes, checksum and declared size, and nothing is laid
 * out until build() runs. It then writes each local header with its data while gathering the
 * central directory, which it appends before the end records.
 */
#include "zipbuilder.h"

#include <zip.h>
#include <zlib.h>

namespace {

// Little-endian, as zip fields are; bits above the low 16 are dropped, so 0x12345 is written as 45
// 23.
void put16(QByteArray& out, quint64 value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint64 value)
{
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(QByteArray& out, quint64 value)
{
    put32(out, value & 0xFFFFFFFFu);
    put32(out, value >> 32);
}

quint32 crcOf(const QByteArray& content)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
}

} // namespace

QByteArray ZipBuilder::deflated(const QByteArray& content)
{
    z_stream stream{};
    // Negative window bits give a raw deflate stream with no zlib header or trailer, which is what
    // zip's method 8 holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate() call with Z_FINISH end the stream; the array
    // is then cut to the bytes written.
    QByteArray out(int(deflateBound(&stream, uLong(content.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

ZipBuilder& ZipBuilder::add(const QByteArray& name, const QByteArray& content, bool deflate)
{
    Entry entry;
    entry.name = name;
    entry.method = deflate ? 8 : 0;
    entry.stored = deflate ? deflated(content) : content;
    // The checksum covers the content before compression, as the zip format wants, whichever
    // method is used.
    entry.crc = crcOf(content);
    entry.declaredSize = quint32(content.size());
    m_entries.append(entry);
    return *this;
}

// Input is fed from one reused block of zeros, so only the compressed bytes grow in memory. The
// declared size goes into the headers as given, whatever inflatedSize is.
ZipBuilder& ZipBuilder::addZeros(const QByteArray& name, quint64 inflatedSize, quint32 declaredSize)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    quint64 left = inflatedSize;
    int flush = Z_NO_FLUSH;
    // For 2.5 MiB the pieces are 1, 1 and 0.5 MiB, the last with Z_FINISH. A size of 0 still runs
    // once, which gives a complete empty stream.
    do {
        const quint64 piece = qMin<quint64>(left, quint64(zeros.size()));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(piece);
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full chunk may mean that more output is waiting, so the same input goes on until
        // deflate() leaves room. By then the piece is used up and next_in can be set anew.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);

    Entry entry;
    entry.name = name;
    entry.method = 8;
    entry.stored = out;
    entry.crc = 0;
    entry.declaredSize = declaredSize;
    m_entries.append(entry);
    return *this;
}

ZipBuilder& ZipBuilder::addWithDeclaredSize(const QByteArray& name, const QByteArray& content, quint32 declaredSize)
{
    Entry entry;
    entry.name = name;
    entry.method = 0;
    entry.stored = content;
    entry.crc = crcOf(content);
    entry.declaredSize = declaredSize;
    m_entries.append(entry);
    return *this;
}

// Applies to every entry at build time, also those added earlier, and to local headers only; the
// central directory keeps its own fixed values.
ZipBuilder& ZipBuilder::setLocalHeaders(const LocalHeaders& headers)
{
    m_local = headers;
    return *this;
}

QByteArray ZipBuilder::growthHint(quint16 padding)
{
    QByteArray field;
    put16(field, 0xa220);
    // The length counts the two 16-bit values and the padding: 10 bytes of padding give 14, and a
    // field of 18 bytes with its own header.
    put16(field, 4 + quint64(padding));
    put16(field, 0xa028); // its signature
    put16(field, padding); // the room first asked for
    field.append(QByteArray(padding, '\0'));
    return field;
}

// A claimedEntries of 0 means the real count; another value changes only the counts in the end
// records, not the entries written.
QByteArray ZipBuilder::build(quint64 claimedEntries) const
{
    QByteArray out;
    QByteArray directory;
    for (const Entry& entry : m_entries) {
        // Taken before the local header is written, since the directory must point at the header's
        // first byte.
        const quint64 offset = quint64(out.size());
        put32(out, 0x04034b50);
        put16(out, m_local.versionNeeded);
        put16(out, 0x0800); // names in UTF-8
        put16(out, entry.method);
        put16(out, m_local.modificationTime);
        // DOS date: years since 1980 from bit 9, month from bit 5, then the day, so 1 January 2001
        // is 0x2A21.
        put16(out, (2001 - 1980) << 9 | 1 << 5 | 1);
        put32(out, entry.crc);
        put32(out, quint64(entry.stored.size()));
        put32(out, entry.declaredSize);
        put16(out, quint64(entry.name.size()));
        put16(out, quint64(m_local.extraField.size()));
        out.append(entry.name).append(m_local.extraField).append(entry.stored);

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, entry.method);
        put16(directory, 0);
        put16(directory, (2001 - 1980) << 9 | 1 << 5 | 1);
        put32(directory, entry.crc);
        put32(directory, quint64(entry.stored.size()));
        put32(directory, entry.declaredSize);
        put16(directory, quint64(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(entry.name);
    }
    const quint64 directoryOffset = quint64(out.size());
    out.append(directory);
    const quint64 count = claimedEntries ? claimedEntries : quint64(m_entries.size());
    // A count past 16 bits needs the zip64 record and its locator. With 70000, that record holds
    // 70000 and the plain end record 65535.
    if (count > 0xFFFF) {
        const quint64 recordOffset = quint64(out.size());
        put32(out, 0x06064b50);
        // Bytes of the record after this field: 2 + 2 + 4 + 4 + 4 × 8.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, quint64(directory.size()));
        put64(out, directoryOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, recordOffset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, qMin<quint64>(count, 0xFFFF));
    put16(out, qMin<quint64>(count, 0xFFFF));
    put32(out, quint64(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Gives an empty array for an archive that does not open, a missing entry or a failed read, just
// as for an empty entry.
QByteArray zipEntry(const QByteArray& archive, const char* name)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads archive's bytes in place and does not
    // free them.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // libzip takes over the source only when the open succeeds; after a failure it must be
        // freed here.
        if (source)
            zip_source_free(source);
        return {};
    }
    QByteArray content;
    zip_stat_t stat;
    if (zip_stat(zip, name, 0, &stat) == 0) {
        content.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen(zip, name, 0);
        // A read shorter than the size the archive states counts as failed, so no partly filled
        // content is returned.
        if (!file || zip_fread(file, content.data(), stat.size) != zip_int64_t(stat.size))
            content.clear();
        if (file)
            zip_fclose(file);
    }
    // Closes without writing anything back and frees the source too.
    zip_discard(zip);
    return content;
}
