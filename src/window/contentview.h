#pragma once

#include <QHash>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "documentexporter.h"
#include "documents/markerkind.h"
#include "documents/vaultnoteref.h"
#include "hostedsheet.h"
#include "settings/repositorysettings.h"
#include "windowidentity.h"
#include "windowservices.h"

class AppHeader;
class Asker;
class EditorPaneBinding;
class InspectorColumn;
class LiveResizeValue;
class MarkdownDocument;
class ResizableDivider;
class ShellRule;
class SplitEditorPair;
class SplitViewController;
class ThemeDecorationOverlay;
struct VaultNoteRef;
class DocumentOpener;
class DocumentSaver;
class EditorStatusStrip;
class EditorTextView;
class QTimer;
class TextEditView;
class ToolbarBinding;
class WindowToolbar;
class DictationController;
class UnsavedChangesGuard;
class WorkflowPanelState;
class WindowCommandReceiver;
class WindowIdentityProbe;
class WorkspaceFilePicker;
class WorkspaceTab;
class WorkspaceViewModel;
struct CommandNotification;

// The root of every main window. It owns the window's workspace (WorkspaceViewModel)
// and the window's own state, lays out the header over the editor workspace (the
// editor pane of the current document, which hosts its find bar, and the status strip
// under it), and acts on the commands the routing rule (CommandRouting) gives this
// window: opening and dropping files (DocumentOpener), saving (DocumentSaver), the
// unsaved-changes questions (UnsavedChangesGuard), the links list and jump to line.
// Its alerts go through an Asker and its file panels through a WorkspaceFilePicker,
// both replaceable by tests. Main thread only.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumContentWidth = 640;
    static constexpr int minimumContentHeight = 400;

    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    // The hosting window's identity; none until one event-loop turn after the view
    // entered a shown window, and none again once the window is hidden.
    std::optional<WindowID> hostWindowID() const { return m_hostWindowID; }

    AppHeader* header() const { return m_header; }
    QWidget* editorShell() const { return m_editorShell; }
    // The places of the editor shell, each an empty widget with a zero-margin vertical
    // layout that its view is added to: the vault sidebar at the left (shown while the
    // sidebar is), the toolbar row at the top of the main column, the editor column
    // (the single editor, or the split pair), the inspector at the right (shown while
    // the inspector is) and the status bar row at the bottom of the main column.
    QWidget* sidebarSlot() const { return m_sidebarSlot; }
    QWidget* toolbarSlot() const { return m_toolbarSlot; }
    QWidget* editorColumn() const { return m_editorColumn; }
    QWidget* inspectorSlot() const { return m_inspectorSlot; }
    QWidget* statusBarSlot() const { return m_statusBarSlot; }
    bool isSidebarVisibleLocal() const { return m_sidebarVisible; }
    bool isInspectorVisibleLocal() const { return m_inspectorVisible; }
    EditorStatusStrip* statusStrip() const { return m_statusStrip; }
    // What the status bar and the find button say of the active column's document.
    class ActiveColumnStatus* activeColumnStatus() const { return m_activeColumnStatus; }
    // The toolbar row and the window's dictation.
    WindowToolbar* toolbar() const;
    DictationController* dictation() const;

    WorkspaceViewModel* viewModel() const { return m_viewModel.get(); }
    TextEditView* editor() const { return m_editor; }

    // What the window lends its parts, and the window state they share. Tests replace
    // the conversion, the default application and the clock here.
    WindowServices& services() { return m_services; }
    WindowFileState& fileState() { return m_fileState; }
    DocumentOpener* opener() const { return m_opener; }
    DocumentSaver* saver() const { return m_saver; }
    UnsavedChangesGuard& guard() const { return *m_guard; }
    // The workflow section of the inspector for the current document.
    WorkflowPanelState* workflowPanel() const { return m_workflow; }

    // Re-reads the theme colours. Runs by itself whenever a setting the colours are
    // resolved from changes, and on the settings' general announcement.
    void applyTheme();

    // Save, Save As and Save As Template of the current document (DocumentSaver).
    void saveDocument();
    void saveDocumentAs();
    void saveDocumentAsTemplate();
    void presentExternalChangeAlertIfNeeded();
    // The open panel, then the chosen file opened by its kind (DocumentOpener).
    void openDocumentFromDialog();
    void performOpen(const QString& path);

    // The unsaved-changes questions (UnsavedChangesGuard): one tab, and the window,
    // which asks about every modified tab in turn and is false as soon as one stays.
    // They ask about the notes as they are: the window's commands first let what was
    // typed for a note land (heldInputWait()).
    bool confirmCloseIfDirty(const WorkspaceTab& tab);
    bool confirmCloseWindow();
    // Before the window closes (its close button, Close Window, quitting): once what was
    // typed for its notes has landed (each tab holding some shown for it, its text brought
    // in), every modified tab is asked about. The answer when it could be given at once;
    // otherwise none, and `later` hears it once the notes are in and the questions
    // answered.
    std::optional<bool> confirmCloseWindow(std::function<void(bool)> later);
    // Closes a tab (the tab strip's close button), asking first about its unsaved edits
    // once what was typed for it has landed.
    void closeTabAfterAsking(const WorkspaceTab& tab);
    // Before notes go to the trash (and their tabs, those `closes` picks, with them), once
    // their files are read: what was typed for those notes lands (their tabs shown for
    // it), then their modified tabs are asked about; `answered` hears whether they may
    // go. Other notes keep what waits for them.
    void confirmTrashingTabs(std::function<bool(const WorkspaceTab&)> closes, std::function<void(bool)> answered);
    // The window's wait for what was typed for its notes before it closes or trashes
    // them; while it holds, the window's commands and gestures wait behind it and script
    // calls that would change its tabs or notes are refused.
    class HeldInputWait& heldInputWait() const { return *m_heldWait; }
    // Whether the window holds its tabs (a close, a quit or a move to the trash waits for
    // held input or asks its questions).
    bool holdsItsTabs() const;
    // The questions go through this asker (a message box by default). Not owned; null
    // restores the default.
    void setAsker(Asker* asker);
    // The file panels (the desktop's file dialogs by default). Not owned; null
    // restores the default.
    void setFilePicker(WorkspaceFilePicker* picker);

    // The window's error alert ("Action Failed"), at once while the window is visible,
    // else once it is next shown.
    void showErrorAlert(const QString& message);

    // The links of the current document in a sheet; choosing one selects it in the
    // editor. The links are found away from the window (a note may hold tens of
    // thousands); the sheet comes up once they are, for the text shown then.
    void showLinksList();
    // Runs a command that opens or creates a note (a backlink, a note of the sidebar, a
    // wikilink, New Note) and gives the keyboard to the editor that shows the note: the
    // column whose note it changed, else the one showing the window's current note, the
    // active column first; at once, or, for a note still read, when its tab shows (the
    // editor takes keys then and holds them for its text). Nothing takes the keyboard
    // when no note showed. A note the command created takes the caret at the end of its
    // text (below the heading it starts with), where its writing goes on.
    enum class NewNoteCaret { kept, atEnd };
    void openAndFocus(const std::function<void()>& open, NewNoteCaret caret = NewNoteCaret::kept);
    // A note that opens with front matter, shown by a sheet (the action palette's notes)
    // with its caret at its very start, takes it where typing belongs: after the front
    // matter and below the heading its body opens with. A caret elsewhere, a selection
    // and a text still coming in stay. (Keys typed while a file opens from the system
    // land where it starts, whatever its size, as they were aimed.)
    void placeCaretForTyping(EditorTextView* view);
    // Follows a wikilink Ctrl-clicked in the editor.
    void followWikilink(TextEditView* editor, const QString& target);
    // Puts the editor's caret at a location of its text and shows it.
    void revealLocation(TextEditView* editor, qsizetype location);
    // Asks for a line, filled with the caret's line, and moves the caret there.
    void showJumpToLine();
    // The sheet while it is up (tests answer it); null otherwise.
    class QDialog* presentedSheet() const { return m_sheet; }
    // Runs a sheet to its end and gives its result (QDialog::exec by default). Tests
    // that only route commands answer in place of the user.
    using SheetPresenter = std::function<int(class QDialog& sheet)>;
    void setSheetPresenter(SheetPresenter presenter) { m_sheetPresenter = std::move(presenter); }

    // Shows the transient autocomplete toast with a message over the bottom of the
    // window for 3.0 s (a later message starts the 3.0 s again).
    void showAutocompleteToast(const QString& message);
    class AutocompleteFallbackToast* autocompleteToast() const { return m_toast; }

    // The window commands this root hears (CommandRouting decides which it takes).
    WindowCommandReceiver* commandReceiver() const { return m_commands; }

    // Opens files from the system in this window's workspace, each by its kind; with
    // deduplicate, a file handled by any window less than 1.0 s ago is passed by.
    void openFiles(const QStringList& paths, bool deduplicate);

    // --- The editor workspace's arrangement -------------------------------------------
    // The handles that size the sidebar (200...460, the setting vaultSidebarWidth) and the
    // inspector (240...520, inspectorSidebarWidth). While one is dragged its panel
    // follows the live width; the setting is written (and saved) once, when the drag ends.
    ResizableDivider* sidebarDivider() const { return m_sidebarDivider; }
    ResizableDivider* inspectorDivider() const { return m_inspectorDivider; }
    std::optional<double> liveSidebarWidth() const;
    std::optional<double> liveInspectorWidth() const;
    // The editor area: the window's editor in its left column, and the right column
    // while the split editor is shown.
    SplitEditorPair* splitEditorPair() const { return m_splitPair; }
    // The right column's editor; null until the split editor was first shown.
    TextEditView* secondaryEditor() const { return m_secondaryEditor; }
    // The editor of the active column (the window's editor outside the split).
    TextEditView* activeEditor() const;
    std::optional<double> liveSplitRatio() const;
    // The decoration of the "diary" and "c3p64" themes over the single editor.
    ThemeDecorationOverlay* themeDecorationOverlay() const { return m_decoration; }
    // The left text inset the decoration aligns with, for a text (see
    // ThemeDecorationOverlay::effectiveTextLeftInset).
    static double effectiveTextLeftInset(QStringView content);

    // --- The split editor ----------------------------------------------------------------
    SplitViewController* splitView() const { return m_splitView; }
    // Whether the split editor is shown: the setting is on, the right column's tab is
    // open and more than one tab is.
    bool splitViewEffective() const;
    std::shared_ptr<MarkdownDocument> secondaryDocument() const;
    // The toolbar's split button; see SplitViewController for each.
    void toggleSplitView();
    bool splitToggleDisabled() const;
    // The sidebar's note gestures and the tab strip's choice, in the active column.
    void handleSidebarSelect(const VaultNoteRef& note);
    void handleSidebarDoubleClick(const VaultNoteRef& note);
    void handleTabBarSelect(const WorkspaceTab& tab);

    // --- The inspector column ------------------------------------------------------------
    // What the inspector panel shows and the actions of its gestures.
    InspectorColumn* inspectorColumn() const { return m_inspectorColumn; }
    // The inspector's AI skill: runs the platform skill with this slug on the document
    // the inspector shows, and inserts the output into that document when it arrives.
    void runSkill(const QString& slug);

    // Export of the current document (HTML, PDF, DOCX).
    DocumentExporter* exporter() const { return m_exporter; }

    // The hosted sheets: each is up while its flag is set. present() sets the flag,
    // runs the sheet and clears the flag when it closes; a sheet asked for while another
    // sheet of this window is up is not shown.
    bool isShowing(HostedSheet::Kind kind) const { return m_showingSheet == kind; }
    void presentHostedSheet(HostedSheet::Kind kind, const QVariant& argument = {});
    // The export sheet of the current document, while the workspace's showExportPanel
    // is set; closing it clears the flag.
    void presentExportPanel();
    // The mode the repository browser opens in (set before it is presented).
    RepositoryAccessMode repositoryInitialMode() const { return m_repositoryInitialMode; }
    void setRepositoryInitialMode(RepositoryAccessMode mode) { m_repositoryInitialMode = mode; }

    // The folder panel, then the folder opened as this window's vault in the mode its
    // scores propose; a folder that looks unsuited to indexing asks first.
    void openVaultFromDialog();
    // Mirrors the active vault into its bound cloud workspace, or asks for the workspace
    // when the vault has none. A run asked for while one is under way is ignored.
    void mirrorActiveVault();
    // Pull or push of the selected external repository; its failure in the error alert.
    void pullOrPushExternalRepository(bool push);

    // --- Rename sheets and the vault-mode dialogs
    // The rename sheet of a vault note (the sidebar's rename action): the note's title to
    // edit, its relative path above; a new name renames the note, links included. Up
    // while renamingNote() is set.
    void requestRenameNote(const VaultNoteRef& note);
    const std::optional<VaultNoteRef>& renamingNote() const { return m_renamingNote; }
    // The rename sheet of a vault folder (the sidebar's rename action), given its path
    // relative to the vault: the folder's own name to edit, the path above. Up while
    // renamingFolderPath() is set.
    void requestRenameFolder(const QString& relativePath);
    const std::optional<QString>& renamingFolderPath() const { return m_renamingFolderPath; }
    // The rename sheet of a tab's document (the tab bar's rename action): selects the
    // tab, asks for the name, filled with its title, and renames the active document
    // (its note file too when it is a vault note). Up while showingRenameSheet() is set.
    void requestRenameDocument(const QUuid& tabID);
    bool showingRenameSheet() const { return m_showingRenameSheet; }
    // The vault-mode dialogs, each up while its flag of the workspace is set: the file
    // cap reached, the warning before an indexed vault turns lazy, and the mode of a
    // folder that looks unsuited to indexing. A flag raised while another sheet is up is
    // asked about once that sheet has closed.
    void presentVaultModeDialogs();

    // --- Cloud sync conflicts (the shared CloudSyncManager) ------------------------------
    // The conflict sheet while the manager holds a conflict record, else the smaller
    // conflict view while it holds a conflict with the server's version only. One window
    // shows it: the one whose current document is the conflict's, else one with a tab
    // holding it, else the key window. Asked again once a sheet that is up has closed;
    // closed once the manager's conflict state clears.
    void presentSyncConflictIfNeeded();
    bool presentsSyncConflict() const;
    class QDialog* syncConflictSheet() const { return m_syncConflictSheet; }

    // --- Workflow sheets (the inspector's marker actions)
    // Renames a character, host, speaker or party label throughout the current document;
    // the sheet is filled with the old label. Up while showingBulkRenameSheet() is set.
    // Each acts on the given document (the one whose items were clicked), else on the
    // current document.
    void requestBulkRenameMarker(MarkerKind kind, const QString& oldLabel,
                                 std::shared_ptr<MarkdownDocument> target = {});
    bool showingBulkRenameSheet() const { return m_showingBulkRenameSheet; }
    // The factor for the current document's ingredient quantities (2.0 to start with).
    void requestScaleSheet(std::shared_ptr<MarkdownDocument> target = {});
    bool showingScaleSheet() const { return m_showingScaleSheet; }
    // Pricing tiers written under the current document's pricing heading.
    void requestPricingTierSheet(std::shared_ptr<MarkdownDocument> target = {});
    bool showingPricingTierSheet() const { return m_showingPricingTierSheet; }

