#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

struct CommandNotification {
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// The names of the command notifications by which menus, shortcuts, titlebar buttons
// and the command palette reach the windows and the editors, and the user-info keys
// they carry. Every poster and observer uses these constants.
namespace CommandNames {
// Document and window commands: acted on by one window (see the window's routing).
inline const QString newDocument = QStringLiteral("newDocument");
inline const QString newTemplate = QStringLiteral("newTemplate");
inline const QString openDocument = QStringLiteral("openDocument");
inline const QString openRecentDocument = QStringLiteral("openRecentDocument");
inline const QString saveDocument = QStringLiteral("saveDocument");
inline const QString saveDocumentAs = QStringLiteral("saveDocumentAs");
inline const QString saveAsTemplate = QStringLiteral("saveAsTemplate");
inline const QString exportHTML = QStringLiteral("exportHTML");
inline const QString exportPDF = QStringLiteral("exportPDF");
inline const QString exportDOCX = QStringLiteral("exportDOCX");
inline const QString openFileFromOS = QStringLiteral("openFileFromOS");
inline const QString dropFileInEditorWindow = QStringLiteral("dropFileInEditorWindow");
inline const QString closeKeyWindow = QStringLiteral("closeKeyWindow");
// Commands for the key window only.
inline const QString closeActiveTabOrWindow = QStringLiteral("closeActiveTabOrWindow");
inline const QString openQuickSwitcher = QStringLiteral("openQuickSwitcher");
inline const QString openGlobalSearch = QStringLiteral("openGlobalSearch");
inline const QString openCommandPalette = QStringLiteral("openCommandPalette");
inline const QString toggleSidebarKeyWindow = QStringLiteral("toggleSidebarKeyWindow");
inline const QString toggleInspectorKeyWindow = QStringLiteral("toggleInspectorKeyWindow");
inline const QString openActionPalette = QStringLiteral("openActionPalette");
inline const QString openSkillBrowser = QStringLiteral("openSkillBrowser");
inline const QString openFindBar = QStringLiteral("openFindBar");
// Commands that create, open or change something once: one window acts.
inline const QString newWindow = QStringLiteral("newWindow");
inline const QString openVault = QStringLiteral("openVault");
inline const QString openRecentVault = QStringLiteral("openRecentVault");
inline const QString createVaultNote = QStringLiteral("createVaultNote");
inline const QString createVaultFolder = QStringLiteral("createVaultFolder");
inline const QString mirrorActiveVault = QStringLiteral("mirrorActiveVault");
inline const QString openTemplateBrowser = QStringLiteral("openTemplateBrowser");
inline const QString openRepositoryBrowser = QStringLiteral("openRepositoryBrowser");
inline const QString cloneRepository = QStringLiteral("cloneRepository");
inline const QString pullExternalRepository = QStringLiteral("pullExternalRepository");
inline const QString pushExternalRepository = QStringLiteral("pushExternalRepository");
inline const QString openJumpToLine = QStringLiteral("openJumpToLine");
inline const QString formatBold = QStringLiteral("formatBold");
inline const QString formatItalic = QStringLiteral("formatItalic");
inline const QString formatCode = QStringLiteral("formatCode");
inline const QString formatHeading1 = QStringLiteral("formatHeading1");
inline const QString formatHeading2 = QStringLiteral("formatHeading2");
inline const QString formatHeading3 = QStringLiteral("formatHeading3");
// Every window.
inline const QString openPreferences = QStringLiteral("openPreferences");
// Editor commands (the editors route them themselves).
inline const QString applyBold = QStringLiteral("applyBold");
inline const QString applyItalic = QStringLiteral("applyItalic");
inline const QString applyCode = QStringLiteral("applyCode");
inline const QString applyHeading1 = QStringLiteral("applyHeading1");
inline const QString applyHeading2 = QStringLiteral("applyHeading2");
inline const QString applyHeading3 = QStringLiteral("applyHeading3");
inline const QString jumpToLine = QStringLiteral("jumpToLine");
// Answers of the window after toggling a side panel.
inline const QString sidebarVisibilityChanged = QStringLiteral("sidebarVisibilityChanged");
inline const QString inspectorVisibilityChanged = QStringLiteral("inspectorVisibilityChanged");
inline const QString selectVaultSettingsTab = QStringLiteral("selectVaultSettingsTab");
inline const QString scrivletAutocompleteFallback = QStringLiteral("scrivletAutocompleteFallback");

// User-info keys.
inline const QString targetWindowIDKey = QStringLiteral("targetWindowID");
inline const QString additionalURLsKey = QStringLiteral("additionalURLs");
inline const QString showReplaceKey = QStringLiteral("showReplace");
inline const QString visibleKey = QStringLiteral("visible");
inline const QString urlKey = QStringLiteral("url");
inline const QString columnKey = QStringLiteral("column");
} // namespace CommandNames

namespace UserInfo {
// A user-info value that is an integer (a text, a fraction or a flag counts as absent).
std::optional<qint64> integer(const QVariantMap& userInfo, const QString& key);
} // namespace UserInfo

// The application's one notification centre: named notifications with an optional
// object and a user-info map, delivered on the main thread. A post from another
// thread is delivered later on the main thread.
class CommandBus : public QObject {
    Q_OBJECT
public:
    static CommandBus& shared();

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    // Calls handler for every notification named name while context lives.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const CommandNotification&)> handler);

signals:
    void posted(const CommandNotification& notification);

private:
    CommandBus() = default;
};
