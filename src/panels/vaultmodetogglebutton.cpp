/*
 * Shows the active vault's mode as an icon button, with a spinner while an index is built and a
 * corner badge while the cap flag is set. All of it is read from the view model when it signals a
 * change; the button keeps no mode of its own. A click goes the other way: toggleMode asks the
 * model to switch or to raise the confirmation dialog, and the new look arrives through the
 * model's signals.
 */
#include "vaultmodetogglebutton.h"

#include <QLabel>
#include <QTimer>

#include "busyspinner.h"
#include "foundation/hexcolor.h"
#include "foundation/printfformat.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "sidebarsymbols.h"
#include "workspace/workspaceviewmodel.h"

namespace {
constexpr int toggleButtonSize = 22;
constexpr int toggleSymbolSize = 16;
} // namespace

VaultModeToggleButton::VaultModeToggleButton(WorkspaceViewModel* viewModel, QWidget* parent)
    : QToolButton(parent)
    , m_viewModel(viewModel)
{
    setAutoRaise(true);
    setFixedSize(toggleButtonSize, toggleButtonSize);
    setIconSize(QSize(toggleSymbolSize, toggleSymbolSize));
    m_spinner = new BusySpinner(12, this);
    // Centres the spinner: (22 - 12) / 2 puts it at 5, 5.
    m_spinner->move((toggleButtonSize - 12) / 2, (toggleButtonSize - 12) / 2);
    m_spinner->hide();
    // The badge lies over the button and lets clicks through to it. Its corner is at x = 11 + 6 -
    // 4 = 13 and y = 11 - 6 - 4 = 1, so its 8 points end at 21 and 9, inside the 22 point button.
    m_badge = new QLabel(this);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its symbol is drawn when it first shows (refresh).
    m_badge->setFixedSize(8, 8);
    // A corner badge: 6 points right and 6 up from the centre.
    m_badge->move(toggleButtonSize / 2 + 6 - 4, toggleButtonSize / 2 - 6 - 4);
    m_badge->hide();
    connect(this, &QToolButton::clicked, this, &VaultModeToggleButton::toggleMode);
    // Without a model nothing is connected and the button stays in its off look.
    if (m_viewModel) {
        for (auto signal : {&WorkspaceViewModel::activeVaultChanged, &WorkspaceViewModel::showCapReachedDialogChanged,
                            &WorkspaceViewModel::vaultNotesChanged})
            connect(m_viewModel, signal, this, &VaultModeToggleButton::refresh);
        // Announced for every file of a scan: only the spinner and the text follow.
        connect(m_viewModel, &WorkspaceViewModel::indexBuildProgressChanged, this, [this] {
            m_spinner->setVisible(isBuilding());
            setToolTip(tooltipText());
        });
    }
    refresh();
}

void VaultModeToggleButton::setColors(const TemplateColors& colors)
{
    m_colors = colors;
    refresh();
}

// False for a lazy vault and also when no vault is active, so both look the same.
bool VaultModeToggleButton::isOn() const
{
    return m_viewModel && m_viewModel->activeVault()
        && m_viewModel->activeVault()->enumerationMode == VaultEnumerationMode::indexedVault;
}

bool VaultModeToggleButton::isBuilding() const
{
    return m_viewModel && m_viewModel->indexBuildProgress().has_value();
}

bool VaultModeToggleButton::isCapReached() const
{
    return m_viewModel && m_viewModel->showCapReachedDialog();
}

// The first state that applies wins: building, then cap reached, then on, then off. An indexed
// vault that is being scanned thus shows its progress, not its note count.
QString VaultModeToggleButton::tooltipText() const
{
    if (isBuilding()) {
        const IndexBuildProgress& progress = *m_viewModel->indexBuildProgress();
        return L10n::f(u"vault.mode.toggle.building.tooltip"_qs,
                       {FormatArg(progress.current), FormatArg(progress.total)});
    }
    if (isCapReached())
        return L10n::f(u"vault.mode.toggle.cap_reached.tooltip"_qs);
    // The text carries the number of notes, which is why refresh also listens to
    // vaultNotesChanged.
    if (isOn())
        return L10n::f(u"vault.mode.toggle.on.tooltip"_qs, {FormatArg(qint64(m_viewModel->vaultNotes().size()))});
    return L10n::f(u"vault.mode.toggle.off.tooltip"_qs);
}

void VaultModeToggleButton::toggleMode()
{
    if (!m_viewModel || !m_viewModel->activeVault())
        return;
    // The mode is read at the click, so the deferred step below acts on what the user saw, even if
    // the mode changes in between.
    const VaultEnumerationMode mode = m_viewModel->activeVault()->enumerationMode;
    QPointer<WorkspaceViewModel> model = m_viewModel;
    // Runs once the click has been handled. Lazy turns indexed without a question. Indexed turns
    // lazy at once only if the warning was suppressed; otherwise just the dialog's flag is set
    // here, and the switch is left to the dialog's OK.
    QTimer::singleShot(0, model.data(), [model, mode] {
        if (!model)
            return;
        if (mode == VaultEnumerationMode::lazyTree)
            model->switchMode(VaultEnumerationMode::indexedVault);
        else if (!AppSettings::shared().hasSuppressedVaultModeDowngradeWarning())
            model->setShowVaultModeDowngradeDialog(true);
        else
            model->switchMode(VaultEnumerationMode::lazyTree);
    });
}

void VaultModeToggleButton::refresh()
{
    const bool on = isOn();
    // The theme's accent is used only in the on state, with the palette's highlight in its place
    // when it is empty. The off state ignores the theme colours.
    const QColor colour = on
        ? (m_colors.accent.isEmpty() ? palette().color(QPalette::Highlight) : colorFromHex(m_colors.accent))
        : palette().color(QPalette::PlaceholderText);
    setIcon(SidebarSymbols::tintedIcon(on ? u"bolt.circle.fill"_qs : u"bolt.circle"_qs, colour, toggleSymbolSize));
    m_spinner->setVisible(isBuilding());
    // The badge's symbol is drawn once, at the first need, for the pixel ratio of that moment, and
    // then kept.
    if (isCapReached() && m_badge->pixmap().isNull())
        m_badge->setPixmap(
            SidebarSymbols::tinted(u"exclamationmark.triangle.fill"_qs, QColor(255, 149, 0), 8, devicePixelRatioF()));
    m_badge->setVisible(isCapReached());
    setToolTip(tooltipText());
}
