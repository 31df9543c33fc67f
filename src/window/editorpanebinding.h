#pragma once

#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class MarkdownDocument;
class TextEditView;
class WorkspaceViewModel;

// Binds one editor to the tab it shows: the tab's document (styled as JSON, plain text
// or Markdown by its mode) and the tab's scroll memory. When the editor moves to another
// tab, the offset it shows is first remembered for the tab it leaves, and the new tab's
// remembered offset is restored once the text is laid out. The offsets the editor
// reports as scrolling pauses are stored for the tab it shows at that moment; a report
// for a tab that closed meanwhile changes nothing. Main thread only.
class EditorPaneBinding : public QObject {
    Q_OBJECT
public:
    EditorPaneBinding(TextEditView* editor, WorkspaceViewModel* model, QObject* parent = nullptr);

    TextEditView* editor() const { return m_editor; }
    const std::optional<QUuid>& tab() const { return m_tab; }

    // Shows the document of the tab (none: a document without a tab). Nothing when both
    // are the ones shown already.
    void bind(const std::optional<QUuid>& tab, const std::shared_ptr<MarkdownDocument>& document);
    // True while bind() runs: the caret moves it causes are not the user's.
    bool isBinding() const { return m_binding; }

private:
    void restoreScroll(double offset);

    TextEditView* m_editor;
    WorkspaceViewModel* m_model;
    std::optional<QUuid> m_tab;
    bool m_binding = false;
    // The shown tab's offset is still to be restored: the editor does not show it yet.
    bool m_restorePending = false;
};
