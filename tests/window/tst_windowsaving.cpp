#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowsaving {

using namespace windowfilesfixture;

// Saving: atomic writes and names for untitled notes, changes made outside the window,
// save as, and save as template.
class TestWindowSaving : public WindowFilesTest {
    Q_OBJECT
private slots:
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }

    void saveIsAtomicAndUntitledAsksForAName();
    void externalChangeAnswers_data();
    void externalChangeAnswers();
    void saveAsOntoItsOwnChangedFileAsks();
    void saveAsWritesTheDocumentItsPanelWasFor();
    void saveAsForADocumentClosedMeanwhileSaysSo();
    void externalChangeReturnKeepsBothVersions();
    void saveAsTemplateWritesAndOpensIt();
    void saveAsTemplateKeepsTheNotesFrontMatter_data();
    void saveAsTemplateKeepsTheNotesFrontMatter();
};

// --- Saving -------------------------------------------------------------------------------------

void TestWindowSaving::saveIsAtomicAndUntitledAsksForAName()
{
    const QString target = path(u"My.md"_qs);
    Window w;
    w.model()->updateContent(u"# 1. My Report\nbody"_qs);
    w.picker.paths = {std::nullopt};
    w.content()->saveDocument();
    QCOMPARE(w.picker.proposedNames, QStringList{u"My"_qs});
    QVERIFY(w.model()->document()->isModified());
    w.picker.paths = {target};
    CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(w.id()));
    QCOMPARE(readAll(target), QByteArray("# 1. My Report\nbody"));
    QCOMPARE(w.model()->document()->fileURL(), std::optional(target));

    // A save replaces the file whole: a new file takes the name (a reader never sees
    // half a text), and a link to the old one keeps the old text.
    struct stat before { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
    const QString hardLink = path(u"My-link.md"_qs);
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(hardLink).constData()), 0);
    w.model()->updateContent(u"second"_qs);
    w.content()->saveDocument();
    struct stat after { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(readAll(target), QByteArray("second"));
    QCOMPARE(readAll(hardLink), QByteArray("# 1. My Report\nbody"));
    QVERIFY(w.asker.questions.isEmpty());

    // A saved document proposes its own name, and a second Save As while the panel is
    // up does nothing.
    w.picker.paths = {std::nullopt};
    w.content()->saveDocumentAs();
    QCOMPARE(w.picker.proposedNames.last(), QFileInfo(target).fileName());
    QCOMPARE(w.picker.saveFolders.last(), QFileInfo(target).absolutePath()); // in the document's folder
    const qsizetype panels = w.picker.proposedNames.size();
    w.content()->fileState().isSavePanelOpen = true;
    w.content()->saveDocumentAs();
    QCOMPARE(w.picker.proposedNames.size(), panels);
    w.content()->fileState().isSavePanelOpen = false;
}

void TestWindowSaving::externalChangeAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("modified");
    // Whether the disk work runs on a pool thread, as it does for a long note.
    QTest::addColumn<bool>("background");
    for (const bool background : {false, true}) {
        const char* suffix = background ? ", off the main thread" : "";
        QTest::addRow("load from disk%s", suffix)
            << Asker::firstButton << QByteArray("theirs") << u"theirs"_qs << false << background;
        QTest::addRow("cancel%s", suffix) << Asker::secondButton << QByteArray("theirs") << u"mine"_qs << true
                                          << background;
        QTest::addRow("overwrite%s", suffix)
            << Asker::thirdButton << QByteArray("mine") << u"mine"_qs << false << background;
    }
}

