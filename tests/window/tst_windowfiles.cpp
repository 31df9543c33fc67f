#include <QTest>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "conversion/exportsource.h"
#include "conversion/officeimport.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/isolatedtext.h"
#include "interfacelanguage.h"
#include "panels/inspectorstyle.h"
#include "panels/vaultsidebarview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "visualorder.h"
#include "window/contentview.h"
#include "window/documentexporter.h"
#include "window/documentopener.h"
#include "window/editorstatusstrip.h"
#include "window/jumptolinesheet.h"
#include "window/linkslistsheet.h"
#include "window/mainwindow.h"
#include "window/messageboxasker.h"
#include "window/openfiledispatcher.h"
#include "window/statusindicator.h"
#include "window/vaultsidebarwiring.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include "windowfixture.h"

namespace tst_windowfiles {

namespace {

// Answers like ScriptedAsker, and while its first question is up runs `meanwhile`, as
// a file handed over from the desktop would.
class InterruptedAsker : public ScriptedAsker {
public:
    std::function<void()> meanwhile;
    Answer ask(const Question& question) override
    {
        if (meanwhile)
            std::exchange(meanwhile, {})();
        return ScriptedAsker::ask(question);
    }
};

// A save panel during which `meanwhile` runs before it gives its path.
class InterruptedPicker : public ScriptedPicker {
public:
    std::function<void()> meanwhile;
    std::optional<QString> saveFilePath(const QString& suggestedName, const QStringList& filters,
                                        const QString& folder) override
    {
        if (meanwhile)
            std::exchange(meanwhile, {})();
        return ScriptedPicker::saveFilePath(suggestedName, filters, folder);
    }
};

// How the note that goes to the trash came by its unsaved edits: typed into it, typed
// while its file was still read (the keys go to the note shown), typed while its text
// still came into the editor (the keys wait for it), or typed into a note too long for
// the files the process may write, so that a save of it fails; or it has none and is
// still read as it goes (and keys are typed while the move waits for it); or it is not
// open while another note's file is read.
enum class TrashedEdit {
    typed,
    typedWhileRead,
    typedWhileComingIn,
    saveFails,
    noneWhileRead,
    typedWhileTheMoveWaits,
    notOpenWhileOtherRead
};

} // namespace

// The window root's file work under injected answers: the unsaved-changes questions,
// opening by kind, drops, saving, and the links list and jump to line.
class TestWindowFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabQuestion_data();
    void tabQuestion();
    void closingAsksForEachModifiedTabAndSavesThem();
    void closingWaitsForARunningSave();
    void windowStaysOpenWhenASaveFails_data();
    void windowStaysOpenWhenASaveFails();
    void closeWindowCommandStopsAtCancel();
    void closeTabAsksForTheActiveTab();
    void questionsReadInTheInterfacesDirection_data();
    void questionsReadInTheInterfacesDirection();
    void failedOpenReadsInTheInterfacesDirection_data();
    void failedOpenReadsInTheInterfacesDirection();
    void windowQuestionsNameTheirOwnDocument_data();
    void windowQuestionsNameTheirOwnDocument();
    void trashAsksAboutUnsavedEdits_data();
    void trashAsksAboutUnsavedEdits();
    void trashFindsTabsByTheirFile_data();
    void trashFindsTabsByTheirFile();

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
    void exportPanelFolder();
    void filePanelsOpenWhereTheNoteIs_data();
    void filePanelsOpenWhereTheNoteIs();
    void longestNamesAreWritten_data();
    void longestNamesAreWritten();

    void linksListSelectsTheLink_data();
    void linksListSelectsTheLink();
    void linksListFollowsTheText();
    void linksListRowsShowTheTargetWhenItDiffers_data();
    void linksListRowsShowTheTargetWhenItDiffers();
    void jumpToLineMovesTheCaret();

private:
    // A folder of each test's own, removed after it: the folders a file panel remembers
    // from one test are gone in the next, and a folder that is gone is passed over.
    std::optional<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestWindowFiles::initTestCase()
{
    TestEnvironment::isolate();
}

void TestWindowFiles::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    AppSettings::shared().setDropFileMode(DropFileMode::open);
}

void TestWindowFiles::cleanup()
{
    m_dir.reset();
}

// --- Unsaved-changes questions ------------------------------------------------------------

void TestWindowFiles::tabQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mayClose");
    QTest::addColumn<bool>("modifiedAfter");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("save") << Asker::firstButton << true << false << QByteArray("edited");
    QTest::newRow("cancel") << Asker::secondButton << false << true << QByteArray("original");
    QTest::newRow("discard") << Asker::thirdButton << true << false << QByteArray("original");
    QTest::newRow("closed without a button") << 0 << false << true << QByteArray("original");
}

void TestWindowFiles::tabQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, mayClose);
    QFETCH(bool, modifiedAfter);
    QFETCH(QByteArray, onDisk);
    const QString file = path(u"tab-%1.md"_qs.arg(QTest::currentDataTag()));
    QVERIFY(write(file, "original"));
    Window w;
    w.openModified(file, u"edited"_qs);
    const WorkspaceTab edited = *w.model()->activeTab();
    w.model()->createNewDocument(); // another tab in front
    w.asker.answers = {answer};
    QCOMPARE(w.content()->confirmCloseIfDirty(edited), mayClose);
    // The tab was shown for the question, which names its document.
    QCOMPARE(w.model()->activeTabID(), std::optional(edited.id()));
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.asker.questions.first().informativeText,
             L10n::f(u"window.unsaved_close_message"_qs, {IsolatedText::name(QFileInfo(file).completeBaseName())}));
    QCOMPARE(w.asker.questions.first().buttons.size(), 3);
    QCOMPARE(edited.document()->isModified(), modifiedAfter);
    QCOMPARE(readAll(file), onDisk);
    // An unmodified tab is closed without a question.
    QVERIFY(w.content()->confirmCloseIfDirty(w.model()->openTabs().first()));
    QCOMPARE(w.asker.questions.size(), 1);
}

void TestWindowFiles::closingAsksForEachModifiedTabAndSavesThem()
{
    const QString a = path(u"close-a.md"_qs), b = path(u"close-b.md"_qs);
    QVERIFY(write(a, "a") && write(b, "b"));
    Window w;
    w.openModified(a, u"a edited"_qs);
    w.openModified(b, u"b edited"_qs);
    w.asker.answers = {Asker::firstButton, Asker::firstButton};
    QPointer<MainWindow> window = w.window;
    window->close(); // the frame's close button
    QCOMPARE(w.asker.questions.size(), 2);
    QVERIFY(w.asker.questions[0].informativeText.contains(u"close-a"_qs));
    QVERIFY(w.asker.questions[1].informativeText.contains(u"close-b"_qs));
    QCOMPARE(readAll(a), QByteArray("a edited"));
    QCOMPARE(readAll(b), QByteArray("b edited"));
    QTRY_VERIFY(!window);
}

void TestWindowFiles::closingWaitsForARunningSave()
{
    const QString a = path(u"close-running.md"_qs);
    QVERIFY(write(a, "a"));
    Window w;
    w.model()->documentSession().setBackgroundSaveLength(0);
    w.openModified(a, u"a edited"_qs);
    w.content()->saveDocument();
    QVERIFY(w.model()->isSaving());
    QPointer<MainWindow> window = w.window;
    window->close();
    // The save ended before the window looked for unsaved edits: nothing to ask.
    QCOMPARE(w.asker.questions.size(), 0);
    QCOMPARE(readAll(a), QByteArray("a edited"));
    QTRY_VERIFY(!window);
}

void TestWindowFiles::windowStaysOpenWhenASaveFails_data()
{
    QTest::addColumn<bool>("untitled"); // else: the file's place became a folder
    QTest::newRow("save panel cancelled") << true;
    QTest::newRow("write fails") << false;
}

