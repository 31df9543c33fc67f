#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/mdfmtbridge.h"
#include "documents/markdowndocument.h"
#include "foundation/dialogfolder.h"
#include "panels/exportbutton.h"
#include "panels/exportpanel.h"
#include "panels/filepicker.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tst_exportpanel {

namespace {

// Answers the save dialog in place of the user, one answer per question, and notes
// what it was asked and whether the panel showed its indicator meanwhile.
class ScriptedPicker : public FilePicker {
public:
    // Used up from the front. An empty optional, or an empty list, stands for a user who cancels.
    QList<std::optional<QString>> answers;
    QStringList suggestedNames;
    QList<QStringList> filters;
    // One entry per question, in the same order as the suggested names and filters, so index 0 in
    // each list belongs to the first dialog.
    QList<bool> exportingWhenAsked;
    QStringList folders;
    // Must point to the panel under test before the first press, because saveFilePath() ends the
    // program when its parent is a different widget.
    ExportPanel* panel = nullptr;

    std::optional<QString> saveFilePath(QWidget* parent, const QString& suggestedName, const QStringList& nameFilters,
                                        const QString& folder) override
    {
        folders << folder;
        if (parent != panel)
            qFatal("the save dialog must belong to the panel");
        suggestedNames << suggestedName;
        filters << nameFilters;
        exportingWhenAsked << panel->isExporting();
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// Lets a data row name the export that press() is to run.
enum class Choice { html, pdf, docx };

// Keeps its own share of the document and the picker, so the records stay readable after the panel
// has closed or been deleted. Members are destroyed in reverse order, the panel first.
struct Fixture {
    std::shared_ptr<MarkdownDocument> document;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<ExportPanel> panel;

    // The default text ends in a non-ASCII letter, so an export that garbles the encoding shows up
    // in the written bytes.
    explicit Fixture(const QString& content = QStringLiteral("# Report\n\nQuarterly numbers, caf\u00E9.\n"))
        : document(std::make_shared<MarkdownDocument>(QStringLiteral("Report"), content, Timestamp()))
    {
        panel = std::make_unique<ExportPanel>(document, picker);
        // The picker exists before the panel, which takes it in its constructor, so the pointer
        // back can be set only now.
        picker->panel = panel.get();
    }

    // Presses a choice and waits for the conversion it started on a worker thread, and
    // what the panel does with its result.
    void press(Choice choice)
    {
        // The export methods return once the work has started. The file and the final state are
        // there after finish() has run the event loop.
        switch (choice) {
        case Choice::html: panel->exportToHTML(); break;
        case Choice::pdf: panel->exportToPDF(); break;
        case Choice::docx: panel->exportToDOCX(); break;
        }
        finish();
    }

    // Polls while processing events, which the worker's result needs to get back to the panel. The
    // minute is an upper limit and not a fixed wait: it returns as soon as the export is over.
    void finish() { QTRY_VERIFY_WITH_TIMEOUT(!panel->isExporting(), 60000); }
};

// A file that is missing or cannot be opened reads as empty, so a following check of its first
// bytes fails by itself without a separate test for existence.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Prepares files for a test. It ends the whole program on failure, because a check against a file
// that was not prepared would mean nothing.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A function of the stand-in library, which the bridge has loaded.
template <class Function>
Function* fakeLibrary(const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this reaches
    // the very copy whose state the bridge uses and does not load a second one. The handle adds a
    // reference that dlclose() drops again. The function stays valid as long as the bridge keeps
    // the library loaded, so the bridge must have loaded it first.
    void* handle = ::dlopen(FAKE_MDFMT_DIR "/libmdfmt.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        qFatal("the stand-in library is not loaded");
    auto* function = reinterpret_cast<Function*>(::dlsym(handle, name));
    ::dlclose(handle);
    if (!function)
        qFatal("the stand-in library lacks %s", name);
    return function;
}

// Fills the message's placeholder with nothing, which leaves the fixed words. Comparing with
// startsWith() works because the reason stands at the end of the message.
QString failedToSavePrefix()
{
    return L10n::f(QStringLiteral("views.exportpanel.failed_to_save"), {QString()});
}

} // namespace

// Qt Test runs the slots in the order of this declaration and calls init() before each test and
// each data row. The order matters to saveDialogFolder(), which expects the folders used by
// earlier exports to be gone.
class TestExportPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void layout();
    void exportsAndCloses_data();
    void exportsAndCloses();
    void buttonsRunTheirExports();
    void replacesExistingFileOnSuccess();
    void longestNameIsWritten_data();
    void longestNameIsWritten();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void conversionFailure_data();
    void conversionFailure();
    void cancelledSaveDialog_data();
    void cancelledSaveDialog();
    void indicatorShowsBeforeConversion();
    void pressClearsError();
    void secondPressIsTolerated();
    void conversionRunsOffTheMainThread_data();
    void conversionRunsOffTheMainThread();
    void closedSheetAsksNothing();
    void frontMatterStaysOut_data();
    void frontMatterStaysOut();
    void saveDialogFolder();
    void escapeAndCancelClose_data();
    void escapeAndCancelClose();
};

void TestExportPanel::initTestCase()
{
    TestEnvironment::isolate();
}

void TestExportPanel::init()
{
    MdfmtBridge::setLibrarySearchPathsForTesting({});
}

void TestExportPanel::saveDialogFolder()
{
    // Beside the note; for a note without a file, where the last export went; before
    // any export, the home folder (the folders the tests before exported to are gone, and
    // a folder that is gone is passed over). A note's folder that is gone counts as none.
    QTemporaryDir notes;
    QTemporaryDir exports;
    QVERIFY(notes.isValid() && exports.isValid());
    // Exports the document once through a panel of its own and returns the folder that the dialog
    // was opened in. The panel is new each time, so whatever carries over between calls is the
    // remembered folder of the last export.
    const auto exportWith = [](const std::shared_ptr<MarkdownDocument>& document, const QString& destination) {
        Fixture fixture;
        fixture.document = document;
        // The fixture has already built a panel for its default document. It is replaced by one
        // for the given document, and the picker has to be told, or it would stop the program over
        // a foreign parent.
        fixture.panel = std::make_unique<ExportPanel>(document, fixture.picker);
        fixture.picker->panel = fixture.panel.get();
        // An empty destination becomes an empty optional, that is, a cancelled dialog. Such calls
        // ask for the folder without exporting anything.
        fixture.picker->answers << (destination.isEmpty() ? std::optional<QString>() : destination);
        fixture.press(Choice::html);
        // value(0) gives an empty string if no dialog came up, so the comparison fails and nothing
        // reads past the end of the list.
        return fixture.picker->folders.value(0);
    };
    const auto untitled =
        std::make_shared<MarkdownDocument>(QStringLiteral("Untitled"), QStringLiteral("text"), Timestamp());
    QCOMPARE(exportWith(untitled, QString()), QDir::homePath());

    const auto saved = std::make_shared<MarkdownDocument>(QStringLiteral("Note"), QStringLiteral("text"), Timestamp(),
                                                          notes.filePath(QStringLiteral("Note.md")));
    // The note's own folder is offered although the file then goes elsewhere, which sets up a last
    // export folder that differs from the note's.
    QCOMPARE(exportWith(saved, exports.filePath(QStringLiteral("Note.html"))), notes.path());
    QVERIFY(QFile::exists(exports.filePath(QStringLiteral("Note.html"))));

    // The same untitled note that was offered the home folder now gets the folder of the export
    // just made.
    QCOMPARE(exportWith(untitled, QString()), exports.path());
    const auto moved = std::make_shared<MarkdownDocument>(QStringLiteral("Gone"), QStringLiteral("text"), Timestamp(),
                                                          notes.filePath(QStringLiteral("gone/Gone.md")));
    // The note names a file in a subfolder that was not created, so the choice falls through to
    // the last export's folder and does not stop at a path that cannot be opened.
    QCOMPARE(exportWith(moved, QString()), exports.path());
}

void TestExportPanel::layout()
{
    Fixture fixture;
    ExportPanel& panel = *fixture.panel;
    QCOMPARE(panel.windowModality(), Qt::WindowModal);
    QCOMPARE(panel.windowTitle(), L10n::f(QStringLiteral("views.exportpanel.export_document")));
    // Presented is a state of its own: it is true from the start, although this test does not show
    // the window.
    QVERIFY(panel.isPresented());
    QVERIFY(!panel.isExporting());
    QVERIFY(!panel.exportError());
    panel.adjustSize();
    QCOMPARE(panel.width(), ExportPanel::panelWidth);

    const QList<ExportButton*>& buttons = panel.exportButtons();
    QCOMPARE(buttons.size(), 3);
    const QStringList titles{QStringLiteral("HTML"), QStringLiteral("PDF"), QStringLiteral("DOCX")};
    const QStringList icons{QStringLiteral("h.circle.fill"), QStringLiteral("doc.fill"),
                            QStringLiteral("doc.text.fill")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(buttons[i]->title(), titles[i]);
        QCOMPARE(buttons[i]->iconName(), icons[i]);
        QCOMPARE(buttons[i]->size(), QSize(ExportButton::tileSize, ExportButton::tileSize));
    }
    QVERIFY(buttons[0]->x() < buttons[1]->x() && buttons[1]->x() < buttons[2]->x());

    // Looks through the labels for the document's title, without depending on which label carries
    // it.
    bool titleShown = false;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        titleShown = titleShown || label->text() == QStringLiteral("Report");
    QVERIFY(titleShown);
    const auto pushButtons = panel.findChildren<QPushButton*>();
    // The cancel button is the sole QPushButton, so the export tiles are of another kind.
    // escapeAndCancelClose() relies on this when it picks the first one it finds.
    QCOMPARE(pushButtons.size(), 1);
    QCOMPARE(pushButtons.first()->text(), L10n::f(QStringLiteral("views.exportpanel.cancel")));
    // An auto-default button in a dialog can be pressed by Enter, which would close the panel by
    // accident.
    QVERIFY(!pushButtons.first()->autoDefault());
}

void TestExportPanel::exportsAndCloses_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    // The first bytes tell the formats apart: a DOCX file is a ZIP archive and starts with PK,
    // whatever its contents.
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("exportingDuringDialog");

