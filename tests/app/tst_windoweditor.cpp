#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/quillmereapp.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "testenvironment.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

// The first window's editor edits the file named on the command line and saves it
// with Ctrl+S, keeping the file's own line breaks.
class TestWindowEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolateSystemDirs(); }
    void opensEditsAndSavesAFile();
};

void TestWindowEditor::opensEditsAndSavesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.md"_qs);
    const QByteArray original = "# Title\r\n\r\nLine with\xc2\xa0no-break space\r\nlast";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QuillmereApp app;
    app.launch({path});
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentView* content = window->contentView();
    auto document = content->viewModel()->document();
    QVERIFY(document);
    QCOMPARE(document->fileURL(), std::optional<QString>(path));
    QCOMPARE(document->content().toUtf8(), original);
    QVERIFY(!document->isModified());

    // Saving an untouched document writes the same bytes back.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original);
    }

    EditorTextView* view = window->findChild<EditorTextView*>();
    QVERIFY(view);
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    QTest::keyClicks(view, u"!"_qs);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, u"new"_qs);
    QVERIFY(document->isModified());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!document->isModified());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), original + "!\r\nnew");
}

QTEST_MAIN(TestWindowEditor)
#include "tst_windoweditor.moc"
