#pragma once

#include <QString>

// A failure of the file system, reported as the platform reports it: an errno value,
// the path concerned and the system's description. Callers word their own message.
// A file whose bytes are not valid UTF-8 is reported as EILSEQ.
struct FileError {
    int code = 0;
    QString path;
    QString message;

    // The error for errno value code at path, with the system's description.
    static FileError fromCode(int code, const QString& path);
    // The same with a description of our own.
    static FileError withMessage(int code, const QString& path, const QString& message);

    bool operator==(const FileError&) const = default;
};
