/*
 * Keeps what the template gallery shows and does, without any widget. Setters store a field and
 * emit changed(); the lists, categories and selected rows are then computed afresh from the
 * fields, the built-in catalogue and the services. Catalogue, preview and installation replies
 * arrive later through Futures::then, update the fields and emit changed() again. Because fields
 * can change while a request runs, preview replies are checked against a generation counter, and
 * an installation is written to outlast the model. Chosen templates go out through the callbacks.
 */
#include "templategallerymodel.h"

#include <QDir>
#include <QLocale>
#include <QPointer>

#include <algorithm>

#include "bundletemplatecatalog.h"
#include "foundation/futures.h"
#include "foundation/textrules.h"
#include "platform/platformconnection.h"
#include "platform/templatecatalog.h"
#include "platform/templateinstaller.h"
#include "platform/tessaramindservice.h"
#include "settings/appsettings.h"
#include "templateslog.h"

namespace {

// The result is compared with the language of the built-in rows, so it must be a bare code:
// "de_AT" gives "de". The C locale is handled first because its name is "C", which is no language
// code.
QString currentLocaleLanguage()
{
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    const QString code = locale.name().section(QLatin1Char('_'), 0, 0);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

} // namespace

QString TemplateGalleryModel::rawValue(Origin origin)
{
    switch (origin) {
    case Origin::all: return QStringLiteral("all");
    case Origin::bundle: return QStringLiteral("bundle");
    case Origin::tessaramind: return QStringLiteral("tessaramind");
    }
    // Reached only by a value outside the enumeration. There is no default case, so that the
    // compiler can warn when a new origin is not handled.
    return {};
}

std::optional<TemplateGalleryModel::Origin> TemplateGalleryModel::originFromRaw(const QString& raw)
{
    // Searches through rawValue(), so the two directions cannot disagree. A new origin must be
    // added to this list as well. The comparison is case-sensitive, and an unknown string gives
    // nothing.
    for (Origin origin : {Origin::all, Origin::bundle, Origin::tessaramind})
        if (rawValue(origin) == raw)
            return origin;
    return std::nullopt;
}

TemplateGalleryModel::TemplateGalleryModel(Callbacks callbacks, Services services, QObject* parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_services(services)
    , m_localeLanguage(currentLocaleLanguage())
{
    // Fills in the services the caller left null. This has to come before the connections below,
    // which need valid senders. The model does not own these objects.
    if (!m_services.catalog)
        m_services.catalog = &TemplateCatalog::shared();
    if (!m_services.installer)
        m_services.installer = &TemplateInstaller::shared();
    if (!m_services.connection)
        m_services.connection = &TessaramindService::shared().connection();
    if (!m_services.settings)
        m_services.settings = &AppSettings::shared();
    // The lists are computed on request, so a change in a service needs no copying here: passing
    // the signal on is enough to have them read again.
    connect(m_services.catalog, &TemplateCatalog::templateCatalogChanged, this, &TemplateGalleryModel::changed);
    connect(m_services.installer, &TemplateInstaller::installedTemplatesChanged, this, &TemplateGalleryModel::changed);
    connect(m_services.connection, &PlatformConnection::userChanged, this, &TemplateGalleryModel::changed);
}

// ---- State ----

void TemplateGalleryModel::setSearchText(const QString& text)
{
    // As in the other state setters, an equal value emits nothing. A view that writes its fields
    // back while handling changed() therefore does not start an endless round.
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit changed();
}

void TemplateGalleryModel::setSelectedCategory(const QString& category)
{
    if (m_selectedCategory == category)
        return;
    m_selectedCategory = category;
    emit changed();
}

void TemplateGalleryModel::setSelectedOrigin(Origin origin)
{
    if (m_selectedOrigin == origin)
        return;
    m_selectedOrigin = origin;
    emit changed();
}

// Leaves the platform selection and its preview as they are, so both kinds can be selected at
// once. Code that shows one of them has to ask for the built-in row first.
void TemplateGalleryModel::setSelectedBundleID(const std::optional<QString>& id)
{
    if (m_selectedBundleID == id)
        return;
    m_selectedBundleID = id;
    emit changed();
}

void TemplateGalleryModel::setSelectedRemoteID(const std::optional<QString>& id)
{
    const bool remoteChanged = m_selectedRemoteID != id;
    // True when choosing a platform item has to displace a built-in row. Choosing the same item
    // again while a built-in row is selected still emits changed(), but loads no preview, since
    // the item has not changed. A null id leaves the built-in selection alone.
    const bool bundleCleared = id && m_selectedBundleID;
    if (!remoteChanged && !bundleCleared)
        return;
    m_selectedRemoteID = id;
    if (id)
        m_selectedBundleID.reset();
    emit changed();
    // For a null id this call drops the preview that was shown.
    if (remoteChanged)
        loadPreviewIfNeeded();
}

void TemplateGalleryModel::setShowAllLanguages(bool on)
{
    if (m_showAllLanguages == on)
        return;
    m_showAllLanguages = on;
    emit changed();
}

void TemplateGalleryModel::setLocaleLanguage(const QString& code)
{
    // An empty code becomes "en", so that the filter has a language to compare with. The
    // comparison is exact, so codes must be written as in the catalogue, in lower case.
    const QString language = code.isEmpty() ? QStringLiteral("en") : code;
    if (m_localeLanguage == language)
        return;
    m_localeLanguage = language;
    emit changed();
}

void TemplateGalleryModel::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit errorMessageChanged();
    emit changed();
}

void TemplateGalleryModel::setError(const QString& message)
{
    // There is no equality test here: the same failure twice is announced twice. The message is
    // stored before either signal, so listeners can read it at once.
    m_errorMessage = message;
    emit errorMessageChanged();
    emit changed();
}

// ---- Derived ----

QHash<QString, QString> TemplateGalleryModel::frontMatter(const BundleTemplate& row)
{
    const auto text = BundleTemplateCatalog::load(row);
    return text ? BundleTemplateCatalog::parseFrontMatter(*text) : QHash<QString, QString>{};
}

QString TemplateGalleryModel::titleOf(const BundleTemplate& row)
{
    // Falls back to the id when the file or its title is missing. An empty title cannot come
    // through, because parseFrontMatter() skips empty values.
    return frontMatter(row).value(QStringLiteral("title"), row.id);
}

bool TemplateGalleryModel::matchesQuery(const QString& a, const QString& b) const
{
    // The search text is stored as typed and trimmed only here, so "  funnel " finds "Marketing
    // Funnel". A blank search matches everything.
    const QString query = TextRules::trimmedWhitespaceAndNewlines(m_searchText);
    if (query.isEmpty())
        return true;
    return a.contains(query, Qt::CaseInsensitive) || b.contains(query, Qt::CaseInsensitive);
}

QList<BundleTemplate> TemplateGalleryModel::filteredBundle() const
{
    QList<BundleTemplate> rows;
    for (const BundleTemplate& row : BundleTemplateCatalog::templates()) {
        // The language test comes first because it needs no file. Rows that pass it have their
        // file read on every call, so call this function sparingly. The selected origin is not
        // looked at; that is left to the caller.
        if (!m_showAllLanguages && row.language != m_localeLanguage)
            continue;
        const auto fm = frontMatter(row);
        // A row without a category compares as an empty string and so does not show under a named
        // category.
        if (m_selectedCategory != u"all" && fm.value(QStringLiteral("category")) != m_selectedCategory)
            continue;
        if (!matchesQuery(fm.value(QStringLiteral("title"), row.id), fm.value(QStringLiteral("description"))))
            continue;
        rows.append(row);
    }
    return rows;
}

QList<RemoteTemplateCatalogItem> TemplateGalleryModel::remoteItems() const
{
    // The origin filter for platform items sits here, so filteredRemote() and
    // availableCategories() inherit it.
    if (m_selectedOrigin == Origin::bundle)
        return {};
    return m_services.catalog->templateCatalog();
}

QList<RemoteTemplateCatalogItem> TemplateGalleryModel::filteredRemote() const
{
    QList<RemoteTemplateCatalogItem> items;
    for (const RemoteTemplateCatalogItem& item : remoteItems()) {
        // An item without a category differs from any named one and is listed under "all" alone.
        // Unlike the built-in rows, platform items are not filtered by language.
        if (m_selectedCategory != u"all" && item.category != m_selectedCategory)
            continue;
        if (!matchesQuery(item.title, item.summary))
            continue;
        items.append(item);
    }
    return items;
}

QStringList TemplateGalleryModel::availableCategories() const
{
    QStringList categories;
    // Starts from the rows that pass the current filters, so the categories follow the search, the
    // language and the chosen category itself.
    for (const BundleTemplate& row : filteredBundle())
        categories.append(frontMatter(row).value(QStringLiteral("category")));
    for (const RemoteTemplateCatalogItem& item : filteredRemote())
        if (item.category)
            categories.append(*item.category);
    categories.removeDuplicates();
    // Sorts by character code, not by the rules of the locale: capitals come before small letters.
    std::sort(categories.begin(), categories.end());
    return categories;
}

std::optional<BundleTemplate> TemplateGalleryModel::selectedBundle() const
{
    if (!m_selectedBundleID)
        return std::nullopt;
    for (const BundleTemplate& row : filteredBundle())
        if (row.id == *m_selectedBundleID)
            return row;
    // A selection hidden by the filters stays selected.
    return BundleTemplateCatalog::byID(*m_selectedBundleID);
}

bool TemplateGalleryModel::searchMatchesNothing() const
{
    if (TextRules::trimmedWhitespaceAndNewlines(m_searchText).isEmpty())
        return false;
    // The built-in list must be left out by hand when only platform items are shown, whereas
    // filteredRemote() is already empty for the bundle origin. With the origin tessaramind, three
    // matching built-in rows and no matching platform item, the result is true.
    const bool bundleShown = m_selectedOrigin != Origin::tessaramind;
    return (!bundleShown || filteredBundle().isEmpty()) && filteredRemote().isEmpty();
}

std::optional<BundleTemplate> TemplateGalleryModel::previewedBundle() const
{
    return searchMatchesNothing() ? std::nullopt : selectedBundle();
}

std::optional<RemoteTemplateCatalogItem> TemplateGalleryModel::previewedRemote() const
{
    return searchMatchesNothing() ? std::nullopt : selectedRemote();
}

std::optional<RemoteTemplateCatalogItem> TemplateGalleryModel::selectedRemote() const
{
    if (!m_selectedRemoteID)
        return std::nullopt;
    // Looks through the whole catalogue, not the filtered list, so neither the filters nor the
    // origin hide the selected item. If the item is not in the catalogue, nothing is returned
    // although its id stays selected.
    for (const RemoteTemplateCatalogItem& item : m_services.catalog->templateCatalog())
        if (item.id == *m_selectedRemoteID)
            return item;
    return std::nullopt;
}

std::optional<InstalledTemplateArtifact> TemplateGalleryModel::installedArtifact(const QString& templateID) const
{
    for (const InstalledTemplateArtifact& artifact : m_services.installer->installedTemplates())
        if (artifact.templateID == templateID)
            return artifact;
    return std::nullopt;
}

std::optional<QString> TemplateGalleryModel::platformUserName() const
{
    // No user, no name and an empty name give the same answer, so callers have a single case to
    // test.
    const auto user = m_services.connection->user();
    if (!user || !user->username || user->username->isEmpty())
        return std::nullopt;
    return user->username;
}

QString TemplateGalleryModel::languageName(const QString& code)
{
    const QString lower = code.toLower();
    if (lower == u"de")
        return QStringLiteral("Deutsch");
    if (lower == u"en")
        return QStringLiteral("English");
    return code;
}

QString TemplateGalleryModel::localeFlag(const std::optional<QString>& code)
{
    // A flag is a pair of regional indicator symbols: D and E for "de", G and B for "en". The "en"
    // entry must stay, because it is also the fallback: "pt" or a missing code gets that flag.
    static const QHash<QString, QString> flags{
        {QStringLiteral("de"), QStringLiteral("\U0001F1E9\U0001F1EA")},
        {QStringLiteral("en"), QStringLiteral("\U0001F1EC\U0001F1E7")},
        {QStringLiteral("it"), QStringLiteral("\U0001F1EE\U0001F1F9")},
        {QStringLiteral("es"), QStringLiteral("\U0001F1EA\U0001F1F8")},
        {QStringLiteral("fr"), QStringLiteral("\U0001F1EB\U0001F1F7")},
        {QStringLiteral("ru"), QStringLiteral("\U0001F1F7\U0001F1FA")},
    };
    return flags.value(code ? code->toLower() : QString(), flags.value(QStringLiteral("en")));
}

QString TemplateGalleryModel::storageRoot(const AppSettings& settings)
{
    QString location = settings.templateDefaults().storageLocation;
    // Only the user's own home is expanded: "~/Templates" becomes the home path plus "/Templates",
    // while "~other/x" stays as written.
    if (location == u"~" || location.startsWith(QStringLiteral("~/")))
        location = QDir::homePath() + location.mid(1);
    return QDir::cleanPath(location);
}

// ---- Actions ----

void TemplateGalleryModel::appear()
{
    // Scans the same folder that install() writes to; both take it from storageRoot(), and
    // installedArtifact() relies on the result.
    m_services.installer->refreshInstalledTemplates(storageRoot(*m_services.settings));
    // Covers a platform item that was selected before the gallery appeared.
    loadPreviewIfNeeded();
    m_isLoadingCatalog = true;
    emit changed();
    Futures::then(m_services.catalog->fetchTemplateCatalog(std::nullopt, false), this,
                  [this](const PlatformResult<QList<RemoteTemplateCatalogItem>>& result) {
                      // Cleared before setError(), which emits changed(): listeners would
                      // otherwise still see the catalogue as loading.
                      m_isLoadingCatalog = false;
                      if (!result)
                          setError(result.error().message());
                      // Tested when the reply arrives, not when the request starts, so a choice
                      // made meanwhile is kept. It runs after a failure too, since the built-in
                      // rows do not depend on the platform.
                      if (!m_selectedBundleID && !m_selectedRemoteID) {
                          const QList<BundleTemplate> rows = filteredBundle();
                          // With a French locale no built-in row passes the language filter, so
                          // the fixed id is used; selectedBundle() still finds it through byID().
                          // The field is set directly because changed() follows anyway.
                          m_selectedBundleID =
                              rows.isEmpty() ? QStringLiteral("screenplay-starter") : rows.constFirst().id;
                      }
                      emit changed();
                  });
}

void TemplateGalleryModel::loadCatalog(bool forceRefresh)
{
    // Does the same as appear() but leaves the selection alone, so it can be called repeatedly.
    m_isLoadingCatalog = true;
    emit changed();
    Futures::then(m_services.catalog->fetchTemplateCatalog(std::nullopt, forceRefresh), this,
                  [this](const PlatformResult<QList<RemoteTemplateCatalogItem>>& result) {
                      m_isLoadingCatalog = false;
                      if (!result)
                          setError(result.error().message());
                      emit changed();
                  });
}

void TemplateGalleryModel::loadPreviewIfNeeded()
{
    // A newer selection supersedes the running load: its reply is dropped silently.
    const quint64 generation = ++m_previewGeneration;
    // The counter has already gone up here, so deselecting also invalidates a load that is still
    // running.
    if (!m_selectedRemoteID) {
        if (m_preview) {
            m_preview.reset();
            emit changed();
        }
        return;
    }
    // Copied, because the member may have changed by the time the reply comes.
    const QString id = *m_selectedRemoteID;
    Futures::then(m_services.catalog->fetchTemplatePreview(id, false), this,
                  [this, generation, id](const PlatformResult<RemoteTemplatePreview>& result) {
                      // Selecting A, then B, then A again gives the generations 1, 2 and 3. The
                      // first reply for A has the right id but carries 1, so the counter is what
                      // rejects it.
                      if (generation != m_previewGeneration || m_selectedRemoteID != id) {
                          qCDebug(lcTemplates) << "preview of" << id << "arrived after the selection moved on";
                          return;
                      }
                      if (result) {
                          m_preview = *result;
                          emit changed();
                          return;
                      }
                      // Cleared before setError() emits changed(), so the failure is not shown
                      // beside the preview of another item.
                      m_preview.reset();
                      setError(result.error().message());
                  });
}

void TemplateGalleryModel::useBundle(const BundleTemplate& row)
{
    // Callbacks are optional; calling an empty std::function would throw. The same test guards the
    // other two.
    if (m_callbacks.onUseBundle)
        m_callbacks.onUseBundle(row);
}

void TemplateGalleryModel::insertBundle(const BundleTemplate& row)
{
    if (m_callbacks.onInsertBundle)
        m_callbacks.onInsertBundle(row);
}

void TemplateGalleryModel::openInstalled(const QUrl& url)
{
    if (m_callbacks.onOpenInstalled)
        m_callbacks.onOpenInstalled(url);
}

void TemplateGalleryModel::install(const RemoteTemplateCatalogItem& item)
{
    // One installation at a time: a second request is ignored, not queued.
    if (m_isInstalling)
        return;
    m_isInstalling = true;
    emit changed();
    // The installer outlives the gallery: the installation ends, and its file opens,
    // also when the gallery has closed meanwhile.
    const QPointer<TemplateGalleryModel> self(this);
    // Copied out of the model, because the reply may come after the model and its members are
    // gone.
    const auto open = m_callbacks.onOpenInstalled;
    // The installer is the context here, where the other requests pass the model, so destroying
    // the model does not cancel the reply. The lambda must therefore not capture this.
    Futures::then(m_services.installer->installTemplate(item.id, storageRoot(*m_services.settings)),
                  m_services.installer, [self, open](const PlatformResult<InstalledTemplateArtifact>& result) {
                      if (self) {
                          // Reset on success and failure alike, before any error is announced, so
                          // that a new installation can be started at once.
                          self->m_isInstalling = false;
                          emit self->changed();
                      }
                      if (!result) {
                          qCWarning(lcTemplates) << "installing a template failed:" << result.error().message();
                          if (self)
                              self->setError(result.error().message());
                          return;
                      }
                      // Does not depend on self, so the file opens even when the model no longer
                      // exists.
                      if (open)
                          open(result->fileURL);
                  });
}
