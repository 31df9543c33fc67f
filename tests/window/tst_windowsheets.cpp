/*
 * Drives the sheets and dialogs of a window and checks what each answer does to files, tabs,
 * settings and the vault's mode. A typical test builds a folder with makeVault(), opens it with
 * openVault(), and installs its answer with answerWith() before it makes the request or sets the
 * model flag that brings the sheet up. Rename requests are checked as soon as the call returns,
 * while effects of model flags are awaited with the QTRY macros. Some tests build a sheet directly
 * and need no vault. The temporary folder, AppSettings and the interface language outlive a single
 * test, so tests set or restore what they depend on.
 */
#include <QDirIterator>
#include <QTest>
#include <QTextBoundaryFinder>

#include <QApplication>
#include <QCheckBox>
#include <QScopeGuard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include "testregistry.h"
#include "textshownwhole.h"
#include "foundation/commandbus.h"
#include "interfacelanguage.h"
#include "panels/exportpanel.h"
#include "panels/vaultcapreacheddialog.h"
#include "panels/vaultmodedowngradedialog.h"
#include "panels/vaultmodeheuristicdialog.h"
#include "settings/appsettings.h"
#include "templates/themedinputsheet.h"
#include "testenvironment.h"
#include "typedtext.h"
#include "testfiles.h"
#include "window/jumptolinesheet.h"
#include "window/linkslistsheet.h"
#include "window/renamesheetview.h"

#include "windowfixture.h"

namespace tst_windowsheets {

// The sheets and dialogs a window hosts for renames and the vault's enumeration mode,
// and where each answer goes.
class TestWindowSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void inputSheetTrimsAndRefusesBlankInput();
    void inputSheetEscapeCancels();

    void renameNoteUsesTheTrimmedNewName_data();
    void renameNoteUsesTheTrimmedNewName();
    void renameNestedFolderEditsItsOwnName();
    void renameDocumentRenamesTheChosenTab();
    void renameNoteFromItsTab_data();
    void renameNoteFromItsTab();
    void renameSheetShowsItsWholeTitle_data();
    void renameSheetShowsItsWholeTitle();
    void sheetsFollowALanguageSwitch_data();
    void sheetsFollowALanguageSwitch();
    void exportFlagPresentsTheExportSheet();

    void capDialogButtons_data();
    void capDialogButtons();
    void downgradeDialogStoresItsChoiceOnlyWithOk_data();
    void downgradeDialogStoresItsChoiceOnlyWithOk();
    void heuristicDialogButtons_data();
    void heuristicDialogButtons();
    void heuristicDialogWithoutFolderOnlyCloses();
    void raisingTheFileCapIndexesAgainAtOnce_data();
    void raisingTheFileCapIndexesAgainAtOnce();

private:
    // A fresh vault folder holding the files (paths relative to it) in indexed mode.
    QString makeVault(const QStringList& files);
    void openVault(Window& w, const QString& folder, VaultEnumerationMode mode = VaultEnumerationMode::indexedVault);

    // Parent of the vault folders. It lives as long as the test object, so files of earlier tests
    // remain beside those of later ones.
    QTemporaryDir m_dir;
    // Number of the last vault made. It gives each call of makeVault() its own folder name, so no
    // data row finds files left by another.
    int m_vaults = 0;
};