void TestWindowSaving::externalChangeAnswers()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, content);
    QFETCH(bool, modified);
    QFETCH(bool, background);
    const QString file = path(u"ext-%1.md"_qs.arg(answer));
    QVERIFY(write(file, "original"));
    Window w;
    if (background)
        w.model()->documentSession().setBackgroundSaveLength(0);
    w.model()->loadDocument(file);
    w.model()->updateContent(u"mine"_qs);
    QVERIFY(write(file, "theirs"));
    w.asker.answers = {answer};
    w.content()->saveDocument();
    if (background) {
        // The window goes on while the file is compared; the question comes after.
        QVERIFY(w.model()->isSaving());
        QCOMPARE(w.asker.questions.size(), 0);
        QVERIFY(w.model()->document()->isModified());
        w.model()->finishPendingSaves();
    }
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.asker.questions.first().messageText, L10n::f(u"window.external_change_title"_qs));
    QCOMPARE(w.asker.questions.first().buttons,
             (QStringList{L10n::f(u"window.external_change_load"_qs), L10n::f(u"general.cancel"_qs),
                          L10n::f(u"window.external_change_overwrite"_qs)}));
    QCOMPARE(readAll(file), onDisk);
    QCOMPARE(w.text(), content);
    QCOMPARE(w.model()->document()->isModified(), modified);
    QVERIFY(!w.model()->externalChangeConflict());
    if (answer == Asker::secondButton) {
        // The disk copy still differs: a later Save asks again.
        w.content()->saveDocument();
        w.model()->finishPendingSaves();
        QCOMPARE(w.asker.questions.size(), 2);
    }
}

void TestWindowSaving::saveAsOntoItsOwnChangedFileAsks()
{
    const QString file = path(u"own.md"_qs);
    QVERIFY(write(file, "original"));
    Window w;
    w.model()->loadDocument(file);
    w.model()->updateContent(u"mine"_qs);
    QVERIFY(write(file, "theirs"));
    w.picker.paths = {file};
    w.asker.answers = {Asker::thirdButton};
    w.content()->saveDocumentAs();
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(readAll(file), QByteArray("mine"));
    QVERIFY(!w.model()->document()->isModified());
}

void TestWindowSaving::saveAsWritesTheDocumentItsPanelWasFor()
{
    const QString mine = path(u"panel-mine.md"_qs), other = path(u"panel-other.md"_qs);
    const QString target = path(u"panel-target.md"_qs);
    QVERIFY(write(mine, "mine") && write(other, "other"));
    Window w;
    w.openModified(mine, u"mine edited"_qs);
    const std::shared_ptr<MarkdownDocument> asked = w.model()->document();
    // While the panel is up another document becomes current, as a hand-over did.
    InterruptedPicker picker;
    picker.meanwhile = [&] { w.openModified(other, u"other edited"_qs); };
    picker.paths = {target};
    w.content()->setFilePicker(&picker);
    w.content()->saveDocumentAs();
    QCOMPARE(readAll(target), QByteArray("mine edited"));
    QCOMPARE(asked->fileURL(), std::optional(target));
    QVERIFY(!asked->isModified());
    // The other document is neither written nor moved to the chosen file, and stays shown.
    QCOMPARE(readAll(other), QByteArray("other"));
    QCOMPARE(w.model()->document()->fileURL(), std::optional(other));
    QVERIFY(w.model()->document()->isModified());
    QCOMPARE(w.text(), u"other edited"_qs);
    w.content()->setFilePicker(&w.picker);
}

// The document closes while its Save As panel is up (a script closed its tab): nothing
// is written, and the window says why.
void TestWindowSaving::saveAsForADocumentClosedMeanwhileSaysSo()
{
    const QString mine = path(u"closed-mine.md"_qs), target = path(u"closed-target.md"_qs);
    QVERIFY(write(mine, "mine"));
    Window w;
    w.openModified(mine, u"mine edited"_qs);
    InterruptedPicker picker;
    picker.meanwhile = [&] {
        for (const WorkspaceTab& tab : w.model()->openTabs())
            if (tab.document() == w.model()->document())
                w.model()->closeTab(tab, true);
    };
    picker.paths = {target};
    w.content()->setFilePicker(&picker);
    w.content()->saveDocumentAs();
    QVERIFY(!QFile::exists(target));
    QCOMPARE(readAll(mine), QByteArray("mine"));
    QCOMPARE(w.asker.errors,
             QStringList{L10n::f(u"window.save_as_document_closed"_qs, {IsolatedText::name(u"closed-target.md"_qs)})});
    w.content()->setFilePicker(&w.picker);
}

