#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowfilepanels {

using namespace windowfilesfixture;

// The file panels: the folder each opens in, and the longest names they write.
class TestWindowFilePanels : public WindowFilesTest {
    Q_OBJECT
private slots:
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }
    void exportPanelFolder();
    void filePanelsOpenWhereTheNoteIs_data();
    void filePanelsOpenWhereTheNoteIs();
    void longestNamesAreWritten_data();
    void longestNamesAreWritten();
};

void TestWindowFilePanels::exportPanelFolder()
{
    // The export's save panel opens beside the note; for an untitled note, where the
    // last export went.
    QTemporaryDir notes;
    QTemporaryDir exports;
    Window w;
    w.model()->updateContent(u"# Note\n"_qs);
    w.model()->document()->setFileURL(notes.filePath(u"Note.md"_qs));
    w.content()->exporter()->setConverter([](auto, const ExportSource&) { return std::optional<QByteArray>("out"); });
    w.picker.paths = {exports.filePath(u"Note.html"_qs)};
    w.content()->exporter()->exportDocument(DocumentExporter::ExportType::html);
    QCOMPARE(w.picker.saveFolders, QStringList{notes.path()});
    QCOMPARE(readAll(exports.filePath(u"Note.html"_qs)), QByteArray("out"));

    w.model()->document()->setFileURL(std::nullopt);
    w.content()->exporter()->exportDocument(DocumentExporter::ExportType::docx);
    QCOMPARE(w.picker.saveFolders, (QStringList{notes.path(), exports.path()}));
}

void TestWindowFilePanels::filePanelsOpenWhereTheNoteIs_data()
{
    QTest::addColumn<Panel>("panel");
    QTest::newRow("File > Open") << Panel::open;
    QTest::newRow("Save As") << Panel::saveAs;
    QTest::newRow("Save as Template") << Panel::saveAsTemplate;
    QTest::newRow("Open Folder as Vault") << Panel::openVault;
    QTest::newRow("Export") << Panel::exportHtml;
}

void TestWindowFilePanels::filePanelsOpenWhereTheNoteIs()
{
    // Each panel opens in the current note's folder, else in the window's vault, else
    // where that kind of panel was last answered, else in the home folder; never in the
    // program's working folder.
    QFETCH(Panel, panel);
    // Nothing is remembered that is still there: every folder a test before chose is gone.
    QTemporaryDir notes;
    QTemporaryDir chosen;
    QVERIFY(write(chosen.filePath(u"Chosen.md"_qs), "# Chosen\n"));
    Window w;
    w.content()->exporter()->setConverter([](auto, const ExportSource&) { return std::optional<QByteArray>("out"); });
    // Runs the panel once with the answer; the folder it opened in.
    const auto run = [&](bool answer) -> QString {
        const QString file = chosen.filePath(panel == Panel::exportHtml ? u"Chosen.html"_qs : u"Chosen.md"_qs);
        w.picker.paths = {answer ? std::optional(panel == Panel::openVault ? chosen.path() : file) : std::nullopt};
        switch (panel) {
        case Panel::open: w.content()->openDocumentFromDialog(); break;
        case Panel::saveAs: w.content()->saveDocumentAs(); break;
        case Panel::saveAsTemplate: w.content()->saveDocumentAsTemplate(); break;
        case Panel::openVault: w.content()->openVaultFromDialog(); break;
        case Panel::exportHtml: w.content()->exporter()->exportDocument(DocumentExporter::ExportType::html); break;
        }
        const bool opens = panel == Panel::open || panel == Panel::openVault;
        const QStringList& folders = opens ? w.picker.openFolders : w.picker.saveFolders;
        return folders.isEmpty() ? u"<no panel>"_qs : folders.last();
    };
    const auto untitled = [&] {
        w.model()->createNewDocument();
        w.model()->updateContent(u"# Note\n"_qs);
    };

    untitled();
    QCOMPARE(run(false), QDir::homePath());
    QVERIFY(QDir::homePath() != QDir::currentPath());
    untitled();
    w.model()->document()->setFileURL(notes.filePath(u"Note.md"_qs));
    QCOMPARE(run(true), notes.path());
    QTRY_VERIFY(!w.model()->isLoading());
    untitled();
    QCOMPARE(run(false), chosen.path());

    // An untitled note in a vault: the vault's folder, before the one last used; a note
    // of the vault: its own folder.
    QTemporaryDir vault;
    QVERIFY(QDir(vault.path()).mkpath(u"Sub"_qs));
    QVERIFY(write(vault.filePath(u"Sub/In.md"_qs), "# In\n"));
    w.model()->openVault(vault.path(), VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->activeVault().has_value());
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    untitled();
    QCOMPARE(run(false), vault.path());
    untitled();
    w.model()->document()->setFileURL(vault.filePath(u"Sub/New.md"_qs));
    QCOMPARE(run(false), vault.filePath(u"Sub"_qs));
}

void TestWindowFilePanels::longestNamesAreWritten_data()
{
    // The written file's name is 255 bytes long, as long as the file system allows, and a
    // file of that name is there: the temporary file written first must fit beside it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("extension");
    QTest::newRow("save as template") << u"template"_qs << u"md"_qs;
    QTest::newRow("export to HTML") << u"export"_qs << u"html"_qs;
    QTest::newRow("export to DOCX") << u"export"_qs << u"docx"_qs;
}

void TestWindowFilePanels::longestNamesAreWritten()
{
    QFETCH(QString, how);
    QFETCH(QString, extension);
    QTemporaryDir folder;
    // Two-byte letters with an ASCII rest: 255 bytes with the extension.
    QString name = QString(u'\u00e4').repeated(100);
    name += QString(255 - 200 - 1 - extension.size(), u'n') + u'.' + extension;
    QCOMPARE(name.toUtf8().size(), 255);
    const QString file = folder.filePath(name);
    // Over a file of that name, as a second export of the same document goes.
    QVERIFY(write(file, "old"));
    Window w;
    w.model()->updateTitle(u"Long"_qs);
    w.model()->updateContent(u"# Long\n"_qs);
    w.picker.paths = {file};
    if (how == u"template") {
        w.content()->saveDocumentAsTemplate();
    } else {
        w.content()->exporter()->setConverter(
            [](auto, const ExportSource&) { return std::optional<QByteArray>("out"); });
        w.content()->exporter()->exportDocument(extension == u"html" ? DocumentExporter::ExportType::html
                                                                     : DocumentExporter::ExportType::docx);
    }
    QCOMPARE(w.asker.errors, QStringList());
    QVERIFY(QFile::exists(file));
    if (how == u"template") {
        QVERIFY(readAll(file).endsWith("# Long"));
        QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
    } else {
        QCOMPARE(readAll(file), QByteArray("out"));
    }
    // Nothing left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
}

QUILLMERE_TEST_MAIN(TestWindowFilePanels)
} // namespace tst_windowfilepanels
#include "tst_windowfilepanels.moc"
