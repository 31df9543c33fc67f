#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "documents/documentcontentsnapshot.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/pathform.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_backgroundsave {

using namespace Qt::StringLiterals;

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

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

// An edit as the editor reports it: `removed` units at `position` replaced by `text`.
struct Edit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString text;
};

// Notes the edits in the window's document as the editor does (they are laid onto its
// text when it is next read); the text they make of `text`, edited one by one as a plain
// string.
QString noteEdits(WorkspaceViewModel& model, QString text, const QList<Edit>& edits)
{
    const std::shared_ptr<MarkdownDocument> document = model.document();
    for (const Edit& edit : edits) {
        document->updateContent(edit.position, edit.removed, edit.text);
        model.noteDocumentEdited(document);
        text.replace(edit.position, edit.removed, edit.text);
    }
    return text;
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// What is renamed while a note is being saved.
enum class Rename { activeDocument, note, folder };

class TestBackgroundSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setRecentDocuments({}); }

    void saveChecksTheDiskCopyOffTheMainThread_data();
    void saveChecksTheDiskCopyOffTheMainThread();
    void editDuringTheSaveStaysUnsaved_data();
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
    void queuedSaveWritesTheDocumentItWasAskedFor_data();
    void queuedSaveWritesTheDocumentItWasAskedFor();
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

void TestBackgroundSave::editDuringTheSaveStaysUnsaved_data()
{
    // The text of the moment Save is chosen, and the edit made while it is written: each
    // given whole (as scripts and imports do), or noted as the editor does as keys are
    // typed, laid onto the text only when it is read.
    QTest::addColumn<bool>("noted");
    QTest::newRow("whole texts") << false;
    QTest::newRow("edits noted") << true;
}

void TestBackgroundSave::editDuringTheSaveStaysUnsaved()
{
    QFETCH(bool, noted);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    if (noted)
        noteEdits(window.model, u"original\n"_s, {{0, 8, u"fir"_s}, {3, 0, u"st"_s}});
    else
        window.model.updateContent(u"first\n"_s);
    QVERIFY(window.startSave());
    if (noted)
        noteEdits(window.model, u"first\n"_s, {{6, 0, u"second\n"_s}});
    else
        window.model.updateContent(u"first\nsecond\n"_s);
    QTRY_COMPARE(window.outcomes, QList<bool>{true});

    // The file holds what was there when Save was chosen; the edit is not lost and not
    // taken for saved.
    QCOMPARE(readFile(path), QByteArray("first\n"));
    QCOMPARE(window.model.document()->content(), u"first\nsecond\n"_s);
    QVERIFY(window.model.document()->isModified());
    QVERIFY(window.model.isDirty());
    QCOMPARE(window.model.document()->lastKnownDiskChecksum(), std::optional<QString>(sha256("first\n")));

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
    // The bytes are made a stretch (DocumentContentSnapshot::utf8StretchUnits) at a time
    // from the text as it stands: the last text put together and the edits noted since.
    // A pair of surrogates that a stretch's end or the end of a part would cut, and text
    // beyond several stretches.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Edit>>("edits"); // noted after the text was given whole
    constexpr qsizetype stretch = DocumentContentSnapshot::utf8StretchUnits;
    const QString emoji = u"\U0001F600"_s;
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    QTest::newRow("a pair across the first stretch's end")
        << u"\uFEFF"_s + QString(stretch - 2, u'a') + emoji + u"\r\nafter \u00E9"_s << QList<Edit>{};
    QTest::newRow("a pair just before it") << QString(stretch - 3, u'b') + emoji + u"c"_s << QList<Edit>{};
    QTest::newRow("pairs all through, many stretches") << (u"x"_s + emoji).repeated(20 * stretch + 7) << QList<Edit>{};
    QTest::newRow("a lone high surrogate at the end") << QString(stretch, u'd') + high << QList<Edit>{};
    QTest::newRow("a pair split between the text and an edit, at a stretch's end") << u"\uFEFF"_s
            + QString(stretch - 2, u'q') + high + u"zz"_s << QList<Edit>{{stretch, 2, QString(low) + u"\r\n"_s}};
    QTest::newRow("a pair split between two edits")
        << u"# Title\r\nbody\r\n"_s << QList<Edit>{{9, 0, QString(low)}, {9, 0, QString(high)}};
    QTest::newRow("edits all through a long text")
        << u"\uFEFFZeile \u00E9\u00E8 \U0001F30D\r\n"_s.repeated(2 * stretch)
        << QList<Edit>{{3, 2, u"\u4E2D\u6587"_s},
                       {stretch - 1, 3, emoji.repeated(2)},
                       {5 * stretch, 0, (emoji + u"\r\n"_s).repeated(stretch)},
                       {7, 0, u"y"_s},
                       {8, 0, u"z"_s},
                       {20 * stretch, 4 * stretch, QString()}};
}

