/*
 * Decides which tab each split column shows and which column is active. Sidebar notes and dropped
 * notes first get an open tab, then go through showInColumn: the right column is named by an ID in
 * the shared window state, while the left one is the workspace's active tab. Whether the split is
 * shown is worked out at each call from the setting, that ID and the open tabs, so no separate
 * flag has to be kept in step with them.
 */
#include "splitviewcontroller.h"

#include "documentopener.h"
#include "droppeditems.h"
#include "settings/appsettings.h"
#include "workspace/workspaceviewmodel.h"

#include <QTimer>

SplitViewController::SplitViewController(WorkspaceViewModel& model, WindowFileState& state, DocumentOpener& opener,
                                         QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_state(state)
    , m_opener(opener)
{
    connect(&m_opener, &DocumentOpener::splitStateChanged, this, &SplitViewController::changed);
}

std::shared_ptr<MarkdownDocument> SplitViewController::secondaryDocument() const
{
    if (!m_state.secondaryTabID)
        return {};
    // The ID is looked up among the open tabs each time, so the ID of a closed tab gives null,
    // just as no ID does.
    for (const WorkspaceTab& tab : m_model.openTabs())
        if (tab.id() == *m_state.secondaryTabID)
            return tab.document();
    return {};
}

bool SplitViewController::splitViewEffective() const
{
    return AppSettings::shared().splitViewActive() && secondaryDocument() && m_model.openTabs().size() > 1;
}

bool SplitViewController::splitToggleDisabled() const
{
    if (m_model.openTabs().size() > 1)
        return false;
    return m_model.vaultNotes().isEmpty();
}

void SplitViewController::toggleSplitView()
{
    // The shown state is tested, not the setting: with the setting on but the right tab closed, a
    // toggle shows the split with a new tab. Switching off forgets the right tab, so the next
    // toggle chooses again.
    if (splitViewEffective()) {
        AppSettings::shared().setSplitViewActive(false);
        m_state.secondaryTabID.reset();
        emit changed();
        return;
    }
    if (!secondaryDocument()) {
        // A stale ID must go first, or the check after the loop would take it for a tab that was
        // found.
        m_state.secondaryTabID.reset();
        const std::optional<QUuid>& active = m_model.activeTabID();
        for (const WorkspaceTab& tab : m_model.openTabs())
            if (!active || tab.id() != *active) {
                m_state.secondaryTabID = tab.id();
                break;
            }
        if (!m_state.secondaryTabID)
            if (const auto note = m_model.nextUnopenedNote({}))
                m_state.secondaryTabID = m_model.ensureTab(*note);
    }
    if (!m_state.secondaryTabID)
        return;
    AppSettings::shared().setSplitViewActive(true);
    emit changed();
}

void SplitViewController::showInColumn(const QUuid& tab, SplitColumn column)
{
    // Only the right column has an ID of its own; for the left one the tab is selected in the
    // workspace. An ID of no open tab then selects nothing.
    if (column == SplitColumn::right) {
        m_state.secondaryTabID = tab;
        emit changed();
        return;
    }
    for (const WorkspaceTab& open : m_model.openTabs())
        if (open.id() == tab) {
            m_model.selectTab(open);
            break;
        }
}

void SplitViewController::pinTab(const QUuid& tab)
{
    for (const WorkspaceTab& open : m_model.openTabs())
        if (open.id() == tab) {
            if (open.isPinned())
                return;
            // The open tabs are read-only here, so the pin is set on a copy that goes back through
            // the model.
            WorkspaceTab pinned = open;
            pinned.setIsPinned(true);
            m_model.setActiveTab(pinned);
            return;
        }
}

void SplitViewController::handleSidebarSelect(const VaultNoteRef& note)
{
    if (!splitViewEffective()) {
        m_model.openNote(note, false);
        return;
    }
    if (const std::optional<QUuid> tab = m_model.ensureTab(note))
        showInColumn(*tab, m_state.activeSplitColumn);
}

void SplitViewController::handleSidebarDoubleClick(const VaultNoteRef& note)
{
    if (!splitViewEffective()) {
        m_model.openNote(note, true);
        return;
    }
    const std::optional<QUuid> tab = m_model.ensureTab(note);
    if (!tab)
        return;
    pinTab(*tab);
    showInColumn(*tab, m_state.activeSplitColumn);
}

void SplitViewController::handleTabBarSelect(const WorkspaceTab& tab)
{
    // With the right column active, only the ID in the window state changes; the workspace's
    // active tab stays as it is.
    if (splitViewEffective() && m_state.activeSplitColumn == SplitColumn::right) {
        m_state.secondaryTabID = tab.id();
        emit changed();
        return;
    }
    m_model.selectTab(tab);
}

void SplitViewController::handleSidebarDrop(const VaultNoteRef& note, SplitColumn column)
{
    if (const std::optional<QUuid> tab = m_model.ensureTab(note))
        showInColumn(*tab, column);
    activate(column);
}

bool SplitViewController::handleNoteIDDrop(const QString& text, SplitColumn column)
{
    const std::optional<VaultNoteRef> note = DroppedItems::noteForText(text, m_model.vaultNotes());
    if (!note)
        return false;
    handleSidebarDrop(*note, column);
    return true;
}

void SplitViewController::handleFileDrop(const QString& path, SplitColumn column)
{
    const SplitColumn before = m_state.activeSplitColumn;
    // The opener shows the file in the column and makes the column active.
    m_opener.handleFileDrop(path, column);
    // activate returns at once for a column that is already active, as the opener has left it.
    // Putting the earlier column back lets it run its flash and signal: after a drop on the right
    // with the left active, the state goes right, left, right.
    if (before != column) {
        m_state.activeSplitColumn = before;
        activate(column);
    }
}

void SplitViewController::activate(SplitColumn column)
{
    if (m_state.activeSplitColumn == column)
        return;
    m_state.activeSplitColumn = column;
    m_flashColumn = column;
    emit changed();
    // Every activation ends the flash shown then, also one a later activation started.
    QTimer::singleShot(flashMilliseconds, this, [this] {
        // With one activation at 0 ms and another at 100 ms, the first timer clears the second
        // flash at 220 ms, and the second timer finds nothing to clear at 320 ms.
        if (!m_flashColumn)
            return;
        m_flashColumn.reset();
        emit changed();
    });
}