namespace {

// Answers each sheet the window runs with fn, in place of the user.
template <typename Sheet>
void answerWith(ContentView* content, std::function<void(Sheet&)> fn, int* shown = nullptr)
{
    // The presenter operates the dialog through fn instead of waiting for a user. It keeps copies
    // of fn and of the pointer shown, so whatever they refer to must live until the last sheet is
    // presented. A failed QVERIFY or QCOMPARE inside fn returns from fn only; the presenter still
    // answers and the calling test goes on, marked as failed.
    content->setSheetPresenter([fn, shown](QDialog& dialog) {
        // A sheet of another type than the test expects is rejected without running fn or counting
        // it, so shown counts sheets of the expected type alone.
        auto* sheet = qobject_cast<Sheet*>(&dialog);
        if (!sheet)
            return int(QDialog::Rejected);
        if (shown)
            ++*shown;
        fn(*sheet);
        // The result is what fn brought about: QDialog starts with 0, which is Rejected, so a
        // sheet that fn leaves without accepting counts as cancelled.
        return dialog.result();
    });
}

QPushButton* buttonLabelled(QDialog& dialog, const QString& key)
{
    // Buttons are compared by their text in the current language, so the lookup must run in the
    // language the dialog is worded in. Callers click the result at once, so the key has to belong
    // to a button of that dialog.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == L10n::f(key))
            return button;
    return nullptr;
}

QStringList notesIn(const QString& folder)
{
    // Lists the Markdown files as they are on disk, not as the model knows them, with paths
    // relative to the folder. The iterator promises no order, so the list is sorted and expected
    // lists must be written in sorted order.
    QStringList out;
    QDirIterator it(folder, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

void TestWindowSheets::initTestCase()
{
    // Qt Test runs this once before the first init(), so the environment is isolated before init()
    // changes and saves the settings.
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
}

void TestWindowSheets::init()
{
    // Runs before each data row as well. The row "OK, don't ask again" leaves this flag set in the
    // shared settings; without the reset, the next row, a cancel that must store nothing, would
    // find it true.
    AppSettings::shared().setHasSuppressedVaultModeDowngradeWarning(false);
    AppSettings::shared().saveSettings();
}

QString TestWindowSheets::makeVault(const QStringList& files)
{
    const QString folder = m_dir.filePath(u"vault%1"_qs.arg(++m_vaults));
    for (const QString& file : files) {
        // For an entry that ends in "/", path() is the folder itself, so the entry creates an
        // empty folder and the check below writes no file for it.
        QDir().mkpath(QFileInfo(folder + u'/' + file).path());
        // Each note holds a heading made from its file name: "Plan.md" gets "# Plan" and a line
        // break. Tests that compare bytes rely on this text.
        if (!file.endsWith(u'/'))
            write(folder + u'/' + file, "# " + QFileInfo(file).baseName().toUtf8() + "\n");
    }
    // Needed for an empty list, where the loop has created nothing. Otherwise the folder already
    // exists and this changes nothing.
    QDir().mkpath(folder);
    return folder;
}

void TestWindowSheets::openVault(Window& w, const QString& folder, VaultEnumerationMode mode)
{
    // Opening goes on after this call returns, so the helper waits in turn for the vault, its
    // notes and the end of the index build. The folder must hold at least one note, or the second
    // wait runs into its timeout. A rename made afterwards works on a finished index.
    w.model()->openVault(folder, mode);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QTRY_VERIFY(!w.model()->vaultNotes().isEmpty());
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
}

// --- The one-field sheet ----------------------------------------------------------------

void TestWindowSheets::inputSheetTrimsAndRefusesBlankInput()
{
    ThemedInputSheet sheet(u"Title"_qs, QString(), u"old"_qs, u"OK"_qs, AppSettings::shared().resolvedThemeColors());
    QStringList confirmed;
    sheet.onConfirm = [&](const QString& value) { confirmed << value; };
    // An empty subtitle shows no second line.
    QVERIFY(!sheet.subtitleLabel());
    QVERIFY(sheet.confirmButton()->isEnabled());
    // The third value ends in a no-break space, which has to count as blank too. Each value is
    // tried twice, with Return in the field and with a direct commit(), because a disabled button
    // alone would not stop commit().
    for (const QString& blank : {u""_qs, u"   "_qs, u" \t \u00a0"_qs}) {
        sheet.field()->setText(blank);
        QVERIFY2(!sheet.confirmButton()->isEnabled(), qPrintable(blank));
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        sheet.commit();
    }
    QVERIFY(confirmed.isEmpty());
    // Only the ends are trimmed. The two blanks between the words are part of the name and must
    // arrive unchanged.
    sheet.field()->setText(u"  new  name \t"_qs);
    QVERIFY(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    QCOMPARE(confirmed, QStringList{u"new  name"_qs});
}

// Escape and the Cancel button must take the same way out, through onCancel, and neither may
// confirm.
void TestWindowSheets::inputSheetEscapeCancels()
{
    ThemedInputSheet sheet(u"Title"_qs, u"folder/sub"_qs, u"sub"_qs, u"OK"_qs,
                           AppSettings::shared().resolvedThemeColors());
    int cancelled = 0;
    bool confirmed = false;
    sheet.onCancel = [&] { ++cancelled; };
    sheet.onConfirm = [&](const QString&) { confirmed = true; };
    QVERIFY(sheet.subtitleLabel());
    QCOMPARE(sheet.subtitleLabel()->text(), u"folder/sub"_qs);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.cancelButton()->click();
    // One call from Escape and one from the button. The second is possible because Escape left the
    // sheet open.
    QCOMPARE(cancelled, 2);
    QVERIFY(!confirmed);
    // The sheet never closes itself; its presenter does.
    QVERIFY(sheet.isVisible());
}

// --- Rename sheets --------------------------------------------------------------------------

void TestWindowSheets::renameNoteUsesTheTrimmedNewName_data()
{
    // An empty optional stands for pressing Cancel, which differs from confirming some text.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("refused"); // why the sheet refuses the name, said in it; empty: not refused
    const QStringList unchanged{u"Other.md"_qs, u"Plan.md"_qs};
    // The line break at the end makes the test insert this text instead of typing it, and it must
    // be trimmed away like the blanks.
    QTest::newRow("new name with blanks around it")
        << std::optional(u"  Renamed \n"_qs) << QStringList{u"Other.md"_qs, u"Renamed.md"_qs} << QString();
    QTest::newRow("the current title") << std::optional(u"Plan"_qs) << unchanged << QString();
    QTest::newRow("cancelled") << std::optional<QString>() << unchanged << QString();
    // A name the vault refuses is refused before anything moves: the sheet stays with what
    // was typed and says why.
    for (const QString& name : {u"Plan #2"_qs, u"Plan|2"_qs, u"Plan [2]"_qs, u"Plan]"_qs, u"Plan^2"_qs})
        QTest::addRow("%s", qPrintable(name))
            << std::optional(u" "_qs + name) << unchanged
            << u"The name “\u2066\u2068%1\u2069\u2069” cannot be used: a link cannot hold “#”, “|”, “[”, “]” or “^”, "
               "so a link to it would lead nowhere."_qs.arg(name);
    // The rows above type a blank before the name, but their message quotes the name without it:
    // the sheet judges the trimmed name. "../Plan" breaks two of the rules named in this message,
    // the slash and the leading dot.
    for (const QString& name : {u"Plans/2026"_qs, u"../Plan"_qs})
        QTest::addRow("%s", qPrintable(name))
            << std::optional(name) << unchanged
            << u"The name “\u2066\u2068%1\u2069\u2069” cannot be used: a name must not contain “/”, control characters or "
               "text-direction marks, and must not begin with “.”."_qs.arg(name);
}

// Runs one answer through the whole way: request, sheet, vault and files. For a refused name the
// sheet has to stay open with its reason, and the lambda then leaves it with Escape so that the
// request can return.
void TestWindowSheets::renameNoteUsesTheTrimmedNewName()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(QStringList, expected);
    QFETCH(QString, refused);
    // The refusals in the data rows are written out in English, so the sheet has to speak English
    // whatever an earlier test chose.
    L10n::setOverrideLanguage(AppLanguage::en);
    const QString folder = makeVault({u"Plan.md"_qs, u"Other.md"_qs});
    // Gives the other note a link to Plan, so that a refused rename can be shown to leave linking
    // notes untouched as well.
    QVERIFY(write(folder + u"/Other.md"_qs, "# Other\n\nSee [[Plan]].\n"));
    Window w;
    openVault(w, folder);
    const auto note = std::find_if(w.model()->vaultNotes().begin(), w.model()->vaultNotes().end(),
                                   [](const VaultNoteRef& n) { return n.relativePath == u"Plan.md"; });
    QVERIFY(note != w.model()->vaultNotes().end());
    // A copy, because the iterator points into the model's list, which may change when the note is
    // renamed.
    const VaultNoteRef plan = *note;
    int shown = 0;
    answerWith<ThemedInputSheet>(
        w.content(),
        [&](ThemedInputSheet& sheet) {
            // Built for the note: its path above, its title in the field.
            QCOMPARE(w.content()->renamingNote()->relativePath, u"Plan.md"_qs);
            // The path isolated, and each of its names (LRI ... PDI): its parts stay in
            // order in every script. The field holds the title alone.
            QCOMPARE(sheet.subtitleLabel()->text(), u"\u2066\u2066\u2068Plan\u2069.md\u2069\u2069"_qs);
            QCOMPARE(sheet.field()->text(), plan.title);
            QCOMPARE(sheet.confirmButton()->text(), L10n::f(u"workspace.tree.rename"_qs));
            // The sheet is not on screen yet, so isVisible() would be false in any case.
            // isVisibleTo() tells whether the label would appear together with the sheet.
            QVERIFY(!sheet.problemLabel()->isVisibleTo(&sheet));
            // On screen before the reason comes.
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            if (!typed) {
                sheet.cancelButton()->click();
                return;
            }
            // Typed as keys; a line break or a tab, which no key puts into a field, pasted.
            sheet.field()->selectAll();
            // One control character anywhere sends the whole text down the insert path: "  Renamed
            // \n" is inserted, "Plans/2026" is typed key by key.
            if (std::any_of(typed->cbegin(), typed->cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
                sheet.field()->insert(*typed);
            else
                QTest::keyClicks(sheet.field(), *typed);
            QTest::keyClick(sheet.field(), Qt::Key_Return);
            // An accepted name has nothing more to check here; the files are compared after the
            // request returns.
            if (refused.isEmpty())
                return;
            // Still open, with the typed name and the reason.
            QCOMPARE(sheet.result(), 0);
            QVERIFY(w.content()->renamingNote());
            // The field keeps the text exactly as typed, with its leading blank, although the
            // message quotes the trimmed name.
            QCOMPARE(sheet.field()->text(), *typed);
            QVERIFY(sheet.problemLabel()->isVisibleTo(&sheet));
            QCOMPARE(sheet.problemLabel()->text(), refused);
            // Whole, below the field, inside the sheet: the sheet grows for it.
            QVERIFY2(textShownWhole(*sheet.problemLabel()), qPrintable(refused));
            QVERIFY(sheet.problemLabel()->geometry().top() >= sheet.field()->geometry().bottom());
            // The reason must not gain its room by squeezing the field below the height it asks
            // for.
            QVERIFY(sheet.field()->height() >= sheet.field()->sizeHint().height());
            QVERIFY(sheet.rect().contains(sheet.problemLabel()->geometry()));
            // Editing the name takes the reason away.
            QTest::keyClick(sheet.field(), Qt::Key_End);
            // Any edit will do. The name is still one the vault refuses with the "x" added, so the
            // reason goes because of the edit and not because the name became valid.
            QTest::keyClicks(sheet.field(), u"x"_qs);
            QVERIFY(!sheet.problemLabel()->isVisibleTo(&sheet));
            QTest::keyClick(sheet.field(), Qt::Key_Escape);
        },
        &shown);
    w.content()->requestRenameNote(plan);
    // The request returns only after the sheet has been answered, so the count can be compared
    // without waiting.
    QCOMPARE(shown, 1);
    QVERIFY(!w.content()->renamingNote());
    QCOMPARE(notesIn(folder), expected);
    QCOMPARE(w.asker.errors, QStringList());
    // The list of files alone would miss a rename that stopped halfway, so the contents of both
    // the note and the one linking to it are compared.
    if (!refused.isEmpty()) {
        QCOMPARE(readAll(folder + u"/Plan.md"_qs), QByteArray("# Plan\n"));
        QCOMPARE(readAll(folder + u"/Other.md"_qs), QByteArray("# Other\n\nSee [[Plan]].\n"));
    }
}

// Only the last part of the path is up for editing: "Projects/Old Name" shows "Old Name" in the
// field, and the parent "Projects" must survive the rename.
void TestWindowSheets::renameNestedFolderEditsItsOwnName()
{
    const QString folder = makeVault({u"Projects/Old Name/Note.md"_qs, u"Top.md"_qs});
    Window w;
    openVault(w, folder);
    answerWith<ThemedInputSheet>(w.content(), [&](ThemedInputSheet& sheet) {
        QCOMPARE(w.content()->renamingFolderPath(), std::optional(u"Projects/Old Name"_qs));
        // Each part of the path is isolated on its own and the whole once more, so the direction
        // of one name cannot reorder the others.
        QCOMPARE(sheet.subtitleLabel()->text(), u"\u2066\u2066\u2068Projects\u2069\u2069/\u2066\u2068Old Name\u2069\u2069\u2069"_qs);
        QCOMPARE(sheet.field()->text(), u"Old Name"_qs);
        sheet.field()->setText(u" New Name "_qs);
        // The blanks set above are trimmed on confirmation, which is why the expected path reads
        // "New Name" without them.
        QTest::keyClick(sheet.field(), Qt::Key_Return);
    });
    w.content()->requestRenameFolder(u"Projects/Old Name"_qs);
    QVERIFY(!w.content()->renamingFolderPath());
    QCOMPARE(notesIn(folder), (QStringList{u"Projects/New Name/Note.md"_qs, u"Top.md"_qs}));
    // Confirming the folder's own name renames nothing.
    answerWith<ThemedInputSheet>(w.content(), [](ThemedInputSheet& sheet) { sheet.commit(); });
    w.content()->requestRenameFolder(u"Projects/New Name"_qs);
    QCOMPARE(notesIn(folder), (QStringList{u"Projects/New Name/Note.md"_qs, u"Top.md"_qs}));
    QVERIFY(w.asker.errors.isEmpty());
}

void TestWindowSheets::renameSheetShowsItsWholeTitle_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("fontPixels"); // the desktop's font size; 0: the default
    // Six languages in two font sizes give twelve rows. The length of the title differs by
    // language and the room it needs by font, so either could cut it off.
    for (const AppLanguage language :
         {AppLanguage::de, AppLanguage::en, AppLanguage::fr, AppLanguage::es, AppLanguage::ru, AppLanguage::it})
        for (const int pixels : {0, 17})
            QTest::addRow("%s, %d px", qPrintable(rawValue(language)), pixels) << language << pixels;
}

void TestWindowSheets::renameSheetShowsItsWholeTitle()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, fontPixels);
    const InterfaceLanguage interfaceLanguage(language);
    const QFont defaultFont = QApplication::font();
    // The font belongs to the whole application. The guard puts it back even when a failed check
    // leaves the function early, so later tests keep their layout.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(defaultFont); });
    if (fontPixels > 0) {
        QFont large = defaultFont;
        large.setPixelSize(fontPixels);
        QApplication::setFont(large);
    }
    RenameSheetView sheet(u"Meeting notes"_qs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto* heading = sheet.findChild<QLabel*>(u"heading"_qs);
    QVERIFY(heading);
    QCOMPARE(heading->text(), L10n::f(u"window.rename_document.title"_qs));
    // A label smaller than its size hint would cut its text, so both dimensions are compared, and
    // the message gives the actual and needed sizes.
    QVERIFY2(heading->width() >= heading->sizeHint().width() && heading->height() >= heading->sizeHint().height(),
             qPrintable(u"%1x%2, %3x%4 needed"_qs.arg(heading->width()).arg(heading->height())
                            .arg(heading->sizeHint().width()).arg(heading->sizeHint().height())));
    // The title, the field and the buttons lie whole inside the sheet, one below the other.
    QWidget* previous = nullptr;
    // The order of this list is the expected order from top to bottom. The first push button
    // stands for the row of buttons.
    for (QWidget* part : QList<QWidget*>{heading, sheet.field(), sheet.findChildren<QPushButton*>().first()}) {
        // The parts may sit in nested widgets, so their positions are mapped to the sheet before
        // they are compared.
        const QRect inSheet(part->mapTo(&sheet, QPoint(0, 0)), part->size());
        QVERIFY2(sheet.rect().contains(inSheet), qPrintable(part->metaObject()->className()));
        if (previous)
            QVERIFY(inSheet.top() >= previous->mapTo(&sheet, QPoint(0, previous->height())).y());
        // The next part is compared with the point just below this one: its top may touch that
        // point but not lie above it.
        previous = part;
    }
    QVERIFY(sheet.width() >= 300 && sheet.height() >= 140);
}

void TestWindowSheets::sheetsFollowALanguageSwitch_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<AppLanguage>("from");
    QTest::addColumn<AppLanguage>("to");
    QTest::newRow("rename, German to Russian") << u"rename"_qs << AppLanguage::de << AppLanguage::ru;
    QTest::newRow("rename, English to French") << u"rename"_qs << AppLanguage::en << AppLanguage::fr;
    QTest::newRow("jump, Italian to German") << u"jump"_qs << AppLanguage::it << AppLanguage::de;
    QTest::newRow("jump, Russian to Spanish") << u"jump"_qs << AppLanguage::ru << AppLanguage::es;
    QTest::newRow("links, Italian to English") << u"links"_qs << AppLanguage::it << AppLanguage::en;
    QTest::newRow("links, French to Russian") << u"links"_qs << AppLanguage::fr << AppLanguage::ru;
    // Any name other than "rename", "note rename" and "jump" builds the links sheet, and only
    // "links" fills it. This row therefore shows the sheet with a count of 0 and its line for an
    // empty list.
    QTest::newRow("no links, Spanish to Italian") << u"no links"_qs << AppLanguage::es << AppLanguage::it;
    QTest::newRow("note rename, German to English") << u"note rename"_qs << AppLanguage::de << AppLanguage::en;
    QTest::newRow("note rename, French to Russian") << u"note rename"_qs << AppLanguage::fr << AppLanguage::ru;
}

// An open sheet words itself in the newly chosen language at once: its title, field hint
// and buttons as that language's table has them (the links' count too). What was typed
// and selected in its field, or the row the keyboard is on, stays; every part still lies
// whole inside the sheet.
void TestWindowSheets::sheetsFollowALanguageSwitch()
{
    QFETCH(QString, sheet);
    QFETCH(AppLanguage, from);
    QFETCH(AppLanguage, to);
    const InterfaceLanguage before(from);
    // The expected words are taken straight from the target language's table, since L10n::f()
    // would still answer in the old language while the sheet is being built.
    const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(to));
    const auto word = [&](const QString& key) { return table.value(key); };

    // Owns the sheet whichever branch builds it. The field and the widgets in expected are its
    // children, so those pointers are good only while this dialog lives.
    std::unique_ptr<QDialog> dialog;
    QLineEdit* field = nullptr;
    // The texts the sheet must show afterwards, by the widget that shows each.
    QList<std::pair<QWidget*, QString>> expected;
    // Handles labels and push buttons only. Any widget added to expected must be one of the two,
    // as the second cast is used without a check.
    const auto textOf = [](QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        return qobject_cast<QPushButton*>(widget)->text();
    };
    if (sheet == u"rename") {
        auto* rename = new RenameSheetView(u"Meeting"_qs);
        dialog.reset(rename);
        field = rename->field();
        // The heading has to be the first entry in every branch, because the window title is
        // compared with the first entry later.
        expected = {{rename->findChild<QLabel*>(u"heading"_qs), word(u"window.rename_document.title"_qs)},
                    {rename->cancelButton(), word(u"general.cancel"_qs)},
                    {rename->renameButton(), word(u"window.rename_document.rename"_qs)}};
    } else if (sheet == u"note rename") {
        auto* rename = new ThemedInputSheet(L10n::f(u"workspace.tree.rename"_qs), u"Notes/Meeting.md"_qs,
                                            u"Meeting"_qs, L10n::f(u"workspace.tree.rename"_qs), TemplateColors{});
        // The constructor received finished texts, which cannot be translated again. The keys let
        // the sheet look them up anew when the language changes.
        rename->followKeys(u"workspace.tree.rename"_qs, u"workspace.tree.rename"_qs);
        dialog.reset(rename);
        field = rename->field();
        expected = {{rename->titleLabel(), word(u"workspace.tree.rename"_qs)},
                    {rename->cancelButton(), word(u"general.cancel"_qs)},
                    {rename->confirmButton(), word(u"workspace.tree.rename"_qs)}};
    } else if (sheet == u"jump") {
        auto* jump = new JumpToLineSheet(u"12"_qs, TemplateColors{});
        dialog.reset(jump);
        field = jump->field();
        expected = {{jump->titleLabel(), word(u"views.contentview.jump_to_line_title"_qs)},
                    {jump->cancelButton(), word(u"views.contentview.cancel"_qs)},
                    {jump->jumpButton(), word(u"views.contentview.jump"_qs)}};
    } else {
        QList<DocumentLinkItem> links;
        // Three links make the expected heading carry the number 3, so the heading must be
        // formatted again with its count, not just translated.
        if (sheet == u"links")
            for (const QString& label : {u"a"_qs, u"b"_qs, u"c"_qs})
                links.append({QUuid::createUuid(), label, label + u".md"_qs, DocumentLinkItem::Kind::markdown, 0, 5});
        auto* list = new LinksListSheet(links, TemplateColors{});
        dialog.reset(list);
        expected = {{list->heading(), PrintfFormat::formatLenient(word(u"views.contentview.links_in_document"_qs),
                                                                  {QString::number(links.size())})},
                    {list->doneButton(), word(u"views.preferencesview.done"_qs)}};
        // The line that says there are no links is expected only for the empty list.
        if (links.isEmpty())
            expected.append({list->emptyLine(), word(u"views.contentview.no_links_in_document"_qs)});
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    if (field) {
        // Typed at the end, then the last two characters selected from the right.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        typeText(field, u" ß😀"_qs);
        // One step left passes over the whole emoji, although it takes two UTF-16 units, and the
        // second step passes "ß". The selection is thus "ß😀", anchored at the right end.
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    }
    auto* list = dialog->findChild<QListView*>();
    if (list) {
        list->setFocus();
        // Moves to the second row on purpose: a list that is rebuilt and falls back to its first
        // row on the language switch would be noticed.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
    }
    // The text, the selection and the shown words are recorded before the switch, as they can no
    // longer be obtained in the old state afterwards.
    const QString typed = field ? field->text() : QString();
    const QString selected = field ? field->selectedText() : QString();
    QStringList shownBefore;
    for (const auto& [widget, text] : expected)
        shownBefore << textOf(widget);

    L10n::setOverrideLanguage(to);
    QStringList shownAfter;
    for (const auto& [widget, text] : expected) {
        // A key absent from the table yields an empty word. Without this check, a label that had
        // gone blank would compare equal to it.
        QVERIFY2(!text.isEmpty(), qPrintable(widget->objectName()));
        QCOMPARE(textOf(widget), text);
        shownAfter << text;
    }
    // One changed text is enough, since single words may be the same in both languages. If none
    // changed, the row would prove nothing about the switch.
    QVERIFY(shownAfter != shownBefore);
    QCOMPARE(dialog->windowTitle(), textOf(expected.first().first));
    if (field) {
        QCOMPARE(field->text(), typed);
        QVERIFY(typed.endsWith(u" ß😀"_qs));
        // Confirms that the keys above really made the selection; otherwise an empty selection
        // would pass as kept.
        QCOMPARE(selected, u"ß😀"_qs);
        QCOMPARE(field->selectedText(), selected);
        QVERIFY(field->hasFocus());
    }
    if (list)
        QCOMPARE(list->currentIndex().row(), 1);
    // Every part lies whole inside the sheet, its texts whole in it.
    QApplication::processEvents();
    // Layouts are adjusted through posted events, so the pending events are processed before this
    // loop measures. The longer words of the new language may need more room than the old ones
    // had.
    for (const auto& [widget, text] : expected) {
        const QRect inSheet(widget->mapTo(dialog.get(), QPoint(0, 0)), widget->size());
        QVERIFY2(dialog->rect().contains(inSheet), qPrintable(text));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(text));
    }
}

// Renames a tab that is not the active one. The second document is created last and is active, so
// a rename that went by the active tab would hit "Second" and show up in the checks.
void TestWindowSheets::renameDocumentRenamesTheChosenTab()
{
    Window w;
    w.model()->document()->setTitle(u"First"_qs);
    const QUuid first = *w.model()->activeTabID();
    w.model()->createNewDocument();
    w.model()->document()->setTitle(u"Second"_qs);
    const QUuid second = *w.model()->activeTabID();
    QVERIFY(first != second);

    // Cancelled: nothing is renamed, the active tab stays.
    answerWith<RenameSheetView>(w.content(), [&](RenameSheetView& sheet) {
        // The flag is read while the sheet is up and again after the request, so it must be raised
        // before the presenter runs and dropped after it.
        QVERIFY(w.content()->showingRenameSheet());
        QCOMPARE(sheet.title(), u"First"_qs);
        sheet.reject();
    });
    w.content()->requestRenameDocument(first);
    QVERIFY(!w.content()->showingRenameSheet());
    QCOMPARE(*w.model()->activeTabID(), second);
    QCOMPARE(w.model()->openTabs().at(0).document()->title(), u"First"_qs);

    // Confirmed: the chosen tab's document is renamed, not the active one's.
    answerWith<RenameSheetView>(w.content(), [](RenameSheetView& sheet) {
        sheet.field()->setText(u"Renamed"_qs);
        QTest::keyClick(sheet.field(), Qt::Key_Return);
    });
    w.content()->requestRenameDocument(first);
    // The rename must not bring the chosen tab to the front.
    QCOMPARE(*w.model()->activeTabID(), second);
    QCOMPARE(w.model()->openTabs().at(0).document()->title(), u"Renamed"_qs);
    QCOMPARE(w.model()->openTabs().at(1).document()->title(), u"Second"_qs);
    // An id of no open tab asks nothing.
    int shown = 0;
    answerWith<RenameSheetView>(
        w.content(), [](RenameSheetView&) {}, &shown);
    // The request returns without a sheet, so a count of 0 directly afterwards is conclusive.
    w.content()->requestRenameDocument(QUuid::createUuid());
    QCOMPARE(shown, 0);
}

void TestWindowSheets::renameNoteFromItsTab_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // What the other note holds afterwards. A rename rewrites its link from [[Plan]] to
    // [[Renamed]]; in the other rows the link stays as it was.
    QTest::addColumn<QByteArray>("linking");
    QTest::addColumn<QString>("refused"); // why the sheet refuses the name, said in it; empty: not refused
    QTest::newRow("new name") << u"Renamed"_qs << QStringList{u"Other.md"_qs, u"Renamed.md"_qs}
                              << QByteArray("[[Renamed]]\n") << QString();
    // The sheet comes filled with the title: confirming it as it is renames nothing.
    QTest::newRow("the current title") << u"Plan"_qs << QStringList{u"Other.md"_qs, u"Plan.md"_qs}
                                       << QByteArray("[[Plan]]\n") << QString();
    QTest::newRow("the current title with blanks around it")
        << u" Plan "_qs << QStringList{u"Other.md"_qs, u"Plan.md"_qs} << QByteArray("[[Plan]]\n") << QString();
    // A name the vault refuses keeps the sheet open with what was typed, and says why.
    QTest::newRow("a name with a slash")
        << u"Plans/2026"_qs << QStringList{u"Other.md"_qs, u"Plan.md"_qs} << QByteArray("[[Plan]]\n")
        << u"The name “\u2066\u2068Plans/2026\u2069\u2069” cannot be used: a name must not contain “/”, control "
           "characters or text-direction marks, and must not begin with “.”."_qs;
    QTest::newRow("a name no link can hold")
        << u"Plan #2"_qs << QStringList{u"Other.md"_qs, u"Plan.md"_qs} << QByteArray("[[Plan]]\n")
        << u"The name “\u2066\u2068Plan #2\u2069\u2069” cannot be used: a link cannot hold “#”, “|”, “[”, “]” or “^”, "
           "so a link to it would lead nowhere."_qs;
}