void TestBackgroundSave::longTextIsWrittenByteForByte()
{
    QFETCH(QString, text);
    QFETCH(QList<Edit>, edits);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    window.model.updateContent(text);
    const QString expected = noteEdits(window.model, text, edits);
    const std::shared_ptr<MarkdownDocument> document = window.model.document();
    const QChar* const base = document->contentSnapshot().base.constData();
    QCOMPARE(document->contentSnapshot().edits.isEmpty(), edits.isEmpty());
    QVERIFY(window.startSave());
    QTRY_COMPARE(window.outcomes, QList<bool>{true});
    // The bytes are those of the whole text encoded at once, and the checksum theirs.
    QCOMPARE(readFile(path), expected.toUtf8());
    QCOMPARE(document->lastKnownDiskChecksum(), std::optional(sha256(expected.toUtf8())));
    QVERIFY(!document->isModified());
    // Written from the text as it stood: the save made no copy of it (the edits are
    // still noted, laid onto the same text when it is next read).
    QCOMPARE(document->contentSnapshot().base.constData(), base);
    QCOMPARE(document->contentSnapshot().edits.isEmpty(), edits.isEmpty());
    QCOMPARE(document->content(), expected);
    QVERIFY(!document->differsFromCleanState());
}

void TestBackgroundSave::undoingAnEditMadeDuringTheSave_data()
{
    QTest::addColumn<QString>("editedBackTo");
    QTest::addColumn<bool>("noted"); // the texts given as edits the editor notes, else whole
    QTest::addColumn<bool>("modified");
    // The file holds "first\n" now: the text from before the save is no longer saved.
    QTest::newRow("the text before the save") << u"original\n"_s << false << true;
    QTest::newRow("the text written") << u"first\n"_s << false << false;
    QTest::newRow("the text before the save, edits noted") << u"original\n"_s << true << true;
    QTest::newRow("the text written, edits noted") << u"first\n"_s << true << false;
    QTest::newRow("as long as the text written, edits noted") << u"frist\n"_s << true << true;
}

void TestBackgroundSave::undoingAnEditMadeDuringTheSave()
{
    QFETCH(QString, editedBackTo);
    QFETCH(bool, noted);
    QFETCH(bool, modified);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    Window window(path);
    if (noted)
        noteEdits(window.model, u"original\n"_s, {{0, 8, u"first"_s}});
    else
        window.model.updateContent(u"first\n"_s);
    QVERIFY(window.startSave());
    if (noted)
        noteEdits(window.model, u"first\n"_s, {{6, 0, u"second\n"_s}});
    else
        window.model.updateContent(u"first\nsecond\n"_s);
    QTRY_COMPARE(window.outcomes, QList<bool>{true});
    QCOMPARE(readFile(path), QByteArray("first\n"));

    // The editor's undo brings the text back; the window then asks whether it still
    // differs from what is saved.
    const std::shared_ptr<MarkdownDocument> document = window.model.document();
    if (noted)
        document->updateContent(0, document->contentLength(), editedBackTo);
    else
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

// A save asked for while another runs saves the document it was asked for, whichever
// document the window shows when its turn comes.
void TestBackgroundSave::queuedSaveWritesTheDocumentItWasAskedFor_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("toUntitled"); // the window goes on to a new untitled document
    QTest::newRow("save, then another file shown") << false << false;
    QTest::newRow("save, then an untitled document shown") << false << true;
    QTest::newRow("save as, then another file shown") << true << false;
}

void TestBackgroundSave::queuedSaveWritesTheDocumentItWasAskedFor()
{
    QFETCH(bool, saveAs);
    QFETCH(bool, toUntitled);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Doc.md"_s);
    const QString other = dir.filePath(u"Other.md"_s);
    const QString copy = dir.filePath(u"Copy.md"_s);
    QVERIFY(writeFile(path, "original\n"));
    QVERIFY(writeFile(other, "other note\n"));
    Window window(path);
    const std::shared_ptr<MarkdownDocument> asked = window.model.document();
    window.model.updateContent(u"one\n"_s);
    QVERIFY(window.startSave());
    window.model.updateContent(u"two\n"_s);
    QVERIFY(window.startSave(saveAs ? std::optional<QString>(copy) : std::nullopt));
    // The window shows another document before the second save's turn.
    if (toUntitled)
        window.model.createNewDocument();
    else
        QVERIFY(window.model.loadDocument(other));
    QVERIFY(window.model.document() != asked);
    QTRY_COMPARE(window.outcomes, (QList<bool>{true, true}));
    QCOMPARE(readFile(saveAs ? copy : path), QByteArray("two\n"));
    if (saveAs)
        QCOMPARE(readFile(path), QByteArray("one\n"));
    QCOMPARE(readFile(other), QByteArray("other note\n"));
    QVERIFY(!asked->isModified());
    QCOMPARE(asked->fileURL(), std::optional<QString>(saveAs ? copy : path));
    QVERIFY(!window.model.errorMessage());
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
    // Front matter that runs on past the part of the text read for it at first.
    const QString longValue(100'000, u'x');
    QTest::newRow("bound by front matter after a long value")
        << u"---\ntitle: "_s + longValue + u"\ntemplate_id: recipe\n---\n# Soup\n"_s << false << true;
    QTest::newRow("not bound, a long value") << u"---\ntitle: "_s + longValue + u"\n---\n# Soup\n"_s << false << false;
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

QUILLMERE_TEST_GUILESS_MAIN(TestBackgroundSave)
} // namespace tst_backgroundsave
#include "tst_backgroundsave.moc"
