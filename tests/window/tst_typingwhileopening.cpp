#include <QTest>

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWindow>

#include "automation/actionrunner.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingwindowaccess.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/futures.h"
#include "testenvironment.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testregistry.h"
#include "window/editorwindows.h"
#include "window/inspectorwiring.h"
#include "window/platformconnector.h"
#include "workspace/renamejournal.h"
#include "workspace/vaultfileoperations.h"

#include "openingwindow.h"
#include "windowfixture.h"

namespace tst_typingwhileopening {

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
    void keysGoToTheNoteShownWhileAnotherIsRead_data();
    void keysGoToTheNoteShownWhileAnotherIsRead();
    void keysForANoteComingInSurviveATabSwitch_data();
    void keysForANoteComingInSurviveATabSwitch();
    void keysAndSaveLandInTheSplitsOtherColumn();
    void keysForAVaultNoteBeingReadArrive_data();
    void keysForAVaultNoteBeingReadArrive();
    void closingANoteComingInSaysWhatItWaitsFor_data();
    void closingANoteComingInSaysWhatItWaitsFor();
    void keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt_data();
    void keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt();
    void changesWhileANoteOpensLandAsOnALoadedNote_data();
    void changesWhileANoteOpensLandAsOnALoadedNote();
    void saveWhileARenameRewritesTheNoteWritesTheNewLinks_data();
    void saveWhileARenameRewritesTheNoteWritesTheNewLinks();

private:
    // A short note and a long one, whose text comes into an editor in pieces, written
    // to the test's folder under names of their own.
    struct ShortAndLong {
        QString shortPath;
        QString longPath;
        QByteArray shortText;
        QByteArray longText;
    };
    ShortAndLong writeShortAndLong(const QString& shortName, const QString& longName);

    QTemporaryDir m_dir;
    int m_notes = 0;
};

using namespace OpeningFixture;

TestTypingWhileOpening::ShortAndLong TestTypingWhileOpening::writeShortAndLong(const QString& shortName,
                                                                               const QString& longName)
{
    ShortAndLong notes;
    notes.shortPath = m_dir.filePath(u"%1-%2.md"_s.arg(shortName).arg(++m_notes));
    notes.longPath = m_dir.filePath(u"%1-%2.md"_s.arg(longName).arg(++m_notes));
    notes.shortText = "# " + shortName.toUtf8() + "\n";
    notes.longText = "# " + longName.toUtf8() + "\n\n" + QByteArray("A line that comes in a piece.\n").repeated(3000);
    if (!write(notes.shortPath, notes.shortText) || !write(notes.longPath, notes.longText))
        return {};
    return notes;
}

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

void TestTypingWhileOpening::keysGoToTheNoteShownWhileAnotherIsRead_data()
{
    // Short notes and a long one named on the command line, the long one last: the short
    // ones are in at once, the long one is read away from the window, its tab in front
    // from the start. The keys go, with real keys and clicks, to the note in front; "^S"
    // is File > Save, "tab:N" clicks the tab of the Nth short note and then into its text.
    QTest::addColumn<int>("shortNotes");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("typed"); // in front of each short note once saved
    QTest::addColumn<QString>("longTyped"); // in front of the long note
    QTest::addColumn<bool>("longSaved");
    QTest::addColumn<int>("inFront"); // the short note in front at the end, -1 the long one
    QTest::newRow("typed into the long note, no save")
        << 1 << QStringList{u"abc"_s} << QStringList{QString()} << u"abc"_s << false << -1;
    QTest::newRow("typed into the long note and saved")
        << 1 << QStringList{u"abc"_s, u"^S"_s} << QStringList{QString()} << u"abc"_s << true << -1;
    QTest::newRow("typed into the long note, then a short one's tab, typed and saved")
        << 2 << QStringList{u"ab"_s, u"tab:0"_s, u"cd"_s, u"^S"_s} << QStringList{u"cd"_s, QString()} << u"ab"_s
        << false << 0;
    QTest::newRow("two short notes typed and saved while the long one is read")
        << 2 << QStringList{u"tab:1"_s, u"ab"_s, u"^S"_s, u"tab:0"_s, u"cd"_s, u"^S"_s}
        << QStringList{u"cd"_s, u"ab"_s} << QString() << false << 0;
}

