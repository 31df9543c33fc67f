/*
 * Puts the repository browser into a hosted sheet and gives each window a token for cancelling its
 * git runs. registerViews() hands makeBrowser() to HostedSheet; when called for a sheet, it picks
 * the access mode, builds the model and the view over it, and starts the model. windowCancel()
 * works apart from that, through a child object of the window that holds the token.
 */
#include "repositorysheets.h"

#include <QFileDialog>
#include <QPointer>

#include "contentview.h"
#include "hostedsheet.h"
#include "platform/tessaramindservice.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/repositorybrowsermodel.h"
#include "repositories/repositoryservice.h"
#include "repositories/views/repositorybrowserview.h"
#include "settings/l10n.h"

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

// Blocks in the dialog's own event loop until the user answers; cancelling, or an empty selection,
// gives nothing.
std::optional<QString> chooseFolder(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(start);
    dialog.setLabelText(QFileDialog::Accept, L10n::f(QStringLiteral("Open Repository")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

QWidget* makeBrowser(HostedSheet& sheet)
{
    auto* window = qobject_cast<ContentView*>(sheet.parentWidget());
    RepositoryAccessMode mode = window ? window->repositoryInitialMode() : RepositoryAccessMode::externalGit;
    // A valid argument is read as the mode's integer value and wins over the window's initial
    // mode; externalGit applies when there is neither an argument nor a ContentView as parent.
    if (sheet.argument().isValid())
        mode = RepositoryAccessMode(sheet.argument().toInt());
    sheet.hideFrameButtons();
    sheet.resize(900, 640);
    auto* model = new RepositoryBrowserModel(mode, TessaramindService::shared(), ExternalRepositoryService::shared(),
                                             RepositoryService::shared());
    const QPointer<HostedSheet> frame(&sheet);
    // The view takes the model by reference, so the model has to exist first and gets its parent
    // only afterwards.
    auto* view = new RepositoryBrowserView(
        *model, [frame](const QString& start) { return chooseFolder(frame, start); }, &sheet);
    // The model goes with the view; its git runs are cancelled then (Done, Escape, the
    // window's close).
    model->setParent(view);
    view->onDone = [frame] {
        if (frame)
            frame->accept();
    };
    model->start();
    return view;
}

} // namespace

namespace RepositorySheets {

void registerViews()
{
    // The initialiser of a local static runs once, so the settings are also refreshed here only on
    // the first call.
    static const bool registered = [] {
        HostedSheet::registerContent(HostedSheet::Kind::repository, makeBrowser);
        ExternalRepositoryService::shared().refreshFromSettings();
        return true;
    }();
    Q_UNUSED(registered);
}

GitCancelToken windowCancel(ContentView& window)
{
    // The cast below rests on the object name alone, so no other direct child of the window may
    // carry it. Later calls for the same window find the holder that the first one made.
    QObject* found = window.findChild<QObject*>(QString::fromLatin1(WindowGitCancel::name), Qt::FindDirectChildrenOnly);
    auto* holder = found ? static_cast<WindowGitCancel*>(found) : new WindowGitCancel(&window);
    return holder->token;
}

} // namespace RepositorySheets
