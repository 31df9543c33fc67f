/*
 * Builds the page for the cloud workspaces and keeps it in step with the browser model. The
 * constructor creates the fixed widgets once, and refresh() then copies the model's state into
 * them. In the other direction, handlers write typed texts and picks into the model's fields or
 * call its operations. A refresh may run while the user is typing, so editable texts are set only
 * when they differ, and the list's signals are blocked while its rows change. Facts, shares and
 * agents are rebuilt each time a selected workspace is redrawn, the workspace list only when its
 * content signature changes.
 */
#include "cloudrepositorypane.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "browserwidgets.h"
#include "foundation/isolatedtext.h"
#include "repositories/repositorybrowsermodel.h"
#include "settings/l10n.h"

using BrowserWidgets::button;
using BrowserWidgets::divider;
using BrowserWidgets::plainLabel;
using BrowserWidgets::syncText;
using BrowserWidgets::text;

namespace {

// A row of checkable buttons that acts as a segmented picker; the buttons' ids index values.
QButtonGroup* segments(const QStringList& titles, QHBoxLayout* row, QWidget* parent)
{
    // The group is no widget: it ties the buttons together, so that checking one unchecks the
    // other, and it is owned by the parent.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(titles.at(i), parent);
        b->setCheckable(true);
        b->setMinimumWidth(0);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        b->setAutoDefault(false);
        // The id is the position in titles, which the click handlers use as an index into
        // principalValues or permissionValues.
        group->addButton(b, int(i));
        row->addWidget(b);
    }
    row->addStretch();
    return group;
}

// The order must match the titles given to segments() and the pages of m_principalStack: index 1
// is the Agent button, the value "agent" and the page with the agent picker. Index 0 is also what
// refreshDetail() falls back to for an unknown value.
const QStringList principalValues{QStringLiteral("user"), QStringLiteral("agent")};
// In the order of the titles Read, Write and Admin. The model gets these values, never the
// translated titles.
const QStringList permissionValues{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("admin")};

} // namespace

CloudRepositoryPane::CloudRepositoryPane(RepositoryBrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the offer to connect and page 1 the two columns; refresh() selects them by these
    // numbers, so the order in which they are added matters.
    m_connectedStack = new QStackedWidget(this);
    outer->addWidget(m_connectedStack);

    auto* placeholder = new QWidget(m_connectedStack);
    auto* placeholderColumn = new QVBoxLayout(placeholder);
    placeholderColumn->setSpacing(16);
    placeholderColumn->addStretch();
    auto* icon = new QLabel(placeholder);
    // The style's own icon stands in where the icon theme has none of this name.
    icon->setPixmap(
        QIcon::fromTheme(QStringLiteral("network-offline"), style()->standardIcon(QStyle::SP_MessageBoxWarning))
            .pixmap(40, 40));
    placeholderColumn->addWidget(icon, 0, Qt::AlignHCenter);
    placeholderColumn->addWidget(plainLabel(text("Connect Tessaramind to manage repositories."), placeholder, 0, true),
                                 0, Qt::AlignHCenter);
    QPushButton* connectButton = button(text("Connect"), placeholder, true);
    connect(connectButton, &QPushButton::clicked, this, [this] { m_model.connectPlatform(); });
    placeholderColumn->addWidget(connectButton, 0, Qt::AlignHCenter);
    placeholderColumn->addStretch();
    m_connectedStack->addWidget(placeholder);

    QWidget* panes = BrowserWidgets::twoColumns(
        buildListColumn(), [this] { return buildDetail(); }, 320, m_connectedStack);
    m_connectedStack->addWidget(panes);
    // Must come last, as it reaches into widgets that both column builders create.
    refresh();
}