    // HTML keeps its indicator while the dialog is open; PDF and DOCX end it before.
    QTest::newRow("HTML") << Choice::html << QStringLiteral("Report.html") << QStringLiteral("*.html")
                          << QByteArray("<!DOCTYPE html>") << true;
    QTest::newRow("PDF") << Choice::pdf << QStringLiteral("Report.pdf") << QStringLiteral("*.pdf")
                         << QByteArray("%PDF-") << false;
    QTest::newRow("DOCX") << Choice::docx << QStringLiteral("Report.docx") << QStringLiteral("*.docx")
                          << QByteArray("PK") << false;
}

void TestExportPanel::exportsAndCloses()
{
    QFETCH(Choice, choice);
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, magic);
    QFETCH(bool, exportingDuringDialog);
    QTemporaryDir dir;
    Fixture fixture;
    const QString path = dir.filePath(name);
    fixture.picker->answers << path;
    // Created before the press, so that the one change to "not presented" is caught. A panel that
    // announced its closing twice would fail the count below.
    QSignalSpy presented(fixture.panel.get(), &ExportPanel::isPresentedChanged);

    fixture.press(choice);

    QCOMPARE(fixture.picker->suggestedNames, QStringList{name});
    QCOMPARE(fixture.picker->filters.size(), 1);
    QCOMPARE(fixture.picker->filters.first().size(), 1);
    // The filter may carry a translated description around the pattern, so the pattern is looked
    // for inside it.
    QVERIFY2(fixture.picker->filters.first().first().contains(pattern),
             qPrintable(fixture.picker->filters.first().first()));
    QCOMPARE(fixture.picker->exportingWhenAsked, QList<bool>{exportingDuringDialog});
    QVERIFY(readFile(path).startsWith(magic));
    QVERIFY(!fixture.panel->isPresented());
    QCOMPARE(presented.size(), 1);
    QCOMPARE(presented.first().first().toBool(), false);
    QVERIFY(!fixture.panel->isExporting());
    QVERIFY(!fixture.panel->exportError());
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// Clicks all three tiles without waiting in between. No answers are scripted, so every dialog
// counts as cancelled and the panel stays open. The names must come in the order of the clicks,
// however long each conversion takes.
void TestExportPanel::buttonsRunTheirExports()
{
    Fixture fixture;
    const QList<ExportButton*>& buttons = fixture.panel->exportButtons();
    for (ExportButton* button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    fixture.finish();
    QCOMPARE(fixture.picker->suggestedNames,
             (QStringList{QStringLiteral("Report.html"), QStringLiteral("Report.pdf"), QStringLiteral("Report.docx")}));
    QVERIFY(!fixture.panel->isExporting());
    QVERIFY(fixture.panel->isPresented());
}

void TestExportPanel::replacesExistingFileOnSuccess()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.html"));
    writeFile(path, "old contents");
    Fixture fixture;
    fixture.picker->answers << path;
    fixture.press(Choice::html);
    const QByteArray written = readFile(path);
    QVERIFY(written.contains("</head>"));
    // The é of the default text has to arrive as the two UTF-8 bytes C3 A9.
    QVERIFY(written.contains("Quarterly numbers, caf\xC3\xA9."));
    QVERIFY(!fixture.panel->isPresented());
}

void TestExportPanel::longestNameIsWritten_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("HTML") << Choice::html << QStringLiteral("html") << QByteArray("<!DOCTYPE html>");
    QTest::newRow("PDF") << Choice::pdf << QStringLiteral("pdf") << QByteArray("%PDF-");
    QTest::newRow("DOCX") << Choice::docx << QStringLiteral("docx") << QByteArray("PK");
}

