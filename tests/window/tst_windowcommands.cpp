/*
 * Posts window commands on the shared CommandBus and checks what the window does in answer:
 * exports, hosted sheets, repository and mirror commands, and the opening of a vault folder. The
 * fixture's picker and asker replace the file panel and the alerts: their answers are set before a
 * command, and the proposed names and errors are read back after it. A command reaches its window
 * either by targeting(w.id()) or, when posted without a target, by that window having been made
 * active first. Sheet contents are registered for the whole process, so a registration made in one
 * test is still seen by the tests after it.
 */
#include <QTest>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>

#include "automation/skills/skillbrowsersheet.h"
#include "automation/views/actionpalettesheet.h"
#include "automation/views/actionparamsheet.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "foundation/commandbus.h"
#include "foundation/volumeprobe.h"
#include "panels/vaultmodeheuristicdialog.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/documentexporter.h"
#include "window/hostedsheet.h"

#include "windowfixture.h"

namespace tst_windowcommands {

// The window's command handlers that act beyond files: exports, the hosted sheets,
// mirroring and the external repository's pull and push.
class TestWindowCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void exportWritesTheConvertedBytes_data();
    void exportWritesTheConvertedBytes();
    void exportFailureShowsItsMessageWithoutAPanel_data();
    void exportFailureShowsItsMessageWithoutAPanel();
    void exportCancelledWritesNothing();
    void exportThatCannotBeWrittenKeepsTheOldFile();
    void exportLeavesFrontMatterOut_data();
    void exportLeavesFrontMatterOut();
    void libraryExportsHtmlAndDocx();

    void sheetCommandsPresentTheirSheet_data();
    void sheetCommandsPresentTheirSheet();
    // Has to stay declared ahead of registeredViewFillsTheSheet. Qt Test runs the slots in order
    // of declaration, and that test leaves the skill browser kind with no registered content,
    // after which a new sheet shows only the placeholder label and not the real browser.
    void skillBrowserFillsItsSheet();
    void actionPaletteBelongsToItsWindow();
    void actionPaletteRunsFromTheKeyboardAndItsNoteTakesTheTyping_data();
    void actionPaletteRunsFromTheKeyboardAndItsNoteTakesTheTyping();
    void registeredViewFillsTheSheet();
    void sheetFrameFollowsALanguageSwitch();
    void wideViewIsNotCutOff();
    void repositoryCommandsOpenInExternalGitMode();

    void pullAndPushWithoutRepositoryAskOnce_data();
    void pullAndPushWithoutRepositoryAskOnce();
    void mirrorWithoutBoundWorkspaceAsksForOne();
    void cloudSheetsShowTheirViews();

    void openVaultFollowsTheFolderScores_data();
    void openVaultFollowsTheFolderScores();

private:
    // Only joins the name to the folder; nothing is created, so a test makes its own files and
    // subfolders.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // One folder for the whole run, removed with the test object. Tests and data rows share it, so
    // their file names must differ; the data tag is worked into the name where rows would
    // otherwise collide.
    QTemporaryDir m_dir;
};

namespace {

// A file that is missing or cannot be opened reads as empty, just like an empty file. The callers
// compare with non-empty bytes, so a missing file fails their check.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the window's current document a text and a title without opening a file. The title is what
// the save panel's proposal is built from: "Notes" becomes "Notes.html" for an HTML export.
void titled(Window& w, const QString& title, const QString& text)
{
    w.model()->updateContent(text);
    w.model()->document()->setTitle(title);
}

} // namespace

void TestWindowCommands::initTestCase()
{
    TestEnvironment::isolate();
    // When this fails, Qt Test runs none of the test functions, so they can rely on the folder
    // being there.
    QVERIFY(m_dir.isValid());
}

void TestWindowCommands::exportWritesTheConvertedBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<DocumentExporter::ExportType>("type");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("html") << CommandNames::exportHTML << DocumentExporter::ExportType::html << u"Notes.html"_qs;
    QTest::newRow("pdf") << CommandNames::exportPDF << DocumentExporter::ExportType::pdf << u"Notes.pdf"_qs;
    QTest::newRow("docx") << CommandNames::exportDOCX << DocumentExporter::ExportType::docx << u"Notes.docx"_qs;
}

