#include "documentwritejob.h"

#include <QCryptographicHash>

#include <cerrno>

#include "fileerrortext.h"
#include "foundation/boundedfilereader.h"
#include "foundation/safefileops.h"
#include "workspacelog.h"

namespace DocumentWriteJob {

bool diskCopyDiffers(const QString& path, const QString& knownChecksum)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto read = BoundedFileReader::readInStretches(path, [&hash](QByteArrayView stretch) {
        hash.addData(stretch);
        return true;
    });
    if (!read) {
        // Gone is the one case in which the file may simply be written again. A file
        // that is there but cannot be read (no longer readable, no longer a regular
        // file, past the size a document may have) was changed by someone else as
        // surely as one with other text, and must not be written over unasked.
        if (read.error().code != ENOENT)
            qCWarning(lcWorkspace).noquote()
                << "Could not compare" << path + u':' << fileErrorText(read.error()) << "- treated as changed on disk";
        return read.error().code != ENOENT;
    }
    return QString::fromLatin1(hash.result().toHex()) != knownChecksum;
}

Result write(const QString& path, const MarkdownDocument::ContentSnapshot& content)
{
    Result result;
    result.text = content.text();
    const QByteArray bytes = result.text.toUtf8();
    // Written beside the file under a short name and moved over it, so that the old
    // text stays whole until the new one is complete, whatever the length of its name.
    if (auto written = SafeFileOps::replaceFile(path, bytes); !written) {
        result.error = written.error();
        return result;
    }
    result.written = true;
    result.checksum = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return result;
}

} // namespace DocumentWriteJob
