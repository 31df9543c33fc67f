#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

// The names AppSettings::changed(setting) carries, one per setting. The store emits
// exactly these and listeners compare against them, so a setting cannot be renamed on
// one side only. The empty name is the general announcement (AppSettings::announceChange):
// something derived from the settings changed and everything should be re-read.
struct SettingKey {
    static inline const QString currentTemplate = QStringLiteral("currentTemplate");
    static inline const QString fontSize = QStringLiteral("fontSize");
    static inline const QString lineSpacing = QStringLiteral("lineSpacing");
    static inline const QString showLineNumbers = QStringLiteral("showLineNumbers");
    static inline const QString wordWrap = QStringLiteral("wordWrap");
    static inline const QString autoSave = QStringLiteral("autoSave");
    static inline const QString spellCheck = QStringLiteral("spellCheck");
    static inline const QString enableAutocomplete = QStringLiteral("enableAutocomplete");
    static inline const QString autocompleteDebounceSeconds = QStringLiteral("autocompleteDebounceSeconds");
    static inline const QString windowOpacity = QStringLiteral("windowOpacity");
    static inline const QString colorScheme = QStringLiteral("colorScheme");
    static inline const QString templatesFollowSystemAppearance = QStringLiteral("templatesFollowSystemAppearance");
    static inline const QString updateConfig = QStringLiteral("updateConfig");
    static inline const QString editorPadding = QStringLiteral("editorPadding");
    static inline const QString templateDefaults = QStringLiteral("templateDefaults");
    static inline const QString repositorySettings = QStringLiteral("repositorySettings");
    static inline const QString isDefaultAppForMarkdown = QStringLiteral("isDefaultAppForMarkdown");
    static inline const QString isDefaultAppForText = QStringLiteral("isDefaultAppForText");
    static inline const QString isSidebarVisible = QStringLiteral("isSidebarVisible");
    static inline const QString vaultSidebarWidth = QStringLiteral("vaultSidebarWidth");
    static inline const QString inspectorSidebarWidth = QStringLiteral("inspectorSidebarWidth");
    static inline const QString defaultWorkspaceFolderBookmark = QStringLiteral("defaultWorkspaceFolderBookmark");
    static inline const QString isInspectorVisible = QStringLiteral("isInspectorVisible");
    static inline const QString splitViewActive = QStringLiteral("splitViewActive");
    static inline const QString dropFileMode = QStringLiteral("dropFileMode");
    static inline const QString splitViewRatio = QStringLiteral("splitViewRatio");
    static inline const QString vaultScanFileCap = QStringLiteral("vaultScanFileCap");
    static inline const QString vaultScanSkipFolders = QStringLiteral("vaultScanSkipFolders");
    static inline const QString vaultDefaultMode = QStringLiteral("vaultDefaultMode");
    static inline const QString hasSuppressedVaultModeDowngradeWarning =
        QStringLiteral("hasSuppressedVaultModeDowngradeWarning");
    static inline const QString recentDocuments = QStringLiteral("recentDocuments");
    static inline const QString recentVaults = QStringLiteral("recentVaults");

    // Whether a listener that depends on the given settings must act on a change of
    // `changed`: it is one of them, or the general announcement.
    static bool concerns(QStringView changed, std::initializer_list<QStringView> settings)
    {
        if (changed.isEmpty())
            return true;
        for (const QStringView setting : settings)
            if (changed == setting)
                return true;
        return false;
    }

    // The settings the theme colours are resolved from (AppSettings::resolvedThemeColors).
    static bool concernsThemeColors(QStringView changed)
    {
        return concerns(changed, {currentTemplate, colorScheme, templatesFollowSystemAppearance});
    }
};
