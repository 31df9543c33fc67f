/*
 * Carries out the window's save commands and asks the user what to do when a file has changed on
 * disk. Save and Save As both end in the private save(), which hands the writing to the workspace
 * model and looks for a conflict in its callback. A conflict travels as a flag on the model;
 * documents that are not current wait in a list until the model shows them. A template takes
 * another path: its text is written here directly and then loaded as a document.
 */
#include "documentsaver.h"

#include "editor/heldinput.h"

#include "foundation/dialogfolder.h"
#include "foundation/isolatedtext.h"
#include "foundation/safefileops.h"
#include "savenaming.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "windowlog.h"
#include "workspace/asker.h"
#include "workspace/fileerrortext.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include <QFileInfo>
#include <QPointer>
#include <cstdio>

namespace {

// No document and a document with an empty title get the same untitled text, so the question never
// shows an empty name.
QString displayName(const std::shared_ptr<MarkdownDocument>& document)
{
    return document && !document->title().isEmpty() ? document->title()
                                                    : L10n::f(QStringLiteral("workspace.untitled_document"));
}

// The text written whole or not at all, under a temporary name that fits beside any
// name the file system takes; the reason when it was not.
std::optional<QString> writeAtomically(const QString& path, const QString& text)
{
    // An empty result means success, so callers test for a failure text rather than for a value.
    if (auto written = SafeFileOps::replaceFile(path, text.toUtf8()); !written)
        return writeFailureText(written.error());
    return std::nullopt;
}

} // namespace

DocumentSaver::DocumentSaver(WindowServices& services, WindowFileState& state, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_state(state)
{
    WorkspaceViewModel* model = m_services.viewModel;
    connect(model, &WorkspaceViewModel::changedOnDiskUnderEdits, this, &DocumentSaver::askAboutChangeOnDisk);
    // Each change of the current document goes through the waiting list. Entries whose document no
    // longer exists are dropped, those of other documents stay, and the one now shown leaves the
    // list and is asked about.
    connect(model, &WorkspaceViewModel::documentChanged, this, [this, model] {
        for (qsizetype i = 0; i < m_changedOnDisk.size(); ++i) {
            const std::shared_ptr<MarkdownDocument> waiting = m_changedOnDisk.at(i).lock();
            if (waiting && waiting != model->document())
                continue;
            // The index steps back because the next entry moves into the freed place: removing
            // entry 0 sets i to -1, and the loop's increment makes it 0 again. Without this the
            // following entry would be skipped.
            m_changedOnDisk.removeAt(i--);
            if (waiting)
                askAboutChangeOnDisk(waiting);
        }
    });
}

void DocumentSaver::askAboutChangeOnDisk(const std::shared_ptr<MarkdownDocument>& document)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    if (document != model.document()) {
        // The list holds weak pointers, so waiting for the question does not keep a closed
        // document alive.
        m_changedOnDisk.append(document);
        return;
    }
    // Its edits saved or dropped meanwhile: nothing is asked (a save asks by itself).
    if (!document->isModified())
        return;
    // Asked once the command that found the change has returned.
    QPointer<DocumentSaver> self(this);
    // The flag must be set before the queued call runs, since presentExternalChangeAlertIfNeeded
    // returns at once without it.
    model.setExternalChangeConflict(true);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->presentExternalChangeAlertIfNeeded(); }, Qt::QueuedConnection);
}

QStringList DocumentSaver::saveAsFilters()
{
    return {L10n::f(QStringLiteral("window.save_panel_markdown")) + u" (*.md)"_qs,
            L10n::f(QStringLiteral("window.save_panel_text")) + u" (*.txt)"_qs,
            L10n::f(QStringLiteral("window.open_panel_all_files")) + u" (*)"_qs};
}

void DocumentSaver::saveDocument(Wait wait)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    const auto& document = model.document();
    if (!document)
        return;
    // Without a file of its own the document has no target to pass to save(), so the panel has to
    // supply one.
    if (!document->fileURL()) {
        saveDocumentAs(wait);
        return;
    }
    save(std::nullopt, false, wait);
}

void DocumentSaver::save(const std::optional<QString>& target, bool forceOverwrite, Wait wait,
                         std::function<void()> then)
{
    WorkspaceViewModel& model = *m_services.viewModel;
    QPointer<DocumentSaver> self(this);
    // The callback ignores the reported outcome and reads the conflict from the model instead. It
    // may run after this object is gone, hence the guarded pointer.
    model.saveDocumentInBackground(target, forceOverwrite, [self, then = std::move(then)](bool) {
        if (!self)
            return;
        // The question comes before the follow-up step. Save As uses that step to select another
        // tab, and the question names and acts on the model's current document.
        self->presentExternalChangeAlertIfNeeded();
        if (then)
            then();
    });
    if (wait == Wait::untilWritten)
        model.finishPendingSaves();
}

