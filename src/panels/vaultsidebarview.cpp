/*
 * Builds the sidebar's widgets once and then keeps them in step with a few stored inputs: the
 * vault, the recent list, the colours, the sync state and the mirror workspace. A setter stores
 * its value and runs the refresh steps that depend on it; refresh() runs them all, and is also
 * where a language change and the view model's activeVaultChanged signal lead. The tree is made
 * late, by ensureTree(). User actions leave through the on... callbacks, which are tested before
 * each call and so may stay unset.
 */
#include "vaultsidebarview.h"

#include "elidinglabel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/hexcolor.h"
#include "foundation/isolatedtext.h"
#include "foundation/printfformat.h"
#include "inspectorstyle.h"
#include "platform/platformconnection.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/localizedformatters.h"
#include "sidebarsymbols.h"
#include "vaultactionbar.h"
#include "vaultindexprogressbar.h"
#include "vaultmodetogglebutton.h"
#include "vaulttreeview.h"
#include "workspace/workspaceviewmodel.h"

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A Plain line is drawn in the colour of the foreground role, so naming Mid makes it fainter
    // than text and lets it follow the palette.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QFont sized(QFont font, double points, bool semibold = false)
{
    font.setPointSizeF(points);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// Shows or hides a part only where that changes it: showing a part that already shows
// with its parent polishes it and lays out its contents again, for nothing.
void showPart(QWidget* part, bool shown)
{
    // isVisibleTo() answers for the part alone, as if its parent were on screen. With isVisible()
    // each part would count as hidden while the sidebar itself is hidden, and every refresh would
    // call setVisible(true) again.
    if (part->isVisibleTo(part->parentWidget()) != shown)
        part->setVisible(shown);
}

// A plain path: separators collapsed, no trailing "/" (the root stays "/").
QString plainDirectory(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

// One recently opened vault: its name over the time it was last opened, the whole
// row width clickable.
class RecentVaultRow : public QAbstractButton {
public:
    // The colours are copied in and have no setter. New ones reach the list because
    // refreshRecent() makes the rows anew.
    RecentVaultRow(const RecentVault& entry, const QColor& text, const QColor& secondary, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(entry.displayName)
        , m_lastOpened(entry.lastOpened)
        , m_text(text)
        , m_secondary(secondary)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The painting uses m_name, not the button's text; the text gives accessibility tools a
        // name for the row.
        setText(m_name);
        refreshWhen();
    }
    // The time text against the present moment; the row's accessible description too.
    void refreshWhen()
    {
        const QString when = VaultSidebarView::openedWhen(m_lastOpened, Timestamp::now());
        // An unchanged text ends here, so a clock tick costs no layout or painting for rows whose
        // wording stays the same. A changed one needs updateGeometry() too, since the width of the
        // time is part of sizeHint().
        if (when == m_when)
            return;
        m_when = when;
        setAccessibleDescription(m_when);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics name(font());
        const QFontMetrics when(sized(font(), 10));
        // Name line, a gap of 2, time line: font heights of 17 and 13 give a row of 32.
        // paintEvent() places the time at name.height() + 2, so the two must change together.
        return {qMax(name.horizontalAdvance(m_name), when.horizontalAdvance(m_when)),
                name.height() + 2 + when.height()};
    }
    const QString& when() const { return m_when; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QFontMetrics name(font());
        p.setPen(m_text);
        p.setFont(font());
        p.drawText(QRect(0, 0, width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   IsolatedText::elidedName(m_name, name, width()));
        const QFont small = sized(font(), 10);
        p.setFont(small);
        p.setPen(m_secondary);
        p.drawText(QRect(0, name.height() + 2, width(), QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_when);
    }

private:
    QString m_name;
    Timestamp m_lastOpened;
    QString m_when;
    QColor m_text;
    QColor m_secondary;
};

} // namespace

// Either pointer may be null. Without a view model there is no mode button, progress bar or tree,
// and the empty state stays up; without a connection the footer keeps its offline form. The
// refresh() at the end must come after all the building, since it uses the labels and buttons
// without a null test.
VaultSidebarView::VaultSidebarView(WorkspaceViewModel* viewModel, PlatformConnection* connection, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_connection(connection)
{
    setObjectName(u"vaultSidebar"_qs);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);

    buildHeader(column);

    if (m_viewModel) {
        m_progress = new VaultIndexProgressBar(m_viewModel, this);
        column->addWidget(m_progress);
    }

    m_actionBar = new VaultActionBar(this);
    column->addWidget(m_actionBar);
    column->addWidget(divider(this));

    // Empty state: an invitation to open a folder as a vault, at the top of the area.
    m_emptyState = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    m_emptyTitle = new QLabel(m_emptyState);
    m_emptyTitle->setWordWrap(true);
    m_emptyTitle->setFont(sized(font(), 12, true));
    m_emptyMessage = new QLabel(m_emptyState);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setFont(sized(font(), 10));
    m_emptyButton = new QPushButton(m_emptyState);
    connect(m_emptyButton, &QPushButton::clicked, this, [this] {
        if (onOpenVault)
            onOpenVault();
    });
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyMessage);
    empty->addWidget(m_emptyButton, 0, Qt::AlignLeft);
    empty->addStretch(1);
    // The empty state and the tree both have a stretch of 1, and refresh() shows just one of them
    // at a time, so that one fills the room left in the column.
    column->addWidget(m_emptyState, 1);

    // Recent vaults.
    m_recentBlock = new QWidget(this);
    auto* recent = new QVBoxLayout(m_recentBlock);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(8);
    recent->addWidget(divider(m_recentBlock));
    m_recentCaption = new QLabel(m_recentBlock);
    m_recentCaption->setFont(sized(font(), 11));
    // A narrow sidebar wraps the caption rather than cutting its words.
    m_recentCaption->setWordWrap(true);
    recent->addWidget(m_recentCaption);
    // The rows' times ("5 min. ago") move on while the list is shown.
    m_recentClock = new QTimer(this);
    m_recentClock->setObjectName(u"recentClock"_qs);
    m_recentClock->setInterval(recentClockMs);
    // The timer keeps running while the sidebar is hidden, but its ticks then do nothing;
    // showEvent() catches up on the times.
    connect(m_recentClock, &QTimer::timeout, this, [this] {
        if (isVisible())
            refreshRecentTimes();
    });
    m_recentRowsLayout = new QVBoxLayout;
    m_recentRowsLayout->setSpacing(8);
    recent->addLayout(m_recentRowsLayout);
    column->addWidget(m_recentBlock);

    column->addWidget(divider(this));
    buildFooter(column);

    if (m_viewModel) {
        // This redraws from m_vault and does not change it: a new vault arrives through
        // setActiveVault().
        connect(m_viewModel, &WorkspaceViewModel::activeVaultChanged, this, &VaultSidebarView::refresh);
    }
    if (m_connection) {
        connect(m_connection, &PlatformConnection::connectionStateChanged, this, &VaultSidebarView::refreshFooter);
        connect(m_connection, &PlatformConnection::userChanged, this, &VaultSidebarView::refreshFooter);
    }
    // Every text is looked up as it is shown: a new language shows them all again.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &VaultSidebarView::retranslate);
    refresh();
}

void VaultSidebarView::retranslate()
{
    if (m_toggle)
        m_toggle->setColors(m_colors);
    // m_tree is read directly, because tree() would build one just to translate it.
    if (m_tree)
        m_tree->retranslate();
    // The recent rows ("just now", "5 min. ago") are made anew here too.
    refresh();
}

VaultSidebarView::~VaultSidebarView() = default;

void VaultSidebarView::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    // Long names end in an ellipsis where the column ends; they never widen it.
    m_title = new ElidingLabel(QString(), Qt::ElideRight, this);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setFont(sized(font(), 13, true));
    // Its symbol is drawn when it first shows (refreshHeader).
    m_house = new QLabel(this);
    nameLine->addWidget(m_title);
    nameLine->addWidget(m_house);
    nameLine->addStretch(1);
    m_folder = new ElidingLabel(QString(), Qt::ElideRight, this);
    m_folder->setFont(sized(font(), 11));
    titleBlock->addLayout(nameLine);
    titleBlock->addWidget(m_folder);
    // The title block alone has a stretch, so it takes the spare width and the buttons beside it
    // keep their own size.
    header->addLayout(titleBlock, 1);
    if (m_viewModel) {
        m_toggle = new VaultModeToggleButton(m_viewModel, this);
        header->addWidget(m_toggle);
    }
    m_openFolder = new QToolButton(this);
    m_openFolder->setAutoRaise(true);
    m_openFolder->setIconSize(QSize(16, 16));
    connect(m_openFolder, &QToolButton::clicked, this, [this] {
        if (onOpenVault)
            onOpenVault();
    });
    header->addWidget(m_openFolder);
    column->addLayout(header);
}

void VaultSidebarView::buildFooter(QVBoxLayout* column)
{
    auto* footer = new QVBoxLayout;
    footer->setSpacing(6);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_statusDot = new QLabel(this);
    m_statusDot->setFixedSize(6, 6);
    m_footerTitle = new QLabel(this);
    m_footerTitle->setFont(sized(font(), 11, true));
    status->addWidget(m_statusDot);
    status->addWidget(m_footerTitle);
    status->addStretch(1);
    m_account = new QToolButton(this);
    m_account->setObjectName(QStringLiteral("accountButton"));
    m_account->setAutoRaise(true);
    m_account->setFont(sized(font(), 10));
    connect(m_account, &QToolButton::clicked, this, [this] {
        if (onOpenAccount)
            onOpenAccount();
    });
    status->addWidget(m_account);
    footer->addLayout(status);
    m_connectedAs = new QLabel(this);
    m_connectedAs->setFont(sized(font(), 10));
    // With an Ignored width the length of the text has no say in the layout, so a long account
    // name cannot force the sidebar wider.
    m_connectedAs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footer->addWidget(m_connectedAs);
    m_chip = new QToolButton(this);
    m_chip->setAutoRaise(true);
    m_chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chip->setFont(sized(font(), 10));
    m_chip->setIconSize(QSize(10, 10));
    // Maximum keeps the chip from growing past what its icon and text need; elideChipText() limits
    // the text itself.
    m_chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_chip, &QToolButton::clicked, this, [this] {
        if (onPickMirrorWorkspace)
            onPickMirrorWorkspace();
    });
    footer->addWidget(m_chip, 0, Qt::AlignLeft);
    m_connect = new QPushButton(this);
    m_connect->setFont(sized(font(), 10));
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (onTessaramindConnect)
            onTessaramindConnect();
    });
    footer->addWidget(m_connect, 0, Qt::AlignLeft);
    column->addLayout(footer);
}

