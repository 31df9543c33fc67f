#include <QtTest>

#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWindow>

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "testenvironment.h"
#include "window/editorwindows.h"
#include "window/platformconnector.h"

#include "windowfixture.h"

using namespace Qt::StringLiterals;

// Keys typed from the moment a window shows, while the note it was asked to open is read,
// comes into the editor and is in: every one lands in the note, in order, whatever the
// note's size.
class TestTypingWhileOpening : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void keysTypedAsTheWindowShowsLandInTheNote_data();
    void keysTypedAsTheWindowShowsLandInTheNote();
    void keysTypedWhileTheFileIsReadWaitForIt_data();
    void keysTypedWhileTheFileIsReadWaitForIt();
    void keysTypedWhenTheReadFailsStayWhereTheyWereTyped();

private:
    QTemporaryDir m_dir;
    int m_notes = 0;
};

namespace {

const QString alphabet = u"abcdefghijklmnopqrstuvwxyz"_s;
// With characters an input method composes among the keys.
const QString composedAlphabet = u"abc\u00E4def\u65E5\u672Cghijklmnopqrstuvwxyz"_s;

// A keyboard as the desktop delivers it: each key reaches whatever widget of the window
// has the keyboard when the key comes, keys come between turns of the event loop, and the
// window handles whatever it was asked to do before them first. A character beyond ASCII
// comes as an input method commits it.
class Keyboard : public QObject {
public:
    Keyboard(QWindow* window, QString keys, int intervalMilliseconds)
        : m_window(window)
        , m_keys(std::move(keys))
    {
        m_timer.setInterval(intervalMilliseconds);
        connect(&m_timer, &QTimer::timeout, this, [this] { typeNext(); });
    }
    void start() { m_timer.start(); }
    // Types the next `count` keys now, one turn of the event loop apart.
    void type(int count)
    {
        for (int i = 0; i < count; ++i) {
            typeNext();
            QCoreApplication::processEvents();
        }
    }
    bool done() const { return m_typed == m_keys.size(); }

private:
    void typeNext()
    {
        if (done() || !m_window) {
            m_timer.stop();
            return;
        }
        const QChar key = m_keys.at(m_typed++);
        if (key.unicode() < 0x80) {
            QTest::keyClick(m_window.data(), key.toLatin1());
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(key);
        QCoreApplication::sendEvent(m_window->focusObject(), &commit);
    }

    QPointer<QWindow> m_window;
    QString m_keys;
    qsizetype m_typed = 0;
    QTimer m_timer;
};

// A main window about to show, asked to open a file as the desktop asks it (a file given
// on the command line): once the window is ready.
struct OpeningWindow {
    QPointer<MainWindow> window = new MainWindow;
    ScriptedAsker asker;
    QMetaObject::Connection ready;

    explicit OpeningWindow(const QString& path)
    {
        content()->setAsker(&asker);
        ready = QObject::connect(
            &EditorWindows::shared(), &EditorWindows::windowReady, window, [this, path](MainWindow* shown) {
                if (shown != window)
                    return;
                QObject::disconnect(ready);
                CommandBus::shared().post(
                    CommandNames::openFileFromOS, nullptr,
                    {{CommandNames::urlKey, QUrl::fromLocalFile(path)},
                     {CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*content()->hostWindowID())}});
            });
    }
    ~OpeningWindow()
    {
        QObject::disconnect(ready);
        if (window)
            window->closeAfterGuard();
    }
    ContentView* content() const { return window->contentView(); }
    WorkspaceViewModel* model() const { return content()->viewModel(); }
    EditorTextView* view() const { return content()->editor()->textView(); }
    // Shows the window; the desktop hands it the keyboard.
    QWindow* show()
    {
        window->show();
        window->activateWindow();
        return window->windowHandle();
    }
    bool showsFile(const QString& path) const
    {
        const auto& document = model()->document();
        return document && document->fileURL() == std::optional<QString>(path) && !view()->isLoadingText();
    }
};

// Holds every read of the window's files until the answer is released; a read still held
// when the test ends is let go by it.
std::shared_ptr<QSemaphore> holdReads(OpeningWindow& w)
{
    auto letGo = std::make_shared<QSemaphore>();
    w.model()->documentLoads().setBackgroundBytes(0);
    w.model()->documentLoads().setBeforeReadForTesting([letGo] { letGo->acquire(); });
    return letGo;
}

} // namespace

void TestTypingWhileOpening::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    PlatformConnector::setConnect([] {});
}

void TestTypingWhileOpening::cleanupTestCase()
{
    PlatformConnector::setConnect({});
}