signals:
    void hostWindowIDChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What was typed for a note goes with it (HeldInput): a tab whose document another
    // takes the place of (the file read into an empty untitled tab, the same file read
    // again) hands it to that document; a preview that holds some is pinned, as an edit
    // would pin it.
    void followTabDocuments();
    // The single editor waits for a file being read while the tab it shows is the one
    // that file is to take over.
    void updateAwaitedText();
    // The tab with this id, as it is now (a read may have given it another document).
    std::optional<WorkspaceTab> openTab(const QUuid& id) const;
    // Closes a tab whose question was answered, and the window with its last tab.
    void closeTabNow(const WorkspaceTab& tab);
    // Runs Save (or Save As) in its turn among what waits for the text of the active
    // editor's note.
    void runSaveInTurn(bool saveAs);
    // Saves the note the view's keys go to (its input owner), or the current document
    // when the view has none.
    void saveNoteOf(const class EditorTextView& view, bool saveAs);
    void buildServices();
    void buildShell();
    void connectWindowParts(class InspectorWiring& inspector);
    void buildEditorArea();
    void updateEditorArea();
    void updateDecoration();
    void applyLayoutTheme();
    void secondaryTextEdited();
    // Animated: the panels slide and fade (only while the window is shown).
    void applyPanelVisibility(bool animated = false);
    void installCommandHandlers();
    void handleDroppedFileCommand(const CommandNotification& notification);
    void closeActiveTabOrWindow();
    void closeWindowAfterAsking();
    void togglePanel(bool sidebar);
    void bindEditorToDocument();
    // Every non-empty message the workspace publishes is put to the user: at once while
    // the window is visible, else after the window is next shown, each one once and in
    // the order published (files named at launch are read before the window shows).
    void showErrorIfAny();
    void showPendingErrors();
    bool acceptsDrop(const class QMimeData* data) const;
    template <typename Sheet>
    int presentSheet(Sheet* sheet);
    // After a hosted sheet: the editor of the active column takes the keyboard when the
    // sheet showed a note (noteShown), or once a note it asked for has been read.
    void focusEditorAfterSheet(bool noteShown);

    std::unique_ptr<WorkspaceViewModel> m_viewModel;
    WindowServices m_services;
    WindowFileState m_fileState;
    DocumentOpener* m_opener = nullptr;
    DocumentSaver* m_saver = nullptr;
    std::unique_ptr<UnsavedChangesGuard> m_guard;
    class HeldInputWait* m_heldWait = nullptr;
    WorkflowPanelState* m_workflow = nullptr;
    TextEditView* m_editor = nullptr;
    EditorStatusStrip* m_statusStrip = nullptr;
    ToolbarBinding* m_toolbarBinding = nullptr;
    class ActiveColumnStatus* m_activeColumnStatus = nullptr;
    AppHeader* m_header = nullptr;
    QWidget* m_editorShell = nullptr;
    QWidget* m_sidebarSlot = nullptr;
    QWidget* m_toolbarSlot = nullptr;
    QWidget* m_editorColumn = nullptr;
    QWidget* m_inspectorSlot = nullptr;
    QWidget* m_statusBarSlot = nullptr;
    WindowIdentityProbe* m_probe = nullptr;
    std::optional<WindowID> m_hostWindowID;
    QStringList m_pendingErrors;
    WindowCommandReceiver* m_commands = nullptr;
    std::unique_ptr<Asker> m_defaultAsker;
    std::unique_ptr<WorkspaceFilePicker> m_defaultFilePicker;
    class QDialog* m_sheet = nullptr;
    // The links of a document are being found for the links sheet.
    bool m_collectingLinks = false;
    SheetPresenter m_sheetPresenter;
    class AutocompleteFallbackToast* m_toast = nullptr;
    QTimer* m_toastHide = nullptr;
    DocumentExporter* m_exporter = nullptr;
    std::optional<HostedSheet::Kind> m_showingSheet;
    RepositoryAccessMode m_repositoryInitialMode = RepositoryAccessMode::externalGit;
    bool m_sidebarVisible = true;
    bool m_inspectorVisible = true;
    class PanelSlide* m_sidebarSlide = nullptr;
    class PanelSlide* m_inspectorSlide = nullptr;

    // The editor workspace's arrangement.
    std::unique_ptr<LiveResizeValue> m_sidebarWidth;
    std::unique_ptr<LiveResizeValue> m_inspectorWidth;
    std::unique_ptr<LiveResizeValue> m_splitRatio;
    class SidePanelFit* m_panelFit = nullptr;
    ResizableDivider* m_sidebarDivider = nullptr;
    ResizableDivider* m_inspectorDivider = nullptr;
    QList<ShellRule*> m_rules;
    SplitEditorPair* m_splitPair = nullptr;
    SplitViewController* m_splitView = nullptr;
    EditorPaneBinding* m_primaryBinding = nullptr;
    EditorPaneBinding* m_secondaryBinding = nullptr;
    TextEditView* m_secondaryEditor = nullptr;
    ThemeDecorationOverlay* m_decoration = nullptr;
    InspectorColumn* m_inspectorColumn = nullptr;
    // Rename sheets.
    std::optional<VaultNoteRef> m_renamingNote;
    std::optional<QString> m_renamingFolderPath;
    bool m_showingRenameSheet = false;
    // Workflow sheets.
    bool m_showingBulkRenameSheet = false;
    bool m_showingScaleSheet = false;
    bool m_showingPricingTierSheet = false;
    bool m_platformConnected = false;
    // Cloud sync conflicts.
    class QDialog* m_syncConflictSheet = nullptr;
    QUuid m_syncConflictShown;
    void connectSyncConflicts();
    void closeSyncConflictSheet();
    std::shared_ptr<MarkdownDocument> syncConflictDocument(const QString& documentId);
    // The document each tab showed when the tabs last changed.
    QHash<QUuid, std::weak_ptr<MarkdownDocument>> m_tabDocuments;
};
