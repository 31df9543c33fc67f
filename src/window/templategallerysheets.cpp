/*
 * Connects the template gallery to a window. registerViews hands HostedSheet a factory, and the
 * gallery it makes gets callbacks that open a built-in template as a new document, merge it into
 * the current one, or load an installed file. Both built-in paths make the content first and stop
 * with a warning when there is none or the window has no workspace; after that they attach a
 * binding that records which template was used.
 */
#include "templategallerysheets.h"

#include "contentview.h"
#include "documents/markdowndocument.h"
#include "documents/templatecontentinserter.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/timestamp.h"
#include "hostedsheet.h"
#include "templates/bundletemplatecatalog.h"
#include "templates/templategallerysheet.h"
#include "windowlog.h"
#include "workspace/workspaceviewmodel.h"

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
    // A text that cannot be loaded gives an empty map, so the binding is still made, only without
    // a recommended theme.
    if (const auto theme = fm.constFind(QStringLiteral("recommended_theme")); theme != fm.constEnd())
        binding.recommendedThemeID = *theme;
    return binding;
}

// Makes the gallery for a sheet whose parent is a ContentView with a workspace, and gives null for
// any other parent.
QWidget* makeGallery(HostedSheet& sheet)
{
    auto* window = qobject_cast<ContentView*>(sheet.parentWidget());
    if (!window || !window->viewModel())
        return nullptr;
    // The callbacks can run after these objects are gone. A QPointer turns null when its object is
    // destroyed, so each callback tests it before use; capturing plain pointers would leave them
    // dangling.
    const QPointer<HostedSheet> frame(&sheet);
    const QPointer<ContentView> owner(window);
    const QPointer<WorkspaceViewModel> workspace(window->viewModel());

    TemplateGalleryModel::Callbacks callbacks;
    callbacks.onUseBundle = [frame, owner](const BundleTemplate& row) {
        if (!owner || !TemplateGallerySheets::useBundleTemplate(*owner, row))
            return; // the gallery stays open
        if (frame)
            frame->accept();
    };
    callbacks.onInsertBundle = [frame, owner](const BundleTemplate& row) {
        if (owner)
            TemplateGallerySheets::insertBundleTemplateIntoEditor(*owner, row);
        if (frame)
            frame->accept();
    };
    // Also called when an installation ends after the gallery has closed.
    callbacks.onOpenInstalled = [frame, workspace](const QUrl& url) {
        // Only a local file URL has a path that can be loaded.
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
        TemplateGalleryModel::Services(), &sheet);
}

} // namespace

namespace TemplateGallerySheets {

void registerViews()
{
    // The initialiser of a local static runs once, so later calls do not register the factory
    // again.
    static const bool registered = [] {
        HostedSheet::registerContent(HostedSheet::Kind::templateGallery, makeGallery);
        return true;
    }();
    Q_UNUSED(registered);
}

bool useBundleTemplate(ContentView& window, const BundleTemplate& row)
{
    WorkspaceViewModel* workspace = window.viewModel();
    const std::optional<QString> content = BundleTemplateCatalog::makeDocumentContent(row);
    if (!workspace || !content) {
        qCWarning(lcWindow) << "built-in template cannot be read:" << row.id;
        return false;
    }
    const auto fm = BundleTemplateCatalog::parseFrontMatter(*BundleTemplateCatalog::load(row));
    // A template without a title in its front matter is named by its ID.
    const QString title = fm.value(QStringLiteral("title"), row.id);
    auto document = std::make_shared<MarkdownDocument>(title, *content, Timestamp::now());
    // The binding is set before the tab is added, so the workspace receives a document that
    // already has it, and the modified state read below includes whatever setting it did.
    document->setTemplateMetadata(bindingOf(row));
    workspace->appendOrActivateTab(document, std::nullopt);
    workspace->setIsDirty(document->isModified());
    return true;
}

void insertBundleTemplateIntoEditor(ContentView& window, const BundleTemplate& row)
{
    WorkspaceViewModel* workspace = window.viewModel();
    const std::optional<QString> content = BundleTemplateCatalog::makeDocumentContent(row);
    if (!workspace || !content) {
        qCWarning(lcWindow) << "built-in template cannot be read:" << row.id;
        return;
    }
    std::shared_ptr<MarkdownDocument> document = workspace->document();
    TextEditView* editor = window.activeEditor();
    EditorTextView* view = editor ? editor->textView() : nullptr;
    // An active editor with a document comes before the workspace's own document, as with a split
    // the two can differ. The binding below then goes to the document whose text was changed.
    if (view && editor->document()) {
        document = editor->document();
        const QString text = view->documentText();
        // The template is merged at the start of the selection, and the merged text then replaces
        // the whole document in one change.
        const auto merged = TemplateContentInserter::insert(*content, text, view->selectedRange().location);
        // An editor that refuses the change keeps its text; the binding is written all the same.
        if (view->replaceCharacters({0, text.size()}, merged.content)) {
            // The length is read after the replacement, so the cursor stays within the new text: a
            // location of 120 in a text of 100 becomes 100.
            view->setSelectedRange({std::min(merged.cursorLocation, view->documentLength()), 0});
            view->ensureCursorVisible();
        }
    } else if (document) {
        const QString text = document->content();
        // There is no cursor without an editor, so the text's size serves as the position and the
        // template goes in at the end.
        workspace->updateContent(TemplateContentInserter::insert(*content, text, text.size()).content);
    }
    if (!document)
        return;
    document->setTemplateMetadata(bindingOf(row));
    document->setIsModified(true);
    // The workspace's flag stands for its own document, so a change to another column's document
    // marks only that document as modified.
    if (document == workspace->document())
        workspace->setIsDirty(true);
}

} // namespace TemplateGallerySheets
