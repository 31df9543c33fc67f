/*
 * Checks what an ActionPaletteSheet shows and which of its rows can run, by constructing it on one
 * of the fixture's windows, or on none, and reading the rows back. Where a test has a twin ending
 * in _data, the twin fills a table and the test runs once for each of its rows with a new palette.
 * Vaults, windows and the skill store are members of the base class, set up around the tests. The
 * literal German texts hold for the fixture's interface language; one test replaces m_language and
 * looks its texts up afterwards. Only the last test lets an action run, and then inspects the
 * vault folders.
 */
#include "actionpalettefixture.h"
#include "testregistry.h"

namespace tst_actionpaletterows {

using namespace actionpalettefixture;

// The action palette's rows: its sections and search, skills among the actions, greyed rows
// and their reasons, and the window its state and runs belong to.
class TestActionPaletteRows : public ActionPaletteTest {
    Q_OBJECT
private slots:
    // Qt Test finds these four by name among the test's slots: the first and last run once per
    // class, while init and cleanup run around each data row as well as around each plain test.
    void initTestCase() { ActionPaletteTest::initTestCase(); }
    void init() { ActionPaletteTest::init(); }
    void cleanup() { ActionPaletteTest::cleanup(); }
    void cleanupTestCase() { ActionPaletteTest::cleanupTestCase(); }

    void sectionsAndSearch_data()
    {
        // The column names and types must match the QFETCH lines of sectionsAndSearch(), because
        // Qt Test looks columns up by name and aborts on a type mismatch.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("rows"); // every shown row, section after section
        // The order counts, not only the content: the test joins the visible ids section by
        // section and compares the whole list.
        const QStringList everything{
            u"daily-note"_s,      u"meeting-note"_s,     u"voice-to-note"_s,         u"mail-to-note"_s,
            u"safari-clipper"_s,  u"todo-bridge"_s,      u"frontmatter-validator"_s, u"current-pdf"_s,
            u"batch-pdf"_s,       u"tessaramind-sync"_s, u"weekly-stats"_s,
            u"skill:zeta"_s, // capitals before small letters
            u"skill:alpha-tool"_s};
        const QStringList allSections{u"EINSTEIGEN"_s, u"REINHOLEN"_s,   u"STRUKTURIEREN"_s,
                                      u"RAUSGEBEN"_s,  u"ANALYSIEREN"_s, u"SKILLS"_s};
        QTest::newRow("empty") << QString() << allSections << everything;
        // A search of blanks filters nothing, the same as an empty one.
        QTest::newRow("blanks and tabs only") << u"  \t "_s << allSections << everything;
        // The blank and the tab around the word are dropped before matching, and "pdf" finds rows
        // whatever the case in their titles.
        QTest::newRow("title, any letter case")
            << u" pdf\t"_s << QStringList{u"RAUSGEBEN"_s} << QStringList{u"current-pdf"_s, u"batch-pdf"_s};
        QTest::newRow("outcome hint") << u"7-TAGE"_s << QStringList{u"ANALYSIEREN"_s} << QStringList{u"weekly-stats"_s};
        QTest::newRow("detail") << u"standup"_s << QStringList{u"EINSTEIGEN"_s} << QStringList{u"daily-note"_s};
        QTest::newRow("skill description")
            << u"markdown tables"_s << QStringList{u"SKILLS"_s} << QStringList{u"skill:alpha-tool"_s};
        QTest::newRow("skill without description")
            << u"lokaler"_s << QStringList{u"SKILLS"_s} << QStringList{u"skill:zeta"_s};
        // Ids and symbol names are not searched. A hit on either would list a row whose visible
        // text does not explain why it was found.
        QTest::newRow("id only") << u"frontmatter-validator"_s << QStringList() << QStringList();
        QTest::newRow("symbol only") << u"envelope"_s << QStringList() << QStringList();
        QTest::newRow("nothing") << u"zzzz"_s << QStringList() << QStringList();
    }