// --- Inputs

void VaultSidebarView::setActiveVault(const std::optional<VaultDescriptor>& vault)
{
    m_vault = vault;
    refresh();
}

void VaultSidebarView::setRecentVaults(const QList<RecentVault>& vaults)
{
    m_recent = vaults;
    refreshRecent();
}

// The tree is made when a vault is first shown (or a test asks for it): a window
// without a vault never needs it, and it builds itself from the view model's state.
void VaultSidebarView::ensureTree()
{
    // Safe to call repeatedly: an existing tree is kept, and without a view model none is made.
    if (m_tree || !m_viewModel)
        return;
    m_tree = new VaultTreeView(m_viewModel, this);
    m_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    VaultTreeCallbacks& c = m_tree->callbacks();
    // Each of these lambdas looks up the sidebar's own callback when the event comes, so the owner
    // can set or replace it after the tree exists.
    c.onSelectNote = [this](const VaultNoteRef& ref) {
        if (onSelectNote)
            onSelectNote(ref);
    };
    c.onDoubleClickNote = [this](const VaultNoteRef& ref) {
        if (onDoubleClickNote)
            onDoubleClickNote(ref);
    };
    c.onCreateNoteIn = [this](const QString& path) {
        if (onNewNoteIn)
            onNewNoteIn(path);
    };
    c.onCreateFolderIn = [this](const QString& path) {
        if (onNewFolderIn)
            onNewFolderIn(path);
    };
    c.onRenameNote = [this](const VaultNoteRef& ref) {
        if (onRenameNote)
            onRenameNote(ref);
    };
    c.onDeleteNote = [this](const VaultNoteRef& ref) {
        if (onDeleteNote)
            onDeleteNote(ref);
    };
    c.onRenameFolder = [this](const QString& path) {
        if (onRenameFolder)
            onRenameFolder(path);
    };
    c.onDeleteFolder = [this](const QString& path) {
        if (onDeleteFolder)
            onDeleteFolder(path);
    };
    // Colours that were set before the tree existed are handed over now. If none were ever set,
    // the tree keeps its own.
    if (m_hasColors)
        m_tree->setColors(m_colors);
    // A child made after its parent is on screen stays hidden until it is shown, and a tree made
    // through tree() while no vault is open must not appear beside the empty state.
    m_tree->setVisible(m_vault.has_value());
    // Where it always stood: above the empty state, taking the room left, and in the Tab
    // order after the sidebar's controls above it (a widget made late comes last).
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The cast holds because the constructor installs a QVBoxLayout. Inserting at the index of the
    // empty state moves that one down a place.
    column->insertWidget(column->indexOf(m_emptyState), m_tree, 1);
    // Tests the Tab bit alone: StrongFocus (0xb) & TabFocus (0x1) gives 0x1 and passes, ClickFocus
    // (0x2) gives 0 and fails.
    const auto takesTab = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
    // Walks back from the empty state to the nearest widget that lies in the sidebar, is outside
    // the tree and takes Tab. The focus chain is a ring through the whole window, so arriving at
    // the sidebar itself ends the walk with nothing found.
    QWidget* before = m_emptyState->previousInFocusChain();
    while (before && before != this && !(isAncestorOf(before) && !m_tree->isAncestorOf(before) && takesTab(before)))
        before = before->previousInFocusChain();
    // Starts at the tree but can only settle on a descendant, since isAncestorOf() is false for
    // the widget itself. When the next step would be the tree again, the ring has been searched in
    // full and first becomes null.
    QWidget* first = m_tree;
    while (first && !(m_tree->isAncestorOf(first) && takesTab(first)))
        first = first->nextInFocusChain() == m_tree ? nullptr : first->nextInFocusChain();
    // If either end is missing, the Tab order stays as Qt made it.
    if (before && before != this && first)
        QWidget::setTabOrder(before, first);
}