// A long note asked for comes to the front at once, before it is read, and what is typed
// from then on goes to it; keys typed into a short note whose tab was clicked meanwhile
// land there at once, and Save writes them to its file. The long note's tab never comes
// to the front by itself.
void TestTypingWhileOpening::keysGoToTheNoteShownWhileAnotherIsRead()
{
    QFETCH(int, shortNotes);
    QFETCH(QStringList, script);
    QFETCH(QStringList, typed);
    QFETCH(QString, longTyped);
    QFETCH(bool, longSaved);
    QFETCH(int, inFront);
    QStringList paths;
    QList<QByteArray> texts;
    for (int i = 0; i < shortNotes; ++i) {
        paths << m_dir.filePath(u"short-%1-%2.md"_s.arg(++m_notes).arg(i));
        texts << QByteArray("# Short ") + QByteArray::number(i) + "\n\nA line.\n";
    }
    const QString longPath = m_dir.filePath(u"long-%1.md"_s.arg(++m_notes));
    const QByteArray longText = "# Long\n\n" + QByteArray("A line of the long note.\n").repeated(400);
    for (qsizetype i = 0; i < paths.size(); ++i)
        QVERIFY(write(paths[i], texts[i]));
    QVERIFY(write(longPath, longText));

    OpeningWindow w(paths + QStringList{longPath});
    const std::shared_ptr<QSemaphore> letGo = holdReads(w, 4096);
    const auto release = qScopeGuard([letGo] { letGo->release(1000); });
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.model()->isLoading() && w.model()->openTabs().size() == shortNotes + 1);
    // The long note's tab is in front, saying that it opens.
    QTRY_VERIFY(w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(longPath));
    for (const QString& step : script) {
        if (step == u"^S")
            save(w);
        else if (step.startsWith(u"tab:")) {
            clickTabOf(w, paths[step.sliced(4).toInt()]);
            QTRY_VERIFY(w.showsFile(paths[step.sliced(4).toInt()]));
            clickIntoTheText(w);
        } else
            typeKeys(keyboard, step);
        QCoreApplication::processEvents();
    }
    QVERIFY(w.model()->isLoading());
    QTRY_VERIFY(!w.model()->isSaving());
    for (qsizetype i = 0; i < paths.size(); ++i)
        QCOMPARE(readAll(paths[i]), typed[i].toUtf8() + texts[i]);
    QCOMPARE(readAll(longPath), longText);
    const std::optional<QUuid> frontBefore = w.model()->activeTabID();
    letGo->release();
    QTRY_VERIFY(!w.model()->isLoading());
    QCOMPARE(w.model()->activeTabID(), frontBefore);
    if (inFront < 0) {
        QTRY_VERIFY(w.showsFile(longPath));
        QTRY_COMPARE(w.view()->documentText(), longTyped + QString::fromUtf8(longText));
    } else {
        QVERIFY(w.showsFile(paths[inFront]));
        clickTabOf(w, longPath);
        QTRY_VERIFY(w.showsFile(longPath));
        QTRY_COMPARE(w.view()->documentText(), longTyped + QString::fromUtf8(longText));
    }
    QTRY_VERIFY(!w.model()->isSaving());
    QCOMPARE(readAll(longPath), longSaved ? longTyped.toUtf8() + longText : longText);
    QCOMPARE(w.model()->document()->isModified(), !longSaved && !longTyped.isEmpty());
    QCOMPARE(w.model()->openTabs().size(), shortNotes + 1);
    QVERIFY(w.asker.errors.isEmpty());
}

void TestTypingWhileOpening::keysForANoteComingInSurviveATabSwitch_data()
{
    // While the long note's text comes into the editor `keys` are typed there (and File >
    // Save chosen with `saved`), then the short note's tab is clicked, `other` typed into its
    // text and saved, and the long note's tab clicked again.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("other");
    QTest::newRow("keys, then back") << u"Hi"_s << false << QString();
    QTest::newRow("keys and Save, then back") << u"Hi"_s << true << QString();
    QTest::newRow("keys and Save, keys in the other note, back")
        << u"Hi"_s << true << u"xy"_s;
    QTest::newRow("an emoji and a joiner among the keys")
        << u"a\U0001F600\u200Db"_s << true << u"z"_s;
}

// Keys and a Save held for a long note whose text comes in survive a click on another
// tab: once the note is shown again and its text is in, they land in it, in order, and
// the save writes them to its file.
void TestTypingWhileOpening::keysForANoteComingInSurviveATabSwitch()
{
    QFETCH(QString, keys);
    QFETCH(bool, saved);
    QFETCH(QString, other);
    const auto [shortPath, longPath, shortText, longText] = writeShortAndLong(u"Other"_s, u"Coming"_s);
    QVERIFY(!shortPath.isEmpty());

    OpeningWindow w(QStringList{shortPath, longPath});
    w.view()->setPiecewiseLoadLengths(1000, 256, 8);
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.model()->openTabs().size() == 2 && w.view()->isLoadingText());
    QCOMPARE(w.model()->document()->fileURL(), std::optional<QString>(longPath));
    // A character beyond ASCII comes as an input method commits it.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(keyboard, c.toLatin1());
            continue;
        }
        QString text(c);
        if (c.isHighSurrogate())
            text += keys.at(++i);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(keyboard->focusObject(), &commit);
    }
    if (saved)
        save(w);
    QVERIFY(w.view()->isLoadingText());
    clickTabOf(w, shortPath);
    QTRY_VERIFY(w.showsFile(shortPath));
    if (!other.isEmpty()) {
        clickIntoTheText(w);
        typeKeys(keyboard, other);
        QCOMPARE(w.model()->document()->content(), other + QString::fromUtf8(shortText));
        save(w);
    }
    // Nothing of the long note's keys reached the short note, nor its file.
    QCOMPARE(readAll(longPath), longText);
    clickTabOf(w, longPath);
    QTRY_VERIFY_WITH_TIMEOUT(w.showsFile(longPath) && !w.model()->isSaving(), 20000);

    const QString landed = keys + QString::fromUtf8(longText);
    QVERIFY(w.view()->documentText() == landed);
    QVERIFY(w.model()->document()->content() == landed);
    QCOMPARE(w.model()->document()->isModified(), !saved);
    QCOMPARE(readAll(longPath), saved ? landed.toUtf8() : longText);
    QCOMPARE(readAll(shortPath), other.toUtf8() + shortText);
    // Typing goes on where the caret stands in a note shown again: at the start, as in
    // a note whose text was in when it was left.
    clickIntoTheText(w);
    QTest::keyClick(keyboard, Qt::Key_Exclam);
    QVERIFY(w.model()->document()->content() == u"!"_s + keys + QString::fromUtf8(longText));
}

