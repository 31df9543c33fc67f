#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "workspace/pathform.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;

namespace {

using TestFiles::writeFile;
using TestFiles::drain;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window's model with the document at path loaded, whose saves all run on a pool
// thread however short the text.
struct Window {
    explicit Window(const QString& path)
    {
        model.documentSession().setBackgroundSaveLength(0);
        model.loadDocument(path);
    }
    // Starts a save and tells whether it went off the main thread; outcomes come in
    // order into `outcomes`.
    bool startSave(const std::optional<QString>& target = std::nullopt, bool force = false)
    {
        model.saveDocumentInBackground(target, force, [this](bool saved) { outcomes << saved; });
        return model.isSaving();
    }
    WorkspaceViewModel model;
    QList<bool> outcomes;
};

} // namespace

// What is renamed while a note is being saved.
enum class Rename { activeDocument, note, folder };
Q_DECLARE_METATYPE(Rename)

class TestBackgroundSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setRecentDocuments({}); }

    void saveChecksTheDiskCopyOffTheMainThread_data();
    void saveChecksTheDiskCopyOffTheMainThread();
    void editDuringTheSaveStaysUnsaved();
    void longTextIsWrittenByteForByte_data();
    void longTextIsWrittenByteForByte();
    void undoingAnEditMadeDuringTheSave_data();
    void undoingAnEditMadeDuringTheSave();
    void renameDuringTheSave_data();
    void renameDuringTheSave();
    void deleteDuringTheSave_data();
    void deleteDuringTheSave();
    void failedWriteIsReported();
    void savesRunInTurn();
    void waitingFinishesTheSave();
    void shortTextIsSavedAtOnce();
    void templateBindingIsWrittenIn_data();
    void templateBindingIsWrittenIn();
};

void TestBackgroundSave::saveChecksTheDiskCopyOffTheMainThread_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // what the file holds when Save is chosen; empty: removed
    QTest::addColumn<bool>("conflict");
    QTest::newRow("unchanged") << QByteArray("original\n") << false;
    QTest::newRow("other text") << QByteArray("changed elsewhere\n") << true;
    QTest::newRow("same length, other text") << QByteArray("ORIGINAL\n") << true;
    QTest::newRow("no longer UTF-8") << QByteArray("origin\xc3\n") << true;
    QTest::newRow("removed") << QByteArray() << false;
}

void TestBackgroundSave::saveChecksTheDiskCopyOffTheMainThread()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, conflict);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(u"my edit\n"_s);
    const std::optional<QString> checksum = window.model.document()->lastKnownDiskChecksum();
    if (onDisk.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(writeFile(path, onDisk));

    QSignalSpy errors(&window.model, &WorkspaceViewModel::errorMessageChanged);
    QVERIFY(window.startSave());
    // Nothing is decided before the disk work is done.
    QVERIFY(window.model.document()->isModified());
    QTRY_COMPARE(window.outcomes, QList<bool>{!conflict});
    QVERIFY(!window.model.isSaving());
    QCOMPARE(window.model.externalChangeConflict(), conflict);
    QCOMPARE(errors.count(), 0);
    if (conflict) {
        QCOMPARE(readFile(path), onDisk);
        QVERIFY(window.model.document()->isModified());
        QVERIFY(window.model.isDirty());
        QCOMPARE(window.model.document()->lastKnownDiskChecksum(), checksum);
        // The user chose to overwrite.
        window.model.setExternalChangeConflict(false);
        QVERIFY(window.startSave(std::nullopt, true));
        QTRY_COMPARE(window.outcomes.size(), 2);
        QVERIFY(window.outcomes.last());
    }
    QCOMPARE(readFile(path), QByteArray("my edit\n"));
    QVERIFY(!window.model.document()->isModified());
    QVERIFY(!window.model.isDirty());
    QCOMPARE(window.model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(u"my edit\n"_s)));
}

