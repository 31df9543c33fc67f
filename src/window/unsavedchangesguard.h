#pragma once

#include <QList>
#include <QString>

#include "windowservices.h"

class DocumentSaver;
class WorkspaceTab;

// The questions before unsaved edits could be lost: closing a tab, and closing the
// window (its close button, Close Window, or quitting). The window's question is the
// tab question asked for every modified tab in turn, so that each one is saved or
// discarded on its own; a save that fails or is cancelled keeps the window open. Main
// thread only.
class UnsavedChangesGuard {
public:
    UnsavedChangesGuard(WindowServices& services, DocumentSaver& saver);

    // True at once for a tab whose document is not modified. Otherwise the tab is shown
    // and the user asked Save, Cancel or Discard: Save gives true when the document is
    // clean afterwards (a cancelled panel, an unresolved change on disk or a failed
    // write keep it modified); Discard drops the modified flag and gives true; Cancel
    // gives false.
    bool confirmCloseIfDirty(const WorkspaceTab& tab);

    // The modified tabs, in tab order.
    QList<WorkspaceTab> dirtyTabs() const;
    // Asks about each modified tab in turn (as they were before the first question);
    // false at the first answer that keeps its tab, and the later tabs are not asked
    // about.
    bool confirmCloseWindow();

    // A document's name in the questions: its title, or the untitled name.
    static QString documentName(const WorkspaceTab& tab);

private:
    WindowServices& m_services;
    DocumentSaver& m_saver;
};