void TestWindowFiles::windowStaysOpenWhenASaveFails()
{
    QFETCH(bool, untitled);
    const QString a = path(u"fail-a-%1.md"_qs.arg(untitled));
    const QString folder = path(u"fail-%1"_qs.arg(untitled));
    const QString b = folder + u"/b.md"_qs;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write(a, "a") && write(b, "b"));
    Window w;
    w.openModified(a, u"a edited"_qs);
    if (untitled) {
        w.model()->createNewDocument();
        w.model()->updateContent(u"never saved"_qs);
    } else {
        w.openModified(b, u"b edited"_qs);
        // The file's folder is gone: the save cannot write.
        QVERIFY(QDir(folder).removeRecursively());
    }
    w.asker.answers = {Asker::firstButton, Asker::firstButton};
    w.window->close();
    QVERIFY(w.window);
    QVERIFY(w.window->isVisible());
    QCOMPARE(w.asker.questions.size(), 2);
    QCOMPARE(readAll(a), QByteArray("a edited"));
    QCOMPARE(w.asker.errors.size(), untitled ? 0 : 1);
    QVERIFY(w.model()->document()->isModified());
}

void TestWindowFiles::closeWindowCommandStopsAtCancel()
{
    const QString a = path(u"cmd-a.md"_qs), b = path(u"cmd-b.md"_qs), c = path(u"cmd-c.md"_qs);
    QVERIFY(write(a, "a") && write(b, "b") && write(c, "c"));
    Window w;
    w.openModified(a, u"a2"_qs);
    w.openModified(b, u"b2"_qs);
    w.openModified(c, u"c2"_qs);
    w.asker.answers = {Asker::thirdButton, Asker::secondButton};
    CommandBus::shared().post(CommandNames::closeKeyWindow, w.window, targeting(w.id()));
    QCOMPARE(w.asker.questions.size(), 2);
    QVERIFY(w.asker.questions[1].informativeText.contains(u"cmd-b"_qs));
    QVERIFY(w.window && w.window->isVisible());
    const QList<WorkspaceTab> tabs = w.model()->openTabs();
    QVERIFY(!tabs[1].document()->isModified()); // discarded
    QVERIFY(tabs[2].document()->isModified()); // cancelled
    QVERIFY(tabs[3].document()->isModified()); // not asked about
    QCOMPARE(readAll(a), QByteArray("a"));

    // A Close Window for another window is not this window's.
    CommandBus::shared().post(CommandNames::closeKeyWindow, nullptr, targeting(w.id() + 1000));
    QCOMPARE(w.asker.questions.size(), 2);
}

void TestWindowFiles::closeTabAsksForTheActiveTab()
{
    const QString a = path(u"ctrlw-a.md"_qs);
    QVERIFY(write(a, "a"));
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    w.openModified(a, u"a2"_qs);
    const qsizetype tabs = w.model()->openTabs().size();
    w.asker.answers = {Asker::secondButton};
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    QCOMPARE(w.asker.questions.size(), 1);
    QVERIFY(w.asker.questions.first().informativeText.contains(u"ctrlw-a"_qs));
    QCOMPARE(w.model()->openTabs().size(), tabs);
    w.asker.answers = {Asker::thirdButton};
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    QCOMPARE(w.model()->openTabs().size(), tabs - 1);
    QCOMPARE(readAll(a), QByteArray("a"));
    // The untitled tab left is not modified: closing it asks nothing and closes the window.
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    QCOMPARE(w.asker.questions.size(), 2);
    QTRY_VERIFY(!w.window);
}

void TestWindowFiles::questionsReadInTheInterfacesDirection_data()
{
    QTest::addColumn<QString>("name");
    // Parts of the question in the order of its text, and as they must stand from left
    // to right: the sentence left to right, the name's words in their own direction.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("Arabic name with a Latin word")
        << u"استيراد من Notion"_qs
        << QStringList{u"\u201C"_qs, u"استيراد"_qs, u"من"_qs, u"Notion"_qs, u"\u201D"_qs, u"unsaved"_qs}
        << QStringList{u"\u201C"_qs, u"Notion"_qs, u"من"_qs, u"استيراد"_qs, u"\u201D"_qs, u"unsaved"_qs};
    QTest::newRow("Arabic name") << u"العروض ووضع التحرير"_qs
                                 << QStringList{u"\u201C"_qs, u"العروض"_qs, u"التحرير"_qs, u"\u201D"_qs, u"unsaved"_qs}
                                 << QStringList{u"\u201C"_qs, u"التحرير"_qs, u"العروض"_qs, u"\u201D"_qs, u"unsaved"_qs};
    QTest::newRow("Hebrew name") << u"רשימה"_qs << QStringList{u"\u201C"_qs, u"רשימה"_qs, u"\u201D"_qs, u"unsaved"_qs}
                                 << QStringList{u"\u201C"_qs, u"רשימה"_qs, u"\u201D"_qs, u"unsaved"_qs};
    QTest::newRow("Latin name") << u"Plan"_qs << QStringList{u"\u201C"_qs, u"Plan"_qs, u"\u201D"_qs, u"unsaved"_qs}
                                << QStringList{u"\u201C"_qs, u"Plan"_qs, u"\u201D"_qs, u"unsaved"_qs};
}

// The unsaved-changes question about a note named in a right-to-left script: its tab's
// question and the window's (closing it, quitting) name it isolated in its own
// direction, and the alert shows the sentence in the interface's, whatever its first
// strong letter.
void TestWindowFiles::questionsReadInTheInterfacesDirection()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const InterfaceLanguage english(AppLanguage::en);
    const QString file = path(name + u".md"_qs);
    QVERIFY(write(file, "original"));
    Window w;
    w.openModified(file, u"edited"_qs);
    const WorkspaceTab tab = *w.model()->activeTab();
    w.asker.answers = {Asker::secondButton, Asker::secondButton};
    QVERIFY(!w.content()->confirmCloseIfDirty(tab));
    QVERIFY(!w.content()->confirmCloseWindow());
    const QString question = L10n::f(u"window.unsaved_close_message"_qs, {IsolatedText::name(name)});
    QCOMPARE(w.asker.questions.size(), 2);
    for (const Asker::Question& asked : std::as_const(w.asker.questions))
        QCOMPARE(asked.informativeText, question);

    // The real alert, answered with Escape (Cancel).
    MessageBoxAsker boxes(w.window);
    w.content()->setAsker(&boxes);
    QString shown;
    QTimer press;
    press.setInterval(10);
    connect(&press, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            if (const auto* label = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_qs))
                shown = label->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    press.start();
    QVERIFY(!w.content()->confirmCloseIfDirty(tab));
    press.stop();
    w.content()->setAsker(&w.asker);
    QCOMPARE(shown, IsolatedText::sentence(question));
    QCOMPARE(VisualOrder::withoutMarks(shown), L10n::f(u"window.unsaved_close_message"_qs, {name}));
    // Laid out as the label lays it out (its direction from the text), and as told.
    QCOMPARE(VisualOrder::of(shown, parts, Qt::LayoutDirectionAuto), seen);
    QCOMPARE(VisualOrder::of(shown, parts, Qt::LeftToRight), seen);
    QVERIFY(tab.document()->isModified());
}

void TestWindowFiles::failedOpenReadsInTheInterfacesDirection_data()
{
    QTest::addColumn<QString>("name");
    // Parts of the message in the order of its text, and as they must stand from left to
    // right: the sentence left to right, the name's words in their own direction and its
    // extension after them.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("Arabic name with a Latin word")
        << u"استيراد من Notion"_qs
        << QStringList{u"Document"_qs, u"استيراد"_qs, u"من"_qs, u"Notion"_qs, u"md"_qs, u"loaded"_qs}
        << QStringList{u"Document"_qs, u"Notion"_qs, u"من"_qs, u"استيراد"_qs, u"md"_qs, u"loaded"_qs};
    QTest::newRow("Hebrew name with a Latin word")
        << u"גיבוי Notion"_qs << QStringList{u"Document"_qs, u"גיבוי"_qs, u"Notion"_qs, u"md"_qs, u"loaded"_qs}
        << QStringList{u"Document"_qs, u"Notion"_qs, u"גיבוי"_qs, u"md"_qs, u"loaded"_qs};
}