void TestWindowCommands::exportWritesTheConvertedBytes()
{
    QFETCH(QString, command);
    QFETCH(DocumentExporter::ExportType, type);
    QFETCH(QString, proposed);
    Window w;
    titled(w, u"Notes"_qs, u"# Hello\n"_qs);
    QList<std::pair<DocumentExporter::ExportType, QString>> asked;
    // Takes the place of the real conversion and notes what it was given. For a PDF it may run on
    // the worker thread, so the list it fills is read only after the save panel has come up. The
    // "converted:" prefix proves that the bytes on disk came from here and are not the document's
    // own text.
    w.content()->exporter()->setConverter([&](DocumentExporter::ExportType t, const ExportSource& source) {
        asked << std::pair(t, source.body());
        return std::optional<QByteArray>("converted:" + source.body().toUtf8());
    });
    // An existing file at the chosen place is replaced.
    const QString target = path(u"export-"_qs + QTest::currentDataTag());
    // The old file holds 44 bytes and the export 18. Writing over it without cutting it to length
    // would leave 26 old bytes at the end, which the comparison of the whole file would catch.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents that are longer than the export");
    old.close();
    // Queued before the command is posted, because an HTML export already asks for its place while
    // post() is running.
    w.picker.paths = {target};
    CommandBus::shared().post(command, nullptr, targeting(w.id()));
    // A PDF is rendered on a worker thread once the command has returned; its save panel
    // comes when it is ready.
    QTRY_COMPARE(w.picker.proposedNames, QStringList{proposed});
    // One command converts once, and it does so before the panel is shown.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first, type);
    QCOMPARE(asked.first().second, u"# Hello\n"_qs);
    QCOMPARE(w.picker.proposedNames, QStringList{proposed});
    QCOMPARE(fileBytes(target), QByteArray("converted:# Hello\n"));
    QVERIFY(w.asker.errors.isEmpty());
    // The export never touches the document.
    QCOMPARE(w.text(), u"# Hello\n"_qs);
}

void TestWindowCommands::exportFailureShowsItsMessageWithoutAPanel_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("html") << CommandNames::exportHTML << u"Export to HTML failed."_qs;
    QTest::newRow("pdf") << CommandNames::exportPDF << u"Export to PDF failed."_qs;
    QTest::newRow("docx") << CommandNames::exportDOCX << u"Export to DOCX failed."_qs;
}

void TestWindowCommands::exportFailureShowsItsMessageWithoutAPanel()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    Window w;
    // An empty optional is how a converter reports failure. As the conversion comes before the
    // save panel, a failed one ends in the error alone and no name is proposed. The wait below is
    // for the PDF, whose failure arrives after post() has returned.
    w.content()->exporter()->setConverter([](auto, const ExportSource&) { return std::optional<QByteArray>(); });
    CommandBus::shared().post(command, nullptr, targeting(w.id()));
    QTRY_COMPARE(w.asker.errors, QStringList{message});
    QVERIFY(w.picker.proposedNames.isEmpty());
}

void TestWindowCommands::exportCancelledWritesNothing()
{
    Window w;
    titled(w, u"Cancelled"_qs, u"text"_qs);
    w.content()->exporter()->setConverter([](auto, const ExportSource&) { return std::optional<QByteArray>("x"); });
    // An empty optional in the queue is a cancelled panel, as opposed to an empty queue. The name
    // is still proposed, but no error follows, since cancelling is not a failure.
    w.picker.paths = {std::nullopt};
    CommandBus::shared().post(CommandNames::exportHTML, nullptr, targeting(w.id()));
    QCOMPARE(w.picker.proposedNames, QStringList{u"Cancelled.html"_qs});
    QVERIFY(w.asker.errors.isEmpty());
    QVERIFY(!QFile::exists(path(u"Cancelled.html"_qs)));
}

