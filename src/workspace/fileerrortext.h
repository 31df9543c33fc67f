#pragma once

#include <QString>

#include "foundation/fileerror.h"

// How the workspace words a file error after its own prefix: the error's text, else
// "POSIX Code" and its number.
inline QString fileErrorText(const FileError& error)
{
    if (!error.message.isEmpty())
        return error.message;
    return QStringLiteral("POSIX Code ") + QString::number(error.code);
}
