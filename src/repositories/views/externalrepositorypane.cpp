/*
 * Builds the widgets for cloning, opening and working on external Git repositories, and keeps them
 * in step with a RepositoryBrowserModel. User input goes one way: handlers write typed text, the
 * chosen provider and the selected row into the model, and the buttons call its operations without
 * arguments. State comes back through refresh(), which reads the model, picks the visible page of
 * each stack and then updates the list and the detail page. The widgets are built once in the
 * constructor, and only the list rows and detail rows are recreated later, so refresh() must not
 * run before construction has filled the member pointers.
 */
#include "externalrepositorypane.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "browserwidgets.h"
#include "repositories/externalrepositoryerror.h"
#include "repositories/externalrepositoryservice.h"
#include "repositories/remoterules.h"
#include "repositories/remoteurl.h"
#include "repositories/repositorybrowsermodel.h"

using BrowserWidgets::button;
using BrowserWidgets::plainLabel;
using BrowserWidgets::syncText;
using BrowserWidgets::text;

namespace {

// Gives an example of the short form and the full URL for the chosen provider. The switch has no
// default, so the final return covers only a value outside the four enumerators and yields an
// empty string. refresh() uses the result both as placeholder and as accessible name of the remote
// field.
QString urlPlaceholder(ExternalGitProvider provider)
{
    switch (provider) {
    case ExternalGitProvider::github: return text("owner/repository or https://github.com/owner/repository.git");
    case ExternalGitProvider::gitea: return text("team/repository or https://gitea.example.com/team/repository.git");
    case ExternalGitProvider::bitbucket:
        return text("workspace/repository or https://bitbucket.org/workspace/repository.git");
    case ExternalGitProvider::gitbucket:
        return text("team/repository or https://gitbucket.example.com/team/repository.git");
    }
    return {};
}

// Looks the icon up in the desktop theme first and falls back to a standard icon of the widget's
// style, because a theme icon may be absent on some platforms. The widget is needed only to reach
// that style.
QIcon providerIcon(ExternalGitProvider provider, const QWidget* widget)
{
    switch (provider) {
    case ExternalGitProvider::github:
        return QIcon::fromTheme(QStringLiteral("text-x-script"), widget->style()->standardIcon(QStyle::SP_FileIcon));
    case ExternalGitProvider::gitea:
        return QIcon::fromTheme(QStringLiteral("network-server"),
                                widget->style()->standardIcon(QStyle::SP_DriveNetIcon));
    case ExternalGitProvider::bitbucket:
        return QIcon::fromTheme(QStringLiteral("package-x-generic"), widget->style()->standardIcon(QStyle::SP_DirIcon));
    case ExternalGitProvider::gitbucket:
        return QIcon::fromTheme(QStringLiteral("folder-documents"), widget->style()->standardIcon(QStyle::SP_DirIcon));
    }
    return {};
}

// The icon and name a working copy shows: its provider's, or "Local" for a remote on
// this machine, which no provider serves.
QIcon remoteIcon(const ExternalRepositoryWorkspace& workspace, const QWidget* widget)
{
    // The locality test comes first because a workspace carries a provider value even when its
    // remote is local; without it such a copy would show that provider's icon.
    if (RemoteRules::isLocalRemote(workspace.remoteURL))
        return QIcon::fromTheme(QStringLiteral("folder"), widget->style()->standardIcon(QStyle::SP_DirIcon));
    return providerIcon(workspace.provider, widget);
}

} // namespace

// Uses the same test as remoteIcon, so a row's icon and its text agree. The list rows and the
// detail page both take their text from here.
QString ExternalRepositoryPane::remoteKindName(const ExternalRepositoryWorkspace& workspace)
{
    return RemoteRules::isLocalRemote(workspace.remoteURL) ? text("Local remote")
                                                           : providerDisplayName(workspace.provider);
}