void TestTypingWhileOpening::keysTypedAsTheWindowShowsLandInTheNote_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("interval");
    const QString huge = u"---\ntitle: "_s + u"Long title "_s.repeated((5 << 20) / 11) + u"\n---\nbody\n"_s;
    QTest::newRow("5 MB front-matter value, keys one turn apart") << huge << 0;
    QTest::newRow("5 MB front-matter value, keys 3 ms apart") << huge << 3;
    QTest::newRow("small note, keys one turn apart") << u"---\ntitle: Short\n---\nbody\n"_s << 0;
    QTest::newRow("small note, keys 3 ms apart") << u"---\ntitle: Short\n---\nbody\n"_s << 3;
}

// The note is opened as a file given on the command line, with the sizes the program
// uses; the keys start as the window shows.
void TestTypingWhileOpening::keysTypedAsTheWindowShowsLandInTheNote()
{
    QFETCH(QString, content);
    QFETCH(int, interval);
    const QString path = m_dir.filePath(u"note-%1.md"_s.arg(++m_notes));
    QVERIFY(write(path, content.toUtf8()));

    OpeningWindow w(path);
    Keyboard keyboard(w.show(), alphabet, interval);
    keyboard.start();
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.done() && w.showsFile(path), 30000);

    const QString typed = alphabet + content;
    QCOMPARE(w.view()->documentText().first(40), typed.first(40));
    QVERIFY(w.view()->documentText() == typed);
    QVERIFY(w.model()->document()->content() == typed);
    QVERIFY(w.model()->document()->isModified());
    // Nothing went to the untitled note the window showed first.
    QCOMPARE(w.model()->openTabs().size(), 1);
}

void TestTypingWhileOpening::keysTypedWhileTheFileIsReadWaitForIt_data()
{
    // Keys typed while the file is read; the rest follow one turn apart from there on,
    // while the text comes into the editor in pieces and after.
    QTest::addColumn<int>("whileRead");
    QTest::newRow("one key") << 1;
    QTest::newRow("seven keys, a composed one among them") << 7;
    QTest::newRow("all keys") << int(composedAlphabet.size());
}

void TestTypingWhileOpening::keysTypedWhileTheFileIsReadWaitForIt()
{
    QFETCH(int, whileRead);
    const QString content =
        u"---\ntitle: "_s + u"x"_s.repeated(3000) + u"\n---\n"_s + u"line of the body\n"_s.repeated(200);
    const QString path = m_dir.filePath(u"held-%1.md"_s.arg(whileRead));
    QVERIFY(write(path, content.toUtf8()));

    OpeningWindow w(path);
    const std::shared_ptr<QSemaphore> letGo = holdReads(w);
    const auto release = qScopeGuard([letGo] { letGo->release(1000); });
    w.view()->setPiecewiseLoadLengths(1000, 256, 8);
    Keyboard keyboard(w.show(), composedAlphabet, 0);
    QTRY_VERIFY(w.model()->isLoading());
    keyboard.type(whileRead);
    QVERIFY(w.model()->isLoading());
    // The untitled note shown meanwhile takes none of them.
    QCOMPARE(w.model()->document()->content(), QString());
    letGo->release();
    QTRY_VERIFY(w.view()->isLoadingText() || w.showsFile(path));
    keyboard.type(int(composedAlphabet.size()) - whileRead);
    QTRY_VERIFY(w.showsFile(path));

    QCOMPARE(w.model()->document()->content(), composedAlphabet + content);
    QCOMPARE(w.view()->documentText(), composedAlphabet + content);
    QCOMPARE(w.model()->openTabs().size(), 1);
    // Typing goes on as ever.
    QTest::keyClick(w.window->windowHandle(), Qt::Key_Exclam);
    QCOMPARE(w.model()->document()->content(), composedAlphabet + u"!"_s + content);
}

// A file that cannot be read shows no note: the keys typed while it was tried land in the
// note the window shows, in order.
void TestTypingWhileOpening::keysTypedWhenTheReadFailsStayWhereTheyWereTyped()
{
    const QString path = m_dir.filePath(u"not-utf8.md"_s);
    QVERIFY(write(path, QByteArray("---\ntitle: \xff\xfe broken\n---\n").repeated(50)));

    OpeningWindow w(path);
    const std::shared_ptr<QSemaphore> letGo = holdReads(w);
    const auto release = qScopeGuard([letGo] { letGo->release(1000); });
    Keyboard keyboard(w.show(), alphabet, 0);
    QTRY_VERIFY(w.model()->isLoading());
    keyboard.type(5);
    letGo->release();
    QTRY_VERIFY(!w.model()->isLoading());
    keyboard.type(21);
    QTRY_COMPARE(w.model()->document()->content(), alphabet);
    QVERIFY(!w.model()->document()->fileURL());
    QCOMPARE(w.asker.errors.size(), 1);
}

QTEST_MAIN(TestTypingWhileOpening)
#include "tst_typingwhileopening.moc"