void TestBackgroundSave::editDuringTheSaveStaysUnsaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(u"first\n"_s);
    QVERIFY(window.startSave());
    window.model.updateContent(u"first\nsecond\n"_s);
    QTRY_COMPARE(window.outcomes, QList<bool>{true});

    // The file holds what was there when Save was chosen; the edit is not lost and not
    // taken for saved.
    QCOMPARE(readFile(path), QByteArray("first\n"));
    QCOMPARE(window.model.document()->content(), u"first\nsecond\n"_s);
    QVERIFY(window.model.document()->isModified());
    QVERIFY(window.model.isDirty());
    QCOMPARE(window.model.document()->lastKnownDiskChecksum(),
             std::optional<QString>(MarkdownDocument::checksum(u"first\n"_s)));

    // The next save finds the file as it was written, so it is no change on disk.
    QVERIFY(window.startSave());
    QTRY_COMPARE(window.outcomes.size(), 2);
    QVERIFY(window.outcomes.last());
    QVERIFY(!window.model.externalChangeConflict());
    QCOMPARE(readFile(path), QByteArray("first\nsecond\n"));
    QVERIFY(!window.model.document()->isModified());
    QVERIFY(!window.model.isDirty());
}

void TestBackgroundSave::longTextIsWrittenByteForByte_data()
{
    // The bytes are made a megabyte (2^20 units) at a time: a pair of surrogates that a
    // stretch's end would cut, and text beyond several stretches.
    QTest::addColumn<QString>("text");
    constexpr qsizetype stretch = qsizetype(1) << 20;
    const QString emoji = u"\U0001F600"_s;
    QTest::newRow("a pair across the first stretch's end")
        << u"\uFEFF"_s + QString(stretch - 2, u'a') + emoji + u"\r\nafter \u00E9"_s;
    QTest::newRow("a pair just before it") << QString(stretch - 3, u'b') + emoji + u"c"_s;
    QTest::newRow("pairs all through, three stretches") << (u"x"_s + emoji).repeated(stretch + 7);
    QTest::newRow("a lone high surrogate at the end") << QString(stretch, u'd') + QChar(0xD83D);
}

void TestBackgroundSave::longTextIsWrittenByteForByte()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(text);
    QVERIFY(window.startSave());
    QTRY_COMPARE(window.outcomes, QList<bool>{true});
    QCOMPARE(readFile(path), text.toUtf8());
    QCOMPARE(window.model.document()->lastKnownDiskChecksum(), std::optional(MarkdownDocument::checksum(text)));
    QVERIFY(!window.model.document()->isModified());
}

void TestBackgroundSave::undoingAnEditMadeDuringTheSave_data()
{
    QTest::addColumn<QString>("editedBackTo");
    QTest::addColumn<bool>("modified");
    // The file holds "first\n" now: the text from before the save is no longer saved.
    QTest::newRow("the text before the save") << u"original\n"_s << true;
    QTest::newRow("the text written") << u"first\n"_s << false;
}

void TestBackgroundSave::undoingAnEditMadeDuringTheSave()
{
    QFETCH(QString, editedBackTo);
    QFETCH(bool, modified);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(u"first\n"_s);
    QVERIFY(window.startSave());
    window.model.updateContent(u"first\nsecond\n"_s);
    QTRY_COMPARE(window.outcomes, QList<bool>{true});
    QCOMPARE(readFile(path), QByteArray("first\n"));

    // The editor's undo brings the text back; the window then asks whether it still
    // differs from what is saved.
    const std::shared_ptr<MarkdownDocument> document = window.model.document();
    document->updateContent(editedBackTo);
    window.model.noteDocumentEdited(document);
    QCOMPARE(document->isModified(), modified);
    QCOMPARE(window.model.isDirty(), modified);
}