// A getter that may build: the first call makes the tree, hence the const_cast. The result is
// still null when there is no view model.
VaultTreeView* VaultSidebarView::tree() const
{
    const_cast<VaultSidebarView*>(this)->ensureTree();
    return m_tree;
}

void VaultSidebarView::setColors(const TemplateColors& colors)
{
    m_colors = colors;
    // Set before refresh(), which may make the tree: ensureTree() passes the colours on only when
    // this flag is up.
    m_hasColors = true;
    if (m_toggle)
        m_toggle->setColors(colors);
    if (m_tree)
        m_tree->setColors(colors);
    refresh();
    // refresh() deals with the child widgets, while the background is painted by the sidebar
    // itself from m_colors and needs its own repaint.
    update();
}

void VaultSidebarView::setSyncState(MirrorSyncState state)
{
    m_syncState = state;
    refreshActionBar();
}

void VaultSidebarView::setSyncTooltipDetail(const std::optional<QString>& detail)
{
    m_syncDetail = detail;
    refreshActionBar();
}

// The id decides whether a mirror counts as bound, the name only what the chip says. Both the
// action bar and the footer depend on the binding, so both are refreshed.
void VaultSidebarView::setActiveMirrorWorkspace(const std::optional<QString>& name, const std::optional<QString>& id)
{
    m_workspaceName = name;
    m_workspaceID = id;
    refreshActionBar();
    refreshFooter();
}