QWidget* CloudRepositoryPane::buildListColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    auto* createRow = new QHBoxLayout;
    createRow->setSpacing(8);
    m_name = new QLineEdit(column);
    m_name->setPlaceholderText(text("New repository name"));
    m_name->setAccessibleName(text("New repository name"));
    // textEdited is sent for the user's typing and not for setText(), so syncText() in refresh()
    // does not come back here. Writing newFolderName sends no signal, so the button is brought up
    // to date by hand.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_model.newFolderName = value;
        m_create->setEnabled(m_model.canCreateRepository());
    });
    m_create = button(text("Create"), column, true);
    connect(m_create, &QPushButton::clicked, this, [this] { m_model.createRepository(); });
    createRow->addWidget(m_name, 1);
    createRow->addWidget(m_create);
    layout->addLayout(createRow);

    // The pages are added in the order showListPage() counts on: 0 busy, 1 the list, 2 empty.
    m_listStack = new QStackedWidget(column);
    m_listStack->addWidget(BrowserWidgets::busyPage(text("Loading repositories..."), m_listStack));

    m_list = new QListWidget(m_listStack);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(text("window.sheet.repository"));
    // Rows stand in the order of folders(), so the row number is the index. It is -1 when no row
    // is current, which the range check turns away. Redraws block this signal, so what arrives
    // here is a move made in the list itself and not an echo of the model.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_model.folders().size())
            m_model.setSelectedFolderID(m_model.folders().at(row).id);
    });
    m_listStack->addWidget(m_list);

    m_listStack->addWidget(
        BrowserWidgets::emptyPage(QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon)),
                                  28, text("No Tessaramind repositories yet."), QString(), 8, m_listStack));
    layout->addWidget(m_listStack, 1);
    return column;
}