void DocumentSaver::presentExternalChangeAlertIfNeeded()
{
    WorkspaceViewModel& model = *m_services.viewModel;
    if (!model.externalChangeConflict())
        return;
    const Asker::Answer answer = m_services.asker->ask({
        Asker::Style::warning,
        L10n::f(QStringLiteral("window.external_change_title")),
        L10n::f(QStringLiteral("window.external_change_message"), {IsolatedText::name(displayName(model.document()))}),
        {L10n::f(QStringLiteral("window.external_change_load")), L10n::f(QStringLiteral("general.cancel")),
         L10n::f(QStringLiteral("window.external_change_overwrite"))},
        // Return keeps both versions: loading from disk would drop the edits unasked.
        1,
    });
    // Loading returns early, before the flag is touched here; the two other answers go on below.
    if (answer == Asker::firstButton) {
        // The file's text replaces the edits, also those still waiting for the text.
        if (HeldInput* held = model.document() ? HeldInput::find(*model.document()) : nullptr)
            held->clear();
        model.reloadFromDisk();
        return;
    }
    // Cancel clears the flag as well. Left set, it would let the callback of a later save ask
    // about a conflict that was already answered.
    model.setExternalChangeConflict(false);
    if (answer == Asker::thirdButton)
        model.saveDocumentInBackground(std::nullopt, true);
}

void DocumentSaver::saveDocumentAs(Wait wait)
{
    // The panel runs its own event loop, so a second Save As can arrive while it is open; the flag
    // turns that one away. It is reset directly after the panel closes, ahead of the early
    // returns, or a cancelled panel would block later ones.
    if (m_state.isSavePanelOpen)
        return;
    m_state.isSavePanelOpen = true;
    WorkspaceViewModel& model = *m_services.viewModel;
    const std::shared_ptr<MarkdownDocument> current = model.document();
    const std::optional<WorkspaceTab> tab = model.activeTab();
    // The active tab's document supplies just the suggested name and the start folder. What gets
    // written is the document in current.
    const std::shared_ptr<MarkdownDocument> proposing = tab && tab->document() ? tab->document() : current;
    QString proposed;
    if (proposing) {
        proposed = proposing->formattedTitle();
        // A headline of the text is preferred only while the document has no file; without a
        // usable headline the formatted title stays.
        if (!proposing->fileURL())
            proposed = SaveNaming::filenameSuggestionFromHeadline(proposing->content()).value_or(proposed);
    }
    if (tab && tab->document() && current && tab->document()->title() != current->title())
        std::printf("[v1.0.1] Save-Dialog drift detected: activeTab.title=%s vs document.title=%s\n",
                    qUtf8Printable(tab->document()->title()), qUtf8Printable(current->title()));
    const std::optional<QString> path = m_services.filePicker->saveFilePath(
        proposed, saveAsFilters(),
        DialogFolder::startFolder(DialogFolder::Kind::document, proposing ? proposing->fileURL() : std::nullopt,
                                  model.activeVaultPath()));
    m_state.isSavePanelOpen = false;
    if (!path || path->isEmpty() || !current)
        return;
    DialogFolder::rememberFile(DialogFolder::Kind::document, *path);
    // The panel ran its own event loop: another document may have become current
    // meanwhile. The one the panel was opened for is written, never that one.
    std::optional<WorkspaceTab> shownMeanwhile;
    if (model.document() != current) {
        shownMeanwhile = model.activeTab();
        // save() writes the model's current document, so the tab of the intended one has to be
        // selected first.
        for (const WorkspaceTab& open : model.openTabs())
            if (open.document() == current) {
                model.selectTab(open);
                break;
            }
        // Checked by the outcome, which covers both a document whose tab was closed and a
        // selection that did not take effect.
        if (model.document() != current) {
            qCWarning(lcWindow).noquote() << "Save As: the document is no longer open; nothing written to" << *path;
            m_services.showError(L10n::f(QStringLiteral("window.save_as_document_closed"),
                                         {IsolatedText::name(QFileInfo(*path).fileName())}));
            return;
        }
    }
    // Saved onto its own file, the document goes through the disk check of Save, and
    // the question names it: the tab shown meanwhile comes back after it.
    std::function<void()> showAgain;
    if (shownMeanwhile) {
        QPointer<DocumentSaver> self(this);
        // The tab is captured by value because the callback can run after this function has
        // returned.
        showAgain = [self, tab = *shownMeanwhile] {
            if (self)
                self->m_services.viewModel->selectTab(tab);
        };
    }
    // The overwrite argument stays false, so agreeing in the panel does not skip the disk check.
    save(*path, false, wait, showAgain);
}

void DocumentSaver::saveDocumentAsTemplate()
{
    WorkspaceViewModel& model = *m_services.viewModel;
    // The shared pointer keeps the document alive across the panel. Title and text are read from
    // this document afterwards, even if another one has become current by then.
    const std::shared_ptr<MarkdownDocument> document = model.document();
    if (!document)
        return;
    const TemplateDefaults defaults = AppSettings::shared().templateDefaults();
    const std::optional<QString> path = m_services.filePicker->saveFilePath(
        SaveNaming::templateFileName(document->title()), {saveAsFilters().first()},
        DialogFolder::startFolder(DialogFolder::Kind::noteTemplate, document->fileURL(), model.activeVaultPath()));
    if (!path || path->isEmpty())
        return;
    DialogFolder::rememberFile(DialogFolder::Kind::noteTemplate, *path);
    // The clock can be supplied through the services; without one the current UTC time is used.
    const QString text =
        SaveNaming::templateFileText(document->title(), document->content(), document->isTemplateDefinition(), defaults,
                                     m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc());
    if (const std::optional<QString> failure = writeAtomically(*path, text)) {
        qCWarning(lcWindow).noquote() << "Could not write the template" << *path << ":" << *failure;
        m_services.showError(L10n::f(u"window.error.save_template_failed"_qs, {*failure}));
        return;
    }
    // Reached only after a successful write, so a failure leaves the current document in place.
    model.loadDocument(*path);
}