// A file named in a right-to-left script that cannot be read: the window's alert names
// it isolated in its own direction, inside a sentence in the interface's direction.
void TestWindowFiles::failedOpenReadsInTheInterfacesDirection()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    const InterfaceLanguage english(AppLanguage::en);
    const QString file = path(name + u".md"_qs);
    QVERIFY(write(file, "caf\xE9\n")); // not UTF-8
    Window w;
    QVERIFY(!w.model()->loadDocument(file));
    QTRY_COMPARE(w.asker.errors.size(), 1);
    // Left-to-right isolate, the name's words in a first-strong isolate, the extension.
    const QString isolated = u"\u2066\u2068"_qs + name + u"\u2069.md\u2069"_qs;
    const QString start = u"Document \""_qs + isolated + u"\" could not be loaded: "_qs;
    QVERIFY2(w.asker.errors.first().startsWith(start), qPrintable(w.asker.errors.first()));

    // The real alert, answered with Escape.
    MessageBoxAsker boxes(w.window);
    w.content()->setAsker(&boxes);
    QString shown;
    QTimer press;
    press.setInterval(10);
    connect(&press, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            if (const auto* label = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_qs))
                shown = label->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    press.start();
    QVERIFY(!w.model()->loadDocument(file));
    QTRY_VERIFY(!shown.isEmpty());
    press.stop();
    w.content()->setAsker(&w.asker);
    QVERIFY2(shown.startsWith(u"\u200E"_qs + start), qPrintable(shown));
    QCOMPARE(VisualOrder::of(shown, parts, Qt::LayoutDirectionAuto), seen);
    QCOMPARE(VisualOrder::of(shown, parts, Qt::LeftToRight), seen);
}

void TestWindowFiles::windowQuestionsNameTheirOwnDocument_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("firstOnDisk");
    QTest::newRow("discard") << Asker::thirdButton << QByteArray("a");
    QTest::newRow("save") << Asker::firstButton << QByteArray("a edited");
}

void TestWindowFiles::windowQuestionsNameTheirOwnDocument()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, firstOnDisk);
    const QString a = path(u"own-a-%1.md"_qs.arg(QTest::currentDataTag()));
    const QString b = path(u"own-b-%1.md"_qs.arg(QTest::currentDataTag()));
    QVERIFY(write(a, "a") && write(b, "b"));
    Window w;
    w.openModified(a, u"a edited"_qs);
    const std::shared_ptr<MarkdownDocument> first = w.model()->document();
    // While the question about a is up, b becomes current with edits of its own.
    InterruptedAsker asker;
    asker.meanwhile = [&] { w.openModified(b, u"b edited"_qs); };
    asker.answers = {answer, Asker::secondButton};
    w.content()->setAsker(&asker);
    QVERIFY(!w.content()->confirmCloseWindow()); // cancelled at b
    QCOMPARE(asker.questions.size(), 2);
    QVERIFY(asker.questions[0].informativeText.contains(u"own-a"_qs));
    QVERIFY(asker.questions[1].informativeText.contains(u"own-b"_qs));
    QCOMPARE(readAll(a), firstOnDisk);
    QVERIFY(!first->isModified());
    // The answer about a neither wrote nor dropped the edits of b.
    QCOMPARE(readAll(b), QByteArray("b"));
    QCOMPARE(w.model()->document()->fileURL(), std::optional(b));
    QVERIFY(w.model()->document()->isModified());
    QCOMPARE(w.text(), u"b edited"_qs);
    w.content()->setAsker(&w.asker);
}

void TestWindowFiles::trashAsksAboutUnsavedEdits_data()
{
    QTest::addColumn<bool>("folder"); // the notes' folder goes to the trash, else the one note
    QTest::addColumn<TrashedEdit>("edit");
    QTest::addColumn<QList<int>>("answers"); // to the unsaved-edits questions
    QTest::addColumn<bool>("moved");
    // Whether the lines typed into the note edited last, and into the new note, are on
    // disk afterwards (in the trash, or still in the vault).
    QTest::addColumn<bool>("noteSaved");
    QTest::addColumn<bool>("newNoteSaved");
    // Other notes' tabs open around them, one opened after the note was typed into.
    QTest::addColumn<bool>("othersOpen");
    const int save = Asker::firstButton, cancel = Asker::secondButton, discard = Asker::thirdButton;
    using L = QList<int>;
    QTest::newRow("note, save") << false << TrashedEdit::typed << L{save} << true << true << false << false;
    QTest::newRow("note, don't save") << false << TrashedEdit::typed << L{discard} << true << false << false << false;
    QTest::newRow("note, cancel") << false << TrashedEdit::typed << L{cancel} << false << false << false << false;
    QTest::newRow("note, closed without a button") << false << TrashedEdit::typed << L{0} << false << false << false << false;
    // Keys typed while the note's file is read go to the note, whose tab is in front, and
    // wait for it: it is asked about when it goes.
    QTest::newRow("note still read, typed into it")
        << false << TrashedEdit::typedWhileRead << L{save} << true << true << false << false;
    QTest::newRow("note, save fails") << false << TrashedEdit::saveFails << L{save} << false << false << false << false;
    QTest::newRow("note still read, no edits") << false << TrashedEdit::noneWhileRead << L{} << true << false << false << false;
    QTest::newRow("folder, save") << true << TrashedEdit::typed << L{save, save} << true << true << true << false;
    QTest::newRow("folder, don't save") << true << TrashedEdit::typed << L{discard, discard} << true << false
                                        << false << false;
    QTest::newRow("folder, save one") << true << TrashedEdit::typed << L{discard, save} << true << true << false << false;
    QTest::newRow("folder, cancel") << true << TrashedEdit::typed << L{cancel} << false << false << false << false;
    // Nothing is saved before every answer is in.
    QTest::newRow("folder, save then cancel") << true << TrashedEdit::typed << L{save, cancel} << false << false
                                              << false << false;
    QTest::newRow("folder, note still read, typed into it")
        << true << TrashedEdit::typedWhileRead << L{save, save} << true << true << true << false;
    QTest::newRow("folder, note still read, typed into it, don't save")
        << true << TrashedEdit::typedWhileRead << L{save, discard} << true << false << true << false;
    QTest::newRow("folder, save fails") << true << TrashedEdit::saveFails << L{save, save} << false << false << true << false;
    QTest::newRow("folder, note still read, no edits")
        << true << TrashedEdit::noneWhileRead << L{save} << true << false << true << false;
    // Keys typed while the note's text still comes into the editor wait for it, and go to
    // the trash with it when saved; the same among other notes' tabs, with the note no
    // longer shown when it goes.
    QTest::newRow("note coming in, save") << false << TrashedEdit::typedWhileComingIn << L{save} << true << true
                                          << false << false;
    QTest::newRow("note coming in, don't save")
        << false << TrashedEdit::typedWhileComingIn << L{discard} << true << false << false << false;
    QTest::newRow("note coming in, cancel")
        << false << TrashedEdit::typedWhileComingIn << L{cancel} << false << false << false << false;
    QTest::newRow("note coming in, other tabs, save")
        << false << TrashedEdit::typedWhileComingIn << L{save} << true << true << false << true;
    QTest::newRow("folder, note coming in, save") << true << TrashedEdit::typedWhileComingIn << L{save, save} << true
                                                  << true << true << false;
    QTest::newRow("folder, note coming in, don't save")
        << true << TrashedEdit::typedWhileComingIn << L{discard, discard} << true << false << false << false;
    QTest::newRow("folder, note coming in, cancel at the second")
        << true << TrashedEdit::typedWhileComingIn << L{save, cancel} << false << false << false << false;
    QTest::newRow("folder, note coming in, other tabs, save")
        << true << TrashedEdit::typedWhileComingIn << L{save, save} << true << true << true << true;
    QTest::newRow("folder, note coming in, other tabs, don't save")
        << true << TrashedEdit::typedWhileComingIn << L{discard, discard} << true << false << false << true;
    QTest::newRow("folder, note coming in, other tabs, cancel")
        << true << TrashedEdit::typedWhileComingIn << L{cancel} << false << false << false << true;
    QTest::newRow("folder, note still read, other tabs")
        << true << TrashedEdit::noneWhileRead << L{save} << true << false << true << true;
    // The move waits for the note's read without holding the window: keys typed
    // meanwhile go to the note in front (the one being read), and are asked about when it
    // goes.
    QTest::newRow("note still read, typed while the move waits")
        << false << TrashedEdit::typedWhileTheMoveWaits << L{save} << true << false << false << false;
    QTest::newRow("folder, note still read, typed while the move waits, save")
        << true << TrashedEdit::typedWhileTheMoveWaits << L{save, save} << true << false << true << false;
    // A read of a file elsewhere is not waited for: the note goes at once.
    QTest::newRow("note not open, another file read")
        << false << TrashedEdit::notOpenWhileOtherRead << L{} << true << false << false << true;
    QTest::newRow("folder, another file read")
        << true << TrashedEdit::notOpenWhileOtherRead << L{save} << true << false << true << true;
}