// The same rename as from the note list, but asked for through the tab of an open note. The sheet
// is then the one for documents, yet the vault's rules for names apply, the file moves and links
// follow.
void TestWindowSheets::renameNoteFromItsTab()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, linking);
    QFETCH(QString, refused);
    L10n::setOverrideLanguage(AppLanguage::en);
    const QString folder = makeVault({u"Plan.md"_qs, u"Other.md"_qs});
    QVERIFY(TestFiles::writeFile(folder + u"/Other.md"_qs, "[[Plan]]\n"));
    Window w;
    openVault(w, folder);
    const auto note = std::find_if(w.model()->vaultNotes().begin(), w.model()->vaultNotes().end(),
                                   [](const VaultNoteRef& n) { return n.relativePath == u"Plan.md"; });
    QVERIFY(note != w.model()->vaultNotes().end());
    w.model()->openNote(*note, true);
    const QUuid tab = *w.model()->activeTabID();
    answerWith<RenameSheetView>(w.content(), [&](RenameSheetView& sheet) {
        QCOMPARE(sheet.title(), u"Plan"_qs);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The field comes filled with the title, so everything is selected first and the typed
        // keys replace it.
        sheet.field()->selectAll();
        QTest::keyClicks(sheet.field(), typed);
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        if (refused.isEmpty())
            return;
        // Still open, with the typed name and the reason below it.
        QCOMPARE(sheet.result(), 0);
        QVERIFY(w.content()->showingRenameSheet());
        // The typed name must remain in the field so the user can correct it rather than start
        // again.
        QCOMPARE(sheet.title(), typed);
        QVERIFY(sheet.problemLabel()->isVisibleTo(&sheet));
        QCOMPARE(sheet.problemLabel()->text(), refused);
        QVERIFY2(textShownWhole(*sheet.problemLabel()), qPrintable(refused));
        QVERIFY(sheet.problemLabel()->geometry().top() >= sheet.field()->geometry().bottom());
        QVERIFY(sheet.rect().contains(sheet.problemLabel()->geometry()));
        // A refused name leaves the sheet open, so it is cancelled here before the lambda ends.
        QTest::keyClick(sheet.field(), Qt::Key_Escape);
    });
    w.content()->requestRenameDocument(tab);
    TestFiles::drain();
    QCOMPARE(notesIn(folder), expected);
    // Read from disk, not through the model, and only after the drain above, so the comparison
    // sees what was really written to the linking note.
    QFile other(folder + u"/Other.md"_qs);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), linking);
    QVERIFY(w.asker.errors.isEmpty());
}