// --- Derived values

bool VaultSidebarView::isDefaultVault(const std::optional<VaultDescriptor>& vault,
                                      const std::optional<QByteArray>& bookmark)
{
    if (!vault || !bookmark)
        return false;
    // On this platform a bookmark is the folder's path; one that names no absolute
    // path cannot be resolved.
    const QString resolved = QFile::decodeName(*bookmark);
    if (resolved.isEmpty() || !QDir::isAbsolutePath(resolved) || resolved.contains(QChar(u'\0')))
        return false;
    if (vault->path.isEmpty())
        return false;
    // The comparison is one of text: "/data/notes/" and "/data//notes" both become "/data/notes"
    // and match, but symbolic links are not followed and letter case counts.
    return plainDirectory(vault->path) == plainDirectory(resolved);
}

QString VaultSidebarView::displayName(const std::optional<TessaramindUser>& user)
{
    // An absent name and an empty one are treated alike. A user with an empty display name and the
    // username "ana" is shown as "ana"; with neither, or with no user at all, the generic
    // localized text is used.
    if (user && user->displayName && !user->displayName->isEmpty())
        return *user->displayName;
    if (user && user->username && !user->username->isEmpty())
        return *user->username;
    return L10n::f(u"sidebar.tessaramind.connected_user"_qs);
}

