#pragma once

#include <QColor>

#include "toolbarcontrol.h"

class QAction;

// The toolbar's overflow menu, shown in the narrow tiers in place of the save and
// settings buttons and the extra tools: save, settings, then open a folder as a vault,
// repositories, templates, the theme submenu and export. The keys of save and settings
// are shown beside them (text only; the menu bar answers the keys).
class ToolOverflowMenu : public ToolbarControl {
    Q_OBJECT
public:
    explicit ToolOverflowMenu(const QColor& textColor, QWidget* parent = nullptr);
    void setTextColor(const QColor& textColor);

    // The items in their order (separators and the theme submenu's item included); made
    // when the menu first opens or they are first asked for, in the language of that time.
    QList<QAction*> items() const;

signals:
    void saveRequested();
    void settingsRequested();
    void openVaultRequested();
    void repositoryRequested();
    void templateGalleryRequested();
    void exportRequested();

private:
    void ensureItems();

    bool m_itemsMade = false;
};
