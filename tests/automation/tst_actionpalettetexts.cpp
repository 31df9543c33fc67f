/*
 * Drives the action palette and its listing functions in several interface languages and compares
 * what they show with the translation tables or with literal strings. Data functions supply one
 * row per language or per message; a test then replaces the shared language object, builds a
 * palette where it needs widgets, and reads labels, tooltips and banner text back. Runs go through
 * the palette to a banner, where the raw German result for scripts and the translated text for the
 * user are checked side by side. The language has to be set before the palette is built, except in
 * the test that switches it while palette, banner and form are open.
 */
#include "actionpalettefixture.h"
#include "testregistry.h"

namespace tst_actionpalettetexts {

using namespace actionpalettefixture;

// The action palette's texts: built-in texts, banners and runner messages in the interface
// language, failures shown whole, and a switch of language.
class TestActionPaletteTexts : public ActionPaletteTest {
    Q_OBJECT
private slots:
    // Qt Test calls these four by name through the meta-object, and each hands on to the fixture's
    // function of the same name. The class name before the call is needed: without it the method
    // would call itself without end.
    void initTestCase() { ActionPaletteTest::initTestCase(); }
    void init() { ActionPaletteTest::init(); }
    void cleanup() { ActionPaletteTest::cleanup(); }
    void cleanupTestCase() { ActionPaletteTest::cleanupTestCase(); }

    // Every text a built-in action shows (title, outcome hint, detail, the labels and
    // placeholders of its parameters), the section titles and the reasons of greyed
    // rows are in the interface language, in each of the six languages.
    void builtInTextsInTheInterfaceLanguage_data()
    {
        // The rows made here also serve other tests through their own data functions, so the
        // column name and type must stay in step with the QFETCH in each of them.
        QTest::addColumn<AppLanguage>("language");
        for (AppLanguage language : allCases<AppLanguage>()) {
            // A language without a bundle code gets no row. The tests fed from here can therefore
            // dereference bundleCode() without checking it again.
            if (const std::optional<QString> code = AppLanguages::bundleCode(language))
                QTest::newRow(qPrintable(*code)) << language;
        }
    }

