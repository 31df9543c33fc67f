/*
 * Lets the user choose, create or unbind the cloud workspace a mirror is bound to, and reports the
 * choice through callbacks. loadWorkspaces() fetches the list, and its loading flag, failure and
 * result decide which of four pages content() names. A click on a row only changes the selected
 * ID; Confirm passes it to onPick. Creating a workspace goes through a separate sheet, then
 * reloads the list and selects the new entry. Code that changes this state calls refresh()
 * afterwards to bring the page, row marks and Confirm into line.
 */
#include "mirrorworkspacepickersheet.h"

#include "cloudlog.h"
#include "cloudviewstyle.h"
#include "foundation/futures.h"
#include "mirrorworkspacecreatesheet.h"
#include "platform/platformfailure.h"
#include "platform/tessaramindservice.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace CloudViewStyle;

namespace {

// Adds the picker's prefix, so "title" looks up "workspace.mirror_picker.title".
QString text(const char* key)
{
    return L10n::f(QStringLiteral("workspace.mirror_picker.") + QLatin1String(key));
}

// A workspace row: a click anywhere on it selects the workspace.
class WorkspaceRow : public QFrame {
public:
    WorkspaceRow(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

    // A selected row lies on the accent colour at 0.1 opacity.
    void setSelected(bool selected)
    {
        // refreshRows() calls this for every row, so only rows whose state changes are repainted.
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_selected) {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlphaF(0.1);
            // The painter is a temporary that ends with this statement. QFrame::paintEvent opens
            // its own, and two painters must not be active on one widget. Painting first also
            // keeps the tint beneath the frame.
            QPainter(this).fillRect(rect(), tint);
        }
        QFrame::paintEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing the button outside the row cancels the click. The callback must not delete the
        // row at once, because the base handler still runs on it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
    bool m_selected = false;
};

// Starts a page with a stretch above its content and returns its layout through `column`. The
// caller must add a second stretch at the end, or the content sits at the bottom instead of the
// middle.
QWidget* centred(QWidget* parent, QVBoxLayout*& column)
{
    auto* page = new QWidget(parent);
    column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    return page;
}

} // namespace

// The service is held by reference and must outlive the picker. Both callbacks may be empty; they
// are tested before each call.
MirrorWorkspacePickerSheet::MirrorWorkspacePickerSheet(TessaramindService& service,
                                                       const std::optional<QString>& currentBindingID,
                                                       std::function<void(const std::optional<QString>&)> onPick,
                                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_currentBindingID(currentBindingID)
    , m_onPick(std::move(onPick))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("mirrorWorkspacePicker"));
    setMinimumSize(520, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(16);
    // A long title (Russian) wraps instead of pushing the window wider or touching Close.
    m_title = label(QString(), sizedFont(this, 13, true), this);
    m_title->setObjectName(QStringLiteral("pickerTitle"));
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("pickerClose"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(m_close);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // Created before the pages, since the page builders use it as their parent.
    m_pages = new QStackedWidget(this);
    m_loadingPage = loadingPage();
    m_errorPage = errorPage();
    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = scroll;
    auto* list = new QWidget;
    m_listColumn = new QVBoxLayout(list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    // This stretch stays last for good: it keeps short lists at the top, and rebuildList() inserts
    // the rows before it.
    m_listColumn->addStretch(1);
    scroll->setWidget(list);
    m_emptyPage = emptyPage();
    for (QWidget* page : {m_loadingPage, m_errorPage, m_listPage, m_emptyPage})
        m_pages->addWidget(page);
    layout->addWidget(m_pages, 1);
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    m_createNew = new QPushButton(IconTable::icon(QStringLiteral("plus")), QString(), this);
    m_createNew->setObjectName(QStringLiteral("pickerCreateNew"));
    m_createNew->setAutoDefault(false);
    connect(m_createNew, &QPushButton::clicked, this, &MirrorWorkspacePickerSheet::openCreateSheet);
    footer->addWidget(m_createNew);
    // The button exists only when there is a binding to remove, so other code must test m_unbind
    // for null.
    if (m_currentBindingID) {
        m_unbind = new QPushButton(this);
        m_unbind->setObjectName(QStringLiteral("pickerUnbind"));
        m_unbind->setAutoDefault(false);
        m_unbind->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
        connect(m_unbind, &QPushButton::clicked, this, [this] {
            // Picking no value means unbinding.
            if (m_onPick)
                m_onPick(std::nullopt);
        });
        footer->addWidget(m_unbind);
    }
    footer->addStretch(1);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("pickerConfirm"));
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_onPick && m_confirm->isEnabled() && m_selectedID)
            m_onPick(m_selectedID);
    });
    footer->addWidget(m_confirm);
    layout->addLayout(footer);

    // Needs every page and button in place, because it sets their texts. Only m_unbind may be
    // missing.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this,
            &MirrorWorkspacePickerSheet::retranslate);
    loadWorkspaces();
}

