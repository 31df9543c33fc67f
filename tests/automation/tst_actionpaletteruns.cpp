/*
 * Drives an ActionPaletteSheet the way a user does, by clicking rows, typing into the parameter
 * form and pressing keys, and checks what comes of it. An action with parameters first becomes the
 * pending action and opens a form; confirming the form clears the pending action and starts the
 * run, while an action without parameters starts at once. Either way the run ends in a result
 * banner, which the tests wait for with awaitBanner. Skills run through the store last given to
 * SkillActions::connectRunner, which is shared state, so a test that changes it has to put it
 * back.
 */
#include "actionpalettefixture.h"
#include "testregistry.h"

namespace tst_actionpaletteruns {

using namespace actionpalettefixture;

// Running from the action palette: the parameter form, skills and their store, the keyboard,
// and the result banner while a run goes on.
class TestActionPaletteRuns : public ActionPaletteTest {
    Q_OBJECT
private slots:
    // The four slots only pass on to the base. Since init and cleanup also run around each data
    // row, rows of one table do not share what these two set up.
    void initTestCase() { ActionPaletteTest::initTestCase(); }
    void init() { ActionPaletteTest::init(); }
    void cleanup() { ActionPaletteTest::cleanup(); }
    void cleanupTestCase() { ActionPaletteTest::cleanupTestCase(); }