// A name of 255 bytes, as long as the file system allows, and a file already there: the
// temporary file written first must fit beside it.
void TestExportPanel::longestNameIsWritten()
{
    QFETCH(Choice, choice);
    QFETCH(QString, extension);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    // Each é takes two bytes in UTF-8, so 120 of them make 240. For "html" ten r's, the dot and
    // four letters follow: 240 + 10 + 1 + 4 = 255. The count of r's shrinks or grows with the
    // extension. A limit applied to characters instead of bytes would go wrong here, as the name
    // has just 135 characters.
    const QString name =
        QString(u'\u00e9').repeated(120) + QString(255 - 240 - 1 - extension.size(), u'r') + u'.' + extension;
    QCOMPARE(name.toUtf8().size(), 255);
    const QString path = dir.filePath(name);
    writeFile(path, "old contents");
    Fixture fixture;
    fixture.picker->answers << path;
    fixture.press(choice);
    QVERIFY2(!fixture.panel->exportError(), qPrintable(fixture.panel->exportError().value_or(QString())));
    QVERIFY(readFile(path).startsWith(magic));
    QVERIFY(!fixture.panel->isPresented());
    // Also shows that the temporary file is gone, hidden or not, and that the long name was not
    // shortened.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestExportPanel::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("target"); // below the temporary folder
    // Selects the preparation and the extra checks in the test. The first two rows leave it empty,
    // because their target path is enough to make the write fail.
    QTest::addColumn<QString>("kind");

    QTest::newRow("folder missing") << QStringLiteral("missing/Report.html") << QString();
    QTest::newRow("file in place of a folder") << QStringLiteral("plain.txt/Report.html") << QString();
    QTest::newRow("folder in place of the file") << QStringLiteral("Report.html") << QStringLiteral("folder");
    QTest::newRow("write cut short") << QStringLiteral("Report.html") << QStringLiteral("size limit");
    QTest::newRow("read-only folder") << QStringLiteral("locked/Report.html") << QStringLiteral("read-only");
}