void TestWindowSaving::externalChangeReturnKeepsBothVersions()
{
    const QString file = path(u"return.md"_qs);
    QVERIFY(write(file, "disk"));
    Window w;
    w.model()->loadDocument(file);
    w.model()->updateContent(u"mine"_qs);
    QVERIFY(write(file, "changed elsewhere"));
    // The real alert, answered with Return.
    MessageBoxAsker boxes(w.window);
    w.content()->setAsker(&boxes);
    QString asked;
    QTimer press;
    press.setInterval(10);
    connect(&press, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    press.start();
    w.content()->saveDocument();
    press.stop();
    w.content()->setAsker(&w.asker);
    QCOMPARE(asked, IsolatedText::sentence(L10n::f(u"window.external_change_title"_qs)));
    // Return is Cancel: neither version is lost.
    QCOMPARE(readAll(file), QByteArray("changed elsewhere"));
    QCOMPARE(w.text(), u"mine"_qs);
    QVERIFY(w.model()->document()->isModified());
    QVERIFY(!w.model()->externalChangeConflict());
}

void TestWindowSaving::saveAsTemplateWritesAndOpensIt()
{
    const QString file = path(u"Plan_TMPLT.md"_qs);
    Window w;
    w.model()->updateTitle(u"Plan"_qs);
    w.model()->updateContent(u"\n# Plan\n\nSteps\n"_qs);
    w.content()->services().now = [] { return QDateTime(QDate(2025, 1, 31), QTime(8, 15), Qt::UTC); };
    w.picker.paths = {std::nullopt};
    CommandBus::shared().post(CommandNames::saveAsTemplate, nullptr, targeting(w.id()));
    QCOMPARE(w.picker.proposedNames, QStringList{u"Plan_TMPLT.md"_qs});
    QVERIFY(!QFile::exists(file));
    w.picker.paths = {file};
    w.content()->saveDocumentAsTemplate();
    const QString written = QString::fromUtf8(readAll(file));
    QVERIFY2(written.startsWith(u"---\ntype: template\ntitle: Plan\n"_qs), qPrintable(written));
    QVERIFY(written.contains(u"\ndate: 2025-01-31T08:15:00Z\n"_qs));
    QVERIFY(written.endsWith(u"---\n\n# Plan\n\nSteps"_qs));
    QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
    QCOMPARE(w.text(), written);

    // A failed write says so and opens nothing.
    w.picker.paths = {path(u"missing-folder/x.md"_qs)};
    w.content()->saveDocumentAsTemplate();
    QCOMPARE(w.asker.errors.size(), 1);
    QVERIFY(w.asker.errors.first().startsWith(u"Could not save template: "_qs));
    QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
}

void TestWindowSaving::saveAsTemplateKeepsTheNotesFrontMatter_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("ownLines"); // the note's block lines, as written
    QTest::addColumn<QString>("body"); // what follows the block and its empty line
    QTest::newRow("keys, a list, a comment")
        << u"---\ntitle: Weekly: notes\ntags: [work, team]\nauthor: Ana\n# kept as written\nattendees:\n  - Ana\n  - Bo\n---\n\n\n# Agenda\n\n- one\n"_qs
        << QStringList{u"title: Weekly: notes"_qs, u"tags: [work, team]"_qs, u"author: Ana"_qs, u"# kept as written"_qs,
                       u"attendees:"_qs, u"  - Ana"_qs, u"  - Bo"_qs}
        << u"# Agenda\n\n- one"_qs;
    QTest::newRow("keys in other letter case, Windows line breaks")
        << u"---\r\nTitle: Plan\r\nCategory: Work\r\nstatus: draft\r\n---\r\nBody 😀\r\n"_qs
        << QStringList{u"Title: Plan"_qs, u"Category: Work"_qs, u"status: draft"_qs} << u"Body 😀"_qs;
    QTest::newRow("its own type and nested map")
        << u"---\ntype: meeting\nplace:\n  room: 4\n  floor: 2\n---\nText"_qs
        << QStringList{u"type: meeting"_qs, u"place:"_qs, u"  room: 4"_qs, u"  floor: 2"_qs} << u"Text"_qs;
    QTest::newRow("an empty block, no body") << u"---\n---\n"_qs << QStringList{} << QString();
}