// Keys and a Save held for a long note whose text comes in, when the note is next shown
// in the split's right column while another note is current on the left: they land in
// it there, and the save writes that note's file, not the current one's.
void TestTypingWhileOpening::keysAndSaveLandInTheSplitsOtherColumn()
{
    AppSettings::shared().setSplitViewActive(false);
    const auto splitOff = qScopeGuard([] { AppSettings::shared().setSplitViewActive(false); });
    const auto [shortPath, longPath, shortText, longText] = writeShortAndLong(u"Left"_s, u"Right"_s);
    QVERIFY(!shortPath.isEmpty());

    OpeningWindow w(QStringList{shortPath, longPath});
    w.view()->setPiecewiseLoadLengths(1000, 256, 8);
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.model()->openTabs().size() == 2 && w.view()->isLoadingText());
    QCOMPARE(w.model()->document()->fileURL(), std::optional<QString>(longPath));
    const std::shared_ptr<MarkdownDocument> longNote = w.model()->document();
    typeKeys(keyboard, u"Hi"_s);
    save(w);
    QVERIFY(w.view()->isLoadingText());
    clickTabOf(w, shortPath);
    QTRY_VERIFY(w.showsFile(shortPath));
    QCOMPARE(readAll(longPath), longText);

    // The split's right column takes the other open tab: the long note.
    w.content()->toggleSplitView();
    QVERIFY(w.content()->splitViewEffective());
    QCOMPARE(w.content()->secondaryDocument(), longNote);
    QTRY_VERIFY_WITH_TIMEOUT(!w.content()->secondaryEditor()->textView()->isLoadingText() && !w.model()->isSaving()
                                 && readAll(longPath) != longText,
                             20000);
    const QString landed = u"Hi"_s + QString::fromUtf8(longText);
    QVERIFY(w.content()->secondaryEditor()->textView()->documentText() == landed);
    QVERIFY(longNote->content() == landed);
    QVERIFY(!longNote->isModified());
    QCOMPARE(readAll(longPath), landed.toUtf8());
    // The note on the left is untouched, still current, and its file as it was.
    QCOMPARE(w.model()->document()->fileURL(), std::optional<QString>(shortPath));
    QCOMPARE(w.model()->document()->content(), QString::fromUtf8(shortText));
    QVERIFY(!w.model()->document()->isModified());
    QCOMPARE(readAll(shortPath), shortText);
}

void TestTypingWhileOpening::closingANoteComingInSaysWhatItWaitsFor_data()
{
    // Keys typed for the long note while its text comes in (an emoji among them), then
    // Ctrl+W; the question about its unsaved edits is answered with Discard.
    QTest::addColumn<QString>("keys");
    QTest::newRow("keys typed for it: the close waits for its text") << u"H\U0001F600i"_s;
    QTest::newRow("nothing typed for it: the close does not wait") << QString();
}

// Ctrl+W on a long note whose text still comes into the editor. A close that must land
// what was typed for it first waits for the rest of the text (without a loop of its own:
// the command returns at once), and meanwhile the loading
// strip says how much of it is in, turn after turn; a close with nothing to land closes
// at once, and no strip is left behind.
void TestTypingWhileOpening::closingANoteComingInSaysWhatItWaitsFor()
{
    QFETCH(QString, keys);
    const auto [shortPath, longPath, shortText, longText] = writeShortAndLong(u"Staying"_s, u"Closing"_s);
    QVERIFY(!shortPath.isEmpty());

    OpeningWindow w(QStringList{shortPath, longPath});
    w.view()->setPiecewiseLoadLengths(1000, 256, 1);
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.model()->openTabs().size() == 2 && w.view()->isLoadingText() && w.view()->loadedShare() > 0);
    QCOMPARE(w.model()->document()->fileURL(), std::optional<QString>(longPath));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).unicode() < 0x80) {
            QTest::keyClick(keyboard, keys.at(i).toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(keys.mid(i, 2));
        QCoreApplication::sendEvent(keyboard->focusObject(), &commit);
        ++i;
    }
    QVERIFY(w.view()->isLoadingText());
    w.asker.answers = {Asker::thirdButton};

    // What the strip says at every turn of the event loop while the close runs, and what
    // it should say: the share of the file's characters in the editor, in whole percent.
    const QLabel* strip = w.content()->editor()->loadingStrip();
    QStringList said;
    QStringList truth;
    bool closing = false;
    QTimer turns;
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, this, [&] {
        if (!closing || !w.view()->isLoadingText())
            return;
        said << (strip->isVisibleTo(w.content()) ? strip->text() : QString());
        const qint64 in = w.view()->document()->characterCount() - 1;
        truth << L10n::f(u"editor.loading_text"_s, {std::min<qint64>(99, in * 100 / longText.size())});
    });
    turns.start();
    closing = true;
    CommandBus::shared().post(CommandNames::closeActiveTabOrWindow);
    // The window waits as a state of its own, turn after turn, until the tab has gone.
    QTRY_COMPARE_WITH_TIMEOUT(w.model()->openTabs().size(), 1, 60000);
    closing = false;
    turns.stop();

    QCOMPARE(said, truth);
    if (!keys.isEmpty()) {
        // The close waited while the rest came in, and the strip went along with it.
        QVERIFY(said.size() > 1);
        QVERIFY(said.first() != said.last());
        QCOMPARE(w.asker.questions.size(), 1);
    } else {
        QVERIFY(said.isEmpty());
        QVERIFY(w.asker.questions.isEmpty());
    }
    QCOMPARE(w.model()->openTabs().size(), 1);
    QTRY_VERIFY(w.showsFile(shortPath));
    QVERIFY(!strip->isVisibleTo(w.content()));
    QCOMPARE(readAll(longPath), longText);
    QCOMPARE(readAll(shortPath), shortText);
}