QString VaultSidebarView::chipText(const std::optional<QString>& name, bool bound)
{
    // The name is looked at before the binding, so the "unknown" wording appears only for a bound
    // workspace whose name is missing or empty.
    if (name && !name->isEmpty())
        return IsolatedText::sentence(
            L10n::f(u"sidebar.tessaramind.workspace_active"_qs, {FormatArg(IsolatedText::name(*name))}));
    if (bound)
        return L10n::f(u"sidebar.tessaramind.workspace_active_unknown"_qs);
    return L10n::f(u"sidebar.tessaramind.workspace_pick"_qs);
}

bool VaultSidebarView::isMirrorBound() const
{
    // An empty id counts as unbound, the same as no id.
    return m_workspaceID && !m_workspaceID->isEmpty();
}

QColor VaultSidebarView::secondaryText() const
{
    // Both colours must be there before the template's faint tone is used. With only one of them
    // set, the system palette's text at 0.55 opacity is taken.
    if (m_colors.text.isEmpty() || m_colors.background.isEmpty())
        return withOpacity(palette().color(QPalette::WindowText), 0.55);
    return InspectorStyle::faint(m_colors, 0.55);
}

QColor VaultSidebarView::statusDotColour() const
{
    // A null connection counts as offline.
    if (m_connection && m_connection->connectionState().isOnline())
        return QColor(52, 199, 89);
    return withOpacity(QColor(142, 142, 147), 0.5);
}

// --- Drawing

void VaultSidebarView::refresh()
{
    const bool hasVault = m_vault.has_value();
    // The action bar goes by the vault alone, the tree and the empty state by this stricter test.
    // A vault without a view model therefore shows the action bar above the empty state.
    const bool showsTree = hasVault && m_viewModel;
    if (m_toggle)
        showPart(m_toggle, showsTree);
    showPart(m_actionBar, hasVault);
    if (showsTree)
        ensureTree();
    // When the vault closes, a tree made earlier is hidden and kept, then shown again for the next
    // vault.
    if (m_tree)
        showPart(m_tree, showsTree);
    showPart(m_emptyState, !showsTree);
    refreshHeader();
    refreshActionBar();
    refreshRecent();
    refreshFooter();
}

