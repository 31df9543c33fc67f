#pragma once

#include <QString>
#include <optional>

// The folder an export's save panel opens in: the note's own folder, else the folder
// the last export went to, else the home folder. A folder that no longer exists is
// passed over. The last export's folder lasts as long as the program runs. Main thread
// only.
class ExportFolder {
public:
    // documentPath: the absolute path of the note's file; none for an untitled note.
    static QString forDocument(const std::optional<QString>& documentPath);
    // Remembers the folder of a file an export has just been written to.
    static void rememberExport(const QString& exportedFilePath);
    // Forgets the last export's folder (tests start from nothing).
    static void reset();
};