void TestTypingWhileOpening::keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt_data()
{
    // Whether the first long note is still read when the second is handed over (as a
    // second launch hands its files to the window), or in already, as the reference.
    QTest::addColumn<bool>("firstStillRead");
    QTest::newRow("the first note still read") << true;
    QTest::newRow("the first note in") << false;
}

// `quillmere first.md`, then `quillmere second.md` while the first is read: the second's
// tab comes to the front and waits for its own read from the moment it shows, so that
// the keys typed at once land in its text, never in a note its read then replaces.
void TestTypingWhileOpening::keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt()
{
    QFETCH(bool, firstStillRead);
    const QString firstPath = m_dir.filePath(u"first-long-%1.md"_s.arg(++m_notes));
    const QString secondPath = m_dir.filePath(u"second-long-%1.md"_s.arg(++m_notes));
    const QByteArray firstText = "# First\n\n" + QByteArray("A line of the first note.\n").repeated(400);
    const QByteArray secondText = "# Second\n\n" + QByteArray("A line of the second note.\n").repeated(300);
    QVERIFY(write(firstPath, firstText));
    QVERIFY(write(secondPath, secondText));

    OpeningWindow w(firstPath);
    const std::shared_ptr<QSemaphore> letGo = holdReads(w, 4096);
    const auto release = qScopeGuard([letGo] { letGo->release(1000); });
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(firstPath));
    if (!firstStillRead) {
        letGo->release();
        QTRY_VERIFY(w.showsFile(firstPath));
    }
    CommandBus::shared().post(
        CommandNames::openFileFromOS, nullptr,
        {{CommandNames::urlKey, QUrl::fromLocalFile(secondPath)},
         {CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*w.content()->hostWindowID())}});
    QTRY_VERIFY(w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(secondPath));
    typeKeys(keyboard, u"T4 "_s);
    QVERIFY(w.view()->isAwaitingText());
    letGo->release(2);
    QTRY_VERIFY(w.showsFile(secondPath) && !w.model()->isLoading());

    QTRY_COMPARE(w.view()->documentText(), u"T4 "_s + QString::fromUtf8(secondText));
    QVERIFY(w.model()->document()->isModified());
    QCOMPARE(w.model()->openTabs().size(), 2);
    for (const WorkspaceTab& tab : w.model()->openTabs()) {
        QVERIFY(tab.document() && tab.document()->fileURL());
        if (tab.document()->fileURL() == std::optional<QString>(firstPath)) {
            QVERIFY(tab.document()->content() == QString::fromUtf8(firstText));
            QVERIFY(!tab.document()->isModified());
        }
    }
    QVERIFY(w.asker.errors.isEmpty());
}

void TestTypingWhileOpening::changesWhileANoteOpensLandAsOnALoadedNote_data()
{
    // The same steps on the long note while it opens (its file read, or its text coming
    // into the editor in pieces) and on the note once its text is in: "keys:" types real
    // keys, "insert:" and "write:" are a script's InsertText and WriteContent, "property:"
    // adds a property in the inspector, "tab" clicks the other note's tab and this one's
    // again, "undo" is Ctrl+Z. "replace:" is a script's ReplaceSelection, "save" its Save
    // (what the file holds when the Save answers is compared too), "frontmatter" the
    // built-in front matter check run as the action palette and RunAction run it.
    // "press tab after:K, keys:L" presses the other note's tab, types K while the button
    // is down (on the loaded note K puts a dot on its tab, and the strip is rebuilt before
    // the button comes up), releases it, types L into the note that tab shows and clicks
    // this note's tab again.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("steps");
    const QStringList insert{u"keys:a1 a2 "_s, u"insert:[S1]"_s, u"keys:a3 a4 "_s};
    const QStringList writeAll{u"keys:a1 a2 "_s, u"write:NEW"_s, u"keys:a3 a4 "_s};
    const QStringList property{u"keys:AAA "_s, u"property:tag=v1"_s, u"keys:B"_s};
    const QStringList undoAfterTab{u"keys:x1 x2 x3 "_s, u"tab"_s, u"keys:z1 z2 "_s, u"undo"_s, u"keys:!"_s};
    const QStringList insertSave{u"keys:a1 "_s, u"insert:pz1 "_s, u"save"_s, u"keys:a3 "_s};
    const QStringList replaceSave{u"keys:a1 "_s, u"replace:pz2 "_s, u"save"_s, u"keys:a3 "_s};
    const QStringList writeSave{u"keys:a1 "_s, u"write:pz3 NEW"_s, u"save"_s, u"keys:a3 "_s};
    const QStringList frontmatter{u"keys:AB"_s, u"frontmatter"_s, u"keys:CD"_s};
    const QStringList pressTab{u"press tab after:a1 , keys:CL2 "_s, u"keys:a2 "_s};
    QTest::newRow("InsertText while the file is read") << u"read"_s << insert;
    QTest::newRow("WriteContent while the file is read") << u"read"_s << writeAll;
    QTest::newRow("InsertText while the text comes in") << u"comingIn"_s << insert;
    QTest::newRow("WriteContent while the text comes in") << u"comingIn"_s << writeAll;
    QTest::newRow("property after keys at the top while the text comes in") << u"comingIn"_s << property;
    QTest::newRow("undo after a tab switch while the text comes in") << u"comingIn"_s << undoAfterTab;
    QTest::newRow("InsertText then Save while the file is read") << u"read"_s << insertSave;
    QTest::newRow("InsertText then Save while the text comes in") << u"comingIn"_s << insertSave;
    QTest::newRow("ReplaceSelection then Save while the file is read") << u"read"_s << replaceSave;
    QTest::newRow("ReplaceSelection then Save while the text comes in") << u"comingIn"_s << replaceSave;
    QTest::newRow("WriteContent then Save while the file is read") << u"read"_s << writeSave;
    QTest::newRow("WriteContent then Save while the text comes in") << u"comingIn"_s << writeSave;
    QTest::newRow("front matter check while the file is read") << u"read"_s << frontmatter;
    QTest::newRow("front matter check while the text comes in") << u"comingIn"_s << frontmatter;
    QTest::newRow("keys after a tab pressed as the strip changes, while the text comes in")
        << u"comingIn"_s << pressTab;
}