QWidget* CloudRepositoryPane::buildDetail()
{
    // Page 0 is the placeholder and page 1 the details; refreshDetail() picks one by whether a
    // workspace is selected.
    m_detailStack = new QStackedWidget(this);
    m_detailStack->addWidget(BrowserWidgets::detailPlaceholder(
        text("Workspace Details"),
        text("Select a Tessaramind workspace to review permissions, shares, and team status."), 10, m_detailStack));

    auto* detail = new QWidget(m_detailStack);
    auto* column = new QVBoxLayout(detail);
    column->setSpacing(12);
    // Created empty, like the visibility line and the row boxes below; refreshDetail() fills them
    // in.
    m_title = BrowserWidgets::headline(QString(), detail);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_visibility = plainLabel(QString(), detail, -1, true);
    column->addWidget(m_visibility);
    m_facts = BrowserWidgets::addRowBox(column, detail, 6);
    column->addWidget(divider(detail));

    column->addWidget(BrowserWidgets::sectionTitle(text("Share workspace"), detail));
    column->addWidget(plainLabel(text("Principal"), detail, -1, true));
    auto* principalRow = new QHBoxLayout;
    m_principal = segments({text("User"), text("Agent")}, principalRow, detail);
    column->addLayout(principalRow);
    // idClicked is sent for clicks only, so setChecked() in refreshDetail() does not lead back
    // here. The field sends no change signal, and the redraw is called directly to swap the input
    // page and to judge the Add share button anew.
    connect(m_principal, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.sharePrincipalType = principalValues.value(id);
        refreshDetail();
    });
    m_principalStack = new QStackedWidget(detail);
    m_invite = new QLineEdit(m_principalStack);
    m_invite->setPlaceholderText(text("Invite Tessaramind user by email"));
    m_invite->setAccessibleName(text("Invite Tessaramind user by email"));
    // Whether a share can be added depends on this text and on the workspace, so it is asked again
    // at each keystroke; with no workspace selected there is nothing to ask about.
    connect(m_invite, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_model.inviteEmail = value;
        if (const auto folder = m_model.selectedTessaramindFolder())
            m_addShare->setEnabled(m_model.canAddShare(*folder));
    });
    m_principalStack->addWidget(m_invite);
    auto* agentBox = new QWidget(m_principalStack);
    auto* agentRow = new QHBoxLayout(agentBox);
    agentRow->setContentsMargins(0, 0, 0, 0);
    agentRow->addWidget(plainLabel(text("Agent"), agentBox));
    m_agentPicker = new QComboBox(agentBox);
    m_agentPicker->setAccessibleName(text("Agent"));
    agentRow->addWidget(m_agentPicker, 1);
    // activated is sent when the user picks an entry, not when refreshDetail() sets the index. The
    // item data holds the agent's id, and the leading "Select agent" entry holds an empty one.
    connect(m_agentPicker, &QComboBox::activated, this, [this](int index) {
        m_model.selectedAgentID = m_agentPicker->itemData(index).toString();
        // Not a whole redraw: the picker is still handling its own choice.
        if (const auto folder = m_model.selectedTessaramindFolder())
            m_addShare->setEnabled(m_model.canAddShare(*folder));
    });
    m_principalStack->addWidget(agentBox);
    // Holds the stack to the height of one text field plus 6 pixels, whichever page is shown: a
    // hint of 22 gives 28.
    m_principalStack->setFixedHeight(m_invite->sizeHint().height() + 6);
    column->addWidget(m_principalStack);

    column->addWidget(plainLabel(text("Permission"), detail, -1, true));
    auto* permissionRow = new QHBoxLayout;
    m_permission = segments({text("Read"), text("Write"), text("Admin")}, permissionRow, detail);
    column->addLayout(permissionRow);
    // Storing the value is enough here, as the exclusive group already shows the new choice.
    connect(m_permission, &QButtonGroup::idClicked, this,
            [this](int id) { m_model.invitePermission = permissionValues.value(id); });
    m_addShare = button(text("Add share"), detail, true);
    // The workspace is looked up at the moment of the click, so the share goes to the one selected
    // then.
    connect(m_addShare, &QPushButton::clicked, this, [this] {
        if (const auto folder = m_model.selectedTessaramindFolder())
            m_model.addShare(*folder);
    });
    column->addWidget(m_addShare, 0, Qt::AlignLeft);
    m_shares = BrowserWidgets::addRowBox(column, detail, 8);
    column->addWidget(divider(detail));

    column->addWidget(BrowserWidgets::sectionTitle(text("AI agents"), detail));
    m_agentName = new QLineEdit(detail);
    m_agentName->setPlaceholderText(text("New agent name"));
    m_agentName->setAccessibleName(text("New agent name"));
    // The same test as in refreshDetail(): a name made only of spaces leaves the button disabled.
    connect(m_agentName, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_model.newAgentName = value;
        m_createAgent->setEnabled(!value.trimmed().isEmpty());
    });
    column->addWidget(m_agentName);
    m_createAgent = button(text("Create agent token"), detail);
    connect(m_createAgent, &QPushButton::clicked, this, [this] { m_model.createAgent(); });
    column->addWidget(m_createAgent, 0, Qt::AlignLeft);

    // The new agent's token, shown this once.
    m_tokenBox = new QFrame(detail);
    static_cast<QFrame*>(m_tokenBox)->setFrameShape(QFrame::StyledPanel);
    auto* tokenColumn = new QVBoxLayout(m_tokenBox);
    m_tokenTitle = plainLabel(QString(), m_tokenBox, -1);
    m_tokenTitle->setWordWrap(true);
    tokenColumn->addWidget(m_tokenTitle);
    m_tokenField = new QLineEdit(m_tokenBox);
    // The token can be selected and copied by hand, but not altered.
    m_tokenField->setReadOnly(true);
    m_tokenField->setAccessibleName(text("views.repositorybrowser.agent_token"));
    tokenColumn->addWidget(m_tokenField);
    auto* tokenButtons = new QHBoxLayout;
    QPushButton* copy = button(text("views.repositorybrowser.copy_token"), m_tokenBox);
    // The token is read from the model at the click, not captured when the button is built, so
    // nothing is copied once it has been dismissed.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (const auto token = m_model.createdAgentToken())
            QApplication::clipboard()->setText(*token);
    });
    QPushButton* dismiss = button(text("views.repositorybrowser.token_done"), m_tokenBox);
    connect(dismiss, &QPushButton::clicked, this, [this] { m_model.dismissCreatedAgentToken(); });
    tokenButtons->addWidget(copy);
    tokenButtons->addWidget(dismiss);
    tokenButtons->addStretch();
    tokenColumn->addLayout(tokenButtons);
    column->addWidget(m_tokenBox);

    // Placed below the token box, so that a new token appears between the form and the list of
    // agents.
    m_agents = BrowserWidgets::addRowBox(column, detail, 8);
    column->addStretch();
    m_detailStack->addWidget(detail);
    return m_detailStack;
}

