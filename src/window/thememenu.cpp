/*
 * Builds menus of the themes whose items apply the chosen one by its id; both ways of making a
 * menu rely on fill(), which rebuilds the whole list.
 */
#include "thememenu.h"

#include "settings/appsettings.h"
#include "settings/editortemplate.h"

#include <QMenu>

namespace ThemeMenu {

void fill(QMenu* menu)
{
    // Clearing first keeps a reopened menu from listing each theme twice.
    menu->clear();
    const QString current = AppSettings::shared().currentTemplate().id;
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        QAction* action = menu->addAction(theme.name);
        action->setCheckable(true);
        action->setChecked(theme.id == current);
        // The handler runs long after the loop, so it keeps its own copy of the id.
        const QString id = theme.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [id] { AppSettings::shared().applyTemplate(EditorTemplate::byId(id)); });
    }
}

QMenu* createFilledWhenOpened(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Filled when it opens, so the check follows the current theme.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { fill(menu); });
    return menu;
}

QMenu* create(QWidget* parent)
{
    QMenu* menu = createFilledWhenOpened(parent);
    fill(menu);
    return menu;
}

} // namespace ThemeMenu