// Whatever reaches a note while it opens (keys, a script's edit, a property, a tab switch,
// an undo) lands as it does on the same note once its text is in: the texts, the saved
// state and the caret are the same.
void TestTypingWhileOpening::changesWhileANoteOpensLandAsOnALoadedNote()
{
    QFETCH(QString, opening);
    QFETCH(QStringList, steps);
    const auto [shortPath, longPath, shortText, longText] = writeShortAndLong(u"Beside"_s, u"Opening"_s);
    QVERIFY(!shortPath.isEmpty());
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const auto noAccess = qScopeGuard([&bridge] { bridge.setWindowAccess(nullptr); });

    struct Outcome {
        QString text;
        int caret = 0;
        bool modified = false;
        // Each Save's answer with what the file held when it came, and each action's.
        QStringList answers;
    };
    const auto run = [&](const QString& mode) -> std::optional<Outcome> {
        QFile::remove(longPath);
        if (!write(longPath, longText))
            return std::nullopt;
        OpeningWindow w(QStringList{shortPath, longPath});
        FrontEditorAccess access(w.content());
        bridge.setWindowAccess(&access);
        std::shared_ptr<QSemaphore> letGo;
        if (mode == u"read")
            letGo = holdReads(w, 4096);
        const auto release = qScopeGuard([letGo] {
            if (letGo)
                letGo->release(1000);
        });
        if (mode == u"comingIn")
            w.view()->setPiecewiseLoadLengths(1000, 256, 8);
        QWindow* keyboard = w.show();
        if (mode == u"read") {
            if (!QTest::qWaitFor([&] {
                    return w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(longPath)
                        && w.view()->isAwaitingText();
                }))
                return std::nullopt;
        } else if (mode == u"comingIn") {
            if (!QTest::qWaitFor([&] { return w.model()->openTabs().size() == 2 && w.view()->isLoadingText(); }))
                return std::nullopt;
        } else if (!QTest::qWaitFor([&] { return w.model()->openTabs().size() == 2 && w.showsFile(longPath); })) {
            return std::nullopt;
        }
        w.model()->makeScriptingTarget();
        w.view()->setFocus();
        QStringList answers;
        int pending = 0;
        const auto answered = [&](const QString& answer) {
            answers << answer;
            --pending;
        };
        for (const QString& step : steps) {
            if (step.startsWith(u"keys:")) {
                typeKeys(keyboard, step.sliced(5));
            } else if (step.startsWith(u"insert:")) {
                if (!bridge.insertAtCursor(step.sliced(7)))
                    return std::nullopt;
            } else if (step.startsWith(u"write:")) {
                if (!bridge.writeContent(step.sliced(6)))
                    return std::nullopt;
            } else if (step.startsWith(u"replace:")) {
                if (!bridge.replaceSelection(step.sliced(8)))
                    return std::nullopt;
            } else if (step == u"save") {
                ++pending;
                Futures::then(bridge.saveFrontDocument(), w.content(), [&, path = longPath](bool saved) {
                    answered(u"saved %1: "_s.arg(saved) + QString::fromUtf8(readAll(path)));
                });
            } else if (step == u"frontmatter") {
                ++pending;
                Futures::then(ActionRunner::run(u"frontmatter-validator"_s, {}), w.content(),
                              [&](const ActionResult& result) { answered(ActionRunner::replyText(result)); });
            } else if (step.startsWith(u"press tab after:")) {
                const QString before = step.sliced(16).section(u", keys:"_s, 0, 0);
                const QString after = step.section(u", keys:"_s, 1);
                // The strip as it stands, laid out.
                InspectorWiring::of(*w.content())->refreshNow();
                QCoreApplication::processEvents();
                WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
                WorkspaceTabView* other = nullptr;
                for (WorkspaceTabView* view : strip->tabViews())
                    if (view->tab().document() && view->tab().document()->fileURL() == std::optional<QString>(shortPath))
                        other = view;
                if (!other)
                    return std::nullopt;
                const QPoint at = other->mapTo(w.window, other->rect().center());
                QTest::mousePress(keyboard, Qt::LeftButton, {}, at);
                // Keys come while the button is down, without a turn of the event loop: on the
                // loaded note the first puts a dot on its tab, and the strip is rebuilt before
                // the button comes up.
                for (const QChar c : before)
                    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                InspectorWiring::of(*w.content())->refreshNow();
                // The button is held a moment: the window goes on meanwhile.
                QTest::qWait(100);
                QTest::mouseRelease(keyboard, Qt::LeftButton, {}, at);
                if (!QTest::qWaitFor([&] { return w.model()->document()->fileURL() == std::optional<QString>(shortPath); },
                                     2000))
                    return std::nullopt;
                w.view()->setFocus();
                typeKeys(keyboard, after);
                clickTabOf(w, longPath);
                w.view()->setFocus();
            } else if (step.startsWith(u"property:")) {
                const QStringList pair = step.sliced(9).split(u'=');
                WorkspaceInspectorView* inspector = InspectorWiring::of(*w.content())->panel()->workspaceInspector();
                inspector->draftKeyField()->setText(pair.first());
                inspector->draftValueField()->setText(pair.last());
                inspector->addButton()->click();
            } else if (step == u"tab") {
                clickTabOf(w, shortPath);
                if (!QTest::qWaitFor([&] { return w.showsFile(shortPath); }))
                    return std::nullopt;
                clickTabOf(w, longPath);
                w.view()->setFocus();
            } else if (step == u"undo") {
                QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier);
            }
        }
        // Every step was given while the note opened.
        if (mode == u"read" && !w.view()->isAwaitingText())
            return std::nullopt;
        if (mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        if (letGo)
            letGo->release();
        if (!QTest::qWaitFor(
                [&] {
                    return w.showsFile(longPath) && !HeldInput::holds(w.model()->document().get())
                        && !w.view()->holdsWaitingInput();
                },
                20000))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return pending == 0 && !w.model()->isSaving(); }, 20000))
            return std::nullopt;
        QCoreApplication::processEvents();
        if (w.view()->documentText() != w.model()->document()->content())
            return std::nullopt;
        return Outcome{w.model()->document()->content(), w.view()->textCursor().position(),
                       w.model()->document()->isModified(), answers};
    };
    const std::optional<Outcome> loaded = run(u"loaded"_s);
    QVERIFY(loaded);
    const std::optional<Outcome> whileOpening = run(opening);
    QVERIFY(whileOpening);
    QCOMPARE(whileOpening->text.left(60), loaded->text.left(60));
    QVERIFY(whileOpening->text == loaded->text);
    QCOMPARE(whileOpening->caret, loaded->caret);
    QCOMPARE(whileOpening->modified, loaded->modified);
    // A Save answers once the file holds what was sent before it, as on the loaded note;
    // an action answers as there.
    QCOMPARE(whileOpening->answers, loaded->answers);
    const bool saves = steps.contains(u"save"_s);
    for (const QString& answer : loaded->answers)
        if (answer.startsWith(u"saved"_s))
            QVERIFY2(answer.startsWith(u"saved 1: "_s) && answer.contains(u"pz"_s), qPrintable(answer.left(80)));
    if (steps.contains(u"frontmatter"_s))
        QVERIFY2(loaded->text.startsWith(u"---\ntitle: Opening"_s), qPrintable(loaded->text.left(80)));
    // The long note's file is untouched unless saved, the other note's too.
    if (!saves)
        QCOMPARE(readAll(longPath), longText);
    QCOMPARE(readAll(shortPath), shortText);
}

