#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <memory>

#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_documentloads {

using namespace Qt::StringLiterals;

// Files read for tabs on a pool thread (WorkspaceViewModel::loadDocumentLater and the
// long-file paths of loadDocumentInNewTab and openNote). The tests read every file on a
// pool thread, however short.
namespace {

using Outcome = DocumentLoads::Outcome;

bool waitFor(const QFuture<Outcome>& future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds every read of a model on its pool thread until released.
struct HeldReads {
    explicit HeldReads(WorkspaceViewModel& model)
    {
        model.documentLoads().setBeforeReadForTesting([gate = gate] { gate->acquire(); });
    }
    ~HeldReads() { release(); }
    void release() { gate->release(100); }
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
};

} // namespace

class TestDocumentLoads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setRecentDocuments({}); }
    // Reads that were given up end on the pool before the next test.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void loadedTextEqualsTheFile_data();
    void loadedTextEqualsTheFile();
    void secondOpenDuringTheReadJoinsIt();
    void failureIsAnswered_data();
    void failureIsAnswered();
    void scriptedFailureRaisesNoAlert();
    void closingTheWindowDuringTheRead();
    void saveDuringTheReadKeepsEveryFileWhole();
    void tabClosedAndAskedForAgainDuringTheRead_data();
    void tabClosedAndAskedForAgainDuringTheRead();
    void newTabAndNoteReadsShowOnceRead();
    void shortFileIsReadAtOnce();
};

void TestDocumentLoads::loadedTextEqualsTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF") << QByteArray("# Title\n\nText\n");
    QTest::newRow("CR LF") << QByteArray("# Title\r\n\r\nText\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF# Title\r\nText");
    QTest::newRow("non-ASCII") << QByteArray("Caf\xC3\xA9 na\xC3\xAFve \xF0\x9F\x98\x80 \xD0\x96\n");
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\rc\nd\xE2\x80\xA8" "e");
    QTest::newRow("empty") << QByteArray();
}

// The document read on a pool thread is the one a read at once makes: the same text,
// byte for byte, and the checksum of the file.
void TestDocumentLoads::loadedTextEqualsTheFile()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Note.md"_s);
    QVERIFY(TestFiles::writeFile(path, bytes));
    WorkspaceViewModel reference;
    QVERIFY(reference.loadDocument(path));

    WorkspaceViewModel model;
    model.documentLoads().setBackgroundBytes(0);
    QSignalSpy loading(&model, &WorkspaceViewModel::isLoadingChanged);
    const QFuture<Outcome> answer = model.loadDocumentLater(path);
    QVERIFY(!answer.isFinished());
    QVERIFY(model.isLoading());
    QVERIFY(waitFor(answer));
    QVERIFY(answer.result().shown);
    QVERIFY(!model.isLoading());
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QCOMPARE(model.document()->content(), reference.document()->content());
    QCOMPARE(model.document()->content().toUtf8(), reference.document()->content().toUtf8());
    QCOMPARE(model.document()->lastKnownDiskChecksum(), reference.document()->lastKnownDiskChecksum());
    QCOMPARE(model.document()->title(), u"Note"_s);
    QVERIFY(!model.document()->isModified());
    QVERIFY(!model.isDirty());
    QCOMPARE(AppSettings::shared().recentDocuments().value(0).path, path);
}

// Opening a file again while it is read (a second File > Open, the repeats of a file
// from the system) gets the same read: one tab, both answered.
void TestDocumentLoads::secondOpenDuringTheReadJoinsIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Long.md"_s);
    QVERIFY(TestFiles::writeFile(path, "long text\n"));
    WorkspaceViewModel model;
    model.documentLoads().setBackgroundBytes(0);
    HeldReads held(model);
    const qsizetype tabsBefore = model.openTabs().size();
    const QFuture<Outcome> first = model.loadDocumentLater(path);
    const QFuture<Outcome> second = model.loadDocumentLater(path);
    model.loadDocumentInNewTab(path);
    QCoreApplication::processEvents();
    QVERIFY(!first.isFinished());
    QVERIFY(!second.isFinished());
    held.release();
    QVERIFY(waitFor(first));
    QVERIFY(waitFor(second));
    QVERIFY(first.result().shown);
    QVERIFY(second.result().shown);
    const qsizetype showing = std::count_if(model.openTabs().cbegin(), model.openTabs().cend(), [&](const WorkspaceTab& tab) {
        return tab.document() && tab.document()->fileURL() == std::optional<QString>(path);
    });
    QCOMPARE(showing, 1);
    QVERIFY(model.openTabs().size() <= tabsBefore + 1);
    // Once read, another open activates the tab that shows it.
    const QFuture<Outcome> again = model.loadDocumentLater(path);
    QVERIFY(waitFor(again));
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(path));
    QVERIFY(model.openTabs().size() <= tabsBefore + 1);
}