void TestExportPanel::failedWriteKeepsOldFile()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    // Permissions do not stop root, so the write would succeed and the expected error would not
    // come.
    if (kind == QStringLiteral("read-only") && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    writeFile(dir.filePath(QStringLiteral("plain.txt")), "a file");
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Report.html")));
    if (kind == QStringLiteral("size limit"))
        writeFile(path, "old");
    if (kind == QStringLiteral("read-only")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // The old file has to be written before the folder loses its write permission.
        writeFile(path, "old");
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    }
    // Taken after the preparation and before the export, so the comparison at the end shows just
    // what the export left behind. A folder that does not exist gives an empty list both times.
    const QStringList before =
        QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // The sentence has 27 characters, so 400 of them make 10,800 bytes, far beyond the limit of
    // 1,024 set below. The write is therefore cut short partway.
    Fixture fixture(QStringLiteral("# Report\n\n") + QStringLiteral("A long line of the report. ").repeated(400));
    fixture.picker->answers << path;
    rlimit previousLimit{};
    void (*previousHandler)(int) = SIG_DFL;
    if (kind == QStringLiteral("size limit")) {
        // Writes beyond 1 KiB fail with EFBIG, for root too.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
        rlimit limit = previousLimit;
        // Lowers just the soft limit. With the hard limit untouched, the old value can be restored
        // without special rights.
        limit.rlim_cur = 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    fixture.press(Choice::html);
    // The limit covers the whole process, including the test's own output files, so it is lifted
    // right after the export and before the checks write anything.
    if (kind == QStringLiteral("size limit")) {
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &previousLimit), 0);
        std::signal(SIGXFSZ, previousHandler);
    }
    // Gives the folder its write permission back, without which the temporary folder could not be
    // removed with its contents.
    if (kind == QStringLiteral("read-only"))
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // One question was asked, so the conversion itself succeeded and the error below comes from
    // writing.
    QCOMPARE(fixture.picker->suggestedNames.size(), 1);
    QVERIFY(fixture.panel->exportError());
    const QString error = *fixture.panel->exportError();
    // More than the prefix must be there: the message has to carry a reason.
    QVERIFY2(error.startsWith(failedToSavePrefix()) && error.size() > failedToSavePrefix().size(), qPrintable(error));
    QVERIFY(fixture.panel->isPresented());
    QVERIFY(!fixture.panel->isExporting());
    if (kind == QStringLiteral("size limit")) {
        // The system's reason, not a generic one.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
    }
    if (kind == QStringLiteral("size limit") || kind == QStringLiteral("read-only"))
        QCOMPARE(readFile(path), QByteArray("old"));
    if (kind == QStringLiteral("folder"))
        QVERIFY(QFileInfo(path).isDir());
    // No partial or temporary file is left behind.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestExportPanel::conversionFailure_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("library"); // "absent" or the stand-in's folder
    QTest::addColumn<QString>("content");
    // The message expected in the panel, given by its translation key so that the check holds in
    // whatever language the test runs.
    QTest::addColumn<QString>("key");

    const QString absent = QStringLiteral("absent");
    QTest::newRow("HTML without library") << Choice::html << absent << QStringLiteral("# Report")
                                          << QStringLiteral("views.exportpanel.failed_to_generate_html");
    QTest::newRow("PDF without library") << Choice::pdf << absent << QStringLiteral("# Report")
                                         << QStringLiteral("views.exportpanel.failed_to_generate_pdf");
    QTest::newRow("DOCX without library") << Choice::docx << absent << QStringLiteral("# Report")
                                          << QStringLiteral("views.exportpanel.failed_to_generate_docx");
    QTest::newRow("HTML that is not UTF-8")
        << Choice::html << QStringLiteral(FAKE_MDFMT_DIR) << QStringLiteral("latin1")
        << QStringLiteral("views.exportpanel.failed_to_generate_html");
    QTest::newRow("PDF with no bytes") << Choice::pdf << QStringLiteral(FAKE_MDFMT_DIR) << QStringLiteral("empty")
                                       << QStringLiteral("views.exportpanel.failed_to_generate_pdf");
    QTest::newRow("DOCX failing") << Choice::docx << QStringLiteral(FAKE_MDFMT_DIR) << QStringLiteral("fail")
                                  << QStringLiteral("views.exportpanel.failed_to_generate_docx");
}

