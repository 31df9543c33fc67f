#include "unsavedchangesguard.h"

#include "documentsaver.h"
#include "settings/l10n.h"
#include "workspace/asker.h"
#include "workspace/workspaceviewmodel.h"

UnsavedChangesGuard::UnsavedChangesGuard(WindowServices& services, DocumentSaver& saver)
    : m_services(services)
    , m_saver(saver)
{
}

QString UnsavedChangesGuard::documentName(const WorkspaceTab& tab)
{
    const auto& document = tab.document();
    return document && !document->title().isEmpty() ? document->title()
                                                    : L10n::f(QStringLiteral("workspace.untitled_document"));
}

bool UnsavedChangesGuard::confirmCloseIfDirty(const WorkspaceTab& tab)
{
    const std::shared_ptr<MarkdownDocument> document = tab.document();
    if (!document || !document->isModified())
        return true;
    WorkspaceViewModel& model = *m_services.viewModel;
    if (model.activeTabID() != tab.id())
        model.selectTab(tab);
    const Asker::Answer answer = m_services.asker->ask({
        Asker::Style::warning,
        L10n::f(QStringLiteral("window.unsaved_close_title")),
        L10n::f(QStringLiteral("window.unsaved_close_message"), {documentName(tab)}),
        {L10n::f(QStringLiteral("window.unsaved_close_save")), L10n::f(QStringLiteral("general.cancel")),
         L10n::f(QStringLiteral("window.unsaved_close_discard"))},
    });
    switch (answer) {
    case Asker::thirdButton:
        document->setIsModified(false);
        if (const auto& current = model.document())
            current->setIsModified(false);
        return true;
    case Asker::firstButton: {
        m_saver.saveDocument();
        if (document->isModified())
            return false;
        const auto& current = model.document();
        return !current || !current->isModified();
    }
    default: return false;
    }
}

QList<WorkspaceTab> UnsavedChangesGuard::dirtyTabs() const
{
    QList<WorkspaceTab> dirty;
    for (const WorkspaceTab& tab : m_services.viewModel->openTabs())
        if (tab.document() && tab.document()->isModified())
            dirty << tab;
    return dirty;
}

bool UnsavedChangesGuard::confirmCloseWindow()
{
    const QList<WorkspaceTab> dirty = dirtyTabs();
    for (const WorkspaceTab& tab : dirty)
        if (!confirmCloseIfDirty(tab))
            return false;
    // A current document without a tab (the last tab was closed) is asked about too.
    const auto& current = m_services.viewModel->document();
    if (dirty.isEmpty() && current && current->isModified()) {
        bool inTab = false;
        for (const WorkspaceTab& tab : m_services.viewModel->openTabs())
            inTab = inTab || tab.document() == current;
        if (!inTab)
            return confirmCloseIfDirty(WorkspaceTab(QUuid::createUuid(), std::nullopt, current));
    }
    return true;
}
