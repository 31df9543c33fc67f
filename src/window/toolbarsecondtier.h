#pragma once

#include <QWidget>

#include "settings/templatecolors.h"

class FormatMenu;
class QHBoxLayout;
class ToolbarIconButton;

// The workspace tools the toolbar shows in every width tier: quick switcher, find,
// global search, command palette, skill browser, dictation, the format menu, the AI
// autocomplete switch and the split-editor switch. The autocomplete switch follows the
// shared settings and the platform connection by itself; the window gives the find and
// split states. Every other control asks the window through a signal.
class ToolbarSecondTier : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarSecondTier(QWidget* parent = nullptr);

    void applyTheme(const TemplateColors& colors);
    // Whether the find bar of the active column is visible (the find button turns
    // accent).
    void setFindActive(bool active);
    bool isFindActive() const { return m_findActive; }
    // Whether the split editor is shown, and whether its switch cannot be used.
    void setSplitState(bool effective, bool disabled);
    // While a suggestion request is under way the switch shows a busy symbol.
    void setAutocompleteWaiting(bool waiting);

    ToolbarIconButton* quickSwitcherButton() const { return m_quickSwitcher; }
    ToolbarIconButton* findButton() const { return m_find; }
    ToolbarIconButton* globalSearchButton() const { return m_globalSearch; }
    ToolbarIconButton* commandPaletteButton() const { return m_palette; }
    ToolbarIconButton* skillBrowserButton() const { return m_skills; }
    ToolbarIconButton* dictationButton() const { return m_dictation; }
    FormatMenu* formatMenu() const { return m_format; }
    ToolbarIconButton* autocompleteButton() const { return m_autocomplete; }
    ToolbarIconButton* splitButton() const { return m_split; }

    // The autocomplete switch's look for a state: its tooltip key and whether it is
    // enabled (the platform serves requests).
    static QString autocompleteTooltipKey(bool platformAvailable, bool enabled);

signals:
    void quickSwitcherRequested();
    void findToggleRequested();
    void globalSearchRequested();
    void commandPaletteRequested();
    void skillBrowserRequested();
    void dictationRequested();
    void splitToggleRequested();

private:
    void refresh();

    TemplateColors m_colors;
    ToolbarIconButton* m_quickSwitcher = nullptr;
    ToolbarIconButton* m_find = nullptr;
    ToolbarIconButton* m_globalSearch = nullptr;
    ToolbarIconButton* m_palette = nullptr;
    ToolbarIconButton* m_skills = nullptr;
    ToolbarIconButton* m_dictation = nullptr;
    FormatMenu* m_format = nullptr;
    ToolbarIconButton* m_autocomplete = nullptr;
    ToolbarIconButton* m_split = nullptr;
    bool m_findActive = false;
    bool m_splitEffective = false;
    bool m_splitDisabled = true;
    bool m_waiting = false;
};