// Moving a note, or its folder, to the trash asks first about the unsaved edits of the
// tabs that would close with it, as closing them does: Save writes them before the move,
// Don't Save moves the notes as last saved, Cancel (or a save that fails) moves nothing
// and leaves every tab as it was.
void TestWindowFiles::trashAsksAboutUnsavedEdits()
{
    QFETCH(bool, folder);
    QFETCH(TrashedEdit, edit);
    QFETCH(QList<int>, answers);
    QFETCH(bool, moved);
    QFETCH(bool, noteSaved);
    QFETCH(bool, newNoteSaved);
    QFETCH(bool, othersOpen);
    // The vault lives beside the trash, on the same file system; the trash starts empty.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_qs;
    QVERIFY(QDir(trash).removeRecursively());
    QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
    const QString vault = dir.path();
    const QString notePath = vault + u"/Projekte/Sync regions.md"_qs;
    const QString newNotePath = vault + u"/Projekte/Untitled.md"_qs;
    // Too long to be written while the process may write only smaller files.
    const QByteArray saved = "# Sync regions\n\nSaved text.\n" + QByteArray("A line of the body.\n").repeated(4000);
    QVERIFY(QDir().mkpath(vault + u"/Projekte"_qs));
    QVERIFY(write(notePath, saved));
    QVERIFY(write(vault + u"/Top.md"_qs, "# Top\n"));
    const QStringList others{u"Other1.md"_qs, u"Other301.md"_qs};
    for (const QString& other : others)
        QVERIFY(write(vault + u'/' + other, "# Other\n"));

    Window w;
    L10n::setOverrideLanguage(AppLanguage::en);
    w.model()->openVault(vault, VaultEnumerationMode::indexedVault);
    QTRY_VERIFY(w.model()->vaultNotes().size() == 4 && !w.model()->indexBuildProgress());
    VaultSidebarView* sidebar = vaultSidebarOf(*w.content());
    QVERIFY(sidebar);
    const auto listed = [&w, &vault](const QString& relativePath) -> std::optional<VaultNoteRef> {
        for (const VaultNoteRef& each : w.model()->vaultNotes())
            if (each.absolutePath == vault + u'/' + relativePath)
                return each;
        return std::nullopt;
    };
    const auto openOther = [&](const QString& relativePath) {
        QVERIFY(listed(relativePath));
        sidebar->onDoubleClickNote(*listed(relativePath));
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(vault + u'/' + relativePath));
    };
    const auto typeLine = [&w](const QString& line) {
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        EditorTextView* view = w.content()->editor()->textView();
        view->setFocus();
        QTest::keyClicks(view, line);
        QTest::keyClick(view, Qt::Key_Return);
    };

    const bool whileRead = edit == TrashedEdit::typedWhileRead || edit == TrashedEdit::noneWhileRead
        || edit == TrashedEdit::typedWhileTheMoveWaits || edit == TrashedEdit::notOpenWhileOtherRead;
    const bool otherAfterNote = othersOpen && !whileRead;
    if (othersOpen)
        openOther(others[0]);
    if (othersOpen && !otherAfterNote)
        openOther(others[1]);

    // New Note in the folder, and a line typed into it.
    sidebar->onNewNoteIn(u"Projekte"_qs);
    QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(newNotePath));
    typeLine(u"first line"_qs);
    const std::shared_ptr<MarkdownDocument> newNote = w.model()->document();
    QVERIFY(newNote->isModified());

    // The note beside it, opened from the sidebar and typed into (or another note read).
    const std::optional<VaultNoteRef> note = listed(u"Projekte/Sync regions.md"_qs);
    QVERIFY(note);
    auto letGo = std::make_shared<QSemaphore>();
    const auto release = qScopeGuard([&w, letGo] {
        letGo->release(1000);
        w.model()->documentLoads().setBeforeReadForTesting({});
    });
    if (whileRead) {
        w.model()->documentLoads().setBackgroundBytes(0);
        w.model()->documentLoads().setBeforeReadForTesting([letGo] { letGo->acquire(); });
    }
    // A text that comes into the editor a few lines a turn.
    EditorTextView* view = w.content()->editor()->textView();
    if (edit == TrashedEdit::typedWhileComingIn)
        view->setPiecewiseLoadLengths(1000, 256, 8);
    sidebar->onDoubleClickNote(edit == TrashedEdit::notOpenWhileOtherRead ? *listed(u"Top.md"_qs) : *note);
    if (edit == TrashedEdit::notOpenWhileOtherRead || edit == TrashedEdit::typedWhileTheMoveWaits) {
        QTRY_VERIFY(w.model()->isLoading());
    } else if (whileRead) {
        QTRY_VERIFY(w.model()->isLoading());
        if (edit == TrashedEdit::typedWhileRead)
            typeLine(u"typed line"_qs);
        letGo->release();
        // The note arrives only once the window goes on, after the move was asked for.
        QVERIFY(w.model()->isLoading());
    } else if (edit == TrashedEdit::typedWhileComingIn) {
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(notePath));
        typeLine(u"typed line"_qs);
        // The keys wait for the rest of the text.
        QVERIFY(view->isLoadingText());
        QVERIFY(!w.model()->document()->isModified());
    } else {
        QTRY_COMPARE(w.model()->document()->fileURL(), std::optional(notePath));
        typeLine(u"typed line"_qs);
        QVERIFY(w.model()->document()->isModified());
    }
    // Another note comes to the front (the one typed into is no longer shown).
    if (otherAfterNote)
        openOther(others[1]);

    // The questions get their answers; a save of the note cannot write.
    w.asker.answers = folder ? QList<int>{Asker::firstButton} + answers : answers;
    rlimit fileSize{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &fileSize) == 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (edit == TrashedEdit::saveFails) {
        const rlimit small{rlim_t(saved.size() / 2), fileSize.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    // The other note's read may end as soon as the window goes on; a move that waited for
    // it would come after that.
    if (edit == TrashedEdit::notOpenWhileOtherRead)
        QTimer::singleShot(0, w.window, [letGo] { letGo->release(); });
    if (edit == TrashedEdit::typedWhileTheMoveWaits)
        QTimer::singleShot(0, w.window, [letGo, &typeLine] {
            typeLine(u"typed while waiting"_qs);
            letGo->release();
        });
    if (folder)
        sidebar->onDeleteFolder(u"Projekte"_qs);
    else
        sidebar->onDeleteNote(*note);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &fileSize) == 0);
    std::signal(SIGXFSZ, oldSignal);
    if (edit == TrashedEdit::notOpenWhileOtherRead) {
        // Gone before the window went on, while the other note is still being read.
        QVERIFY(w.model()->isLoading());
        QVERIFY(!QFile::exists(notePath));
    }
    if (edit == TrashedEdit::typedWhileTheMoveWaits) {
        // Nothing moved before the window went on: the move waits for the note's read.
        QVERIFY(w.model()->isLoading());
        QVERIFY(QFile::exists(notePath));
        QVERIFY(QFile::exists(newNotePath));
        QCOMPARE(w.asker.questions.size(), folder ? 1 : 0);
    }
    // A read that was still under way has ended (no tab comes to show a file in the trash),
    // and the move waiting for it is done.
    QTRY_VERIFY(!w.model()->isLoading());
    if (moved)
        QTRY_VERIFY(!QFile::exists(notePath));

    // The folder's question, then one for each note with unsaved edits, in tab order,
    // named and with the buttons of closing a tab, until the first Cancel.
    const QStringList named = folder ? QStringList{u"Untitled"_qs, u"Sync regions"_qs} : QStringList{u"Sync regions"_qs};
    QTRY_COMPARE(w.asker.questions.size(), (folder ? 1 : 0) + answers.size());
    if (folder)
        QCOMPARE(w.asker.questions.first().messageText,
                 L10n::f(u"workspace.tree.delete_folder.title"_qs, {IsolatedText::path(u"Projekte"_qs)}));
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const Asker::Question& question = w.asker.questions[(folder ? 1 : 0) + i];
        QCOMPARE(question.messageText, u"Do you want to save the changes?"_qs);
        QCOMPARE(
            question.informativeText,
            u"“%1” has unsaved changes. They are lost if you don’t save them."_qs.arg(IsolatedText::name(named[i])));
        QCOMPARE(question.buttons, (QStringList{u"Save"_qs, u"Cancel"_qs, u"Don’t Save"_qs}));
    }
    if (edit == TrashedEdit::saveFails) {
        QCOMPARE(w.asker.errors.size(), 1);
        QVERIFY2(w.asker.errors.first().startsWith(u"Failed to save document: "_qs), qPrintable(w.asker.errors.first()));
    } else {
        QCOMPARE(w.asker.errors, QStringList());
    }

    const QString trashed = trash + u"/files/"_qs + (folder ? u"Projekte/Sync regions.md"_qs : u"Sync regions.md"_qs);
    const QString trashedNew = trash + u"/files/Projekte/Untitled.md"_qs;
    const auto tabOf = [&w](const QString& path) -> std::optional<WorkspaceTab> {
        for (const WorkspaceTab& tab : w.model()->openTabs())
            if (tab.document() && tab.document()->fileURL() == path)
                return tab;
        return std::nullopt;
    };
    if (moved) {
        QVERIFY(!QFile::exists(notePath));
        const QByteArray inTrash = readAll(trashed);
        QCOMPARE(inTrash.contains("typed line"), noteSaved);
        QVERIFY(inTrash.contains("Saved text."));
        QVERIFY(!tabOf(notePath));
    } else {
        QCOMPARE(readAll(notePath), saved);
        QVERIFY(!QFileInfo::exists(trash + u"/files"_qs) || QDir(trash + u"/files"_qs).isEmpty());
        // The tab keeps its edits, still unsaved.
        const std::optional<WorkspaceTab> tab = tabOf(notePath);
        QVERIFY(tab);
        QVERIFY(tab->document()->isModified());
        QVERIFY(tab->document()->content().contains(u"typed line"_qs));
    }
    // No tab is left on a file that is gone; the other notes' tabs stay.
    QVERIFY(!w.model()->document()->fileURL() || QFile::exists(*w.model()->document()->fileURL()));
    for (const WorkspaceTab& tab : w.model()->openTabs())
        QVERIFY(!tab.document()->fileURL() || QFile::exists(*tab.document()->fileURL()));
    if (othersOpen)
        for (const QString& other : others)
            QVERIFY(tabOf(vault + u'/' + other));
    // Keys typed while the move waited went to the note in front, the one being read, and
    // were saved with it when it went.
    if (edit == TrashedEdit::typedWhileTheMoveWaits) {
        QVERIFY(!newNote->content().contains(u"typed while waiting"_qs));
        QVERIFY(readAll(trashed).contains("typed while waiting"));
    }
    // The new note goes with its folder, and stays with the note.
    if (folder && moved) {
        QVERIFY(!QFile::exists(newNotePath));
        QCOMPARE(readAll(trashedNew).contains("first line"), newNoteSaved);
        QVERIFY(!tabOf(newNotePath));
    } else {
        QCOMPARE(readAll(newNotePath).contains("first line"), newNoteSaved);
        QVERIFY(tabOf(newNotePath));
        QCOMPARE(newNote->isModified(), !newNoteSaved);
        QVERIFY(newNote->content().contains(u"first line"_qs));
    }
    QVERIFY(QFile::exists(vault + u"/Top.md"_qs));
}