    void sectionsAndSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, rows);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.setSearchText(search);
        // Sections without a match must vanish with their titles, so a search for "standup" leaves
        // the title EINSTEIGEN alone.
        QCOMPARE(shownSectionTitles(palette), sections);
        QStringList shown;
        // Goes through the sections in the palette's own order, so a section or a row in the wrong
        // place fails just as a missing one does.
        for (ActionGroup group : palette.shownSections())
            shown << ids(palette.visible(group));
        QCOMPARE(shown, rows);
        // The lists above come from the palette's model side; this makes sure that a button exists
        // for each listed id.
        for (const QString& id : rows)
            QVERIFY2(palette.rowButton(id), qPrintable(id));
        // With nothing found, even the row that comes first in an unfiltered palette must have no
        // button.
        if (rows.isEmpty())
            QVERIFY(!palette.rowButton(u"daily-note"_s));
    }

    void skillsAreActions()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        const QList<ScriptAction> skills = palette.visible(ActionGroup::skills);
        // Checked before at(0) and at(1), which need both entries to exist; a failed QCOMPARE
        // leaves the function here.
        QCOMPARE(skills.size(), 2);
        const ScriptAction& zeta = skills.at(0);
        QCOMPARE(zeta.title, u"Zeta"_s);
        QCOMPARE(zeta.outcomeHint, u"Prompt"_s);
        QCOMPARE(zeta.symbol, u"bolt.horizontal"_s);
        QCOMPARE(zeta.detail, u"Lokaler Skill"_s);
        QCOMPARE(zeta.precondition, ActionPrecondition::none);
        // Two of zeta's inputs share a name and both stay in this list. It is the parameter form
        // that folds them into one field.
        QCOMPARE(zeta.params.size(), 3);
        // The last two members are the placeholder and the default. The input topic has a
        // description and no default, so its field starts empty; tone shows its default "dry" in
        // both places.
        QCOMPARE(zeta.params.at(0), (ActionParam{u"topic"_s, u"topic"_s, u"What about"_s, QString()}));
        QCOMPARE(zeta.params.at(1), (ActionParam{u"tone"_s, u"tone"_s, u"dry"_s, u"dry"_s}));
        const ScriptAction& tool = skills.at(1);
        // The kind reads in the interface language (German here).
        QCOMPARE(tool.outcomeHint, u"Werkzeug"_s);
        QCOMPARE(tool.symbol, u"wrench"_s);
        QCOMPARE(tool.detail, u"Formats Markdown tables"_s);
        QVERIFY(tool.params.isEmpty());
    }

    void greyedRowsWithReasons_data()
    {
        QTest::addColumn<bool>("recentVaults");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason"); // empty: the row can run
        const QString needsVault = u"Vault öffnen, dann verfügbar."_s;
        QTest::newRow("no vault ever: daily note") << false << u"daily-note"_s << needsVault;
        QTest::newRow("no vault ever: weekly report") << false << u"weekly-stats"_s << needsVault;
        // Batch export needs neither a vault nor a document, so its row can run with nothing open.
        QTest::newRow("no vault ever: batch export") << false << u"batch-pdf"_s << QString();
        QTest::newRow("no document") << false << u"frontmatter-validator"_s << u"Erst ein Dokument öffnen."_s;
        QTest::newRow("no document: export") << false << u"current-pdf"_s << u"Erst ein Dokument öffnen."_s;
        QTest::newRow("not bound") << false << u"tessaramind-sync"_s
                                   << u"Vault zuerst mit Tessaramind-Workspace verbinden."_s;
        QTest::newRow("skill") << false << u"skill:alpha-tool"_s << QString();
        QTest::newRow("a recent vault: daily note") << true << u"daily-note"_s << QString();
        // Looked up when the test runs, in its interface language.
        const QString mail = u"automation.unavailable.mail"_s;
        const QString safari = u"automation.unavailable.safari"_s;
        const QString reminders = u"automation.unavailable.reminders"_s;
        // These three stay greyed whether or not there is a recent vault, so each is entered
        // twice, as "without a vault: mail" and "with a recent vault: mail".
        for (bool recent : {false, true}) {
            const char* when = recent ? "with a recent vault: " : "without a vault: ";
            QTest::addRow("%smail", when) << recent << u"mail-to-note"_s << mail;
            QTest::addRow("%sweb clipper", when) << recent << u"safari-clipper"_s << safari;
            QTest::addRow("%sreminders", when) << recent << u"todo-bridge"_s << reminders;
        }
    }

    void greyedRowsWithReasons()
    {
        QFETCH(bool, recentVaults);
        QFETCH(QString, action);
        QFETCH(QString, reason);
        // Only the three message keys begin with "automation."; the German sentences and the empty
        // reason pass through unchanged.
        if (reason.startsWith(u"automation."_s))
            reason = L10n::f(reason);
        // With no window below, the recent list is the only place a vault can come from. It is set
        // before the palette is constructed, so the palette sees this row's state from the start.
        setRecentVaults(recentVaults);
        // Without a window: no vault of its own and no document.
        ActionPaletteSheet palette(nullptr, *m_skills);
        QAbstractButton* row = palette.rowButton(action);
        QVERIFY(row);
        QCOMPARE(row->isEnabled(), reason.isEmpty());
        // The catalog lookup in this block is dereferenced unchecked. That works because the
        // greyed rows in the table are all catalog actions; the skill row has an empty reason and
        // skips the block.
        if (!reason.isEmpty()) {
            QCOMPARE(row->toolTip(), reason);
            QVERIFY(!row->findChild<QLabel*>(u"rowNote"_s)->text().isEmpty());
            // This also catches a key that was not translated: "automation.unavailable.mail"
            // itself does not contain "Linux".
            if (action == u"mail-to-note" || action == u"safari-clipper" || action == u"todo-bridge")
                QVERIFY2(reason.contains(u"Linux"_s), qPrintable(reason));
            // The press is refused too, not only the button.
            palette.press(*ScriptActionCatalog::find(action));
            // A refused press leaves no trace: no run, no open parameter form, and no banner, not
            // even one for a failure.
            QVERIFY(!palette.isRunning());
            QVERIFY(!palette.pendingAction());
            QVERIFY(!palette.resultBanner());
        }
    }

    void unavailableReasonsShownWhole_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        for (AppLanguage language : allCases<AppLanguage>()) {
            // Cases without a bundle code have no language of their own to test and are left out;
            // the others get three rows each.
            const std::optional<QString> code = AppLanguages::bundleCode(language);
            if (!code)
                continue;
            QTest::addRow("%s mail", qPrintable(*code)) << language << u"mail-to-note"_s << u"automation.unavailable.mail"_s;
            QTest::addRow("%s web clipper", qPrintable(*code))
                << language << u"safari-clipper"_s << u"automation.unavailable.safari"_s;
            QTest::addRow("%s reminders", qPrintable(*code))
                << language << u"todo-bridge"_s << u"automation.unavailable.reminders"_s;
        }
    }

    // Why an action cannot run is read whole in every language, up to the program it
    // needs (a cut once ended the German one before "Erinnerungen"), inside its row.
    void unavailableReasonsShownWhole()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, action);
        QFETCH(QString, reason);
        // Must come before both the lookup of the reason and the construction of the palette, or
        // the expected text and the label could be in different languages.
        m_language = std::make_unique<InterfaceLanguage>(language);
        reason = L10n::f(reason);
        ActionPaletteSheet palette(nullptr, *m_skills);
        // The palette is measured at the size it asks for. It has to be on screen first, since
        // label geometry means little before the layout has run.
        palette.resize(palette.sizeHint());
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        QAbstractButton* row = palette.rowButton(action);
        QVERIFY(row);
        auto* note = row->findChild<QLabel*>(u"rowNote"_s);
        QCOMPARE(note->text(), reason);
        QVERIFY2(textShownWhole(*note), qPrintable(reason));
        // A label can hold its full text and still stick out of its row, so the position is
        // checked besides the text.
        QVERIFY(row->rect().contains(note->geometry()));
    }

    // The palette tests the state of its own window: its vault and its document, not
    // the first recent vault and not the scripting target's.
    void stateIsThePalettesOwnWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("available");
        // Alpha, first of the recent vaults, is bound to a workspace; Beta is not.
        QTest::newRow("own vault not bound") << u"beta"_s << u"tessaramind-sync"_s << false;
        QTest::newRow("own document") << u"beta"_s << u"frontmatter-validator"_s << true;
        // An open document is enough for the PDF export; it need not have been saved.
        QTest::newRow("own document has no file") << u"beta"_s << u"current-pdf"_s << true;
        QTest::newRow("no vault of its own: the recent one") << u"empty"_s << u"daily-note"_s << true;
        // The recent vault lends its name and folder, but not its binding: Alpha is bound, yet the
        // sync stays unavailable here.
        QTest::newRow("no vault of its own: no binding") << u"empty"_s << u"tessaramind-sync"_s << false;
        // The scripting target (another window) has a document; a palette without a
        // window of its own has none.
        QTest::newRow("no window, no document") << u"none"_s << u"frontmatter-validator"_s << false;
        QTest::newRow("no window: the recent vault") << u"none"_s << u"weekly-stats"_s << true;
    }

    void stateIsThePalettesOwnWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, action);
        QFETCH(bool, available);
        // The fetched variable window hides the fixture's function of the same name, hence the
        // this->.
        ActionPaletteSheet palette(this->window(window), *m_skills);
        // Only "beta" has a vault of its own. For "empty" and "none" the name falls back to Alpha,
        // the first of the recent vaults.
        QCOMPARE(palette.context().activeVaultName, std::optional<QString>(window == u"beta" ? u"Beta"_s : u"Alpha"_s));
        QCOMPARE(palette.rowButton(action)->isEnabled(), available);
        // The button and availability() are both compared with the table, so the two cannot drift
        // apart.
        QCOMPARE(palette.availability(*ScriptActionCatalog::find(action)).available, available);
    }

    // A run from the palette acts on the palette's window, although another window is
    // the scripting target.
    void runActsOnThePalettesWindow()
    {
        // The premise of the test: the scripting target is Gamma, not the window the palette is
        // given. Without it, a note in Beta would prove nothing.
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), m_gamma.get());
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.rowButton(u"daily-note"_s)->click();
        const ActionResult result = awaitBanner(palette);
        QVERIFY2(result.success, qPrintable(result.message));
        // The detail holds the path of the new note and is dereferenced next, so it must be known
        // to be set.
        QVERIFY(result.detail);
        QCOMPARE(QFileInfo(*result.detail).absolutePath(), vault(u"Beta"_s));
        // Gamma would hold the note if the run followed the scripting target, and Alpha if it
        // followed the recent vaults.
        QVERIFY(QDir(vault(u"Gamma"_s)).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(vault(u"Alpha"_s)).entryList(QDir::Files).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestActionPaletteRows)
} // namespace tst_actionpaletterows
#include "tst_actionpaletterows.moc"