// The note Notes/Old.md of a fresh vault, open and edited, its text still being written
// on a pool thread.
static void savingNoteInVault(const QTemporaryDir& vault, WorkspaceViewModel& model, std::optional<VaultNoteRef>& note)
{
    QVERIFY(QDir(vault.path()).mkdir(u"Notes"_s));
    QVERIFY(writeFile(vault.filePath(u"Notes/Old.md"_s), "original\n"));
    model.documentSession().setBackgroundSaveLength(0);
    model.openVault(vault.path(), VaultEnumerationMode::indexedVault);
    drain();
    QVERIFY(model.activeVault());
    for (const VaultNoteRef& listed : model.vaultNotes())
        if (listed.relativePath == u"Notes/Old.md"_s)
            note = listed;
    QVERIFY(note);
    model.openNote(*note, true);
    model.updateContent(u"edited\n"_s);
    model.saveDocumentInBackground(std::nullopt, false);
    QVERIFY(model.isSaving());
}

void TestBackgroundSave::renameDuringTheSave_data()
{
    QTest::addColumn<Rename>("rename");
    QTest::addColumn<QString>("renamedPath");
    QTest::newRow("the active document") << Rename::activeDocument << u"Notes/New.md"_s;
    QTest::newRow("the note in the sidebar") << Rename::note << u"Notes/New.md"_s;
    QTest::newRow("its folder") << Rename::folder << u"Moved/Old.md"_s;
}

void TestBackgroundSave::renameDuringTheSave()
{
    QFETCH(Rename, rename);
    QFETCH(QString, renamedPath);
    QTemporaryDir vault;
    WorkspaceViewModel model;
    std::optional<VaultNoteRef> note;
    savingNoteInVault(vault, model, note);
    if (QTest::currentTestFailed())
        return;

    // Renamed while the text is still being written.
    switch (rename) {
    case Rename::activeDocument: model.renameActiveDocument(u"New"_s); break;
    case Rename::note: model.renameNote(*note, u"New"_s); break;
    case Rename::folder: model.renameFolder(u"Notes"_s, u"Moved"_s); break;
    }
    drain();
    model.finishPendingSaves();

    // The text went to the note, which is now under its new name only; the document
    // stays with it.
    const QString renamed = vault.filePath(renamedPath);
    QCOMPARE(readFile(renamed), QByteArray("edited\n"));
    QVERIFY(!QFileInfo::exists(vault.filePath(u"Notes/Old.md"_s)));
    QCOMPARE(PathForm::of(model.document()->fileURL().value_or(QString())), PathForm::of(renamed));
    QVERIFY(!model.document()->isModified());
}

void TestBackgroundSave::deleteDuringTheSave_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("the note") << false;
    QTest::newRow("its folder") << true;
}

void TestBackgroundSave::deleteDuringTheSave()
{
    // A text still being written would bring the deleted file back: the delete lets the
    // save finish first.
    QFETCH(bool, folder);
    QTemporaryDir vault;
    WorkspaceViewModel model;
    std::optional<VaultNoteRef> note;
    savingNoteInVault(vault, model, note);
    if (QTest::currentTestFailed())
        return;

    if (folder)
        model.deleteFolder(u"Notes"_s);
    else
        model.deleteNote(*note);
    QVERIFY(!model.isSaving());
    drain();
    QVERIFY(!QFileInfo::exists(vault.filePath(u"Notes/Old.md"_s)));
}

void TestBackgroundSave::failedWriteIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    const QString blocker = dir.filePath(u"blocker"_s);
    QVERIFY(writeFile(path, "safe on disk\n"));
    QVERIFY(writeFile(blocker, "a file"));
    Window window(path);
    window.model.updateContent(u"unsaved\n"_s);
    const std::optional<QString> checksum = window.model.document()->lastKnownDiskChecksum();

    QVERIFY(window.startSave(blocker + u"/Doc.md"_s));
    QTRY_COMPARE(window.outcomes, QList<bool>{false});
    QVERIFY(window.model.errorMessage());
    QVERIFY2(window.model.errorMessage()->startsWith(u"Failed to save document: "_s),
             qPrintable(*window.model.errorMessage()));
    QVERIFY(window.model.document()->isModified());
    QVERIFY(window.model.isDirty());
    QCOMPARE(window.model.document()->fileURL(), std::optional<QString>(path));
    QCOMPARE(window.model.document()->lastKnownDiskChecksum(), checksum);
    QCOMPARE(readFile(path), QByteArray("safe on disk\n"));
}