void TestWindowCommands::exportThatCannotBeWrittenKeepsTheOldFile()
{
    {
        // A place under a file: the export fails with the system's reason.
        QVERIFY(write(path(u"plain-file"_qs), "x"));
        // Lives in its own block so that this window is gone before the one for the second case is
        // made.
        Window w;
        w.content()->exporter()->setConverter(
            [](auto, const ExportSource&) { return std::optional<QByteArray>("new"); });
        // "plain-file" is a regular file, so it cannot serve as the folder of Notes.html and the
        // write has to fail, whoever runs the test.
        w.picker.paths = {path(u"plain-file/Notes.html"_qs)};
        CommandBus::shared().post(CommandNames::exportHTML, nullptr, targeting(w.id()));
        QCOMPARE(w.asker.errors.size(), 1);
        QVERIFY(w.asker.errors.first().startsWith(u"Could not save export: "_qs));
        // Longer than the prefix alone: a reason must follow it. Its wording is left open because
        // it comes from the system.
        QVERIFY(w.asker.errors.first().size() > u"Could not save export: "_qs.size());
    }
    // A folder that cannot be written: the export fails with the system's reason and
    // the file already there stays as it was (no truncated half-export).
    const QString folder = path(u"readonly"_qs);
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + u"/Notes.html"_qs;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    old.close();
    // The folder can still be listed and entered, but no entry can be created, renamed or removed
    // in it. The old file keeps its own permissions, so a save that first writes a new file beside
    // it is stopped before the old one is touched.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Window w;
    w.content()->exporter()->setConverter([](auto, const ExportSource&) { return std::optional<QByteArray>("new"); });
    w.picker.paths = {target};
    CommandBus::shared().post(CommandNames::exportHTML, nullptr, targeting(w.id()));
    // Given back right after the command and ahead of the checks, since a failed check returns at
    // once and the temporary folder could then not be cleared away.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Has to come before the error checks: where permissions do not bind, the export succeeds and
    // there is no error to find.
    if (fileBytes(target) == "new")
        QSKIP("the folder's permissions are not enforced here (running as root)");
    QCOMPARE(w.asker.errors.size(), 1);
    QVERIFY(w.asker.errors.first().startsWith(u"Could not save export: "_qs));
    QVERIFY(w.asker.errors.first().size() > u"Could not save export: "_qs.size());
    QCOMPARE(fileBytes(target), QByteArray("previous export"));
}

void TestWindowCommands::exportLeavesFrontMatterOut_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("documentTitle"); // null: the new document's own
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    // A byte order mark and CRLF line ends must not hide the front matter. The body starts right
    // after the closing "---" line and keeps its own CRLF, and the title is taken from the
    // property.
    QTest::newRow("title property") << CommandNames::exportPDF << u"field-notes"_qs
                                    << u"\uFEFF---\r\ntitle: Field Notes\r\n---\r\nFirst line.\r\n"_qs
                                    << u"First line.\r\n"_qs << u"Field Notes"_qs;
    // Front matter without a title property: the title falls back to the heading, which also stays
    // in the body.
    QTest::newRow("heading only") << CommandNames::exportHTML << u"field-notes"_qs
                                  << u"---\nstatus: draft\n---\n# Heading\n"_qs << u"# Heading\n"_qs << u"Heading"_qs;
    // With neither property nor heading, the title the document already had is used.
    QTest::newRow("neither: file name") << CommandNames::exportDOCX << u"field-notes"_qs
                                        << u"---\nstatus: draft\n---\nFirst line.\n"_qs << u"First line.\n"_qs
                                        << u"field-notes"_qs;
    // The null string, not merely an empty one, marks this row. The last column is null too, as
    // the expected title is known only once the window has made its document.
    QTest::newRow("untitled document") << CommandNames::exportHTML << QString() << u"First line.\n"_qs
                                       << u"First line.\n"_qs << QString();
}

void TestWindowCommands::exportLeavesFrontMatterOut()
{
    QFETCH(QString, command);
    QFETCH(QString, documentTitle);
    QFETCH(QString, text);
    QFETCH(QString, body);
    QFETCH(QString, title);
    Window w;
    if (documentTitle.isNull()) {
        w.model()->updateContent(text);
        // Replaces the row's null title with the one the new document was given, so the comparison
        // below holds whatever that name is.
        title = w.model()->document()->title();
        QVERIFY(!title.isEmpty());
    } else {
        titled(w, documentTitle, text);
    }
    std::optional<ExportSource> asked;
    w.content()->exporter()->setConverter([&](auto, const ExportSource& source) {
        asked = source;
        return std::optional<QByteArray>("x");
    });
    // Cancelled on purpose: only what reaches the converter and the panel matters here, so no file
    // is written.
    w.picker.paths = {std::nullopt};
    CommandBus::shared().post(command, nullptr, targeting(w.id()));
    QTRY_COMPARE(w.picker.proposedNames.size(), 1);
    QVERIFY(asked);
    QCOMPARE(asked->body(), body);
    // The title inside the export and the proposed file name are separate things. In the first row
    // the export is titled "Field Notes" while the panel proposes a name starting with
    // "field-notes.".
    QCOMPARE(asked->title(), title);
    // The save panel proposes the document's own name.
    QVERIFY(w.picker.proposedNames.first().startsWith(w.model()->document()->title() + u'.'));
    QCOMPARE(w.text(), text);
}

