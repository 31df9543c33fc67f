#include "editorpanebinding.h"

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "scrollmemory.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

EditorPaneBinding::EditorPaneBinding(TextEditView* editor, WorkspaceViewModel* model, QObject* parent)
    : QObject(parent)
    , m_editor(editor)
    , m_model(model)
{
    connect(m_editor, &TextEditView::scrollChanged, this, [this](double offset) {
        if (!m_binding)
            ScrollMemory::updateScrollY(*m_model, offset, m_tab);
    });
}

void EditorPaneBinding::bind(const std::optional<QUuid>& tab, const std::shared_ptr<MarkdownDocument>& document)
{
    if (tab == m_tab && m_editor->document() == document)
        return;
    m_binding = true;
    // A report still pending from the tab left behind would be lost with the switch.
    if (m_tab && tab != m_tab && m_editor->document() && !m_restorePending)
        ScrollMemory::updateScrollY(*m_model, m_editor->textView()->verticalScrollBar()->value(), m_tab);
    const bool newTab = tab != m_tab;
    m_tab = tab;
    const double offset = ScrollMemory::scrollY(*m_model, tab);
    m_editor->setIsJSON(document && document->mode() == DocumentMode::json);
    m_editor->setIsPlainText(document && document->mode() == DocumentMode::plainText);
    m_editor->setInitialScrollY(offset);
    m_editor->setDocument(document);
    m_binding = false;
    m_restorePending = false;
    if (newTab)
        restoreScroll(offset);
}

void EditorPaneBinding::restoreScroll(double offset)
{
    // Once the event loop runs the text is laid out and the scroll range known; the
    // offset then applies to this showing only, not to later reloads of the text.
    QPointer<TextEditView> editor(m_editor);
    const std::optional<QUuid> tab = m_tab;
    m_restorePending = true;
    QTimer::singleShot(0, this, [this, editor, offset, tab] {
        if (!editor || m_tab != tab)
            return;
        m_restorePending = false;
        QScrollBar* bar = editor->textView()->verticalScrollBar();
        bar->setValue(int(std::lround(std::min(double(std::max(bar->maximum(), 0)), offset))));
        editor->setInitialScrollY(0);
    });
}
