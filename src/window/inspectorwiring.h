#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "documents/markdowndocument.h"
#include "documents/markerkind.h"

class ContentView;
class PropertyTypingRun;
class QTimer;
class RightInspectorPanel;
class WorkspaceTab;
class WorkspaceTabsView;
class WorkspaceViewModel;

// Puts a window's right inspector into its inspector place and its tab strip at the
// top of its toolbar row, feeds both from the window's workspace and settings, and
// carries out what they ask: opening a backlink, writing and removing frontmatter
// properties, the vault's mirror sync and unbinding, jumps to a line, and selecting and
// closing tabs (after the unsaved-changes question). The actions whose window parts
// live elsewhere (skill runs, marker renames and toggles, the scaling and pricing
// sheets, renaming a tab) are callbacks the window connects; each names the document
// whose items were clicked. One per window, a child of its ContentView. Main thread
// only.
class InspectorWiring : public QObject {
    Q_OBJECT
public:
    using Document = std::shared_ptr<MarkdownDocument>;

    static InspectorWiring& install(ContentView& view);
    // The window's wiring, if installed.
    static InspectorWiring* of(const ContentView& view);

    RightInspectorPanel* panel() const { return m_panel; }
    WorkspaceTabsView* tabStrip() const { return m_tabs; }

    // The document the inspector shows: the view model's current document unless
    // redirected (the split editor shows the active column's). Everything the panel
    // shows describes it (template, properties and backlinks too), and property edits
    // go into it. Call shownDocumentChanged() whenever the answer changes.
    std::function<Document()> shownDocument;
    void shownDocumentChanged();
    Document currentShownDocument() const;
    // The editor a jump to a line of the document goes to; none when no editor shows it
    // (the jump is then dropped). By default the window's editor while it shows the
    // view model's document.
    std::function<QObject*(const Document&)> editorShowing;

    std::function<void(const Document&, const QString& slug)> onRunSkill;
    std::function<void(const Document&, MarkerKind, const QString& label)> onBulkRename;
    std::function<void(const Document&, MarkerKind, int line)> onToggleMarker;
    std::function<void(const Document&)> onScaleIngredients;
    std::function<void(const Document&)> onOpenPricingBuilder;
    std::function<void(const WorkspaceTab&)> onRenameTab;
    // Whether the split editor is shown and the tab of its right column (for the order
    // of the tab strip); none by default.
    std::function<bool()> splitActive;
    std::function<std::optional<QUuid>()> secondaryTabID;

    // Writes one property into the target document (the view model's document when
    // none is given): refused (false, nothing changed) for a key that cannot stand in
    // the frontmatter; values are written on one line. The document is then modified,
    // the window dirty and the derived state fresh. `step` places the edit in the undo
    // history (a key typed into a field continues the keys typed before it).
    static bool updateProperty(WorkspaceViewModel& model, const DocumentProperty& property, const Document& target = {},
                               MarkdownDocument::EditStep step = MarkdownDocument::EditStep::own);
    // Removes the key's lines from the target document (as above); a key that is not
    // there changes nothing.
    static void removeProperty(WorkspaceViewModel& model, const QString& key, const Document& target = {});

    // Rebuilds the inspector's and the tab strip's inputs on the next turn of the event
    // loop (all requests of one turn become one rebuild), or now.
    void scheduleRefresh();
    void refreshNow();
    // What the rest after an edit does: refreshNow() once the shown document's cached
    // template values describe its text, worked out on a pool thread when they do not
    // (DocumentAnalyzer). Meanwhile the tab strip is refreshed at once, and so is the
    // panel when it takes another document (with no template section until the text
    // is worked through).
    void refreshWhenAnalysed();

private:
    explicit InspectorWiring(ContentView& view);
    void connectSignals();
    void connectMirrorSync();
    void wireActions();
    // The view model announced its properties or backlinks: a refresh at once when they
    // differ from the ones the panel shows.
    void modelDerivedStateChanged();
    // The panel's inputs; the template section's only when `withTemplate`, as its
    // snapshot reads the whole text unless the analysis cached it.
    void refreshPanel(bool withTemplate);
    void refreshTabStrip();

    ContentView& m_view;
    RightInspectorPanel* m_panel = nullptr;
    WorkspaceTabsView* m_tabs = nullptr;
    QTimer* m_refresh = nullptr;
    QTimer* m_restingRefresh = nullptr;
    PropertyTypingRun* m_typingRun = nullptr;
    bool m_mirrorSyncConnected = false;
    QMetaObject::Connection m_shownConnection;
    QMetaObject::Connection m_analysedConnection;
    // The view model's properties and backlinks as the panel last took them; none while
    // the panel shows another document's.
    struct ShownDerivedState {
        QList<DocumentProperty> properties;
        QList<BacklinkItem> backlinks;
    };
    std::optional<ShownDerivedState> m_shownDerivedState;
    // The document the panel's inputs were last made for, template and all.
    std::weak_ptr<MarkdownDocument> m_refreshedWhole;
};