void VaultSidebarView::refreshHeader()
{
    const QColor text = m_colors.text.isEmpty() ? palette().color(QPalette::WindowText) : colorFromHex(m_colors.text);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, text);
    m_title->setPalette(p);
    QPalette faint = p;
    faint.setColor(QPalette::WindowText, secondaryText());
    m_folder->setPalette(faint);
    // The empty state, the recent caption and two footer labels get their palettes here, not in
    // refreshRecent() or refreshFooter(). Calling one of those alone after a colour change would
    // leave these labels in the old colours.
    m_emptyTitle->setPalette(p);
    m_emptyMessage->setPalette(faint);
    m_recentCaption->setPalette(faint);
    m_footerTitle->setPalette(p);
    m_connectedAs->setPalette(faint);

    if (m_vault) {
        m_title->setText(IsolatedText::name(m_vault->displayName));
        // Only the last part of the path is shown: "/home/u/Notes/" reads "Notes".
        m_folder->setText(IsolatedText::name(QDir(plainDirectory(m_vault->path)).dirName()));
    } else {
        m_title->setText(L10n::f(u"workspace.sidebar.title"_qs));
        m_folder->setText(L10n::f(u"workspace.sidebar.no_vault_open"_qs));
    }
    const bool isDefault = isDefaultVault(m_vault, AppSettings::shared().defaultWorkspaceFolderBookmark());
    // The symbol's colour is fixed and does not come from the template, so it is drawn once and
    // left alone when the colours change.
    if (isDefault && m_house->pixmap().isNull())
        m_house->setPixmap(SidebarSymbols::tinted(u"house.fill"_qs, QColor(0, 122, 255), 10, devicePixelRatioF()));
    showPart(m_house, isDefault);
    m_openFolder->setIcon(SidebarSymbols::tintedIcon(u"folder.badge.plus"_qs, text, 16));
    m_openFolder->setToolTip(L10n::f(u"app.scrivletapp.open_folder_as_vault"_qs));

    m_emptyTitle->setText(L10n::f(u"workspace.sidebar.empty_vault_title"_qs));
    m_emptyMessage->setText(L10n::f(u"workspace.sidebar.empty_vault_message"_qs));
    m_emptyButton->setText(L10n::f(u"app.scrivletapp.open_folder_as_vault"_qs));
    m_emptyButton->setIcon(
        SidebarSymbols::tintedIcon(u"folder.badge.plus"_qs, palette().color(QPalette::ButtonText), 14));
}

void VaultSidebarView::refreshActionBar()
{
    // The bar receives a complete Input each time, not single changes. A field that is not filled
    // in here would reach it with its default value at the next refresh.
    VaultActionBar::Input input;
    input.colors = m_colors;
    // The action bar names no folder, so the callback gets an empty path from here, while the tree
    // passes a path of its own through the same callback.
    input.onNewDocument = [this] {
        if (onNewNoteIn)
            onNewNoteIn(QString());
    };
    input.onNewFolder = [this] {
        if (onNewFolderIn)
            onNewFolderIn(QString());
    };
    input.onMirror = [this] {
        if (onMirror)
            onMirror();
    };
    input.syncState = m_syncState;
    input.syncTooltipDetail = m_syncDetail;
    input.isMirrorBound = isMirrorBound();
    m_actionBar->setInput(std::move(input));
}

