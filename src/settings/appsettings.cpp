/*
 * Holds the application's settings in memory, announces each change and writes it to the key-value
 * store. The setters go through assign(), which signals, stores the value and runs a handler that
 * saves and, for some settings, also updates the palette, the opacity or the file registration.
 * Loading uses the same setters with the handlers held back by m_loading, then saves once. The
 * recent lists have records of their own. The constructor loads everything before it compares the
 * registrations with the loaded flags.
 */
#include "appsettings.h"

#include "appearancepalette.h"
#include "defaultappregistration.h"
#include "foundation/futures.h"
#include "foundation/hexcolor.h"
#include "foundation/jsonreader.h"
#include "foundation/keyvaluestore.h"
#include "foundation/uuidtext.h"
#include "settingbounds.h"
#include "settingsdata.h"
#include "settingslog.h"
#include "systemappearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QWindow>
#include <type_traits>

// These names are the starting value and also the fallback when the stored record has no list.
QStringList AppSettings::defaultSkipFolders()
{
    return {QStringLiteral(".git"),   QStringLiteral("node_modules"), QStringLiteral(".build"),
            QStringLiteral("target"), QStringLiteral("DerivedData"),  QStringLiteral(".next"),
            QStringLiteral("dist"),   QStringLiteral(".venv"),        QStringLiteral("Pods"),
            QStringLiteral("vendor")};
}

// The object is created on first use and not deleted, so it can still be used while other static
// objects are destroyed at exit.
AppSettings& AppSettings::shared()
{
    static AppSettings* settings = new AppSettings(KeyValueStore::shared());
    return *settings;
}

AppSettings::AppSettings(KeyValueStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_currentTemplate(EditorTemplate::defaultTemplate())
    , m_templateDefaults(TemplateDefaults::defaultValues())
    , m_repositorySettings(RepositorySettings::defaultSettings())
    , m_vaultScanSkipFolders(defaultSkipFolders())
{
    // The initialisers above supply the defaults, which stay in force when nothing readable is
    // stored. The registration check comes last because it compares the system's state with the
    // loaded flags.
    loadSettings();
    loadRecentDocuments();
    loadRecentVaults();
    checkRegistrationStatus();
}

AppSettings::~AppSettings() = default;

// The common path of the setters: objectWillChange while the old value is still in place, then the
// assignment, then changed with the setting's name, then the handler. Values are not compared, so
// setting the same value again signals and saves again. Observers of changed run before the save,
// and a setter they call completes its own save first.
template <class T>
void AppSettings::assign(T& field, const T& value, const QString& name, Handler handler)
{
    emit objectWillChange();
    // Numbers are brought within the bounds kept under the setting's name, so a wrong name in a
    // setter would pick the wrong bounds. Other types are stored as given.
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, qint64>)
        field = SettingBounds::bounded(QLatin1StringView(name.toLatin1()), value);
    else
        field = value;
    emit changed(name);
    // While a record is being loaded the handlers stay off. Otherwise each assigned field would
    // write a record that still mixes loaded values with defaults.
    if (!m_loading)
        runHandler(handler);
}

// Runs after the field has its new value, so the branches below read the new state from the
// members. The save comes first in each branch with a side effect.
void AppSettings::runHandler(Handler handler)
{
    switch (handler) {
    case Handler::save: saveSettings(); break;
    case Handler::saveAndOpacity:
        saveSettings();
        applyWindowOpacity();
        break;
    case Handler::saveAndScheme:
        saveSettings();
        applyColorScheme();
        break;
    case Handler::saveAndMarkdownApp:
        saveSettings();
        // The flag alone decides between registering and unregistering. Setting it to true again
        // therefore registers again.
        if (m_isDefaultAppForMarkdown)
            DefaultAppRegistration::registerFor(QStringLiteral("md"));
        else
            DefaultAppRegistration::unregister(QStringLiteral("md"));
        break;
    case Handler::saveAndTextApp:
        saveSettings();
        if (m_isDefaultAppForText)
            DefaultAppRegistration::registerFor(QStringLiteral("txt"));
        else
            DefaultAppRegistration::unregister(QStringLiteral("txt"));
        break;
    case Handler::recentDocuments: saveRecentDocuments(); break;
    case Handler::recentVaults: saveRecentVaults(); break;
    }
}