void TestDocumentLoads::failureIsAnswered_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("removeBeforeTheRead");
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9\n") << false;
    QTest::newRow("removed while waiting for the read") << QByteArray("text\n") << true;
}

// A file that cannot be read shows nothing: the window's error says why, and the
// current document stays.
void TestDocumentLoads::failureIsAnswered()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, removeBeforeTheRead);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Bad.md"_s);
    QVERIFY(TestFiles::writeFile(path, bytes));
    WorkspaceViewModel model;
    model.documentLoads().setBackgroundBytes(0);
    const std::shared_ptr<MarkdownDocument> before = model.document();
    HeldReads held(model);
    const QFuture<Outcome> answer = model.loadDocumentLater(path);
    if (removeBeforeTheRead)
        QVERIFY(QFile::remove(path));
    held.release();
    QVERIFY(waitFor(answer));
    QVERIFY(!answer.result().shown);
    QVERIFY(model.errorMessage() && !model.errorMessage()->isEmpty());
    QCOMPARE(model.document(), before);
    QVERIFY(!model.isLoading());
}

// A script's open hears of the failure in its answer; the window shows no alert.
void TestDocumentLoads::scriptedFailureRaisesNoAlert()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Bad.md"_s);
    QVERIFY(TestFiles::writeFile(path, "caf\xE9\n"));
    WorkspaceViewModel model;
    model.documentLoads().setBackgroundBytes(0);
    QSignalSpy errors(&model, &WorkspaceViewModel::errorMessageChanged);
    QFuture<Outcome> answer;
    {
        const WorkspaceViewModel::ScriptedCall call;
        answer = model.loadDocumentLater(path);
    }
    errors.clear();
    QVERIFY(waitFor(answer));
    QVERIFY(!answer.result().shown);
    // As plain text: the name is not isolated as the window's alert isolates it.
    QVERIFY2(answer.result().failure.contains(u"\"Bad.md\""_s), qPrintable(answer.result().failure));
    QCOMPARE(errors.count(), 0);
}

// Closing the window while a file is read: the read is given up and its answer
// cancelled; nothing reaches the model that is gone.
void TestDocumentLoads::closingTheWindowDuringTheRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Long.md"_s);
    QVERIFY(TestFiles::writeFile(path, "long text\n"));
    auto model = std::make_unique<WorkspaceViewModel>();
    model->documentLoads().setBackgroundBytes(0);
    HeldReads held(*model);
    const QFuture<Outcome> answer = model->loadDocumentLater(path);
    model.reset();
    QVERIFY(answer.isFinished());
    QVERIFY(answer.isCanceled());
    held.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(readAll(path), QByteArray("long text\n"));
}

// A save while another file is read saves the document shown now, whole; the file
// being read is not written at all.
void TestDocumentLoads::saveDuringTheReadKeepsEveryFileWhole()
{
    QTemporaryDir dir;
    const QString shown = dir.filePath(u"Shown.md"_s);
    const QString coming = dir.filePath(u"Coming.md"_s);
    QVERIFY(TestFiles::writeFile(shown, "first\r\nsecond\r\n"));
    const QByteArray comingBytes = QByteArray("caf\xC3\xA9 line\r\n").repeated(1000);
    QVERIFY(TestFiles::writeFile(coming, comingBytes));
    WorkspaceViewModel model;
    QVERIFY(model.loadDocument(shown));
    model.updateContent(u"first\r\nsecond\r\nthird\r\n"_s);
    model.documentLoads().setBackgroundBytes(0);
    HeldReads held(model);
    const WorkspaceTab shownTab = *model.activeTab();
    const QFuture<Outcome> answer = model.loadDocumentLater(coming);
    // The file asked for has its tab in front at once, waiting for the file.
    QVERIFY(model.activeTab()->openingFile() == std::optional<QString>(coming));
    QVERIFY(model.awaitsRead(*model.activeTabID()));
    const WorkspaceTab comingTab = *model.activeTab();
    model.selectTab(shownTab);
    model.saveDocument();
    QCOMPARE(readAll(shown), QByteArray("first\r\nsecond\r\nthird\r\n"));
    held.release();
    QVERIFY(waitFor(answer));
    QVERIFY(answer.result().shown);
    // The file goes into its tab, which does not come to the front by itself.
    QCOMPARE(model.activeTabID(), std::optional<QUuid>(shownTab.id()));
    model.selectTab(comingTab);
    QCOMPARE(model.document()->fileURL(), std::optional<QString>(coming));
    QVERIFY(!model.activeTab()->openingFile());
    model.saveDocument();
    QCOMPARE(readAll(coming), comingBytes);
    QCOMPARE(model.openTabs().size(), 2);
}

