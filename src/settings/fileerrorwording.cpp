/*
 * Chooses the sentence shown for a file error. The error's reason decides first; a system error
 * then tries the string tables by errno, next its own message, and last the bare number, so the
 * result is not empty even when the error carries no message.
 */
#include "fileerrorwording.h"

#include <cerrno>

#include "l10n.h"

namespace FileErrorWording {

namespace {

// The table's sentence for a system cause, or an empty text for one it has none for.
QString systemCause(int code)
{
    const char* key = nullptr;
    switch (code) {
    case ENOENT: key = "workspace.error.file.not_found"; break;
    case EEXIST: key = "workspace.error.file.exists"; break;
    case ENOTDIR: key = "workspace.error.file.not_a_folder"; break;
    case EISDIR: key = "workspace.error.file.is_a_folder"; break;
    case ENOTEMPTY: key = "workspace.error.file.folder_not_empty"; break;
    case EXDEV: key = "workspace.error.file.other_disk"; break;
    case ELOOP: key = "workspace.error.file.too_many_links"; break;
    case EIO: key = "workspace.error.file.io"; break;
    case EBUSY: key = "workspace.error.file.busy"; break;
    case EACCES:
    case EPERM: key = "workspace.error.file.no_access"; break;
    case EROFS: key = "workspace.error.read_only"; break;
    case ENOSPC:
    case EDQUOT: key = "workspace.error.disk_full"; break;
    case ENAMETOOLONG: key = "workspace.error.name_too_long"; break;
    // The empty text tells of() to go on to the error's message, and keeps a null key from
    // reaching the lookup below.
    default: return {};
    }
    return L10n::f(QString::fromLatin1(key));
}

} // namespace

QString of(const FileError& error)
{
    switch (error.reason) {
    case FileError::Reason::notRegularFile: return L10n::f(QStringLiteral("workspace.error.file.not_regular"));
    case FileError::Reason::unsafePath: return L10n::f(QStringLiteral("workspace.error.file.unsafe_path"));
    case FileError::Reason::invalidName: return L10n::f(QStringLiteral("workspace.error.file.invalid_name"));
    case FileError::Reason::described:
        if (!error.message.isEmpty())
            return error.message;
        // A described error with an empty message leaves the switch and ends as the numbered text.
        break;
    case FileError::Reason::system:
        // The table's sentence wins over the message because it is in the interface language:
        // ENOENT gives the "not_found" sentence even when a message is present.
        if (const QString cause = systemCause(error.code); !cause.isEmpty())
            return cause;
        if (!error.message.isEmpty())
            return error.message;
        break;
    }
    // With no sentence and no message, code 22 reads "POSIX Code 22".
    return QStringLiteral("POSIX Code ") + QString::number(error.code);
}

} // namespace FileErrorWording