// Each setter passes its field, its key and its handler to assign(). This one saves but does not
// repaint: applyTemplate() and loadSettings() call applyColorScheme() themselves, and
// resetToDefaults() gets there through setColorScheme().
void AppSettings::setCurrentTemplate(const EditorTemplate& v)
{
    assign(m_currentTemplate, v, SettingKey::currentTemplate, Handler::save);
}
void AppSettings::setFontSize(double v)
{
    assign(m_fontSize, v, SettingKey::fontSize, Handler::save);
}
void AppSettings::setLineSpacing(double v)
{
    assign(m_lineSpacing, v, SettingKey::lineSpacing, Handler::save);
}
void AppSettings::setShowLineNumbers(bool v)
{
    assign(m_showLineNumbers, v, SettingKey::showLineNumbers, Handler::save);
}
void AppSettings::setWordWrap(bool v)
{
    assign(m_wordWrap, v, SettingKey::wordWrap, Handler::save);
}
void AppSettings::setAutoSave(bool v)
{
    assign(m_autoSave, v, SettingKey::autoSave, Handler::save);
}
void AppSettings::setSpellCheck(bool v)
{
    assign(m_spellCheck, v, SettingKey::spellCheck, Handler::save);
}
void AppSettings::setEnableAutocomplete(bool v)
{
    assign(m_enableAutocomplete, v, SettingKey::enableAutocomplete, Handler::save);
}
void AppSettings::setAutocompleteDebounceSeconds(double v)
{
    assign(m_autocompleteDebounceSeconds, v, SettingKey::autocompleteDebounceSeconds, Handler::save);
}
void AppSettings::setWindowOpacity(double v)
{
    assign(m_windowOpacity, v, SettingKey::windowOpacity, Handler::saveAndOpacity);
}
void AppSettings::setColorScheme(ColorScheme v)
{
    assign(m_colorScheme, v, SettingKey::colorScheme, Handler::saveAndScheme);
}
void AppSettings::setTemplatesFollowSystemAppearance(bool v)
{
    // Uses the scheme handler because this switch decides whether resolvedThemeColors() may return
    // dark colours at all.
    assign(m_templatesFollowSystemAppearance, v, SettingKey::templatesFollowSystemAppearance, Handler::saveAndScheme);
}
void AppSettings::setUpdateConfig(const UpdateConfig& v)
{
    assign(m_updateConfig, v, SettingKey::updateConfig, Handler::save);
}
void AppSettings::setEditorPadding(double v)
{
    assign(m_editorPadding, v, SettingKey::editorPadding, Handler::save);
}
void AppSettings::setTemplateDefaults(const TemplateDefaults& v)
{
    assign(m_templateDefaults, v, SettingKey::templateDefaults, Handler::save);
}
void AppSettings::setRepositorySettings(const RepositorySettings& v)
{
    assign(m_repositorySettings, v, SettingKey::repositorySettings, Handler::save);
}
void AppSettings::setIsDefaultAppForMarkdown(bool v)
{
    assign(m_isDefaultAppForMarkdown, v, SettingKey::isDefaultAppForMarkdown, Handler::saveAndMarkdownApp);
}
void AppSettings::setIsDefaultAppForText(bool v)
{
    assign(m_isDefaultAppForText, v, SettingKey::isDefaultAppForText, Handler::saveAndTextApp);
}
void AppSettings::setIsSidebarVisible(bool v)
{
    assign(m_isSidebarVisible, v, SettingKey::isSidebarVisible, Handler::save);
}
void AppSettings::setVaultSidebarWidth(double v)
{
    assign(m_vaultSidebarWidth, v, SettingKey::vaultSidebarWidth, Handler::save);
}
void AppSettings::setInspectorSidebarWidth(double v)
{
    assign(m_inspectorSidebarWidth, v, SettingKey::inspectorSidebarWidth, Handler::save);
}
void AppSettings::setDefaultWorkspaceFolderBookmark(const std::optional<QByteArray>& v)
{
    assign(m_defaultWorkspaceFolderBookmark, v, SettingKey::defaultWorkspaceFolderBookmark, Handler::save);
}
void AppSettings::setIsInspectorVisible(bool v)
{
    assign(m_isInspectorVisible, v, SettingKey::isInspectorVisible, Handler::save);
}
void AppSettings::setSplitViewActive(bool v)
{
    assign(m_splitViewActive, v, SettingKey::splitViewActive, Handler::save);
}
void AppSettings::setDropFileMode(DropFileMode v)
{
    assign(m_dropFileMode, v, SettingKey::dropFileMode, Handler::save);
}
void AppSettings::setSplitViewRatio(double v)
{
    assign(m_splitViewRatio, v, SettingKey::splitViewRatio, Handler::save);
}
void AppSettings::setVaultScanFileCap(qint64 v)
{
    assign(m_vaultScanFileCap, v, SettingKey::vaultScanFileCap, Handler::save);
}
void AppSettings::setVaultScanSkipFolders(const QStringList& v)
{
    assign(m_vaultScanSkipFolders, v, SettingKey::vaultScanSkipFolders, Handler::save);
}
void AppSettings::setVaultDefaultMode(VaultEnumerationMode v)
{
    assign(m_vaultDefaultMode, v, SettingKey::vaultDefaultMode, Handler::save);
}
void AppSettings::setHasSuppressedVaultModeDowngradeWarning(bool v)
{
    assign(m_hasSuppressedVaultModeDowngradeWarning, v, SettingKey::hasSuppressedVaultModeDowngradeWarning,
           Handler::save);
}
void AppSettings::setRecentDocuments(const QList<RecentDocument>& v)
{
    // The two recent lists are saved under their own keys, so opening a document does not rewrite
    // the settings record.
    assign(m_recentDocuments, v, SettingKey::recentDocuments, Handler::recentDocuments);
}
void AppSettings::setRecentVaults(const QList<RecentVault>& v)
{
    assign(m_recentVaults, v, SettingKey::recentVaults, Handler::recentVaults);
}

