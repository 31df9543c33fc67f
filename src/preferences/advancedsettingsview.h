#pragma once

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class AppSettings;
class CompactMenuPicker;
class QButtonGroup;
class QCheckBox;

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class TessaramindService;
class UpdateChecker;
class UpdateStatusIndicator;

// The Advanced tab, in five cards: the web platform (connection, AI autocomplete, the
// account status), system integration (Quillmere as the default application for
// Markdown and text files, what a dropped file does), the recent documents, the
// default folder, and updates with an immediate check. Every control acts at once.
class AdvancedSettingsView : public QWidget {
    Q_OBJECT
public:
    // One row of the recent-documents card.
    struct RecentFileItem {
        QString path;
        QString name; // the file name without its extension
        QString date; // the modification date as a relative text, or empty
    };
    // The check-interval choices: hours and their labels in the interface language.
    static QList<QPair<qint64, QString>> checkIntervals();
    // The autocomplete delay as shown beside its slider ("2.0s", "2,0 s").
    static QString debounceText(double seconds);

    AdvancedSettingsView(AppSettings& settings, TessaramindService& platform, UpdateChecker& updater,
                         QWidget* parent = nullptr);

    // Chooses a folder; nothing when cancelled. The default shows a folder dialog.
    std::function<std::optional<QString>(QWidget*)> chooseFolder;
    // Opens a web address; the default hands it to the desktop.
    std::function<void(const QUrl&)> openUrl;

    // The program's own recent documents that still exist, at most eight, newest first.
    static QList<RecentFileItem> recentFileItems(const AppSettings& settings, const QDateTime& now);
    // The default folder's path, when one is set and names an absolute path.
    static std::optional<QString> defaultFolderPath(const AppSettings& settings);
    // The platform's login page, on its fixed web site.
    static QUrl loginPage();

    void browseDefaultFolder();
    void openAccountStatus();

    QCheckBox* markdownSwitch() const { return m_markdown; }
    QCheckBox* textSwitch() const { return m_text; }
    QButtonGroup* dropModeGroup() const { return m_dropMode; }
    QPushButton* connectButton() const { return m_connect; }
    // The connection dot's colour as last drawn.
    QColor statusDotColor() const { return m_statusDotColor; }
    // The plan row (shown only while connected), its symbol and its text.
    QWidget* planRow() const { return m_planRow; }
    QLabel* planSymbol() const { return m_planSymbol; }
    QLabel* planText() const { return m_planText; }
    // The symbol and colour the plan row shows for the plan state.
    static QString planSymbolName(bool hasValidPlan);
    static QColor planSymbolColor(bool hasValidPlan);
    QCheckBox* autocompleteSwitch() const { return m_autocomplete; }
    QSlider* debounceSlider() const { return m_debounce; }
    QLabel* debounceValueLabel() const { return m_debounceValue; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    UpdateStatusIndicator* statusIndicator() const { return m_indicator; }
    QCheckBox* autoCheckSwitch() const { return m_autoCheck; }
    QCheckBox* startupSwitch() const { return m_startup; }
    CompactMenuPicker* intervalPicker() const { return m_interval; }
    QWidget* recentDocumentsCard() const { return m_recentCard; }
    QDialog* accountStatusDialog() const { return m_accountDialog; }

private:
    QWidget* makePlatformCard();
    QWidget* makeIntegrationCard();
    QWidget* makeRecentCard();
    QWidget* makeFolderCard();
    QWidget* makeUpdatesCard();
    void refresh();
    void refreshPlatform();
    void rebuildRecent();
    void rebuildFolder();
    void refreshUpdater();

    AppSettings& m_settings;
    TessaramindService& m_platform;
    UpdateChecker& m_updater;

    QLabel* m_statusDot = nullptr;
    QColor m_statusDotColor;
    QWidget* m_planRow = nullptr;
    QLabel* m_planSymbol = nullptr;
    QLabel* m_planText = nullptr;
    QLabel* m_connectionText = nullptr;
    QPushButton* m_connect = nullptr;
    QCheckBox* m_autocomplete = nullptr;
    QSlider* m_debounce = nullptr;
    QLabel* m_debounceValue = nullptr;
    QPushButton* m_loginLink = nullptr;
    QPointer<QDialog> m_accountDialog;

    QCheckBox* m_markdown = nullptr;
    QCheckBox* m_text = nullptr;
    QButtonGroup* m_dropMode = nullptr;

    QWidget* m_recentCard = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
    QVBoxLayout* m_folderRows = nullptr;

    QCheckBox* m_autoCheck = nullptr;
    QCheckBox* m_startup = nullptr;
    QWidget* m_intervalRow = nullptr;
    CompactMenuPicker* m_interval = nullptr;
    UpdateStatusIndicator* m_indicator = nullptr;
    QPushButton* m_checkNow = nullptr;
};
