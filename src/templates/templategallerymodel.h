#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "bundletemplate.h"
#include "platform/remotetemplaterecords.h"

class AppSettings;
class PlatformConnection;
class TemplateCatalog;
class TemplateInstaller;

// The state of the template gallery and the rules behind it: the built-in rows and the
// platform's catalogue filtered by search, category, origin and language, the selection
// with its fallback, the catalogue and preview loads, and installation. Holds no widget;
// the gallery sheet shows it and writes its fields. One model per presented gallery.
class TemplateGalleryModel : public QObject {
    Q_OBJECT
public:
    // Which sources the list pane shows.
    enum class Origin { all, bundle, tessaramind };
    static QString rawValue(Origin origin);
    static std::optional<Origin> originFromRaw(const QString& raw);

    // What the presenter does with a chosen template (the gallery does no document work).
    struct Callbacks {
        std::function<void(const BundleTemplate&)> onUseBundle;
        std::function<void(const BundleTemplate&)> onInsertBundle;
        // Called also after the gallery has closed, when an installation it started ends.
        std::function<void(const QUrl&)> onOpenInstalled;
    };

    // The services the gallery reads; the shared ones unless a test passes its own.
    struct Services {
        TemplateCatalog* catalog = nullptr;
        TemplateInstaller* installer = nullptr;
        PlatformConnection* connection = nullptr;
        AppSettings* settings = nullptr;
    };

    TemplateGalleryModel(Callbacks callbacks, Services services, QObject* parent = nullptr);

    // ---- State ----
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QString& selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString& category);
    Origin selectedOrigin() const { return m_selectedOrigin; }
    void setSelectedOrigin(Origin origin);
    const std::optional<QString>& selectedBundleID() const { return m_selectedBundleID; }
    void setSelectedBundleID(const std::optional<QString>& id);
    // Choosing a platform item also clears the built-in selection.
    const std::optional<QString>& selectedRemoteID() const { return m_selectedRemoteID; }
    void setSelectedRemoteID(const std::optional<QString>& id);
    bool showAllLanguages() const { return m_showAllLanguages; }
    void setShowAllLanguages(bool on);
    const std::optional<RemoteTemplatePreview>& preview() const { return m_preview; }
    bool isLoadingCatalog() const { return m_isLoadingCatalog; }
    bool isInstalling() const { return m_isInstalling; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Dismissing the alert.
    void clearErrorMessage();

    // The language whose built-in rows are listed while showAllLanguages is off: the
    // current locale's language code ("en" for a locale without one).
    const QString& localeLanguage() const { return m_localeLanguage; }
    void setLocaleLanguage(const QString& code);

    // ---- Derived, computed afresh on every call ----
    QList<BundleTemplate> filteredBundle() const;
    QList<RemoteTemplateCatalogItem> remoteItems() const;
    QList<RemoteTemplateCatalogItem> filteredRemote() const;
    QStringList availableCategories() const;
    std::optional<BundleTemplate> selectedBundle() const;
    std::optional<RemoteTemplateCatalogItem> selectedRemote() const;
    // Whether a search is typed and no row of the lists shown matches it.
    bool searchMatchesNothing() const;
    // What the preview pane shows and its actions use: the selected built-in row, else
    // the selected platform item; neither while a search matches nothing, so that no
    // template the search does not name can be used. The selection itself stays and
    // comes back when the search does.
    std::optional<BundleTemplate> previewedBundle() const;
    std::optional<RemoteTemplateCatalogItem> previewedRemote() const;
    // The first installed file of a platform item, when it counts as installed.
    std::optional<InstalledTemplateArtifact> installedArtifact(const QString& templateID) const;
    std::optional<QString> platformUserName() const;

    // The front matter of a built-in row, read afresh (empty when the file is missing).
    static QHash<QString, QString> frontMatter(const BundleTemplate& row);
    static QString titleOf(const BundleTemplate& row);
    // "Deutsch" for "de", "English" for "en" (any case); any other code as stored.
    static QString languageName(const QString& code);
    // The flag emoji of a language code; the United Kingdom's for any other or none.
    static QString localeFlag(const std::optional<QString>& code);

    // ---- Actions ----
    // Once when the gallery is shown: rescans the installed templates, loads the
    // catalogue, then selects the first listed built-in row (else "screenplay-starter")
    // unless something is selected by then.
    void appear();
    void loadCatalog(bool forceRefresh);
    void useBundle(const BundleTemplate& row);
    void insertBundle(const BundleTemplate& row);
    void openInstalled(const QUrl& url);
    // Installs a platform item and opens the file. Runs to its end when the gallery
    // closes meanwhile.
    void install(const RemoteTemplateCatalogItem& item);

    // The storage folder of the settings with a leading "~" expanded.
    static QString storageRoot(const AppSettings& settings);

signals:
    // Any state or published list changed; the sheet shows the model afresh.
    void changed();
    void errorMessageChanged();

private:
    bool matchesQuery(const QString& a, const QString& b) const;
    void loadPreviewIfNeeded();
    void setError(const QString& message);

    Callbacks m_callbacks;
    Services m_services;
    QString m_searchText;
    QString m_selectedCategory = QStringLiteral("all");
    Origin m_selectedOrigin = Origin::all;
    std::optional<QString> m_selectedBundleID;
    std::optional<QString> m_selectedRemoteID;
    std::optional<RemoteTemplatePreview> m_preview;
    bool m_isLoadingCatalog = false;
    bool m_isInstalling = false;
    std::optional<QString> m_errorMessage;
    bool m_showAllLanguages = false;
    QString m_localeLanguage;
    quint64 m_previewGeneration = 0;
};