void TestExportPanel::conversionFailure()
{
    QFETCH(Choice, choice);
    QFETCH(QString, library);
    QFETCH(QString, content);
    QFETCH(QString, key);
    QTemporaryDir empty;
    // The temporary folder holds no library, so searching there alone has the same effect as a
    // library that is not installed.
    MdfmtBridge::setLibrarySearchPathsForTesting({library == QStringLiteral("absent") ? empty.path() : library});
    Fixture fixture(content);
    // A destination is ready in case the panel asks for one. That it is not used shows that a
    // failed conversion ends before the save dialog, for HTML as well.
    fixture.picker->answers << empty.filePath(QStringLiteral("never.out"));
    fixture.press(choice);
    QVERIFY(fixture.picker->suggestedNames.isEmpty());
    QCOMPARE(fixture.panel->exportError(), std::optional<QString>(L10n::f(key)));
    QVERIFY(fixture.panel->exportError()->size() > 0);
    QVERIFY(!fixture.panel->isExporting());
    QVERIFY(fixture.panel->isPresented());
}

void TestExportPanel::cancelledSaveDialog_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::newRow("HTML") << Choice::html;
    QTest::newRow("PDF") << Choice::pdf;
    QTest::newRow("DOCX") << Choice::docx;
}

void TestExportPanel::cancelledSaveDialog()
{
    QFETCH(Choice, choice);
    Fixture fixture;
    fixture.press(choice); // no answer: the user cancels
    QCOMPARE(fixture.picker->suggestedNames.size(), 1);
    QVERIFY(fixture.panel->isPresented());
    QVERIFY(!fixture.panel->isExporting());
    QVERIFY(!fixture.panel->exportError());
    // Asks whether the bar would be visible if the panel were. The fixture does not show the
    // panel, so plain isVisible() would be false in any case and prove nothing.
    QVERIFY(!fixture.panel->findChild<QProgressBar*>()->isVisibleTo(fixture.panel.get()));
}

