#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "settings/templatecolors.h"

class MarkdownDocument;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class ToolbarIconButton;
class ToolbarSecondTier;
class ToolOverflowMenu;

// The row under the window's header: the document tab strip and the action icons (open,
// the unsaved-file warning, the extra tools, the second tier, undo and redo, save and
// settings or the overflow menu). It adapts to its own width W in four tiers:
//
//   W >= 1100        one row (32 px), extra tools, save and settings
//   870 <= W < 1100  one row (32 px), overflow menu instead
//   700 <= W < 870   two rows (68 px), extra tools, save and settings
//   W < 700          two rows (68 px), overflow menu instead
//
// Undo and redo post "applyUndo" and "applyRedo" to the editor historyTarget names (to
// the active editor without one); the other controls ask the window through signals.
// Main thread only.
class WindowToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int oneRowHeight = 32;
    static constexpr int twoRowHeight = 68;

    struct Tier {
        bool useCompactToolbar = false; // two rows
        int toolbarCompactness = 0; // 1: no extra tools, the overflow menu for save and settings
        bool operator==(const Tier&) const = default;
    };
    static Tier tierFor(int width);
    // The row's height at a width: two rows or one. A layout that holds the toolbar
    // gives it this height for the width it gives it (height for width).
    static int rowHeightFor(int width);

    explicit WindowToolbar(QWidget* parent = nullptr);
    ~WindowToolbar() override;

    bool useCompactToolbar() const { return m_tier.useCompactToolbar; }
    // The least width that shows every control of the narrowest tier (two rows, the
    // overflow menu) unclipped, the unsaved-file warning included.
    int narrowestWidth() const { return actionsWidth(false, true); }
    int toolbarCompactness() const { return m_tier.toolbarCompactness; }

    // The tab strip to host at the row's leading side (an empty spacer while none).
    // The toolbar takes it as a child; a previous strip is deleted.
    void setTabStrip(QWidget* strip);
    QWidget* tabStrip() const { return m_tabStrip; }
    // The tab strip's rename gesture ends here: asks the window to rename the document
    // of exactly that tab (renameRequested).
    void requestRename(const QUuid& tabID);

    // The active document: the warning while it has no file, undo while it is modified,
    // the save symbol's filled accent form while it is modified.
    void setDocument(const std::shared_ptr<MarkdownDocument>& document);
    // While the note's file is read or its text comes into the editor, what is typed
    // waits for it, and so does an Undo given meanwhile: undo stays available then.
    void setTextComingIn(bool comingIn);
    // The undo history of the editor that Undo and Redo reach: undo is available while it
    // holds a step to undo (a save in the background or in the foreground takes none),
    // redo while it holds one to redo. Without an editor's history (before one is bound)
    // undo follows the document's unsaved edits and redo stays available.
    void setEditorHistory(bool canUndo, bool canRedo);
    void applyTheme(const TemplateColors& colors);
    // The text view whose history Undo and Redo act on: the window's editor, the column
    // the keys went to last. Unset or null: the active editor of the application.
    std::function<QObject*()> historyTarget;

    ToolbarIconButton* openButton() const { return m_open; }
    QLabel* unsavedWarning() const { return m_warning; }
    QWidget* extraTools() const { return m_extraTools; }
    QToolButton* themeMenuButton() const { return m_themeMenu; }
    ToolbarSecondTier* secondTier() const { return m_secondTier; }
    ToolbarIconButton* undoButton() const { return m_undo; }
    ToolbarIconButton* redoButton() const { return m_redo; }
    QToolButton* saveButton() const { return m_save; }
    ToolbarIconButton* settingsButton() const { return m_settings; }
    ToolOverflowMenu* overflowMenu() const { return m_overflow; }

signals:
    void openRequested();
    void openVaultRequested();
    void repositoryRequested();
    void templateGalleryRequested();
    void exportRequested();
    void saveRequested();
    void settingsRequested();
    void renameRequested(const QUuid& tabID);
    void tierChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTier(int width);
    // The width the action icons take with the extra tools, save and settings (roomy)
    // or with the overflow menu, with or without the unsaved-file warning.
    int actionsWidth(bool roomy, bool withWarning) const;
    void refreshDocumentState();
    void refreshHistoryButtons();

    Tier m_tier;
    bool m_themeApplied = false;
    bool m_tierKnown = false;
    TemplateColors m_colors;
    std::shared_ptr<MarkdownDocument> m_document;
    QMetaObject::Connection m_documentConnection;
    bool m_documentStateKnown = false;
    bool m_shownModified = false;
    bool m_shownUnsaved = false;
    bool m_textComingIn = false;
    struct History {
        bool canUndo = false;
        bool canRedo = false;
    };
    std::optional<History> m_history;
    QBoxLayout* m_rows = nullptr;
    QWidget* m_tabHost = nullptr;
    QPointer<QWidget> m_tabStrip;
    QWidget* m_actions = nullptr;
    ToolbarIconButton* m_open = nullptr;
    QLabel* m_warning = nullptr;
    QWidget* m_extraTools = nullptr;
    QList<ToolbarIconButton*> m_extraButtons;
    QToolButton* m_themeMenu = nullptr;
    ToolbarSecondTier* m_secondTier = nullptr;
    ToolbarIconButton* m_undo = nullptr;
    ToolbarIconButton* m_redo = nullptr;
    QList<QWidget*> m_dividers;
    QToolButton* m_save = nullptr;
    ToolbarIconButton* m_settings = nullptr;
    ToolOverflowMenu* m_overflow = nullptr;
};