// Opened at 12:00:00, a vault reads "just now" at 12:00:59 (59 seconds) and gets a relative time
// from 12:01:00 on. A clock set back by 30 seconds gives -30, which is also below 60.
QString VaultSidebarView::openedWhen(Timestamp lastOpened, Timestamp now)
{
    // A vault opened a moment ago (or, after a clock change, seemingly later than now)
    // reads "just now", not "in 0 sec.".
    if (now.secondsSince(lastOpened) < 60)
        return L10n::f(u"workspace.sidebar.opened_just_now"_qs);
    return LocalizedFormatters::relativeString(lastOpened, now);
}

void VaultSidebarView::refreshRecentTimes()
{
    // The cast relies on refreshRecent() appending nothing but RecentVaultRow objects. That class
    // has no Q_OBJECT, so qobject_cast is not available for it.
    for (QAbstractButton* row : std::as_const(m_recentRows))
        static_cast<RecentVaultRow*>(row)->refreshWhen();
}

void VaultSidebarView::showEvent(QShowEvent* event)
{
    // Ticks skipped while the sidebar was hidden leave old times behind, so they are corrected
    // before it is painted.
    refreshRecentTimes();
    QWidget::showEvent(event);
}

void VaultSidebarView::refreshRecent()
{
    for (QAbstractButton* row : std::as_const(m_recentRows))
        delete row;
    m_recentRows.clear();
    showPart(m_recentBlock, !m_recent.isEmpty());
    m_recentCaption->setText(L10n::f(u"app.scrivletapp.open_recent_vault"_qs));
    const QColor text = m_colors.text.isEmpty() ? palette().color(QPalette::WindowText) : colorFromHex(m_colors.text);
    // Takes the first recentVaultLimit entries in the order given. Nothing is sorted here, so the
    // caller's order decides which vaults are left out.
    for (qsizetype i = 0; i < m_recent.size() && i < recentVaultLimit; ++i) {
        // A copy, so that the click handler carries its own entry and does not refer into
        // m_recent, which setRecentVaults() replaces.
        const RecentVault entry = m_recent[i];
        auto* row = new RecentVaultRow(entry, text, secondaryText(), m_recentBlock);
        row->setObjectName(entry.id.toString(QUuid::WithoutBraces));
        connect(row, &QAbstractButton::clicked, this, [this, entry] {
            if (onOpenRecentVault)
                onOpenRecentVault(entry);
        });
        m_recentRowsLayout->addWidget(row);
        m_recentRows.append(row);
    }
    if (!m_recentClock)
        return;
    // The clock runs only while there are rows. A running one is not started again, because
    // start() begins the interval anew and frequent refreshes would keep putting off the next
    // tick.
    if (m_recentRows.isEmpty())
        m_recentClock->stop();
    else if (!m_recentClock->isActive())
        m_recentClock->start();
}