void MirrorWorkspacePickerSheet::retranslate()
{
    m_title->setText(text("title"));
    m_close->setText(text("close"));
    m_createNew->setText(text("create_new"));
    if (m_unbind)
        m_unbind->setText(text("unbind"));
    m_confirm->setText(text("confirm"));
    m_loadingCaption->setText(text("loading"));
    m_errorHeading->setText(text("error"));
    m_retry->setText(text("retry"));
    m_emptyHeading->setText(text("empty"));
    m_emptyHint->setText(text("empty_hint"));
    m_emptyCreate->setText(text("create_new"));
    // The rows word their document counts as they are built.
    rebuildList();
    // New rows start with their selection mark showing, so a rebuild must be followed by
    // refresh(), which hides the mark on unselected rows.
    refresh();
}

QWidget* MirrorWorkspacePickerSheet::loadingPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = centred(m_pages, column);
    auto* spinner = new QProgressBar(page);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(64, 8);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingCaption = secondaryLabel(QString(), sizedFont(this, 11), page);
    column->addWidget(m_loadingCaption, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Builds the page without a message; refresh() fills in the failure's text when it shows the page.
// Retry starts a new load, which first clears the failure.
QWidget* MirrorWorkspacePickerSheet::errorPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = centred(m_pages, column);
    m_errorHeading = label(QString(), sizedFont(this, 11), page);
    column->addWidget(m_errorHeading, 0, Qt::AlignHCenter);
    m_errorText = secondaryLabel(QString(), sizedFont(this, 10), page);
    m_errorText->setObjectName(QStringLiteral("pickerErrorText"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    m_retry = new QPushButton(page);
    m_retry->setObjectName(QStringLiteral("pickerRetry"));
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] { loadWorkspaces(); });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* MirrorWorkspacePickerSheet::emptyPage()
{
    QVBoxLayout* column = nullptr;
    QWidget* page = centred(m_pages, column);
    m_emptyHeading = label(QString(), sizedFont(this, 11), page);
    column->addWidget(m_emptyHeading, 0, Qt::AlignHCenter);
    m_emptyHint = secondaryLabel(QString(), sizedFont(this, 10), page);
    m_emptyHint->setAlignment(Qt::AlignHCenter);
    m_emptyHint->setWordWrap(true);
    column->addWidget(m_emptyHint);
    column->addSpacing(8);
    m_emptyCreate = new QPushButton(IconTable::icon(QStringLiteral("plus.circle")), QString(), page);
    m_emptyCreate->setObjectName(QStringLiteral("pickerEmptyCreate"));
    m_emptyCreate->setAutoDefault(false);
    // Shares its handler with the footer's button, so both open the same sheet.
    connect(m_emptyCreate, &QPushButton::clicked, this, &MirrorWorkspacePickerSheet::openCreateSheet);
    column->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The order of the tests matters. Loading hides an earlier result, and a failure hides workspaces
// left from an earlier load, which are not cleared when a reload fails.
MirrorWorkspacePickerSheet::Content MirrorWorkspacePickerSheet::content() const
{
    if (m_loading)
        return Content::loading;
    if (m_loadFailure)
        return Content::error;
    return m_workspaces.isEmpty() ? Content::empty : Content::list;
}

// Shows the loading page at once, then stores the list or the failure when the service answers.
// The returned future lets createWorkspace() continue after the reload.
QFuture<void> MirrorWorkspacePickerSheet::loadWorkspaces()
{
    m_loading = true;
    m_loadFailure.reset();
    refresh();
    return Futures::then(m_service.listWorkspaceTree(), this,
                         [this](const PlatformResult<QList<RepositoryFolder>>& result) {
                             if (result) {
                                 m_workspaces = *result;
                                 // Each successful load puts the selection back on the bound
                                 // workspace, or on none without a binding. A caller that wants
                                 // another selection must set it after the load.
                                 m_selectedID = m_currentBindingID;
                                 rebuildList();
                             } else {
                                 m_loadFailure = result.error();
                                 qCWarning(lcCloud).noquote()
                                     << "listing the cloud workspaces failed:" << result.error().message();
                             }
                             // Cleared before refresh(), since content() would otherwise still
                             // answer loading. The rows are already rebuilt by then, so refresh()
                             // can mark them.
                             m_loading = false;
                             refresh();
                         });
}

// The sheet is created on first use and reused, so the name and error of the last attempt are
// cleared before it opens.
void MirrorWorkspacePickerSheet::openCreateSheet()
{
    if (!m_createSheet) {
        auto* sheet = new MirrorWorkspaceCreateSheet(this);
        m_createSheet = sheet;
        connect(sheet, &MirrorWorkspaceCreateSheet::createRequested, this,
                &MirrorWorkspacePickerSheet::createWorkspace);
    }
    m_createSheet->nameField()->clear();
    m_createSheet->setError(std::nullopt);
    // Passes the picker's own flag, so a sheet opened during a creation shows it as still running.
    m_createSheet->setCreating(m_creating);
    m_createSheet->open();
}

// Runs in two steps: create the workspace, then reload the list and select it. On failure the
// sheet stays open with the name still in its field, so the user can change it and try again.
void MirrorWorkspacePickerSheet::createWorkspace()
{
    if (!m_createSheet)
        return;
    const QString name = MirrorWorkspaceCreateSheet::trimmedName(m_createSheet->name());
    if (name.isEmpty() || m_creating)
        return;
    // Stays true through the reload as well, so a second creation cannot start until the first has
    // finished entirely.
    m_creating = true;
    m_createSheet->setCreating(true);
    m_createSheet->setError(std::nullopt);
    Futures::then(m_service.createRepository(name, true), this, [this](const PlatformResult<RepositoryFolder>& result) {
        if (!result) {
            m_creating = false;
            if (m_createSheet) {
                m_createSheet->setCreating(false);
                // A copy for the wording function, which runs again at later language switches,
                // when the result is no longer at hand.
                const PlatformFailure failure = result.error();
                m_createSheet->setError([failure] { return creationFailureDescription(failure); });
            }
            return;
        }
        const QString id = result->id;
        // The new workspace is selected, not picked: the user still confirms.
        Futures::then(loadWorkspaces(), this, [this, id] {
            // Must come after the reload, which resets the selection to the bound workspace.
            m_selectedID = id;
            m_creating = false;
            if (m_createSheet) {
                m_createSheet->setCreating(false);
                m_createSheet->accept();
            }
            // The reload's own refresh() ran with the old selection; this one marks the new row
            // and enables Confirm.
            refresh();
        });
    });
}

// Dividers are QFrames as well, so the name prefix tells rows from them. The closing stretch has
// no widget and drops out at the cast.
QList<QFrame*> MirrorWorkspacePickerSheet::rows() const
{
    QList<QFrame*> found;
    for (int i = 0; i < m_listColumn->count(); ++i)
        if (auto* row = qobject_cast<QFrame*>(m_listColumn->itemAt(i)->widget());
            row && row->objectName().startsWith(u"workspaceRow:"))
            found.append(row);
    return found;
}

void MirrorWorkspacePickerSheet::rebuildList()
{
    // Stops at one item, the closing stretch. takeAt() hands over the layout item but not its
    // widget, so each is disposed of separately. deleteLater() lets a widget finish an event it is
    // handling; being out of the layout, it is no longer found by rows().
    while (m_listColumn->count() > 1) {
        QLayoutItem* item = m_listColumn->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* list = m_listColumn->parentWidget();
    int at = 0;
    // Rows take the even positions and dividers the odd ones: two workspaces fill 0 to 3 and the
    // stretch moves to 4.
    for (const RepositoryFolder& workspace : std::as_const(m_workspaces)) {
        m_listColumn->insertWidget(at++, workspaceRow(workspace, list));
        m_listColumn->insertWidget(at++, divider(list));
    }
}

QFrame* MirrorWorkspacePickerSheet::workspaceRow(const RepositoryFolder& workspace, QWidget* parent)
{
    // The click handler holds its own copy of the ID, because a reload replaces m_workspaces.
    const QString id = workspace.id;
    auto* row = new WorkspaceRow([this, id] { select(id); }, parent);
    row->setObjectName(QStringLiteral("workspaceRow:") + id);
    // refreshRows() matches this property against the selected ID.
    row->setProperty("workspaceID", id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    // The binding decides the icon, the selection the check mark, so one row can show both or the
    // two can lie on different rows.
    const bool bound = m_currentBindingID && *m_currentBindingID == id;
    QLabel* icon = bound ? symbol(QStringLiteral("link.circle.fill"), 18, accent(this), row)
                         : symbol(QStringLiteral("folder"), 18, secondary(this), row);
    icon->setObjectName(bound ? QStringLiteral("boundIcon") : QStringLiteral("folderIcon"));
    layout->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* name = label(workspace.name, sizedFont(this, 13, true), row);
    name->setObjectName(QStringLiteral("workspaceName"));
    column->addWidget(name);
    auto* details = new QHBoxLayout;
    details->setSpacing(8);
    QLabel* permission = badge(badgeText(workspace), grey, row);
    permission->setObjectName(QStringLiteral("permissionBadge"));
    details->addWidget(permission);
    QLabel* count = secondaryLabel(L10n::f(QStringLiteral("workspace.mirror_picker.docs_count"),
                                           {FormatArg(workspace.documentCount)}),
                                   sizedFont(this, 10), row);
    count->setObjectName(QStringLiteral("documentCount"));
    details->addWidget(count);
    details->addStretch(1);
    column->addLayout(details);
    layout->addLayout(column, 1);
    QLabel* check = symbol(QStringLiteral("checkmark.circle.fill"), 16, accent(this), row);
    // refreshRows() finds the mark by this name; renaming it in one place only would leave the
    // mark visible on every row.
    check->setObjectName(QStringLiteral("selectedMark"));
    layout->addWidget(check);
    return row;
}

// Only notes the choice; onPick is not called until Confirm is pressed.
void MirrorWorkspacePickerSheet::select(const QString& id)
{
    m_selectedID = id;
    refresh();
}

// Derives everything visible from the current state, so it can be called at any time after
// construction, and repeatedly.
void MirrorWorkspacePickerSheet::refresh()
{
    switch (content()) {
    case Content::loading: m_pages->setCurrentWidget(m_loadingPage); break;
    case Content::error:
        m_errorText->setText(loadError().value_or(QString()));
        m_pages->setCurrentWidget(m_errorPage);
        break;
    case Content::list: m_pages->setCurrentWidget(m_listPage); break;
    case Content::empty: m_pages->setCurrentWidget(m_emptyPage); break;
    }
    refreshRows();
    // With "a" bound, selecting "a" leaves Confirm off and selecting "b" turns it on. The
    // has_value() test covers a missing selection, which would also differ from "a".
    m_confirm->setEnabled(m_selectedID.has_value() && m_selectedID != m_currentBindingID);
}

void MirrorWorkspacePickerSheet::refreshRows()
{
    for (QFrame* row : rows()) {
        const bool selected = m_selectedID && row->property("workspaceID").toString() == *m_selectedID;
        // WorkspaceRow has no Q_OBJECT macro, so qobject_cast cannot identify it.
        if (auto* workspaceRow = dynamic_cast<WorkspaceRow*>(row))
            workspaceRow->setSelected(selected);
        if (auto* mark = row->findChild<QLabel*>(QStringLiteral("selectedMark")))
            mark->setVisible(selected);
        row->setProperty("selected", selected);
    }
}

QString MirrorWorkspacePickerSheet::failureDescription(const PlatformFailure& failure)
{
    // A platform error's message names the failure in words and says what to do; its
    // type name and case number tell the user nothing.
    return failure.message();
}

// Called through the create sheet's stored function, so the sentence around the message is looked
// up again at each language switch.
QString MirrorWorkspacePickerSheet::creationFailureDescription(const PlatformFailure& failure)
{
    return L10n::f(QStringLiteral("workspace.mirror_picker.create_failed"), {failureDescription(failure)});
}

// A permission of "write" shows as "WRITE"; a workspace without one shows as "READ". The badge is
// not translated.
QString MirrorWorkspacePickerSheet::badgeText(const RepositoryFolder& workspace)
{
    return workspace.permission ? workspace.permission->toUpper() : QStringLiteral("READ");
}