    void builtInTextsInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        // The old object goes first. With the assignment alone, the new object would be
        // constructed while the old one still lived, and the old destructor would run after the
        // new language had been set.
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(language);
        // Expected texts come straight from the language's table, not through the functions under
        // test, so a wrong key in the listing shows up as a difference. The pointer is checked
        // before the lambda below dereferences it.
        const QHash<QString, QString>* table = L10n::table(*AppLanguages::bundleCode(language));
        QVERIFY(table);
        // A missing key yields an empty string from value(). The warning names that key, which a
        // comparison of two texts would not reveal.
        const auto text = [table](const QString& key) {
            const QString found = table->value(key);
            if (found.trimmed().isEmpty())
                qWarning("no text for %s", qPrintable(key));
            return found;
        };
        // Takes away the recent vault, so that the daily note's row is greyed and carries the
        // reason compared further down.
        setRecentVaults(false);
        ActionPaletteSheet palette(nullptr, *m_skills);
        for (const ScriptAction& action : ScriptActionCatalog::all()) {
            // Keys are built from the action's id: for meeting-note the title is looked up as
            // automation.action.meeting-note.title.
            const QString base = u"automation.action."_s + action.id + u'.';
            const ScriptAction shown = ActionPaletteListing::localized(action);
            QCOMPARE(shown.title, text(base + u"title"_s));
            QCOMPARE(shown.outcomeHint, text(base + u"hint"_s));
            QCOMPARE(shown.detail, text(base + u"detail"_s));
            // The sizes are compared before the loop because a failed QCOMPARE leaves the
            // function; the index taken from the untranslated list is then valid in the translated
            // one too.
            QCOMPARE(shown.params.size(), action.params.size());
            for (qsizetype i = 0; i < action.params.size(); ++i) {
                // Parameter keys nest under the action's: the title field of meeting-note has its
                // label at automation.action.meeting-note.param.title.label. The parameter's own
                // key must survive translation, since the form's fields are fetched by it, and the
                // default value is data rather than text to translate.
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
            // The labels are collected without regard to their order or object names, so the row's
            // layout may change as long as both texts appear whole in labels of their own.
            for (const QLabel* label : row->findChildren<QLabel*>())
                labels << label->text();
            QVERIFY2(labels.contains(shown.title), qPrintable(labels.join(u" | "_s)));
            QVERIFY2(labels.contains(shown.outcomeHint), qPrintable(labels.join(u" | "_s)));
            // The lookup passes the untranslated action and still has to find the translated row.
            // Equality between actions must therefore not depend on the title or the other
            // translated texts.
            QVERIFY(palette.visible(action.group).contains(action));
            QCOMPARE(palette.visible(action.group).at(palette.visible(action.group).indexOf(action)).title,
                     shown.title);
        }
        // Section keys come from the group's string value, as in automation.section.einsteigen.
        // The texts are compared here before any change to capitals, which the palette's headings
        // show.
        for (ActionGroup group : ActionGroups::all())
            QCOMPARE(ActionPaletteListing::sectionTitle(group),
                     text(u"automation.section."_s + ActionGroups::stringValue(group)));
        // A greyed row's reason (no recent vault: the daily note needs one).
        QCOMPARE(palette.rowButton(u"daily-note"_s)->toolTip(), text(u"automation.reason.vault_active"_s));
        // The remaining reasons are asked for directly, one precondition at a time, so no document
        // or connection has to be staged for a greyed row.
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::documentOpen),
                 text(u"automation.reason.document_open"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::documentHasPath),
                 text(u"automation.reason.document_has_path"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::tessaramindConnected),
                 text(u"automation.reason.tessaramind_connected"_s));
        QCOMPARE(ActionPaletteListing::reasonText(ActionPrecondition::tessaramindMirrorBound),
                 text(u"automation.reason.tessaramind_mirror_bound"_s));
        // Taking at(0) needs at least one skill in the fixture's runner, as QList::at() must not
        // be called on an empty list.
        QCOMPARE(palette.visible(ActionGroup::skills).at(0).detail, text(u"automation.skill.local"_s));
    }

    // The banner shows the runner's fixed German messages (which scripts get as they
    // are) in the interface language, counts and all; other texts as they came.
    void bannerMessageInTheInterfaceLanguage_data()
    {
        // Each row pairs a runner message with the exact text expected on the banner. The expected
        // texts are written out instead of read from the tables, so a changed translation has to
        // be changed here as well.
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message"); // as the runner gives it
        QTest::addColumn<QString>("shown");
        const auto en = AppLanguage::en;
        const auto de = AppLanguage::de;
        QTest::newRow("en: fixed") << en << u"Tagesnotiz angelegt"_s << u"Daily note created"_s;
        QTest::newRow("en: unmet precondition") << en << u"Kein Vault aktiv"_s << u"No vault is open"_s;
        // The counts are lifted out of the German sentence and set into the English one: 3 and
        // 1200 reappear as plain digits, without a thousands separator.
        QTest::newRow("en: word report")
            << en << u"Wort-Report: 3 Dateien, 1200 Wörter"_s << u"Word report: 3 files, 1200 words"_s;
        QTest::newRow("en: batch export stopped")
            << en << u"Batch-Export abgebrochen: 2 ok, 1 Fehler"_s << u"Batch export stopped: 2 done, 1 failed"_s;
        // Zero is a count like any other and must not be taken for a missing number.
        QTest::newRow("en: batch export") << en << u"Batch-Export: 0 ok, 0 Fehler"_s << u"Batch export: 0 done, 0 failed"_s;
        // Just the number is carried over. The space in "42 ms" belongs to the English text, as
        // the runner writes "42ms" without one.
        QTest::newRow("en: skill run") << en << u"Skill ausgefuehrt (42ms)"_s << u"Skill run (42 ms)"_s;
        QTest::newRow("fr: fixed") << AppLanguage::fr << u"PDF exportiert"_s << u"PDF exporté"_s;
        QTest::newRow("ru: word report")
            << AppLanguage::ru << u"Wort-Report: 3 Dateien, 7 Wörter"_s << u"Отчёт о словах: файлов — 3, слов — 7"_s;
        // German shows the runner's own text.
        QTest::newRow("de: word report") << de << u"Wort-Report: 3 Dateien, 1200 Wörter"_s
                                         << u"Wort-Report: 3 Dateien, 1200 Wörter"_s;
        // Spelling and spacing stay exactly as the runner wrote them, which shows that the German
        // message is not rebuilt from its parts.
        QTest::newRow("de: skill run") << de << u"Skill ausgefuehrt (42ms)"_s << u"Skill ausgefuehrt (42ms)"_s;
        QTest::newRow("de: a script's failure")
            << de << u"Externe App reagiert nicht (Timeout)."_s << u"Externe App reagiert nicht (Timeout)."_s;
        QTest::newRow("ru: a script's failure") << AppLanguage::ru << u"Reminders.app reagiert nicht — bitte starten."_s
                                                << u"Reminders.app не отвечает — запустите его."_s;
        // The input is taken from the precondition itself, so the French and Russian rows follow
        // the wording the code really produces, while the German row pins that wording.
        const QString noDocument = ActionPreconditions::unmetMessage(ActionPrecondition::documentOpen);
        QTest::newRow("fr: unmet precondition") << AppLanguage::fr << noDocument << u"Aucun document n’est ouvert"_s;
        QTest::newRow("ru: unmet precondition") << AppLanguage::ru << noDocument << u"Нет открытого документа"_s;
        QTest::newRow("de: unmet precondition") << de << noDocument << u"Kein Dokument geöffnet"_s;
        // Two messages in one: the part before the colon and the reason after it are both known
        // and both have to be translated. Translating the opening alone would leave a German
        // reason behind a Russian start.
        QTest::newRow("ru: a skill run's failure inside a failure")
            << AppLanguage::ru << u"Template-Rendering fehlgeschlagen: Kein Template gefunden"_s
            << u"Не удалось сформировать шаблон: Шаблон не найден"_s;
        // The input's name, Thema, belongs to the skill, so it stays German inside the French
        // sentence.
        const QString missingInput = SkillRunnerError::missingInput(u"Thema"_s).description();
        QTest::newRow("fr: a skill's missing input")
            << AppLanguage::fr << missingInput << u"Entrée manquante : Thema"_s;
        QTest::newRow("de: a skill's missing input") << de << missingInput << u"Eingabe fehlt: Thema"_s;
        QTest::newRow("it: the file a script should have written")
            << AppLanguage::it << u"Erwartet: /tmp/quillmere-action-1/name.txt"_s
            << u"Previsto: /tmp/quillmere-action-1/name.txt"_s;
        // The separator ": " occurs three times here, once inside the path. Cutting at the last
        // one would leave "b.pdf" as the path, and cutting at the first would split the fixed
        // sentence; the expected text keeps "/tmp/a: b.pdf" whole.
        QTest::newRow("fr: a stopped export and its path")
            << AppLanguage::fr << u"Export abgebrochen: im Fortschrittsfenster gestoppt: /tmp/a: b.pdf"_s
            << u"Export arrêté dans la fenêtre de progression: /tmp/a: b.pdf"_s;
        // What the tables do not hold stays as it came.
        const QString scriptError = u"Mail got an error: AppleEvent timed out."_s;
        QTest::newRow("en: a script's error") << en << scriptError << scriptError;
        // "Kein Template" is the beginning of the known "Kein Template gefunden" but not the whole
        // of it, so it must come through unchanged.
        QTest::newRow("en: a skill's own message") << en << u"Kein Template"_s << u"Kein Template"_s;
        // The number is larger than a 64-bit integer can hold. The message then stays as it came,
        // rather than showing a count that overflowed or turned to zero.
        const QString huge = u"Wort-Report: 99999999999999999999999 Dateien, 1 Wörter"_s;
        QTest::newRow("en: a count past any number") << en << huge << huge;
        // One trailing character is enough to make it another text: the word report has to match
        // from start to end, not just at its beginning.
        QTest::newRow("en: almost a count") << en << u"Wort-Report: 3 Dateien, 1200 Wörter!"_s
                                            << u"Wort-Report: 3 Dateien, 1200 Wörter!"_s;
    }

    void bannerMessageInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The expected text depends on the language in force at the time of the call, since
        // shownMessage() takes the message alone.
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
        // A new fixed message of the runner belongs in this list as well, with a text in each
        // table; otherwise the loop below does not look at it.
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
            // Three things are asked of the result: it is not blank, it is not a bare table key,
            // and it equals the input exactly when the language is German. The last check works
            // both ways, so a German text left in another table fails, and so does a German table
            // that rewords the message.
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
        // The path has German words in it on purpose of the check below: none of them is in the
        // pattern of forbidden words, so a path carried over whole does not count as an
        // untranslated message. Other carried values need the same care.
        const QString path = u"/home/kim/Schreibtisch/Bericht.pdf"_s;
        // Builds the outcome of a stopped export and lets it word its own message. The limit of
        // ten minutes shows up in seconds, which is why the row for timeLimit looks for "600"; the
        // other reasons are given the same limit but no number is expected of them.
        const auto stopped = [](ExportStopReason reason) {
            ScriptedExportOutcome outcome;
            outcome.end = ScriptedExportOutcome::End::stopped;
            outcome.reason = reason;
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
        // Matching is case-sensitive and stops at these words, so a message with new German
        // wording needs one of its words added here. The pattern is static because the function
        // runs once per language and the expression needs building just once.
        static const QRegularExpression german(
            u"abgebrochen|fehlgeschlagen|waere|laenger|Zeichen|Ausfuehrung|Eingabe|konnte|Programm wird|reagiert|"
            "erreichbar|bitte|ausgewählt|Berechtigung|blockiert|Keine|Seite"_s);
        // An empty second value means that nothing has to be carried over. In German the search
        // for German words is left out, but the checks for a bare key and for the carried part
        // still apply.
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
        // Declared before the runner, so the folder is removed after the runner that works in it
        // has been destroyed.
        QTemporaryDir folder;
        SkillRunner big(folder.filePath(u"Skills"_s));
        // The template repeats its one input 40 times, so a fairly short value is enough to pass
        // the output limit.
        QVERIFY(big.installSkill(skill(u"big"_s, u"Big"_s, SkillType::prompt, std::nullopt, u"{{in}}"_s.repeated(40),
                                       {SkillInput{u"in"_s, u"string"_s, false, std::nullopt, std::nullopt}})));
        SkillActions::connectRunner(big);
        // Puts the fixture's runner back even when a failed check leaves the function early.
        // Declared after the runner and before the palette, it runs once the palette is gone and
        // while the temporary runner still exists.
        const auto restore = qScopeGuard([this] { SkillActions::connectRunner(*m_skills); });
        ActionPaletteSheet palette(nullptr, big);
        // The narrow width makes the long message need more than one line, which the geometry
        // checks at the end rely on.
        palette.resize(460, 560);
        palette.show();
        palette.rowButton(u"skill:big"_s)->click();
        // Integer division rounds down, so one is added to be sure of passing the limit. With a
        // limit of 1000 the value would have 1000 / 40 + 1 = 26 characters, and 40 copies make
        // 1040.
        palette.paramSheet()->field(u"in"_s)->setText(QString(SkillRunner::maxOutputLength / 40 + 1, u'x'));
        palette.paramSheet()->confirm();
        const ActionResult result = awaitBanner(palette);
        QVERIFY(!result.success);
        // Scripts get the runner's own text; the banner the interface language's.
        QVERIFY(result.message.startsWith(u"Template-Rendering fehlgeschlagen"_s));
        // Lets pending layout work finish; before that the label could still have the geometry
        // from before the message was set.
        QCoreApplication::processEvents();
        // The expected text is nested as the message is: the reason with the limit is formatted
        // first and then becomes the argument of the outer sentence.
        const QLabel* message = palette.findChild<QLabel*>(u"actionPaletteBannerMessage"_s);
        QCOMPARE(message->text(),
                 L10n::f(u"automation.result.skill_render_failed"_s,
                         {L10n::f(u"automation.result.output_too_long"_s,
                                  {FormatArg(qint64(SkillRunner::maxOutputLength))})}));
        // QString::number() writes bare digits, so this also rules out a grouped form of the
        // limit.
        QVERIFY(message->text().contains(QString::number(SkillRunner::maxOutputLength)));
        QVERIFY(message->wordWrap());
        // The label's right edge is measured in its parent's coordinates and must lie inside the
        // parent's width.
        QVERIFY2(message->geometry().right() < message->parentWidget()->width(), qPrintable(QString::number(message->width())));
        // heightForWidth() gives the height the wrapped text needs at the present width. A smaller
        // label would cut off the last lines.
        QVERIFY2(message->height() >= message->heightForWidth(message->width()), qPrintable(u"%1 of %2 at %3"_s.arg(message->height()).arg(message->heightForWidth(message->width())).arg(message->width())));
    }

    // A run from the English palette reports in English.
    void bannerOfARunInEnglish()
    {
        m_language.reset();
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::en);
        // Without a window of its own, so the scripting target stays as it is.
        ActionPaletteSheet palette(nullptr, *m_skills);
        // No skill has this id, so there is no row to click; the action is handed to press()
        // directly and the run ends in the runner's "not found" message.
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
            // The list is kept in a local because the reference taken from it is used through the
            // rest of the pass.
            const QList<ScriptAction> rows = palette.visible(action.group);
            const ScriptAction& shown = rows.at(rows.indexOf(action));
            QVERIFY2(shown.title != action.title, qPrintable(shown.title));
            QVERIFY2(shown.detail != action.detail, qPrintable(shown.detail));
            for (const QLabel* label : palette.rowButton(action.id)->findChildren<QLabel*>())
                QVERIFY2(label->text() != action.title, qPrintable(label->text()));
        }
        // Headings are shown in capitals, so the German section name has to be looked for in
        // capitals too.
        QVERIFY(!shownSectionTitles(palette).contains(u"EINSTEIGEN"_s));
        palette.setSearchText(u"stand-up"_s);
        QCOMPARE(ids(palette.visible(ActionGroup::einsteigen)), QStringList{u"daily-note"_s});
        // The German title must find nothing in this section: the search goes by the texts shown,
        // not by the untranslated ones behind them.
        palette.setSearchText(u"Tagesnotiz"_s);
        QVERIFY(palette.visible(ActionGroup::einsteigen).isEmpty());

        // The parameter form asks in English too, for the same keys.
        palette.setSearchText(QString());
        // The search was emptied first, as the German word would otherwise still be filtering the
        // rows.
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

    void textsFollowALanguageSwitch_data() { builtInTextsInTheInterfaceLanguage_data(); }

    // An open palette, its banner and its open parameter form read in the newly chosen
    // language at once; the selection and what was typed stay.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        m_language.reset();
        // The starting language always differs from the target: German for the other languages,
        // Russian when the target is German. Without that the German row would switch to the
        // language already in force and prove nothing.
        m_language = std::make_unique<InterfaceLanguage>(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        // A failed run leaves its banner: the meeting note without a title.
        palette.rowButton(u"meeting-note"_s)->click();
        // Return in the empty title field submits the form, and the run fails for want of a title.
        QTest::keyClick(palette.paramSheet()->field(u"title"_s), Qt::Key_Return);
        QVERIFY(!awaitBanner(palette).success);
        // Moves the selection by keyboard, so the comparison of framed rows after the switch
        // covers a choice the user made.
        QTest::keyClick(palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s), Qt::Key_Down);
        // Opened a second time and left open across the switch, with text typed into a field other
        // than the title.
        palette.rowButton(u"meeting-note"_s)->click();
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        QTest::keyClicks(form->field(u"attendees"_s), u"Ann"_s);
        const QStringList framedBefore = framedRows(palette);

        // The checks follow without a turn of the event loop, so the widgets must have taken the
        // new texts by the time this call returns.
        L10n::setOverrideLanguage(language);
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        // Two kinds of key share the table: short interface words are looked up by their German
        // text, such as "Schließen", and the automation texts by dotted names.
        const auto word = [&](const QString& key) {
            const QString found = table.value(key);
            if (found.isEmpty())
                qWarning("no text for %s", qPrintable(key));
            return found;
        };
        QCOMPARE(palette.findChild<QLabel*>(u"actionPaletteTitle"_s)->text(), word(u"Aktionen"_s));
        QCOMPARE(palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s)->placeholderText(), word(u"Suche…"_s));
        QCOMPARE(palette.findChild<QAbstractButton*>(u"actionPaletteClose"_s)->text(), word(u"Schließen"_s));
        QCOMPARE(palette.findChild<QAbstractButton*>(u"actionPaletteBannerOK"_s)->text(), word(u"OK"_s));
        // The banner was filled in the earlier language, so its message has to be translated anew
        // at the switch, not just the button beside it.
        QCOMPARE(palette.findChild<QLabel*>(u"actionPaletteBannerMessage"_s)->text(),
                 word(u"automation.result.title_missing"_s));
        QVERIFY2(shownSectionTitles(palette).contains(word(u"automation.section.einsteigen"_s).toUpper()),
                 qPrintable(shownSectionTitles(palette).join(u" | "_s)));
        QStringList rowTexts;
        for (const QLabel* label : palette.rowButton(u"meeting-note"_s)->findChildren<QLabel*>())
            rowTexts << label->text();
        QVERIFY2(rowTexts.contains(word(u"automation.action.meeting-note.title"_s)), qPrintable(rowTexts.join(u" | "_s)));
        // Selection is compared by row, not by text, since the rows' texts have just changed.
        QCOMPARE(framedRows(palette), framedBefore);

        // The form must be the same object, retranslated in place. A replacement would lose what
        // was typed and leave the pointer used below dangling.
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
};

// Placed inside the namespace so that the class name resolves without a prefix. The moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same translation unit.
QUILLMERE_TEST_MAIN(TestActionPaletteTexts)
} // namespace tst_actionpalettetexts
#include "tst_actionpalettetexts.moc"