void TestWindowCommands::libraryExportsHtmlAndDocx()
{
    // The only export test that runs the real conversion library, so it is skipped where that is
    // absent; the others set a converter of their own.
    if (!MdfmtBridge::shared().isLibraryLoaded())
        QSKIP("the conversion library is not built here");
    const ExportSource source = ExportSource::fromDocument(u"# Title\n"_qs, u"Notes"_qs);
    const auto html = DocumentExporter::convertWithLibrary(DocumentExporter::ExportType::html, source);
    QVERIFY(html);
    QVERIFY(html->contains("Title"));
    const auto docx = DocumentExporter::convertWithLibrary(DocumentExporter::ExportType::docx, source);
    QVERIFY(docx);
    // A DOCX file is a ZIP package, and those begin with the letters PK.
    QVERIFY(docx->startsWith("PK"));
}

void TestWindowCommands::sheetCommandsPresentTheirSheet_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<HostedSheet::Kind>("kind");
    // Whether the command carries the window's id. Without it the parameters are empty and the
    // active window has to pick the command up.
    QTest::addColumn<bool>("targeted");
    using K = HostedSheet::Kind;
    // Several commands may lead to the same kind: both template commands open the gallery, and
    // both repository commands open the repository sheet.
    QTest::newRow("new template") << CommandNames::newTemplate << K::templateGallery << true;
    QTest::newRow("template browser") << CommandNames::openTemplateBrowser << K::templateGallery << false;
    QTest::newRow("repository browser") << CommandNames::openRepositoryBrowser << K::repository << false;
    QTest::newRow("clone repository") << CommandNames::cloneRepository << K::repository << false;
    QTest::newRow("quick switcher") << CommandNames::openQuickSwitcher << K::quickSwitcher << false;
    QTest::newRow("global search") << CommandNames::openGlobalSearch << K::globalSearch << false;
    QTest::newRow("command palette") << CommandNames::openCommandPalette << K::commandPalette << false;
    QTest::newRow("action palette") << CommandNames::openActionPalette << K::actionPalette << false;
    QTest::newRow("skill browser") << CommandNames::openSkillBrowser << K::skillBrowser << false;
}

void TestWindowCommands::sheetCommandsPresentTheirSheet()
{
    QFETCH(QString, command);
    QFETCH(HostedSheet::Kind, kind);
    QFETCH(bool, targeted);
    Window w;
    // Needed for the untargeted rows, which are answered by the active window; posting before the
    // activation is through could leave the command without a taker.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    std::optional<HostedSheet::Kind> shown;
    bool flagWhileUp = false;
    // Set up before the command so that it is in place when the sheet appears. It only records
    // values: a QVERIFY in here would return from the callback and not from the test. A dialog
    // that is no HostedSheet leaves shown empty, which makes the wait below fail.
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        if (auto* sheet = qobject_cast<HostedSheet*>(dialog))
            shown = sheet->kind();
        flagWhileUp = w.content()->isShowing(kind);
        dialog->reject();
    });
    CommandBus::shared().post(command, nullptr, targeted ? targeting(w.id()) : QVariantMap());
    QTRY_VERIFY(shown.has_value());
    QCOMPARE(*shown, kind);
    QVERIFY(flagWhileUp);
    // Rejecting the sheet must also clear the window's own record of it, both the presented sheet
    // and the flag for its kind.
    QTRY_VERIFY(!w.content()->presentedSheet());
    QVERIFY(!w.content()->isShowing(kind));
}

// Actions > Browse Skills and the toolbar's button present the skill browser itself,
// which brings its own Close button and closes the sheet with it.
void TestWindowCommands::skillBrowserFillsItsSheet()
{
    Window w;
    // Built directly, without a command. It is on the stack with w.content() as parent, so it must
    // be declared after the window: it is then destroyed first, and the parent does not try to
    // delete it.
    HostedSheet sheet(HostedSheet::Kind::skillBrowser, w.content());
    auto* browser = qobject_cast<SkillBrowserSheet*>(sheet.content());
    QVERIFY(browser);
    // Looks at the sheet's own button row only, not at one deeper inside the view. isVisibleTo
    // tells whether it would show together with the sheet; isVisible would be false for anything
    // here, as the sheet is not open yet.
    QVERIFY(!sheet.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->isVisibleTo(&sheet));
    sheet.open();
    QVERIFY(sheet.isVisible());
    browser->findChild<QPushButton*>(u"skillBrowserClose"_qs)->click();
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
}