// --- Persistence -------------------------------------------------------------------

void AppSettings::migrateSettingsIfNeeded()
{
    // An existing settings record marks the move as done, and the lists are then left alone too,
    // so old lists cannot replace newer ones. The legacy values are copied and stay where they
    // are.
    if (m_store.data(settingsKey))
        return;
    const auto legacy = m_store.data(legacySettingsKey);
    if (!legacy)
        return;
    m_store.setData(settingsKey, *legacy);
    if (const auto documents = m_store.data(legacyRecentDocumentsKey))
        m_store.setData(recentDocumentsKey, *documents);
    if (const auto vaults = m_store.data(legacyRecentVaultsKey))
        m_store.setData(recentVaultsKey, *vaults);
}

// The current key wins. The legacy value is used when the current one is missing, for example
// because the copy made by the migration could not be written.
std::optional<QByteArray> AppSettings::readWithLegacy(const QString& key, const QString& legacyKey) const
{
    if (auto bytes = m_store.data(key))
        return bytes;
    return m_store.data(legacyKey);
}

void AppSettings::keepUnreadable(const QString& key, const QByteArray& bytes, const QString& reason)
{
    // A value that cannot be read would be replaced by the next save; keep its bytes
    // first so that nothing the user had is lost for good.
    const QString backup = unreadableBackupKey(key);
    // The same unreadable bytes may be met on each start, and the comparison spares writing them
    // again.
    if (m_store.data(backup) != bytes)
        m_store.setData(backup, bytes);
    qCWarning(lcSettings).noquote() << key << "could not be read (" + reason + "); its bytes are kept under" << backup;
}

// A failed write leaves the value in memory as set. It is logged, announced through writeFailed
// with the key and reported to the caller as false.
bool AppSettings::store(const QString& key, const QByteArray& bytes)
{
    if (m_store.setData(key, bytes))
        return true;
    qCWarning(lcSettings).noquote() << "Could not write" << key << "to" << m_store.filePath() << "-"
                                    << m_store.errorString();
    emit writeFailed(key);
    return false;
}

