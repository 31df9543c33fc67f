#pragma once

#include <QHash>
#include <QList>
#include <QMenuBar>
#include <QString>
#include <functional>

class QAction;
class QMenu;

// The menu bar of a main window. Items post their command notifications (CommandBus),
// change a setting, or call the application through the hooks; their keys come from
// AppMenuShortcuts. The titles follow the interface language at once, the recent
// submenus follow the recent lists, the switches and the update item follow the
// settings.
//
// Menus, in order: File, Edit (with Settings), Repository, Workspace, the actions menu,
// Export, Format, View, Find, Window, Help (with About).
class AppMenuBar : public QMenuBar {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> newDocument;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> showSettings;
        std::function<void()> showAbout;
        std::function<void()> checkForUpdates;
    };

    explicit AppMenuBar(Hooks hooks, QWidget* parent = nullptr);

    // The item that names a shortcut row (by command id), or a title key; null when
    // there is none.
    QAction* actionForCommand(const QString& commandID) const;
    QAction* actionForTitleKey(const QString& key) const;
    QList<QMenu*> topMenus() const;

    // Re-reads every title (also run when the interface language changes).
    void retranslate();
    // Re-reads the recent lists, the switches and the update item.
    void refreshFromSettings();

    // The text-size steps of the View menu and the key monitor.
    static double biggerTextSize(double size);
    static double smallerTextSize(double size);
    static constexpr double resetTextSize = 14.0;

private:
    struct Title {
        QString key;
        QList<QString> args;
    };
    QMenu* addTopMenu(const QString& titleKey);
    // A menu whose items `fill` makes when it first opens (or an item is asked for).
    void addMenuFilledWhenOpened(QMenu* menu, std::function<void()> fill);
    void fillMenu(QMenu* menu);
    void fillAllMenus();
    void applyTitle(QObject* item, const Title& title);
    QAction* addItem(QMenu* menu, const QString& titleKey, const QString& commandID, std::function<void()> effect);
    QAction* addPost(QMenu* menu, const QString& titleKey, const QString& commandID, const QString& notification);
    void setTitle(QObject* item, const QString& key, const QList<QString>& args = {});
    void buildFile();
    void buildEdit();
    void buildOwnMenus();
    void buildView();
    void buildWindow();
    void buildHelp();
    void rebuildRecentMenus();
    // Edit > Undo and Redo: the focused field's own history when it has one, else the
    // history of the window's editor.
    void undoOrRedo(const char* slot, const QString& editorCommand);
    void rebuildWindowMenu();

    Hooks m_hooks;
    QHash<QObject*, Title> m_titles;
    QHash<QString, QAction*> m_byCommand;
    QHash<QString, QAction*> m_byTitleKey;
    QHash<QMenu*, std::function<void()>> m_unfilled;
    QAction* m_newMainWindow = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QMenu* m_recentDocuments = nullptr;
    QMenu* m_recentVaults = nullptr;
    QAction* m_lineNumbers = nullptr;
    QAction* m_wordWrap = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QList<QAction*> m_windowItems;
};