// Actions > Action Palette presents the palette itself, tested against the window that
// presents it even when another window was made after it.
void TestWindowCommands::actionPaletteBelongsToItsWindow()
{
    QTemporaryDir root;
    const QString own = root.filePath(u"Own"_qs);
    QVERIFY(QDir().mkpath(own));
    Window first;
    // The lazy mode makes the vault active within the call, so the next line can check it without
    // waiting.
    first.content()->viewModel()->openVault(own, VaultEnumerationMode::lazyTree);
    QVERIFY(first.content()->viewModel()->activeVault());
    Window second;
    // Confirms the trap is set: the window made last is the scripting target, so a palette that
    // asked for that target would look at the wrong window.
    QCOMPARE(WorkspaceViewModel::scriptingTarget(), second.content()->viewModel());
    // Another vault is the most recent one.
    RecentVault elsewhere;
    elsewhere.id = QUuid::createUuid();
    elsewhere.path = root.filePath(u"Elsewhere"_qs);
    elsewhere.displayName = u"Elsewhere"_qs;
    QList<RecentVault> recent = AppSettings::shared().recentVaults();
    // At the head of the list, so a palette that took the most recent vault's name would report
    // "Elsewhere" where "Own" is expected.
    recent.prepend(elsewhere);
    AppSettings::shared().setRecentVaults(recent);

    HostedSheet sheet(HostedSheet::Kind::actionPalette, first.content());
    auto* palette = qobject_cast<ActionPaletteSheet*>(sheet.content());
    QVERIFY(palette);
    QCOMPARE(palette->context().activeVaultName, std::optional<QString>(u"Own"_qs));
    QVERIFY(!sheet.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->isVisibleTo(&sheet));
    sheet.open();
    QVERIFY(sheet.isVisible());
    // Stands for the palette asking to be closed. The sheet has to answer it by rejecting itself.
    emit palette->dismissRequested();
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
}

void TestWindowCommands::actionPaletteRunsFromTheKeyboardAndItsNoteTakesTheTyping_data()
{
    QTest::addColumn<QString>("search"); // typed into the palette's search field first
    QTest::addColumn<QString>("title"); // typed into the action's form; empty: no form
    // The line of the note's text that the typing is to follow: the heading under the
    // front matter.
    QTest::addColumn<QString>("heading");
    // Only the start of the heading is given, and it is matched as a prefix, so the rest of the
    // line may vary.
    QTest::newRow("daily note, its row as the palette opens") << QString() << QString() << u"# 20"_qs;
    QTest::newRow("meeting note, found and named from the keyboard")
        << u"Meeting"_qs << u"Kickoff"_qs << u"# Kickoff"_qs;
}

void TestWindowCommands::actionPaletteRunsFromTheKeyboardAndItsNoteTakesTheTyping()
{
    // Return in the palette runs its selected row (after the form, for an action that asks
    // for something), whose note opens in the palette's window; the palette then closes,
    // and the typing goes into that note below its front matter and heading, even though
    // the sidebar's tree had the keyboard before.
    QFETCH(QString, search);
    QFETCH(QString, title);
    QFETCH(QString, heading);
    // A vault of its own for each row, so notes made by one row are not there for the next.
    QTemporaryDir root;
    const QString vault = root.filePath(u"notes"_qs);
    QVERIFY(QDir().mkpath(vault));
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->openVault(vault, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    auto* tree = w.content()->findChild<QTreeView*>();
    QVERIFY(tree);
    // Puts the keyboard in the sidebar first. Without this the typing could land in the note
    // merely because nothing else had ever held the focus.
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    std::optional<ActionResult> result;
    withSheet<ActionPaletteSheet>(w, CommandNames::openActionPalette, [&](ActionPaletteSheet* palette, QDialog* dialog) {
        // The keyboard is in the search field.
        QTRY_COMPARE(QApplication::focusWidget(), palette->findChild<QLineEdit*>(u"actionPaletteSearch"_qs));
        if (search.isEmpty()) {
            // Its first row, the daily note, is the one framed as selected.
            const QString frame = u"solid "_qs + palette->palette().color(QPalette::Highlight).name(QColor::HexArgb);
            QVERIFY(palette->rowButton(u"daily-note"_qs)->styleSheet().contains(frame));
        }
        // The dialog may be deleted once the palette closes itself. The guard then turns null, and
        // from that point on neither dialog nor palette may be touched.
        const QPointer<QDialog> guard(dialog);
        // Connected before Return is pressed, as the result can come at once. It is copied into a
        // local variable that outlives the palette.
        QObject::connect(palette, &ActionPaletteSheet::resultShown, palette,
                         [&](const ActionResult& shown) { result = shown; });
        // With an empty search this types nothing, and the Return below runs the row that was
        // selected when the palette opened. The focus widget is asked for anew at each step
        // because the keyboard moves on to the form.
        QTest::keyClicks(QApplication::focusWidget(), search);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!title.isEmpty()) {
            QTRY_VERIFY(palette->paramSheet() && palette->paramSheet()->isVisible());
            // Wait until the form really has the keyboard; otherwise the title would be typed into
            // the search field behind it.
            QTRY_VERIFY(palette->paramSheet()->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), title);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // The note is in front: the palette closed itself (and goes).
        QTRY_VERIFY(!guard || !guard->isVisible());
        QVERIFY(result);
        QVERIFY2(result->success, qPrintable(result->message));
    });
    QTRY_VERIFY(w.model()->document()->fileURL().has_value());
    const QString file = *w.model()->document()->fileURL();
    QCOMPARE(QFileInfo(file).absolutePath(), vault);
    // Reference: the note's text as written to its file, with the typing on the line
    // after its heading, the first line after the front matter's closing "---" line
    // that begins with the heading's text.
    const QString written = QString::fromUtf8(fileBytes(file));
    // The search starts at 3, the line end of the opening "---", so even an empty front matter,
    // "---\n---\n", is found: 3 + 5 = 8, the first character after it. If nothing is found the sum
    // is -1 + 5 = 4, which the check for more than 5 rejects.
    const qsizetype frontMatterEnd = written.indexOf(u"\n---\n"_qs, 3) + 5;
    QVERIFY(written.startsWith(u"---\n"_qs) && frontMatterEnd > 5);
    // Starts one character early, on the line end of the closing "---", so that a heading directly
    // below it counts too. The + 1 steps from that line end to the heading's first character and
    // turns a miss, -1, into the 0 rejected below.
    const qsizetype headingAt = written.indexOf(u"\n"_qs + heading, frontMatterEnd - 1) + 1;
    QVERIFY2(headingAt > 0, qPrintable(written));
    QString expected = written;
    // Inserts after the heading's line end, at the start of the following line. The front matter,
    // the heading and the rest of the note must come through unchanged.
    expected.insert(written.indexOf(u'\n', headingAt) + 1, u"typed "_qs);
    typeIntoTheWindow(w, u"typed "_qs);
    QCOMPARE(w.model()->document()->content(), expected);
}