void TestBackgroundSave::savesRunInTurn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    const QString copy = dir.filePath(u"Copy.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(u"one\n"_s);
    QVERIFY(window.startSave());
    // Save As while the first save runs: it waits, then writes the text of its turn.
    window.model.updateContent(u"two\n"_s);
    QVERIFY(window.startSave(copy));
    QTRY_COMPARE(window.outcomes, (QList<bool>{true, true}));
    QCOMPARE(readFile(path), QByteArray("one\n"));
    QCOMPARE(readFile(copy), QByteArray("two\n"));
    QCOMPARE(window.model.document()->fileURL(), std::optional<QString>(copy));
    QVERIFY(!window.model.document()->isModified());
}

void TestBackgroundSave::waitingFinishesTheSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(u"written before the window closes\n"_s);
    QVERIFY(window.startSave());
    // What a closing window (and a quit) does: the save is on disk and its outcome
    // known before anything else is asked.
    window.model.finishPendingSaves();
    QVERIFY(!window.model.isSaving());
    QCOMPARE(window.outcomes, QList<bool>{true});
    QCOMPARE(readFile(path), QByteArray("written before the window closes\n"));
    QVERIFY(!window.model.document()->isModified());

    // A save the main thread waits for (as scripts ask for it) comes after it too.
    window.model.updateContent(u"again\n"_s);
    QVERIFY(window.startSave());
    window.model.updateContent(u"and again\n"_s);
    window.model.saveDocument();
    QCOMPARE(window.outcomes, (QList<bool>{true, true}));
    QCOMPARE(readFile(path), QByteArray("and again\n"));
    QVERIFY(!window.model.document()->isModified());
    QVERIFY(!window.model.externalChangeConflict());
}

void TestBackgroundSave::shortTextIsSavedAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    WorkspaceViewModel model;
    model.loadDocument(path);
    model.updateContent(u"short\n"_s);
    bool saved = false;
    model.saveDocumentInBackground(std::nullopt, false, [&saved](bool ok) { saved = ok; });
    QVERIFY(!model.isSaving());
    QVERIFY(saved);
    QCOMPARE(readFile(path), QByteArray("short\n"));
}

void TestBackgroundSave::templateBindingIsWrittenIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("explicitBinding"); // else found in the front matter
    QTest::addColumn<bool>("bound");
    QTest::newRow("bound by the tab") << u"# Soup\n\nSalt\n"_s << true << true;
    QTest::newRow("bound by its front matter") << u"---\ntemplate_id: recipe\n---\n# Soup\n"_s << false << true;
    QTest::newRow("not bound") << u"---\ntitle: Soup\n---\n# Soup\n"_s << false << false;
}

void TestBackgroundSave::templateBindingIsWrittenIn()
{
    QFETCH(QString, text);
    QFETCH(bool, explicitBinding);
    QFETCH(bool, bound);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Soup.md"_s);
    QVERIFY(writeFile(path, text.toUtf8()));
    Window window(path);
    if (explicitBinding) {
        DocumentTemplateMetadata binding;
        binding.templateID = u"recipe"_s;
        binding.templateMode = TemplateDocumentMode::attached;
        window.model.document()->setTemplateMetadata(binding);
    }
    window.model.updateContent(text + u"More salt\n"_s);
    QVERIFY(window.startSave());
    QTRY_COMPARE(window.outcomes, QList<bool>{true});
    const QString written = QString::fromUtf8(readFile(path));
    QCOMPARE(written, window.model.document()->content());
    QCOMPARE(written.contains(u"<!-- quillmere::meta"_s), bound);
    QVERIFY(written.contains(u"More salt\n"_s));
    if (!bound)
        QCOMPARE(written, text + u"More salt\n"_s);
    QVERIFY(!window.model.document()->isModified());
}

QTEST_GUILESS_MAIN(TestBackgroundSave)
#include "tst_backgroundsave.moc"
