/*
 * Drives the mirror workspace picker and its create sheet with simulated clicks and typing, then
 * checks the widgets, the callbacks and the requests a local HTTP server received. A test scripts
 * the server's replies, opens the sheet through its Fixture and waits with the QTRY macros, which
 * run the event loop until the reply has been handled. A reply must be scripted before the action
 * that requests it. Interface language and palette are set for the whole application, so tests
 * that vary them do so before the sheet is built.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "cloud/mirrorworkspacecreatesheet.h"
#include "cloud/mirrorworkspacepickersheet.h"
#include "colourprobe.h"
#include "interfacelanguage.h"
#include "platform/tessaraminderror.h"
#include "platformtestkit.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "textshownwhole.h"

namespace tst_mirrorpicker {

using namespace Qt::StringLiterals;

namespace {

// Replies and recorded requests are looked up by method and path, so these must match what the
// client asks for.
const QByteArray kTreePath = "/scrivlet/v1/repository/tree";
const QByteArray kCreatePath = "/scrivlet/v1/repository/create";

// Builds one workspace entry as the server would list it, always with 3 documents. The name goes
// into the JSON unescaped, so it must hold no quote or backslash.
QByteArray workspace(const QString& id, const QString& name, const QString& permission = {})
{
    // With both arguments in one call, a percent sign inside a name is not replaced a second time.
    // For w1 and Notes the path becomes /Notes.
    QString json = u"{\"id\":\"%1\",\"name\":\"%2\",\"path\":\"/%2\",\"document_count\":3,\"sync_enabled\":true"_s.arg(
        id, name);
    // Without a permission the key is left out altogether; listsSelectsAndPicks expects such a
    // workspace to show READ.
    if (!permission.isEmpty())
        json += u",\"permission\":\"%1\""_s.arg(permission);
    // The closing brace is missing from the format above so that the optional key can still be
    // appended.
    return (json + u"}"_s).toUtf8();
}

// Wraps the entries in the listing's outer object; no entries give an empty array, which the
// picker shows as its empty state.
QByteArray tree(const QList<QByteArray>& workspaces)
{
    return "{\"workspaces\":[" + workspaces.join(',') + "]}";
}

} // namespace

// The mirror workspace picker against a local platform server: listing, selecting and
// picking, creating, and removing the binding.
class TestMirrorPicker : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        // One entry for each call of the pick callback. An entry without a value means "unbind",
        // which differs from an empty list, where nothing was picked.
        QList<std::optional<QString>> picks;
        int closes = 0;
        // Declared last so that it is destroyed first: its callbacks write to the two members
        // above, and it uses the service of the base class.
        std::unique_ptr<MirrorWorkspacePickerSheet> sheet;
        // Takes the id of the bound workspace, or no value for none. Scripted replies must be in
        // place by now, as the listing starts from here.
        void open(const std::optional<QString>& binding)
        {
            // The callbacks hold this fixture's address, so it must stay where it was built for as
            // long as the sheet lives.
            sheet = std::make_unique<MirrorWorkspacePickerSheet>(
                *service, binding, [this](const std::optional<QString>& id) { picks << id; }, [this] { ++closes; });
            sheet->show();
        }
        // Opens bound to the first of two workspaces, "Notes" and "Work".
        void openOnTwo()
        {
            // A standing reply, which also answers any repeated listing. Neither workspace carries
            // a permission.
            server.setReply("GET", kTreePath,
                            LocalHttpServer::Reply::json(
                                200, tree({workspace(u"w1"_s, u"Notes"_s), workspace(u"w2"_s, u"Work"_s)})));
            open(u"w1"_s);
        }
        // Finds a row by its object name, for example workspaceRow:w1. The result is null while
        // the list is not loaded or the id is unknown, so callers wait for Content::list first.
        QFrame* row(const QString& id) const
        {
            for (QFrame* r : sheet->rows())
                if (r->objectName() == u"workspaceRow:"_s + id)
                    return r;
            return nullptr;
        }
    };

    // Opens the picker on an empty list and its create sheet from there.
    static void openCreateSheetFromTheEmptyList(Fixture& f, MirrorWorkspaceCreateSheet*& create)
    {
        // Queued for one request only, so that a test can give the listing after a creation a
        // different reply.
        f.server.enqueue("GET", kTreePath, LocalHttpServer::Reply::json(200, tree({})));
        f.open(std::nullopt);
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::empty);
        QTest::mouseClick(f.sheet->emptyCreateButton(), Qt::LeftButton);
        // There may be no create sheet yet, hence the null test ahead of isVisible on every retry.
        QTRY_VERIFY(f.sheet->createSheet() && f.sheet->createSheet()->isVisible());
        // Handed out through a parameter because the QTRY macros leave the function with a plain
        // return, which needs a void result.
        create = f.sheet->createSheet();
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // One row per language, without the system setting. textsFollowALanguageSwitch uses the same
    // rows and looks up a translation table for each.
    void titleWholeBesideClose_data()
    {
        QTest::addColumn<AppLanguage>("language");
        for (const AppLanguage language : allCases<AppLanguage>())
            if (language != AppLanguage::system)
                QTest::newRow(qPrintable(rawValue(language))) << language;
    }

    // At the sheet's first size the title is whole in every language and keeps clear of
    // the Close button (the Russian one ran up against it).
    void titleWholeBesideClose()
    {
        QFETCH(AppLanguage, language);
        // Set before the sheet is built and kept until the end of the test, so that the first
        // layout already uses this language.
        const InterfaceLanguage chosen(language);
        Fixture f;
        f.server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, tree({})));
        f.open(std::nullopt);
        // Sizes and positions are settled only once the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(f.sheet.get()));
        auto* title = f.sheet->findChild<QLabel*>(u"pickerTitle"_s);
        QVERIFY(title);
        QVERIFY2(textShownWhole(*title), qPrintable(title->text()));
        // Makes sure the check runs at the tightest width, with one pixel to spare; a wider sheet
        // would hide a title that runs into the button.
        QVERIFY(f.sheet->width() <= f.sheet->minimumWidth() + 1);
        // Both positions are mapped to the sheet, since title and button may sit in different
        // parents. A title at 20 with a width of 200 ends at 220, so Close must begin at 232 or
        // later.
        const int titleEnd = title->mapTo(f.sheet.get(), QPoint(title->width(), 0)).x();
        QVERIFY(f.sheet->closeButton()->mapTo(f.sheet.get(), QPoint()).x() - titleEnd >= 12);
    }

    void textsFollowALanguageSwitch_data() { titleWholeBesideClose_data(); }

    // An open picker reads in the newly chosen language at once, its rows too, and keeps
    // its selection.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        // The starting language must differ from the target, or no text would change: French
        // starts from German, German itself from Russian.
        const InterfaceLanguage before(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        Fixture f;
        f.openOnTwo();
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
        // Chooses the workspace that is not bound, so that a selection reset to the binding during
        // the switch would be noticed.
        QTest::mouseClick(f.row(u"w2"_s), Qt::LeftButton);
        const QString countBefore = f.row(u"w2"_s)->findChild<QLabel*>(u"documentCount"_s)->text();
        // Its create sheet open, a name typed.
        QTest::mouseClick(f.sheet->findChild<QPushButton*>(u"pickerCreateNew"_s), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->createSheet() && f.sheet->createSheet()->isVisible());
        MirrorWorkspaceCreateSheet* create = f.sheet->createSheet();
        QTest::keyClicks(create->nameField(), u"Ideas"_s);

        // The checks below do not wait, so both sheets must have changed their texts by the time
        // this call returns.
        L10n::setOverrideLanguage(language);
        // The expected words come straight from the target language's table and not from a lookup
        // that depends on the language in force.
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        // Adds the common prefix, so title stands for workspace.mirror_picker.title. An unknown
        // key gives an empty string.
        const auto word = [&](const char* key) {
            return table.value(u"workspace.mirror_picker."_s + QLatin1String(key));
        };
        QCOMPARE(f.sheet->findChild<QLabel*>(u"pickerTitle"_s)->text(), word("title"));
        QCOMPARE(f.sheet->closeButton()->text(), word("close"));
        QCOMPARE(f.sheet->confirmButton()->text(), word("confirm"));
        QCOMPARE(f.sheet->unbindButton()->text(), word("unbind"));
        // The document count is worded anew (the table's words, with the count).
        const QString count = f.row(u"w2"_s)->findChild<QLabel*>(u"documentCount"_s)->text();
        // The 3 is the document count that workspace() puts into each entry.
        QVERIFY2(count != countBefore && count.contains(u'3'), qPrintable(count));
        // Cuts the number's placeholder out of the table entry and looks for the words left: "%lld
        // files" would leave "files". This works while the placeholder stands at either end of the
        // entry.
        QVERIFY2(count.contains(word("docs_count").remove(u"%lld"_s).trimmed()), qPrintable(count));
        QCOMPARE(f.sheet->selectedID(), std::optional<QString>(u"w2"_s));
        QVERIFY(f.row(u"w2"_s)->property("selected").toBool());
        QVERIFY(f.sheet->confirmButton()->isEnabled());
        QCOMPARE(create->windowTitle(), word("create_title"));
        QCOMPARE(create->findChild<QLabel*>(u"createTitle"_s)->text(), word("create_title"));
        QCOMPARE(create->findChild<QLabel*>(u"createHint"_s)->text(), word("create_hint"));
        QCOMPARE(create->nameField()->placeholderText(), word("create_name_placeholder"));
        QCOMPARE(create->createButton()->text(), word("create_confirm"));
        // Cancel uses a general key outside the picker's prefix, so it is read from the table
        // directly.
        QCOMPARE(create->cancelButton()->text(), table.value(u"general.cancel"_s));
        QCOMPARE(create->name(), u"Ideas"_s);
        QVERIFY(create->createButton()->isEnabled());
    }

    // Takes one sheet through select, confirm, unbind and close. The callbacks only record, so the
    // sheet stays open and the picks add up from step to step.
    void listsSelectsAndPicks()
    {
        Fixture f;
        f.server.setReply("GET", kTreePath,
                          LocalHttpServer::Reply::json(
                              200, tree({workspace(u"w1"_s, u"Notes"_s), workspace(u"w2"_s, u"Work"_s, u"write"_s)})));
        f.open(u"w1"_s);
        // Must come before the first waiting macro: that one runs the event loop, in which the
        // reply arrives and ends the loading state.
        QCOMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::loading);
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
        QCOMPARE(f.sheet->rows().size(), 2);
        // The bound workspace starts selected, marked with the link symbol; confirm waits
        // for another choice.
        QCOMPARE(f.sheet->selectedID(), std::optional<QString>(u"w1"_s));
        QVERIFY(f.row(u"w1"_s)->findChild<QLabel*>(u"boundIcon"_s));
        QVERIFY(f.row(u"w1"_s)->property("selected").toBool());
        QVERIFY(!f.sheet->confirmButton()->isEnabled());
        // The first entry was sent without a permission, the second with "write"; the badge shows
        // the value in capitals.
        QCOMPARE(f.row(u"w1"_s)->findChild<QLabel*>(u"permissionBadge"_s)->text(), u"READ"_s);
        QCOMPARE(f.row(u"w2"_s)->findChild<QLabel*>(u"permissionBadge"_s)->text(), u"WRITE"_s);
        QVERIFY(f.sheet->unbindButton());

        // A click selects; Confirm picks.
        QTest::mouseClick(f.row(u"w2"_s), Qt::LeftButton);
        QCOMPARE(f.sheet->selectedID(), std::optional<QString>(u"w2"_s));
        // Only one row can be selected, so choosing w2 releases w1.
        QVERIFY(!f.row(u"w1"_s)->property("selected").toBool());
        QVERIFY(f.picks.isEmpty());
        QVERIFY(f.sheet->confirmButton()->isEnabled());
        QTest::mouseClick(f.sheet->confirmButton(), Qt::LeftButton);
        QCOMPARE(f.picks, (QList<std::optional<QString>>{u"w2"_s}));

        // Unbind picks none, whatever is selected; Close only closes.
        QTest::mouseClick(f.sheet->unbindButton(), Qt::LeftButton);
        // The selection is still w2 here, yet the entry has no value: unbinding does not look at
        // the selection.
        QCOMPARE(f.picks.last(), std::nullopt);
        QTest::mouseClick(f.sheet->closeButton(), Qt::LeftButton);
        QCOMPARE(f.closes, 1);
        // The two entries are w2 and the unbinding; Close has added none.
        QCOMPARE(f.picks.size(), 2);
    }

    // On a light and on a dark palette, the selected row lies on a tint of the accent
    // colour and the others on the sheet's own background; the link symbol and the
    // checkmark are drawn in the accent colour, the folder in the secondary text colour.
    void rowsAndSymbolsInTheirColours_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xEC, 0xEC, 0xEC) << QColor(0x1D, 0x1D, 0x1F);
        QTest::newRow("dark") << QColor(0x2B, 0x2B, 0x2B) << QColor(0xF5, 0xF5, 0xF7);
    }
    void rowsAndSymbolsInTheirColours()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        const QPalette before = QApplication::palette();
        QPalette palette(text, window);
        // Both colours are fixed here, so the expected accent and secondary text do not depend on
        // the platform's own palette.
        palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
        palette.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
        QApplication::setPalette(palette);
        Fixture f;
        f.openOnTwo();
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
        QVERIFY(QTest::qWaitForWindowExposed(f.sheet.get()));

        const QColor accent = palette.color(QPalette::Highlight);
        // Looks the symbol up and measures it afresh on each call. The result can be empty.
        const auto inkOf = [&](const QString& id, const QString& name) {
            return ColourProbe::ink(f.row(id)->findChild<QLabel*>(name));
        };
        QVERIFY(inkOf(u"w1"_s, u"boundIcon"_s));
        QVERIFY(ColourProbe::near(*inkOf(u"w1"_s, u"boundIcon"_s), accent));
        QVERIFY(ColourProbe::near(*inkOf(u"w1"_s, u"selectedMark"_s), accent));
        QVERIFY(inkOf(u"w2"_s, u"folderIcon"_s));
        QVERIFY(ColourProbe::near(*inkOf(u"w2"_s, u"folderIcon"_s), palette.color(QPalette::PlaceholderText)));

        // A corner of each row, clear of its contents.
        const auto corner = [&](const QString& id) { return ColourProbe::rendered(f.row(id)).pixelColor(3, 3); };
        QColor tint = accent;
        tint.setAlphaF(0.1);
        const QColor unselected = corner(u"w2"_s);
        const QColor selected = corner(u"w1"_s);
        QVERIFY2(selected != unselected, "the selected row is tinted");
        // One colour channel of a one-tenth accent tint over the plain row. With an unselected
        // pixel of 236, 236, 236 and the accent 10, 132, 255 the result is 213, 226, 238.
        const auto blend = [&](int a, int b) { return qRound(a * 0.9 + b * 0.1); };
        QVERIFY(ColourProbe::near(selected,
                                  QColor(blend(unselected.red(), accent.red()), blend(unselected.green(), accent.green()),
                                         blend(unselected.blue(), accent.blue())),
                                  4));
        // Moves the selection to the other row. The two corners must now have swapped exactly,
        // because the same tint lies on the same background.
        QTest::mouseClick(f.row(u"w2"_s), Qt::LeftButton);
        QCOMPARE(corner(u"w1"_s), unselected);
        QCOMPARE(corner(u"w2"_s), selected);
        QApplication::setPalette(before);
    }

    // Without a binding the unbind button does not exist at all, so unbindButton returns null;
    // callers must test for that.
    void unboundVaultHasNoUnbindAndNoSelection()
    {
        Fixture f;
        f.server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, tree({workspace(u"w1"_s, u"Notes"_s)})));
        f.open(std::nullopt);
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
        QVERIFY(!f.sheet->unbindButton());
        // Even a single workspace is not selected by itself, and Confirm has nothing to pick.
        QVERIFY(!f.sheet->selectedID());
        QVERIFY(!f.sheet->confirmButton()->isEnabled());
        QVERIFY(f.row(u"w1"_s)->findChild<QLabel*>(u"folderIcon"_s));
    }

    // The languages are written out here, so one added to AppLanguage gets no row by itself.
    void failedListingShowsTheErrorAndRetries_data()
    {
        QTest::addColumn<AppLanguage>("language");
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::fr, AppLanguage::es,
                                           AppLanguage::ru, AppLanguage::it})
            QTest::newRow(qPrintable(rawValue(language))) << language;
    }
    // One listing fails, its message is followed through two language switches, and Retry then
    // loads the list in the same sheet.
    void failedListingShowsTheErrorAndRetries()
    {
        // The failure reads as words in the interface language (what went wrong, what to
        // do), never as an error type and its case number.
        QFETCH(AppLanguage, language);
        const InterfaceLanguage chosen(language);
        Fixture f;
        // The queued reply is used up by the first listing; the standing one below is left for
        // Retry. The order of these two calls does not matter.
        f.server.enqueue("GET", kTreePath, LocalHttpServer::Reply::make(404, "{}"));
        f.server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, tree({workspace(u"w1"_s, u"Notes"_s)})));
        f.open(std::nullopt);
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::error);
        const QString shown = *f.sheet->loadError();
        QCOMPARE(shown, TessaramindError::serverError().userMessage());
        QVERIFY2(!shown.contains(u"TessaramindError"_s) && !shown.contains(u"error 2"_s), qPrintable(shown));
        QVERIFY(!shown.startsWith(u"services."_s));
        // English is skipped, since its message would be compared with itself. The variable shown
        // is a copy made earlier and keeps the row's language.
        if (language != AppLanguage::en) {
            const InterfaceLanguage english(AppLanguage::en);
            QVERIFY(shown != TessaramindError::serverError().userMessage());
        }
        // The error line follows a language switch at once, as the rest of the sheet does.
        L10n::setOverrideLanguage(language);
        auto* line = f.sheet->findChild<QLabel*>(u"pickerErrorText"_s);
        QCOMPARE(line->text(), shown);
        {
            // Needs a language other than the row's: Russian for all rows but the Russian one,
            // which takes Italian.
            const InterfaceLanguage other(language == AppLanguage::ru ? AppLanguage::it : AppLanguage::ru);
            // The error was reported under another language, so the label must be worded from the
            // error itself and not from a stored text.
            QCOMPARE(line->text(), TessaramindError::serverError().userMessage());
            QVERIFY(line->text() != shown);
            QCOMPARE(f.sheet->retryButton()->text(),
                     L10n::f(u"workspace.mirror_picker.retry"_s));
        }
        // Returning to the first language must give the first text again, without a new request.
        L10n::setOverrideLanguage(language);
        QCOMPARE(line->text(), shown);
        QTest::mouseClick(f.sheet->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
    }

    void createErrorShownWhole_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<int>("status");
        for (const AppLanguage language : allCases<AppLanguage>())
            if (language != AppLanguage::system)
                for (const int status : {429, 500})
                    QTest::addRow("%s %d", qPrintable(rawValue(language)), status) << language << status;
    }

    // A failure's line in the create sheet is whole in every language, below the hint
    // and above the buttons, however many lines it takes (the German sign-in one took
    // three and was cut at the foot of the second).
    void createErrorShownWhole()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, status);
        const InterfaceLanguage chosen(language);
        Fixture f;
        MirrorWorkspaceCreateSheet* create = nullptr;
        openCreateSheetFromTheEmptyList(f, create);
        // A failed check in the helper ends only the helper. The pointer is then still null, and
        // the test has to stop before using it.
        QVERIFY(create);
        f.server.enqueue("POST", kCreatePath, LocalHttpServer::Reply::make(status, "{}"));
        QTest::keyClicks(create->nameField(), u"Research"_s);
        QTest::mouseClick(create->createButton(), Qt::LeftButton);
        QTRY_VERIFY(create->errorLabel()->isVisible());
        // Waits as well, because the label may get its final height only in a later layout pass.
        QTRY_VERIFY2(textShownWhole(*create->errorLabel()), qPrintable(create->errorLabel()->text()));
        auto* hint = create->findChild<QLabel*>(u"createHint"_s);
        QVERIFY(hint);
        QVERIFY2(textShownWhole(*hint), qPrintable(hint->text()));
        // Geometry is relative to the parent widget, so these comparisons need the label, the hint
        // and the button to be direct children of the sheet.
        const QRect error = create->errorLabel()->geometry();
        QVERIFY(error.top() >= hint->geometry().bottom());
        // The bottom of a QRect is its last pixel row: a label at 60 with a height of 50 ends at
        // 109, and a button at 110 passes.
        QVERIFY(error.bottom() < create->createButton()->geometry().top());
        // A long message must make room for itself without pushing the button out of the sheet.
        QVERIFY(create->rect().contains(create->createButton()->geometry()));
    }

    // Keeps one create sheet through blank input, a failed request, a language switch and a
    // success, so later steps depend on the name and replies left by earlier ones.
    void createsFromTheEmptyListAndSelectsTheNewWorkspace()
    {
        Fixture f;
        MirrorWorkspaceCreateSheet* create = nullptr;
        openCreateSheetFromTheEmptyList(f, create);
        QVERIFY(create);
        // Blanks only: Create stays disabled and a call changes nothing.
        QTest::keyClicks(create->nameField(), u"   "_s);
        QVERIFY(!create->createButton()->isEnabled());
        // Called directly because a disabled button ignores clicks; this reaches the sheet's own
        // guard against a blank name.
        f.sheet->createWorkspace();
        QVERIFY(f.server.requests("POST", kCreatePath).isEmpty());

        // A failure shows in red in the create sheet, which keeps the name.
        f.server.enqueue("POST", kCreatePath, LocalHttpServer::Reply::make(500, "{}"));
        // Replaces the blanks typed before. The spaces and the line feed stay in the field and are
        // cut off only for the request.
        create->nameField()->setText(u"  Research\n"_s);
        QVERIFY(create->createButton()->isEnabled());
        QTest::mouseClick(create->createButton(), Qt::LeftButton);
        QTRY_VERIFY(create->errorLabel()->isVisible());
        // The message has two layers, a general sentence with the server error's text inside it,
        // and both must be in the current language.
        QCOMPARE(create->errorLabel()->text(), L10n::f(u"workspace.mirror_picker.create_failed"_s,
                                                       {TessaramindError::serverError().userMessage()}));
        {
            // Worded anew on a language switch; the name typed stays.
            const InterfaceLanguage russian(AppLanguage::ru);
            const QString reworded = L10n::f(u"workspace.mirror_picker.create_failed"_s,
                                             {TessaramindError::serverError().userMessage()});
            // A Cyrillic letter proves that the expected text really is Russian; otherwise the
            // next check could pass on unchanged English.
            QVERIFY(reworded.contains(u"о"_s));
            QCOMPARE(create->errorLabel()->text(), reworded);
            QCOMPARE(create->nameField()->text(), u"  Research\n"_s);
        }
        L10n::setOverrideLanguage(AppLanguage::en);
        QVERIFY(create->isVisible());
        QCOMPARE(create->nameField()->text(), u"  Research\n"_s);

        // Success: the trimmed name is sent, the list comes back with the new workspace
        // selected (not picked) and the create sheet closes.
        f.server.enqueue("POST", kCreatePath, LocalHttpServer::Reply::json(201, workspace(u"w9"_s, u"Research"_s)));
        // Replaced before the click, because the picker fetches the list again once the workspace
        // is created.
        f.server.setReply("GET", kTreePath, LocalHttpServer::Reply::json(200, tree({workspace(u"w9"_s, u"Research"_s)})));
        QTest::mouseClick(create->createButton(), Qt::LeftButton);
        // The checks after this do not wait, so the new list and selection must be in place when
        // the create sheet closes.
        QTRY_VERIFY(!create->isVisible());
        const auto sent = f.server.requests("POST", kCreatePath);
        // One failed and one successful attempt; the blank name sent nothing.
        QCOMPARE(sent.size(), 2);
        // Compared byte for byte, so the order of the keys and the absence of spaces count too.
        QCOMPARE(sent.last().body, QByteArray(R"({"name":"Research","syncEnabled":true})"));
        QCOMPARE(f.sheet->content(), MirrorWorkspacePickerSheet::Content::list);
        // The selection follows the id in the server's 201 reply, since the name alone does not
        // identify a workspace.
        QCOMPARE(f.sheet->selectedID(), std::optional<QString>(u"w9"_s));
        QVERIFY(f.picks.isEmpty());
        QVERIFY(f.sheet->confirmButton()->isEnabled());

        // Opening the create sheet again starts empty.
        QTest::mouseClick(f.sheet->createNewButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->createSheet()->isVisible());
        // Asks the picker for its create sheet again, so the check holds whether the sheet is
        // reused or built anew.
        QVERIFY(f.sheet->createSheet()->nameField()->text().isEmpty());
        QVERIFY(!f.sheet->createSheet()->errorLabel()->isVisible());
    }
};

// The class is defined in a source file, so the moc output included at the end supplies its
// meta-object code.
QUILLMERE_TEST_MAIN(TestMirrorPicker)
} // namespace tst_mirrorpicker
#include "tst_mirrorpicker.moc"