// Redraws the whole pane from the model and can be repeated at will. Editable fields keep their
// cursor when their text is unchanged, and the list keeps its rows when their content is.
void CloudRepositoryPane::refresh()
{
    m_connectedStack->setCurrentIndex(m_model.isPlatformConnected() ? 1 : 0);
    syncText(m_name, m_model.newFolderName);
    m_create->setEnabled(m_model.canCreateRepository());
    // While the model is loading, the busy page is shown even if folders from an earlier load are
    // still there.
    BrowserWidgets::showListPage(m_listStack, m_model.isLoading(), !m_model.folders().isEmpty());
    refreshList();
    refreshDetail();
}

void CloudRepositoryPane::refreshList()
{
    const QList<RepositoryFolder>& folders = m_model.folders();
    QStringList parts;
    // Joins the values a row shows or is built by, so a documentCount going from 3 to 4 rebuilds
    // the list while a keystroke in a form does not. A value newly shown in a row has to be added
    // here too, or rows would keep the old one. The folder marked for deletion is not part of
    // this, so marking it leaves the row and its clicked button in place.
    for (const RepositoryFolder& f : folders)
        parts << f.id + u'\x1f' + f.name + u'\x1f' + f.path + QString::number(f.documentCount)
                + f.visibility.value_or(QString()) + f.permission.value_or(QString()) + f.ownerName.value_or(QString())
                + QString::number(f.syncEnabled) + QString::number(f.canWrite.value_or(false))
                + QString::number(f.canDelete.value_or(false)) + QString::number(f.isOwner.value_or(false));
    const QString signature = parts.join(u'\n');
    if (signature != m_listSignature) {
        m_listSignature = signature;
        // Clearing the list drops its current row. With the signals blocked this does not reach
        // the model as a selection; the current row is set again below.
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const RepositoryFolder& folder : folders) {
            auto* row = new QWidget(m_list);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 4, 6, 4);
            auto* column = new QVBoxLayout;
            column->setSpacing(4);
            auto* first = new QHBoxLayout;
            first->setSpacing(8);
            QLabel* name = plainLabel(folder.name, row);
            QFont font = name->font();
            font.setWeight(QFont::Medium);
            name->setFont(font);
            first->addWidget(name);
            // A workspace without a stated visibility counts as private.
            const bool shared = folder.visibility == QStringLiteral("shared");
            first->addWidget(BrowserWidgets::badge(shared ? text("SHARED") : text("PRIVATE"),
                                                   shared ? QStringLiteral("#007aff") : QStringLiteral("#8e8e93"), 0.12,
                                                   row));
            // The badge's text comes from the permission and its colour from canWrite, each with a
            // default of its own: "admin" with canWrite set reads ADMIN in green, and with neither
            // given it reads READ in orange.
            const bool canWrite = folder.canWrite.value_or(false);
            first->addWidget(
                BrowserWidgets::badge(folder.permission ? folder.permission->toUpper() : QStringLiteral("READ"),
                                      canWrite ? QStringLiteral("#34c759") : QStringLiteral("#ff9500"), 0.14, row));
            first->addStretch();
            column->addLayout(first);
            // The cast gives the count the 64-bit type that %lld stands for.
            column->addWidget(plainLabel(L10n::f(QStringLiteral("%lld docs · %@"),
                                                 {qint64(folder.documentCount), IsolatedText::path(folder.path)}),
                                         row, -1, true));
            // The owner is named only on workspaces of others. If isOwner is not known, the
            // workspace counts as someone else's and the line is shown.
            if (folder.ownerName && !folder.isOwner.value_or(false))
                column->addWidget(plainLabel(IsolatedText::sentence(L10n::f(QStringLiteral("Shared by %@"),
                                                                            {IsolatedText::name(*folder.ownerName)})),
                                             row, -3, true));
            line->addLayout(column, 1);
            if (folder.syncEnabled) {
                auto* sync = new QLabel(row);
                sync->setPixmap(QIcon::fromTheme(QStringLiteral("emblem-synchronizing"),
                                                 style()->standardIcon(QStyle::SP_BrowserReload))
                                    .pixmap(14, 14));
                sync->setToolTip(text("views.repositorybrowser.sync_enabled"));
                line->addWidget(sync);
            }
            // Without an explicit right to delete there is no button.
            if (folder.canDelete.value_or(false)) {
                auto* trash = new QToolButton(row);
                trash->setIcon(
                    QIcon::fromTheme(QStringLiteral("user-trash"), style()->standardIcon(QStyle::SP_TrashIcon)));
                trash->setAutoRaise(true);
                trash->setToolTip(text("Delete"));
                trash->setAccessibleName(text("Delete"));
                // The handler keeps its own copy of the folder, since the model's list can be
                // replaced while the row exists. It only marks the folder; the deletion is a
                // separate operation of the model.
                connect(trash, &QToolButton::clicked, this, [this, folder] { m_model.setFolderToDelete(folder); });
                line->addWidget(trash);
            }
            // Comes after the row is filled, because addListRow() reads its size and changes the
            // labels it finds in it.
            BrowserWidgets::addListRow(m_list, row, folder.name);
        }
    }
    // Stays -1 when nothing is selected or the selected id is no longer listed, and then no row is
    // current. This runs even when the rows were kept, as the selection can change alone.
    int selected = -1;
    if (const auto id = m_model.selectedFolderID())
        for (qsizetype i = 0; i < folders.size(); ++i)
            if (folders.at(i).id == *id) {
                selected = int(i);
                break;
            }
    BrowserWidgets::showCurrentRow(m_list, selected);
}

