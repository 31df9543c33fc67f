/*
 * Fills a toolbar button's popup menu on demand and turns most choices into signals of the button.
 * The constructor attaches an empty menu; opening it and calling items() both lead to ensureItems,
 * which fills it a single time. Titles and key texts are therefore read at that moment and stay as
 * they are afterwards. The theme submenu comes ready from ThemeMenu and has no signal here.
 */
#include "tooloverflowmenu.h"

#include "appmenushortcuts.h"
#include "delayedtooltip.h"
#include "settings/l10n.h"
#include "thememenu.h"
#include "toolbariconbutton.h"

#include <QMenu>

namespace {

// Qt menus draw the text after a tab in the shortcut column, so the keys are displayed without the
// action registering a shortcut. A row without a spec keeps the bare title.
QString withKeys(const QString& titleKey, const QString& row)
{
    QString title = L10n::f(titleKey);
    if (const auto spec = AppMenuShortcuts::spec(row))
        title += u'\t' + AppMenuShortcuts::keySequence(*spec).toString(QKeySequence::NativeText);
    return title;
}

} // namespace

ToolOverflowMenu::ToolOverflowMenu(const QColor& textColor, QWidget* parent)
    : ToolbarControl(parent)
{
    setObjectName(QStringLiteral("overflowMenu"));
    setPopupMode(QToolButton::InstantPopup);
    // The items are made when the menu first opens: the button shows only in the
    // narrow tiers, and its items carry no keys of their own (the menu bar answers them).
    auto* menu = new QMenu(this);
    // aboutToShow comes before the menu is on screen, so the items are in place for its first
    // display.
    connect(menu, &QMenu::aboutToShow, this, &ToolOverflowMenu::ensureItems);
    setMenu(menu);
    DelayedTooltip::tip(this, L10n::f(QStringLiteral("views.contentview.more_tools")));
    setTextColor(textColor);
}

void ToolOverflowMenu::setTextColor(const QColor& textColor)
{
    QColor shown = textColor;
    // Replaces the alpha instead of scaling it: a colour given with alpha 0.5 is drawn at 0.7, not
    // 0.35.
    shown.setAlphaF(0.7);
    setIcon(ToolbarIconButton::tintedSymbol(QStringLiteral("ellipsis.circle"), shown));
}

void ToolOverflowMenu::ensureItems()
{
    // Both callers may come repeatedly; without this flag each opening would append the whole set
    // again.
    if (m_itemsMade)
        return;
    m_itemsMade = true;
    QMenu* menu = this->menu();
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
}

QList<QAction*> ToolOverflowMenu::items() const
{
    // Filling on demand changes the menu, hence the cast: a caller asking before the first opening
    // would otherwise get an empty list.
    const_cast<ToolOverflowMenu*>(this)->ensureItems();
    return menu()->actions();
}