void TestExportPanel::indicatorShowsBeforeConversion()
{
    Fixture fixture;
    QSignalSpy exporting(fixture.panel.get(), &ExportPanel::isExportingChanged);
    // Called directly, because press() would wait for the end and miss the state in between.
    fixture.panel->exportToPDF();
    // The press only starts the work: the indicator is up, no dialog yet.
    QVERIFY(fixture.panel->isExporting());
    QVERIFY(fixture.panel->findChild<QProgressBar*>()->isVisibleTo(fixture.panel.get()));
    QVERIFY(fixture.picker->suggestedNames.isEmpty());
    fixture.finish();
    QCOMPARE(fixture.picker->suggestedNames.size(), 1);
    QVERIFY(!fixture.panel->isExporting());
    // One change when the indicator goes up and one when it goes down, with no flicker between
    // conversion and dialog.
    QCOMPARE(exporting.size(), 2);
}

void TestExportPanel::pressClearsError()
{
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    Fixture fixture;
    // Fails for lack of a library and leaves the error that the next press has to clear.
    fixture.press(Choice::docx);
    QVERIFY(fixture.panel->exportError());
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    fixture.panel->exportToPDF();
    // Checked before finish(), so the old error must go with the press itself and not with the
    // later result.
    QVERIFY(!fixture.panel->exportError());
    fixture.finish();
    QVERIFY(!fixture.panel->exportError());
}

