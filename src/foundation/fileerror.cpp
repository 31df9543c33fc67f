/*
 * Builds FileError values with either the system's text for the code or the caller's own.
 */
#include "fileerror.h"

#include <QtGlobal>

FileError FileError::fromCode(int code, const QString& path)
{
    return FileError{code, path, qt_error_string(code)};
}

FileError FileError::withMessage(int code, const QString& path, const QString& message, Reason reason)
{
    return FileError{code, path, message, reason};
}