void TestWindowFiles::trashFindsTabsByTheirFile_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("answer");
    QTest::newRow("note, save") << false << int(Asker::firstButton);
    QTest::newRow("folder, save") << true << int(Asker::firstButton);
    QTest::newRow("folder, don't save") << true << int(Asker::thirdButton);
    QTest::newRow("folder, cancel") << true << int(Asker::secondButton);
}

// A note opened as a file in a vault whose tree lists only the folders opened (File >
// Open, or a file handed over by the desktop) has no note in its tab: it is asked about
// and closed with its folder all the same, by its file.
void TestWindowFiles::trashFindsTabsByTheirFile()
{
    QFETCH(bool, folder);
    QFETCH(int, answer);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_qs;
    QVERIFY(QDir(trash).removeRecursively());
    QTemporaryDir dir(TestEnvironment::root() + u"/vault-XXXXXX"_qs);
    const QString vault = dir.path();
    const QString small = vault + u"/BigF/smallf.md"_qs;
    QVERIFY(QDir().mkpath(vault + u"/BigF"_qs));
    QVERIFY(write(small, "# smallf\n"));
    QVERIFY(write(vault + u"/Other1.md"_qs, "# Other\n"));

    Window w;
    L10n::setOverrideLanguage(AppLanguage::en);
    w.model()->openVault(vault, VaultEnumerationMode::lazyTree);
    QTRY_VERIFY(w.model()->lazyTreeRoot().has_value());
    VaultSidebarView* sidebar = vaultSidebarOf(*w.content());
    QVERIFY(sidebar);
    w.model()->loadDocumentInNewTab(small);
    QCOMPARE(w.model()->document()->fileURL(), std::optional(small));
    QVERIFY(!w.model()->activeTab()->noteRef());
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    EditorTextView* view = w.content()->editor()->textView();
    view->setFocus();
    QTest::keyClicks(view, u"SMALLEDIT"_qs);
    QVERIFY(w.model()->document()->isModified());
    w.model()->loadDocumentInNewTab(vault + u"/Other1.md"_qs);

    w.asker.answers = folder ? QList<int>{Asker::firstButton, answer} : QList<int>{answer};
    if (folder)
        sidebar->onDeleteFolder(u"BigF"_qs);
    else
        sidebar->onDeleteNote({u"path:BigF/smallf.md"_qs, u"smallf"_qs, u"BigF/smallf.md"_qs, small});
    QCOMPARE(w.asker.questions.size(), folder ? 2 : 1);
    QCOMPARE(w.asker.questions.last().informativeText,
             u"“%1” has unsaved changes. They are lost if you don’t save them."_qs.arg(IsolatedText::name(u"smallf"_qs)));
    const QString trashed = trash + (folder ? u"/files/BigF/smallf.md"_qs : u"/files/smallf.md"_qs);
    const bool moved = answer != Asker::secondButton;
    QCOMPARE(QFile::exists(small), !moved);
    if (moved)
        QCOMPARE(readAll(trashed), answer == Asker::firstButton ? QByteArray("SMALLEDIT# smallf\n") : QByteArray("# smallf\n"));
    else
        QCOMPARE(readAll(small), QByteArray("# smallf\n"));
    // The tab went with its file; the other one stays.
    bool shown = false;
    for (const WorkspaceTab& tab : w.model()->openTabs()) {
        QVERIFY(!tab.document()->fileURL() || QFile::exists(*tab.document()->fileURL()));
        shown = shown || tab.document()->fileURL() == small;
    }
    QCOMPARE(shown, !moved);
    QVERIFY(QFile::exists(vault + u"/Other1.md"_qs));
}