void TestWindowCommands::registeredViewFillsTheSheet()
{
    // Replaces the view for this kind in sheets built from now on. The view is parented to the
    // sheet's dialog, which therefore deletes it.
    HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, [](HostedSheetFrame& sheet) {
        return new QLabel(u"skills view"_qs, &sheet.dialog());
    });
    {
        HostedSheet sheet(HostedSheet::Kind::skillBrowser);
        auto* label = qobject_cast<QLabel*>(sheet.content());
        QVERIFY(label);
        QCOMPARE(label->text(), u"skills view"_qs);
        QVERIFY(sheet.windowModality() == Qt::WindowModal);
    }
    // An empty function takes the registration away. Sheets of this kind then fall back to a label
    // with the "not yet available" note, and they stay that way for the tests that follow.
    HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, {});
    HostedSheet placeholder(HostedSheet::Kind::skillBrowser);
    auto* note = qobject_cast<QLabel*>(placeholder.content());
    QVERIFY(note);
    QCOMPARE(note->text(), L10n::f(u"window.sheet.not_yet_available"_qs));
}

// An open sheet's title, note and Close button read in each language as soon as it is
// chosen.
void TestWindowCommands::sheetFrameFollowsALanguageSwitch()
{
    // Makes sure the content is the placeholder label, whatever an earlier test registered, since
    // its text is one of the three being followed.
    HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, {});
    HostedSheet sheet(HostedSheet::Kind::skillBrowser);
    auto* note = qobject_cast<QLabel*>(sheet.content());
    QVERIFY(note);
    auto* close = sheet.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)
                      ->button(QDialogButtonBox::Close);
    // Runs on an early return as well, so a failed comparison does not leave the later tests in
    // another language.
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    for (const AppLanguage language : {AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ru,
                                       AppLanguage::it, AppLanguage::en}) {
        L10n::setOverrideLanguage(language);
        // Both lookups are dereferenced unchecked, so a language added to the list needs a bundle
        // code and a table.
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        // Waits for the title to change; by then the label and the button must have changed as
        // well, as they are compared without waiting.
        QTRY_COMPARE(sheet.windowTitle(), table.value(u"window.sheet.skill_browser"_qs));
        QCOMPARE(note->text(), table.value(u"window.sheet.not_yet_available"_qs));
        QCOMPARE(close->text(), table.value(u"window.sheet.close"_qs));
    }
}

