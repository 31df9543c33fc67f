#include "documentwritejob.h"

#include <QCryptographicHash>

#include <algorithm>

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
    // Written beside the file under a short name and moved over it, so that the old
    // text stays whole until the new one is complete, whatever the length of its name.
    // The bytes are made and hashed a stretch at a time as they are written: a long
    // text is never held a second time as bytes. No stretch ends between the two halves
    // of a surrogate pair, so the bytes are those of the whole text encoded at once.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QString& text = result.text;
    const auto produce = [&text, &hash](const SafeFileOps::ByteSink& sink) {
        constexpr qsizetype stretch = qsizetype(1) << 20;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype length = std::min(stretch, text.size() - from);
            if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
                --length;
            const QByteArray bytes = QStringView(text).sliced(from, length).toUtf8();
            hash.addData(bytes);
            if (!sink(bytes))
                return false;
            from += length;
        }
        return true;
    };
    if (auto written = SafeFileOps::replaceFile(path, produce); !written) {
        result.error = written.error();
        return result;
    }
    result.written = true;
    result.checksum = QString::fromLatin1(hash.result().toHex());
    return result;
}

} // namespace DocumentWriteJob