ExternalRepositoryPane::ExternalRepositoryPane(RepositoryBrowserModel& model, FolderChooser chooseFolder,
                                               QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_chooseFolder(std::move(chooseFolder))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page order matters because refresh() selects by number: 0 is the scanning page added first,
    // 1 the two columns added at the end of the constructor.
    m_modeStack = new QStackedWidget(this);
    outer->addWidget(m_modeStack);

    // While the clone root is scanned and nothing is known yet.
    m_modeStack->addWidget(
        BrowserWidgets::busyPage(text("views.repositorybrowser.scanning_for_workspaces"), m_modeStack, true));

    auto* left = new QWidget(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setSpacing(12);
    leftColumn->addWidget(buildForm());

    // The pages are added in the order busy, list, empty, which BrowserWidgets::showListPage has
    // to match when refresh() calls it.
    m_listStack = new QStackedWidget(left);
    m_listStack->addWidget(BrowserWidgets::busyPage(text("Working with repository…"), m_listStack));

    m_list = new QListWidget(m_listStack);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(text("views.repositorybrowser.working_copies"));
    // The row number is used directly as an index into workspaces(), which holds because
    // refreshList() adds rows in that same order. Qt reports row -1 when there is no current item,
    // and the bounds check drops that, so the model keeps its selection.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& workspaces = m_model.repositories().workspaces();
        if (row >= 0 && row < workspaces.size())
            m_model.setSelectedExternalWorkspaceID(workspaces.at(row).id);
    });
    m_listStack->addWidget(m_list);

    m_listStack->addWidget(BrowserWidgets::emptyPage(
        QIcon::fromTheme(QStringLiteral("drive-harddisk"), style()->standardIcon(QStyle::SP_DriveHDIcon)), 30,
        text("No external repositories yet."),
        text("Open an existing local repository or clone one into your Quillmere workspace."), 10, m_listStack));
    leftColumn->addWidget(m_listStack, 1);

    // buildDetail() is handed over as a callback, and it creates the widgets refreshDetail()
    // dereferences. It therefore has to have run before the refresh() below.
    m_modeStack->addWidget(BrowserWidgets::twoColumns(
        left, [this] { return buildDetail(); }, 300, m_modeStack));

    refresh();
}

// Creates the form with its texts and handlers but no model values; the refresh() at the end of
// the constructor fills those in. The Clone button passes nothing along because the model already
// holds the provider, URL and folder name.
QWidget* ExternalRepositoryPane::buildForm()
{
    auto* box = new QGroupBox(text("Connect or Clone"), this);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);

    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(plainLabel(text("Provider"), box));
    m_provider = new QComboBox(box);
    // Each item stores its enum value as an int. The change handler casts it back, and refresh()
    // finds the item through it, so neither depends on the position in the combo box.
    for (const ExternalGitProvider provider : allCases<ExternalGitProvider>())
        m_provider->addItem(providerIcon(provider, this), providerDisplayName(provider), int(provider));
    m_provider->setAccessibleName(text("Provider"));
    providerRow->addWidget(m_provider, 1);
    column->addLayout(providerRow);
    connect(m_provider, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model.selectedProvider = ExternalGitProvider(m_provider->itemData(index).toInt());
        refresh();
    });

    m_remote = new QLineEdit(box);
    m_remote->setClearButtonEnabled(true);
    // textEdited fires for typing but not for setText(), so text written from code does not come
    // back through this handler. The refresh() is what re-evaluates canClone() after each
    // keystroke.
    connect(m_remote, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_model.remoteRepositoryURL = value;
        refresh();
    });
    column->addWidget(m_remote);

    m_destination = new QLineEdit(box);
    m_destination->setPlaceholderText(text("Destination folder name (optional)"));
    m_destination->setAccessibleName(text("Destination folder name (optional)"));
    // The folder name is only stored. No refresh follows, so the Clone button keeps the state it
    // got from the last one.
    connect(m_destination, &QLineEdit::textEdited, this,
            [this](const QString& value) { m_model.cloneFolderName = value; });
    column->addWidget(m_destination);

    auto* buttons = new QHBoxLayout;
    m_openLocal = button(text("Open Local…"), box);
    connect(m_openLocal, &QPushButton::clicked, this, &ExternalRepositoryPane::openLocal);
    m_clone = button(text("Clone"), box, true);
    connect(m_clone, &QPushButton::clicked, this, [this] { m_model.cloneExternalRepository(); });
    buttons->addWidget(m_openLocal);
    buttons->addWidget(m_clone);
    buttons->addStretch();
    column->addLayout(buttons);

    m_help = plainLabel(QString(), box, -1, true);
    m_help->setWordWrap(true);
    column->addWidget(m_help);
    return box;
}

