/*
 * Connects the repository browser to the sheet frame and gives each window a cancel token for its
 * git runs. registerViews() hands makeBrowser to the frame, which uses it to build the model and
 * the view for a sheet. Object ownership decides when things end: the model belongs to the view,
 * and the token's holder belongs to the window.
 */
#include "repositorysheets.h"

#include <QFileDialog>
#include <QPointer>

#include "documents/markdowndocument.h"
#include "foundation/dialogfolder.h"
#include "platform/tessaramindservice.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/repositorybrowsermodel.h"
#include "repositories/repositoryservice.h"
#include "repositories/views/repositorybrowserview.h"
#include "settings/l10n.h"
#include "workspace/hostedsheetframe.h"
#include "workspace/workspaceviewmodel.h"

namespace {

// Lives as long as its window; cancels the window's git runs when the window goes.
class WindowGitCancel : public QObject {
public:
    static constexpr const char* name = "quillmere-window-git-cancel";
    explicit WindowGitCancel(QObject* parent)
        : QObject(parent)
    {
        setObjectName(QString::fromLatin1(name));
    }
    ~WindowGitCancel() override { token->cancel(); }
    GitCancelToken token = GitCancellation::make();
};

// Opens in the folder of the note the window shows (DialogFolder's rule).
std::optional<QString> chooseFolder(QWidget* parent, const WorkspaceViewModel* workspace)
{
    // Without a workspace or a document the start folder is chosen from empty values.
    const std::shared_ptr<MarkdownDocument> current = workspace ? workspace->document() : nullptr;
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(
        DialogFolder::startFolder(DialogFolder::Kind::repository, current ? current->fileURL() : std::nullopt,
                                  workspace ? workspace->activeVaultPath() : std::nullopt));
    dialog.setLabelText(QFileDialog::Accept, L10n::f(QStringLiteral("Open Repository")));
    // Cancelling returns before rememberFolder(), so the remembered folder changes after an
    // accepted choice and not otherwise.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    DialogFolder::rememberFolder(DialogFolder::Kind::repository, dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

QWidget* makeBrowser(HostedSheetFrame& sheet)
{
    // The window hands the mode it opens the browser in.
    RepositoryAccessMode mode = RepositoryAccessMode::externalGit;
    // A sheet opened without an argument starts in external Git mode.
    if (sheet.argument().isValid())
        mode = RepositoryAccessMode(sheet.argument().toInt());
    sheet.hideFrameButtons();
    sheet.dialog().resize(900, 640);
    auto* model = new RepositoryBrowserModel(mode, TessaramindService::shared(), ExternalRepositoryService::shared(),
                                             RepositoryService::shared());
    // The callbacks below hold guarded pointers, because they may be called after the dialog or
    // the workspace is gone.
    const QPointer<QDialog> frame(&sheet.dialog());
    auto* view = new RepositoryBrowserView(
        *model, [frame, workspace = QPointer<WorkspaceViewModel>(sheet.workspace())] {
            return chooseFolder(frame, workspace);
        },
        &sheet.dialog());
    // The model goes with the view; its git runs are cancelled then (Done, Escape, the
    // window's close).
    model->setParent(view);
    view->onDone = [frame] {
        if (frame)
            frame->accept();
    };
    // The model starts after the view has connected to its changed signal, so changes announced
    // during the start reach the view.
    model->start();
    return view;
}

} // namespace

namespace RepositorySheets {

void registerViews()
{
    // The initialiser of a function-local static runs once, so later calls register nothing and do
    // not reload the settings.
    static const bool registered = [] {
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::repository, makeBrowser);
        ExternalRepositoryService::shared().refreshFromSettings();
        return true;
    }();
    Q_UNUSED(registered);
}

GitCancelToken windowCancel(QObject& window)
{
    // Just direct children are searched, so a holder that belongs to a nested object is not
    // mistaken for this window's. The cast relies on the object name alone: no other direct child
    // may carry it.
    QObject* found = window.findChild<QObject*>(QString::fromLatin1(WindowGitCancel::name), Qt::FindDirectChildrenOnly);
    // A new holder becomes a child of the window, and its destructor cancels the token when the
    // window is destroyed. Later calls find the same holder and return the same token.
    auto* holder = found ? static_cast<WindowGitCancel*>(found) : new WindowGitCancel(&window);
    return holder->token;
}

} // namespace RepositorySheets
