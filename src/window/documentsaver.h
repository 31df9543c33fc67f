#pragma once

#include <QObject>
#include <QString>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "windowservices.h"

class MarkdownDocument;

// The window side of saving: Save (Save As for a document without a file), Save As,
// Save As Template, and the question when the file changed on disk since it was last
// read or written. Writing, the disk check and reloading are the workspace's
// (WorkspaceViewModel::saveDocument). Main thread only.
class DocumentSaver : public QObject {
    Q_OBJECT
public:
    DocumentSaver(WindowServices& services, WindowFileState& state, QObject* parent = nullptr);

    // Saves the current document to its own file, or through Save As without one; a
    // change on disk is then put to the user. A long text is written on a pool thread
    // while the window goes on, unless the caller must wait for the outcome.
    enum class Wait { no, untilWritten };
    void saveDocument(Wait wait = Wait::no);
    // The save panel, then the current document written to the chosen file. Saving
    // onto the document's own file checks the disk as Save does.
    void saveDocumentAs(Wait wait = Wait::no);
    // The save panel, then the document written as a template file, which then opens.
    void saveDocumentAsTemplate();
    // When the last save found the file changed on disk: load the disk's version,
    // cancel (nothing written, the document stays modified), or overwrite.
    void presentExternalChangeAlertIfNeeded();
    // A document whose file the program changed on disk under its unsaved edits (a pull):
    // the same question, at once for the current document, else once it is shown.
    void askAboutChangeOnDisk(const std::shared_ptr<MarkdownDocument>& document);

    // The file-name filters of the Save As panel, Markdown first.
    static QStringList saveAsFilters();

private:
    // Saves through the workspace; the disk's question follows once it is done.
    void save(const std::optional<QString>& target, bool forceOverwrite, Wait wait,
              std::function<void()> then = {});

    WindowServices& m_services;
    WindowFileState& m_state;
    // Documents whose question waits until they are shown.
    QList<std::weak_ptr<MarkdownDocument>> m_changedOnDisk;
};
