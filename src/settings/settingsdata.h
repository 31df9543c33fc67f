#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "repositorysettings.h"
#include "templatedefaults.h"
#include "updateconfig.h"

// The stored form of the settings ("QuillmereSettings"): ten required keys, the rest
// optional (absent and null read alike). Written in field order; the textual
// enumerations are kept as text here and mapped by the settings store.
struct SettingsData {
    QString templateId;
    double fontSize = 0;
    double lineSpacing = 0;
    bool showLineNumbers = false;
    bool wordWrap = false;
    bool autoSave = false;
    bool spellCheck = false;
    bool enableAutocomplete = false;
    std::optional<double> windowOpacity;
    QString colorScheme;
    bool templatesFollowSystemAppearance = false;
    std::optional<UpdateConfig> updateConfig;
    std::optional<double> editorPadding;
    std::optional<TemplateDefaults> templateDefaults;
    std::optional<RepositorySettings> repositorySettings;
    std::optional<bool> isDefaultAppForMarkdown;
    std::optional<bool> isDefaultAppForText;
    std::optional<bool> isSidebarVisible;
    std::optional<double> vaultSidebarWidth;
    std::optional<double> inspectorSidebarWidth;
    std::optional<QByteArray> defaultWorkspaceFolderBookmark;
    std::optional<bool> isInspectorVisible;
    std::optional<bool> splitViewActive;
    std::optional<double> splitViewRatio;
    std::optional<QString> dropFileMode;
    std::optional<double> autocompleteDebounceSeconds;
    std::optional<qint64> vaultScanFileCap;
    std::optional<QStringList> vaultScanSkipFolders;
    std::optional<QString> vaultDefaultMode;
    std::optional<bool> hasSuppressedVaultModeDowngradeWarning;

    OrderedJson toJson() const;
    static JsonResult<SettingsData> fromJson(const QJsonValue& value);
};
