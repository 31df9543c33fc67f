#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "windowservices.h"
#include "workspace/asker.h"

class DocumentSaver;
class MarkdownDocument;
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
    // and the user asked Save, Cancel or Discard: Save writes that document (shown
    // again if another became current meanwhile) and gives true when it is clean
    // afterwards (a cancelled panel, an unresolved change on disk or a failed write keep
    // it modified); Discard drops the modified flag of that document only and gives
    // true; Cancel gives false.
    bool confirmCloseIfDirty(const WorkspaceTab& tab);

    // Before the tabs go with their notes' files (moved to the trash): asks about each
    // modified one in turn, with the question closing it asks, and acts only once every
    // answer is in. Save writes those documents, in tab order; Discard leaves the edits to
    // go with the tab, which the caller closes unasked. False at the first Cancel, with
    // nothing saved and no document changed; false also when a save leaves its document
    // modified (a failed write, whose error the window shows, or an unresolved change on
    // disk), after which nothing is to go.
    bool confirmLosingTabs(const QList<WorkspaceTab>& tabs);

    // The modified tabs, in tab order.
    QList<WorkspaceTab> dirtyTabs() const;
    // Asks about each modified document in turn, in tab order, then about a modified
    // current document without a tab; the tabs are looked at again after each answer,
    // so that a document that became modified or current meanwhile is asked about too.
    // False at the first answer that keeps its document, and the later ones are not
    // asked about.
    bool confirmCloseWindow();

    // A document's name in the questions: its title, or the untitled name.
    static QString documentName(const WorkspaceTab& tab);

private:
    // Shows the tab and puts the question about its unsaved edits.
    Asker::Answer askAbout(const WorkspaceTab& tab);
    // Saves the tab's document, shown again first; whether it is clean afterwards.
    bool save(const WorkspaceTab& tab);
    // The first modified document not asked about yet, as its tab.
    std::optional<WorkspaceTab> nextUnasked(const QList<std::shared_ptr<MarkdownDocument>>& asked) const;

    WindowServices& m_services;
    DocumentSaver& m_saver;
};
