/*
 * Works out how wide the two side panels may be. The static fit does the arithmetic on plain
 * numbers, while fitWith feeds it the shell's present width, the chosen panel widths and the
 * toolbar's need. No result is stored: a resize of the shell or a changed width only emits
 * fitChanged, and the listener has to ask for the widths again.
 */
#include "sidepanelfit.h"

#include "contentview.h"
#include "dividerhandle.h"
#include "settings/appsettings.h"
#include "settings/settingkey.h"
#include "windowtoolbar.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int sidebarMinimum = 200;
constexpr int inspectorMinimum = 240;

} // namespace

SidePanelFit::Fit SidePanelFit::fit(int shellWidth, Panel sidebar, Panel inspector, int toolbarWidth)
{
    constexpr int handle = DividerHandle::handleWidth;
    const auto attempt = [&](bool withSidebar, bool withInspector) -> std::optional<Fit> {
        int s = withSidebar ? std::max(sidebar.width, 0) : 0;
        int i = withInspector ? std::max(inspector.width, 0) : 0;
        // A width chosen below the minimum serves as its own minimum, so fitting never widens a
        // panel; a hidden one counts as 0.
        const int sMin = std::min(sidebar.minimum, s);
        const int iMin = std::min(inspector.minimum, i);
        // The main column beside the sidebar holds the toolbar.
        if (withSidebar) {
            // With a shell of 700, a handle of 6 and a toolbar needing 450, the sidebar gets at
            // most 244.
            const int sidebarRoom = shellWidth - handle - toolbarWidth;
            if (sidebarRoom < sMin)
                return std::nullopt;
            s = std::min(s, sidebarRoom);
        }
        // Both panels together leave the editor column its minimum.
        const int panelRoom =
            shellWidth - editorMinimumWidth - (withSidebar ? handle : 0) - (withInspector ? handle : 0);
        if (sMin + iMin > panelRoom)
            return std::nullopt;
        const int excess = s + i - panelRoom;
        if (excess > 0) {
            // Both give way alike, each no further than its minimum.
            const int fromInspector = std::min(i - iMin, (excess + 1) / 2);
            const int fromSidebar = std::min(s - sMin, excess - fromInspector);
            // The inspector also gives what the sidebar could not. With widths 300 and 400,
            // minimums 200 and 240 and an excess of 240, each should give 120; the sidebar can
            // spare only 100, so the inspector gives 140 and they end at 200 and 260.
            i -= fromInspector + (excess - fromInspector - fromSidebar);
            s -= fromSidebar;
        }
        return Fit{s, i};
    };
    if (auto both = attempt(sidebar.shown, inspector.shown))
        return *both;
    // The toolbar limits only a fit that includes the sidebar, so this second try drops that
    // condition too.
    if (auto withoutSidebar = attempt(false, inspector.shown))
        return *withoutSidebar;
    return Fit{};
}

SidePanelFit::SidePanelFit(ContentView& view)
    : QObject(&view)
    , m_view(view)
{
    view.editorShell()->installEventFilter(this);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& setting) {
        if (setting.isEmpty() || setting == SettingKey::vaultSidebarWidth
            || setting == SettingKey::inspectorSidebarWidth)
            refit();
    });
}

SidePanelFit::Fit SidePanelFit::current() const
{
    return fitWith(m_view.isSidebarVisibleLocal(), m_view.isInspectorVisibleLocal());
}

int SidePanelFit::sidebarWidth() const
{
    return fitWith(true, m_view.isInspectorVisibleLocal()).sidebarWidth;
}

int SidePanelFit::inspectorWidth() const
{
    return fitWith(m_view.isSidebarVisibleLocal(), true).inspectorWidth;
}

SidePanelFit::Fit SidePanelFit::fitWith(bool sidebarShown, bool inspectorShown) const
{
    const AppSettings& settings = AppSettings::shared();
    const auto chosen = [](std::optional<double> live, double stored) {
        // A live width takes precedence over the stored one, and 239.6 becomes 240.
        return int(std::lround(live.value_or(stored)));
    };
    const Panel sidebar{sidebarShown, chosen(m_view.liveSidebarWidth(), settings.vaultSidebarWidth()), sidebarMinimum};
    const Panel inspector{inspectorShown, chosen(m_view.liveInspectorWidth(), settings.inspectorSidebarWidth()),
                          inspectorMinimum};
    int toolbarWidth = 0;
    if (WindowToolbar* toolbar = m_view.toolbar()) {
        const QMargins margins = m_view.toolbarSlot()->layout()->contentsMargins();
        toolbarWidth = toolbar->narrowestWidth() + margins.left() + margins.right();
    }
    return fit(m_view.editorShell()->width(), sidebar, inspector, toolbarWidth);
}

bool SidePanelFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_view.editorShell())
        emit fitChanged();
    return QObject::eventFilter(watched, event);
}