    void parameterFormFeedsTheRunner_data()
    {
        QTest::addColumn<QString>("title"); // typed into the form; empty: nothing typed
        QTest::addColumn<QString>("attendees");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("typed") << u"Quarterly Review"_s << u"Ann, Bob"_s << true << u"Meeting-Note angelegt"_s;
        // The form's placeholder is "Quarterly Review"; this row shows that a placeholder is never
        // taken for a typed value.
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
        palette.rowButton(u"meeting-note"_s)->click();
        // The click only asks for the parameters: the action is pending and nothing runs until the
        // form is confirmed.
        QCOMPARE(palette.pendingAction()->id, u"meeting-note"_s);
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        QVERIFY(!palette.isRunning());
        QCOMPARE(form->field(u"title"_s)->text(), QString());
        QCOMPARE(form->field(u"title"_s)->placeholderText(), u"Quarterly Review"_s);
        QCOMPARE(form->field(u"attendees"_s)->text(), QString());
        QTest::keyClicks(form->field(u"title"_s), title);
        QTest::keyClicks(form->field(u"attendees"_s), attendees);
        // The form hands on what was typed without trimming it. The title of three blanks is still
        // three blanks here and is refused only by the run, with "Titel fehlt".
        QCOMPARE(form->values(), (QHash<QString, QString>{{u"title"_s, title}, {u"attendees"_s, attendees}}));
        // Return in a field confirms the form, so no button is needed.
        QTest::keyClick(form->field(u"attendees"_s), Qt::Key_Return);
        QVERIFY(!palette.pendingAction());
        const ActionResult result = awaitBanner(palette);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        if (success) {
            // A note that cannot be opened reads as empty, and the contains checks below then
            // fail. The path in result.detail is dereferenced only on success.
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
        // Each text of the skill holds a "<", since verifyShownAsWritten passes over labels
        // without one. Even the input's name is markup, and it appears again inside the
        // placeholder of the template.
        QVERIFY(marked.installSkill(skill(u"marked"_s, u"<b>Marked</b> skill"_s, SkillType::prompt,
                                          u"<img src='file:///x.png'>Described"_s, u"<h1>Out</h1> {{<u>in</u>}}"_s,
                                          {SkillInput{u"<u>in</u>"_s, u"string"_s, false, std::nullopt, std::nullopt}})));
        SkillActions::connectRunner(marked);
        // Runs on every way out, the early returns of failed checks included. It is declared after
        // marked, so the fixture's store is connected again before marked is destroyed.
        const auto restore = qScopeGuard([this] { SkillActions::connectRunner(*m_skills); });
        ActionPaletteSheet palette(m_beta.get(), marked);
        QAbstractButton* row = palette.rowButton(u"skill:marked"_s);
        QVERIFY(row);
        verifyShownAsWritten(row, 2);
        // A failed QVERIFY2 inside the helper returns only from the helper, so the test has to ask
        // whether to go on.
        if (QTest::currentTestFailed())
            return;
        row->click();
        ActionParamSheet* form = palette.paramSheet();
        QVERIFY(form);
        verifyShownAsWritten(form, 3);
        if (QTest::currentTestFailed())
            return;
        // The field is found under the input's name exactly as the skill gives it, tags included.
        QTest::keyClicks(form->field(u"<u>in</u>"_s), u"x"_s);
        QTest::keyClick(form->field(u"<u>in</u>"_s), Qt::Key_Return);
        const ActionResult result = awaitBanner(palette);
        QVERIFY(result.success);
        QCOMPARE(result.detail, u"<h1>Out</h1> x"_s);
        // The helper looks at the children of the widget it is given, not at the widget itself, so
        // it gets the label's parent.
        verifyShownAsWritten(palette.findChild<QLabel*>(u"actionPaletteBannerDetail"_s)->parentWidget(), 1);
    }

    void cancelledFormRunsNothing()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        palette.rowButton(u"meeting-note"_s)->click();
        // The QPointer turns null once the form is deleted, which is how the test sees it go. The
        // deletion may need the event loop, hence the QTRY_VERIFY below.
        QPointer<ActionParamSheet> form = palette.paramSheet();
        // Typed so that a value carried over into the next form would show up in the last check.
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
        QTest::newRow("Return") << QString() << u"Return"_s << u"daily-note"_s;
        QTest::newRow("Enter") << QString() << u"Enter"_s << u"daily-note"_s;
        QTest::newRow("Down, Return") << QString() << u"Down Return"_s << u"meeting-note"_s;
        QTest::newRow("Down, Up, Return") << QString() << u"Down Up Return"_s << u"daily-note"_s;
        // The selection stops at the first row and does not wrap round to the last.
        QTest::newRow("Up at the top, Return") << QString() << u"Up Return"_s << u"daily-note"_s;
        QTest::newRow("Tab, Return") << QString() << u"Tab Return"_s << u"daily-note"_s;
        QTest::newRow("Tab, Down, Return") << QString() << u"Tab Down Return"_s << u"meeting-note"_s;
        // Down moves the selection while the focus stays in the search field; Tab then goes to the
        // selected second row, where Space presses the button.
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
        // Keyboard focus exists only in the active window, so focusWidget() in the loop below
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&palette));
        auto* search = palette.findChild<QLineEdit*>(u"actionPaletteSearch"_s);
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, typed);
        const QHash<QString, Qt::Key> named{{u"Return"_s, Qt::Key_Return}, {u"Enter"_s, Qt::Key_Enter},
                                            {u"Down"_s, Qt::Key_Down},     {u"Up"_s, Qt::Key_Up},
                                            {u"Tab"_s, Qt::Key_Tab},       {u"Space"_s, Qt::Key_Space}};
        for (const QString& key : keys.split(u' ')) {
            // Read anew for each key, since Tab moves the focus. In "Tab Down Return", Return has
            // to reach the meeting-note row, not the search field.
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused == search || palette.isAncestorOf(focused));
            // Checked before the key is sent, because the press may start a run or open a form and
            // so change what is shown.
            if (key == u"Return" || key == u"Enter" || key == u"Space") {
                // What runs is what the palette shows as selected.
                QCOMPARE(framedRows(palette), ran.isEmpty() ? QStringList() : QStringList{ran});
                // Return in the search field runs the selected row from there. Anywhere else, the
                // focus must already be on the row that is to run.
                if (focused != search)
                    QCOMPARE(focused, palette.rowButton(ran));
            }
            QTest::keyClick(focused, named.value(key));
        }
        if (ran.isEmpty()) {
            QVERIFY(!palette.isRunning() && !palette.resultBanner() && !palette.pendingAction());
            return;
        }
        // meeting-note has parameters, so Return opens its form and the test ends by rejecting it.
        // daily-note has none and goes on to the banner.
        if (!ScriptActionCatalog::find(ran)->params.isEmpty()) {
            QCOMPARE(palette.pendingAction()->id, ran);
            palette.paramSheet()->reject();
            return;
        }
        // Either state proves that the key started something: the run may be going on or may
        // already have ended.
        QVERIFY(palette.isRunning() || palette.resultBanner());
        QVERIFY(!palette.pendingAction());
        const ActionResult result = awaitBanner(palette);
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
        QTest::newRow("rendered") << u"skill:zeta"_s << u"Qt"_s << true << u"Skill ausgefuehrt ("_s << u"Notes on Qt"_s;
        // The empty text replaces the placeholder, and the blank at the end of "Notes on " is kept
        // in the detail.
        QTest::newRow("empty input counts as given")
            << u"skill:zeta"_s << QString() << true << u"Skill ausgefuehrt ("_s << u"Notes on "_s;
        // Inserted values are not searched for placeholders again, or {{tone}} would turn into
        // "dry".
        QTest::newRow("placeholder in a value stays")
            << u"skill:zeta"_s << u"{{tone}}"_s << true << u"Skill ausgefuehrt ("_s << u"Notes on {{tone}}"_s;
        // "Notes on " has 9 characters, so 191 of the 300 x fill the 200, and the ellipsis comes
        // on top: the detail is 201 characters long.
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
        // Stands in for a row when there is none: skill:ghost has no button and can be started
        // only through press().
        ScriptAction pressed;
        pressed.id = action;
        pressed.group = ActionGroup::skills;
        if (QAbstractButton* row = palette.rowButton(action)) {
            row->click();
            QLineEdit* field = palette.paramSheet()->field(u"topic"_s);
            // Of two inputs named alike the first default counts, and one field shows.
            QCOMPARE(palette.paramSheet()->values().value(u"tone"_s), u"dry"_s);
            // The skill has three inputs, two of them with the same name, which leaves two fields.
            QCOMPARE(palette.paramSheet()->findChildren<QLineEdit*>().size(), 2);
            QTest::keyClicks(field, topic);
            palette.paramSheet()->confirm();
        } else {
            palette.press(pressed);
        }
        const ActionResult result = awaitBanner(palette);
        QCOMPARE(result.success, success);
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        // A missing detail and an empty one count as the same here; the table writes both as an
        // empty string.
        QCOMPARE(result.detail.value_or(QString()), detail);
        const QLabel* detailLabel = palette.findChild<QLabel*>(u"actionPaletteBannerDetail"_s);
        QCOMPARE(detailLabel->isVisibleTo(&palette), !detail.isEmpty());
        // The tooltip repeats the text of the banner, cut and all, and does not offer the longer
        // output.
        QCOMPARE(detailLabel->toolTip(), detail);
        // The clipboard gets the uncut output. For the 300 x that is 309 characters, although the
        // banner shows 200 and an ellipsis.
        if (success)
            QCOMPARE(QGuiApplication::clipboard()->text(), zetaTemplate.left(9) + topic);
        // A successful run leaves the time of use in the store; for the row that fails nothing is
        // asked.
        QVERIFY(m_skills->getSkill(u"zeta"_s)->lastUsedAt || !success);
    }

    void bannerStaysUntilOKAndRowsWaitForTheRun()
    {
        ActionPaletteSheet palette(m_beta.get(), *m_skills);
        QWidget* ok = palette.findChild<QWidget*>(u"actionPaletteBannerOK"_s);
        QVERIFY(!ok->isVisibleTo(&palette));

        // This skill takes no inputs, so the click starts the run without a form.
        palette.rowButton(u"skill:alpha-tool"_s)->click();
        // While the run is under way every row is disabled and a press does nothing.
        QVERIFY(palette.isRunning());
        QVERIFY(!palette.rowButton(u"batch-pdf"_s)->isEnabled());
        // Calls press() directly, past the disabled button, to show that the palette itself
        // refuses a second run.
        palette.press(*ScriptActionCatalog::find(u"batch-pdf"_s));
        QVERIFY(!palette.pendingAction());
        ActionResult result = awaitBanner(palette);
        QVERIFY(result.success);
        QVERIFY(ok->isVisibleTo(&palette));
        // The end of the run frees the rows, even though the banner has not been dismissed yet.
        QVERIFY(palette.rowButton(u"batch-pdf"_s)->isEnabled());

        // A failure replaces it; starting a run does not clear it.
        palette.press(ScriptAction{u"skill:ghost"_s});
        // Read before events are processed again, so the banner must still hold the earlier
        // success while the new run is under way.
        QCOMPARE(*palette.resultBanner(), result);
        result = awaitBanner(palette);
        QVERIFY(!result.success);
        QCOMPARE(result.message, u"Skill nicht gefunden"_s);

        // Only OK takes the banner away: the result is cleared and the button goes with it.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!palette.resultBanner());
        QVERIFY(!ok->isVisibleTo(&palette));
    }
};

QUILLMERE_TEST_MAIN(TestActionPaletteRuns)
} // namespace tst_actionpaletteruns
#include "tst_actionpaletteruns.moc"
