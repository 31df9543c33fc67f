#include <QTest>

#include "app/quillmereapp.h"
#include "preferences/preferencesview.h"
#include "testenvironment.h"
#include "window/mainwindow.h"

class TestQuillmereApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void launchOpensOneMainWindow();
    void ctrlCommaOpensASingleSettingsWindow();
    void windowsAreIndependent();
};

void TestQuillmereApp::launchOpensOneMainWindow()
{
    QuillmereApp app;
    app.launch();
    QCOMPARE(app.mainWindows().size(), 1);
    MainWindow* window = app.mainWindows().first();
    QVERIFY(window->isVisible());
    QCOMPARE(window->size(), QSize(900, 700));
}

void TestQuillmereApp::ctrlCommaOpensASingleSettingsWindow()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(app.settingsWindow(), nullptr);
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(app.settingsWindow() != nullptr);
    PreferencesView* first = app.settingsWindow();
    QVERIFY(first->isVisible());
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(app.settingsWindow(), first);
    QVERIFY(!first->windowTitle().isEmpty());
}

void TestQuillmereApp::windowsAreIndependent()
{
    QuillmereApp app;
    MainWindow* a = app.openMainWindow();
    MainWindow* b = app.openMainWindow();
    QVERIFY(a != b);
    QVERIFY(a->contentView() != b->contentView());
    QCOMPARE(app.mainWindows().size(), 2);
    a->close(); // closing deletes the window
    QTRY_COMPARE(app.mainWindows().size(), 1);
}

QTEST_MAIN(TestQuillmereApp)
#include "tst_quillmereapp.moc"
