#pragma once

#include <QByteArray>
#include <QString>

// Small helpers the file-system tests share.
namespace TestFiles {

// Writes bytes to path, creating the folders above it; false when any step fails.
bool writeFile(const QString& path, const QByteArray& bytes);

// Lets every background task on the global pool, and the main-thread steps they post,
// run to the end.
void drain();

} // namespace TestFiles