// Starts a second export while the first may still be converting, with the document changed in
// between. Both must ask for a destination and write their file, even though a successful save
// closes the panel. The answers are handed out in order, so the contents of the two files also
// show that the PDF asks first.
void TestExportPanel::secondPressIsTolerated()
{
    QTemporaryDir dir;
    Fixture fixture;
    fixture.picker->answers << dir.filePath(QStringLiteral("first.pdf")) << dir.filePath(QStringLiteral("second.docx"));
    fixture.panel->exportToPDF();
    fixture.document->setContent(QStringLiteral("# Changed\n"));
    fixture.panel->exportToDOCX();
    fixture.finish();
    QCOMPARE(fixture.picker->suggestedNames.size(), 2);
    QVERIFY(readFile(dir.filePath(QStringLiteral("first.pdf"))).startsWith("%PDF-"));
    QVERIFY(readFile(dir.filePath(QStringLiteral("second.docx"))).startsWith("PK"));
    QVERIFY(!fixture.panel->isExporting());
    QVERIFY(!fixture.panel->isPresented());
}

void TestExportPanel::conversionRunsOffTheMainThread_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::newRow("PDF") << Choice::pdf;
    QTest::newRow("DOCX") << Choice::docx;
}

void TestExportPanel::conversionRunsOffTheMainThread()
{
    // The stand-in library holds the conversion until the test lets it go: meanwhile the
    // main thread goes on with its events, the indicator showing.
    QFETCH(Choice, choice);
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QTemporaryDir dir;
    Fixture fixture(QStringLiteral("wait"));
    const QString path = dir.filePath(QStringLiteral("Report.out"));
    fixture.picker->answers << path;
    choice == Choice::pdf ? fixture.panel->exportToPDF() : fixture.panel->exportToDOCX();
    // Being here at all shows that the export call returned while its conversion is held. The
    // events processed during the wait would also deliver a result that came too early.
    QTRY_VERIFY(fakeLibrary<int()>("fake_mdfmt_waiting")());
    QVERIFY(fixture.panel->isExporting());
    QVERIFY(fixture.panel->findChild<QProgressBar*>()->isVisibleTo(fixture.panel.get()));
    QVERIFY(fixture.picker->suggestedNames.isEmpty());
    fakeLibrary<void()>("fake_mdfmt_release")();
    fixture.finish();
    QCOMPARE(fixture.picker->suggestedNames.size(), 1);
    QCOMPARE(readFile(path), QByteArray("<html><head></head><body>wait</body></html>"));
    QVERIFY(!fixture.panel->isPresented());
}

void TestExportPanel::closedSheetAsksNothing()
{
    // A sheet closed (and gone, as the window deletes it) while its conversion runs asks
    // for no destination afterwards.
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    Fixture fixture(QStringLiteral("wait"));
    fixture.picker->answers << QDir::temp().filePath(QStringLiteral("never.pdf"));
    fixture.panel->exportToPDF();
    // The conversion must really be running before the sheet goes away, or the test would cover a
    // sheet closed before its work began.
    QTRY_VERIFY(fakeLibrary<int()>("fake_mdfmt_waiting")());
    fixture.panel->setIsPresented(false);
    fixture.panel.reset();
    // The picker outlives the panel and must not keep a pointer to a deleted object. With null
    // here, a late question from any other parent would stop the program.
    fixture.picker->panel = nullptr;
    fakeLibrary<void()>("fake_mdfmt_release")();
    // The conversion ends on its thread; nothing comes back to the main thread.
    QTRY_VERIFY(!fakeLibrary<int()>("fake_mdfmt_waiting")());
    // The conversion has left its wait, but a result might still be queued for the main thread.
    // These 50 ms of events give it the chance to show up.
    QTest::qWait(50);
    QVERIFY(fixture.picker->suggestedNames.isEmpty());
}

