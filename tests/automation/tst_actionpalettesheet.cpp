/*
 * Drives the action palette the way a user does, through its rows, search field, parameter form
 * and banner, and compares what it shows with the translation tables and with the results of real
 * runs. One skill runner and three windows are built once and shared by all tests, while the
 * interface language and the recent vaults are set anew before each test row. A run goes from a
 * click or press(), through the parameter form where the action has parameters, to awaitBanner(),
 * which hands back the result for the checks on messages, files and clipboard. Windows, vault
 * folders and the connected skill runner are shared state, so the order in which the windows are
 * created matters, and a test that connects a runner of its own has to put the shared one back.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "automation/actionpalettelisting.h"
#include "automation/actionprecondition.h"
#include "automation/actionrunner.h"
#include "automation/scriptactioncatalog.h"
#include "automation/scriptedexports.h"
#include "automation/scripterrortext.h"
#include "automation/scriptingbridge.h"
#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
#include "automation/skills/skillrunnererror.h"
#include "automation/views/actionpalettesheet.h"
#include "automation/views/actionparamsheet.h"
#include "automationtesting.h"
#include "interfacelanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "textshownwhole.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_actionpalettesheet {

using namespace Qt::StringLiterals;

namespace {

// Builds a manifest in memory, ready for installSkill(). The id fills the first two fields of
// SkillInfo and comes back in the palette with a prefix: a skill made with the id "zeta" is the
// action "skill:zeta". Inputs are matched to the {{name}} placeholders of the template by their
// key.
SkillManifest skill(const QString& id, const QString& title, SkillType type, const std::optional<QString>& description,
                    const QString& promptTemplate, const QList<SkillInput>& inputs)
{
    SkillManifest m;
    m.formatVersion = u"1.0"_s;
    m.skill = SkillInfo{id, id, title, description, std::nullopt, 1};
    m.manifest.type = type;
    m.manifest.promptTemplate = promptTemplate;
    m.manifest.inputs = inputs;
    return m;
}

// Keeps the order of the actions, so comparing the returned list checks the order of the rows as
// well as which ones are there.
QStringList ids(const QList<ScriptAction>& actions)
{
    QStringList list;
    for (const ScriptAction& action : actions)
        list << action.id;
    return list;
}

// The section titles the palette shows now (its scroll area's current content only).
QStringList shownSectionTitles(const ActionPaletteSheet& palette)
{
    QStringList titles;
    const QWidget* content = palette.findChild<QScrollArea*>()->widget();
    // Section labels are recognised by the prefix of their object name and not by their text,
    // which lets the helper work in any interface language.
    for (const QLabel* label : content->findChildren<QLabel*>(QRegularExpression(u"^section:"_s)))
        titles << label->text();
    return titles;
}

// The rows the palette shows as selected, framed in the accent colour, by action id.
QStringList framedRows(const ActionPaletteSheet& palette)
{
    // This is the piece of style sheet that marks a selected row, with the highlight colour in
    // Qt's #AARRGGBB form, for example "solid #ff3daee9". The palette has to write the colour in
    // the same form; with #RRGGBB there, no row would count as framed and the keyboard tests would
    // fail.
    const QString frame = u"solid "_s + palette.palette().color(QPalette::Highlight).name(QColor::HexArgb);
    QStringList framed;
    const QWidget* content = palette.findChild<QScrollArea*>()->widget();
    // A row's object name is "action:" and the id. Taking the section from index 1 on returns
    // everything after the first colon, so an id with a colon of its own survives:
    // "action:skill:zeta" gives "skill:zeta".
    for (const QAbstractButton* row : content->findChildren<QAbstractButton*>(QRegularExpression(u"^action:"_s)))
        if (row->styleSheet().contains(frame))
            framed << row->objectName().section(u':', 1);
    return framed;
}

// Returns the result of the run that was started last, waiting for it if need be. Call it only
// after a run has been started: with no run and no banner it waits the full 30 seconds and then
// ends the test program.
ActionResult awaitBanner(ActionPaletteSheet& palette)
{
    // The spy is connected before the state is read, so a result reported from then on is counted.
    QSignalSpy shown(&palette, &ActionPaletteSheet::resultShown);
    // Both conditions are needed. The banner of an earlier run stays while the next one is under
    // way, so a banner alone could be the old result; and a run that has already ended will not
    // send its signal again, so it is answered from the banner at once.
    if (!palette.isRunning() && palette.resultBanner())
        return *palette.resultBanner();
    // The QVERIFY macros leave a function with a plain return and cannot be used in one that
    // returns a value, so a missing result stops the whole program through qFatal.
    if (!shown.wait(30000))
        qFatal("no result shown");
    return *palette.resultBanner();
}

// The clipboard check in skillRunsThroughTheConnectedStore takes the first 9 characters, "Notes on
// ", as the fixed part. A change of the wording before the placeholder has to be carried over
// there and into the expected details of that test's rows.
const QString zetaTemplate = u"Notes on {{topic}}"_s;

} // namespace

// The action palette of one window: its sections and search, its greyed rows, the
// parameter form, the result banner and the window its state and runs belong to.
class TestActionPaletteSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Keeps its skills in a folder below m_root. Members are destroyed in reverse order of
    // declaration, so the runner is gone before the temporary folder is removed.
    std::unique_ptr<SkillRunner> m_skills;
    // Beta is the window the palette belongs to; Gamma was created after it (so the
    // scripting target); Alpha is the first recent vault, open in no window and bound
    // to a cloud workspace.
    std::unique_ptr<WorkspaceViewModel> m_beta;
    std::unique_ptr<WorkspaceViewModel> m_gamma;
    // A window in which no vault is opened. It is created first, so it does not take the place of
    // Gamma as the scripting target.
    std::unique_ptr<WorkspaceViewModel> m_empty;
    // The palette's German texts are those of the catalogue; most tests below read them.
    std::unique_ptr<InterfaceLanguage> m_language;

    // The folders behind these paths exist from initTestCase on; before that the path is only a
    // name below m_root.
    QString vault(const QString& name) const { return m_root.filePath(name); }

    // Replaces the stored list of recent vaults, either with an empty one or with Alpha followed
    // by Beta. The order counts: a palette whose window has no vault of its own takes the first
    // entry, and stateIsThePalettesOwnWindow expects that to be Alpha.
    void setRecentVaults(bool any)
    {
        QList<RecentVault> recent;
        if (any) {
            RecentVault alpha;
            alpha.id = QUuid::createUuid();
            alpha.path = vault(u"Alpha"_s);
            alpha.displayName = u"Alpha"_s;
            alpha.mirrorWorkspaceId = u"ws-alpha"_s;
            // Beta starts as a copy of Alpha, so whatever has to differ must be set again. Without
            // the reset of the workspace id below, Beta would count as bound too, and the test
            // that expects its sync row to be greyed could no longer tell the two vaults apart.
            RecentVault beta = alpha;
            beta.id = QUuid::createUuid();
            beta.path = vault(u"Beta"_s);
            beta.displayName = u"Beta"_s;
            beta.mirrorWorkspaceId.reset();
            recent = {alpha, beta};
        }
        AppSettings::shared().setRecentVaults(recent);
    }

    // Turns the window names of the data tables into windows. A name it does not know, such as
    // "none", gives nullptr, which stands for a palette without a window.
    WorkspaceViewModel* window(const QString& name)
    {
        if (name == u"beta")
            return m_beta.get();
        if (name == u"empty")
            return m_empty.get();
        return nullptr;
    }

private slots:
    // Builds what the tests share, in an order that matters: the vault folders before the windows
    // that open them, and Gamma as the last window, because the newest one is expected to be the
    // scripting target. The final check stops the whole test class if that does not hold.
    void initTestCase()
    {
        TestEnvironment::isolate();
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            QVERIFY(QDir().mkpath(vault(QString::fromLatin1(name))));
        m_skills = std::make_unique<SkillRunner>(m_root.filePath(u"Skills"_s));
        // The key "tone" is given twice on purpose, with different defaults. The action keeps all
        // three inputs, while the form shows one field for the key and takes the first default,
        // "dry"; skillsAreActions and skillRunsThroughTheConnectedStore depend on this.
        QList<SkillInput> zetaInputs{SkillInput{u"topic"_s, u"string"_s, true, std::nullopt, u"What about"_s},
                                     SkillInput{u"tone"_s, u"string"_s, false, u"dry"_s, std::nullopt},
                                     SkillInput{u"tone"_s, u"string"_s, false, u"warm"_s, std::nullopt}};
        QVERIFY(m_skills->installSkill(
            skill(u"zeta"_s, u"Zeta"_s, SkillType::prompt, std::nullopt, zetaTemplate, zetaInputs)));
        // This skill has no inputs, so a click on its row starts the run at once, without a form.
        // bannerStaysUntilOKAndRowsWaitForTheRun needs such an action. Its small initial letter
        // also serves to check the order of the skills against "Zeta".
        QVERIFY(m_skills->installSkill(
            skill(u"alpha-tool"_s, u"alpha"_s, SkillType::tool, u"Formats Markdown tables"_s, u"tables"_s, {})));
        // Skill actions run through the runner connected here, whichever palette starts them. Two
        // tests connect another runner for a while and restore this one through a scope guard.
        SkillActions::connectRunner(*m_skills);

        m_empty = std::make_unique<WorkspaceViewModel>();
        m_beta = std::make_unique<WorkspaceViewModel>();
        m_beta->openVault(vault(u"Beta"_s), VaultEnumerationMode::lazyTree);
        QVERIFY(m_beta->activeVault());
        // Beta gets a new document that has never been saved. That is enough for the rows that
        // need an open document, and it lets the tests tell "has a document" from "the document
        // has a file".
        m_beta->createNewDocument();
        m_gamma = std::make_unique<WorkspaceViewModel>();
        m_gamma->openVault(vault(u"Gamma"_s), VaultEnumerationMode::lazyTree);
        QVERIFY(m_gamma->activeVault());
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), m_gamma.get());
    }

    // Qt Test calls this before each row of a data-driven test, so a test may change the language
    // or the recent vaults without affecting the next one. German is the starting point because
    // the expected texts are for the greater part written out in German.
    void init()
    {
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::de);
        setRecentVaults(true);
    }
    void cleanup() { m_language.reset(); }

    // Every text a built-in action shows (title, outcome hint, detail, the labels and
    // placeholders of its parameters), the section titles and the reasons of greyed
    // rows are in the interface language, in each of the six languages.
    void builtInTextsInTheInterfaceLanguage_data()
    {
        // Gives one row for each language that has a bundle code; a case without a code has no
        // table to compare with and is left out. Three other data functions below call this one,
        // so a change of the column affects their tests as well.
        QTest::addColumn<AppLanguage>("language");
        for (AppLanguage language : allCases<AppLanguage>()) {
            if (const std::optional<QString> code = AppLanguages::bundleCode(language))
                QTest::newRow(qPrintable(*code)) << language;
        }
    }
    // Reads the expected texts straight from the language's table, under keys built from the
    // action id: for "daily-note" the title is "automation.action.daily-note.title". An action
    // added to the catalogue is therefore checked without any change here, but needs its texts in
    // each table.
    void builtInTextsInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        // An assignment alone would build the new object first and destroy the old one after it.
        // Resetting first makes sure that the old language object has ended before the new one
        // begins.
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(language);
        const QHash<QString, QString>* table = L10n::table(*AppLanguages::bundleCode(language));
        QVERIFY(table);
        // A key missing from the table gives an empty string. The warning names that key, which
        // the failing comparison would not show.
        const auto text = [table](const QString& key) {
            const QString found = table->value(key);
            if (found.trimmed().isEmpty())
                qWarning("no text for %s", qPrintable(key));
            return found;
        };
        // With no recent vault and no window the daily note cannot run, so its row is greyed and
        // the check further down finds a reason in its tooltip.
        setRecentVaults(false);
        ActionPaletteSheet palette(nullptr, *m_skills);
        for (const ScriptAction& action : ScriptActionCatalog::all()) {
            const QString base = u"automation.action."_s + action.id + u'.';
            const ScriptAction shown = ActionPaletteListing::localized(action);
            QCOMPARE(shown.title, text(base + u"title"_s));
            QCOMPARE(shown.outcomeHint, text(base + u"hint"_s));
            QCOMPARE(shown.detail, text(base + u"detail"_s));
            QCOMPARE(shown.params.size(), action.params.size());
            // The parameters are compared by position. Translating may change label and
            // placeholder but must leave key, default and order alone: what is typed into the form
            // reaches the runner under the key.
            for (qsizetype i = 0; i < action.params.size(); ++i) {
                const QString paramBase = base + u"param."_s + action.params[i].key + u'.';
                QCOMPARE(shown.params[i].key, action.params[i].key);
                QCOMPARE(shown.params[i].label, text(paramBase + u"label"_s));
                QCOMPARE(shown.params[i].placeholder, text(paramBase + u"placeholder"_s));
                QCOMPARE(shown.params[i].defaultValue, action.params[i].defaultValue);
            }
            // What stays the action's own.
            QCOMPARE(shown.id, action.id);
            QCOMPARE(shown.symbol, action.symbol);
            QCOMPARE(shown.group, action.group);
            QCOMPARE(shown.precondition, action.precondition);

            // The row shows the title; the searchable rows are the shown ones.
            QAbstractButton* row = palette.rowButton(action.id);
            QVERIFY(row);
            QStringList labels;
            for (const QLabel* label : row->findChildren<QLabel*>())
                labels << label->text();
            QVERIFY2(labels.contains(shown.title), qPrintable(labels.join(u" | "_s)));
            QVERIFY2(labels.contains(shown.outcomeHint), qPrintable(labels.join(u" | "_s)));
            // The palette holds translated copies, yet they are looked up with the catalogue's own
            // action. This works only as long as the comparison of two actions does not take the
            // translated texts into account; if it did, contains() would fail and indexOf() would
            // give -1.
            QVERIFY(palette.visible(action.group).contains(action));
            QCOMPARE(palette.visible(action.group).at(palette.visible(action.group).indexOf(action)).title,
                     shown.title);
        }
        // sectionTitle() gives the text as it is in the table. The capitals on screen come later,
        // which is why other tests compare the section labels with upper-case text.
        for (ActionGroup group : ActionGroups::all())
            QCOMPARE(ActionPaletteListing::sectionTitle(group),
                     text(u"automation.section."_s + ActionGroups::stringValue(group)));
        // A greyed row's reason (no recent vault: the daily note needs one).
        QCOMPARE(palette.rowButton(u"daily-note"_s)->toolTip(), text(u"automation.reason.vault_active"_s));
        // Asked for directly, because a single palette state cannot bring up each of these reasons
        // on one row.
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::documentOpen),
                 text(u"automation.reason.document_open"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::documentHasPath),
                 text(u"automation.reason.document_has_path"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::tessaramindConnected),
                 text(u"automation.reason.tessaramind_connected"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::tessaramindMirrorBound),
                 text(u"automation.reason.tessaramind_mirror_bound"_s));
        // The first skill is "Zeta", which was installed without a description, so the general
        // text for local skills takes its place.
        QCOMPARE(palette.visible(ActionGroup::skills).at(0).detail, text(u"automation.skill.local"_s));
    }

    // The banner shows the runner's fixed German messages (which scripts get as they
    // are) in the interface language, counts and all; other texts as they came.
    void bannerMessageInTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message"); // as the runner gives it
        QTest::addColumn<QString>("shown");
        const auto en = AppLanguage::en;
        const auto de = AppLanguage::de;
        QTest::newRow("en: fixed") << en << u"Tagesnotiz angelegt"_s << u"Daily note created"_s;
        QTest::newRow("en: unmet precondition") << en << u"Kein Vault aktiv"_s << u"No vault is open"_s;
        // Messages with counts are recognised by their shape and built anew: the numbers 3 and
        // 1200 are taken out of the German text and put into the English one, without a thousands
        // separator.
        QTest::newRow("en: word report")
            << en << u"Wort-Report: 3 Dateien, 1200 Wörter"_s << u"Word report: 3 files, 1200 words"_s;
        QTest::newRow("en: batch export stopped")
            << en << u"Batch-Export abgebrochen: 2 ok, 1 Fehler"_s << u"Batch export stopped: 2 done, 1 failed"_s;
        QTest::newRow("en: batch export") << en << u"Batch-Export: 0 ok, 0 Fehler"_s << u"Batch export: 0 done, 0 failed"_s;
        // Even the spacing belongs to the translation: "42ms" in the runner's text becomes "42 ms"
        // in English, while the German row below keeps the text exactly as it came.
        QTest::newRow("en: skill run") << en << u"Skill ausgefuehrt (42ms)"_s << u"Skill run (42 ms)"_s;
        QTest::newRow("fr: fixed") << AppLanguage::fr << u"PDF exportiert"_s << u"PDF exporté"_s;
        QTest::newRow("ru: word report")
            << AppLanguage::ru << u"Wort-Report: 3 Dateien, 7 Wörter"_s << u"Отчёт о словах: файлов — 3, слов — 7"_s;
        // German shows the runner's own text.
        QTest::newRow("de: word report") << de << u"Wort-Report: 3 Dateien, 1200 Wörter"_s
                                         << u"Wort-Report: 3 Dateien, 1200 Wörter"_s;
        QTest::newRow("de: skill run") << de << u"Skill ausgefuehrt (42ms)"_s << u"Skill ausgefuehrt (42ms)"_s;
        QTest::newRow("de: a script's failure")
            << de << u"Externe App reagiert nicht (Timeout)."_s << u"Externe App reagiert nicht (Timeout)."_s;
        QTest::newRow("ru: a script's failure") << AppLanguage::ru << u"Reminders.app reagiert nicht — bitte starten."_s
                                                << u"Reminders.app не отвечает — запустите его."_s;
        // Taken from the function that supplies the message, so these rows test the real text and
        // not a copy of it. Only the expected translations are written out.
        const QString noDocument = ActionPreconditions::unmetMessage(ActionPrecondition::documentOpen);
        QTest::newRow("fr: unmet precondition") << AppLanguage::fr << noDocument << u"Aucun document n’est ouvert"_s;
        QTest::newRow("ru: unmet precondition") << AppLanguage::ru << noDocument << u"Нет открытого документа"_s;
        QTest::newRow("de: unmet precondition") << de << noDocument << u"Kein Dokument geöffnet"_s;
        // A failure that carries another failure has to be translated in both parts, the wrapper
        // before the colon and the reason after it.
        QTest::newRow("ru: a skill run's failure inside a failure")
            << AppLanguage::ru << u"Template-Rendering fehlgeschlagen: Kein Template gefunden"_s
            << u"Не удалось сформировать шаблон: Шаблон не найден"_s;
        // The input's name is the skill's own word. "Thema" stays as it is in the French text,
        // although it is German.
        const QString missingInput = SkillRunnerError::missingInput(u"Thema"_s).description();
        QTest::newRow("fr: a skill's missing input")
            << AppLanguage::fr << missingInput << u"Entrée manquante : Thema"_s;
        QTest::newRow("de: a skill's missing input") << de << missingInput << u"Eingabe fehlt: Thema"_s;
        QTest::newRow("it: the file a script should have written")
            << AppLanguage::it << u"Erwartet: /tmp/quillmere-action-1/name.txt"_s
            << u"Previsto: /tmp/quillmere-action-1/name.txt"_s;
        // The path itself contains ": ", as does the fixed part in front of it. The message
        // therefore cannot be split at just any colon: the whole beginning up to "gestoppt" is
        // replaced, and "/tmp/a: b.pdf" has to come through in one piece.
        QTest::newRow("fr: a stopped export and its path")
            << AppLanguage::fr << u"Export abgebrochen: im Fortschrittsfenster gestoppt: /tmp/a: b.pdf"_s
            << u"Export arrêté dans la fenêtre de progression: /tmp/a: b.pdf"_s;
        // What the tables do not hold stays as it came.
        const QString scriptError = u"Mail got an error: AppleEvent timed out."_s;
        QTest::newRow("en: a script's error") << en << scriptError << scriptError;
        // This is merely the beginning of the known reason "Kein Template gefunden". A partial
        // match must not be translated, since a skill may use such words for something else.
        QTest::newRow("en: a skill's own message") << en << u"Kein Template"_s << u"Kein Template"_s;
        // The first number has more digits than a 64-bit integer can hold, whose largest value has
        // 19. A failed conversion in Qt gives 0, so a message with such a count has to stay
        // untouched; otherwise the banner would report a wrong number.
        const QString huge = u"Wort-Report: 99999999999999999999999 Dateien, 1 Wörter"_s;
        QTest::newRow("en: a count past any number") << en << huge << huge;
        // The trailing exclamation mark is the only difference from the word report above. The
        // shape has to match the whole message, not just its beginning.
        QTest::newRow("en: almost a count") << en << u"Wort-Report: 3 Dateien, 1200 Wörter!"_s
                                            << u"Wort-Report: 3 Dateien, 1200 Wörter!"_s;
    }
    // Tests the translation of a message alone, without a palette or a run, so the rows can hold
    // messages that are hard to bring about, such as the timeout of another program.
    void bannerMessageInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(language);
        QCOMPARE(ActionPaletteListing::shownMessage(message), shown);
    }

    // Every fixed message has its text in each of the six tables.
    void bannerMessagesInEveryLanguage_data() { builtInTextsInTheInterfaceLanguage_data(); }
    void bannerMessagesInEveryLanguage()
    {
        QFETCH(AppLanguage, language);
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(language);
        // The list is kept by hand. A fixed message added to the runner is covered by this test
        // only once it is entered here as well.
        const QStringList messages{u"Kein Vault aktiv"_s,
                                   u"Tagesnotiz angelegt"_s,
                                   u"Titel fehlt"_s,
                                   u"Meeting-Note angelegt"_s,
                                   u"Kein Transkript im Clipboard"_s,
                                   u"Sprachnotiz angelegt"_s,
                                   u"Kein Dokument geöffnet"_s,
                                   u"Frontmatter ist vollständig"_s,
                                   u"Frontmatter ergänzt"_s,
                                   u"PDF exportiert"_s,
                                   u"PDF-Export fehlgeschlagen"_s,
                                   u"Keine Markdown-Dateien gefunden"_s,
                                   u"Sync fehlgeschlagen"_s,
                                   u"Vault gespiegelt"_s,
                                   u"Skill nicht gefunden"_s,
                                   u"Unbekannte Aktion"_s,
                                   u"Dokument hat keinen Pfad"_s,
                                   u"Vault nicht mit Tessaramind verbunden"_s,
                                   u"Mail-Note angelegt"_s,
                                   u"Web-Clipping angelegt"_s,
                                   u"Aufgaben uebertragen"_s,
                                   u"Skript fehlt im Bundle"_s,
                                   u"Skript-Output fehlt"_s,
                                   u"Skript lieferte leeren Dateinamen"_s};
        for (const QString& message : messages) {
            // A message without an entry comes back unchanged, and an entry without a text may
            // show up as a bare key or as nothing. The checks below tell these cases apart.
            const QString shown = ActionPaletteListing::shownMessage(message);
            QVERIFY2(!shown.trimmed().isEmpty(), qPrintable(message));
            QVERIFY2(!shown.startsWith(u"automation."_s), qPrintable(shown));
            // Only German shows the German text.
            QCOMPARE(shown == message, language == AppLanguage::de);
        }
    }

    // The runner's and the skill runner's other fixed messages, and the ones made of a
    // reason, a count or a path (a stopped export, a skill that failed), as the code
    // makes them: in every language but German no German word of theirs shows, and
    // what they carry (the path, the number, the reason) is kept whole.
    void runnerMessagesInEveryLanguage_data() { builtInTextsInTheInterfaceLanguage_data(); }

    void runnerMessagesInEveryLanguage()
    {
        QFETCH(AppLanguage, language);
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(language);
        // The path has to come through whole in each language. It must not contain a word from the
        // pattern of German words below, or the last check would fail because of the path and not
        // because of the message.
        const QString path = u"/home/kim/Schreibtisch/Bericht.pdf"_s;
        // Builds the message of a stopped export through the same function the export uses, so a
        // change of its wording reaches this test without an edit here.
        const auto stopped = [](ExportStopReason reason) {
            ScriptedExportOutcome outcome;
            outcome.end = ScriptedExportOutcome::End::stopped;
            outcome.reason = reason;
            // The message gives the limit in seconds: 10 minutes have to appear as 600, the number
            // that the row for the time limit looks for.
            outcome.timeLimit = std::chrono::minutes(10);
            return outcome.stopMessage();
        };
        // Each message with what of it must show as it came.
        const QList<std::pair<QString, QString>> messages{
            {stopped(ExportStopReason::cancelled), {}},
            {stopped(ExportStopReason::cancelled) + u": "_s + path, path},
            {stopped(ExportStopReason::quitting) + u": "_s + path, path},
            {stopped(ExportStopReason::timeLimit), u"600"_s},
            {SkillRunnerError::templateRenderFailed(u"Kein Template gefunden"_s).description(), {}},
            {SkillRunnerError::templateRenderFailed(
                 u"Ausgabe waere laenger als %1 Zeichen"_s.arg(SkillRunner::maxOutputLength))
                 .description(),
             QString::number(SkillRunner::maxOutputLength)},
            {SkillRunnerError::executionFailed(u"HTTP 502"_s).description(), u"HTTP 502"_s},
            {SkillRunnerError::missingInput(u"topic"_s).description(), u"topic"_s},
            {SkillRunnerError::invalidInputType(u"count"_s, u"number"_s).description(), u"number"_s},
            {SkillRunnerError::invalidManifest().description(), {}},
            {u"Aktion konnte nicht gestartet werden"_s, {}},
            {u"Externe App reagiert nicht (Timeout)."_s, {}},
            {u"Note konnte nicht angelegt werden"_s, {}},
            {u"Temp-Files konnten nicht geschrieben werden"_s, {}},
            {ScriptErrorText::humanize(u"Mail got an error (-609)"_s, u"03-mail-to-note"_s), {}},
            {ScriptErrorText::humanize(u"Safari got an error (-609)"_s, u"04-safari-clipper"_s), {}},
            {ScriptErrorText::humanize(u"\"Mail\" timed out (-1712)"_s, u"03-mail-to-note"_s), {}},
            {ScriptErrorText::humanize(u"\"Safari\" timed out (-1712)"_s, u"04-safari-clipper"_s), {}},
            {ScriptErrorText::humanize(u"Not authorized to send Apple events (-1743)"_s, u"07-todo-bridge"_s), {}},
            {ScriptErrorText::humanize(u"Can't get selection"_s, u"03-mail-to-note"_s), {}},
            {ScriptErrorText::humanize(u"You must enable 'Allow JavaScript from Apple Events'"_s,
                                       u"04-safari-clipper"_s),
             u"JavaScript"_s},
            {ScriptErrorText::humanize(u"Can't get front document"_s, u"04-safari-clipper"_s), {}},
            {ScriptErrorText::humanize(u"no error line here"_s, u"07-todo-bridge"_s), {}},
        };
        // Words from the German messages above, matched anywhere in the text and with their letter
        // case. One of them in another language's text means that a part was left untranslated. A
        // new message with other words needs one of them added here, or it may pass unnoticed.
        static const QRegularExpression german(
            u"abgebrochen|fehlgeschlagen|waere|laenger|Zeichen|Ausfuehrung|Eingabe|konnte|Programm wird|reagiert|"
            "erreichbar|bitte|ausgewählt|Berechtigung|blockiert|Keine|Seite"_s);
        // The second value is the part that has to be kept as it came; when it is empty, there is
        // nothing of the kind to look for and only the language is checked.
        for (const auto& [message, carried] : messages) {
            const QString shown = ActionPaletteListing::shownMessage(message);
            QVERIFY2(!shown.startsWith(u"automation."_s), qPrintable(shown));
            if (!carried.isEmpty())
                QVERIFY2(shown.contains(carried), qPrintable(shown));
            if (language != AppLanguage::de)
                QVERIFY2(!shown.contains(german), qPrintable(shown));
        }
    }

    // A skill whose output would pass the limit: the banner says so in the interface
    // language, with the limit, whole (on more lines where it must), inside the sheet.
    void longFailureShownWhole()
    {
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::en);
        QTemporaryDir folder;
        SkillRunner big(folder.filePath(u"Skills"_s));
        // The template repeats its placeholder 40 times, so a short value is enough to pass the
        // output limit. This keeps the text in the line edit small, which matters because
        // QLineEdit cuts its text at 32767 characters by default.
        QVERIFY(big.installSkill(skill(u"big"_s, u"Big"_s, SkillType::prompt, std::nullopt, u"{{in}}"_s.repeated(40),
                                       {SkillInput{u"in"_s, u"string"_s, false, std::nullopt, std::nullopt}})));
        SkillActions::connectRunner(big);
        // Declared after the runner and before the palette, so at the end the palette goes first,
        // then the shared runner is connected again, and only then is the local one destroyed. The
        // guard also works when a failed check returns early.
        const auto restore = qScopeGuard([this] { SkillActions::connectRunner(*m_skills); });
        ActionPaletteSheet palette(nullptr, big);
        palette.resize(460, 560);
        palette.show();
        palette.rowButton(u"skill:big"_s)->click();
        // Integer division and the added 1 make the output longer than the limit for any limit:
        // with 1000 the value has 26 characters and the output 1040, with 1010 it is 1040 as well.
        // Without the added 1, a limit divisible by 40 would be met exactly and not passed.
        palette.paramSheet()->field(u"in"_s)->setText(QString(SkillRunner::maxOutputLength / 40 + 1, u'x'));
        palette.paramSheet()->confirm();
        const ActionResult result = awaitBanner(palette);
        QVERIFY(!result.success);
        // Scripts get the runner's own text; the banner the interface language's.
        QVERIFY(result.message.startsWith(u"Template-Rendering fehlgeschlagen"_s));
        // The new text asks for a new layout, which is done through posted events. Without this
        // call the geometry below could still be the one from before the message.
        QCoreApplication::processEvents();
        const QLabel* message = palette.findChild<QLabel*>(u"actionPaletteBannerMessage"_s);
        // The expected text is nested just as the failure is: the sentence about the limit is the
        // argument of the sentence about the failed template.
        QCOMPARE(message->text(),
                 L10n::f(u"automation.result.skill_render_failed"_s,
                         {L10n::f(u"automation.result.output_too_long"_s,
                                  {FormatArg(qint64(SkillRunner::maxOutputLength))})}));
        // QString::number() writes plain digits, so the limit has to appear in the banner without
        // a thousands separator.
        QVERIFY(message->text().contains(QString::number(SkillRunner::maxOutputLength)));
        QVERIFY(message->wordWrap());
        // right() is the last pixel column that belongs to the label, so it has to be smaller than
        // the parent's width for the label to lie inside. The next check compares the height with
        // the one the wrapped text needs at this width; a smaller height would cut off the last
        // lines.
        QVERIFY2(message->geometry().right() < message->parentWidget()->width(), qPrintable(QString::number(message->width())));
        QVERIFY2(message->height() >= message->heightForWidth(message->width()), qPrintable(u"%1 of %2 at %3"_s.arg(message->height()).arg(message->heightForWidth(message->width())).arg(message->width())));
    }

    // A run from the English palette reports in English.
    void bannerOfARunInEnglish()
    {
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::en);
        // Without a window of its own, so the scripting target stays as it is.
        ActionPaletteSheet palette(nullptr, *m_skills);
        // There is no installed skill and no row with this id. press() takes the action directly,
        // so the run starts and fails in the runner, which is what gives the banner a message to
        // translate.
        palette.press(ScriptAction{u"skill:ghost"_s});
        const ActionResult result = awaitBanner(palette);
        QVERIFY(!result.success);
        // Scripts get the fixed text; the banner shows it in English.
        QCOMPARE(result.message, u"Skill nicht gefunden"_s);
        QCOMPARE(palette.findChild<QLabel*>(u"actionPaletteBannerMessage"_s)->text(), u"Skill not found"_s);
    }

    // With the interface in English no built-in action shows its German title or
    // detail, and the search finds the English words.
    void englishInterfaceShowsNoGermanActionText()
    {
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::en);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        for (const ScriptAction& action : ScriptActionCatalog::all()) {
            // The list is held in a variable because the reference on the next line points into
            // it.
            const QList<ScriptAction> rows = palette.visible(action.group);
            const ScriptAction& shown = rows.at(rows.indexOf(action));
            QVERIFY2(shown.title != action.title, qPrintable(shown.title));
            QVERIFY2(shown.detail != action.detail, qPrintable(shown.detail));
            for (const QLabel* label : palette.rowButton(action.id)->findChildren<QLabel*>())
                QVERIFY2(label->text() != action.title, qPrintable(label->text()));
        }
        QVERIFY(!shownSectionTitles(palette).contains(u"EINSTEIGEN"_s));
        // The search goes over the translated texts: "stand-up" comes from the English table,
        // while the German rows of sectionsAndSearch find the same action with "standup". The
        // German title, searched next, must no longer find anything.
        palette.setSearchText(u"stand-up"_s);
        QCOMPARE(ids(palette.visible(ActionGroup::einsteigen)), QStringList{u"daily-note"_s});
        palette.setSearchText(u"Tagesnotiz"_s);
        QVERIFY(palette.visible(ActionGroup::einsteigen).isEmpty());

        // The parameter form asks in English too, for the same keys.
        palette.setSearchText(QString());
        // The search was emptied first because a row that does not match has no button at all, and
        // rowButton() would give nullptr here.
        palette.rowButton(u"meeting-note"_s)->click();
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        QCOMPARE(form->field(u"attendees"_s)->placeholderText(), u"comma-separated"_s);
        QStringList labels;
        for (const QLabel* label : form->findChildren<QLabel*>())
            labels << label->text();
        QVERIFY2(labels.contains(u"Attendees"_s), qPrintable(labels.join(u" | "_s)));
        QVERIFY2(!labels.contains(u"Teilnehmer"_s), qPrintable(labels.join(u" | "_s)));
        form->reject();
    }

    void sectionsAndSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("rows"); // every shown row, section after section
        // The complete list in the order in which the palette shows it, section after section. An
        // action added to the catalogue has to be entered here at its place, or the two rows
        // without a search text fail.
        const QStringList everything{
            u"daily-note"_s,      u"meeting-note"_s,     u"voice-to-note"_s,         u"mail-to-note"_s,
            u"safari-clipper"_s,  u"todo-bridge"_s,      u"frontmatter-validator"_s, u"current-pdf"_s,
            u"batch-pdf"_s,       u"tessaramind-sync"_s, u"weekly-stats"_s,
            u"skill:zeta"_s, // capitals before small letters
            u"skill:alpha-tool"_s};
        const QStringList allSections{u"EINSTEIGEN"_s, u"REINHOLEN"_s,   u"STRUKTURIEREN"_s,
                                      u"RAUSGEBEN"_s,  u"ANALYSIEREN"_s, u"SKILLS"_s};
        QTest::newRow("empty") << QString() << allSections << everything;
        // The text is trimmed before it is used, so blanks alone count as no search and show
        // everything.
        QTest::newRow("blanks and tabs only") << u"  \t "_s << allSections << everything;
        QTest::newRow("title, any letter case")
            << u" pdf\t"_s << QStringList{u"RAUSGEBEN"_s} << QStringList{u"current-pdf"_s, u"batch-pdf"_s};
        QTest::newRow("outcome hint") << u"7-TAGE"_s << QStringList{u"ANALYSIEREN"_s} << QStringList{u"weekly-stats"_s};
        QTest::newRow("detail") << u"standup"_s << QStringList{u"EINSTEIGEN"_s} << QStringList{u"daily-note"_s};
        QTest::newRow("skill description")
            << u"markdown tables"_s << QStringList{u"SKILLS"_s} << QStringList{u"skill:alpha-tool"_s};
        // The word comes from the general text that stands in for a missing description, so the
        // search covers what the row shows and not only what the skill's manifest holds.
        QTest::newRow("skill without description")
            << u"lokaler"_s << QStringList{u"SKILLS"_s} << QStringList{u"skill:zeta"_s};
        // Id and symbol are not shown as text and are therefore not searched: even the full id of
        // an existing row finds nothing.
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
        // The result is checked from three sides: the section labels on screen, the palette's own
        // lists of sections and rows, and the buttons. A filter that reached only one of them
        // would be noticed.
        QCOMPARE(shownSectionTitles(palette), sections);
        QStringList shown;
        for (ActionGroup group : palette.shownSections())
            shown << ids(palette.visible(group));
        QCOMPARE(shown, rows);
        for (const QString& id : rows)
            QVERIFY2(palette.rowButton(id), qPrintable(id));
        // Rows that do not match are absent and not just hidden, so no button is found for them.
        if (rows.isEmpty())
            QVERIFY(!palette.rowButton(u"daily-note"_s));
    }

    void skillsAreActions()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        const QList<ScriptAction> skills = palette.visible(ActionGroup::skills);
        QCOMPARE(skills.size(), 2);
        const ScriptAction& zeta = skills.at(0);
        QCOMPARE(zeta.title, u"Zeta"_s);
        QCOMPARE(zeta.outcomeHint, u"Prompt"_s);
        QCOMPARE(zeta.symbol, u"bolt.horizontal"_s);
        QCOMPARE(zeta.detail, u"Lokaler Skill"_s);
        QCOMPARE(zeta.precondition, ActionPrecondition::none);
        // Both inputs with the key "tone" are kept in the action. They are merged into one field
        // only when the form is built.
        QCOMPARE(zeta.params.size(), 3);
        // An input has no label of its own, so its key serves as one. Without a default, the value
        // starts empty and the input's own hint becomes the placeholder.
        QCOMPARE(zeta.params.at(0), (ActionParam{u"topic"_s, u"topic"_s, u"What about"_s, QString()}));
        // Here it is the other way round: the input has a default and no hint, so "dry" serves as
        // the placeholder and as the starting value.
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
        // The batch export is the one action among these that can run without a vault, a document
        // or a binding.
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
        // The same three reasons are expected with and without a recent vault, so opening a vault
        // must not make these rows available or change what they say.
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
        // The data function runs before init(), when the language of the test is not yet set. Its
        // rows can therefore hold keys, which are turned into text here; reasons already written
        // out in German are left alone.
        if (reason.startsWith(u"automation."_s))
            reason = L10n::f(reason);
        setRecentVaults(recentVaults);
        // Without a window: no vault of its own and no document.
        ActionPaletteSheet palette(nullptr, *m_skills);
        QAbstractButton* row = palette.rowButton(action);
        QVERIFY(row);
        QCOMPARE(row->isEnabled(), reason.isEmpty());
        // Only built-in actions get past this point, because the skill row of the table has an
        // empty reason. That is why the result of find() can be dereferenced below without a
        // check.
        if (!reason.isEmpty()) {
            QCOMPARE(row->toolTip(), reason);
            QVERIFY(!row->findChild<QLabel*>(u"rowNote"_s)->text().isEmpty());
            // These three texts have to name the platform, so this expectation ties the test to
            // Linux.
            if (action == u"mail-to-note" || action == u"safari-clipper" || action == u"todo-bridge")
                QVERIFY2(reason.contains(u"Linux"_s), qPrintable(reason));
            // The press is refused too, not only the button.
            palette.press(*ScriptActionCatalog::find(action));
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
            const std::optional<QString> code = AppLanguages::bundleCode(language);
            if (!code)
                continue;
            // The column holds the key and not the text, since the language of the row is set only
            // when the test itself runs.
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
        m_language = std::make_unique<InterfaceLanguage>(language);
        reason = L10n::f(reason);
        ActionPaletteSheet palette(nullptr, *m_skills);
        palette.resize(palette.sizeHint());
        palette.show();
        // Until the window is on screen the layout may still change. The geometry of the note is
        // read after this point, at the size the palette asks for itself.
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        QAbstractButton* row = palette.rowButton(action);
        QVERIFY(row);
        auto* note = row->findChild<QLabel*>(u"rowNote"_s);
        // Equal text alone does not prove that it can be read, since a label keeps its full text
        // even when it is drawn cut off. The two checks after it look at how the text fits the
        // label and whether the label fits the row.
        QCOMPARE(note->text(), reason);
        QVERIFY2(textShownWhole(*note), qPrintable(reason));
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
        // The export needs an open document but no file behind it: the document created in
        // initTestCase was never saved.
        QTest::newRow("own document has no file") << u"beta"_s << u"current-pdf"_s << true;
        QTest::newRow("no vault of its own: the recent one") << u"empty"_s << u"daily-note"_s << true;
        // The recent vault helps out for the actions that need some vault, but its binding does
        // not count. Alpha is bound, and the sync still stays unavailable.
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
        // The fetched variable hides the method of the same name, so the call needs "this->". The
        // name "none" gives nullptr and thus a palette without a window.
        ActionPaletteSheet palette(this->window(window), *m_skills);
        // The window's own vault comes first, and the first recent vault stands in when there is
        // none; "empty" and "none" both end up with Alpha.
        QCOMPARE(palette.context().activeVaultName, std::optional<QString>(window == u"beta" ? u"Beta"_s : u"Alpha"_s));
        QCOMPARE(palette.rowButton(action)->isEnabled(), available);
        QCOMPARE(palette.availability(*ScriptActionCatalog::find(action)).available, available);
    }

    // A run from the palette acts on the palette's window, although another window is
    // the scripting target.
    void runActsOnThePalettesWindow()
    {
        // Without this the test would prove nothing: only while Gamma is the scripting target does
        // a note in Beta's folder show that the palette's window was used.
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), m_gamma.get());
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.rowButton(u"daily-note"_s)->click();
        const ActionResult result = awaitBanner(palette);
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(result.detail);
        QCOMPARE(QFileInfo(*result.detail).absolutePath(), vault(u"Beta"_s));
        // The folders are shared by the whole test class, so no other test may write a file into
        // Gamma or Alpha, or these two checks fail for a reason that lies elsewhere.
        QVERIFY(QDir(vault(u"Gamma"_s)).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(vault(u"Alpha"_s)).entryList(QDir::Files).isEmpty());
    }

    void parameterFormFeedsTheRunner_data()
    {
        QTest::addColumn<QString>("title"); // typed into the form; empty: nothing typed
        QTest::addColumn<QString>("attendees");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // The messages are the runner's own German texts, compared with the result and not with
        // the banner, so they do not depend on the interface language.
        QTest::newRow("typed") << u"Quarterly Review"_s << u"Ann, Bob"_s << true << u"Meeting-Note angelegt"_s;
        QTest::newRow("nothing typed") << QString() << QString() << false << u"Titel fehlt"_s;
        QTest::newRow("blanks as title") << u"   "_s << u"Ann"_s << false << u"Titel fehlt"_s;
    }
    void parameterFormFeedsTheRunner()
    {
        QFETCH(QString, title);
        QFETCH(QString, attendees);
        QFETCH(bool, success);
        QFETCH(QString, message);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        // This action has parameters, so the click opens the form and starts no run; the action
        // waits as the pending one until the form is confirmed or rejected.
        palette.rowButton(u"meeting-note"_s)->click();
        QCOMPARE(palette.pendingAction()->id, u"meeting-note"_s);
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        QVERIFY(!palette.isRunning());
        QCOMPARE(form->field(u"title"_s)->text(), QString());
        QCOMPARE(form->field(u"title"_s)->placeholderText(), u"Quarterly Review"_s);
        QCOMPARE(form->field(u"attendees"_s)->text(), QString());
        QTest::keyClicks(form->field(u"title"_s), title);
        QTest::keyClicks(form->field(u"attendees"_s), attendees);
        // The form hands over the text untrimmed: the row with a title of three blanks expects
        // exactly those blanks here. That they do not count as a title is decided later, by the
        // run.
        QCOMPARE(form->values(), (QHash<QString, QString>{{u"title"_s, title}, {u"attendees"_s, attendees}}));
        // Return in a field confirms the form. The pending action is cleared at that moment,
        // before the result of the run is known.
        QTest::keyClick(form->field(u"attendees"_s), Qt::Key_Return);
        QVERIFY(!palette.pendingAction());
        const ActionResult result = awaitBanner(palette);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        if (success) {
            // A file that cannot be opened gives an empty array, so the two checks on its content
            // fail instead of the test going on without it.
            const QByteArray note = [&] {
                QFile file(*result.detail);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }();
            QCOMPARE(QFileInfo(*result.detail).absolutePath(), vault(u"Beta"_s));
            QVERIFY(note.contains("Quarterly Review"));
            QVERIFY(note.contains("Ann, Bob"));
        }
    }

    // A skill's title, description and input names, and what it gives back, are shown
    // as written in the row, the form and the banner, never as markup.
    void skillTextsAreShownAsWritten()
    {
        QTemporaryDir folder;
        SkillRunner marked(folder.filePath(u"Skills"_s));
        // Markup is put into each text a skill can bring along: title, description, template and
        // even the name of the input. The name has to match the placeholder in the template letter
        // for letter, tags included.
        QVERIFY(marked.installSkill(skill(u"marked"_s, u"<b>Marked</b> skill"_s, SkillType::prompt,
                                          u"<img src='file:///x.png'>Described"_s, u"<h1>Out</h1> {{<u>in</u>}}"_s,
                                          {SkillInput{u"<u>in</u>"_s, u"string"_s, false, std::nullopt, std::nullopt}})));
        SkillActions::connectRunner(marked);
        const auto restore = qScopeGuard([this] { SkillActions::connectRunner(*m_skills); });
        ActionPaletteSheet palette(m_beta.get(), marked);
        QAbstractButton* row = palette.rowButton(u"skill:marked"_s);
        QVERIFY(row);
        verifyShownAsWritten(row, 2);
        // A failed check inside the helper leaves only the helper. Without this query the test
        // would go on with a row or form that is already known to be wrong.
        if (QTest::currentTestFailed())
            return;
        row->click();
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        verifyShownAsWritten(form, 3);
        if (QTest::currentTestFailed())
            return;
        QTest::keyClicks(form->field(u"<u>in</u>"_s), u"x"_s);
        QTest::keyClick(form->field(u"<u>in</u>"_s), Qt::Key_Return);
        const ActionResult result = awaitBanner(palette);
        QVERIFY(result.success);
        // The tags from the template come back unchanged, and only the placeholder has been
        // replaced by the typed "x".
        QCOMPARE(result.detail, u"<h1>Out</h1> x"_s);
        verifyShownAsWritten(palette.findChild<QLabel*>(u"actionPaletteBannerDetail"_s)->parentWidget(), 1);
    }

    void cancelledFormRunsNothing()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.rowButton(u"meeting-note"_s)->click();
        // QPointer becomes null when the form is destroyed. The wait after Escape depends on that,
        // since the form may be deleted only once the event loop runs again.
        QPointer<ActionParamSheet> form = palette.paramSheet();
        QTest::keyClicks(form->field(u"title"_s), u"Dropped"_s);
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(!form);
        QVERIFY(!palette.pendingAction());
        QVERIFY(!palette.isRunning());
        QVERIFY(!palette.resultBanner());
        // The next form starts from the defaults again.
        palette.rowButton(u"meeting-note"_s)->click();
        QCOMPARE(palette.paramSheet()->field(u"title"_s)->text(), QString());
    }

    // The selected row runs from the keyboard: the first runnable row is selected, Down
    // and Up move the selection, Return runs it from the search field or its row, and Tab
    // takes the focus to it.
    void keyboardRunsTheSelectedRow_data()
    {
        QTest::addColumn<QString>("typed"); // into the search field first
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("ran"); // the action run or asked for; empty: none
        // The keys are words separated by single blanks and are sent one after the other. The
        // names have to be in the table of the test below; one that is missing there would be sent
        // as key 0.
        QTest::newRow("Return") << QString() << u"Return"_s << u"daily-note"_s;
        QTest::newRow("Enter") << QString() << u"Enter"_s << u"daily-note"_s;
        QTest::newRow("Down, Return") << QString() << u"Down Return"_s << u"meeting-note"_s;
        QTest::newRow("Down, Up, Return") << QString() << u"Down Up Return"_s << u"daily-note"_s;
        // The selection does not wrap around: Up on the first row stays there, so Return still
        // runs the first action.
        QTest::newRow("Up at the top, Return") << QString() << u"Up Return"_s << u"daily-note"_s;
        QTest::newRow("Tab, Return") << QString() << u"Tab Return"_s << u"daily-note"_s;
        QTest::newRow("Tab, Down, Return") << QString() << u"Tab Down Return"_s << u"meeting-note"_s;
        // With the focus on the row itself, Space works as it does for any Qt button. Down first
        // moves the selection to the second row, and Tab then goes to that row and not to the
        // first.
        QTest::newRow("Down, Tab, Space") << QString() << u"Down Tab Space"_s << u"meeting-note"_s;
        QTest::newRow("search, Return") << u"  MEETING "_s << u"Return"_s << u"meeting-note"_s;
        // Greyed rows are passed over: this search finds one, and nothing runs.
        QTest::newRow("search of a greyed row, Down, Return") << u"Reminders"_s << u"Down Return"_s << QString();
        QTest::newRow("search of nothing, Return") << u"no such action"_s << u"Return"_s << QString();
    }
    void keyboardRunsTheSelectedRow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QString, ran);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.show();
        palette.activateWindow();
        // Qt reports a focus widget only for the active window, so without this wait the loop
        // below could find none.
        QVERIFY(QTest::qWaitForWindowActive(&palette));
        auto* search = palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s);
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, typed);
        const QHash<QString, Qt::Key> named{{u"Return"_s, Qt::Key_Return}, {u"Enter"_s, Qt::Key_Enter},
                                            {u"Down"_s, Qt::Key_Down},     {u"Up"_s, Qt::Key_Up},
                                            {u"Tab"_s, Qt::Key_Tab},       {u"Space"_s, Qt::Key_Space}};
        for (const QString& key : keys.split(u' ')) {
            // The focus is asked for anew before each key, because Tab moves it from the search
            // field to the selected row and the next key has to go there.
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused == search || palette.isAncestorOf(focused));
            if (key == u"Return" || key == u"Enter" || key == u"Space") {
                // What runs is what the palette shows as selected.
                QCOMPARE(framedRows(palette), ran.isEmpty() ? QStringList() : QStringList{ran});
                if (focused != search)
                    QCOMPARE(focused, palette.rowButton(ran));
            }
            QTest::keyClick(focused, named.value(key));
        }
        if (ran.isEmpty()) {
            QVERIFY(!palette.isRunning() && !palette.resultBanner() && !palette.pendingAction());
            return;
        }
        // An action with parameters only opens its form, so the pending action is the proof that
        // the right row was chosen. The form is then rejected, so nothing is written for it.
        if (!ScriptActionCatalog::find(ran)->params.isEmpty()) {
            QCOMPARE(palette.pendingAction()->id, ran);
            palette.paramSheet()->reject();
            return;
        }
        // The run may already have ended by now, so either state shows that it was started.
        QVERIFY(palette.isRunning() || palette.resultBanner());
        QVERIFY(!palette.pendingAction());
        const ActionResult result = awaitBanner(palette);
        // Several rows run the daily note in the same Beta folder, so a repeat on the same day has
        // to count as a success too.
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Skill actions run through the skill store the runner was connected to; the
    // banner shows success with the output and failure with the store's message.
    void skillRunsThroughTheConnectedStore_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // for a success, its beginning
        QTest::addColumn<QString>("detail"); // empty: none shown
        // Only the beginning of the message is compared, since it goes on with the duration of the
        // run, which differs each time.
        QTest::newRow("rendered") << u"skill:zeta"_s << u"Qt"_s << true << u"Skill ausgefuehrt ("_s << u"Notes on Qt"_s;
        QTest::newRow("empty input counts as given")
            << u"skill:zeta"_s << QString() << true << u"Skill ausgefuehrt ("_s << u"Notes on "_s;
        // Values are put in once and not searched for placeholders again. Otherwise "{{tone}}"
        // would turn into "dry", the default of the skill's other input.
        QTest::newRow("placeholder in a value stays")
            << u"skill:zeta"_s << u"{{tone}}"_s << true << u"Skill ausgefuehrt ("_s << u"Notes on {{tone}}"_s;
        // "Notes on " has 9 characters, and with 191 of the 300 typed ones that makes 200,
        // followed by the ellipsis. Only the shown detail is cut: the clipboard is expected to
        // hold all 309 characters.
        QTest::newRow("long output cut at 200")
            << u"skill:zeta"_s << QString(300, u'x') << true << u"Skill ausgefuehrt ("_s
            << (u"Notes on "_s + QString(191, u'x') + QChar(0x2026));
        QTest::newRow("not installed") << u"skill:ghost"_s << QString() << false << u"Skill nicht gefunden"_s
                                       << QString();
    }
    void skillRunsThroughTheConnectedStore()
    {
        QFETCH(QString, action);
        QFETCH(QString, topic);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        ScriptAction pressed;
        pressed.id = action;
        pressed.group = ActionGroup::skills;
        // A skill that is not installed has no row to click, so its action goes to press()
        // directly, with just an id and a group.
        if (QAbstractButton* row = palette.rowButton(action)) {
            row->click();
            QLineEdit* field = palette.paramSheet()->field(u"topic"_s);
            // Of two inputs named alike the first default counts, and one field shows.
            QCOMPARE(palette.paramSheet()->values().value(u"tone"_s), u"dry"_s);
            // Three inputs but two fields: "topic" and the one shared by both "tone" inputs.
            QCOMPARE(palette.paramSheet()->findChildren<QLineEdit*>().size(), 2);
            QTest::keyClicks(field, topic);
            palette.paramSheet()->confirm();
        } else {
            palette.press(pressed);
        }
        const ActionResult result = awaitBanner(palette);
        QCOMPARE(result.success, success);
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        QCOMPARE(result.detail.value_or(QString()), detail);
        const QLabel* detailLabel = palette.findChild<QLabel*>(u"actionPaletteBannerDetail"_s);
        // The palette is never shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() tells whether the label would be seen if the palette were.
        QCOMPARE(detailLabel->isVisibleTo(&palette), !detail.isEmpty());
        QCOMPARE(detailLabel->toolTip(), detail);
        if (success)
            QCOMPARE(QGuiApplication::clipboard()->text(), zetaTemplate.left(9) + topic);
        // A successful run has to record the time of use. After a failure nothing is asked,
        // because an earlier row may already have set it.
        QVERIFY(m_skills->getSkill(u"zeta"_s)->lastUsedAt || !success);
    }

    void bannerStaysUntilOKAndRowsWaitForTheRun()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        QWidget* ok = palette.findChild<QWidget*>(u"actionPaletteBannerOK"_s);
        QVERIFY(!ok->isVisibleTo(&palette));

        // The skill has no inputs, so the click starts the run without a form. The checks up to
        // awaitBanner() rely on the result arriving only once the event loop runs again.
        palette.rowButton(u"skill:alpha-tool"_s)->click();
        // While the run is under way every row is disabled and a press does nothing.
        QVERIFY(palette.isRunning());
        QVERIFY(!palette.rowButton(u"batch-pdf"_s)->isEnabled());
        palette.press(*ScriptActionCatalog::find(u"batch-pdf"_s));
        QVERIFY(!palette.pendingAction());
        ActionResult result = awaitBanner(palette);
        QVERIFY(result.success);
        QVERIFY(ok->isVisibleTo(&palette));
        QVERIFY(palette.rowButton(u"batch-pdf"_s)->isEnabled());

        // A failure replaces it; starting a run does not clear it.
        palette.press(ScriptAction{u"skill:ghost"_s});
        // The old result is still there right after the press. This is why awaitBanner() looks at
        // isRunning() first and does not take the first banner it finds.
        QCOMPARE(*palette.resultBanner(), result);
        result = awaitBanner(palette);
        QVERIFY(!result.success);
        QCOMPARE(result.message, u"Skill nicht gefunden"_s);

        // OK is the way to clear the banner by hand: the result is dropped and the button goes
        // away with it.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!palette.resultBanner());
        QVERIFY(!ok->isVisibleTo(&palette));
    }

    void textsFollowALanguageSwitch_data() { builtInTextsInTheInterfaceLanguage_data(); }

    // An open palette, its banner and its open parameter form read in the newly chosen
    // language at once; the selection and what was typed stay.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        m_language.reset();
        // The starting language has to differ from the one switched to, or nothing would change
        // and the test would pass without a switch. The German row starts in Russian, the others
        // in German.
        m_language = std::make_unique<InterfaceLanguage>(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        // A failed run leaves its banner: the meeting note without a title.
        palette.rowButton(u"meeting-note"_s)->click();
        // Return with an empty title confirms the form, and the run fails for want of a title.
        // This gives the banner a message with a known key in each table.
        QTest::keyClick(palette.paramSheet()->field(u"title"_s), Qt::Key_Return);
        QVERIFY(!awaitBanner(palette).success);
        // Moves the selection away from the first row, where it starts. Otherwise a palette that
        // lost its selection and began again at the top would look just like one that kept it.
        QTest::keyClick(palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s), Qt::Key_Down);
        palette.rowButton(u"meeting-note"_s)->click();
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        QTest::keyClicks(form->field(u"attendees"_s), u"Ann"_s);
        const QStringList framedBefore = framedRows(palette);

        // Switches the language underneath the open palette. No events are processed between this
        // call and the checks, so the texts have to be in the new language by the time they are
        // read.
        L10n::setOverrideLanguage(language);
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        const auto word = [&](const QString& key) {
            const QString found = table.value(key);
            if (found.isEmpty())
                qWarning("no text for %s", qPrintable(key));
            return found;
        };
        // The table holds two kinds of keys: plain interface words under their German text, and
        // the automation texts under dotted names.
        QCOMPARE(palette.findChild<QLabel*>(u"actionPaletteTitle"_s)->text(), word(u"Aktionen"_s));
        QCOMPARE(palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s)->placeholderText(), word(u"Suche…"_s));
        QCOMPARE(palette.findChild<QAbstractButton*>(u"actionPaletteClose"_s)->text(), word(u"Schließen"_s));
        QCOMPARE(palette.findChild<QAbstractButton*>(u"actionPaletteBannerOK"_s)->text(), word(u"OK"_s));
        // The banner is translated again from the result it stands for, so the old text must not
        // simply stay in the label.
        QCOMPARE(palette.findChild<QLabel*>(u"actionPaletteBannerMessage"_s)->text(),
                 word(u"automation.result.title_missing"_s));
        QVERIFY2(shownSectionTitles(palette).contains(word(u"automation.section.einsteigen"_s).toUpper()),
                 qPrintable(shownSectionTitles(palette).join(u" | "_s)));
        QStringList rowTexts;
        for (const QLabel* label : palette.rowButton(u"meeting-note"_s)->findChildren<QLabel*>())
            rowTexts << label->text();
        QVERIFY2(rowTexts.contains(word(u"automation.action.meeting-note.title"_s)), qPrintable(rowTexts.join(u" | "_s)));
        QCOMPARE(framedRows(palette), framedBefore);

        // The form has to be the same object as before. A new one in the right language would lose
        // the text typed into it, which is checked at the end.
        QCOMPARE(palette.paramSheet(), form);
        const QString base = u"automation.action.meeting-note."_s;
        QCOMPARE(form->windowTitle(), word(base + u"title"_s));
        QCOMPARE(form->findChild<QLabel*>(u"paramTitle"_s)->text(), word(base + u"title"_s));
        QCOMPARE(form->findChild<QLabel*>(u"paramDetail"_s)->text(), word(base + u"detail"_s));
        QCOMPARE(form->findChild<QLabel*>(u"paramLabel:title"_s)->text(), word(base + u"param.title.label"_s));
        QCOMPARE(form->field(u"attendees"_s)->placeholderText(), word(base + u"param.attendees.placeholder"_s));
        QCOMPARE(form->findChild<QAbstractButton*>(u"paramCancel"_s)->text(), word(u"Abbrechen"_s));
        QCOMPARE(form->findChild<QAbstractButton*>(u"paramRun"_s)->text(), word(u"Ausführen"_s));
        QCOMPARE(form->field(u"attendees"_s)->text(), u"Ann"_s);
        form->reject();
    }

    // The windows are released in the reverse order of their creation. The skill runner and the
    // temporary folder follow when the test object itself is destroyed.
    void cleanupTestCase()
    {
        m_gamma.reset();
        m_beta.reset();
        m_empty.reset();
    }
};

// The include of the .moc file at the end has to stay: a class with Q_OBJECT that is defined in a
// .cpp file gets its meta-object code only that way. It comes after the namespace is closed
// because the generated code names the class with its namespace.
QUILLMERE_TEST_MAIN(TestActionPaletteSheet)
} // namespace tst_actionpalettesheet
#include "tst_actionpalettesheet.moc"