// Page 0 is the placeholder and page 1 the detail, the numbers refreshDetail() switches between.
// The buttons name no workspace: the model applies each action to its own current selection.
QWidget* ExternalRepositoryPane::buildDetail()
{
    m_detailStack = new QStackedWidget(this);

    m_detailStack->addWidget(BrowserWidgets::detailPlaceholder(
        text("Repository Details"),
        text("Select an external repository to inspect branch status, pull, push, or commit changes."), 12,
        m_detailStack));

    auto* detail = new QWidget(m_detailStack);
    auto* column = new QVBoxLayout(detail);
    column->setSpacing(12);
    m_name = BrowserWidgets::headline(QString(), detail);
    m_name->setWordWrap(true);
    column->addWidget(m_name);
    m_providerName = plainLabel(QString(), detail, -1, true);
    column->addWidget(m_providerName);
    // This layout stays, while its contents are cleared and refilled by each refreshDetail() that
    // has a workspace to show.
    m_rows = BrowserWidgets::addRowBox(column, detail, 6);

    auto* actions = new QHBoxLayout;
    m_refresh = button(text("Refresh"), detail);
    m_pull = button(text("Pull"), detail);
    m_push = button(text("Push"), detail);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refreshExternalSelection(); });
    connect(m_pull, &QPushButton::clicked, this, [this] { m_model.pullSelected(); });
    connect(m_push, &QPushButton::clicked, this, [this] { m_model.pushSelected(); });
    actions->addWidget(m_refresh);
    actions->addWidget(m_pull);
    actions->addWidget(m_push);
    actions->addStretch();
    column->addLayout(actions);
    column->addWidget(BrowserWidgets::divider(detail));

    column->addWidget(BrowserWidgets::sectionTitle(text("Commit"), detail));
    m_commitMessage = new QLineEdit(detail);
    m_commitMessage->setPlaceholderText(text("Commit message"));
    m_commitMessage->setAccessibleName(text("Commit message"));
    // m_commit is created a few lines further down; the handler reads it only once the user types,
    // when it is already set. Just this button is updated, as the message affects nothing else
    // shown here.
    connect(m_commitMessage, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_model.commitMessage = value;
        m_commit->setEnabled(m_model.canCommit());
    });
    column->addWidget(m_commitMessage);
    m_commit = button(text("Commit all changes"), detail, true);
    connect(m_commit, &QPushButton::clicked, this, [this] { m_model.commitSelected(); });
    column->addWidget(m_commit, 0, Qt::AlignLeft);
    column->addStretch();
    m_detailStack->addWidget(detail);
    return m_detailStack;
}

void ExternalRepositoryPane::openLocal()
{
    // Calling an empty std::function would throw, so a pane built without a chooser does nothing.
    if (!m_chooseFolder)
        return;
    // The chooser waits for the user; the pane may be replaced meanwhile (a language
    // switch builds it again), so nothing of it is used after.
    const FolderChooser choose = m_chooseFolder;
    // The reference binds to the model itself, not to the pane's member, so it outlives the pane
    // as long as the model does. The copied chooser likewise keeps the callable alive while it
    // runs.
    RepositoryBrowserModel& model = m_model;
    const std::optional<QString> folder = choose();
    // A cancelled chooser gives no value; an empty path is ignored in the same way.
    if (folder && !folder->isEmpty())
        model.openLocalRepository(*folder);
}

void ExternalRepositoryPane::refresh()
{
    const ExternalRepositoryService& service = m_model.repositories();
    // The scanning page appears only while nothing is known. A rescan with three workspaces
    // already listed stays on page 1, so the form and list remain usable.
    m_modeStack->setCurrentIndex(service.isScanningForWorkspaces() && service.workspaces().isEmpty() ? 0 : 1);

    const int providerIndex = m_provider->findData(int(m_model.selectedProvider));
    if (providerIndex != m_provider->currentIndex()) {
        // Without the blocker, setCurrentIndex() would fire the provider handler, which writes to
        // the model and calls refresh() again from inside this one.
        const QSignalBlocker block(m_provider);
        m_provider->setCurrentIndex(providerIndex);
    }
    m_remote->setPlaceholderText(urlPlaceholder(m_model.selectedProvider));
    m_remote->setAccessibleName(urlPlaceholder(m_model.selectedProvider));
    m_help->setText(ExternalGitProviders::authHelpText(m_model.selectedProvider));
    syncText(m_remote, m_model.remoteRepositoryURL);
    syncText(m_destination, m_model.cloneFolderName);
    m_openLocal->setEnabled(!m_model.isSaving());
    m_clone->setEnabled(m_model.canClone());

    BrowserWidgets::showListPage(m_listStack, m_model.isLoading(), !service.workspaces().isEmpty());
    refreshList();
    refreshDetail();
}

