#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "colorscheme.h"
#include "dropfilemode.h"
#include "editortemplate.h"
#include "recentdocument.h"
#include "recentvault.h"
#include "repositorysettings.h"
#include "settingkey.h"
#include "templatedefaults.h"
#include "updateconfig.h"
#include "vaultenumerationmode.h"

class KeyValueStore;
struct SettingsData;

// The application's settings. Every change is stored at once: the settings as one
// JSON record under "QuillmereSettings", each recent list as a JSON array under its
// own key; a write that fails is logged and announced by writeFailed(). Numeric
// settings are kept within their ranges (SettingBounds) on load and on every set.
// Observers hear objectWillChange() before and changed(name) after every assignment
// (also when the value did not change); name is one of SettingKey's, or empty for
// announceChange(). Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
public:
    static inline const QString settingsKey = QStringLiteral("QuillmereSettings");
    static inline const QString legacySettingsKey = QStringLiteral("ScrivletSettings");
    static inline const QString recentDocumentsKey = QStringLiteral("QuillmereRecentDocuments");
    static inline const QString legacyRecentDocumentsKey = QStringLiteral("ScrivletRecentDocuments");
    static inline const QString recentVaultsKey = QStringLiteral("QuillmereRecentVaults");
    static inline const QString legacyRecentVaultsKey = QStringLiteral("ScrivletRecentVaults");
    // Where a stored value that cannot be read is kept before anything replaces it.
    static QString unreadableBackupKey(const QString& key) { return key + QStringLiteral("UnreadableBackup"); }

    static constexpr int recentListLimit = 10;
    static QStringList defaultSkipFolders();

    // The shared settings over the user's key-value store, loaded on first use.
    static AppSettings& shared();
    // Settings over another store (tests). Loads at once, like the shared one.
    explicit AppSettings(KeyValueStore& store, QObject* parent = nullptr);
    ~AppSettings() override;

    const EditorTemplate& currentTemplate() const { return m_currentTemplate; }
    double fontSize() const { return m_fontSize; }
    double lineSpacing() const { return m_lineSpacing; }
    bool showLineNumbers() const { return m_showLineNumbers; }
    bool wordWrap() const { return m_wordWrap; }
    bool autoSave() const { return m_autoSave; }
    bool spellCheck() const { return m_spellCheck; }
    bool enableAutocomplete() const { return m_enableAutocomplete; }
    double autocompleteDebounceSeconds() const { return m_autocompleteDebounceSeconds; }
    double windowOpacity() const { return m_windowOpacity; }
    ColorScheme colorScheme() const { return m_colorScheme; }
    bool templatesFollowSystemAppearance() const { return m_templatesFollowSystemAppearance; }
    const UpdateConfig& updateConfig() const { return m_updateConfig; }
    double editorPadding() const { return m_editorPadding; }
    const TemplateDefaults& templateDefaults() const { return m_templateDefaults; }
    const RepositorySettings& repositorySettings() const { return m_repositorySettings; }
    bool isDefaultAppForMarkdown() const { return m_isDefaultAppForMarkdown; }
    bool isDefaultAppForText() const { return m_isDefaultAppForText; }
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    double vaultSidebarWidth() const { return m_vaultSidebarWidth; }
    double inspectorSidebarWidth() const { return m_inspectorSidebarWidth; }
    const std::optional<QByteArray>& defaultWorkspaceFolderBookmark() const { return m_defaultWorkspaceFolderBookmark; }
    bool isInspectorVisible() const { return m_isInspectorVisible; }
    bool splitViewActive() const { return m_splitViewActive; }
    DropFileMode dropFileMode() const { return m_dropFileMode; }
    double splitViewRatio() const { return m_splitViewRatio; }
    qint64 vaultScanFileCap() const { return m_vaultScanFileCap; }
    const QStringList& vaultScanSkipFolders() const { return m_vaultScanSkipFolders; }
    VaultEnumerationMode vaultDefaultMode() const { return m_vaultDefaultMode; }
    bool hasSuppressedVaultModeDowngradeWarning() const { return m_hasSuppressedVaultModeDowngradeWarning; }
    const QList<RecentDocument>& recentDocuments() const { return m_recentDocuments; }
    const QList<RecentVault>& recentVaults() const { return m_recentVaults; }

    void setCurrentTemplate(const EditorTemplate& value);
    void setFontSize(double value);
    void setLineSpacing(double value);
    void setShowLineNumbers(bool value);
    void setWordWrap(bool value);
    void setAutoSave(bool value);
    void setSpellCheck(bool value);
    void setEnableAutocomplete(bool value);
    void setAutocompleteDebounceSeconds(double value);
    void setWindowOpacity(double value);
    void setColorScheme(ColorScheme value);
    void setTemplatesFollowSystemAppearance(bool value);
    void setUpdateConfig(const UpdateConfig& value);
    void setEditorPadding(double value);
    void setTemplateDefaults(const TemplateDefaults& value);
    void setRepositorySettings(const RepositorySettings& value);
    void setIsDefaultAppForMarkdown(bool value);
    void setIsDefaultAppForText(bool value);
    void setIsSidebarVisible(bool value);
    void setVaultSidebarWidth(double value);
    void setInspectorSidebarWidth(double value);
    void setDefaultWorkspaceFolderBookmark(const std::optional<QByteArray>& value);
    void setIsInspectorVisible(bool value);
    void setSplitViewActive(bool value);
    void setDropFileMode(DropFileMode value);
    void setSplitViewRatio(double value);
    void setVaultScanFileCap(qint64 value);
    void setVaultScanSkipFolders(const QStringList& value);
    void setVaultDefaultMode(VaultEnumerationMode value);
    void setHasSuppressedVaultModeDowngradeWarning(bool value);
    void setRecentDocuments(const QList<RecentDocument>& value);
    void setRecentVaults(const QList<RecentVault>& value);

    // Writes the settings record now. False when it could not be encoded or stored.
    bool saveSettings();

    // Records a document with a file as the newest recent document; nothing without a file.
    void addRecentDocument(const std::optional<QString>& filePath, const QString& title);
    // Records a vault as the newest recent vault.
    void addRecentVault(const QString& path, const QString& displayName,
                        const std::optional<QString>& mirrorWorkspaceId, VaultEnumerationMode mode);

    // The palette in force: the theme's dark palette or its light one.
    TemplateColors resolvedThemeColors() const;
    // Sets the application's light or dark palette from the resolved background and
    // restyles every window.
    void applyColorScheme();
    // Sets every window's opacity to windowOpacity bounded to 0.6...1.0.
    void applyWindowOpacity();
    static double boundedOpacity(double opacity);
    // Makes the theme current, takes its line height as line spacing, re-applies the scheme.
    void applyTemplate(const EditorTemplate& theme);
    // Puts the editor and appearance settings back to their first values.
    void resetToDefaults();
    // Whether AI autocompletion may run now: switched on, and the web platform serving
    // requests (connected, or connected with a quota warning).
    bool canUseAutocomplete() const;
    // The web platform client answers whether it serves requests now; until it installs
    // its answer the platform counts as disconnected.
    static void setPlatformServingProbe(std::function<bool()> probe);
    // Whether the desktop currently asks for dark appearance.
    static bool globalSystemIsDark();

    // Tells observers that something they derive from the settings changed (the
    // desktop's appearance, say) without a setting changing.
    void announceChange();

    // The application shell restyles its windows through this hook (called by
    // applyColorScheme and applyTemplate).
    void setWindowStylingHook(std::function<void()> hook) { m_windowStylingHook = std::move(hook); }

    // Brings the default-application registration into line with the loaded wishes
    // once the event loop next runs. Construction calls it.
    void checkRegistrationStatus();

