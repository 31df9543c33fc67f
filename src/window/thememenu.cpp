#include "thememenu.h"

#include "settings/appsettings.h"
#include "settings/editortemplate.h"

ThemeMenu::ThemeMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    addThemeEntries(*this);
}

void ThemeMenu::addThemeEntries(QMenu& menu)
{
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        const QString id = theme.id;
        QAction* entry = menu.addAction(theme.name);
        entry->setData(id);
        QObject::connect(entry, &QAction::triggered, &menu,
                         [id] { AppSettings::shared().applyTemplate(EditorTemplate::byId(id)); });
    }
}