// Rebuilds the rows only when something they show has changed, then applies the selection each
// time, since that can change alone.
void ExternalRepositoryPane::refreshList()
{
    const auto& workspaces = m_model.repositories().workspaces();
    QStringList parts;
    // The signature joins the values the rows are drawn from, one line per workspace. When a clean
    // copy on main becomes dirty, its part changes from "main" to "main*" and the list is rebuilt.
    // A field newly shown in a row must be added here too, or its changes will not appear.
    for (const ExternalRepositoryWorkspace& w : workspaces)
        parts << w.id.toString() + w.name + w.localPath + w.currentBranch
                + (w.isDirty ? QStringLiteral("*") : QString()) + rawValue(w.provider) + w.remoteURL;
    const QString signature = parts.join(u'\n');
    if (signature != m_listSignature) {
        m_listSignature = signature;
        // Row changes caused by clearing and refilling must not reach the selection handler, which
        // would store them in the model as if the user had clicked.
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const ExternalRepositoryWorkspace& workspace : workspaces) {
            auto* row = new QWidget(m_list);
            auto* column = new QVBoxLayout(row);
            column->setContentsMargins(6, 4, 6, 4);
            column->setSpacing(4);
            auto* first = new QHBoxLayout;
            auto* icon = new QLabel(row);
            icon->setPixmap(remoteIcon(workspace, this).pixmap(14, 14));
            first->addWidget(icon);
            QLabel* name = plainLabel(workspace.name, row);
            QFont font = name->font();
            font.setWeight(QFont::Medium);
            name->setFont(font);
            first->addWidget(name);
            first->addStretch();
            if (workspace.isDirty) {
                QLabel* dirty = plainLabel(text("Dirty"), row, -3);
                dirty->setStyleSheet(QStringLiteral("color: rgb(255,149,0);"));
                first->addWidget(dirty);
            }
            column->addLayout(first);
            column->addWidget(
                plainLabel(remoteKindName(workspace) + QStringLiteral(" · ") + workspace.currentBranch,
                           row, -1, true));
            QLabel* path = plainLabel(workspace.localPath, row, -3, true);
            path->setWordWrap(false);
            path->setToolTip(workspace.localPath);
            column->addWidget(path);
            // Lets clicks fall through to the list underneath, so that pressing on a row's labels
            // still selects the row.
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            BrowserWidgets::addListRow(m_list, row, workspace.name);
        }
    }
    // Stays -1, meaning no row, when nothing is selected or the selected id is not in the list. An
    // id matching the third workspace gives 2.
    int selected = -1;
    if (const auto id = m_model.selectedExternalWorkspaceID())
        for (qsizetype i = 0; i < workspaces.size(); ++i)
            if (workspaces.at(i).id == *id)
                selected = int(i);
    BrowserWidgets::showCurrentRow(m_list, selected);
}

void ExternalRepositoryPane::refreshDetail()
{
    const std::optional<ExternalRepositoryWorkspace> workspace = m_model.selectedExternalWorkspace();
    m_detailStack->setCurrentIndex(workspace ? 1 : 0);
    // The message and the Commit button are synced before the early return, so they follow the
    // model even with nothing selected. The other widgets keep their old contents then, hidden
    // behind the placeholder page.
    syncText(m_commitMessage, m_model.commitMessage);
    m_commit->setEnabled(m_model.canCommit());
    if (!workspace)
        return;
    m_name->setText(workspace->name);
    m_providerName->setText(remoteKindName(*workspace));
    // The rows are rebuilt rather than updated because their number varies: three are fixed, while
    // the remote and the last error appear only when present, giving three to five.
    BrowserWidgets::clear(m_rows);
    // A workspace without a recorded status shows 0 changed files, the same as one whose status
    // reports none.
    const auto status = m_model.repositories().lastStatusByWorkspace().constFind(workspace->id);
    const qint64 changed =
        status != m_model.repositories().lastStatusByWorkspace().constEnd() ? status->changedFiles : 0;
    QWidget* parent = m_rows->parentWidget();
    m_rows->addWidget(BrowserWidgets::detailRow(text("Branch"), workspace->currentBranch, parent));
    m_rows->addWidget(BrowserWidgets::detailRow(text("Files changed"), QString::number(changed), parent));
    m_rows->addWidget(BrowserWidgets::detailRow(text("Path"), workspace->localPath, parent));
    // The URL goes through RemoteUrl::redacted before display; the raw value should not be put on
    // screen here.
    if (!workspace->remoteURL.isEmpty())
        m_rows->addWidget(BrowserWidgets::detailRow(text("Remote"), RemoteUrl::redacted(workspace->remoteURL), parent));
    if (workspace->lastError)
        m_rows->addWidget(BrowserWidgets::detailRow(text("Last error"), *workspace->lastError, parent));
}