// --- Opening ----------------------------------------------------------------------------------

void TestWindowFiles::opensByKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("content"); // the current document's text afterwards
    QTest::addColumn<bool>("hint");
    QTest::addColumn<QString>("error");
    QTest::newRow("markdown") << u"k.md"_qs << QByteArray("# K") << u"# K"_qs << false << QString();
    QTest::newRow("text") << u"k.txt"_qs << QByteArray("plain") << u"plain"_qs << true << QString();
    QTest::newRow("json") << u"k.json"_qs << QByteArray("{\"a\": 1}") << u"{\"a\": 1}"_qs << false << QString();
    QTest::newRow("docx converted") << u"k.docx"_qs << QByteArray("PK") << u"# Converted\n"_qs << false << QString();
    QTest::newRow("xlsx converted") << u"k.xlsx"_qs << QByteArray("PK") << u"# Converted\n"_qs << false << QString();
    QTest::newRow("docx not convertible") << u"bad.docx"_qs << QByteArray("PK") << QString() << false
                                          << L10n::f(u"views.contentview.could_not_convert_docx_to_markdown"_qs);
    QTest::newRow("xlsx not convertible") << u"bad.xlsx"_qs << QByteArray("PK") << QString() << false
                                          << L10n::f(u"views.contentview.could_not_convert_xlsx_to_markdown"_qs);
    QTest::newRow("unreadable, extension as typed")
        << u"pipe.XYZ"_qs << QByteArray() << QString() << false
        << L10n::f(u"views.contentview.file_type_not_recognized"_qs, {IsolatedText::name(u"XYZ"_qs)});
    QTest::newRow("not UTF-8, extension as typed")
        << u"latin.DAT"_qs << QByteArray("caf\xe9 cr\xe8me") << QString() << false
        << L10n::f(u"views.contentview.file_type_not_recognized"_qs, {IsolatedText::name(u"DAT"_qs)});
    QTest::newRow("no extension is text")
        << u"README"_qs << QByteArray("read me") << u"read me"_qs << true << QString();
}

void TestWindowFiles::opensByKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, content);
    QFETCH(bool, hint);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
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
    if (!content.isEmpty() && !content.startsWith(u"# Converted"))
        QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
    else
        QVERIFY(!w.model()->document()->fileURL()); // converted text stays in the current document
    QCOMPARE(w.converted.size(), name.endsWith(u"docx") || name.endsWith(u"xlsx") ? 1 : 0);
    QCOMPARE(w.content()->opener()->plainTextHintVisible(), hint);
    if (hint) { // hidden again 5 s after the last text file
        auto* hide = w.content()->opener()->findChild<QTimer*>();
        QVERIFY(hide && hide->isActive() && hide->isSingleShot());
        QCOMPARE(hide->interval(), DocumentOpener::plainTextHintMilliseconds);
        QCOMPARE(DocumentOpener::plainTextHintMilliseconds, 5000);
    }
    QCOMPARE(w.content()->statusStrip()->plainTextHint()->isVisibleTo(w.content()), hint);
}

void TestWindowFiles::convertedTextAsksBeforeReplacing()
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
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.asker.questions.last().messageText, L10n::f(u"views.contentview.replace_editor_content"_qs));
    QVERIFY(w.asker.questions.last().informativeText.contains(IsolatedText::name(u"replace.docx"_qs)));
    QCOMPARE(w.text(), u"mine"_qs);
    w.asker.answers = {Asker::firstButton};
    w.content()->performOpen(docx);
    QCOMPARE(w.text(), u"# Converted\n"_qs);
    QVERIFY(w.model()->document()->isModified());
}

void TestWindowFiles::convertedTextNeverTakesAFilesPlace_data()
{
    QTest::addColumn<QString>("imported");
    QTest::addColumn<QByteArray>("bytes"); // of the file shown when the import comes
    QTest::newRow("DOCX over a file with text") << u"over.docx"_qs << QByteArray("{\"keep\": true}");
    QTest::newRow("XLSX over an empty file") << u"over.xlsx"_qs << QByteArray();
}

void TestWindowFiles::convertedTextNeverTakesAFilesPlace()
{
    QFETCH(QString, imported);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString json = dir.filePath(u"settings.json"_qs);
    const QString source = dir.filePath(imported);
    QVERIFY(write(json, bytes) && write(source, "PK"));
    Window w;
    w.model()->loadDocument(json);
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
    QCOMPARE(w.picker.proposedNames.size(), 1);
    QCOMPARE(readAll(json), bytes);
}

void TestWindowFiles::unreadableOfficeFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray noise(4096, '\0');
    QRandomGenerator random(74);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("random bytes named .xlsx") << u"numbers.xlsx"_qs << noise;
    QTest::newRow("random bytes named .docx") << u"letter.docx"_qs << noise;
    QTest::newRow("cut-off archive named .xlsx") << u"cut.xlsx"_qs << QByteArray("PK\x03\x04 not a package");
    QTest::newRow("text named .xlsx") << u"notes.xlsx"_qs << QByteArray("just some text\n");
}

void TestWindowFiles::unreadableOfficeFilesAreRefused()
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
    w.content()->services().convertToMarkdown = &OfficeImport::convert;
    w.model()->loadDocument(shownFile);
    const std::shared_ptr<MarkdownDocument> shown = w.model()->document();
    const QList<WorkspaceTab> tabs = w.model()->openTabs();
    w.picker.paths = {office};
    w.content()->openDocumentFromDialog();
    const FileOpenResult kind = name.endsWith(u".xlsx") ? FileOpenResult::xlsx : FileOpenResult::docx;
    QCOMPARE(w.asker.errors, QStringList{OfficeImport::failureMessage(kind)});
    QCOMPARE(w.model()->openTabs().size(), tabs.size());
    QCOMPARE(w.model()->document(), shown);
    QCOMPARE(w.text(), u"# Shown"_qs);
    QVERIFY(!shown->isModified());
}

