#include "unsavedchangesguard.h"

#include "documentsaver.h"
#include "foundation/isolatedtext.h"
#include "settings/l10n.h"
#include "windowlog.h"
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

Asker::Answer UnsavedChangesGuard::askAbout(const WorkspaceTab& tab)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    if (model.activeTabID() != tab.id())
        model.selectTab(tab);
    return m_services.asker->ask({
        Asker::Style::warning,
        L10n::f(QStringLiteral("window.unsaved_close_title")),
        // The name reads in its own direction inside the sentence.
        L10n::f(QStringLiteral("window.unsaved_close_message"), {IsolatedText::name(documentName(tab))}),
        {L10n::f(QStringLiteral("window.unsaved_close_save")), L10n::f(QStringLiteral("general.cancel")),
         L10n::f(QStringLiteral("window.unsaved_close_discard"))},
    });
}

bool UnsavedChangesGuard::save(const WorkspaceTab& tab)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    const std::shared_ptr<MarkdownDocument> document = tab.document();
    // Save writes the current document: make it the one asked about again.
    if (model.document() != document)
        model.selectTab(tab);
    if (model.document() != document) {
        qCWarning(lcWindow) << "The document asked about is no longer open; it was not saved";
        return false;
    }
    m_saver.saveDocument(DocumentSaver::Wait::untilWritten);
    return !document->isModified();
}

bool UnsavedChangesGuard::confirmCloseIfDirty(const WorkspaceTab& tab)
{
    // A save still being written decides whether there is anything to ask.
    m_services.viewModel->finishPendingSaves();
    const std::shared_ptr<MarkdownDocument> document = tab.document();
    if (!document || !document->isModified())
        return true;
    switch (askAbout(tab)) {
    case Asker::thirdButton:
        // Only the document the question named: another one may have become current
        // while it was up, and its edits were never asked about.
        document->setIsModified(false);
        return true;
    case Asker::firstButton: return save(tab);
    default: return false;
    }
}

bool UnsavedChangesGuard::confirmLosingTabs(const QList<WorkspaceTab>& tabs)
{
    // A save still being written decides whether there is anything to ask.
    m_services.viewModel->finishPendingSaves();
    // Every answer first: a Cancel at the last question leaves all of them as they were,
    // none saved and none marked clean while its edits are still only in the tab.
    QList<WorkspaceTab> saving;
    for (const WorkspaceTab& tab : tabs) {
        if (!tab.document() || !tab.document()->isModified())
            continue;
        const Asker::Answer answer = askAbout(tab);
        if (answer == Asker::firstButton)
            saving << tab;
        else if (answer != Asker::thirdButton)
            return false;
    }
    for (const WorkspaceTab& tab : std::as_const(saving))
        if (!save(tab))
            return false;
    return true;
}

QList<WorkspaceTab> UnsavedChangesGuard::dirtyTabs() const
{
    QList<WorkspaceTab> dirty;
    for (const WorkspaceTab& tab : m_services.viewModel->openTabs())
        if (tab.document() && tab.document()->isModified())
            dirty << tab;
    return dirty;
}

std::optional<WorkspaceTab>
UnsavedChangesGuard::nextUnasked(const QList<std::shared_ptr<MarkdownDocument>>& asked) const
{
    WorkspaceViewModel& model = *m_services.viewModel;
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.document() && tab.document()->isModified() && !asked.contains(tab.document()))
            return tab;
    // A current document without a tab (the last tab was closed) is asked about too.
    const std::shared_ptr<MarkdownDocument>& current = model.document();
    if (!current || !current->isModified() || asked.contains(current))
        return std::nullopt;
    for (const WorkspaceTab& tab : model.openTabs())
        if (tab.document() == current)
            return std::nullopt;
    return WorkspaceTab(QUuid::createUuid(), std::nullopt, current);
}

bool UnsavedChangesGuard::confirmCloseWindow()
{
    // A window closes (or the program quits) only after the saves it started are on disk.
    m_services.viewModel->finishPendingSaves();
    // The tabs are looked at again after every answer: a document that became modified
    // or current while a question was up is asked about as well. Each document is asked
    // about once.
    QList<std::shared_ptr<MarkdownDocument>> asked;
    while (const std::optional<WorkspaceTab> tab = nextUnasked(asked)) {
        asked << tab->document();
        if (!confirmCloseIfDirty(*tab))
            return false;
    }
    return true;
}