// Fills the detail column in two steps: first what does not depend on a workspace, then, if one is
// selected, its facts, the share form, its shares and the agents.
void CloudRepositoryPane::refreshDetail()
{
    const std::optional<RepositoryFolder> folder = m_model.selectedTessaramindFolder();
    m_detailStack->setCurrentIndex(folder ? 1 : 0);

    // The agent form and the new token belong to the account, not to a workspace.
    syncText(m_agentName, m_model.newAgentName);
    m_createAgent->setEnabled(!m_model.newAgentName.trimmed().isEmpty());
    const auto& token = m_model.createdAgentToken();
    m_tokenBox->setVisible(token.has_value());
    m_tokenTitle->setText(IsolatedText::sentence(L10n::f(QStringLiteral("views.repositorybrowser.agent_token_once"),
                                                         {IsolatedText::name(m_model.createdAgentName())})));
    // Emptied as soon as the model has no token, so that it does not linger in the hidden box.
    m_tokenField->setText(token.value_or(QString()));
    // The placeholder is showing now, so the widgets below may keep their former values until a
    // workspace is selected.
    if (!folder)
        return;

    m_title->setText(folder->name);
    m_visibility->setText(folder->visibility == QStringLiteral("shared") ? text("Shared workspace")
                                                                         : text("Private workspace"));
    // The facts are rebuilt rather than updated because their number varies: the owner and the
    // team role appear only when known.
    BrowserWidgets::clear(m_facts);
    // The box made by addRowBox(), which owns the new rows.
    QWidget* factsParent = m_facts->parentWidget();
    m_facts->addWidget(BrowserWidgets::detailRow(
        text("Permission"), folder->permission ? folder->permission->toUpper() : QStringLiteral("READ"), factsParent));
    m_facts->addWidget(
        BrowserWidgets::detailRow(text("Documents"), QString::number(folder->documentCount), factsParent));
    m_facts->addWidget(BrowserWidgets::detailRow(text("Path"), folder->path, factsParent));
    // The name is preferred, and the e-mail address is shown only when there is no name.
    if (folder->ownerName || folder->ownerEmail)
        m_facts->addWidget(BrowserWidgets::detailRow(
            text("Owner"), folder->ownerName ? *folder->ownerName : *folder->ownerEmail, factsParent));
    if (folder->teamRole)
        m_facts->addWidget(BrowserWidgets::detailRow(text("Team role"), *folder->teamRole, factsParent));
    // An unknown soft lock is shown as disabled.
    m_facts->addWidget(BrowserWidgets::detailRow(
        text("Soft lock"), folder->softLockEnabled.value_or(false) ? text("Enabled") : text("Disabled"), factsParent));

    // indexOf() gives 1 for "agent" and -1 for an unknown value, which is raised to 0, the User
    // button. The same number selects the input page below.
    const int principal = std::max<int>(0, int(principalValues.indexOf(m_model.sharePrincipalType)));
    if (QAbstractButton* b = m_principal->button(principal))
        b->setChecked(true);
    m_principalStack->setCurrentIndex(principal);
    syncText(m_invite, m_model.inviteEmail);
    {
        // The picker is emptied and refilled on each redraw, and none of the index changes on the
        // way should be announced.
        const QSignalBlocker block(m_agentPicker);
        m_agentPicker->clear();
        m_agentPicker->addItem(text("Select agent"), QString());
        for (const WorkspaceAgent& agent : m_model.agents())
            m_agentPicker->addItem(agent.name, agent.id);
        // The agents start at index 1, after "Select agent". With agents a and b and b selected,
        // findData() gives 2; an id that is not found gives -1, raised to 0, so the picker shows
        // "Select agent".
        m_agentPicker->setCurrentIndex(std::max(0, m_agentPicker->findData(m_model.selectedAgentID)));
    }
    // As with the principal, an unknown permission falls back to index 0, here Read.
    if (QAbstractButton* b =
            m_permission->button(std::max<int>(0, int(permissionValues.indexOf(m_model.invitePermission)))))
        b->setChecked(true);
    m_addShare->setEnabled(m_model.canAddShare(*folder));

    // This can run as a result of a click on a remove button in one of these rows; clear()
    // therefore deletes them only later.
    BrowserWidgets::clear(m_shares);
    QWidget* sharesParent = m_shares->parentWidget();
    // Depends on the workspace and not on the single share, so it is worked out once for the whole
    // list.
    const bool manageable = RepositoryBrowserModel::isManageable(*folder);
    for (const RepositoryShare& share : m_model.selectedShares()) {
        auto* row = new QWidget(sharesParent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        // The first name available is used, in the order display name, e-mail address, name;
        // "Member" remains when there is no principal or it has none of them.
        QString who = text("Member");
        if (share.principal) {
            if (share.principal->displayName)
                who = *share.principal->displayName;
            else if (share.principal->email)
                who = *share.principal->email;
            else if (share.principal->name)
                who = *share.principal->name;
        }
        column->addWidget(plainLabel(who, row, -1));
        column->addWidget(plainLabel(share.permission.toUpper(), row, -3, true));
        line->addLayout(column, 1);
        if (manageable) {
            auto* remove = new QToolButton(row);
            remove->setIcon(
                QIcon::fromTheme(QStringLiteral("list-remove"), style()->standardIcon(QStyle::SP_DialogCancelButton)));
            remove->setAutoRaise(true);
            remove->setToolTip(text("views.repositorybrowser.remove_share"));
            remove->setAccessibleName(text("views.repositorybrowser.remove_share"));
            // The handler keeps its own copy of the id, because the list that share refers to can
            // be replaced before the click.
            const QString shareID = share.id;
            connect(remove, &QToolButton::clicked, this, [this, shareID] { m_model.deleteShare(shareID); });
            line->addWidget(remove);
        }
        m_shares->addWidget(row);
    }

    BrowserWidgets::clear(m_agents);
    QWidget* agentsParent = m_agents->parentWidget();
    // A line of text takes the place of the rows, so that the section is not left blank.
    if (m_model.agents().isEmpty())
        m_agents->addWidget(plainLabel(text("No agents yet."), agentsParent, -1, true));
    for (const WorkspaceAgent& agent : m_model.agents()) {
        auto* row = new QWidget(agentsParent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(plainLabel(agent.name, row, -1));
        // Shows the last characters of the token, so that "ab12" reads as "Token ••••ab12".
        // Without them the agent's status is shown, and "active" when that is not given either.
        QString second;
        if (agent.tokenLast4)
            second = L10n::f(QStringLiteral("Token ••••%@"), {*agent.tokenLast4});
        else
            second = agent.status.value_or(QStringLiteral("active"));
        column->addWidget(plainLabel(second, row, -3, true));
        m_agents->addWidget(row);
    }
}
