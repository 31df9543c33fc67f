/*
 * Drives a real skill browser window against a local HTTP server and checks what a user would find
 * in its widgets. Each test builds its own fixture, sets the server's replies, opens the sheet,
 * waits until the catalogue has arrived, and then reads rows, detail and alert by object name. The
 * catalogue and the store of installed skills belong to the fixture and not to the sheet, so a
 * test can change the store behind an open sheet or close the sheet during an install. Replies and
 * language have to be set before the sheet opens, because opening it starts the load. Filtering
 * and the flow layout's arithmetic are tested as plain functions, without a window.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "automation/skills/flowlayout.h"
#include "automationtesting.h"
#include "automation/skills/skillbrowsersheet.h"
#include "automation/skills/skillrunner.h"
#include "localhttpserver.h"
#include "platform/skillcatalog.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "textshownwhole.h"

namespace tst_skillbrowsersheet {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kSkills = "/scrivlet/v1/skills";

// The id goes into the path as it is, without encoding, so this suits plain ids such as "s2". The
// test with a path as id matches requests by their ending instead.
QByteArray manifestPath(const QByteArray& id)
{
    return kSkills + '/' + id + "/manifest";
}

// The three entries differ on purpose. s1 has a full manifest with one required and one optional
// input and an empty output list, s2 has five tags and no manifest, and s3 has no description and
// a manifest that gives only its type. The word "pdf" stands in a title, a description and a tag,
// one in each entry. Changing a text here can change which searches match.
const QByteArray kCatalogue = R"({"total": 3, "skills": [
  {"id": "s1", "slug": "pdf-export", "title": "PDF Export", "description": "Makes a file", "tags": ["export"],
   "version": 2, "runner_version": "1.1", "author": "someone",
   "manifest": {"type": "tool", "inputs": [{"name": "path", "type": "string", "required": true},
                                         {"name": "title", "type": "string", "required": false}],
                "outputs": [], "permissions": ["file_write", "shell"]}},
  {"id": "s2", "slug": "summary", "title": "Summary", "description": "Sums up a pdf",
   "tags": ["a", "b", "c", "d", "e"], "version": 1, "runner_version": "1"},
  {"id": "s3", "slug": "tags", "title": "Tagger", "tags": ["write", "meta", "notes", "PDFs"],
   "version": 5, "runner_version": "2", "manifest": {"type": "chain"}}
]})";

// The id is pasted into the JSON unescaped, so it must hold no quote or backslash. Asking for "s9"
// while the catalogue offers "s1" gives a readable manifest that belongs to another skill.
QByteArray manifestOf(const QByteArray& id)
{
    // The first piece a QByteArray: moc reads a raw string that ends in a quote up to the
    // next one, and would lose this file's namespace.
    return QByteArray(R"({"format_version": "1", "skill": {"id": ")") + id
        + R"(", "slug": "x", "title": "X", "version": 1}, "manifest": {"type": "prompt", "prompt_template": "P"}})";
}

// Members are destroyed in reverse order: the sheet goes first, then the runner and the catalogue
// it was built from, then the folder that holds the installed files. Keep the sheet declared last.
struct Fixture : PlatformServerKit {
    QTemporaryDir folder;
    std::unique_ptr<SkillCatalog> catalog;
    std::unique_ptr<SkillRunner> runner;
    std::unique_ptr<SkillBrowserSheet> sheet;

    // The connection state is set before the catalogue is made and before a sheet can start
    // loading. With false, the load fails without a request reaching the server.
    explicit Fixture(bool connected = true)
    {
        connection.setConnectionState(connected ? PlatformConnectionState::connected()
                                                : PlatformConnectionState::disconnected());
        catalog = std::make_unique<SkillCatalog>(*service);
        runner = std::make_unique<SkillRunner>(folder.path() + u"/Skills"_s);
        // This is the standing reply for the list. A test that needs another catalogue sets its
        // own after constructing the fixture and before calling open().
        server.setReply("GET", kSkills, LocalHttpServer::Reply::json(200, kCatalogue));
    }

    // The fixture keeps ownership of the returned sheet. The helpers below dereference the sheet,
    // so this must run before them.
    SkillBrowserSheet* open()
    {
        sheet = std::make_unique<SkillBrowserSheet>(*catalog, *runner);
        sheet->show();
        return sheet.get();
    }
    // A failed load and an empty catalogue both leave this false, so waiting on it would time out.
    // A test that expects a failure waits for the error message instead.
    bool loaded() const { return sheet && !sheet->isLoading() && !sheet->remoteSkills().isEmpty(); }
    // Serves the skill's manifest only after a delay, so an install stays in progress for a while.
    void serveManifestSlowly(const QByteArray& id, int delayMs)
    {
        auto reply = LocalHttpServer::Reply::json(200, manifestOf(id));
        reply.delayMs = delayMs;
        server.setReply("GET", manifestPath(id), reply);
    }

    // The search goes through all descendants and gives null when no object has both the name and
    // the type T.
    template <class T>
    T* child(const QString& name) const
    {
        return sheet->findChild<T*>(name);
    }
    // A stacked widget is the parent of its pages, so the stack is reached through the list, which
    // is one of them.
    QStackedWidget* listStack() const
    {
        return qobject_cast<QStackedWidget*>(child<QListWidget>(u"skillList"_s)->parentWidget());
    }
    // The page's object name tells the states apart: "skillListLoading" during the load,
    // "skillList" once there are skills, even if a search hides them all, and "skillListEmpty"
    // after a failed load.
    QString listPage() const { return listStack()->currentWidget()->objectName(); }
    QStringList rowIds() const
    {
        QStringList ids;
        auto* list = child<QListWidget>(u"skillList"_s);
        for (int i = 0; i < list->count(); ++i)
            ids << list->item(i)->data(Qt::UserRole).toString();
        return ids;
    }
    // The row widget the list shows now (rows of earlier builds may still await deletion).
    QWidget* row(const QString& id) const
    {
        // Null comes back for a skill that the search has filtered out, so callers ask only for
        // ids they know to be listed.
        auto* list = child<QListWidget>(u"skillList"_s);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == id)
                return list->itemWidget(list->item(i));
        return nullptr;
    }
    // Null means that no detail is on show, either because nothing is selected or because the
    // selected skill is filtered out. Visibility is asked relative to the sheet, so the answer
    // does not depend on the window itself being on screen. Tests call this again after each
    // change instead of keeping the pointer, since the detail may have been rebuilt.
    QWidget* detail() const
    {
        auto* scroll = child<QScrollArea>(u"skillDetailScroll"_s);
        QWidget* d = scroll->widget();
        return d && scroll->isVisibleTo(sheet.get()) ? d : nullptr;
    }
    QMessageBox* alert() const { return child<QMessageBox>(u"skillBrowserAlert"_s); }
};

// Gives the text in the language in force at the time of the call, so expected and shown text
// agree only if both were made under the same language.
QString key(const char* name)
{
    return L10n::f(u"automation.skill_browser."_s + QLatin1String(name));
}

} // namespace

// The skill browser against a loopback platform: listing, search, detail, installing
// and removing, and the failures it reports.

class TestSkillBrowserSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void searchFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("blank") << u""_s << QStringList{u"s1"_s, u"s2"_s, u"s3"_s};
        QTest::newRow("spaces only") << u"   \t"_s << QStringList{u"s1"_s, u"s2"_s, u"s3"_s};
        // The search is trimmed and ignores case: s1 matches by its title "PDF Export", s2 by its
        // description "Sums up a pdf" and s3 by its tag "PDFs".
        QTest::newRow("title, description or any tag, any case")
            << u"  pdf "_s << QStringList{u"s1"_s, u"s2"_s, u"s3"_s};
        QTest::newRow("fourth tag") << u"pdfs"_s << QStringList{u"s3"_s};
        // s1 matches by "Export" and s3 by "Tagger", but s2 has the letter only in its fifth tag,
        // so this row fails if the filter looks only at the tags a row displays.
        QTest::newRow("fifth tag, never shown in the row") << u"E"_s << QStringList{u"s1"_s, u"s2"_s, u"s3"_s};
        // The title reads "PDF Export" with a space, so the hyphenated form occurs in the slug
        // alone.
        QTest::newRow("slug is not searched") << u"pdf-export"_s << QStringList();
        QTest::newRow("id is not searched") << u"s1"_s << QStringList();
        QTest::newRow("no match") << u"zzz"_s << QStringList();
    }
    void searchFilter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, ids);
        const auto list = SkillListResponse::fromJson(*Json::parse(kCatalogue));
        QVERIFY(list);
        QStringList kept;
        // The filter is static and keeps the order of the catalogue, which the comparison of lists
        // below relies on.
        for (const auto& entry : SkillBrowserSheet::filter(list->skills, search))
            kept << entry.id;
        QCOMPARE(kept, ids);
    }

    void subtitleShownWhole_data()
    {
        QTest::addColumn<AppLanguage>("language");
        // The system entry names no language of its own, and what it resolves to depends on the
        // machine, so it gets no row.
        for (const AppLanguage language : allCases<AppLanguage>())
            if (language != AppLanguage::system)
                QTest::newRow(qPrintable(rawValue(language))) << language;
    }

    // At the sheet's fixed size the subtitle is whole in every language ("…выполняются
    // локальн" was cut in Russian).
    void subtitleShownWhole()
    {
        QFETCH(AppLanguage, language);
        // Declared before the fixture, so the sheet is built in this language and is gone before
        // this object is.
        const InterfaceLanguage chosen(language);
        Fixture f;
        f.open();
        // The label's size is settled only once the window has been laid out and shown, so
        // measuring earlier would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(f.sheet.get()));
        auto* subtitle = f.sheet->findChild<QLabel*>(u"skillBrowserSubtitle"_s);
        QVERIFY(subtitle);
        QCOMPARE(subtitle->text(), L10n::f(u"automation.skill_browser.subtitle"_s));
        QVERIFY2(textShownWhole(*subtitle), qPrintable(subtitle->text()));
    }

    void textsFollowALanguageSwitch_data() { subtitleShownWhole_data(); }

    // An open browser reads in the newly chosen language at once: its header, and the
    // detail of the skill it shows.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        // The starting language must differ from the one switched to, or the test would pass
        // without any update: the German row starts in Russian, all others start in German.
        const InterfaceLanguage before(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        Fixture f;
        f.open();
        QTRY_VERIFY(f.loaded());
        // s1 declares inputs, so its detail has the "inputs" heading that is looked for at the
        // end.
        f.sheet->selectSkill(u"s1"_s);
        L10n::setOverrideLanguage(language);
        // The expected words come straight from the new language's table, not from the current
        // language setting, so a switch that had no effect cannot make both sides agree. The
        // dereferences hold because the rows leave out the system entry.
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        const auto word = [&](const char* name) {
            return table.value(u"automation.skill_browser."_s + QLatin1String(name));
        };
        // Only this first comparison waits. Once the subtitle has changed, the other texts must
        // have changed with it.
        QTRY_COMPARE(f.child<QLabel>(u"skillBrowserSubtitle"_s)->text(), word("subtitle"));
        QCOMPARE(f.child<QLineEdit>(u"skillSearchField"_s)->placeholderText(), word("search_placeholder"));
        QCOMPARE(f.child<QPushButton>(u"skillBrowserClose"_s)->text(), word("close"));
        // The title is not looked up by an object name, so the texts of all labels are gathered
        // and searched.
        QStringList header;
        for (QLabel* label : f.sheet->findChildren<QLabel*>())
            header << label->text();
        QVERIFY2(header.contains(word("title")), qPrintable(header.join(u" | "_s)));
        QWidget* d = f.detail();
        QVERIFY(d);
        QStringList detail;
        for (QLabel* label : d->findChildren<QLabel*>())
            detail << label->text();
        QVERIFY2(detail.contains(word("inputs")), qPrintable(detail.join(u" | "_s)));
    }

    void listLoadsAndSearchNarrowsIt()
    {
        Fixture f;
        // The delay of 300 ms keeps the sheet in its loading state long enough for the two checks
        // right after opening.
        f.server.enqueue("GET", kSkills, [] {
            auto reply = LocalHttpServer::Reply::json(200, kCatalogue);
            reply.delayMs = 300;
            return reply;
        }());
        f.open();
        QVERIFY(f.sheet->isLoading());
        QCOMPARE(f.listPage(), u"skillListLoading"_s);
        QTRY_VERIFY(f.loaded());
        QCOMPARE(f.listPage(), u"skillList"_s);
        QCOMPARE(f.rowIds(), (QStringList{u"s1"_s, u"s2"_s, u"s3"_s}));
        QCOMPARE(f.server.requests("GET", kSkills).size(), 1);
        // At most three tag chips in a row.
        QCOMPARE(f.row(u"s2"_s)->findChildren<QLabel*>().size(), 2 + 3);

        // Rows are compared straight after setText, without waiting, so the filter has to act
        // within the text change itself.
        auto* search = f.child<QLineEdit>(u"skillSearchField"_s);
        search->setText(u"pdfs"_s);
        QCOMPARE(f.rowIds(), QStringList{u"s3"_s});
        search->setText(u"zzz"_s);
        QVERIFY(f.rowIds().isEmpty());
        QCOMPARE(f.listPage(), u"skillList"_s); // an empty list, not "no skills"
    }

    void failedLoadShowsAlertAndEmptyState()
    {
        Fixture f(false);
        f.open();
        QTRY_VERIFY(f.sheet->errorMessage().has_value());
        QVERIFY(!f.sheet->isLoading());
        QCOMPARE(f.listPage(), u"skillListEmpty"_s);
        // The failure comes from the connection state, before any request is sent.
        QCOMPARE(f.server.requestCount(), 0);
        QMessageBox* alert = f.alert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), key("alert_title"));
        // In the interface's direction.
        QCOMPARE(alert->text(), u"\u200E"_s + *f.sheet->errorMessage());
        // Load failures and install failures share this alert, and a failed load must not read as
        // a failed installation.
        QVERIFY(!alert->text().startsWith(u"Installation"_s));
        // Dismissing the alert has to clear the error too. The message is compared before this
        // click because it is gone afterwards.
        alert->buttons().constFirst()->click();
        QTRY_VERIFY(!f.sheet->errorMessage().has_value());
    }

    void selectionOutlivesTheFilter()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY(f.loaded());
        QVERIFY(!f.detail());
        // Row 1 is s2, as rows count from zero. Selecting in the list widget must reach the sheet
        // just as selectSkill does.
        f.child<QListWidget>(u"skillList"_s)->setCurrentRow(1);
        QCOMPARE(f.sheet->selectedSkillID(), u"s2"_s);
        QVERIFY(f.detail());
        auto* search = f.child<QLineEdit>(u"skillSearchField"_s);
        search->setText(u"Tagger"_s);
        // Only s3 is left in the list, so the detail of s2 gives way to the empty page, while the
        // sheet remembers the selection.
        QVERIFY(!f.detail());
        QVERIFY(f.child<QWidget>(u"skillDetailEmpty"_s)->isVisibleTo(f.sheet.get()));
        search->clear();
        QVERIFY(f.detail());
        QCOMPARE(f.detail()->findChild<QLabel*>(u"skillTitle"_s)->text(), u"Summary"_s);
        // The rebuilt list must mark the row again, otherwise detail and list would disagree about
        // what is selected.
        QCOMPARE(f.child<QListWidget>(u"skillList"_s)->currentRow(), 1);
    }

    void detailShowsWhatTheManifestDeclares()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY(f.loaded());
        f.sheet->selectSkill(u"s1"_s);
        QWidget* d = f.detail();
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(u"skillType"_s)->text(), u"Tool"_s);
        // Both inputs of s1 are listed, "path" and "title", but only "path" is required, hence one
        // mark.
        QCOMPARE(d->findChildren<QLabel*>(u"inputName"_s).size(), 2);
        QCOMPARE(d->findChildren<QLabel*>(u"requiredMark"_s).size(), 1);
        QVERIFY(!d->findChild<QWidget*>(u"skillOutputs"_s)); // an empty list gives no heading
        QStringList permissions;
        for (const QLabel* chip : d->findChildren<QLabel*>(u"permissionChip"_s))
            permissions << chip->text();
        QCOMPARE(permissions, (QStringList{u"file_write"_s, u"shell"_s}));
        {
            // In another language the type and the permissions read in it.
            const InterfaceLanguage chosen(AppLanguage::ru);
            // A second sheet is built and closed within this block, while the Russian setting is
            // in force. The check for "Chain" after the block expects English again.
            Fixture russian;
            russian.open();
            QTRY_VERIFY(russian.loaded());
            russian.sheet->selectSkill(u"s1"_s);
            QCOMPARE(russian.detail()->findChild<QLabel*>(u"skillType"_s)->text(), u"Инструмент"_s);
            QStringList shown;
            for (const QLabel* chip : russian.detail()->findChildren<QLabel*>(u"permissionChip"_s))
                shown << chip->text();
            QCOMPARE(shown, (QStringList{u"запись файлов"_s, u"командная оболочка"_s}));
        }

        f.sheet->selectSkill(u"s2"_s);
        d = f.detail();
        // s2 came without a manifest, so the whole manifest section is absent, not just empty.
        QVERIFY(!d->findChild<QWidget*>(u"manifestDetail"_s));
        auto* tags = d->findChild<QWidget*>(u"skillTags"_s);
        auto* flow = qobject_cast<FlowLayout*>(tags->layout());
        QVERIFY(flow);
        // The detail shows all five tags, where the row in the list stops at three.
        QCOMPARE(flow->count(), 5);

        f.sheet->selectSkill(u"s3"_s);
        QCOMPARE(f.detail()->findChild<QLabel*>(u"skillType"_s)->text(), u"Chain"_s);
    }

    // Titles, descriptions, tags and input names are what other people published: each
    // label shows them as written, never as markup.
    void publishedTextsAreShownAsWritten()
    {
        Fixture f;
        // Replaces the fixture's standing reply before the sheet opens. Markup stands in six
        // texts: title, description, tag, the input's name and type, and the output's name. The
        // row is checked for the first three and the detail for all six.
        f.server.setReply("GET", kSkills, LocalHttpServer::Reply::json(200, QByteArray(R"({"total": 1, "skills": [
          {"id": "h1", "slug": "h", "title": "<b>Bold</b> title", "description": "<img src='file:///x.png'>Described",
           "tags": ["<i>tag</i>"], "version": 1, "runner_version": "1",
           "manifest": {"type": "tool", "inputs": [{"name": "<u>input</u>", "type": "<s>string</s>", "required": true}],
                        "outputs": [{"name": "<h1>out</h1>", "type": "text"}]}}]})")));
        f.open();
        QTRY_VERIFY(f.loaded());
        f.sheet->selectSkill(u"h1"_s);
        QVERIFY(f.detail());
        verifyShownAsWritten(f.row(u"h1"_s), 3);
        verifyShownAsWritten(f.detail(), 6);
    }

    void installShowsProgressThenTheInstalledState()
    {
        Fixture f;
        // Without the delay the install could finish before the progress bar was ever looked at.
        f.serveManifestSlowly("s2", 300);
        f.open();
        QTRY_VERIFY(f.loaded());
        f.sheet->selectSkill(u"s2"_s);
        QVERIFY(!f.row(u"s2"_s)->findChild<QLabel*>(u"installedMark"_s));
        // This pointer is used only up to the click, because the button is taken away while the
        // install runs.
        auto* install = f.detail()->findChild<QPushButton*>(u"installButton"_s);
        QCOMPARE(install->text(), key("install"));
        QVERIFY(install->isEnabled());
        install->click();

        // The progress entry must exist as soon as the click returns, whereas the bar in the
        // detail may follow a moment later and is waited for.
        QVERIFY(f.sheet->installProgress().contains(u"s2"_s));
        QTRY_VERIFY(f.detail() && f.detail()->findChild<QProgressBar*>(u"installProgress"_s));
        QVERIFY(!f.detail()->findChild<QPushButton*>(u"installButton"_s));

        // Progress becomes empty after a failure as well, so the next checks are what prove
        // success: no error, and a file in the store.
        QTRY_VERIFY(f.sheet->installProgress().isEmpty());
        QVERIFY(!f.sheet->errorMessage());
        QVERIFY(QFile::exists(f.runner->filePath(u"s2"_s)));
        QCOMPARE(f.server.requests("GET", manifestPath("s2")).size(), 1);
        auto* installed = f.detail()->findChild<QPushButton*>(u"installButton"_s);
        QCOMPARE(installed->text(), key("installed"));
        QVERIFY(!installed->isEnabled());
        QVERIFY(f.row(u"s2"_s)->findChild<QLabel*>(u"installedMark"_s));
        // The date is written in the default locale's short format, which the sheet has to use
        // too.
        const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QCOMPARE(f.detail()->findChild<QLabel*>(u"installedDate"_s)->text(),
                 L10n::f(u"automation.skill_browser.installed_on"_s, {FormatArg(today)}));

        // Removing needs no server, so its results are checked without waiting: mark, date line
        // and file are gone and the skill can be installed again.
        f.detail()->findChild<QPushButton*>(u"uninstallButton"_s)->click();
        QVERIFY(!f.detail()->findChild<QWidget*>(u"installedLine"_s));
        QVERIFY(!f.row(u"s2"_s)->findChild<QLabel*>(u"installedMark"_s));
        QVERIFY(f.detail()->findChild<QPushButton*>(u"installButton"_s)->isEnabled());
        QVERIFY(!QFile::exists(f.runner->filePath(u"s2"_s)));
    }

    void skillInstalledBeforeShowsAsInstalled()
    {
        Fixture f;
        // The skill is put in the store directly, before any sheet exists, so the mark can only
        // come from what the sheet reads there.
        QVERIFY(f.runner->installSkill(*SkillManifest::fromJson(*Json::parse(manifestOf("s3")))));
        f.open();
        QTRY_VERIFY(f.loaded());
        QVERIFY(f.row(u"s3"_s)->findChild<QLabel*>(u"installedMark"_s));
        QVERIFY(!f.row(u"s1"_s)->findChild<QLabel*>(u"installedMark"_s));
        // A change of the store made elsewhere shows at once.
        f.runner->uninstallSkill(u"s3"_s);
        // Nothing was clicked in the sheet, so it has to learn of the change from the runner.
        QVERIFY(!f.row(u"s3"_s)->findChild<QLabel*>(u"installedMark"_s));
    }

    void failedInstallIsReported_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A text the error message must contain. The rows that leave it null check only the
        // opening of the message, since every string contains a null one.
        QTest::addColumn<QString>("detail");
        QTest::newRow("not found") << QByteArray("s1") << 404 << QByteArray("{}") << QString();
        QTest::newRow("manifest does not read") << QByteArray("s1") << 200 << QByteArray("{\"skill\": 1}") << QString();
        // The reply is valid JSON and a valid manifest, but for "s9" when "s1" was asked for, and
        // the error has to name the id that came back.
        QTest::newRow("manifest of another skill") << QByteArray("s1") << 200 << manifestOf("s9") << u"s9"_s;
        QTest::newRow("catalogue entry with a path id")
            << QByteArray("../../evil") << 200 << manifestOf("../../evil") << u"../../evil"_s;
    }
    void failedInstallIsReported()
    {
        QFETCH(QByteArray, id);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        Fixture f;
        // A copy, because replace() changes the array in place. The quotes in the search text
        // limit it to the id itself, and for the rows with "s1" the text stays the same.
        QByteArray catalogue = kCatalogue;
        f.server.setReply("GET", kSkills,
                          LocalHttpServer::Reply::json(200, catalogue.replace("\"s1\"", "\"" + id + "\"")));
        // Whatever path the id becomes, the manifest request gets this reply.
        f.server.setHandler([status, body](const LocalHttpServer::Request& request) {
            // For other requests the handler gives nothing back, which leaves the list to the
            // reply set above.
            return request.path.endsWith("/manifest") ? std::optional(LocalHttpServer::Reply::json(status, body))
                                                      : std::nullopt;
        });
        f.open();
        QTRY_VERIFY(f.loaded());
        f.sheet->selectSkill(QString::fromUtf8(id));
        f.detail()->findChild<QPushButton*>(u"installButton"_s)->click();
        QTRY_VERIFY(f.sheet->errorMessage().has_value());
        // Formatting with a blank argument leaves the fixed opening of the message, so the
        // comparison holds whatever reason follows it.
        QVERIFY2(f.sheet->errorMessage()->startsWith(L10n::f(u"automation.skill_browser.install_failed"_s, {FormatArg(QString())})),
                 qPrintable(*f.sheet->errorMessage()));
        QVERIFY(f.sheet->errorMessage()->contains(detail));
        // From here on, a failed install must leave no trace: no progress entry, no skill in the
        // runner, no file in the store, and a button that can be pressed again.
        QVERIFY(f.sheet->installProgress().isEmpty());
        QVERIFY(f.runner->installedSkills().isEmpty());
        QVERIFY(QDir(f.runner->storageDirectory()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(f.folder.path() + u"/evil.json"_s));
        QVERIFY(f.detail()->findChild<QPushButton*>(u"installButton"_s)->isEnabled());
    }

    void installFinishesAfterTheSheetCloses()
    {
        Fixture f;
        f.serveManifestSlowly("s1", 200);
        f.open();
        QTRY_VERIFY(f.loaded());
        f.sheet->install(f.sheet->remoteSkills().first());
        // The sheet is destroyed while the manifest is still 200 ms away. After this, only the
        // runner can be asked for the result, as the widget helpers need a sheet.
        f.sheet.reset();
        QTRY_VERIFY(f.runner->getSkill(u"s1"_s).has_value());
    }

    void flowPlacesItemsInRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QSize>>("items");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<QSize>("size");
        // With a gap of 6 the second chip starts at 46 and ends at 86. The third would start at 92
        // and end at 122, past 100, so it wraps. Its line starts at 20, the tallest chip above
        // (14) plus the gap, and the total height is 20 + 10 = 30.
        QTest::newRow("wraps the third chip") << 100 << QList<QSize>{{40, 10}, {40, 14}, {30, 10}}
                                              << QList<QPoint>{{0, 0}, {46, 0}, {0, 20}} << QSize(100, 30);
        // 40 + 6 + 40 = 86 equals the width, so the limit itself still fits, and no gap is counted
        // after the last item.
        QTest::newRow("exact fit stays on the line")
            << 86 << QList<QSize>{{40, 10}, {40, 10}} << QList<QPoint>{{0, 0}, {46, 0}} << QSize(86, 10);
        // An item at the start of a line is never moved down, as a new line would give it no more
        // room. The reported width stays 100 although the item reaches 150.
        QTest::newRow("wide first item stays and overflows")
            << 100 << QList<QSize>{{150, 10}, {20, 10}} << QList<QPoint>{{0, 0}, {0, 16}} << QSize(100, 26);
        QTest::newRow("no items") << 100 << QList<QSize>{} << QList<QPoint>{} << QSize(100, 0);
        // The reported width is 10, narrower than the items of 20, and the height is 10 + 6 + 10 =
        // 26.
        QTest::newRow("unspecified width: one per line")
            << FlowLayout::unspecifiedWidth << QList<QSize>{{20, 10}, {20, 10}} << QList<QPoint>{{0, 0}, {0, 16}}
            << QSize(10, 26);
    }
    void flowPlacesItemsInRows()
    {
        QFETCH(int, width);
        QFETCH(QList<QSize>, items);
        QFETCH(QList<QPoint>, positions);
        QFETCH(QSize, size);
        // The 6 is the gap both between items and between lines. The result is computed from sizes
        // alone, so no widget or layout is needed.
        const FlowLayout::FlowResult flow(width, items, 6);
        QCOMPARE(flow.positions, positions);
        QCOMPARE(flow.size, size);
    }
};

QUILLMERE_TEST_MAIN(TestSkillBrowserSheet)
} // namespace tst_skillbrowsersheet
#include "tst_skillbrowsersheet.moc"