// Takes a snapshot of the members for saving and is the counterpart of applyLoaded(). A new
// setting must appear in both: missing here it is not stored, missing there it is not restored.
SettingsData AppSettings::makeSettingsData() const
{
    SettingsData d;
    d.templateId = m_currentTemplate.id;
    d.fontSize = m_fontSize;
    d.lineSpacing = m_lineSpacing;
    d.showLineNumbers = m_showLineNumbers;
    d.wordWrap = m_wordWrap;
    d.autoSave = m_autoSave;
    d.spellCheck = m_spellCheck;
    d.enableAutocomplete = m_enableAutocomplete;
    d.windowOpacity = m_windowOpacity;
    d.colorScheme = rawValue(m_colorScheme);
    d.templatesFollowSystemAppearance = m_templatesFollowSystemAppearance;
    d.updateConfig = m_updateConfig;
    d.editorPadding = m_editorPadding;
    d.templateDefaults = m_templateDefaults;
    d.repositorySettings = m_repositorySettings;
    d.isDefaultAppForMarkdown = m_isDefaultAppForMarkdown;
    d.isDefaultAppForText = m_isDefaultAppForText;
    d.isSidebarVisible = m_isSidebarVisible;
    d.vaultSidebarWidth = m_vaultSidebarWidth;
    d.inspectorSidebarWidth = m_inspectorSidebarWidth;
    d.defaultWorkspaceFolderBookmark = m_defaultWorkspaceFolderBookmark;
    d.isInspectorVisible = m_isInspectorVisible;
    d.splitViewActive = m_splitViewActive;
    d.splitViewRatio = m_splitViewRatio;
    d.dropFileMode = rawValue(m_dropFileMode);
    d.autocompleteDebounceSeconds = m_autocompleteDebounceSeconds;
    d.vaultScanFileCap = m_vaultScanFileCap;
    d.vaultScanSkipFolders = m_vaultScanSkipFolders;
    // The reader compares with this exact spelling of "indexedVault" and takes any other text as
    // lazyTree, so the two places must agree.
    d.vaultDefaultMode = m_vaultDefaultMode == VaultEnumerationMode::indexedVault ? QStringLiteral("indexedVault")
                                                                                  : QStringLiteral("lazyTree");
    d.hasSuppressedVaultModeDowngradeWarning = m_hasSuppressedVaultModeDowngradeWarning;
    return d;
}

bool AppSettings::saveSettings()
{
    // Writing the settings key ends the migration for good, so the legacy lists have to be copied
    // before the write below.
    migrateSettingsIfNeeded();
    // The first toJson() builds the JSON tree, the second turns it into bytes and gives nothing
    // when a number is not finite.
    const auto bytes = makeSettingsData().toJson().toJson();
    if (!bytes) {
        // A non-finite number: the previous record stays.
        qCWarning(lcSettings) << "The settings record holds a number that is not finite; the stored record"
                              << settingsKey << "is kept as it was";
        return false;
    }
    return store(settingsKey, *bytes);
}

// Reads the record, or leaves the defaults in place when there is none or it cannot be read.
void AppSettings::loadSettings()
{
    migrateSettingsIfNeeded();
    const auto bytes = readWithLegacy(settingsKey, legacySettingsKey);
    if (!bytes)
        return;
    const auto parsed = Json::parse(*bytes);
    // Broken JSON and valid JSON of the wrong shape end in the same error result, so both lead to
    // the backup below.
    const auto data =
        parsed ? SettingsData::fromJson(*parsed) : JsonResult<SettingsData>(std::unexpected(parsed.error()));
    if (!data) {
        keepUnreadable(settingsKey, *bytes, data.error().message);
        return;
    }
    applyLoaded(*data);
    // The scheme and opacity handlers were held back during the load, so their effects are applied
    // here, once all values are in place.
    applyColorScheme();
    applyWindowOpacity();
}

