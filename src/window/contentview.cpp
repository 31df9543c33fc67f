#include "contentview.h"

#include "appheader.h"
#include "settings/appsettings.h"
#include "settings/hexcolor.h"

#include <QVBoxLayout>

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setMinimumSize(minimumContentWidth, minimumContentHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new AppHeader(this);
    column->addWidget(m_header);
    m_editorShell = new QWidget(this);
    m_editorShell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_editorShell, 1);

    m_probe = new WindowIdentityProbe(this);
    m_probe->onWindowChange = [this](QWidget* window) {
        const std::optional<WindowID> id = window ? std::optional(WindowIdentity::of(window)) : std::nullopt;
        if (id == m_hostWindowID)
            return;
        m_hostWindowID = id;
        emit hostWindowIDChanged();
    };

    applyTheme();
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] { applyTheme(); });
}

void ContentView::applyTheme()
{
    const TemplateColors colors = AppSettings::shared().resolvedThemeColors();
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromHex(colors.background));
    setPalette(p);
    m_header->setTextColor(colors.adaptiveToolbarTextColor());
}