// Save as Template of a note that has a front matter writes one block: the note's own
// lines as they stand, each generated key the note lacks (in any letter case) added,
// then an empty line and the note's text. Read back from the file as written.
void TestWindowSaving::saveAsTemplateKeepsTheNotesFrontMatter()
{
    QFETCH(QString, note);
    QFETCH(QStringList, ownLines);
    QFETCH(QString, body);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"Plan_TMPLT.md"_qs);
    Window w;
    w.model()->updateTitle(u"Plan"_qs);
    w.model()->updateContent(note);
    w.content()->services().now = [] { return QDateTime(QDate(2025, 1, 31), QTime(8, 15), Qt::UTC); };
    w.picker.paths = {file};
    w.content()->saveDocumentAsTemplate();
    QCOMPARE(w.asker.errors, QStringList());
    const QString written = QString::fromUtf8(readAll(file));

    // The fences: the first line, one more line, and none after it.
    const QString lineBreak = note.contains(u"\r\n"_qs) ? u"\r\n"_qs : u"\n"_qs;
    const QStringList lines = written.split(lineBreak);
    QCOMPARE(lines.first(), u"---"_qs);
    const qsizetype closing = lines.indexOf(u"---"_qs, 1);
    QVERIFY2(closing > 0, qPrintable(written));
    QCOMPARE(lines.indexOf(u"---"_qs, closing + 1), -1);
    const QStringList block = lines.mid(1, closing - 1);
    QCOMPARE(lines.value(closing + 1), QString());
    QCOMPARE(lines.mid(closing + 2).join(lineBreak), body);

    // The note's own lines, in their order and as written.
    QStringList own;
    for (const QString& line : block)
        if (ownLines.contains(line))
            own << line;
    QCOMPARE(own, ownLines);
    // Every key once, in any letter case: the note's, then the generated it lacks.
    QStringList keys;
    static const QRegularExpression keyLine(u"^([A-Za-z_]+):"_qs);
    for (const QString& line : block)
        if (const QRegularExpressionMatch m = keyLine.match(line); m.hasMatch())
            keys << m.captured(1).toLower();
    QStringList once = keys;
    once.removeDuplicates();
    QCOMPARE(keys, once);
    for (const QString& key : {u"type"_qs, u"title"_qs, u"description"_qs, u"author"_qs, u"date"_qs, u"version"_qs,
                               u"rights"_qs, u"license"_qs, u"language"_qs, u"unit"_qs, u"category"_qs,
                               u"recommended_theme"_qs, u"ai_hint_style"_qs})
        QVERIFY2(keys.contains(key), qPrintable(key));
    // What the note did not say is the generated value; what it said stays its own.
    QVERIFY(block.contains(u"date: 2025-01-31T08:15:00Z"_qs));
    QVERIFY(block.contains(u"version: 1.0.0"_qs));
    QCOMPARE(block.contains(u"type: template"_qs), !ownLines.contains(u"type: meeting"_qs));
    const bool ownTitle = std::any_of(ownLines.cbegin(), ownLines.cend(),
                                      [](const QString& line) { return line.toLower().startsWith(u"title:"_qs); });
    QCOMPARE(block.contains(u"title: Plan"_qs), !ownTitle);
    // The written file opens as the template it is.
    QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
    QVERIFY(w.model()->document()->isTemplateDefinition());
}

QUILLMERE_TEST_MAIN(TestWindowSaving)
} // namespace tst_windowsaving
#include "tst_windowsaving.moc"