void AppSettings::applyLoaded(const SettingsData& d)
{
    // The loaded values are assigned one by one (observers hear each) and written back
    // once at the end: the record then holds every loaded value, as if each assignment
    // had saved it.
    m_loading = true;
    setCurrentTemplate(EditorTemplate::byId(d.templateId));
    setFontSize(d.fontSize);
    setLineSpacing(d.lineSpacing);
    setShowLineNumbers(d.showLineNumbers);
    setWordWrap(d.wordWrap);
    setAutoSave(d.autoSave);
    setSpellCheck(d.spellCheck);
    setEnableAutocomplete(d.enableAutocomplete);
    setWindowOpacity(d.windowOpacity.value_or(1.0));
    // A stored text that names no known scheme counts as automatic.
    setColorScheme(fromRawValue<ColorScheme>(d.colorScheme).value_or(ColorScheme::automatic));
    setTemplatesFollowSystemAppearance(d.templatesFollowSystemAppearance);
    setUpdateConfig(d.updateConfig.value_or(UpdateConfig{}));
    setEditorPadding(d.editorPadding.value_or(15.0));
    setTemplateDefaults(d.templateDefaults.value_or(TemplateDefaults::defaultValues()));
    setRepositorySettings(d.repositorySettings ? *d.repositorySettings : RepositorySettings::defaultSettings());
    // With the handlers off, a loaded true registers nothing here. checkRegistrationStatus() later
    // compares it with the system.
    setIsDefaultAppForMarkdown(d.isDefaultAppForMarkdown.value_or(false));
    setIsDefaultAppForText(d.isDefaultAppForText.value_or(false));
    setIsSidebarVisible(d.isSidebarVisible.value_or(true));
    setVaultSidebarWidth(d.vaultSidebarWidth.value_or(260.0));
    setInspectorSidebarWidth(d.inspectorSidebarWidth.value_or(300.0));
    setDefaultWorkspaceFolderBookmark(d.defaultWorkspaceFolderBookmark);
    setIsInspectorVisible(d.isInspectorVisible.value_or(true));
    setSplitViewActive(d.splitViewActive.value_or(false));
    // qBound takes minimum, value and maximum: a stored 0.95 becomes 0.8, and a missing ratio
    // becomes 0.5.
    setSplitViewRatio(qBound(0.2, d.splitViewRatio.value_or(0.5), 0.8));
    // This setting and the autocomplete delay are assigned just when the record has them. An
    // absent one keeps its current value and announces no change.
    if (d.dropFileMode)
        setDropFileMode(DropFileModes::fromStored(*d.dropFileMode));
    if (d.autocompleteDebounceSeconds)
        setAutocompleteDebounceSeconds(qBound(0.5, *d.autocompleteDebounceSeconds, 5.0));
    setVaultScanFileCap(d.vaultScanFileCap.value_or(20000));
    setVaultScanSkipFolders(d.vaultScanSkipFolders.value_or(defaultSkipFolders()));
    // An absent value never equals the text, so it gives lazyTree like any unknown one.
    setVaultDefaultMode(d.vaultDefaultMode == QStringLiteral("indexedVault") ? VaultEnumerationMode::indexedVault
                                                                             : VaultEnumerationMode::lazyTree);
    setHasSuppressedVaultModeDowngradeWarning(d.hasSuppressedVaultModeDowngradeWarning.value_or(false));
    m_loading = false;
    // Called directly, since the setters above did not save. Fallbacks and bounded values thus
    // become part of the stored record.
    saveSettings();
}

// Gives nothing for a missing or unreadable list and an empty list for a stored empty one, so the
// caller can tell them apart. Unreadable bytes are backed up first.
template <class T>
std::optional<QList<T>> AppSettings::loadList(const QString& key, const QString& legacyKey)
{
    const auto bytes = readWithLegacy(key, legacyKey);
    if (!bytes)
        return std::nullopt;
    const auto parsed = Json::parse(*bytes);
    const auto list =
        parsed ? Json::decodeArray<T>(*parsed, &T::fromJson) : JsonResult<QList<T>>(std::unexpected(parsed.error()));
    if (!list) {
        keepUnreadable(key, *bytes, list.error().message);
        return std::nullopt;
    }
    return *list;
}

// The list is written as a whole or not at all: one entry with a number that is not finite keeps
// the previously stored list.
template <class T>
bool AppSettings::saveList(const QString& key, const QList<T>& list)
{
    OrderedJson array = OrderedJson::array();
    for (const T& entry : list)
        array.append(entry.toJson());
    const auto bytes = array.toJson();
    if (!bytes) {
        qCWarning(lcSettings) << "The list" << key << "holds a number that is not finite; the stored list is kept";
        return false;
    }
    return store(key, *bytes);
}