void TestTypingWhileOpening::saveWhileARenameRewritesTheNoteWritesTheNewLinks_data()
{
    // Steps given to a long note that links to "Target": "keys:" types real keys, "rename"
    // renames Target to "Renamed" from the sidebar (its links in the note are rewritten
    // on a pool thread, which the test holds until every step was given, or until
    // "landed" lets it end), "save" is File > Save, "undo" Ctrl+Z, "redo" Ctrl+Shift+Z
    // and "right" the Right key.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("loaded: keys, save, keys")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:SAV1 "_s, u"save"_s, u"keys:UNSAV2 "_s};
    QTest::newRow("loaded: keys, save, keys, undo")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:TYPED2 "_s, u"save"_s, u"keys:AFTER3 "_s, u"undo"_s};
    QTest::newRow("loaded: keys before the rename, save, undo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"rename"_s, u"save"_s, u"undo"_s};
    QTest::newRow("coming in: keys, rename, save")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"save"_s};
    QTest::newRow("coming in: keys, rename, save, keys, undo")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"save"_s, u"keys:Y4 "_s, u"undo"_s};
    QTest::newRow("coming in: rename, keys, save, keys")
        << u"comingIn"_s << QStringList{u"rename"_s, u"keys:X3 "_s, u"save"_s, u"keys:Y4 "_s};
    // Undo and redo once the note took the new links: the user's steps, never the links.
    QTest::newRow("loaded: keys, rename, undo, redo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"rename"_s, u"landed"_s, u"undo"_s, u"redo"_s, u"save"_s};
    QTest::newRow("loaded: keys, rename, keys, undo twice, redo twice")
        << u"loaded"_s
        << QStringList{u"keys:QQ "_s, u"rename"_s, u"landed"_s, u"right"_s, u"keys:RR"_s, u"undo"_s,
                       u"undo"_s, u"undo"_s, u"redo"_s, u"redo"_s};
    QTest::newRow("loaded: keys, undo, rename, redo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"right"_s, u"keys:SS"_s, u"undo"_s, u"rename"_s,
                                      u"landed"_s, u"redo"_s, u"undo"_s, u"undo"_s, u"redo"_s};
    QTest::newRow("loaded: keys, save, keys, rename, undo, redo")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:TYPED2 "_s, u"save"_s, u"keys:AFTER3 "_s, u"undo"_s,
                                      u"landed"_s, u"redo"_s};
    QTest::newRow("coming in: keys, rename, undo, redo")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"landed"_s, u"undo"_s, u"redo"_s};
}

