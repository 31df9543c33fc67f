#pragma once

#include <QObject>
#include <QString>

#include "windowservices.h"

// The window side of saving: Save (Save As for a document without a file), Save As,
// Save As Template, and the question when the file changed on disk since it was last
// read or written. Writing, the disk check and reloading are the workspace's
// (WorkspaceViewModel::saveDocument). Main thread only.
class DocumentSaver : public QObject {
    Q_OBJECT
public:
    DocumentSaver(WindowServices& services, WindowFileState& state, QObject* parent = nullptr);

    // Saves the current document to its own file, or through Save As without one; a
    // change on disk is then put to the user.
    void saveDocument();
    // The save panel, then the current document written to the chosen file. Saving
    // onto the document's own file checks the disk as Save does.
    void saveDocumentAs();
    // The save panel, then the document written as a template file, which then opens.
    void saveDocumentAsTemplate();
    // When the last save found the file changed on disk: load the disk's version,
    // cancel (nothing written, the document stays modified), or overwrite.
    void presentExternalChangeAlertIfNeeded();

    // The file-name filters of the Save As panel, Markdown first.
    static QStringList saveAsFilters();

private:
    WindowServices& m_services;
    WindowFileState& m_state;
};
