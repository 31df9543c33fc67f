#pragma once

#include <QString>

// A failure of the file system, reported as the platform reports it: an errno value,
// the path concerned and the system's description. Callers word their own message.
// A file whose bytes are not valid UTF-8 is reported as EILSEQ.
struct FileError {
    // What the message describes, for those who word it in the user's language (the
    // message itself is English, for the log): the system's description of the code,
    // a description of our own, or one of the causes found here.
    enum class Reason : unsigned char { system, described, notRegularFile, unsafePath, invalidName };

    int code = 0;
    QString path;
    QString message;
    Reason reason = Reason::system;

    // The error for errno value code at path, with the system's description.
    static FileError fromCode(int code, const QString& path);
    // The same with a description of our own.
    static FileError withMessage(int code, const QString& path, const QString& message,
                                 Reason reason = Reason::described);

    bool operator==(const FileError&) const = default;
};
