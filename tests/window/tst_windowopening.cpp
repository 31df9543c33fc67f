/*
 * Each test builds a fresh Window, sends a file into it through the open panel, a direct open, a
 * command on the bus or synthetic drag events, and then checks the document, the tabs and the
 * questions or errors that resulted. The window's picker, asker and conversion are set beforehand,
 * so no real panel or dialog needs answering, and they record what was asked of them. Answers and
 * paths must therefore be in place before the call that uses them. Several tests also hold on to
 * the earlier document or tab count, to show that a refused or diverted file left the workspace
 * alone.
 */
#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowopening {

using namespace windowfilesfixture;

// Opening files by kind: converted text, office files, binary and system files, and drops.
class TestWindowOpening : public WindowFilesTest {
    Q_OBJECT
private slots:
    // Qt Test finds these three by name: initTestCase runs once before the first test, while init
    // and cleanup run around each data row, not just around each test function. They only pass on
    // to the fixture, so setup shared with the other window tests stays there.
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }

    // Qt Test pairs a test with its table by the _data suffix, so the two must be renamed
    // together.
    void opensByKind_data();
    void opensByKind();
    void convertedTextAsksBeforeReplacing();
    void convertedTextNeverTakesAFilesPlace_data();
    void convertedTextNeverTakesAFilesPlace();
    void unreadableOfficeFilesAreRefused_data();
    void unreadableOfficeFilesAreRefused();
    void binaryFileGoesToItsApplication();
    void systemFilesOpenOnceWithinASecond();
    void dropsPreferFilesAndRefuseUnknownText();
    void dropModes_data();
    void dropModes();
    void dropsAreOnlyEverCopies_data();
    void dropsAreOnlyEverCopies();
};

// --- Opening ----------------------------------------------------------------------------------

void TestWindowOpening::opensByKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("content"); // the current document's text afterwards
    QTest::addColumn<bool>("hint");
    QTest::addColumn<QString>("error");
    QTest::newRow("markdown") << u"k.md"_qs << QByteArray("# K") << u"# K"_qs << false << QString();
    QTest::newRow("text") << u"k.txt"_qs << QByteArray("plain") << u"plain"_qs << true << QString();
    QTest::newRow("json") << u"k.json"_qs << QByteArray("{\"a\": 1}") << u"{\"a\": 1}"_qs << false << QString();
    // The two bytes are no real document. The expected text comes from the fixture's conversion
    // result, which opensByKind clears for names that start with "bad".
    QTest::newRow("docx converted") << u"k.docx"_qs << QByteArray("PK") << u"# Converted\n"_qs << false << QString();
    QTest::newRow("xlsx converted") << u"k.xlsx"_qs << QByteArray("PK") << u"# Converted\n"_qs << false << QString();
    QTest::newRow("docx not convertible") << u"bad.docx"_qs << QByteArray("PK") << QString() << false
                                          << L10n::f(u"views.contentview.could_not_convert_docx_to_markdown"_qs);
    QTest::newRow("xlsx not convertible") << u"bad.xlsx"_qs << QByteArray("PK") << QString() << false
                                          << L10n::f(u"views.contentview.could_not_convert_xlsx_to_markdown"_qs);
    // The bytes column is unused here: opensByKind makes a named pipe for names that start with
    // "pipe". The message has to keep the capitals of XYZ, so the extension must not be
    // lower-cased on its way there.
    QTest::newRow("unreadable, extension as typed")
        << u"pipe.XYZ"_qs << QByteArray() << QString() << false
        << L10n::f(u"views.contentview.file_type_not_recognized"_qs, {IsolatedText::name(u"XYZ"_qs)});
    // 0xE9 opens a three-byte sequence in UTF-8, but a space follows it, so these bytes cannot be
    // decoded as UTF-8.
    QTest::newRow("not UTF-8, extension as typed")
        << u"latin.DAT"_qs << QByteArray("caf\xe9 cr\xe8me") << QString() << false
        << L10n::f(u"views.contentview.file_type_not_recognized"_qs, {IsolatedText::name(u"DAT"_qs)});
    QTest::newRow("no extension is text")
        << u"README"_qs << QByteArray("read me") << u"read me"_qs << true << QString();
}

