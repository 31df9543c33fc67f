#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/quillmereapp.h"
#include "automation/scriptingbridge.h"
#include "editor/editortextview.h"
#include "testenvironment.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

// Scripts act on what the user sees: ReplaceSelection and InsertText take the editor's
// own selection and caret in the front window.
class TestScriptingWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolateSystemDirs(); }
    void editsFollowTheEditorSelection();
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

QTEST_MAIN(TestScriptingWindow)
#include "tst_scriptingwindow.moc"