void TestWindowSheets::exportFlagPresentsTheExportSheet()
{
    Window w;
    std::shared_ptr<MarkdownDocument> shown;
    int presented = 0;
    // This presenter returns int, while a failing QVERIFY returns without a value. The check of
    // the flag is therefore wrapped in a small lambda of its own that returns nothing.
    w.content()->setSheetPresenter([&](QDialog& dialog) {
        auto* panel = qobject_cast<ExportPanel*>(&dialog);
        if (!panel)
            return int(QDialog::Rejected);
        ++presented;
        shown = panel->document();
        // The workspace's flag stays up while the sheet is.
        [&] { QVERIFY(w.model()->showExportPanel()); }();
        panel->reject();
        return int(QDialog::Rejected);
    });
    w.model()->setShowExportPanel(true);
    // Setting the flag may present the sheet only once events are processed, so the count is
    // awaited.
    QTRY_COMPARE(presented, 1);
    QCOMPARE(shown, w.model()->document());
    // Rejecting the sheet must lower the flag as well, or the model would go on claiming that the
    // panel is open.
    QVERIFY(!w.model()->showExportPanel());
}

// --- Vault-mode dialogs --------------------------------------------------------------------

void TestWindowSheets::capDialogButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<VaultEnumerationMode>("mode");
    QTest::addColumn<QStringList>("posted");
    QTest::newRow("switch to lazy") << u"vault.mode.cap_reached.button.switch_lazy"_qs << VaultEnumerationMode::lazyTree
                                    << QStringList{};
    // The expected order matters: the preferences are opened first, then their vault tab is
    // selected. The mode stays indexed, as raising the limit is no change of mode.
    QTest::newRow("raise the cap") << u"vault.mode.cap_reached.button.raise"_qs << VaultEnumerationMode::indexedVault
                                   << QStringList{CommandNames::openPreferences, CommandNames::selectVaultSettingsTab};
    // An empty label means no button is clicked; the test presses Return and so depends on which
    // button is the default.
    QTest::newRow("continue (Return)") << QString() << VaultEnumerationMode::indexedVault << QStringList{};
}