// A save given while a rename rewrites the links of the note (loaded, or still coming
// into the editor, with keys before and after it and an undo after it) writes the text of
// the moment it was given, with the new links, and so does every save after it: file,
// text and saved state are those of the same steps on the loaded note without the rename,
// with the new links. The rename's record goes.
void TestTypingWhileOpening::saveWhileARenameRewritesTheNoteWritesTheNewLinks()
{
    QFETCH(QString, opening);
    QFETCH(QStringList, steps);
    const QByteArray longText =
        "# Long\n\n" + QByteArray("A line that links to [[Target]] and [[Target|it]] in a piece.\n").repeated(3000);

    struct Outcome {
        QByteArray file;
        QString text;
        bool modified = false;
        QByteArray fileAfterNextSave;
        // The text and whether it is modified after each undo and redo once the rewrite
        // has ended.
        QList<std::pair<QString, bool>> afterMoves;
    };
    const auto run = [&](const QString& mode, bool renamed) -> std::optional<Outcome> {
        const QString folder = m_dir.filePath(u"renamed-vault-%1"_s.arg(++m_notes));
        if (!QDir().mkpath(folder))
            return std::nullopt;
        const QString start = folder + u"/Start.md"_s;
        const QString longPath = folder + u"/Long.md"_s;
        if (!write(start, "# Start\n") || !write(folder + u"/Target.md"_s, "# Target\n") || !write(longPath, longText))
            return std::nullopt;
        OpeningWindow w(start);
        QWindow* keyboard = w.show();
        if (!QTest::qWaitFor([&] { return w.showsFile(start); }))
            return std::nullopt;
        w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
        if (!QTest::qWaitFor([&] {
                return w.model()->vaultNotes().size() == 3 && !w.model()->indexBuildProgress().has_value();
            }))
            return std::nullopt;
        const auto noteNamed = [&](const QString& name) -> std::optional<VaultNoteRef> {
            for (const VaultNoteRef& note : w.model()->vaultNotes())
                if (note.relativePath == name)
                    return note;
            return std::nullopt;
        };
        // The rewrite of the long note waits until every step was given.
        auto letRewriteGo = std::make_shared<QSemaphore>();
        VaultFileOperations::setNoteReadHookForTesting([letRewriteGo](const QString& path) {
            if (QFileInfo(path).fileName() == u"Long.md"_s)
                letRewriteGo->tryAcquire(1, 20000);
        });
        const auto unhook = qScopeGuard([letRewriteGo] {
            letRewriteGo->release(100);
            VaultFileOperations::setNoteReadHookForTesting({});
        });
        if (mode == u"comingIn")
            w.view()->setPiecewiseLoadLengths(1000, 256, 4);
        w.model()->openNote(*noteNamed(u"Long.md"_s), true);
        if (mode == u"comingIn") {
            if (!QTest::qWaitFor([&] {
                    return w.model()->document()->fileURL() == std::optional<QString>(longPath)
                        && w.view()->isLoadingText();
                }))
                return std::nullopt;
        } else if (!QTest::qWaitFor([&] { return w.showsFile(longPath); })) {
            return std::nullopt;
        }
        w.view()->setFocus();
        bool landed = false;
        QList<std::pair<QString, bool>> afterMoves;
        for (const QString& step : steps) {
            if (step.startsWith(u"keys:")) {
                typeKeys(keyboard, step.sliced(5));
            } else if (step == u"rename" && renamed) {
                w.model()->renameNote(*noteNamed(u"Target.md"_s), u"Renamed"_s);
            } else if (step == u"save") {
                save(w);
            } else if (step == u"right") {
                QTest::keyClick(keyboard, Qt::Key_Right);
            } else if (step == u"landed") {
                letRewriteGo->release(100);
                // The rewrite has ended, and the editor took the new links (into its history
                // too, which may take it a few turns).
                if (!QTest::qWaitFor(
                        [&] {
                            return !w.model()->vaultFileOperations().isRewritingLinks() && !w.view()->editsUnderWay();
                        },
                        20000))
                    return std::nullopt;
                landed = true;
            } else if (step == u"undo" || step == u"redo") {
                QTest::keyClick(keyboard, Qt::Key_Z,
                                step == u"undo" ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
                if (landed && !w.view()->isLoadingText()) {
                    QCoreApplication::processEvents();
                    afterMoves.append({w.model()->document()->content(), w.model()->document()->isModified()});
                }
            }
        }
        if (mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        letRewriteGo->release(100);
        // The rewrite ends while the text still comes in, its change waiting behind the
        // keys and the save.
        QDeadlineTimer deadline(20000);
        while (w.model()->vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (renamed && mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        // The text comes in a piece per turn of the event loop: turns without waits.
        const QDeadlineTimer landing(20000);
        const auto allIn = [&] {
            return w.showsFile(longPath) && !HeldInput::holds(w.model()->document().get())
                && !w.view()->holdsWaitingInput() && !w.view()->editsUnderWay() && !w.model()->isSaving()
                && !w.model()->vaultFileOperations().isRewritingLinks();
        };
        while (!allIn() && !landing.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
        if (!allIn())
            return std::nullopt;
        QCoreApplication::processEvents();
        if (w.view()->documentText() != w.model()->document()->content())
            return std::nullopt;
        if (renamed && !RenameJournal::entries(folder).isEmpty())
            return std::nullopt;
        Outcome outcome{readAll(longPath), w.model()->document()->content(), w.model()->document()->isModified(), {},
                        afterMoves};
        // The next save writes the text as it stands, new links and all.
        save(w);
        if (!QTest::qWaitFor([&] { return !w.model()->isSaving() && !w.model()->document()->isModified(); }))
            return std::nullopt;
        outcome.fileAfterNextSave = readAll(longPath);
        return outcome;
    };
    const std::optional<Outcome> reference = run(u"loaded"_s, false);
    QVERIFY(reference);
    const std::optional<Outcome> renamed = run(opening, true);
    QVERIFY(renamed);
    const auto newLinks = [](QByteArray text) { return text.replace("[[Target", "[[Renamed"); };
    QCOMPARE(renamed->file.left(80), newLinks(reference->file).left(80));
    QVERIFY(renamed->file == newLinks(reference->file));
    QCOMPARE(renamed->text.left(80), QString::fromUtf8(newLinks(reference->text.toUtf8())).left(80));
    QVERIFY(renamed->text.toUtf8() == newLinks(reference->text.toUtf8()));
    QCOMPARE(renamed->modified, reference->modified);
    QVERIFY(renamed->fileAfterNextSave == newLinks(reference->fileAfterNextSave));
    // Each undo and redo on the loaded note (on a note coming in they wait for its text).
    if (opening != u"loaded")
        return;
    QCOMPARE(renamed->afterMoves.size(), reference->afterMoves.size());
    for (qsizetype i = 0; i < renamed->afterMoves.size(); ++i) {
        const QByteArray expected = newLinks(reference->afterMoves[i].first.toUtf8());
        QCOMPARE(renamed->afterMoves[i].first.toUtf8().left(80), expected.left(80));
        QVERIFY2(renamed->afterMoves[i].first.toUtf8() == expected, qPrintable(u"after move %1"_s.arg(i + 1)));
        QCOMPARE(renamed->afterMoves[i].second, reference->afterMoves[i].second);
    }
}

void TestTypingWhileOpening::keysForAVaultNoteBeingReadArrive_data()
{
    // What happens to the vault while the note is read: nothing, its index read again
    // (as after a save or a file event), or the note chosen again in the sidebar.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QString();
    QTest::newRow("the index read again") << u"reload"_s;
    QTest::newRow("the note chosen again") << u"again"_s;
}

// A long note of a vault chosen in the sidebar comes to the front at once; the keys typed
// while it is read and while its text comes in land in it, whatever the vault does
// meanwhile, and Save writes them.
void TestTypingWhileOpening::keysForAVaultNoteBeingReadArrive()
{
    QFETCH(QString, meanwhile);
    const QString folder = m_dir.filePath(u"vault-%1"_s.arg(++m_notes));
    QVERIFY(QDir().mkpath(folder));
    const QString shortPath = folder + u"/Start.md"_s;
    const QString longPath = folder + u"/\u0645\u0644\u0627\u062D\u0638\u0629 Long.md"_s;
    const QByteArray longText = "# Long\r\n\r\n" + QByteArray("A line of the long note.\r\n").repeated(400);
    QVERIFY(write(shortPath, "# Start\n"));
    QVERIFY(write(longPath, longText));

    OpeningWindow w(shortPath);
    QWindow* keyboard = w.show();
    QTRY_VERIFY(w.showsFile(shortPath));
    w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 2);
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    const auto note = std::find_if(w.model()->vaultNotes().cbegin(), w.model()->vaultNotes().cend(),
                                   [&](const VaultNoteRef& n) { return n.absolutePath == longPath; });
    QVERIFY(note != w.model()->vaultNotes().cend());
    const VaultNoteRef ref = *note;

    const std::shared_ptr<QSemaphore> letGo = holdReads(w, 4096);
    const auto release = qScopeGuard([letGo] { letGo->release(1000); });
    w.view()->setPiecewiseLoadLengths(1000, 256, 8);
    w.model()->openNote(ref, false);
    QTRY_VERIFY(w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(longPath));
    typeKeys(keyboard, u"abc"_s);
    if (meanwhile == u"reload")
        w.model()->reloadVaultIndex();
    else if (meanwhile == u"again")
        w.model()->openNote(ref, false);
    QCoreApplication::processEvents();
    typeKeys(keyboard, u"de"_s);
    letGo->release();
    QTRY_VERIFY(w.view()->isLoadingText() || w.showsFile(longPath));
    typeKeys(keyboard, u"f"_s);
    QTRY_VERIFY(w.showsFile(longPath));
    QTRY_VERIFY(!w.model()->indexBuildProgress().has_value());
    QTRY_COMPARE(w.view()->documentText(), u"abcdef"_s + QString::fromUtf8(longText));
    QVERIFY(w.model()->document()->isModified());
    save(w);
    QTRY_VERIFY(!w.model()->isSaving());
    QCOMPARE(readAll(longPath), "abcdef" + longText);
    QCOMPARE(readAll(shortPath), QByteArray("# Start\n"));
}

QUILLMERE_TEST_MAIN(TestTypingWhileOpening)
} // namespace tst_typingwhileopening
#include "tst_typingwhileopening.moc"