void TestWindowFiles::binaryFileGoesToItsApplication()
{
    const QString bin = path(u"image.dat"_qs);
    QVERIFY(write(bin, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    Window w;
    const qsizetype tabs = w.model()->openTabs().size();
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

void TestWindowFiles::systemFilesOpenOnceWithinASecond()
{
    // The shared rule: the same file is refused for 1.0 s after it was taken.
    qint64 now = 0;
    OpenFileDispatcher dispatcher([&now] { return now; });
    const QList<std::pair<qint64, bool>> deliveries{{0, true}, {200, false}, {800, false}, {1500, true}};
    for (const auto& [at, taken] : deliveries) {
        now = at;
        QCOMPARE(dispatcher.shouldHandle(u"/x/a.md"_qs), taken);
    }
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
    for (const WorkspaceTab& tab : w.model()->openTabs())
        showing += tab.document()->fileURL() == std::optional(file);
    QCOMPARE(showing, 1);
    QCOMPARE(w.model()->openTabs().size(), tabs); // into the empty untitled tab
}

void TestWindowFiles::dropsPreferFilesAndRefuseUnknownText()
{
    const QString file = path(u"dropped.md"_qs);
    QVERIFY(write(file, "dropped"));
    Window w;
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
    QMimeData fileManager;
    fileManager.setUrls({QUrl::fromLocalFile(file)});
    fileManager.setText(u"some-note-id"_qs);
    QVERIFY(drop(&fileManager));
    QTRY_COMPARE(w.text(), u"dropped"_qs);
    QCOMPARE(w.model()->document()->fileURL(), std::optional(file));
}

void TestWindowFiles::dropModes_data()
{
    QTest::addColumn<DropFileMode>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("newTabs");
    QTest::newRow("open") << DropFileMode::open << QByteArray("file") << u"file"_qs << 1;
    QTest::newRow("new tab") << DropFileMode::openInNewTab << QByteArray("file") << u"file"_qs << 1;
    QTest::newRow("insert at the caret") << DropFileMode::insertContent << QByteArray("file") << u"😀a\nbfilec\nd"_qs
                                         << 0;
    // The mark says how the file is encoded; it is not text of the note it goes into.
    QTest::newRow("insert a file with a byte order mark")
        << DropFileMode::insertContent << QByteArray("\xef\xbb\xbf# file") << u"😀a\nb# filec\nd"_qs << 0;
    QTest::newRow("insert a link for bytes that are not UTF-8")
        << DropFileMode::insertContent << QByteArray("\xff\xfe") << u"😀a\nb[drop-mode.md](%1)c\nd"_qs << 0;
}

void TestWindowFiles::dropModes()
{
    QFETCH(DropFileMode, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, content);
    QFETCH(int, newTabs);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"drop-mode.md"_qs);
    QVERIFY(write(file, bytes));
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
    QCOMPARE(w.model()->openTabs().size(), tabs + newTabs);
    if (mode == DropFileMode::insertContent)
        QVERIFY(w.model()->document()->isModified());
}

void TestWindowFiles::dropsAreOnlyEverCopies_data()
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

void TestWindowFiles::dropsAreOnlyEverCopies()
{
    QFETCH(bool, onEditor);
    QFETCH(Qt::DropActions, offered);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"moved.md"_qs);
    QVERIFY(write(file, "dragged"));
    Window w;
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
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (drop.isAccepted())
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    if (taken) {
        QTRY_COMPARE(w.text(), u"dragged"_qs);
    } else {
        QTest::qWait(50);
        QVERIFY(w.text().isEmpty());
    }
}

// --- Saving -------------------------------------------------------------------------------------

void TestWindowFiles::saveIsAtomicAndUntitledAsksForAName()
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

void TestWindowFiles::externalChangeAnswers_data()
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

void TestWindowFiles::externalChangeAnswers()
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

void TestWindowFiles::saveAsOntoItsOwnChangedFileAsks()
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

void TestWindowFiles::saveAsWritesTheDocumentItsPanelWasFor()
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
void TestWindowFiles::saveAsForADocumentClosedMeanwhileSaysSo()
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

void TestWindowFiles::externalChangeReturnKeepsBothVersions()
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

void TestWindowFiles::saveAsTemplateWritesAndOpensIt()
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

void TestWindowFiles::saveAsTemplateKeepsTheNotesFrontMatter_data()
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
void TestWindowFiles::saveAsTemplateKeepsTheNotesFrontMatter()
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

void TestWindowFiles::exportPanelFolder()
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

namespace {

enum class Panel { open, saveAs, saveAsTemplate, openVault, exportHtml };

} // namespace

void TestWindowFiles::filePanelsOpenWhereTheNoteIs_data()
{
    QTest::addColumn<Panel>("panel");
    QTest::newRow("File > Open") << Panel::open;
    QTest::newRow("Save As") << Panel::saveAs;
    QTest::newRow("Save as Template") << Panel::saveAsTemplate;
    QTest::newRow("Open Folder as Vault") << Panel::openVault;
    QTest::newRow("Export") << Panel::exportHtml;
}

void TestWindowFiles::filePanelsOpenWhereTheNoteIs()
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

void TestWindowFiles::longestNamesAreWritten_data()
{
    // The written file's name is 255 bytes long, as long as the file system allows, and a
    // file of that name is there: the temporary file written first must fit beside it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("extension");
    QTest::newRow("save as template") << u"template"_qs << u"md"_qs;
    QTest::newRow("export to HTML") << u"export"_qs << u"html"_qs;
    QTest::newRow("export to DOCX") << u"export"_qs << u"docx"_qs;
}

void TestWindowFiles::longestNamesAreWritten()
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

// --- Links list and jump to line ---------------------------------------------------------

namespace {

// Chooses a row of the links sheet as a user does: a click on it, or the keyboard from
// where the sheet puts it (Down to the row, then Return). Closes the sheet when it is
// not what the test expects, so that the test goes on and fails on its checks.
void chooseLinkRow(QDialog* dialog, int rows, int row, bool byKeys)
{
    auto* sheet = qobject_cast<LinksListSheet*>(dialog);
    if (!sheet || !sheet->listView() || sheet->listView()->model()->rowCount() != rows)
        return dialog->reject();
    if (!byKeys) {
        QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, sheet->rowRect(row).center());
        return;
    }
    // The keys go to what has the keyboard in the sheet: its rows, from the first.
    QWidget* keys = sheet->focusWidget();
    if (keys != sheet->listView())
        return dialog->reject();
    for (int i = 0; i < row; ++i)
        QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Return);
}

} // namespace

void TestWindowFiles::linksListSelectsTheLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKeys");
    // Where the link starts in UTF-16 units, and the link as written.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("link");
    const QString three = u"see [a](b) and [[Note|Alias]] or https://example.org"_qs;
    QTest::newRow("clicked") << three << 3 << 1 << false << 15 << u"[[Note|Alias]]"_qs;
    QTest::newRow("by keys") << three << 3 << 2 << true << 33 << u"https://example.org"_qs;
    QTest::newRow("the first by keys") << three << 3 << 0 << true << 4 << u"[a](b)"_qs;
    // Each emoji outside the Basic Multilingual Plane takes two units.
    const QString emoji =
        u"\U0001F44D\U0001F3FD [x](y) \U0001F600 [[Z]] \U0001F600\U0001F600 www.example.org"_qs;
    QTest::newRow("after emoji, clicked") << emoji << 3 << 1 << false << 15 << u"[[Z]]"_qs;
    QTest::newRow("after emoji, by keys") << emoji << 3 << 2 << true << 26 << u"www.example.org"_qs;
    QTest::newRow("after emoji, the first by keys") << emoji << 3 << 0 << true << 5 << u"[x](y)"_qs;
}

void TestWindowFiles::linksListSelectsTheLink()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(bool, byKeys);
    QFETCH(int, start);
    QFETCH(QString, link);
    Window w;
    w.model()->updateContent(text);
    bool up = false;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        up = true;
        chooseLinkRow(dialog, rows, row, byKeys);
    });
    // The links are found away from the window; the sheet comes up once they are.
    w.content()->showLinksList();
    QTRY_VERIFY(up);
    QVERIFY(!w.content()->presentedSheet());
    EditorTextView* view = w.content()->editor()->textView();
    QCOMPARE(view->textCursor().selectedText(), link);
    QCOMPARE(view->textCursor().selectionStart(), start);
    QCOMPARE(view->textCursor().selectionEnd(), start + int(link.size()));
    QTRY_COMPARE(w.content()->statusStrip()->linksButton()->text(), QString::number(rows));
}