void TestWindowSheets::capDialogButtons()
{
    QFETCH(QString, button);
    QFETCH(VaultEnumerationMode, mode);
    QFETCH(QStringList, posted);
    const QString folder = makeVault({u"A.md"_qs});
    Window w;
    openVault(w, folder);
    QStringList seen;
    // The observers write into seen. This object, with which they are registered, is declared
    // after the list and is therefore destroyed before it.
    QObject context;
    for (const QString& name : {CommandNames::openPreferences, CommandNames::selectVaultSettingsTab})
        CommandBus::shared().observe(name, &context, [&](const CommandNotification& n) { seen << n.name; });
    int shown = 0;
    answerWith<VaultCapReachedDialog>(
        w.content(),
        [&](VaultCapReachedDialog& dialog) {
            // Checked before last() is used below, which needs a list that is not empty.
            QCOMPARE(dialog.buttons().size(), 3);
            // The last button, "continue", is the default.
            QVERIFY(dialog.buttons().last()->isDefault());
            if (button.isEmpty()) {
                // QDialog hands Return only to a default button that is visible, so the dialog has
                // to be shown first. A direct click needs no such step.
                dialog.show();
                QTest::keyClick(&dialog, Qt::Key_Return);
            } else {
                buttonLabelled(dialog, button)->click();
            }
            QVERIFY(!w.model()->showCapReachedDialog());
        },
        &shown);
    w.model()->setShowCapReachedDialog(true);
    QTRY_COMPARE(shown, 1);
    QCOMPARE(seen, posted);
    QTRY_COMPARE(w.model()->activeVault()->enumerationMode, mode);
    // The mode and the count are compared again after a pause, because a late change back or a
    // second dialog would slip past the first comparison.
    QTest::qWait(20);
    QCOMPARE(w.model()->activeVault()->enumerationMode, mode);
    QCOMPARE(shown, 1);
}