// Drops into a new tab and vault notes take the same way for a long file.
void TestDocumentLoads::newTabAndNoteReadsShowOnceRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Dropped.md"_s);
    QVERIFY(TestFiles::writeFile(path, "dropped\n"));
    const QString notePath = dir.filePath(u"Note.md"_s);
    QVERIFY(TestFiles::writeFile(notePath, "a note\r\n"));
    WorkspaceViewModel model;
    model.documentLoads().setBackgroundBytes(0);
    const qsizetype tabsBefore = model.openTabs().size();
    model.loadDocumentInNewTab(path);
    QVERIFY(model.isLoading());
    QVERIFY(QTest::qWaitFor([&] { return !model.isLoading(); }, 10000));
    QCOMPARE(model.openTabs().size(), tabsBefore + 1);
    QCOMPARE(model.document()->content(), u"dropped\n"_s);

    VaultNoteRef note;
    note.noteId = u"note-1"_s;
    note.title = u"Note"_s;
    note.relativePath = u"Note.md"_s;
    note.absolutePath = notePath;
    model.openNote(note, true);
    QVERIFY(QTest::qWaitFor([&] { return model.document()->fileURL() == std::optional<QString>(notePath); }, 10000));
    QCOMPARE(model.document()->content(), u"a note\r\n"_s);
    QVERIFY(model.activeTab() && model.activeTab()->noteRef());
}

// Below the size the file is read where it is asked for, and answered at once.
void TestDocumentLoads::shortFileIsReadAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Short.md"_s);
    QVERIFY(TestFiles::writeFile(path, "short\n"));
    WorkspaceViewModel model;
    QVERIFY(!model.documentLoads().readsInBackground(path));
    const QFuture<Outcome> answer = model.loadDocumentLater(path);
    QVERIFY(answer.isFinished());
    QVERIFY(answer.result().shown);
    QCOMPARE(model.document()->content(), u"short\n"_s);
    const QFuture<Outcome> missing = model.loadDocumentLater(dir.filePath(u"missing.md"_s));
    QVERIFY(missing.isFinished());
    QVERIFY(!missing.result().shown);
}

void TestDocumentLoads::tabClosedAndAskedForAgainDuringTheRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::newRow("readable") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 \xD9\x85\xD8\xB1 line\r\n").repeated(500) << true;
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9 line\n").repeated(500) << false;
}

// The tab put in front for a file is closed while the file is read, and the file asked for
// again: the read goes into the new tab, or, when the file cannot be read, that tab goes
// and the one in front before comes back. No tab is left saying it opens.
void TestDocumentLoads::tabClosedAndAskedForAgainDuringTheRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString shown = dir.filePath(u"Shown.md"_s);
    const QString coming = dir.filePath(u"Coming.md"_s);
    QVERIFY(TestFiles::writeFile(shown, "shown\n"));
    QVERIFY(TestFiles::writeFile(coming, bytes));
    WorkspaceViewModel model;
    QVERIFY(model.loadDocument(shown));
    const QUuid shownTab = *model.activeTabID();
    model.documentLoads().setBackgroundBytes(0);
    HeldReads held(model);
    const QFuture<Outcome> first = model.loadDocumentLater(coming);
    const WorkspaceTab waiting = *model.activeTab();
    QVERIFY(waiting.openingFile());
    model.closeTab(waiting, true);
    QCOMPARE(model.activeTabID(), std::optional<QUuid>(shownTab));
    const QFuture<Outcome> again = model.loadDocumentLater(coming);
    QVERIFY(model.activeTab()->openingFile());
    QVERIFY(model.activeTabID() != std::optional<QUuid>(waiting.id()));
    held.release();
    QVERIFY(waitFor(first));
    QVERIFY(waitFor(again));
    QCoreApplication::processEvents();
    for (const WorkspaceTab& tab : model.openTabs())
        QVERIFY(!tab.openingFile());
    QCOMPARE(model.openTabs().size(), readable ? 2 : 1);
    if (readable) {
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(coming));
        QCOMPARE(model.document()->content().toUtf8(), bytes);
    } else {
        QCOMPARE(model.activeTabID(), std::optional<QUuid>(shownTab));
    }
}

QUILLMERE_TEST_GUILESS_MAIN(TestDocumentLoads)
} // namespace tst_documentloads
#include "tst_documentloads.moc"
