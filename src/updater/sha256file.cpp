/*
 * Checks a file against an expected SHA-256 checksum. matches() tests the checksum's form first,
 * so a malformed one is refused without reading the file, and then compares it with the result of
 * hexDigest().
 */
#include "sha256file.h"

#include <QCryptographicHash>
#include <QFile>

#include "updaterlog.h"

bool Sha256File::isWellFormed(QStringView checksum)
{
    if (checksum.size() != 64)
        return false;
    for (const QChar c : checksum) {
        const char16_t u = c.unicode();
        // Plain ranges, since QChar::isDigit() would also take the digits of other scripts.
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

std::optional<QString> Sha256File::hexDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpdater) << "cannot open" << path << "for its checksum:" << file.errorString();
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 pieceSize = 1024 * 1024;
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), pieceSize);
        if (n < 0) {
            qCWarning(lcUpdater) << "cannot read" << path << "for its checksum:" << file.errorString();
            return std::nullopt;
        }
        if (n == 0)
            break;
        // A read may fill only part of the buffer; the rest is uninitialised or left from the
        // piece before, so just n bytes are hashed.
        hash.addData(QByteArrayView(piece.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool Sha256File::matches(const QString& path, QStringView expected)
{
    if (!isWellFormed(expected))
        return false;
    const std::optional<QString> digest = hexDigest(path);
    return digest && digest->compare(expected, Qt::CaseInsensitive) == 0;
}
