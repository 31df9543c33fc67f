/*
 * A click on the button only posts a command; the panel state m_visible changes later, when the
 * window announces its new visibility on the command bus. The constructor takes the starting state
 * from the settings, subscribes to the announcements and draws once. From then on
 * visibilityChanged() stores each accepted value and updateImage() brings the symbol and the
 * checked look in line with it.
 */
#include "titlebartogglebutton.h"

#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/icontable.h"
#include "settings/l10n.h"

#include <QToolButton>

TitlebarToggleButton::TitlebarToggleButton(Panel panel, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
{
    setFixedSize(44, 28);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setGeometry(8, 0, 28, 28);
    m_button->setIconSize(QSize(14, 14));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCheckable(true);
    const bool sidebar = panel == Panel::sidebar;
    m_visible = sidebar ? AppSettings::shared().isSidebarVisible() : AppSettings::shared().isInspectorVisible();
    connect(m_button, &QToolButton::clicked, this, [sidebar] {
        CommandBus::shared().post(sidebar ? CommandNames::toggleSidebarKeyWindow
                                          : CommandNames::toggleInspectorKeyWindow);
    });
    CommandBus::shared().observe(sidebar ? CommandNames::sidebarVisibilityChanged
                                         : CommandNames::inspectorVisibilityChanged,
                                 this, [this](const CommandNotification& n) { visibilityChanged(n); });
    retranslate();
    updateImage();
}

QString TitlebarToggleButton::symbol() const
{
    if (m_panel == Panel::sidebar)
        return m_visible ? QStringLiteral("sidebar.left") : QStringLiteral("sidebar.leading");
    return m_visible ? QStringLiteral("sidebar.right") : QStringLiteral("sidebar.trailing");
}

void TitlebarToggleButton::retranslate()
{
    m_button->setToolTip(L10n::f(m_panel == Panel::sidebar ? QStringLiteral("toolbar.toggle_sidebar")
                                                           : QStringLiteral("toolbar.toggle_inspector")));
}

void TitlebarToggleButton::visibilityChanged(const CommandNotification& n)
{
    // window() is asked at each announcement, so the comparison uses the window the button is in
    // at that moment.
    if (!n.object || n.object != window())
        return;
    const QVariant visible = n.userInfo.value(CommandNames::visibleKey);
    // A missing key gives an invalid variant, which would read as false; the type check keeps the
    // last known state instead.
    if (visible.typeId() != QMetaType::Bool)
        return;
    m_visible = visible.toBool();
    updateImage();
}

void TitlebarToggleButton::updateImage()
{
    // The drawing depends on the state alone (a themed icon follows the desktop's icon
    // theme by itself): it is looked up when the state's symbol changes.
    const QString wanted = symbol();
    // m_shownSymbol starts empty, so the constructor's call sets the first icon.
    if (wanted != m_shownSymbol) {
        m_button->setIcon(IconTable::icon(wanted));
        m_shownSymbol = wanted;
    }
    // Done even when the symbol is unchanged: a click flips a checkable button by itself, and this
    // puts it back in step with m_visible.
    m_button->setChecked(m_visible);
}

void TitlebarToggleButton::applyTheme(const TemplateColors& colors)
{
    QColor tint = colors.adaptiveToolbarTextColor();
    tint.setAlphaF(0.75f);
    QPalette p = m_button->palette();
    p.setColor(QPalette::ButtonText, tint);
    p.setColor(QPalette::WindowText, tint);
    m_button->setPalette(p);
}
