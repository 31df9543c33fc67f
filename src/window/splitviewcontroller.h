#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "documents/vaultnoteref.h"
#include "windowservices.h"

class DocumentOpener;
class MarkdownDocument;
class WorkspaceTab;
class WorkspaceViewModel;

// The split editor's state of one window and the gestures that steer it: which tab the
// right column shows (WindowFileState::secondaryTabID), which column is active (it takes
// the tab strip's choices, the sidebar's notes and drops, and the inspector shows its
// document), the switch itself, and the short flash of a column becoming active. The
// split is shown while the setting is on, the right column's tab is open and more than
// one tab is open; a stale right tab or a single tab hides it without touching the
// setting. Main thread only.
class SplitViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int flashMilliseconds = 220;

    SplitViewController(WorkspaceViewModel& model, WindowFileState& state, DocumentOpener& opener,
                        QObject* parent = nullptr);

    // The document of the open tab the right column names; none without one.
    std::shared_ptr<MarkdownDocument> secondaryDocument() const;
    bool splitViewEffective() const;
    // The toolbar's split button is off with a single tab and no vault notes.
    bool splitToggleDisabled() const;
    SplitColumn activeSplitColumn() const { return m_state.activeSplitColumn; }
    const std::optional<QUuid>& secondaryTabID() const { return m_state.secondaryTabID; }
    // The column showing the flash of becoming active, for 0.22 s after it did.
    const std::optional<SplitColumn>& splitFlashColumn() const { return m_flashColumn; }

    // Switches the split on or off (the setting is saved). Turning it on keeps an open
    // right tab, else takes the first other open tab, else opens the next vault note not
    // yet open in a pinned tab; with none of them the split stays off.
    void toggleSplitView();
    // A note chosen in the sidebar: in the active column while the split is shown.
    void handleSidebarSelect(const VaultNoteRef& note);
    // The same, pinning the note's tab.
    void handleSidebarDoubleClick(const VaultNoteRef& note);
    // A tab chosen in the tab strip: the right column's while it is active.
    void handleTabBarSelect(const WorkspaceTab& tab);
    // A vault note dropped onto a column is shown there, and the column becomes active.
    void handleSidebarDrop(const VaultNoteRef& note, SplitColumn column);
    // A dragged text: the note it names (its id, or "path:" and its path) is dropped
    // onto the column. False when the text names no vault note.
    bool handleNoteIDDrop(const QString& text, SplitColumn column);
    // A file dropped onto a column: Markdown, text and JSON open in that column, other
    // kinds go by the drop setting; the column becomes active.
    void handleFileDrop(const QString& path, SplitColumn column);
    // Makes the column the active one with a flash; nothing when it is already.
    void activate(SplitColumn column);

signals:
    // Anything above changed: the editor area follows.
    void changed();

private:
    void showInColumn(const QUuid& tab, SplitColumn column);
    void pinTab(const QUuid& tab);

    WorkspaceViewModel& m_model;
    WindowFileState& m_state;
    DocumentOpener& m_opener;
    std::optional<SplitColumn> m_flashColumn;
};
