#include "tooloverflowmenu.h"

#include "appmenushortcuts.h"
#include "delayedtooltip.h"
#include "settings/l10n.h"
#include "thememenu.h"
#include "toolbariconbutton.h"

#include <QMenu>

namespace {

QString withKeys(const QString& titleKey, const QString& row)
{
    QString title = L10n::f(titleKey);
    if (const auto spec = AppMenuShortcuts::spec(row))
        title += u'\t' + AppMenuShortcuts::keySequence(*spec).toString(QKeySequence::NativeText);
    return title;
}

} // namespace

ToolOverflowMenu::ToolOverflowMenu(const QColor& textColor, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("overflowMenu"));
    styleToolbarControl(this);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    connect(menu->addAction(withKeys(QStringLiteral("toolbar.tooltip.save"), AppMenuShortcuts::id("file", "save"))),
            &QAction::triggered, this, &ToolOverflowMenu::saveRequested);
    connect(
        menu->addAction(withKeys(QStringLiteral("toolbar.tooltip.settings"), AppMenuShortcuts::id("app", "settings"))),
        &QAction::triggered, this, &ToolOverflowMenu::settingsRequested);
    menu->addSeparator();
    connect(menu->addAction(L10n::f(QStringLiteral("app.scrivletapp.open_folder_as_vault"))), &QAction::triggered, this,
            &ToolOverflowMenu::openVaultRequested);
    connect(menu->addAction(L10n::f(QStringLiteral("app.scrivletapp.repository_manager"))), &QAction::triggered, this,
            &ToolOverflowMenu::repositoryRequested);
    connect(menu->addAction(L10n::f(QStringLiteral("app.scrivletapp.browse_templates"))), &QAction::triggered, this,
            &ToolOverflowMenu::templateGalleryRequested);
    QMenu* themes = ThemeMenu::create(menu);
    themes->setTitle(L10n::f(QStringLiteral("app.scrivletapp.theme")));
    menu->addMenu(themes);
    connect(menu->addAction(L10n::f(QStringLiteral("app.scrivletapp.export"))), &QAction::triggered, this,
            &ToolOverflowMenu::exportRequested);
    setMenu(menu);
    DelayedTooltip::tip(this, L10n::f(QStringLiteral("views.contentview.more_tools")));
    setTextColor(textColor);
}

void ToolOverflowMenu::setTextColor(const QColor& textColor)
{
    QColor shown = textColor;
    shown.setAlphaF(0.7);
    setIcon(ToolbarIconButton::tintedSymbol(QStringLiteral("ellipsis.circle"), shown));
}

QList<QAction*> ToolOverflowMenu::items() const
{
    return menu()->actions();
}
