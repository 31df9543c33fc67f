#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "preferencestab.h"
#include "preferencesvaultview.h"

class AppSettings;
class ExternalRepositoryService;
class QPushButton;
class QScrollArea;
class TessaramindService;
class UpdateChecker;

// The settings window: a row of six tab buttons, the selected tab's view in a scrolling
// area below it, and a Done button. It holds no settings of its own: the tabs write the
// shared settings, and each change takes effect at once. A language change re-titles
// the window and rebuilds the tab shown; "selectVaultSettingsTab" shows the Vault tab.
// Escape and Ctrl+W close it, Ctrl+Return saves and closes it. It opens centred over the
// window the user works in and wholly on that window's screen.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    // What the tabs work on; the shared instances unless a test gives others.
    struct Services {
        AppSettings* settings = nullptr;
        ExternalRepositoryService* repositories = nullptr;
        TessaramindService* platform = nullptr;
        UpdateChecker* updater = nullptr;
    };

    static constexpr int fixedWidth = 680;
    static constexpr int fixedHeight = 580;

    explicit PreferencesView(QWidget* parent = nullptr);
    explicit PreferencesView(const Services& services, QWidget* parent = nullptr);

    PreferencesTab selectedTab() const { return m_selected; }
    // Shows the tab; its view starts afresh unless it is already shown.
    void selectTab(PreferencesTab tab);
    // The view of the tab shown.
    QWidget* currentPage() const { return m_page; }
    QPushButton* tabButton(PreferencesTab tab) const { return m_tabButtons.value(tab); }
    QPushButton* doneButton() const { return m_done; }
    // Looks every text of the window up again and rebuilds the tab shown.
    void retranslate();
    // Saves the settings record and closes the window (the Done button).
    void done();

    // Where a window frame of this size goes: centred over the frame of the window it is
    // opened from (or the area, without one), no larger than the screen's available area
    // and moved wholly inside it.
    static QRect placedFrame(QSize frameSize, const QRect& available, const QRect& over);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPage();
    void styleTabButtons();
    // Gives every tab title its whole width in the window's width: where the row of
    // titles is wider, the widest titles of several words go onto two lines, then the
    // buttons' padding narrows.
    void fitTabTitles();
    void followPalette();
    // Sizes and moves the window by placedFrame on the screen of the window the user
    // works in.
    void placeOnScreen();

    Services m_services;
    PreferencesTab m_selected = PreferencesTab::general;
    QHash<PreferencesTab, QPushButton*> m_tabButtons;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_page;
    // The Vault tab's folder name not yet added, kept while other tabs show and across
    // a language switch.
    PreferencesVaultView::FolderNameDraft m_folderNameDraft;
    QPushButton* m_done = nullptr;
    int m_tabPadding = tabPadding;
    static constexpr int tabPadding = 16;
    static constexpr int narrowestTabPadding = 6;
    static constexpr int tabBarMargin = 16;
};