void TestExportPanel::frontMatterStaysOut_data()
{
    QTest::addColumn<Choice>("choice");
    // The tool that turns the file back into text. HTML needs none, so its row leaves this empty.
    QTest::addColumn<QString>("program");
    QTest::newRow("HTML") << Choice::html << QString();
    QTest::newRow("PDF") << Choice::pdf << QStringLiteral("pdftotext");
    QTest::newRow("DOCX") << Choice::docx << QStringLiteral("pandoc");
}

void TestExportPanel::frontMatterStaysOut()
{
    // The note's properties are no part of its text: the file starts with the body, and
    // carries the note's title property.
    QFETCH(Choice, choice);
    QFETCH(QString, program);
    if (!program.isEmpty() && QStandardPaths::findExecutable(program).isEmpty())
        QSKIP("the checker program is not installed");
    QTemporaryDir dir;
    // A byte order mark and CRLF line ends stand around the properties, so recognising them must
    // not depend on "---" being the very first characters or on plain line feeds.
    Fixture fixture(QStringLiteral("\uFEFF---\r\ntitle: Quarterly Review\r\ntags: q3, review\r\n---\r\n\r\n"
                                   "Numbers went up.\r\n\r\n## Details\r\n"));
    const QString path = dir.filePath(QStringLiteral("Report.out"));
    fixture.picker->answers << path;
    fixture.press(choice);
    // The proposed name stays the document's own.
    QCOMPARE(fixture.picker->suggestedNames.size(), 1);
    // The title property goes into the file but not into its name: "Report" is the document's
    // title.
    QVERIFY(fixture.picker->suggestedNames.first().startsWith(QStringLiteral("Report.")));
    QString text;
    if (choice == Choice::html) {
        const QString html = QString::fromUtf8(readFile(path));
        QVERIFY(html.contains(QStringLiteral("<title>Quarterly Review</title>")));
        // Skips the six characters of "<body>" so that the title in the head does not count as
        // text. The tags are then removed to leave the bare words.
        text = html.mid(html.indexOf(QStringLiteral("<body>")) + 6);
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    } else {
        QProcess process;
        // Both tools write the text to standard output. The file ends in ".out", so pandoc has to
        // be told the input format and cannot take it from the name.
        process.start(program,
                      choice == Choice::pdf ? QStringList{path, QStringLiteral("-")}
                                            : QStringList{QStringLiteral("-f"), QStringLiteral("docx"),
                                                          QStringLiteral("-t"), QStringLiteral("plain"), path});
        QVERIFY(process.waitForFinished(60000));
        // Compatibility normalisation turns ligatures, which text taken from a PDF may contain,
        // back into single letters before the comparison.
        text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    }
    // Takes the first line that is not blank. A property left in the output would stand there in
    // place of the body's first sentence.
    QCOMPARE(text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed(), QStringLiteral("Numbers went up."));
    QVERIFY2(!text.contains(QStringLiteral("tags")), qPrintable(text));
}

void TestExportPanel::escapeAndCancelClose_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("cancel button") << false;
}

void TestExportPanel::escapeAndCancelClose()
{
    QFETCH(bool, escape);
    Fixture fixture;
    // The window is really shown here, so that key and mouse events reach it and the later check
    // that it is hidden means something.
    fixture.panel->show();
    QSignalSpy presented(fixture.panel.get(), &ExportPanel::isPresentedChanged);
    if (escape)
        QTest::keyClick(fixture.panel.get(), Qt::Key_Escape);
    else
        QTest::mouseClick(fixture.panel->findChild<QPushButton*>(), Qt::LeftButton);
    // Both ways of closing must announce it exactly once, and the checks below add that neither
    // starts an export nor asks for a destination.
    QCOMPARE(presented.size(), 1);
    QVERIFY(!fixture.panel->isPresented());
    QVERIFY(!fixture.panel->isVisible());
    QVERIFY(fixture.picker->suggestedNames.isEmpty());
    QVERIFY(!fixture.panel->isExporting());
}

QUILLMERE_TEST_MAIN(TestExportPanel)
} // namespace tst_exportpanel
#include "tst_exportpanel.moc"