void AppSettings::loadRecentDocuments()
{
    // m_loading is off by now, so this setter writes the list straight back. A list found under
    // the legacy key is thereby stored under the current one.
    if (auto list = loadList<RecentDocument>(recentDocumentsKey, legacyRecentDocumentsKey))
        setRecentDocuments(*list);
}

bool AppSettings::saveRecentDocuments()
{
    return saveList(recentDocumentsKey, m_recentDocuments);
}

void AppSettings::loadRecentVaults()
{
    if (auto list = loadList<RecentVault>(recentVaultsKey, legacyRecentVaultsKey))
        setRecentVaults(*list);
}

bool AppSettings::saveRecentVaults()
{
    return saveList(recentVaultsKey, m_recentVaults);
}

// --- Recent lists ------------------------------------------------------------------

void AppSettings::addRecentDocument(const std::optional<QString>& filePath, const QString& title)
{
    // A document that has no file yet has no path to reopen and is not listed.
    if (!filePath)
        return;
    QList<RecentDocument> list = m_recentDocuments;
    // Entries are matched by path, so opening a listed document again moves it to the front with a
    // new id, title and time instead of adding a second entry.
    list.removeIf([&](const RecentDocument& d) { return d.path == *filePath; });
    list.prepend(RecentDocument{UuidText::random(), *filePath, title, Timestamp::now(), false});
    // New entries go in front, so cutting the end drops those opened longest ago.
    if (list.size() > recentListLimit)
        list.resize(recentListLimit);
    // The work is done on a copy and assigned once, so observers get one change and the list is
    // saved once.
    setRecentDocuments(list);
}

void AppSettings::addRecentVault(const QString& path, const QString& displayName,
                                 const std::optional<QString>& mirrorWorkspaceId, VaultEnumerationMode mode)
{
    // Works like addRecentDocument(). The mirror id and the mode of an earlier entry for this path
    // are dropped in favour of the arguments.
    QList<RecentVault> list = m_recentVaults;
    list.removeIf([&](const RecentVault& v) { return v.path == path; });
    list.prepend(RecentVault{UuidText::random(), path, displayName, Timestamp::now(), mirrorWorkspaceId, mode});
    if (list.size() > recentListLimit)
        list.resize(recentListLimit);
    setRecentVaults(list);
}

// --- Appearance --------------------------------------------------------------------

bool AppSettings::globalSystemIsDark()
{
    return SystemAppearance::shared().isDark();
}

// Picks the colours in effect. If templates do not follow the appearance, the light set is used
// whatever the scheme says. A template without dark colours falls back to its light set, even
// under the dark scheme.
TemplateColors AppSettings::resolvedThemeColors() const
{
    const TemplateColors& light = m_currentTemplate.colors;
    if (!m_templatesFollowSystemAppearance)
        return light;
    switch (m_colorScheme) {
    case ColorScheme::light: return light;
    case ColorScheme::dark: return m_currentTemplate.darkColors.value_or(light);
    case ColorScheme::automatic:
        if (m_currentTemplate.darkColors && globalSystemIsDark())
            return *m_currentTemplate.darkColors;
        return light;
    }
    return light;
}

void AppSettings::announceChange()
{
    // The empty name tells observers that no single setting is meant.
    emit objectWillChange();
    emit changed(QString());
}

void AppSettings::styleWindows()
{
    if (m_windowStylingHook)
        m_windowStylingHook();
}

void AppSettings::applyColorScheme()
{
    // The palette and the windows need a QGuiApplication. With a plain core application, or none
    // at all, there is nothing to paint.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Whether the desktop is dark is read from its own palette when no portal says;
    // that palette must be recorded before ours replaces it.
    SystemAppearance::shared().noteDesktopPalette();
    const QColor background = nsColorFromHex(resolvedThemeColors().background);
    // The palette follows the template's background, not the chosen scheme. A white background has
    // luminance 1 and gets the light palette, a black one has 0 and gets the dark palette, even if
    // the scheme is light.
    const bool dark = TemplateColors::relativeLuminance(background) < 0.5;
    QGuiApplication::setPalette(AppearancePalette::forScheme(dark));
    // The hook runs after the new palette is set, so it can build on the new colours.
    styleWindows();
}