void TestWindowOpening::opensByKind()
{
    // QFETCH looks a column up by its name and type, so these must match the addColumn calls of
    // the table exactly.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, content);
    QFETCH(bool, hint);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    // A blocking open of a pipe for reading waits until someone writes, and nobody does here, so
    // the file must be refused without such a read. Mode 0600 lets the owner read it, which rules
    // out permissions as the reason for the refusal.
    if (name.startsWith(u"pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else
        QVERIFY(write(file, bytes));
    Window w;
    if (name.startsWith(u"bad"))
        w.conversion = std::nullopt;
    w.picker.paths = {file};
    w.content()->openDocumentFromDialog();
    QCOMPARE(w.picker.openPanels, 1);
    QCOMPARE(w.asker.errors, error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(w.text(), content);
    // Only text read straight from its file ties the document to that file. For k.md the URL is
    // set; for k.docx the text is converted and for bad.docx it is empty, so both expect no URL.
    if (!content.isEmpty() && !content.startsWith(u"# Converted"))
        QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
    else
        QVERIFY(!w.model()->document()->fileURL()); // converted text stays in the current document
    // This counts attempts, not successes: bad.docx expects 1 as well, although its conversion
    // yields nothing.
    QCOMPARE(w.converted.size(), name.endsWith(u"docx") || name.endsWith(u"xlsx") ? 1 : 0);
    QCOMPARE(w.content()->opener()->plainTextHintVisible(), hint);
    if (hint) { // hidden again 5 s after the last text file
        // Without a name, findChild returns the first QTimer it meets below the opener, so a
        // second timer there would make this lookup ambiguous. The timer's state is checked
        // instead of waiting for it to fire.
        auto* hide = w.content()->opener()->findChild<QTimer*>();
        QVERIFY(hide && hide->isActive() && hide->isSingleShot());
        QCOMPARE(hide->interval(), DocumentOpener::plainTextHintMilliseconds);
        // The line above would still hold if the constant changed, so its value is pinned here
        // too.
        QCOMPARE(DocumentOpener::plainTextHintMilliseconds, 5000);
    }
    // isVisibleTo tells whether the label would show if the content view were shown, so the check
    // does not depend on the window being on screen.
    QCOMPARE(w.content()->statusStrip()->plainTextHint()->isVisibleTo(w.content()), hint);
}

// Covers a document without a file. Blank text is replaced without a question, other text only
// after the first button; the second button leaves it as it was.
void TestWindowOpening::convertedTextAsksBeforeReplacing()
{
    const QString docx = path(u"replace.docx"_qs);
    QVERIFY(write(docx, "PK"));
    Window w;
    w.model()->updateContent(u"  \n\t"_qs);
    w.content()->performOpen(docx); // white space only: replaced at once
    QCOMPARE(w.text(), u"# Converted\n"_qs);
    QVERIFY(w.asker.questions.isEmpty());

    w.model()->updateContent(u"mine"_qs);
    w.asker.answers = {Asker::secondButton};
    w.content()->performOpen(docx);
    // One question in total also proves that the open over white space asked nothing.
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.asker.questions.last().messageText, L10n::f(u"views.contentview.replace_editor_content"_qs));
    QVERIFY(w.asker.questions.last().informativeText.contains(IsolatedText::name(u"replace.docx"_qs)));
    QCOMPARE(w.text(), u"mine"_qs);
    w.asker.answers = {Asker::firstButton};
    w.content()->performOpen(docx);
    QCOMPARE(w.text(), u"# Converted\n"_qs);
    // Converted text exists nowhere on disk yet, so it has to count as an unsaved change.
    QVERIFY(w.model()->document()->isModified());
}

void TestWindowOpening::convertedTextNeverTakesAFilesPlace_data()
{
    QTest::addColumn<QString>("imported");
    QTest::addColumn<QByteArray>("bytes"); // of the file shown when the import comes
    QTest::newRow("DOCX over a file with text") << u"over.docx"_qs << QByteArray("{\"keep\": true}");
    // An empty untitled document is replaced at once. This row shows that an empty document with a
    // file is not treated that way.
    QTest::newRow("XLSX over an empty file") << u"over.xlsx"_qs << QByteArray();
}

void TestWindowOpening::convertedTextNeverTakesAFilesPlace()
{
    QFETCH(QString, imported);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString json = dir.filePath(u"settings.json"_qs);
    const QString source = dir.filePath(imported);
    QVERIFY(write(json, bytes) && write(source, "PK"));
    Window w;
    w.model()->loadDocument(json);
    // The shared pointer keeps the first document alive and reachable after the window has moved
    // on to the new one, so its text can still be checked below.
    const std::shared_ptr<MarkdownDocument> shown = w.model()->document();
    QCOMPARE(shown->fileURL(), std::optional(json));
    w.asker.answers = {Asker::firstButton}; // a question to replace would be agreed to
    w.content()->performOpen(source);
    QVERIFY(w.asker.questions.isEmpty());
    // The converted text is a new untitled document; the file's document keeps its text.
    QCOMPARE(w.text(), u"# Converted\n"_qs);
    QVERIFY(!w.model()->document()->fileURL());
    QVERIFY(w.model()->document()->isModified());
    QCOMPARE(shown->content(), QString::fromUtf8(bytes));
    QVERIFY(!shown->isModified());
    // Saving it asks for a name and leaves the file alone.
    w.content()->saveDocument();
    // One proposed name means the save went through the panel and did not write to settings.json.
    QCOMPARE(w.picker.proposedNames.size(), 1);
    QCOMPARE(readAll(json), bytes);
}

void TestWindowOpening::unreadableOfficeFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray noise(4096, '\0');
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated. Both
    // noise rows share them and differ only in the extension.
    QRandomGenerator random(74);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("random bytes named .xlsx") << u"numbers.xlsx"_qs << noise;
    QTest::newRow("random bytes named .docx") << u"letter.docx"_qs << noise;
    // The first four bytes are the signature of a ZIP entry, the container of both office formats,
    // so a check of the signature alone would let this file through.
    QTest::newRow("cut-off archive named .xlsx") << u"cut.xlsx"_qs << QByteArray("PK\x03\x04 not a package");
    QTest::newRow("text named .xlsx") << u"notes.xlsx"_qs << QByteArray("just some text\n");
}

void TestWindowOpening::unreadableOfficeFilesAreRefused()
{
    // Through the conversion library itself, as the program opens them: a file it cannot
    // read is refused with its format's message, and the workspace stays as it was.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString shownFile = dir.filePath(u"shown.md"_qs);
    const QString office = dir.filePath(name);
    QVERIFY(write(shownFile, "# Shown") && write(office, bytes));
    Window w;
    // Replaces the fixture's conversion for this window only, and has to happen before the file is
    // opened.
    w.content()->services().convertToMarkdown = &OfficeImport::convert;
    w.model()->loadDocument(shownFile);
    const std::shared_ptr<MarkdownDocument> shown = w.model()->document();
    const QList<WorkspaceTab> tabs = w.model()->openTabs();
    w.picker.paths = {office};
    w.content()->openDocumentFromDialog();
    const FileOpenResult kind = name.endsWith(u".xlsx") ? FileOpenResult::xlsx : FileOpenResult::docx;
    QCOMPARE(w.asker.errors, QStringList{OfficeImport::failureMessage(kind)});
    QCOMPARE(w.model()->openTabs().size(), tabs.size());
    // Compares the pointers: the very same document must still be current, not another one with
    // equal text.
    QCOMPARE(w.model()->document(), shown);
    QCOMPARE(w.text(), u"# Shown"_qs);
    QVERIFY(!shown->isModified());
}

void TestWindowOpening::binaryFileGoesToItsApplication()
{
    const QString bin = path(u"image.dat"_qs);
    // The length is given because the zero bytes would otherwise end the string early: 8 bytes of
    // signature, 4 of chunk length and 4 of chunk name make 16.
    QVERIFY(write(bin, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    Window w;
    const qsizetype tabs = w.model()->openTabs().size();
    // The second button declines, so nothing is opened; the first button hands the file to its
    // application. Neither choice may add a tab.
    w.asker.answers = {Asker::secondButton};
    w.content()->performOpen(bin);
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.asker.questions.first().messageText, L10n::f(u"views.contentview.binary_file_title"_qs));
    QVERIFY(w.openedExternally.isEmpty());
    w.asker.answers = {Asker::firstButton};
    w.content()->performOpen(bin);
    QCOMPARE(w.openedExternally, QStringList{bin});
    QCOMPARE(w.model()->openTabs().size(), tabs);
}

void TestWindowOpening::systemFilesOpenOnceWithinASecond()
{
    // The shared rule: the same file is refused for 1.0 s after it was taken.
    qint64 now = 0;
    // The dispatcher reads the time through this lambda, which holds now by reference, so
    // assigning now moves its clock without any waiting.
    OpenFileDispatcher dispatcher([&now] { return now; });
    // Time in milliseconds, and whether the file is taken. 200 and 800 lie within 1000 of the
    // delivery taken at 0. 1500 is taken because refusals do not restart the period: counted from
    // 800, only 700 would have passed.
    const QList<std::pair<qint64, bool>> deliveries{{0, true}, {200, false}, {800, false}, {1500, true}};
    for (const auto& [at, taken] : deliveries) {
        now = at;
        QCOMPARE(dispatcher.shouldHandle(u"/x/a.md"_qs), taken);
    }
    // Only 100 ms after a.md was taken, another path is still accepted, so the period applies to
    // each file separately.
    now = 1600;
    QVERIFY(dispatcher.shouldHandle(u"/x/b.md"_qs));

    // Posted without a target, three times in a row: one window opens it once.
    const QString file = path(u"system.md"_qs);
    QVERIFY(write(file, "from the desktop"));
    Window w;
    const qsizetype tabs = w.model()->openTabs().size();
    for (int i = 0; i < 3; ++i)
        CommandBus::shared().post(CommandNames::openFileFromOS, nullptr,
                                  {{CommandNames::urlKey, QUrl::fromLocalFile(file)}});
    int showing = 0;
    // Adds 1 for each tab that shows the file. An untitled tab has an empty optional, which never
    // equals a path.
    for (const WorkspaceTab& tab : w.model()->openTabs())
        showing += tab.document()->fileURL() == std::optional(file);
    QCOMPARE(showing, 1);
    QCOMPARE(w.model()->openTabs().size(), tabs); // into the empty untitled tab
}

void TestWindowOpening::dropsPreferFilesAndRefuseUnknownText()
{
    const QString file = path(u"dropped.md"_qs);
    QVERIFY(write(file, "dropped"));
    Window w;
    // Plays a drag as Qt delivers it: the drop is sent only if the enter event was accepted. The
    // result is true only when both were.
    const auto drop = [&](QMimeData* data) {
        const QPoint at(5, w.content()->height() - 5);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.content(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.content(), &dropped);
        return dropped.isAccepted();
    };
    QMimeData text;
    text.setText(u"some-note-id"_qs);
    QVERIFY(!drop(&text)); // no vault note has that id
    // Carries the same text that was just refused along with a file URL, so acceptance shows that
    // the URL is preferred.
    QMimeData fileManager;
    fileManager.setUrls({QUrl::fromLocalFile(file)});
    fileManager.setText(u"some-note-id"_qs);
    QVERIFY(drop(&fileManager));
    QTRY_COMPARE(w.text(), u"dropped"_qs);
    QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
}

void TestWindowOpening::dropModes_data()
{
    QTest::addColumn<DropFileMode>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("newTabs");
    QTest::newRow("open") << DropFileMode::open << QByteArray("file") << u"file"_qs << 1;
    QTest::newRow("new tab") << DropFileMode::openInNewTab << QByteArray("file") << u"file"_qs << 1;
    // The caret at row 2, column 2 stands between b and c, as both count from 1. The emoji before
    // it takes two UTF-16 units, so the insertion offset is 2 + 1 + 1 + 1 = 5; counting it as one
    // unit would put the text in the wrong place.
    QTest::newRow("insert at the caret") << DropFileMode::insertContent << QByteArray("file") << u"😀a\nbfilec\nd"_qs
                                         << 0;
    // The mark says how the file is encoded; it is not text of the note it goes into.
    QTest::newRow("insert a file with a byte order mark")
        << DropFileMode::insertContent << QByteArray("\xef\xbb\xbf# file") << u"😀a\nb# filec\nd"_qs << 0;
    // 0xFF never occurs in UTF-8. The %1 stands for the file's URL, which dropModes fills in
    // because the temporary folder is known only at run time.
    QTest::newRow("insert a link for bytes that are not UTF-8")
        << DropFileMode::insertContent << QByteArray("\xff\xfe") << u"😀a\nb[drop-mode.md](%1)c\nd"_qs << 0;
}

void TestWindowOpening::dropModes()
{
    QFETCH(DropFileMode, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, content);
    QFETCH(int, newTabs);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"drop-mode.md"_qs);
    QVERIFY(write(file, bytes));
    // The setting is shared by the whole process, not held by the window, so it is set for each
    // row before the drop is posted.
    AppSettings::shared().setDropFileMode(mode);
    Window w;
    w.model()->updateContent(u"😀a\nbc\nd"_qs);
    w.model()->document()->updateCursorPosition(2, 2);
    const qsizetype tabs = w.model()->openTabs().size();
    // The editor posts a dropped file with its window and column.
    QVariantMap info = targeting(w.id());
    info.insert(CommandNames::urlKey, QUrl::fromLocalFile(file));
    CommandBus::shared().post(CommandNames::dropFileInEditorWindow, nullptr, info);
    content.replace(u"%1"_qs, QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QCOMPARE(w.text(), content);
    // The window already holds text, so an opened file needs a tab of its own, unlike the system
    // file above, which goes into an empty untitled tab.
    QCOMPARE(w.model()->openTabs().size(), tabs + newTabs);
    if (mode == DropFileMode::insertContent)
        QVERIFY(w.model()->document()->isModified());
}

void TestWindowOpening::dropsAreOnlyEverCopies_data()
{
    QTest::addColumn<bool>("onEditor"); // else onto the window around it
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<bool>("taken");
    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("window, copy or move") << false << copyOrMove << true;
    QTest::newRow("window, move only") << false << Qt::DropActions(Qt::MoveAction) << false;
    QTest::newRow("editor, copy or move") << true << copyOrMove << true;
    QTest::newRow("editor, move only") << true << Qt::DropActions(Qt::MoveAction) << false;
}

void TestWindowOpening::dropsAreOnlyEverCopies()
{
    QFETCH(bool, onEditor);
    QFETCH(Qt::DropActions, offered);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"moved.md"_qs);
    QVERIFY(write(file, "dragged"));
    Window w;
    // A scroll area receives its drag events on the viewport, so the editor case has to send them
    // there.
    QWidget* target = onEditor ? w.content()->editor()->textView()->viewport() : w.content();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // Shift asks for a move, as a file manager's drag with Shift held does.
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    if (enter.isAccepted())
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
    // Sent even when the enter event was refused, so the drop handler has to turn down a move by
    // itself.
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (drop.isAccepted())
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    if (taken) {
        QTRY_COMPARE(w.text(), u"dragged"_qs);
    } else {
        // Opening may finish after the event returns. That nothing arrives cannot be polled for,
        // so a late open gets 50 ms to show itself.
        QTest::qWait(50);
        QVERIFY(w.text().isEmpty());
    }
}

QUILLMERE_TEST_MAIN(TestWindowOpening)
} // namespace tst_windowopening
#include "tst_windowopening.moc"
