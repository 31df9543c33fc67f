#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/quillmereapp.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingbusservice.h"
#include "documents/markdowndocument.h"
#include "documents/vaultnoteref.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QInputMethodEvent>

namespace tst_scriptingwindow {

// Scripts act on what the user sees: ReplaceSelection and InsertText take the editor's
// own selection and caret in the front window, and the front document is the note the
// keys go to, the split editor's right column's too.
class TestScriptingWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolateSystemDirs(); }
    void editsFollowTheEditorSelection();
    void frontDocumentIsTheNoteTypedIn_data();
    void frontDocumentIsTheNoteTypedIn();
};

void TestScriptingWindow::editsFollowTheEditorSelection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.md"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# Title\n\nfirst line\nsecond line");
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ScriptingBridge& bridge = ScriptingBridge::shared();
    QVERIFY(bridge.windowAccess());
    QCOMPARE(bridge.activeViewModel(), window->contentView()->viewModel());
    EditorTextView* view = window->findChild<EditorTextView*>();
    QVERIFY(view);

    view->setSelectedRange(TextRange{2, 5});
    QVERIFY(bridge.replaceSelection(u"Heading"_qs));
    QCOMPARE(bridge.frontDocumentContent(), u"# Heading\n\nfirst line\nsecond line"_qs);
    QTRY_COMPARE(view->documentText(), bridge.frontDocumentContent());

    const qsizetype caret = bridge.frontDocumentContent().indexOf(u"line\nsecond"_qs);
    view->setSelectedRange(TextRange{caret, 0});
    QVERIFY(bridge.insertAtCursor(u"new "_qs));
    QCOMPARE(bridge.frontDocumentContent(), u"# Heading\n\nfirst new line\nsecond line"_qs);
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestScriptingWindow::frontDocumentIsTheNoteTypedIn_data()
{
    QTest::addColumn<QString>("column");
    QTest::newRow("single editor") << u"single"_qs;
    QTest::newRow("split editor, left column") << u"left"_qs;
    QTest::newRow("split editor, right column") << u"right"_qs;
}

// After keys typed into a column, the note that Ctrl+S writes is the one the scripting
// bridge names (the bus's ReadPath), reads, writes into at its caret and saves, as in
// the single editor.
void TestScriptingWindow::frontDocumentIsTheNoteTypedIn()
{
    QFETCH(QString, column);
    AppSettings::shared().setSplitViewActive(false);
    QTemporaryDir dir;
    QList<VaultNoteRef> notes;
    for (const QString& name : {u"Left"_qs, u"Right"_qs}) {
        const QString path = dir.filePath(name + u".md"_qs);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# " + name.toUtf8() + "\n");
        notes << VaultNoteRef{u"path:"_qs + name + u".md"_qs, name, name + u".md"_qs, path};
    }
    QuillmereApp app;
    app.launch({});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    WorkspaceViewModel* model = content->viewModel();
    model->setVaultNotes(notes);
    const WorkspaceTab untitled = *model->activeTab();
    model->openNote(notes[0], true);
    model->closeTab(untitled, false);
    if (column == u"single") {
        model->openNote(notes[1], true);
    } else {
        content->toggleSplitView();
        QVERIFY(content->splitViewEffective());
    }
    model->selectTab(model->openTabs().first());
    ScriptingBridge& bridge = ScriptingBridge::shared();
    QCOMPARE(bridge.activeViewModel(), model);

    TextEditView* typedIn = column == u"right" ? content->secondaryEditor() : content->editor();
    QTest::mouseClick(typedIn->textView()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY(typedIn->textView()->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"ok"_qs);
    QInputMethodEvent commit; // é, as an input method gives it
    commit.setCommitString(u"\u00E9"_qs);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
    // The file Ctrl+S writes is the front document's.
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!model->isSaving());
    model->finishPendingSaves();
    QString saved;
    for (const VaultNoteRef& note : notes)
        if (readAll(note.absolutePath).endsWith("ok\xC3\xA9"))
            saved = note.absolutePath;
    QCOMPARE(saved, typedIn->document()->fileURL().value_or(QString()));
    QCOMPARE(bridge.frontDocumentPath(), saved);
    // The bus's ReadPath, asked by another program, names it too. (The program's own
    // service goes with the first application object of this test program; a later one
    // is served by a service of its own.)
    ScriptingBusService service;
    if (!QDBusConnection::sessionBus().objectRegisteredAt(ScriptingBusService::objectPath))
        QVERIFY(service.boot());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other-program"_qs);
    QVERIFY(other.isConnected());
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), ScriptingBusService::objectPath,
                                       ScriptingBusService::interfaceName, u"ReadPath"_qs);
    QDBusPendingCall pending = other.asyncCall(call, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 30000);
    QVERIFY2(pending.reply().type() == QDBusMessage::ReplyMessage, qPrintable(pending.reply().errorMessage()));
    QCOMPARE(pending.reply().arguments().value(0).toString(), saved);
    QDBusConnection::disconnectFromBus(u"other-program"_qs);
    QCOMPARE(bridge.frontDocumentName(), typedIn->document()->title());
    QCOMPARE(bridge.frontDocumentContent(), typedIn->document()->content());

    // A script's text lands at that editor's caret, and its Save writes that note.
    QVERIFY(bridge.insertAtCursor(u"!"_qs));
    QCOMPARE(typedIn->textView()->documentText(), u"# "_qs + typedIn->document()->title() + u"\nok\u00E9!"_qs);
    QVERIFY(bridge.frontDocumentModified());
    QFuture<bool> save = bridge.saveFrontDocument();
    QTRY_VERIFY(save.isFinished());
    QVERIFY(save.result());
    QCOMPARE(readAll(saved), "# " + typedIn->document()->title().toUtf8() + "\nok\xC3\xA9!");
    // The other note is as it was.
    for (const VaultNoteRef& note : notes)
        if (note.absolutePath != saved)
            QCOMPARE(readAll(note.absolutePath), "# " + note.title.toUtf8() + "\n");
}

QUILLMERE_TEST_MAIN(TestScriptingWindow)
} // namespace tst_scriptingwindow
#include "tst_scriptingwindow.moc"
