#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "settings/vaultenumerationmode.h"

class Asker;
class WorkspaceViewModel;

// The three questions about a window's vault mode, put through the window's Asker while
// the view model raises their flags: the file cap an indexed scan reached, the warning
// before an indexed vault turns lazy, and the choice of mode for a folder that looks
// unsuited to indexing. Every answer clears its flag. Also decides, from a folder's
// scores, whether Open Folder as Vault opens the folder at once or asks first.
// Main thread only; the model and the asker must outlive it.
class VaultModeDialogs : public QObject {
    Q_OBJECT
public:
    VaultModeDialogs(WorkspaceViewModel& model, Asker& asker, QObject* parent = nullptr);

    // The folder chosen in the Open Folder as Vault panel. A lazy score below 3 opens it
    // at once in the mode its scores propose (indexed when the indexed score is at least
    // the lazy one); otherwise the folder waits for the mode question.
    void openFolder(const QString& folderPath);

    // Each question once more, while its flag is raised (a window that shows the flag
    // again, say). The questions also come by themselves when a flag is raised.
    void presentCapReached();
    void presentDowngrade();
    void presentHeuristic();

private:
    WorkspaceViewModel& m_model;
    Asker& m_asker;
};