void TestWindowSheets::downgradeDialogStoresItsChoiceOnlyWithOk_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << false << true;
    QTest::newRow("OK, don't ask again") << true << true;
    QTest::newRow("cancel, box ticked") << true << false;
}

// The tick and the button are separate answers: OK decides the mode, and the tick counts only
// together with OK. Cancelling with the box ticked must leave both the mode and the setting alone.
void TestWindowSheets::downgradeDialogStoresItsChoiceOnlyWithOk()
{
    QFETCH(bool, tick);
    QFETCH(bool, ok);
    const QString folder = makeVault({u"A.md"_qs});
    Window w;
    openVault(w, folder);
    answerWith<VaultModeDowngradeDialog>(w.content(), [&](VaultModeDowngradeDialog& dialog) {
        // The box has to start unticked, so that silencing the warning is always the user's own
        // act.
        QVERIFY(!dialog.dontAskAgain()->isChecked());
        dialog.dontAskAgain()->setChecked(tick);
        dialog.show();
        // Return is OK; Escape is Cancel.
        QTest::keyClick(&dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    w.model()->setShowVaultModeDowngradeDialog(true);
    // The flag goes down for OK and for Cancel alike, so waiting for it shows that the dialog has
    // been dealt with before the mode is compared.
    QTRY_VERIFY(!w.model()->showVaultModeDowngradeDialog());
    const VaultEnumerationMode expected = ok ? VaultEnumerationMode::lazyTree : VaultEnumerationMode::indexedVault;
    QTRY_COMPARE(w.model()->activeVault()->enumerationMode, expected);
    // Of the three rows only "OK, don't ask again" gives true here; init() has set the flag to
    // false before each.
    QCOMPARE(AppSettings::shared().hasSuppressedVaultModeDowngradeWarning(), tick && ok);
}

void TestWindowSheets::heuristicDialogButtons_data()
{
    QTest::addColumn<QString>("button");
    // An empty optional means that no vault may be opened at all.
    QTest::addColumn<std::optional<VaultEnumerationMode>>("opened");
    QTest::newRow("Return opens lazy") << QString() << std::optional(VaultEnumerationMode::lazyTree);
    QTest::newRow("force indexed") << u"vault.mode.heuristic.button.force_indexed"_qs
                                   << std::optional(VaultEnumerationMode::indexedVault);
    QTest::newRow("cancel") << u"general.cancel"_qs << std::optional<VaultEnumerationMode>();
}

void TestWindowSheets::heuristicDialogButtons()
{
    QFETCH(QString, button);
    QFETCH(std::optional<VaultEnumerationMode>, opened);
    const QString folder = makeVault({u"A.md"_qs});
    Window w;
    answerWith<VaultModeHeuristicDialog>(w.content(), [&](VaultModeHeuristicDialog& dialog) {
        if (button.isEmpty()) {
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Return);
        } else {
            buttonLabelled(dialog, button)->click();
        }
    });
    // The scores proposed indexed mode; the dialog does not follow them.
    w.model()->setPendingVaultURL(folder);
    // Return must open the vault lazily in spite of this value. If the dialog took over the
    // proposed mode, the first row would end in indexed mode and fail.
    w.model()->setPendingVaultMode(VaultEnumerationMode::indexedVault);
    w.model()->setShowVaultHeuristicDialog(true);
    QTRY_VERIFY(!w.model()->showVaultHeuristicDialog());
    // The remembered folder is cleared after every answer, Cancel included, so a later dialog
    // cannot open a folder chosen earlier.
    QVERIFY(!w.model()->pendingVaultURL());
    if (!opened) {
        // Opening runs on after the dialog closes, so an immediate check could pass before an
        // unwanted vault appears. The pause gives it time to show.
        QTest::qWait(20);
        QVERIFY(!w.model()->activeVault());
        return;
    }
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QCOMPARE(w.model()->activeVault()->enumerationMode, *opened);
}

// The flag is raised with no pending folder set. The model must lower it again without presenting
// the dialog; the answer installed here exists only to count a dialog that should not come.
void TestWindowSheets::heuristicDialogWithoutFolderOnlyCloses()
{
    Window w;
    int shown = 0;
    answerWith<VaultModeHeuristicDialog>(
        w.content(), [](VaultModeHeuristicDialog& dialog) { dialog.buttons().last()->click(); }, &shown);
    w.model()->setShowVaultHeuristicDialog(true);
    QTRY_VERIFY(!w.model()->showVaultHeuristicDialog());
    QVERIFY(!w.model()->activeVault());
    // Without a folder there is nothing to choose for.
    QCOMPARE(shown, 0);
}

// The cap dialog sends the user to raise the limit: the vault is indexed again under the
// new limit at once, in indexed mode throughout, and the dialog comes again only while
// the limit is still below the notes.
void TestWindowSheets::raisingTheFileCapIndexesAgainAtOnce_data()
{
    QTest::addColumn<qint64>("raisedTo");
    // How many of the three notes are expected under the new limit: the smaller of the limit and
    // 3, so 20000 gives 3 and 2 gives 2.
    QTest::addColumn<int>("listed");
    QTest::newRow("above the notes") << qint64(20000) << 3;
    QTest::newRow("still below them") << qint64(2) << 2;
}

void TestWindowSheets::raisingTheFileCapIndexesAgainAtOnce()
{
    QFETCH(qint64, raisedTo);
    QFETCH(int, listed);
    const QString folder = makeVault({u"n0.md"_qs, u"n1.md"_qs, u"n2.md"_qs});
    AppSettings& settings = AppSettings::shared();
    const qint64 cap = settings.vaultScanFileCap();
    // The limit lives in the shared settings. The guard restores it on every way out, including a
    // failed check, or later vaults would be cut short.
    const auto restore = qScopeGuard([&] { settings.setVaultScanFileCap(cap); });
    // Set before the vault is opened, so the first pass lists one of three notes and brings up the
    // dialog for the first time.
    settings.setVaultScanFileCap(1);
    Window w;
    QList<VaultEnumerationMode> modes;
    // Records the mode at each change of the active vault. Comparing the mode only at the end
    // would miss a brief visit to the lazy tree in between.
    connect(w.model(), &WorkspaceViewModel::activeVaultChanged, this, [&] {
        if (w.model()->activeVault())
            modes << w.model()->activeVault()->enumerationMode;
    });
    int shown = 0;
    // "Continue" each time.
    answerWith<VaultCapReachedDialog>(
        w.content(), [](VaultCapReachedDialog& dialog) { dialog.buttons().last()->click(); }, &shown);
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 1);
    QTRY_COMPARE(shown, 1);

    // Only the setting changes here. The test does not open the vault again, so the longer list
    // has to come from the window reacting to the new limit.
    settings.setVaultScanFileCap(raisedTo);
    QTRY_COMPARE(w.model()->vaultNotes().size(), listed);
    // With a limit of 20000 all three notes fit and the count stays at the first dialog. With a
    // limit of 2 one note is still left out, so a second dialog is due.
    QTRY_COMPARE(shown, listed == 3 ? 1 : 2);
    QTest::qWait(50);
    // Repeated after the pause to catch a dialog that comes late or keeps coming back.
    QCOMPARE(shown, listed == 3 ? 1 : 2);
    QCOMPARE(w.model()->activeVault()->enumerationMode, VaultEnumerationMode::indexedVault);
    QVERIFY(!modes.contains(VaultEnumerationMode::lazyTree));
}

QUILLMERE_TEST_MAIN(TestWindowSheets)
} // namespace tst_windowsheets
#include "tst_windowsheets.moc"
