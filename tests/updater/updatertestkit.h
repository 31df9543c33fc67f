#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include "localhttpserver.h"

// What the updater tests share: the local HTTPS server with the test certificate in
// fixtures/ (trusted by the updater's transport for the test's life), and archives
// built entry by entry.
namespace UpdaterTestKit {

QSslCertificate certificate();
QSslKey key();

// Listens with TLS on 127.0.0.1 and makes the updater trust the test certificate.
bool listen(LocalHttpServer& server);
// "127.0.0.1:<port>", the host the checker is pointed at.
QString host(const LocalHttpServer& server);

QString sha256(const QByteArray& bytes);

struct Entry {
    enum Kind { file, folder, symlink, hardlink };
    QString path;
    Kind kind = file;
    QByteArray content; // file bytes, or the link's target
    int mode = 0644;
};

enum class Format { zip, tarGz };

// Writes an archive with these entries, in order, exactly as given (no checks).
bool writeArchive(const QString& path, Format format, const QList<Entry>& entries);

// A program folder's entries below prefix ("quillmere/"): an executable bin/quillmere
// that appends "<version> <arguments>" to the file named by QUILLMERE_TEST_LAUNCH_LOG,
// and a version.txt.
QList<Entry> programEntries(const QString& prefix, const QString& version);

// Creates such a program folder on disk.
bool writeProgramFolder(const QString& folder, const QString& version);

} // namespace UpdaterTestKit