signals:
    void objectWillChange();
    void changed(const QString& setting);
    // The value under the key (the settings record or a recent list) could not be
    // written to the key-value store; what was stored before stays.
    void writeFailed(const QString& key);

private:
    enum class Handler {
        save,
        saveAndOpacity,
        saveAndScheme,
        saveAndMarkdownApp,
        saveAndTextApp,
        recentDocuments,
        recentVaults
    };

    template <class T>
    void assign(T& field, const T& value, const QString& name, Handler handler);
    void runHandler(Handler handler);

    void migrateSettingsIfNeeded();
    void loadSettings();
    void applyLoaded(const SettingsData& data);
    SettingsData makeSettingsData() const;
    template <class T>
    std::optional<QList<T>> loadList(const QString& key, const QString& legacyKey);
    template <class T>
    bool saveList(const QString& key, const QList<T>& list);
    void loadRecentDocuments();
    bool saveRecentDocuments();
    void loadRecentVaults();
    bool saveRecentVaults();
    bool store(const QString& key, const QByteArray& bytes);
    std::optional<QByteArray> readWithLegacy(const QString& key, const QString& legacyKey) const;
    void keepUnreadable(const QString& key, const QByteArray& bytes, const QString& reason);
    void styleWindows();

    KeyValueStore& m_store;
    bool m_loading = false;
    std::function<void()> m_windowStylingHook;

    EditorTemplate m_currentTemplate;
    double m_fontSize = 14.0;
    double m_lineSpacing = 1.6;
    bool m_showLineNumbers = false;
    bool m_wordWrap = true;
    bool m_autoSave = true;
    bool m_spellCheck = false;
    bool m_enableAutocomplete = false;
    double m_autocompleteDebounceSeconds = 2.0;
    double m_windowOpacity = 1.0;
    ColorScheme m_colorScheme = ColorScheme::automatic;
    bool m_templatesFollowSystemAppearance = true;
    UpdateConfig m_updateConfig;
    double m_editorPadding = 15.0;
    TemplateDefaults m_templateDefaults;
    RepositorySettings m_repositorySettings;
    bool m_isDefaultAppForMarkdown = false;
    bool m_isDefaultAppForText = false;
    bool m_isSidebarVisible = true;
    double m_vaultSidebarWidth = 260.0;
    double m_inspectorSidebarWidth = 300.0;
    std::optional<QByteArray> m_defaultWorkspaceFolderBookmark;
    bool m_isInspectorVisible = true;
    bool m_splitViewActive = false;
    DropFileMode m_dropFileMode = DropFileMode::open;
    double m_splitViewRatio = 0.5;
    qint64 m_vaultScanFileCap = 20000;
    QStringList m_vaultScanSkipFolders;
    VaultEnumerationMode m_vaultDefaultMode = VaultEnumerationMode::lazyTree;
    bool m_hasSuppressedVaultModeDowngradeWarning = false;
    QList<RecentDocument> m_recentDocuments;
    QList<RecentVault> m_recentVaults;
};