// The sheet opened again on the same note after its text changed: many links, then none,
// then a few. Each time it lists what the text holds now, and the last row, reached with
// End, selects the last link.
void TestWindowFiles::linksListFollowsTheText()
{
    Window w;
    EditorTextView* view = w.content()->editor()->textView();
    for (const int count : {3, 5000, 0, 2}) {
        QString text = u"# Links\n\n"_qs;
        QString last;
        int lastStart = -1;
        for (int i = 0; i < count; ++i) {
            text += u"item %1: "_qs.arg(i);
            lastStart = int(text.size());
            last = u"[label %1](target-%1.md)"_qs.arg(i);
            text += last + u" and more\n"_qs;
        }
        w.model()->updateContent(text);
        int listed = -1;
        QString title;
        bool emptyShown = false;
        whenSheetIsUp(w.content(), [&](QDialog* dialog) {
            auto* sheet = qobject_cast<LinksListSheet*>(dialog);
            if (!sheet)
                return dialog->reject();
            title = sheet->windowTitle();
            emptyShown = sheet->emptyLine() && !sheet->emptyLine()->isHidden();
            if (!sheet->listView()) {
                listed = 0;
                QTest::keyClick(sheet, Qt::Key_Escape);
                return;
            }
            listed = sheet->listView()->model()->rowCount();
            if (sheet->focusWidget() != sheet->listView())
                return dialog->reject();
            QTest::keyClick(sheet->listView(), Qt::Key_End);
            // The last row is in sight.
            if (!sheet->listView()->viewport()->rect().contains(sheet->rowRect(count - 1)))
                return dialog->reject();
            QTest::keyClick(sheet->listView(), Qt::Key_Return);
        });
        view->setTextCursor(QTextCursor(view->document()));
        w.content()->showLinksList();
        QTRY_VERIFY(listed >= 0);
        QVERIFY(!w.content()->presentedSheet());
        QCOMPARE(listed, count);
        QCOMPARE(title, L10n::f(u"views.contentview.links_in_document"_qs, {QString::number(count)}));
        QCOMPARE(emptyShown, count == 0);
        QCOMPARE(view->textCursor().selectedText(), last);
        if (count > 0)
            QCOMPARE(view->textCursor().selectionStart(), lastStart);
    }

    // Typed into while the links are found: the sheet lists those of the text as it is
    // when it comes up.
    w.model()->updateContent(u"[a](b) [c](d)"_qs);
    QStringList labels;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        if (auto* sheet = qobject_cast<LinksListSheet*>(dialog))
            for (const DocumentLinkItem& item : sheet->links())
                labels << item.label;
        dialog->reject();
    });
    w.content()->showLinksList();
    w.model()->updateContent(u"[e](f) then [[g]]"_qs);
    QTRY_VERIFY(!labels.isEmpty());
    QTRY_VERIFY(!w.content()->presentedSheet());
    QCOMPARE(labels, (QStringList{u"e"_qs, u"g"_qs}));
}

void TestWindowFiles::linksListRowsShowTheTargetWhenItDiffers_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a Markdown link") << u"a"_qs << u"b"_qs << int(DocumentLinkItem::Kind::markdown)
                                     << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("a Markdown link to its own text")
        << u"notes.md"_qs << u"notes.md"_qs << int(DocumentLinkItem::Kind::markdown) << QStringList{u"notes.md"_qs};
    QTest::newRow("a wikilink with an alias") << u"Alias"_qs << u"Note"_qs << int(DocumentLinkItem::Kind::wikilink)
                                              << QStringList{u"Alias"_qs, u"Note"_qs};
    QTest::newRow("a wikilink") << u"Note"_qs << u"Note"_qs << int(DocumentLinkItem::Kind::wikilink)
                                << QStringList{u"Note"_qs};
    QTest::newRow("a bare address") << u"https://example.org"_qs << u"https://example.org"_qs
                                    << int(DocumentLinkItem::Kind::autolink)
                                    << QStringList{u"https://example.org"_qs};
}

// A row shows its label, and its target below it only when that differs: a one-line row
// is as high as its label and the padding, a two-line row adds the target's line. Rows
// fill the list's width, six points apart, on the link colour at 12 % over the
// background, with the kind's icon in the link colour.
void TestWindowFiles::linksListRowsShowTheTargetWhenItDiffers()
{
    QFETCH(QString, label);
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(QStringList, lines);
    TemplateColors colors;
    colors.background = u"#FFFFFF"_qs;
    colors.text = u"#202020"_qs;
    colors.link = u"#0000FF"_qs;
    const DocumentLinkItem other{QUuid::createUuid(), u"x"_qs, u"y"_qs, DocumentLinkItem::Kind::markdown, 0, 6};
    const DocumentLinkItem item{QUuid::createUuid(), label, target, DocumentLinkItem::Kind(kind), 10, 20};
    LinksListSheet sheet({other, item, other}, colors);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.rowLines(1), lines);
    QCOMPARE(sheet.rowLines(0), (QStringList{u"x"_qs, u"y"_qs}));

    const int labelHeight = QFontMetrics(sheet.font()).height();
    const int targetHeight = QFontMetrics(InspectorStyle::captionFont()).height();
    const int oneLine = 2 * 6 + std::max(16, labelHeight);
    const int twoLines = 2 * 6 + std::max(16, labelHeight + 2 + targetHeight);
    QTRY_COMPARE(sheet.rowRect(1).height(), lines.size() == 1 ? oneLine : twoLines);
    QCOMPARE(sheet.rowRect(0).height(), twoLines);
    QCOMPARE(sheet.rowRect(0).top(), 0);
    QCOMPARE(sheet.rowRect(1).top(), sheet.rowRect(0).bottom() + 1 + 6);
    QCOMPARE(sheet.rowRect(2).top(), sheet.rowRect(1).bottom() + 1 + 6);
    QCOMPARE(sheet.rowRect(1).width(), sheet.listView()->viewport()->width());

    QImage image(sheet.listView()->viewport()->size(), QImage::Format_ARGB32);
    sheet.listView()->viewport()->render(&image);
    const QRect row = sheet.rowRect(1);
    // The tint where the row holds no text: link blue at 12 % over white.
    const QColor tint = image.pixelColor(row.right() - 12, row.center().y());
    QVERIFY2(std::abs(tint.red() - 224) <= 2 && std::abs(tint.green() - 224) <= 2 && tint.blue() == 255,
             qPrintable(tint.name()));
    // Between the rows, the background.
    QCOMPARE(image.pixelColor(row.right() - 12, row.bottom() + 3), QColor(Qt::white));
    // The icon: 16 points, 10 from the row's left edge, drawn in the link colour.
    bool blue = false;
    for (int y = row.top() + 6; y < row.bottom() - 6 && !blue; ++y)
        for (int x = row.left() + 10; x < row.left() + 26 && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 120 && c.green() < 120;
        }
    QVERIFY(blue);
}

void TestWindowFiles::jumpToLineMovesTheCaret()
{
    Window w;
    QString text;
    for (int i = 1; i <= 30; ++i)
        text += u"line %1\n"_qs.arg(i);
    w.model()->updateContent(text);
    whenSheetIsUp(w.content(), [](QDialog* dialog) {
        auto* sheet = qobject_cast<JumpToLineSheet*>(dialog);
        // Filled with the caret's line.
        if (!sheet || sheet->input() != u"1"_qs)
            return dialog->reject();
        sheet->field()->setText(u"+12"_qs);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
    });
    CommandBus::shared().post(CommandNames::openJumpToLine);
    QTRY_COMPARE(w.model()->document()->cursorRow(), 12);
    EditorTextView* view = w.content()->editor()->textView();
    QCOMPARE(view->textCursor().blockNumber(), 11);
    QVERIFY(!w.model()->document()->isModified() || w.text() == text);
}

QUILLMERE_TEST_MAIN(TestWindowFiles)
} // namespace tst_windowfiles
#include "tst_windowfiles.moc"
