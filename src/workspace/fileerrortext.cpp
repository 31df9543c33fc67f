/*
 * Turns the codes of failed reads and writes into text for the user: codes with a wording of their
 * own are picked out here, and the rest go on to fileErrorText.
 */
#include "fileerrortext.h"

#include <cerrno>

#include "documents/filename.h"
#include "foundation/boundedfilereader.h"
#include "foundation/isolatedtext.h"
#include "settings/l10n.h"

QString readFailureText(const FileError& error)
{
    if (error.code == EFBIG)
        return L10n::f(QStringLiteral("workspace.error.file_too_large"),
                       {IsolatedText::name(FileName::lastComponent(error.path)),
                        BoundedFileReader::limitText(BoundedFileReader::documentLimit)});
    return fileErrorText(error);
}

QString writeFailureText(const FileError& error)
{
    // A full disk and a used-up quota (EDQUOT) get the same text, as do EACCES and EPERM.
    switch (error.code) {
    case ENOSPC:
    case EDQUOT: return L10n::f(QStringLiteral("workspace.error.disk_full"));
    case ENAMETOOLONG: return L10n::f(QStringLiteral("workspace.error.name_too_long"));
    case EACCES:
    case EPERM: return L10n::f(QStringLiteral("workspace.error.permission_denied"));
    case EROFS: return L10n::f(QStringLiteral("workspace.error.read_only"));
    default: return fileErrorText(error);
    }
}
