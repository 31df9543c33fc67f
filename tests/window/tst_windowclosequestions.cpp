#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowclosequestions {

using namespace windowfilesfixture;

// The unsaved-changes questions of a closing tab or window: what each asks and saves, where
// it stops, and how its texts read and name their document.
class TestWindowCloseQuestions : public WindowFilesTest {
    Q_OBJECT
private slots:
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }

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
};

// --- Unsaved-changes questions ------------------------------------------------------------

void TestWindowCloseQuestions::tabQuestion_data()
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

void TestWindowCloseQuestions::tabQuestion()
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

void TestWindowCloseQuestions::closingAsksForEachModifiedTabAndSavesThem()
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

void TestWindowCloseQuestions::closingWaitsForARunningSave()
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

void TestWindowCloseQuestions::windowStaysOpenWhenASaveFails_data()
{
    QTest::addColumn<bool>("untitled"); // else: the file's place became a folder
    QTest::newRow("save panel cancelled") << true;
    QTest::newRow("write fails") << false;
}

void TestWindowCloseQuestions::windowStaysOpenWhenASaveFails()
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

void TestWindowCloseQuestions::closeWindowCommandStopsAtCancel()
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

void TestWindowCloseQuestions::closeTabAsksForTheActiveTab()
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

void TestWindowCloseQuestions::questionsReadInTheInterfacesDirection_data()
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
void TestWindowCloseQuestions::questionsReadInTheInterfacesDirection()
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

void TestWindowCloseQuestions::failedOpenReadsInTheInterfacesDirection_data()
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
void TestWindowCloseQuestions::failedOpenReadsInTheInterfacesDirection()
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

void TestWindowCloseQuestions::windowQuestionsNameTheirOwnDocument_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("firstOnDisk");
    QTest::newRow("discard") << Asker::thirdButton << QByteArray("a");
    QTest::newRow("save") << Asker::firstButton << QByteArray("a edited");
}

void TestWindowCloseQuestions::windowQuestionsNameTheirOwnDocument()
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

QUILLMERE_TEST_MAIN(TestWindowCloseQuestions)
} // namespace tst_windowclosequestions
#include "tst_windowclosequestions.moc"