void VaultSidebarView::refreshFooter()
{
    const QColor text = m_colors.text.isEmpty() ? palette().color(QPalette::WindowText) : colorFromHex(m_colors.text);
    const QColor accent =
        m_colors.accent.isEmpty() ? palette().color(QPalette::Highlight) : colorFromHex(m_colors.accent);
    // The dot is drawn again only when its colour changes.
    const QColor dotColour = statusDotColour();
    // The null test covers the first call, when no dot has been drawn yet whatever
    // m_shownDotColour holds.
    if (m_statusDot->pixmap().isNull() || dotColour != m_shownDotColour) {
        m_shownDotColour = dotColour;
        QPixmap dot(QSize(12, 12));
        dot.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is altered and handed to the
            // label.
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dotColour);
            p.drawEllipse(QRectF(0, 0, 12, 12));
        }
        // Set after the drawing, so the ellipse above is measured in raw pixels. 12 pixels at a
        // ratio of 2.0 make 6 logical ones, the fixed size of the label.
        dot.setDevicePixelRatio(2.0);
        m_statusDot->setPixmap(dot);
    }
    m_footerTitle->setText(L10n::f(u"sidebar.tessaramind.title"_qs));
    m_account->setText(L10n::f(u"sidebar.tessaramind.account"_qs));
    m_account->setToolTip(L10n::f(u"sidebar.tessaramind.account_help"_qs));

    const bool online = m_connection && m_connection->connectionState().isOnline();
    // Exactly one of the two shows: the account line while online, the connect button otherwise.
    showPart(m_connectedAs, online);
    showPart(m_connect, !online);
    m_connect->setText(L10n::f(u"sidebar.tessaramind.connect"_qs));
    // online is true only with a non-null m_connection, so it can be used here without another
    // test.
    if (online)
        m_connectedAs->setText(
            IsolatedText::sentence(L10n::f(u"sidebar.tessaramind.connected_as"_qs,
                                           {FormatArg(IsolatedText::name(displayName(m_connection->user())))})));
    const bool bound = isMirrorBound();
    const bool chipShown = online && m_vault.has_value();
    showPart(m_chip, chipShown);
    // The chip is dressed while it shows: a hidden chip (no account or no vault, as in a
    // fresh window) needs neither its sheet nor its text; showing it dresses it.
    m_chipDressed = chipShown;
    // Work for other parts of the footer has to stand above this return, or it is skipped whenever
    // the chip is hidden.
    if (!chipShown)
        return;
    // A bound chip is drawn in the text colour on no background; an unbound one stands out in the
    // accent colour on a light tint of it.
    const QColor chipColour = bound ? withOpacity(text, 0.85) : accent;
    m_chip->setIcon(SidebarSymbols::tintedIcon(bound ? u"link"_qs : u"link.badge.plus"_qs, chipColour, 10));
    m_chip->setToolTip(L10n::f(u"sidebar.tessaramind.workspace_pick"_qs));
    const QColor background = bound ? QColor(Qt::transparent) : withOpacity(accent, 0.15);
    // HexArgb writes the alpha into the sheet as #AARRGGBB. A plain name() would drop it, and the
    // transparent background of a bound chip, #00000000, would turn into solid black #000000.
    const QString sheet = QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px; "
                                         "padding: 3px 6px; }")
                              .arg(chipColour.name(QColor::HexArgb), background.name(QColor::HexArgb));
    // A sheet set again polishes the chip again, though it did not change.
    if (m_chip->styleSheet() != sheet)
        m_chip->setStyleSheet(sheet);
    elideChipText();
}

void VaultSidebarView::elideChipText()
{
    // The room follows from the sidebar's width: 260 leaves 260 - 24 - 12 - 16 = 208. At a width
    // of 100 only 48 would be left, so the lower limit of 80 applies. The 24 matches the column's
    // two side margins and the 12 the sheet's side padding, so these change together.
    const QString chip = chipText(m_workspaceName, isMirrorBound());
    // One line, shortened in the middle when the column is too narrow for it.
    const int room = qMax(80, width() - 24 - 12 - 16);
    m_chip->setText(QFontMetrics(m_chip->font()).elidedText(chip, Qt::ElideMiddle, room));
}

void VaultSidebarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Of the footer, only the chip's text depends on the width.
    if (m_chipDressed)
        elideChipText();
}

void VaultSidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background =
        m_colors.background.isEmpty() ? palette().color(QPalette::Window) : colorFromHex(m_colors.background);
    // The background with a faint veil of the text colour, laid over it here and filled
    // once (the sidebar is tall, and every fill of it costs).
    const QColor veil = withOpacity(palette().color(QPalette::WindowText), 0.04);
    // Mixes one channel by the veil's alpha: a white background under black text at 0.04 gives 1 +
    // (0 - 1) * 0.04 = 0.96. The veil comes from the palette's text colour even when the
    // background is the template's.
    const auto over = [&](float under, float top) { return under + (top - under) * veil.alphaF(); };
    painter.fillRect(rect(),
                     QColor::fromRgbF(over(background.redF(), veil.redF()), over(background.greenF(), veil.greenF()),
                                      over(background.blueF(), veil.blueF())));
}
