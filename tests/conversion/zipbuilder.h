#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Writes zip archives byte by byte, including archives that lie about their entries,
// so that readers can be tested against them.
class ZipBuilder {
public:
    // A stored or deflated entry with truthful headers.
    ZipBuilder& add(const QByteArray& name, const QByteArray& content, bool deflate = true);
    // A deflated entry of `inflatedSize` zero bytes whose headers declare `declaredSize`.
    ZipBuilder& addZeros(const QByteArray& name, quint64 inflatedSize, quint32 declaredSize);
    // An entry whose headers declare `declaredSize` but that holds only `content`.
    ZipBuilder& addWithDeclaredSize(const QByteArray& name, const QByteArray& content, quint32 declaredSize);

    // What every local header says where other writers' local headers differ from the
    // central directory, which stays as it is: unzip and Python's zipfile read such
    // archives, libzip's strict consistency check refuses all but the first.
    struct LocalHeaders {
        QByteArray extraField; // an extra field the directory does not repeat
        quint16 versionNeeded = 20;
        quint16 modificationTime = 0; // the directory's is 0 (midnight)
    };
    ZipBuilder& setLocalHeaders(const LocalHeaders& headers);
    // The padding extra field (0xa220, a "growth hint") that .NET's packaging library
    // writes into local headers only, with `padding` bytes of room.
    static QByteArray growthHint(quint16 padding = 20);

    // The archive; with more than 65,535 entries the end record is written in its zip64
    // form. A non-zero claimedEntries writes the zip64 form with that entry count instead
    // of the true one.
    QByteArray build(quint64 claimedEntries = 0) const;

    static QByteArray deflated(const QByteArray& content);

private:
    struct Entry {
        QByteArray name;
        QByteArray stored; // the bytes as they sit in the archive
        quint16 method = 0;
        quint32 crc = 0;
        quint32 declaredSize = 0;
    };
    QList<Entry> m_entries;
    LocalHeaders m_local;
};

// The bytes of one entry of an archive, read with libzip; empty when the archive or the
// entry cannot be read.
QByteArray zipEntry(const QByteArray& archive, const char* name);
