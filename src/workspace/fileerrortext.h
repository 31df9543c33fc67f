#pragma once

#include <QString>

#include "foundation/fileerror.h"
#include "settings/fileerrorwording.h"

// How the workspace words a file error after its own prefix, in the user's language (see
// FileErrorWording).
inline QString fileErrorText(const FileError& error)
{
    return FileErrorWording::of(error);
}

// Why a file could not be read: a file past the reader's limit in the user's language
// (naming the file and the limit), any other cause as fileErrorText words it.
QString readFailureText(const FileError& error);

// Why a file could not be written, in the user's language for the causes a user can
// act on (the disk is full, the name is too long, writing there is not permitted, the
// disk is read-only); any other cause as fileErrorText words it.
QString writeFailureText(const FileError& error);
