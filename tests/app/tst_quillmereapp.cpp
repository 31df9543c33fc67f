/*
 * Runs a whole QuillmereApp inside the test process: launching with and without named files,
 * opening several windows, and reaching the single settings window by shortcut or by posted
 * commands. Each test builds its own app on the stack, after the environment has been isolated
 * once for the run. For the file test, makeFile turns a kind's name into something on disk,
 * launch() gets the paths, and AlertAnswerer closes the message boxes from a timer so that their
 * texts can be compared with the expected failures.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/quillmereapp.h"
#include "foundation/commandbus.h"
#include "preferences/preferencesview.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "visualorder.h"
#include "window/contentview.h"
#include "window/mainwindow.h"
#include "workspace/workspaceviewmodel.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tst_quillmereapp {

namespace {

// Answers every message box that comes up with its default button and keeps its text.
class AlertAnswerer {
public:
    // A timer also fires in the nested event loop of a modal box, so a box gets its answer even
    // while the code that opened it is still waiting.
    AlertAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // A box that has been answered can stay in the widget list for a while, hidden.
                // The visibility test keeps its text from being recorded twice.
                if (box && box->isVisible()) {
                    m_texts.append(box->text() + u'\n' + box->informativeText());
                    // Comes after the text is read, as ending the box may lead to its deletion. No
                    // button is clicked: Ok's code simply becomes the result.
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start();
    }
    const QStringList& texts() const { return m_texts; }

private:
    QTimer m_timer;
    // One entry per box, in the order answered; the file test matches entry i with the i-th
    // expected failure.
    QStringList m_texts;
};

// True only when every byte was accepted. An existing file is replaced, and the file is closed on
// return, before the caller uses the path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of the kind named in dir; an empty path when it could not be made.
QString makeFile(const QDir& dir, const QString& kind)
{
    if (kind == u"invalid UTF-8") {
        const QString path = dir.filePath(u"latin1.md"_qs);
        // 0xE9 begins a three-byte sequence in UTF-8, but a space follows it instead of a
        // continuation byte, so decoding as UTF-8 fails.
        return writeFile(path, "Caf\xe9 cr\xe8me\n") ? path : QString();
    }
    if (kind == u"binary") {
        const QString path = dir.filePath(u"picture.bin"_qs);
        // The literal carries its own length, so its zero bytes are written too. As a plain C
        // string it would end after the first 8 bytes.
        return writeFile(path, QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0")) ? path : QString();
    }
    if (kind == u"DOCX") {
        // The head of a real DOCX archive; nothing here turns it into Markdown.
        const QString path = dir.filePath(u"report.docx"_qs);
        return writeFile(path, QByteArrayLiteral("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0\xdf\xa4\xd2lZ\x01\0\0"))
            ? path
            : QString();
    }
    if (kind == u"FIFO") {
        const QString path = dir.filePath(u"pipe.md"_qs);
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here,
        // so a plain open would hang the test.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }
    if (kind == u"folder") {
        const QString path = dir.filePath(u"notes.md"_qs);
        return dir.mkdir(u"notes.md"_qs) ? path : QString();
    }
    if (kind == u"unreadable") {
        const QString path = dir.filePath(u"secret.md"_qs);
        // The permissions change only after the write. With write permission alone the owner
        // cannot read the file, yet the temporary folder can still remove it.
        return writeFile(path, "# Secret\n") && QFile::setPermissions(path, QFile::WriteOwner) ? path : QString();
    }
    // Any kind not matched above ends here too, so a misspelt kind in a data row yields a file
    // that opens.
    const QString path = dir.filePath(u"good.md"_qs);
    return writeFile(path, "# Good\n") ? path : QString();
}

} // namespace

class TestQuillmereApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void launchOpensOneMainWindow();
    void ctrlCommaOpensASingleSettingsWindow();
    void vaultCapRequestOpensTheVaultTab();
    void windowsAreIndependent();
    void namedFilesThatDoNotOpenAreReportedOnceShown_data();
    void namedFilesThatDoNotOpenAreReportedOnceShown();
};

void TestQuillmereApp::launchOpensOneMainWindow()
{
    QuillmereApp app;
    app.launch();
    QCOMPARE(app.mainWindows().size(), 1);
    MainWindow* window = app.mainWindows().first();
    QVERIFY(window->isVisible());
    // Holds only while no window frame is saved, since a stored frame sets the first window's
    // geometry.
    QCOMPARE(window->size(), QSize(900, 700));
}

void TestQuillmereApp::ctrlCommaOpensASingleSettingsWindow()
{
    QuillmereApp app;
    app.launch();
    MainWindow* window = app.mainWindows().first();
    // Shortcuts are matched against the active window, so the key press must wait for activation.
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

void TestQuillmereApp::vaultCapRequestOpensTheVaultTab()
{
    QuillmereApp app;
    app.launch();
    QCOMPARE(app.settingsWindow(), nullptr);
    // What the vault-cap dialog's raise button posts.
    CommandBus::shared().post(CommandNames::openPreferences);
    // Both posts must have taken effect by the time they return: the checks follow without running
    // the event loop.
    CommandBus::shared().post(CommandNames::selectVaultSettingsTab);
    QVERIFY(app.settingsWindow() != nullptr);
    QVERIFY(app.settingsWindow()->isVisible());
    QCOMPARE(app.settingsWindow()->selectedTab(), PreferencesTab::vault);
    // Also when the window is already open on another tab.
    app.settingsWindow()->selectTab(PreferencesTab::themes);
    CommandBus::shared().post(CommandNames::openPreferences);
    CommandBus::shared().post(CommandNames::selectVaultSettingsTab);
    QCOMPARE(app.settingsWindow()->selectedTab(), PreferencesTab::vault);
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
    // The window goes away through the event loop, so the count is polled until it falls from 2 to
    // 1. The pointer a must not be used from here on.
    QTRY_COMPARE(app.mainWindows().size(), 1);
}

void TestQuillmereApp::namedFilesThatDoNotOpenAreReportedOnceShown_data()
{
    // The kinds of the files named on the command line, in order; "good" opens.
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("invalid UTF-8") << QStringList{u"invalid UTF-8"_qs};
    QTest::newRow("binary") << QStringList{u"binary"_qs};
    QTest::newRow("DOCX") << QStringList{u"DOCX"_qs};
    QTest::newRow("FIFO") << QStringList{u"FIFO"_qs};
    QTest::newRow("folder") << QStringList{u"folder"_qs};
    QTest::newRow("unreadable") << QStringList{u"unreadable"_qs};
    QTest::newRow("two failures, each reported") << QStringList{u"binary"_qs, u"folder"_qs};
    QTest::newRow("a failure before a file that opens") << QStringList{u"invalid UTF-8"_qs, u"good"_qs};
}

void TestQuillmereApp::namedFilesThatDoNotOpenAreReportedOnceShown()
{
    QFETCH(QStringList, kinds);
    // Permission bits do not stop root, so the file would open and the expected alert would never
    // come.
    if (kinds.contains(u"unreadable"_qs) && ::geteuid() == 0)
        QSKIP("Every file is readable for root");
    // Declared before the app and therefore destroyed after it, so the files exist for the app's
    // whole life.
    QTemporaryDir dir;
    QStringList paths;
    QStringList failing;
    for (const QString& kind : std::as_const(kinds)) {
        const QString path = makeFile(QDir(dir.path()), kind);
        QVERIFY2(!path.isEmpty(), qPrintable(kind));
        paths.append(path);
        // Files open by their kind: a DOCX that cannot be converted says so, every
        // other failure names its file.
        if (kind == u"DOCX")
            failing.append(L10n::f(u"views.contentview.could_not_convert_docx_to_markdown"_qs));
        else if (kind != u"good")
            failing.append(QFileInfo(path).fileName());
    }
    const bool opensOne = kinds.contains(u"good"_qs);

    // Must be running before launch(), which may already raise a box.
    AlertAnswerer alerts;
    QuillmereApp app;
    app.launch(paths);
    MainWindow* window = app.mainWindows().first();
    QVERIFY(window->isVisible());
    // Alerts may arrive after launch() returns, hence the polling. For "binary" and "folder" it
    // waits for two texts, then expects picture.bin in the first and notes.md in the second.
    QTRY_COMPARE(alerts.texts().size(), failing.size());
    for (qsizetype i = 0; i < failing.size(); ++i)
        // (The names in the alerts are isolated for display.)
        QVERIFY2(VisualOrder::withoutMarks(alerts.texts()[i]).contains(failing[i]), qPrintable(alerts.texts()[i]));
    const auto document = window->contentView()->viewModel()->document();
    // With failures alone the window's document has no file; with "good" in the list it has one,
    // so an earlier failure must not stop later files.
    QCOMPARE(document->fileURL().has_value(), opensOne);

    // Each failure is put to the user once: not again later, nor when the window shows
    // again.
    QTest::qWait(100);
    // The 100 ms waits before and after this span several of the answerer's 10 ms ticks, so a
    // repeated alert would add a text and break the final count.
    window->hide();
    window->show();
    QTest::qWait(100);
    QCOMPARE(alerts.texts().size(), failing.size());
}

QUILLMERE_TEST_MAIN(TestQuillmereApp)
} // namespace tst_quillmereapp
#include "tst_quillmereapp.moc"
