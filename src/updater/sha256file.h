#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// SHA-256 of update files. An expected checksum must be exactly 64 hexadecimal digits
// (either letter case); anything else, the empty text included, verifies nothing.
namespace Sha256File {

// True for exactly 64 hexadecimal digits, nothing around them.
bool isWellFormed(QStringView checksum);

// The file's digest as 64 lower-case hexadecimal digits, read in 1 MiB pieces so memory
// stays bounded; nothing when the file cannot be opened or read to its end.
std::optional<QString> hexDigest(const QString& path);

// True when the checksum is well formed and equals the file's digest, letter case aside.
bool matches(const QString& path, QStringView expected);

} // namespace Sha256File
