#pragma once

#include <QString>

#include "foundation/fileerror.h"

// A file error as the user reads it, in the interface's language: the causes found here
// and the common system causes get a sentence of the tables; a description of our own
// is shown as it is; any other system cause as the system describes it, or as
// "POSIX Code" and its number without a description.
namespace FileErrorWording {

QString of(const FileError& error);

} // namespace FileErrorWording
