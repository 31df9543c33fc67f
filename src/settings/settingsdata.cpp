/*
 * Turns the settings record into JSON and back. toJson() adds the keys in a fixed order and leaves
 * out optional ones that hold no value, while fromJson() reads the same keys through one
 * JsonReader and gives either a complete record or the reader's error. The two lists of keys must
 * agree, since a key changed on one side alone would no longer survive a save and a load.
 */
#include "settingsdata.h"

OrderedJson SettingsData::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"templateId"_qs, templateId);
    o.insert(u"fontSize"_qs, fontSize);
    o.insert(u"lineSpacing"_qs, lineSpacing);
    o.insert(u"showLineNumbers"_qs, showLineNumbers);
    o.insert(u"wordWrap"_qs, wordWrap);
    o.insert(u"autoSave"_qs, autoSave);
    o.insert(u"spellCheck"_qs, spellCheck);
    o.insert(u"enableAutocomplete"_qs, enableAutocomplete);
    o.insertIfPresent(u"windowOpacity"_qs, windowOpacity);
    o.insert(u"colorScheme"_qs, colorScheme);
    o.insert(u"templatesFollowSystemAppearance"_qs, templatesFollowSystemAppearance);
    // Nested records and the byte and list values below need converting first, so they are tested
    // by hand; dereferencing one that is empty would be undefined behaviour.
    if (updateConfig)
        o.insert(u"updateConfig"_qs, updateConfig->toJson());
    o.insertIfPresent(u"editorPadding"_qs, editorPadding);
    if (templateDefaults)
        o.insert(u"templateDefaults"_qs, templateDefaults->toJson());
    if (repositorySettings)
        o.insert(u"repositorySettings"_qs, repositorySettings->toJson());
    o.insertIfPresent(u"isDefaultAppForMarkdown"_qs, isDefaultAppForMarkdown);
    o.insertIfPresent(u"isDefaultAppForText"_qs, isDefaultAppForText);
    o.insertIfPresent(u"isSidebarVisible"_qs, isSidebarVisible);
    o.insertIfPresent(u"vaultSidebarWidth"_qs, vaultSidebarWidth);
    o.insertIfPresent(u"inspectorSidebarWidth"_qs, inspectorSidebarWidth);
    // Raw bytes cannot stand in JSON text, so they go out as Base64, which is plain ASCII;
    // optBase64() takes them back in fromJson().
    if (defaultWorkspaceFolderBookmark)
        o.insert(u"defaultWorkspaceFolderBookmark"_qs, QString::fromLatin1(defaultWorkspaceFolderBookmark->toBase64()));
    o.insertIfPresent(u"isInspectorVisible"_qs, isInspectorVisible);
    o.insertIfPresent(u"splitViewActive"_qs, splitViewActive);
    o.insertIfPresent(u"splitViewRatio"_qs, splitViewRatio);
    o.insertIfPresent(u"dropFileMode"_qs, dropFileMode);
    o.insertIfPresent(u"autocompleteDebounceSeconds"_qs, autocompleteDebounceSeconds);
    o.insertIfPresent(u"vaultScanFileCap"_qs, vaultScanFileCap);
    // A list that is set but empty is still written, so it stays distinct from one that was never
    // set.
    if (vaultScanSkipFolders)
        o.insert(u"vaultScanSkipFolders"_qs, OrderedJson::stringArray(*vaultScanSkipFolders));
    o.insertIfPresent(u"vaultDefaultMode"_qs, vaultDefaultMode);
    o.insertIfPresent(u"hasSuppressedVaultModeDowngradeWarning"_qs, hasSuppressedVaultModeDowngradeWarning);
    return o;
}

JsonResult<SettingsData> SettingsData::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("SettingsData"));
    SettingsData d;
    d.templateId = r.string(u"templateId"_qs);
    // No range is applied here: a fontSize of 500 comes through as 500, although SettingBounds
    // ends at 72, so the numbers still have to be bounded after loading.
    d.fontSize = r.number(u"fontSize"_qs);
    d.lineSpacing = r.number(u"lineSpacing"_qs);
    d.showLineNumbers = r.boolean(u"showLineNumbers"_qs);
    d.wordWrap = r.boolean(u"wordWrap"_qs);
    d.autoSave = r.boolean(u"autoSave"_qs);
    d.spellCheck = r.boolean(u"spellCheck"_qs);
    d.enableAutocomplete = r.boolean(u"enableAutocomplete"_qs);
    d.windowOpacity = r.optNumber(u"windowOpacity"_qs);
    d.colorScheme = r.string(u"colorScheme"_qs);
    d.templatesFollowSystemAppearance = r.boolean(u"templatesFollowSystemAppearance"_qs);
    d.updateConfig = r.optRecord<UpdateConfig>(u"updateConfig"_qs, &UpdateConfig::fromJson);
    d.editorPadding = r.optNumber(u"editorPadding"_qs);
    d.templateDefaults = r.optRecord<TemplateDefaults>(u"templateDefaults"_qs, &TemplateDefaults::fromJson);
    d.repositorySettings = r.optRecord<RepositorySettings>(u"repositorySettings"_qs, &RepositorySettings::fromJson);
    d.isDefaultAppForMarkdown = r.optBoolean(u"isDefaultAppForMarkdown"_qs);
    d.isDefaultAppForText = r.optBoolean(u"isDefaultAppForText"_qs);
    d.isSidebarVisible = r.optBoolean(u"isSidebarVisible"_qs);
    d.vaultSidebarWidth = r.optNumber(u"vaultSidebarWidth"_qs);
    d.inspectorSidebarWidth = r.optNumber(u"inspectorSidebarWidth"_qs);
    d.defaultWorkspaceFolderBookmark = r.optBase64(u"defaultWorkspaceFolderBookmark"_qs);
    d.isInspectorVisible = r.optBoolean(u"isInspectorVisible"_qs);
    d.splitViewActive = r.optBoolean(u"splitViewActive"_qs);
    d.splitViewRatio = r.optNumber(u"splitViewRatio"_qs);
    d.dropFileMode = r.optString(u"dropFileMode"_qs);
    d.autocompleteDebounceSeconds = r.optNumber(u"autocompleteDebounceSeconds"_qs);
    d.vaultScanFileCap = r.optInteger(u"vaultScanFileCap"_qs);
    d.vaultScanSkipFolders = r.optStringArray(u"vaultScanSkipFolders"_qs);
    d.vaultDefaultMode = r.optString(u"vaultDefaultMode"_qs);
    d.hasSuppressedVaultModeDowngradeWarning = r.optBoolean(u"hasSuppressedVaultModeDowngradeWarning"_qs);
    // The reader is asked once, after the last key, so the reads above need no checks of their
    // own; on failure the partly filled record is dropped and only the error goes back.
    if (!r.ok())
        return std::unexpected(r.error());
    return d;
}