// A view of a fixed size wider than two thirds of the screen (the template gallery on a
// small screen) is shown whole, not cut off at the sheet's first size.
void TestWindowCommands::wideViewIsNotCutOff()
{
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // On a screen 1500 wide the view takes 1350, while two thirds would be 1000, so a sheet held
    // to that share could not show it whole.
    const QSize wide(screen.width() * 9 / 10, screen.height() / 2);
    // The size is captured by value because the function stays registered if a check below returns
    // early, when the local variable is already gone.
    HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, [wide](HostedSheetFrame& sheet) {
        auto* view = new QWidget(&sheet.dialog());
        view->setFixedSize(wide);
        return view;
    });
    {
        HostedSheet sheet(HostedSheet::Kind::skillBrowser);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The sheet may be wider than the view because of its margins, but the view itself must
        // have exactly its fixed size.
        QVERIFY2(sheet.width() >= wide.width(), qPrintable(QString::number(sheet.width())));
        QCOMPARE(sheet.content()->size(), wide);
        sheet.close();
    }
    HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, {});
}

// The cloud sheets come with their views, not the note of a part still to come.
void TestWindowCommands::cloudSheetsShowTheirViews()
{
    Window w;
    for (const HostedSheet::Kind kind : {HostedSheet::Kind::mirrorWorkspacePicker, HostedSheet::Kind::accountStatus}) {
        HostedSheet sheet(kind, w.content());
        QVERIFY(sheet.content());
        // The placeholder note is a QLabel, so content of another type means that a real view was
        // registered for the kind.
        QVERIFY(!qobject_cast<QLabel*>(sheet.content()));
        QVERIFY(!sheet.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->isVisibleTo(&sheet));
    }
}

void TestWindowCommands::repositoryCommandsOpenInExternalGitMode()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    bool up = false;
    // The sheet is rejected as soon as it is up; the mode is read from the window afterwards and
    // must still be the one the command chose.
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        up = true;
        dialog->reject();
    });
    CommandBus::shared().post(CommandNames::cloneRepository);
    QTRY_VERIFY(up);
    QCOMPARE(w.content()->repositoryInitialMode(), RepositoryAccessMode::externalGit);
}

void TestWindowCommands::pullAndPushWithoutRepositoryAskOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("pull") << CommandNames::pullExternalRepository;
    QTest::newRow("push") << CommandNames::pushExternalRepository;
}

void TestWindowCommands::pullAndPushWithoutRepositoryAskOnce()
{
    QFETCH(QString, command);
    // Two windows: the command acts in one of them only.
    Window first;
    Window second;
    second.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(second.window));
    CommandBus::shared().post(command);
    // The sum shows that only one window answered; the next check shows that it was the active
    // one.
    QCOMPARE(first.asker.errors.size() + second.asker.errors.size(), 1);
    QCOMPARE(second.asker.errors, QStringList{u"Open a repository first."_qs});
}

void TestWindowCommands::mirrorWithoutBoundWorkspaceAsksForOne()
{
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    std::optional<HostedSheet::Kind> shown;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        if (auto* sheet = qobject_cast<HostedSheet*>(dialog))
            shown = sheet->kind();
        dialog->reject();
    });
    // Nothing has been bound in this window, so the command leads to the workspace picker instead
    // of starting to mirror.
    CommandBus::shared().post(CommandNames::mirrorActiveVault);
    QTRY_VERIFY(shown.has_value());
    QCOMPARE(*shown, HostedSheet::Kind::mirrorWorkspacePicker);
}

namespace {

// An internal volume everywhere, local or on the network as the test says.
class TestVolumes : public VolumeProbe {
public:
    // Set anew for each row, as the same object serves them all.
    bool local = true;
    std::optional<bool> isLocal(const QString&) const override { return local; }
    std::optional<bool> isInternal(const QString&) const override { return true; }
};

// The answers the heuristic dialog gets: its buttons, and closing it by the window.
constexpr int closedByTheWindow = 0;

} // namespace

