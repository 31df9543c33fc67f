/*
 * Tests the template gallery's model, and the sheet that shows one, over a loopback HTTP server. A
 * Gallery scripts the server's replies, builds the catalogue and installer the model needs, and
 * records what its callbacks are told to use, insert or open. Replies have to be set before the
 * call that sends the request, such as appear(), show() or a platform selection; what comes back
 * is then awaited with QTRY checks. Sheets get the Gallery's callbacks and services but not its
 * model, so sheet tests drive sheet.model(). AppSettings is shared by the whole process, so a
 * changed storage folder is put back.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include "localhttpserver.h"
#include "platform/templatecatalog.h"
#include "platform/templateinstaller.h"
#include "platformtestkit.h"
#include "settings/appsettings.h"
#include "templates/bundletemplatecatalog.h"
#include "templates/templategallerymodel.h"
#include "templates/templategallerypreview.h"
#include "templates/templategalleryrowdelegate.h"
#include "templates/templategallerysheet.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "textshownwhole.h"
#include "testfiles.h"

namespace tst_templategallery {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kCatalog = "/scrivlet/v1/templates/catalog";
// Three items that differ in what they leave out: r1 has a category and a language, r2 has neither
// and carries a summary and an accented title, r3 has a category but no language and no
// description. The filter rows count on these gaps, and on this order.
const QByteArray kEntries = R"({"data":[
    {"id":"r1","title":"Sprint Retro","description":"Team retrospective","category":"Business","language":"en","installable":true},
    {"id":"r2","title":"Café Menu","summary":"Menu card","premium":true},
    {"id":"r3","title":"Podcast Notes","category":"Audio","unit":"Media"}]})";

QByteArray previewPath(const QByteArray& id)
{
    return "/scrivlet/v1/templates/" + id + "/preview";
}

// The title goes into the JSON unescaped, so it must hold no quote or backslash. It also serves as
// the heading of the Markdown.
QByteArray previewBody(const QString& title)
{
    const QByteArray t = title.toUtf8();
    return "{\"data\":{\"title\":\"" + t + "\",\"preview_markdown\":\"# " + t + "\"}}";
}

// The marker text sets a file that cannot be opened apart from one that is empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList idsOf(const QList<BundleTemplate>& rows)
{
    QStringList ids;
    for (const BundleTemplate& row : rows)
        ids << row.id;
    return ids;
}

QStringList idsOf(const QList<RemoteTemplateCatalogItem>& items)
{
    QStringList ids;
    for (const RemoteTemplateCatalogItem& item : items)
        ids << item.id;
    return ids;
}

// The expected ids, in table order; an empty language means the whole table. They come from the
// catalogue itself, so the data rows that use them need no change when a template is added.
QStringList bundleIDs(const QString& language)
{
    QStringList ids;
    for (const BundleTemplate& row : BundleTemplateCatalog::templates())
        if (language.isEmpty() || row.language == language)
            ids << row.id;
    return ids;
}

// A gallery over a loopback platform of the test's own.
struct Gallery : PlatformServerKit {
    std::unique_ptr<TemplateCatalog> catalog;
    // Built on the catalogue, so it is declared after it and destroyed before it.
    std::unique_ptr<TemplateInstaller> installer;
    QList<QUrl> opened;
    QStringList used;
    QStringList inserted;
    // Guarded, because a test may delete the model early; the pointer then reads null and the
    // destructor's delete does nothing.
    QPointer<TemplateGalleryModel> model;

    Gallery()
    {
        catalog = std::make_unique<TemplateCatalog>(*service);
        installer = std::make_unique<TemplateInstaller>(*service, *catalog);
        // The default reply; a test that wants another sets it for the same path before the load.
        server.setReply("GET", kCatalog, LocalHttpServer::Reply::json(200, kEntries));
        model = new TemplateGalleryModel(callbacks(), services());
        // Fixed, so that the machine's locale does not decide which rows are listed.
        model->setLocaleLanguage(u"en"_s);
    }
    // The destructor's body runs before the members go, so the model is deleted while the
    // catalogue and installer it points to still exist.
    ~Gallery() override { delete model.data(); }

    // The callbacks capture the Gallery, not the model, so they still record after the model is
    // gone. The Gallery must therefore outlive whatever holds them, as it does when declared
    // before the sheet.
    TemplateGalleryModel::Callbacks callbacks()
    {
        TemplateGalleryModel::Callbacks c;
        c.onUseBundle = [this](const BundleTemplate& row) { used << row.id; };
        c.onInsertBundle = [this](const BundleTemplate& row) { inserted << row.id; };
        c.onOpenInstalled = [this](const QUrl& url) { opened << url; };
        return c;
    }
    TemplateGalleryModel::Services services()
    {
        TemplateGalleryModel::Services s;
        s.catalog = catalog.get();
        s.installer = installer.get();
        s.connection = &connection;
        s.settings = &AppSettings::shared();
        return s;
    }
    // Shows the gallery: the catalogue loads and the default selection is made.
    void appear()
    {
        model->appear();
        QTRY_VERIFY(!model->isLoadingCatalog());
    }
};

// Whether the picker gives the text of its choice its whole width: the room the style
// lays the text out in (its edit field, less the pixel it keeps at either end) holds
// the text, and the picker is not clipped by what holds it.
bool pickerShowsItsChoiceWhole(const QComboBox& picker)
{
    // initFrom() covers the state common to widgets, not the combo box's own fields, so the
    // current text is set by hand.
    QStyleOptionComboBox option;
    option.initFrom(&picker);
    option.rect = picker.rect();
    option.currentText = picker.currentText();
    const QRect field =
        picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker);
    const qreal text = QFontMetricsF(picker.font()).horizontalAdvance(picker.currentText());
    // Two pixels come off for the ends: a field 100 px wide holds text up to 98 px. A hidden
    // picker has an empty visible region, so it fails here.
    return field.width() - 2 >= text && picker.visibleRegion().boundingRect().width() >= picker.width();
}

} // namespace

// The template gallery against a local platform: the filters, the selection and its
// fallback, the catalogue and preview loads, and installation.
class TestTemplateGallery : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_storage;

private slots:
    void initTestCase()
    {
        // Comes before the first AppSettings::shared(), so that the settings are looked up in the
        // temporary folders.
        TestEnvironment::isolate();
        TemplateDefaults defaults = AppSettings::shared().templateDefaults();
        // This folder is not created here; the install test makes it before it puts a file in.
        defaults.storageLocation = m_storage.path() + u"/Templates"_s;
        AppSettings::shared().setTemplateDefaults(defaults);
    }

    // Each row gives the filters and the ids expected in both lists. Language applies to built-in
    // rows alone; search and category apply to both lists.
    void filters_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QStringList>("bundle");
        QTest::addColumn<QStringList>("remote");

        const QStringList allRemote{u"r1"_s, u"r2"_s, u"r3"_s};
        QTest::newRow("english") << "en" << false << ""
                                 << "all"
                                 << "all" << bundleIDs(u"en"_s) << allRemote;
        QTest::newRow("german") << "de" << false << ""
                                << "all"
                                << "all" << bundleIDs(u"de"_s) << allRemote;
        // Platform items are never filtered by language.
        QTest::newRow("french: no built-in rows") << "fr" << false << ""
                                                  << "all"
                                                  << "all" << QStringList{} << allRemote;
        QTest::newRow("all languages") << "fr" << true << ""
                                       << "all"
                                       << "all" << bundleIDs({}) << allRemote;
        QTest::newRow("blank query filters nothing") << "en" << false << "  \n "
                                                     << "all"
                                                     << "all" << bundleIDs(u"en"_s) << allRemote;
        QTest::newRow("letter case ignored") << "en" << false << "RECIPE"
                                             << "all"
                                             << "all" << QStringList{u"recipe-starter"_s} << QStringList{};
        // Case is folded but accents are not: cafe misses r2's title, café finds it in the next
        // row.
        QTest::newRow("accents count") << "en" << false << "cafe"
                                       << "all"
                                       << "all" << QStringList{} << QStringList{};
        QTest::newRow("accented query") << "en" << false << "café"
                                        << "all"
                                        << "all" << QStringList{} << QStringList{u"r2"_s};
        QTest::newRow("description and summary") << "en" << false << "retrospective"
                                                 << "all"
                                                 << "all" << QStringList{} << QStringList{u"r1"_s};
        QTest::newRow("german description") << "de" << false << "Zutaten"
                                            << "all"
                                            << "all" << QStringList{u"recipe-starter-de"_s} << QStringList{};
        QTest::newRow("category drops items without one")
            << "en" << false << ""
            << "Business"
            << "all" << QStringList{u"business-model-canvas"_s} << QStringList{u"r1"_s};
        QTest::newRow("built-in origin") << "en" << false << ""
                                         << "all"
                                         << "bundle" << bundleIDs(u"en"_s) << QStringList{};
        // The origins do not mirror each other. The built-in origin empties the platform list, as
        // the row above expects, while the platform origin leaves filteredBundle() filtered by
        // language and category as before.
        QTest::newRow("platform origin keeps the built-in filter")
            << "en" << false << ""
            << "Audio"
            << "tessaramind" << QStringList{u"podcast-episode"_s} << QStringList{u"r3"_s};
    }
    void filters()
    {
        QFETCH(QString, language);
        QFETCH(bool, showAll);
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QString, origin);
        QFETCH(QStringList, bundle);
        QFETCH(QStringList, remote);
        Gallery g;
        g.appear();
        // The filters are set after the catalogue has loaded, so both lists have to follow them at
        // once.
        g.model->setLocaleLanguage(language);
        g.model->setShowAllLanguages(showAll);
        g.model->setSearchText(search);
        g.model->setSelectedCategory(category);
        g.model->setSelectedOrigin(*TemplateGalleryModel::originFromRaw(origin));
        QCOMPARE(idsOf(g.model->filteredBundle()), bundle);
        QCOMPARE(idsOf(g.model->filteredRemote()), remote);
    }

    void categories()
    {
        Gallery g;
        g.appear();
        const QStringList all = g.model->availableCategories();
        QVERIFY(all.contains(u"Cooking"_s));
        QVERIFY(all.contains(u"Business"_s));
        QVERIFY(std::is_sorted(all.begin(), all.end()));
        // Audio comes from a built-in row, podcast-episode, and from r3, and is listed once.
        QCOMPARE(all.count(u"Audio"_s), 1);
        g.model->setSelectedCategory(u"Business"_s);
        QCOMPARE(g.model->availableCategories(), QStringList{u"Business"_s});
        // While a category is chosen, the list holds just that one, so the filter goes back to all
        // before the origin is tried.
        g.model->setSelectedCategory(u"all"_s);
        g.model->setSelectedOrigin(TemplateGalleryModel::Origin::bundle);
        // Built-in categories only.
        QVERIFY(!g.model->availableCategories().isEmpty());
        QCOMPARE(g.model->filteredRemote().size(), 0);
        // Raw values are matched with their case: all is known, All is not.
        QVERIFY(!TemplateGalleryModel::originFromRaw(u"All"_s));
    }

    void defaultSelection_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("selected");
        QTest::newRow("german") << "de"
                                << "screenplay-starter-de";
        QTest::newRow("english") << "en"
                                 << "screenplay-starter";
        QTest::newRow("french: from the whole table") << "fr"
                                                      << "screenplay-starter";
    }
    void defaultSelection()
    {
        QFETCH(QString, language);
        QFETCH(QString, selected);
        Gallery g;
        // Set before appear(), which makes the default selection from the language it finds.
        g.model->setLocaleLanguage(language);
        g.appear();
        QCOMPARE(g.model->selectedBundleID(), selected);
        QVERIFY(g.model->selectedBundle());
        QCOMPARE(g.model->selectedBundle()->id, selected);
    }

    void selectionSurvivesFiltersAndGivesWayToPlatformItems()
    {
        Gallery g;
        g.server.setReply("GET", previewPath("r1"), LocalHttpServer::Reply::json(200, previewBody(u"Retro"_s)));
        g.appear();
        g.model->setSelectedBundleID(u"recipe-starter"_s);
        g.model->setSearchText(u"canvas"_s);
        // The search hides this row from the list, but the selection is not cut down to what is
        // listed.
        QCOMPARE(g.model->selectedBundle()->id, u"recipe-starter"_s);
        // Another row matches: the selection hidden by the search is still previewed.
        QVERIFY(!g.model->searchMatchesNothing());
        QCOMPARE(g.model->previewedBundle()->id, u"recipe-starter"_s);

        g.model->setSelectedRemoteID(u"r1"_s);
        // Selecting a platform item clears the built-in selection, so the preview has one source.
        QVERIFY(!g.model->selectedBundleID());
        QCOMPARE(g.model->selectedRemote()->title, u"Sprint Retro"_s);
        QTRY_VERIFY(g.model->preview());
        QCOMPARE(g.model->preview()->title, u"Retro"_s);

        // Clearing the platform selection clears the preview without a request.
        const qsizetype before = g.server.requests().size();
        g.model->setSelectedRemoteID(std::nullopt);
        QVERIFY(!g.model->preview());
        QCOMPARE(g.server.requests().size(), before);
    }

    void catalogueErrorShowsThePlatformsMessage()
    {
        Gallery g;
        // Replaces the constructor's catalogue reply and so has to stand before appear(). The
        // message in the JSON is what the user is shown, not the status code.
        g.server.setReply("GET", kCatalog, LocalHttpServer::Reply::json(403, R"({"message":"Templates need a plan"})"));
        QSignalSpy errors(g.model, &TemplateGalleryModel::errorMessageChanged);
        g.appear();
        QCOMPARE(g.model->errorMessage(), u"Templates need a plan"_s);
        QVERIFY(!g.model->isLoadingCatalog());
        QCOMPARE(errors.size(), 1);
        // The built-in selection is made all the same.
        QCOMPARE(g.model->selectedBundleID(), u"screenplay-starter"_s);
        g.model->clearErrorMessage();
        QVERIFY(!g.model->errorMessage());
    }

    // A preview that arrives after the selection moved on never replaces the newer one,
    // and a failure of a superseded request raises no alert.
    void latePreviewsAreDropped()
    {
        Gallery g;
        auto slow = LocalHttpServer::Reply::json(200, previewBody(u"Late Retro"_s));
        // Longer than the reply for r2 takes, so the answers arrive in the opposite order of the
        // selections.
        slow.delayMs = 400;
        auto slowFailure = LocalHttpServer::Reply::make(500);
        slowFailure.delayMs = 400;
        g.server.setReply("GET", previewPath("r1"), slow);
        g.server.setReply("GET", previewPath("r2"), LocalHttpServer::Reply::json(200, previewBody(u"Menu"_s)));
        g.server.setReply("GET", previewPath("r3"), slowFailure);
        g.appear();

        g.model->setSelectedRemoteID(u"r1"_s);
        g.model->setSelectedRemoteID(u"r2"_s);
        QTRY_VERIFY(g.model->preview());
        QCOMPARE(g.model->preview()->title, u"Menu"_s);
        // 700 ms outlasts the 400 ms delay, so the reply for r1 has had time to arrive when the
        // title is checked again.
        QTest::qWait(700);
        QCOMPARE(g.model->preview()->title, u"Menu"_s);
        QCOMPARE(g.model->selectedRemoteID(), u"r2"_s);

        // The same with a failure: the 500 for r3 arrives after its selection is cleared and must
        // change nothing.
        g.model->setSelectedRemoteID(u"r3"_s);
        g.model->setSelectedRemoteID(std::nullopt);
        QTest::qWait(700);
        QVERIFY(!g.model->preview());
        QVERIFY(!g.model->errorMessage());
        // Shows that r1 was really asked for; without the request there would have been no late
        // reply to drop.
        QCOMPARE(g.server.requests("GET", previewPath("r1")).size(), 1);
    }

    // The counterpart of the dropped failure: r1 is still selected when its 404 arrives, so the
    // message is shown.
    void currentPreviewFailureIsShown()
    {
        Gallery g;
        g.server.setReply("GET", previewPath("r1"), LocalHttpServer::Reply::make(404));
        g.appear();
        g.model->setSelectedRemoteID(u"r1"_s);
        QTRY_VERIFY(g.model->errorMessage());
        QVERIFY(!g.model->preview());
    }

    // An installation runs to its end and opens the file also when the gallery has
    // closed meanwhile; an existing file of the same name is never replaced.
    void installWritesAndOpensAfterTheGalleryClosed()
    {
        Gallery g;
        const QString folder = TemplateGalleryModel::storageRoot(AppSettings::shared());
        QVERIFY(QDir().mkpath(folder));
        // This is the name an item titled Sprint Retro would get, so the installation has to find
        // another.
        QVERIFY(TestFiles::writeFile(folder + u"/Sprint_Retro_TMPLT.md"_s, "mine"));
        auto ack = LocalHttpServer::Reply::json(201, R"({"data":{"installed":true}})");
        // The delay keeps the installation under way while the model is deleted below.
        ack.delayMs = 200;
        // An installation takes two requests: the POST acknowledges it, and the GET fetches the
        // content that is written to the file.
        g.server.setReply("POST", "/scrivlet/v1/templates/r1/install", ack);
        g.server.setReply(
            "GET", "/scrivlet/v1/templates/r1",
            LocalHttpServer::Reply::json(200, "{\"data\":{\"title\":\"Sprint Retro\",\"content\":\"# Retro\\n\"}}"));
        g.appear();
        g.model->install(g.model->filteredRemote().constFirst());
        QVERIFY(g.model->isInstalling());
        // The installer and the callbacks belong to the Gallery and live on, so the opened file
        // can still be recorded.
        delete g.model.data(); // the gallery closes
        QTRY_COMPARE(g.opened.size(), 1);
        const QString written = g.opened.constFirst().toLocalFile();
        QCOMPARE(QFileInfo(written).absolutePath(), folder);
        // The backslash and n in the reply are a JSON escape, which arrives in the file as one
        // line break.
        QCOMPARE(readAll(written), QByteArray("# Retro\n"));
        QCOMPARE(readAll(folder + u"/Sprint_Retro_TMPLT.md"_s), QByteArray("mine"));
    }

    void failedInstallShowsTheMessageAndEnablesInstallAgain()
    {
        Gallery g;
        g.server.setReply("POST", "/scrivlet/v1/templates/r1/install", LocalHttpServer::Reply::make(404));
        g.appear();
        g.model->install(g.model->filteredRemote().constFirst());
        QTRY_VERIFY(!g.model->isInstalling());
        QVERIFY(g.model->errorMessage());
        QVERIFY(g.opened.isEmpty());
    }

    void storageRootExpandsTheHomeFolder()
    {
        AppSettings& settings = AppSettings::shared();
        // Kept to be put back at the end, as the settings are shared with the tests that follow.
        const TemplateDefaults saved = settings.templateDefaults();
        TemplateDefaults defaults = saved;
        defaults.storageLocation = u"~/Documents/Quillmere/Templates"_s;
        settings.setTemplateDefaults(defaults);
        // A leading ~ becomes the home folder; an absolute path such as /srv/templates is returned
        // as it is.
        QCOMPARE(TemplateGalleryModel::storageRoot(settings), QDir::homePath() + u"/Documents/Quillmere/Templates"_s);
        defaults.storageLocation = u"/srv/templates"_s;
        settings.setTemplateDefaults(defaults);
        QCOMPARE(TemplateGalleryModel::storageRoot(settings), u"/srv/templates"_s);
        settings.setTemplateDefaults(saved);
    }

    void flagsAndLanguageNames()
    {
        // A flag is two regional indicator letters, here D and E. The code is matched as a whole,
        // ignoring case: de-AT is not taken as de, and it gets the fallback G and B, as pt and no
        // language do.
        QCOMPARE(TemplateGalleryModel::localeFlag(u"DE"_s), u"\U0001F1E9\U0001F1EA"_s);
        QCOMPARE(TemplateGalleryModel::localeFlag(u"de-AT"_s), u"\U0001F1EC\U0001F1E7"_s);
        QCOMPARE(TemplateGalleryModel::localeFlag(u"pt"_s), u"\U0001F1EC\U0001F1E7"_s);
        QCOMPARE(TemplateGalleryModel::localeFlag(std::nullopt), u"\U0001F1EC\U0001F1E7"_s);
        QCOMPARE(TemplateGalleryModel::languageName(u"de"_s), u"Deutsch"_s);
        QCOMPARE(TemplateGalleryModel::languageName(u"EN"_s), u"English"_s);
        QCOMPARE(TemplateGalleryModel::languageName(u"Fr"_s), u"Fr"_s);
    }

    void headerTextsWhole_data()
    {
        QTest::addColumn<AppLanguage>("language");
        // The system entry is left out, since the language it stands for depends on the machine.
        for (const AppLanguage language : allCases<AppLanguage>())
            if (language != AppLanguage::system)
                QTest::newRow(qPrintable(rawValue(language))) << language;
    }

    // At the sheet's size, in every language: the section headings are whole and at the
    // text's full size (smaller, the accents of "INTÉGRÉS" shrank away), and the search
    // field's hint is whole.
    void headerTextsWhole()
    {
        QFETCH(AppLanguage, language);
        // Chosen before the sheet is built, so its texts are made in this language from the start.
        const InterfaceLanguage chosen(language);
        Gallery g;
        TemplateGallerySheet sheet(g.callbacks(), [] {}, g.services());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QList<QLabel*> headings = sheet.findChildren<QLabel*>(u"sectionHeading"_s);
        // Without this count the loop below would pass if no heading were found.
        QCOMPARE(headings.size(), 2);
        for (const QLabel* heading : headings) {
            QVERIFY2(textShownWhole(*heading), qPrintable(heading->text()));
            QVERIFY(heading->font().pointSizeF() >= sheet.font().pointSizeF());
        }
        QLineEdit* search = sheet.searchField();
        // The hint needs 24 px on top of its own width: a hint of 200 px asks for a field of at
        // least 224.
        QVERIFY2(search->width() >= search->fontMetrics().horizontalAdvance(search->placeholderText()) + 24,
                 qPrintable(search->placeholderText()));
    }

    void textsFollowALanguageSwitch_data() { headerTextsWhole_data(); }

    // An open gallery reads in the newly chosen language at once, its headings, rows and
    // preview, and keeps its selection.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        // A start language other than the target, so that a switch really happens: Russian before
        // German, German before the others.
        const InterfaceLanguage before(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        Gallery g;
        TemplateGallerySheet sheet(g.callbacks(), [] {}, g.services());
        // The language of the listed templates is kept apart from the interface language, so the
        // rows stay the same through the switch.
        sheet.model().setLocaleLanguage(u"en"_s);
        sheet.show();
        QTRY_VERIFY(!sheet.model().isLoadingCatalog());
        sheet.bundleList()->setCurrentRow(2);
        const std::optional<QString> selected = sheet.model().selectedBundleID();
        QVERIFY(selected);

        L10n::setOverrideLanguage(language);
        // The expected texts are read from the language's own table, so a heading left in the old
        // language fails.
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        QStringList headings;
        for (const QLabel* heading : sheet.findChildren<QLabel*>(u"sectionHeading"_s))
            headings << heading->text();
        QCOMPARE(headings, (QStringList{table.value(u"views.templategallerysheet.section_bundle"_s),
                                        table.value(u"views.templategallerysheet.section_tessaramind"_s)}));
        QCOMPARE(sheet.searchField()->placeholderText(), table.value(u"views.templategallerysheet.search"_s));
        QCOMPARE(sheet.languageSwitch()->text(), table.value(u"templates.show_all_languages"_s));
        QCOMPARE(sheet.bundleList()->item(0)->data(TemplateGalleryRowDelegate::badgeTextRole).toString(),
                 table.value(u"templates.badge_bundle"_s));
        QCOMPARE(sheet.model().selectedBundleID(), selected);
        QCOMPARE(sheet.bundleList()->currentRow(), 2);
        auto* use = sheet.previewPane()->findChild<QPushButton*>(u"useButton"_s);
        QTRY_VERIFY(use && use->isVisibleTo(&sheet));
        QCOMPARE(use->text(), table.value(u"views.templategallerysheet.use_template"_s));
        // The pickers show their choice whole at the sheet's size, as a sheet opened in
        // this language does.
        QCOMPARE(sheet.categoryPicker()->currentText(), table.value(u"views.templategallerysheet.all_categories"_s));
        // The pickers may take their new width in a later layout pass, so this is retried.
        QTRY_VERIFY2(pickerShowsItsChoiceWhole(*sheet.categoryPicker()), qPrintable(sheet.categoryPicker()->currentText()));
        QTRY_VERIFY2(pickerShowsItsChoiceWhole(*sheet.originPicker()), qPrintable(sheet.originPicker()->currentText()));
    }

    void searchWithNoMatchesClearsThePreview_data()
    {
        QTest::addColumn<QString>("selected"); // "bundle:<id>" or "remote:<id>"
        QTest::addColumn<QString>("origin");
        QTest::newRow("built-in row") << u"bundle:business-model-canvas"_s << u"all"_s;
        QTest::newRow("built-in row, built-in list only") << u"bundle:business-model-canvas"_s << u"bundle"_s;
        QTest::newRow("platform item") << u"remote:r1"_s << u"all"_s;
        QTest::newRow("platform item, platform list only") << u"remote:r1"_s << u"tessaramind"_s;
    }

    // A search that no listed row matches leaves no preview behind and nothing to use;
    // the selection comes back with its preview once the search is cleared.
    void searchWithNoMatchesClearsThePreview()
    {
        QFETCH(QString, selected);
        QFETCH(QString, origin);
        Gallery g;
        g.server.setReply("GET", previewPath("r1"), LocalHttpServer::Reply::json(200, previewBody(u"Retro"_s)));
        TemplateGallerySheet sheet(g.callbacks(), [] {}, g.services());
        sheet.model().setLocaleLanguage(u"en"_s);
        sheet.show();
        QTRY_VERIFY(!sheet.model().isLoadingCatalog());
        QTRY_COMPARE(sheet.remoteList()->count(), 3);
        sheet.originPicker()->setCurrentIndex(sheet.originPicker()->findData(origin));
        const bool remote = selected.startsWith(u"remote:"_s);
        // Both prefixes, bundle: and remote:, are seven characters long, so sliced(7) leaves the
        // id.
        if (remote)
            sheet.model().setSelectedRemoteID(selected.sliced(7));
        else
            sheet.model().setSelectedBundleID(selected.sliced(7));
        QTRY_COMPARE(sheet.previewPane()->shownKind(), selected);
        // True when the pane has a button the user could press: one that is both shown in the
        // sheet and enabled.
        const auto usable = [&] {
            for (QPushButton* button : sheet.previewPane()->findChildren<QPushButton*>())
                if (button->isVisibleTo(&sheet) && button->isEnabled())
                    return true;
            return false;
        };
        // Checked first, so that the later lack of a usable button is the work of the search.
        QTRY_VERIFY(usable());

        // The checks right after this do not wait: the lists and the pane have to follow the
        // typing at once.
        QTest::keyClicks(sheet.searchField(), u"zqxj"_s);
        QCOMPARE(sheet.bundleList()->count(), 0);
        QCOMPARE(sheet.remoteList()->count(), 0);
        QVERIFY(sheet.model().searchMatchesNothing());
        QCOMPARE(sheet.previewPane()->shownKind(), u"placeholder"_s);
        QVERIFY(!usable());
        // What the empty preview says is whole.
        auto* hint = sheet.previewPane()->findChild<QLabel*>(u"placeholderHint"_s);
        QVERIFY(hint);
        QTRY_VERIFY2(hint->isVisible() && textShownWhole(*hint), qPrintable(hint->text()));
        // The previewed rows are gone while the selection itself is kept, which is what brings the
        // preview back below.
        QVERIFY(!sheet.model().previewedBundle() && !sheet.model().previewedRemote());
        // Return in the search field uses nothing either.
        QTest::keyClick(sheet.searchField(), Qt::Key_Return);
        QVERIFY(g.used.isEmpty() && g.opened.isEmpty());

        // One letter less still matches nothing; all of it removed brings the preview back.
        QTest::keyClick(sheet.searchField(), Qt::Key_Backspace);
        QCOMPARE(sheet.previewPane()->shownKind(), u"placeholder"_s);
        // Four letters were typed and one has been removed, so three more empty the field.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(sheet.searchField(), Qt::Key_Backspace);
        QTRY_COMPARE(sheet.previewPane()->shownKind(), selected);
        QTRY_VERIFY(usable());
    }

    // The sheet over the same model: both lists, the search field and the language
    // switch, the preview that follows the selection, and the error alert.
    void sheetShowsBothSections()
    {
        Gallery g;
        g.server.setReply("GET", previewPath("r2"), LocalHttpServer::Reply::json(200, previewBody(u"Menu"_s)));
        int done = 0;
        TemplateGallerySheet sheet(
            g.callbacks(), [&done] { ++done; }, g.services());
        sheet.model().setLocaleLanguage(u"en"_s);
        sheet.show();
        QTRY_VERIFY(!sheet.model().isLoadingCatalog());
        QCOMPARE(sheet.size(), QSize(900, 580));
        // The English half of the 26 rows; the German half joins when the switch is turned on
        // below.
        QCOMPARE(sheet.bundleList()->count(), 13);
        QTRY_COMPARE(sheet.remoteList()->count(), 3);
        QCOMPARE(sheet.previewPane()->shownKind(), u"bundle:screenplay-starter"_s);

        QTest::keyClicks(sheet.searchField(), u"recipe"_s);
        QCOMPARE(sheet.bundleList()->count(), 1);
        QCOMPARE(sheet.remoteList()->count(), 0);
        sheet.searchField()->clear();
        sheet.languageSwitch()->setChecked(true);
        QCOMPARE(sheet.bundleList()->count(), 26);

        sheet.remoteList()->setCurrentRow(1);
        QCOMPARE(sheet.model().selectedRemoteID(), u"r2"_s);
        QVERIFY(!sheet.model().selectedBundleID());
        QTRY_COMPARE(sheet.previewPane()->shownKind(), u"remote:r2"_s);

        sheet.bundleList()->setCurrentRow(2);
        QCOMPARE(sheet.previewPane()->shownKind(), u"bundle:recipe-starter"_s);
        // The platform row still current brings its preview back when clicked.
        QListWidget* remote = sheet.remoteList();
        // Row 1 is still the current row, so the click changes no current row and has to be
        // handled as a click. visualItemRect() is in viewport coordinates, hence the viewport as
        // the target.
        QTest::mouseClick(remote->viewport(), Qt::LeftButton, {}, remote->visualItemRect(remote->item(1)).center());
        QCOMPARE(sheet.previewPane()->shownKind(), u"remote:r2"_s);
        sheet.bundleList()->setCurrentRow(2);
        QCOMPARE(sheet.previewPane()->shownKind(), u"bundle:recipe-starter"_s);
        auto* use = sheet.previewPane()->findChild<QPushButton*>(u"useButton"_s);
        auto* insert = sheet.previewPane()->findChild<QPushButton*>(u"insertButton"_s);
        QVERIFY(use && insert);
        // Each button reaches its own callback once, with the row shown in the pane.
        use->click();
        insert->click();
        QCOMPARE(g.used, QStringList{u"recipe-starter"_s});
        QCOMPARE(g.inserted, QStringList{u"recipe-starter"_s});

        QSignalSpy shown(&sheet, &TemplateGallerySheet::errorShown);
        g.server.setReply("GET", kCatalog, LocalHttpServer::Reply::make(500));
        sheet.refreshButton()->click();
        // The button is off while the reload runs, which keeps a second one from starting there,
        // and comes back after the failure.
        QVERIFY(!sheet.refreshButton()->isEnabled());
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY(sheet.refreshButton()->isEnabled());
        // The catalogue held before stays listed.
        QCOMPARE(sheet.remoteList()->count(), 3);
    }
};

QUILLMERE_TEST_MAIN(TestTemplateGallery)
} // namespace tst_templategallery
#include "tst_templategallery.moc"
