/*
 * Shows three icon buttons whose widgets are made late: until the bar is shown or one of its
 * widgets is asked for, it only stores its input. build makes the widgets once and ends in
 * refresh, which draws them from the stored input. Later calls of setInput refresh them directly.
 * How the sync button looks is worked out in two static functions that need no widget, and refresh
 * applies their result.
 */
#include "vaultactionbar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "busyspinner.h"
#include "foundation/hexcolor.h"
#include "latefocusplace.h"
#include "settings/l10n.h"
#include "sidebarsymbols.h"

namespace {

constexpr int buttonSize = 24;
constexpr int symbolSize = 15;

QToolButton* makeButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSize, buttonSize);
    button->setIconSize(QSize(symbolSize, symbolSize));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

// Without a bound mirror, state and detail are ignored: the look keeps its defaults (base tint,
// enabled, no spinner) and gets the tooltip for picking a workspace. With one, the state picks the
// text and tint, and only syncing disables the button. For example, failure with the detail "disk
// full" gives a red, clickable button whose tooltip is the looked-up text followed by a dash and
// "disk full".
VaultActionBar::SyncLook VaultActionBar::syncLook(bool isMirrorBound, MirrorSyncState state,
                                                  const std::optional<QString>& detail)
{
    SyncLook look;
    if (!isMirrorBound) {
        look.tooltip = L10n::f(u"sidebar.tessaramind.workspace_pick"_qs);
        return look;
    }
    QString key;
    switch (state) {
    case MirrorSyncState::idle: key = u"workspace.sidebar.mirror"_qs; break;
    case MirrorSyncState::syncing:
        key = u"workspace.sidebar.mirror_syncing"_qs;
        look.tint = SyncLook::Tint::blue;
        look.enabled = false;
        look.spinner = true;
        break;
    case MirrorSyncState::success:
        key = u"workspace.sidebar.mirror_success"_qs;
        look.tint = SyncLook::Tint::green;
        break;
    case MirrorSyncState::partial:
        key = u"workspace.sidebar.mirror_partial"_qs;
        look.tint = SyncLook::Tint::orange;
        break;
    case MirrorSyncState::failure:
        key = u"workspace.sidebar.mirror_failed"_qs;
        look.tint = SyncLook::Tint::red;
        break;
    }
    look.tooltip = L10n::f(key);
    // A missing detail and an empty one count the same, so the tooltip never ends in a bare dash.
    if (detail && !detail->isEmpty())
        look.tooltip += u" \u2014 "_qs + *detail;
    return look;
}

// Only Tint::base depends on the theme; the other tints are fixed colours that ignore base and its
// opacity.
QColor VaultActionBar::tintColour(SyncLook::Tint tint, const QColor& base)
{
    switch (tint) {
    case SyncLook::Tint::base: return base;
    case SyncLook::Tint::blue: return QColor(0, 122, 255);
    case SyncLook::Tint::green: return QColor(52, 199, 89);
    case SyncLook::Tint::orange: return QColor(255, 149, 0);
    case SyncLook::Tint::red: return QColor(255, 59, 48);
    }
    return base;
}

VaultActionBar::VaultActionBar(QWidget* parent)
    : QWidget(parent)
{
}

// This and the next three getters build the bar on demand, so they don't return null even before
// it is shown. The const_cast is needed because build fills in the members; a bar created as a
// const object must not be asked.
QToolButton* VaultActionBar::newNoteButton() const
{
    const_cast<VaultActionBar*>(this)->build();
    return m_newNote;
}

QToolButton* VaultActionBar::newFolderButton() const
{
    const_cast<VaultActionBar*>(this)->build();
    return m_newFolder;
}

QToolButton* VaultActionBar::syncButton() const
{
    const_cast<VaultActionBar*>(this)->build();
    return m_sync;
}

BusySpinner* VaultActionBar::syncSpinner() const
{
    const_cast<VaultActionBar*>(this)->build();
    return m_spinner;
}

void VaultActionBar::setVisible(bool visible)
{
    // Made before it shows, so that it is laid out with its buttons.
    if (visible)
        build();
    QWidget::setVisible(visible);
}

// Catches a show that didn't pass through setVisible. If the bar is already built, build returns
// at once.
void VaultActionBar::showEvent(QShowEvent* event)
{
    build();
    QWidget::showEvent(event);
}

void VaultActionBar::build()
{
    // isBuilt looks at m_newNote alone, which is enough because all four widgets are made together
    // in this method. A second run would add a second set of buttons.
    if (isBuilt())
        return;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_newNote = makeButton(this);
    m_newFolder = makeButton(this);
    m_sync = makeButton(this);
    // The spinner is a child of the sync button, not an item of the row, so it is centred by hand:
    // (24 - 11) / 2 gives 6 in whole numbers, for both x and y.
    m_spinner = new BusySpinner(11, m_sync);
    m_spinner->move((buttonSize - 11) / 2, (buttonSize - 11) / 2);
    m_spinner->hide();
    row->addWidget(m_newNote);
    row->addWidget(m_newFolder);
    row->addWidget(m_sync);
    row->addStretch(1);
    // The three click handlers read m_input at the time of the click, so setInput can swap the
    // callbacks without connecting again. An empty callback makes the click do nothing.
    connect(m_newNote, &QToolButton::clicked, this, [this] {
        if (m_input.onNewDocument)
            m_input.onNewDocument();
    });
    connect(m_newFolder, &QToolButton::clicked, this, [this] {
        if (m_input.onNewFolder)
            m_input.onNewFolder();
    });
    connect(m_sync, &QToolButton::clicked, this, [this] {
        if (m_input.onMirror)
            m_input.onMirror();
    });
    LateFocusPlace::takePlace(this);
    refresh();
}

void VaultActionBar::setInput(Input input)
{
    m_input = std::move(input);
    // Before the bar is built there is nothing to draw; build picks up the stored input through
    // its own refresh.
    if (isBuilt())
        refresh();
}

// Needs the widgets to exist, so it is called only from build and, once built, from setInput.
void VaultActionBar::refresh()
{
    QColor base =
        m_input.colors.text.isEmpty() ? palette().color(QPalette::WindowText) : colorFromHex(m_input.colors.text);
    // Scales the colour's own opacity instead of replacing it: a text colour at 0.5 ends at 0.35.
    base.setAlphaF(base.alphaF() * 0.7);
    m_newNote->setIcon(SidebarSymbols::tintedIcon(u"doc.badge.plus"_qs, base, symbolSize));
    m_newNote->setToolTip(L10n::f(u"workspace.sidebar.new_note"_qs));
    m_newFolder->setIcon(SidebarSymbols::tintedIcon(u"folder.badge.plus"_qs, base, symbolSize));
    m_newFolder->setToolTip(L10n::f(u"workspace.sidebar.new_folder"_qs));

    const SyncLook look = syncLook(m_input.isMirrorBound, m_input.syncState, m_input.syncTooltipDetail);
    const QColor tint = tintColour(look.tint, base);
    // While syncing the symbol keeps its place but is not drawn; the spinner stands in.
    m_sync->setIcon(look.spinner ? QIcon()
                                 : SidebarSymbols::tintedIcon(u"arrow.triangle.2.circlepath"_qs, tint, symbolSize));
    m_sync->setToolTip(look.tooltip);
    m_sync->setEnabled(look.enabled);
    m_spinner->setColour(tint);
    m_spinner->setVisible(look.spinner);
}
