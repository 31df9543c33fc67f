#include "documentwritejob.h"

#include <QCryptographicHash>

#include <cerrno>
#include <mutex>

#include "fileerrortext.h"
#include "foundation/boundedfilereader.h"
#include "foundation/safefileops.h"
#include "workspacelog.h"

namespace DocumentWriteJob {

namespace {

std::mutex writeHookLock;
std::function<void(const QString&)>& writeHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void setWriteHookForTesting(std::function<void(const QString& path)> hook)
{
    const std::lock_guard guard(writeHookLock);
    writeHook() = std::move(hook);
}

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
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard guard(writeHookLock);
        hook = writeHook();
    }
    if (hook)
        hook(path);
    Result result;
    // Written beside the file under a short name and moved over it, so that the old
    // text stays whole until the new one is complete, whatever the length of its name.
    // The bytes are made from the text as it stands (the last text put together and the
    // edits noted since, shared with the document, which typing meanwhile does not copy)
    // and hashed as they are written.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto produce = [&content, &hash](const SafeFileOps::ByteSink& sink) {
        return content.forEachUtf8Stretch([&hash, &sink](QByteArrayView bytes) {
            hash.addData(bytes);
            return sink(bytes);
        });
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
