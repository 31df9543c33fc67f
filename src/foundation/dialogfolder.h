#pragma once

#include <QString>
#include <optional>

// The folder a file dialog opens in, the one rule for every open, save and folder panel
// of the program: the current note's own folder, else the folder of the window's vault,
// else the folder last used for that kind of file, else the home folder. Never the program's working folder, which is "/"
// for a program started from a desktop launcher. A folder that no longer exists is
// passed over. The last folders last as long as the program runs. Main thread only.
class DialogFolder {
public:
    enum class Kind {
        document, // File > Open, Save As, the folder of a new file
        noteTemplate, // Save as Template
        exportedFile, // HTML, PDF and DOCX exports
        vault, // a folder opened as a vault, the default workspace folder
        repository, // a local Git repository
    };

    // notePath: the absolute path of the current note's file; none for an untitled note
    // and where no note is current. vaultPath: the folder of the vault the window has
    // open; none without one.
    static QString startFolder(Kind kind, const std::optional<QString>& notePath,
                               const std::optional<QString>& vaultPath = std::nullopt);
    // Remembers the folder of a file just chosen in a panel of that kind.
    static void rememberFile(Kind kind, const QString& chosenFilePath);
    // Remembers a folder just chosen in a folder panel of that kind.
    static void rememberFolder(Kind kind, const QString& chosenFolderPath);
};
