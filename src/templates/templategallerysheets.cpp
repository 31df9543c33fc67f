#include "templategallerysheets.h"

#include "documents/markdowndocument.h"
#include "documents/templatecontentinserter.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/timestamp.h"
#include "templates/bundletemplatecatalog.h"
#include "templates/templategallerysheet.h"
#include "templateslog.h"
#include "workspace/hostedsheetframe.h"
#include "workspace/workspaceviewmodel.h"

#include <QDialog>
#include <QPointer>

namespace {

// The binding of a document made from, or merged with, a built-in template.
DocumentTemplateMetadata bindingOf(const BundleTemplate& row)
{
    DocumentTemplateMetadata binding;
    binding.templateID = row.templateID;
    binding.templateVersion = QStringLiteral("1.0.0");
    binding.templateSource = QStringLiteral("bundle");
    binding.templateMode = TemplateDocumentMode::attached;
    const auto text = BundleTemplateCatalog::load(row);
    const auto fm = text ? BundleTemplateCatalog::parseFrontMatter(*text) : QHash<QString, QString>{};
    if (const auto theme = fm.constFind(QStringLiteral("recommended_theme")); theme != fm.constEnd())
        binding.recommendedThemeID = *theme;
    return binding;
}

// The editor of the window's active column, given the window the gallery is presented
// over; set when the views are registered.
TemplateGallerySheets::ActiveEditor& activeEditorOf()
{
    static TemplateGallerySheets::ActiveEditor resolve;
    return resolve;
}

QWidget* makeGallery(HostedSheetFrame& sheet)
{
    if (!sheet.workspace())
        return nullptr;
    const QPointer<QDialog> frame(&sheet.dialog());
    const QPointer<QWidget> owner(sheet.dialog().parentWidget());
    const QPointer<WorkspaceViewModel> workspace(sheet.workspace());

    TemplateGalleryModel::Callbacks callbacks;
    callbacks.onUseBundle = [frame, owner, workspace](const BundleTemplate& row) {
        if (!owner || !workspace || !TemplateGallerySheets::useBundleTemplate(*workspace, row))
            return; // the gallery stays open
        if (frame)
            frame->accept();
    };
    callbacks.onInsertBundle = [frame, owner, workspace](const BundleTemplate& row) {
        if (owner && workspace) {
            TextEditView* editor = activeEditorOf() ? activeEditorOf()(owner) : nullptr;
            TemplateGallerySheets::insertBundleTemplateIntoEditor(*workspace, editor, row);
        }
        if (frame)
            frame->accept();
    };
    // Also called when an installation ends after the gallery has closed.
    callbacks.onOpenInstalled = [frame, workspace](const QUrl& url) {
        if (workspace && url.isLocalFile())
            workspace->loadDocument(url.toLocalFile());
        if (frame)
            frame->accept();
    };
    sheet.hideFrameButtons();
    return new TemplateGallerySheet(
        std::move(callbacks),
        [frame] {
            if (frame)
                frame->reject();
        },
        TemplateGalleryModel::Services(), &sheet.dialog());
}

} // namespace

namespace TemplateGallerySheets {

void registerViews(ActiveEditor activeEditor)
{
    static const bool registered = [&activeEditor] {
        activeEditorOf() = std::move(activeEditor);
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::templateGallery, makeGallery);
        return true;
    }();
    Q_UNUSED(registered);
}

bool useBundleTemplate(WorkspaceViewModel& workspace, const BundleTemplate& row)
{
    const std::optional<QString> content = BundleTemplateCatalog::makeDocumentContent(row);
    if (!content) {
        qCWarning(lcTemplates) << "built-in template cannot be read:" << row.id;
        return false;
    }
    const auto fm = BundleTemplateCatalog::parseFrontMatter(*BundleTemplateCatalog::load(row));
    const QString title = fm.value(QStringLiteral("title"), row.id);
    auto document = std::make_shared<MarkdownDocument>(title, *content, Timestamp::now());
    document->setTemplateMetadata(bindingOf(row));
    // Nothing of it is on disk yet: it is unsaved until it is saved, whatever is undone.
    document->forgetCleanState();
    document->setIsModified(true);
    workspace.appendOrActivateTab(document, std::nullopt);
    workspace.setIsDirty(document->isModified());
    return true;
}

void insertBundleTemplateIntoEditor(WorkspaceViewModel& workspace, TextEditView* editor, const BundleTemplate& row)
{
    const std::optional<QString> content = BundleTemplateCatalog::makeDocumentContent(row);
    if (!content) {
        qCWarning(lcTemplates) << "built-in template cannot be read:" << row.id;
        return;
    }
    std::shared_ptr<MarkdownDocument> document = workspace.document();
    EditorTextView* view = editor && editor->document() ? editor->textView() : nullptr;
    if (view)
        document = editor->document();
    if (!document)
        return;
    // At the start of the editor's selection, else at the end of the text.
    const QString text = document->content();
    const auto merged =
        TemplateContentInserter::insert(*content, text, view ? view->selectedRange().location : text.size());

    // The binding and the text change as one edit: an editor showing the document takes
    // both as one step of its undo history, so that Undo leaves the document as it was,
    // unbound as before, and a save then writes exactly the text shown.
    const std::optional<DocumentTemplateMetadata> before = document->templateMetadata();
    const DocumentTemplateMetadata after = bindingOf(row);
    const std::weak_ptr<MarkdownDocument> weak = document;
    auto companion = std::make_shared<MarkdownDocument::CompanionChange>();
    companion->undo = [weak, before] {
        if (const auto bound = weak.lock())
            bound->setTemplateMetadata(before);
    };
    companion->redo = [weak, after] {
        if (const auto bound = weak.lock())
            bound->setTemplateMetadata(after);
    };
    document->setTemplateMetadata(after);
    document->editContent(merged.content, std::move(companion));
    if (view) {
        view->setSelectedRange({std::min(merged.cursorLocation, view->documentLength()), 0});
        view->ensureCursorVisible();
    }
    workspace.noteDocumentEdited(document);
}

} // namespace TemplateGallerySheets
