/*
 * Builds the material for updater tests: a TLS server identity read from fixture files, archives
 * written through libarchive, and a small program as archive entries or as a folder on disk. The
 * archive entries and the folder share one script generator, so a program unpacked from an archive
 * and one written directly behave alike for the same version. Failures come back as false or empty
 * values, which callers have to check.
 */
#include "updatertestkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>

#include "updater/updatenetwork.h"

namespace {

QByteArray readFixture(const char* name)
{
    QFile file(QStringLiteral(UPDATER_FIXTURES "/") + QString::fromLatin1(name));
    // A fixture that can't be opened gives empty bytes, so the certificate or key built from it is
    // null.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray programScript(const QString& version)
{
    // Version 1.2 started with "--a b" logs the line "1.2 --a b". The closing exit 0 matters when
    // the log variable is unset: the failed test would otherwise become the script's status.
    return "#!/bin/sh\n"
           "[ -n \"$QUILLMERE_TEST_LAUNCH_LOG\" ] && echo \""
        + version.toUtf8() + " $*\" >>\"$QUILLMERE_TEST_LAUNCH_LOG\"\nexit 0\n";
}

} // namespace

QSslCertificate UpdaterTestKit::certificate()
{
    return QSslCertificate(readFixture("test-server.crt"), QSsl::Pem);
}

QSslKey UpdaterTestKit::key()
{
    return QSslKey(readFixture("test-server.key"), QSsl::Rsa, QSsl::Pem);
}

bool UpdaterTestKit::listen(LocalHttpServer& server)
{
    UpdateNetwork::setAdditionalCaCertificatesForTesting({certificate().toPem()});
    return server.listenTls(certificate(), key());
}

QString UpdaterTestKit::host(const LocalHttpServer& server)
{
    return QStringLiteral("127.0.0.1:%1").arg(server.port());
}

QString UpdaterTestKit::sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool UpdaterTestKit::writeArchive(const QString& path, Format format, const QList<Entry>& entries)
{
    archive* a = archive_write_new();
    if (format == Format::zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        const QByteArray name = e.path.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_perm(entry, e.mode);
        QByteArray target = e.content;
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size goes into the header, so it must be set before the header is written.
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, target.constData());
            break;
        case Entry::hardlink:
            // A hard link is a regular file entry with a target and no data of its own.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, target.constData());
            break;
        }
        // Anything but ARCHIVE_OK counts as failure, warnings included, and ends the loop at the
        // next entry.
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.kind == Entry::file && !e.content.isEmpty())
            ok = archive_write_data(a, e.content.constData(), size_t(e.content.size())) == e.content.size();
        archive_entry_free(entry);
    }
    // Closing comes first in the condition so that it runs even after a failure; it also writes
    // the archive's ending, so its result counts.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

QList<UpdaterTestKit::Entry> UpdaterTestKit::programEntries(const QString& prefix, const QString& version)
{
    // The prefix is joined as it stands and needs its own trailing slash; an empty one puts bin/
    // at the archive's root.
    return {
        {prefix + QStringLiteral("bin/"), Entry::folder, {}, 0755},
        {prefix + QStringLiteral("bin/quillmere"), Entry::file, programScript(version), 0755},
        {prefix + QStringLiteral("version.txt"), Entry::file, version.toUtf8(), 0644},
    };
}

bool UpdaterTestKit::writeProgramFolder(const QString& folder, const QString& version)
{
    if (!QDir().mkpath(folder + QStringLiteral("/bin")))
        return false;
    QFile program(folder + QStringLiteral("/bin/quillmere"));
    QFile text(folder + QStringLiteral("/version.txt"));
    if (!program.open(QIODevice::WriteOnly) || program.write(programScript(version)) < 0)
        return false;
    // Closed before returning, because Linux refuses to execute a file that is still open for
    // writing.
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                           | QFileDevice::ExeOther);
    return text.open(QIODevice::WriteOnly) && text.write(version.toUtf8()) >= 0;
}
