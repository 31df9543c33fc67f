#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The desktop's "new Markdown file here" entry: given the folder chosen in the file
// manager (or a file in it), asks for a file name, creates the empty file there and
// opens it in the program. An existing file of the chosen name is opened unchanged,
// never overwritten. Reached through the D-Bus method CreateNewMarkdownFile and the
// desktop file's action. Main thread only.
class NewFileService : public QObject {
    Q_OBJECT
public:
    // Asks for the name: the folder and the proposed name; none when cancelled.
    using Prompt = std::function<std::optional<QString>(const QString& folder, const QString& proposed)>;
    // Shows that creating `file` failed with the system's message.
    using ErrorPresenter = std::function<void(const QString& file, const QString& message)>;

    // `open` opens a created (or existing) file in the program.
    explicit NewFileService(std::function<void(const QString& path)> open, QObject* parent = nullptr);

    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    void setErrorPresenter(ErrorPresenter presenter) { m_presentError = std::move(presenter); }

    // The entry itself: the first of the paths names the folder. Without a folder gives
    // the error text for the caller and does nothing else; otherwise the question runs
    // on the next turn of the event loop and this returns none at once.
    std::optional<QString> createNewMarkdownFile(const QStringList& paths);

    // Asks for the name in `folder`, creates the file and opens it.
    void promptAndCreate(const QString& folder);

    // The folder named by the first path: the path itself when it is a folder, the
    // folder holding it when it is a file; none when the list is empty, the path is not
    // absolute or nothing is there.
    static std::optional<QString> resolveFolder(const QStringList& paths);
    // The name offered first: "untitled.md", or "untitled 2.md", "untitled 3.md" ...
    // when that is taken.
    static QString proposedName(const QString& folder);
    // The file an entered name makes: trimmed, "untitled.md" when empty; ".md" appended
    // unless it ends in ".md", ".markdown" or ".txt" (any case); none when the name
    // holds "/" or a NUL.
    static std::optional<QString> resolveTarget(const QString& folder, const QString& rawName);

    // The name dialog and the error alert of the running program.
    static std::optional<QString> askForName(const QString& folder, const QString& proposed);
    static void showError(const QString& file, const QString& message);

private:
    std::function<void(const QString&)> m_open;
    Prompt m_prompt;
    ErrorPresenter m_presentError;
};