void TestWindowCommands::openVaultFollowsTheFolderScores_data()
{
    // Names ending in a slash become folders, the others small notes.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asks");
    // The mode the vault is opened in; empty when no vault may be opened.
    QTest::addColumn<std::optional<VaultEnumerationMode>>("opened");
    // Presses Cancel where the dialog is shown. In the rows that expect no dialog it goes unused,
    // and if one did appear it would be cancelled and the count would be wrong.
    const int none = Asker::thirdButton;
    QTest::newRow("plain folder: indexed at once")
        << QStringList{u"a.md"_qs} << true << none << false << std::optional(VaultEnumerationMode::indexedVault);
    // The number in a row's name is the folder's score. A score of 2, here from the .git folder,
    // picks the lazy tree without asking; 3 and 4 bring up the dialog.
    QTest::newRow("code project (2): lazy at once") << QStringList{u".git/"_qs, u"a.md"_qs} << true << none << false
                                                    << std::optional(VaultEnumerationMode::lazyTree);
    // Sixty notes beside .git raise the score from 2 to 3, just enough for the question.
    QStringList many{u".git/"_qs};
    for (int i = 0; i < 60; ++i)
        many << u"n%1.md"_qs.arg(i);
    QTest::newRow("large code project (3): lazy chosen")
        << many << true << int(Asker::firstButton) << true << std::optional(VaultEnumerationMode::lazyTree);
    QTest::newRow("large code project (3): indexed chosen")
        << many << true << int(Asker::secondButton) << true << std::optional(VaultEnumerationMode::indexedVault);
    QTest::newRow("large code project (3): cancelled")
        << many << true << none << true << std::optional<VaultEnumerationMode>();
    // A network volume scores 2 of its own.
    const QStringList project{u".git/"_qs, u"a.md"_qs};
    // The .git folder and the network volume give 2 each, so even a small project reaches 4 and is
    // asked about.
    QTest::newRow("network code project (4): lazy chosen")
        << project << false << int(Asker::firstButton) << true << std::optional(VaultEnumerationMode::lazyTree);
    QTest::newRow("network code project (4): indexed chosen")
        << project << false << int(Asker::secondButton) << true << std::optional(VaultEnumerationMode::indexedVault);
    QTest::newRow("network code project (4): closed")
        << project << false << closedByTheWindow << true << std::optional<VaultEnumerationMode>();
    // The network's 2 points alone stay below the question, yet change the outcome: the same
    // folder on a local volume is indexed.
    QTest::newRow("network plain folder (2): lazy at once")
        << QStringList{u"a.md"_qs} << false << none << false << std::optional(VaultEnumerationMode::lazyTree);
}

void TestWindowCommands::openVaultFollowsTheFolderScores()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, local);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(std::optional<VaultEnumerationMode>, opened);
    // Static so that it outlives the window whose model is given it.
    static TestVolumes volumes;
    volumes.local = local;
    // A folder for each row, since the rows share one temporary folder. The row "plain folder:
    // indexed at once" gets "vault-plain_folder:_indexed_at_once".
    const QString folder = path(u"vault-%1"_qs.arg(QTest::currentDataTag()).replace(u' ', u'_'));
    QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/'))
            QVERIFY(QDir(folder).mkpath(entry));
        else
            QVERIFY(write(folder + u'/' + entry, "# note\n"));
    }
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.model()->setVolumeProbe(volumes);
    int dialogs = 0;
    // Answers the dialog in place of showing it: the click or the rejection sets the dialog's
    // result, which is handed back as if a user had closed it. Other dialogs are rejected and not
    // counted.
    w.content()->setSheetPresenter([&](QDialog& dialog) {
        auto* question = qobject_cast<VaultModeHeuristicDialog*>(&dialog);
        if (!question)
            return int(QDialog::Rejected);
        ++dialogs;
        // Buttons: Cancel, force indexed, lazy (the default).
        const QList<QPushButton*> buttons = question->buttons();
        if (answer == Asker::firstButton)
            buttons.at(2)->click();
        else if (answer == Asker::secondButton)
            buttons.at(1)->click();
        else if (answer == closedByTheWindow)
            dialog.reject();
        else
            buttons.at(0)->click();
        return dialog.result();
    });
    w.picker.paths = {folder};
    // The folder is scored after it has been picked, so the dialog may come later than post()
    // returns. Rows that expect one wait for it; the others allow 50 ms for an unwanted one to
    // turn up before the count is checked.
    CommandBus::shared().post(CommandNames::openVault);
    if (asks)
        QTRY_COMPARE(dialogs, 1);
    else
        QTest::qWait(50);
    QCOMPARE(dialogs, asks ? 1 : 0);
    // The model's request for the dialog must be withdrawn after any answer, closing included, and
    // must not be set where nothing was asked.
    QVERIFY(!w.model()->showVaultHeuristicDialog());
    if (!opened) {
        QVERIFY(!w.model()->activeVault());
        return;
    }
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QCOMPARE(w.model()->activeVault()->enumerationMode, *opened);
}

QUILLMERE_TEST_MAIN(TestWindowCommands)
} // namespace tst_windowcommands
#include "tst_windowcommands.moc"