double AppSettings::boundedOpacity(double opacity)
{
    // For example, 0.3 becomes 0.6 and 1.4 becomes 1.0, so a window never fades out completely.
    return qBound(0.6, opacity, 1.0);
}

void AppSettings::applyWindowOpacity()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const double opacity = boundedOpacity(m_windowOpacity);
    // Reaches just the top-level windows that exist at this moment. A window created later needs
    // its opacity set separately.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->setOpacity(opacity);
}

// The template brings its own line spacing, which replaces the user's. The repaint is asked for
// here because setCurrentTemplate() just saves.
void AppSettings::applyTemplate(const EditorTemplate& theme)
{
    setCurrentTemplate(theme);
    setLineSpacing(theme.spacing.lineHeight);
    applyColorScheme();
    styleWindows();
}

// Goes through the setters, so each line signals and saves on its own. The sidebars, the split
// view, the drop mode, the autocomplete delay, the vault scan settings and the recent lists are
// not touched.
void AppSettings::resetToDefaults()
{
    const EditorTemplate& coder = EditorTemplate::defaultTemplate();
    setCurrentTemplate(coder);
    setFontSize(coder.fonts.editorFontSize);
    setLineSpacing(coder.spacing.lineHeight);
    setShowLineNumbers(false);
    setWordWrap(true);
    setAutoSave(true);
    setSpellCheck(false);
    setEnableAutocomplete(false);
    setWindowOpacity(1.0);
    setColorScheme(ColorScheme::automatic);
    setTemplatesFollowSystemAppearance(true);
    setUpdateConfig(UpdateConfig{});
    setEditorPadding(15.0);
    setTemplateDefaults(TemplateDefaults::defaultValues());
    setRepositorySettings(RepositorySettings::defaultSettings());
    // Setting these two flags to false also unregisters the application for the file type, through
    // their handlers.
    setIsDefaultAppForMarkdown(false);
    setIsDefaultAppForText(false);
    setDefaultWorkspaceFolderBookmark(std::nullopt);
}

namespace {
// One probe is shared by the whole process and starts out empty, so canUseAutocomplete() stays
// false until one is set.
std::function<bool()>& platformServingProbe()
{
    static std::function<bool()> probe;
    return probe;
}
} // namespace

void AppSettings::setPlatformServingProbe(std::function<bool()> probe)
{
    platformServingProbe() = std::move(probe);
}

bool AppSettings::canUseAutocomplete() const
{
    const auto& probe = platformServingProbe();
    // The order matters: the probe is called just when the setting is on, and calling an empty
    // std::function would throw.
    return m_enableAutocomplete && probe && probe();
}

// --- Default application -----------------------------------------------------------

void AppSettings::checkRegistrationStatus()
{
    // Asked on a pool thread: the answer needs the MIME database, which nothing else
    // reads before the first window is shown.
    const QFuture<QPair<bool, bool>> registrations =
        QtConcurrent::run([] { return DefaultAppRegistration::currentRegistrations(); });
    Futures::then(registrations, this, [this](const QPair<bool, bool>& registered) {
        const auto [markdownRegistered, textRegistered] = registered;
        DefaultAppRegistration::refreshDesktopFile(); // the program may have moved since
        // A flag that is on but not registered leads to a new registration. A registration found
        // while the flag is off turns the flag on. Nothing is unregistered here. Turning the flag
        // on goes through its setter, so it is also saved and registered again.
        if (m_isDefaultAppForMarkdown && !markdownRegistered)
            DefaultAppRegistration::registerFor(QStringLiteral("md"));
        else if (!m_isDefaultAppForMarkdown && markdownRegistered)
            setIsDefaultAppForMarkdown(true);
        // The text files follow the same two rules, independently of the Markdown result.
        if (m_isDefaultAppForText && !textRegistered)
            DefaultAppRegistration::registerFor(QStringLiteral("txt"));
        else if (!m_isDefaultAppForText && textRegistered)
            setIsDefaultAppForText(true);
    });
}
