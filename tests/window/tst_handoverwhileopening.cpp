#include "testregistry.h"
#include "typingwhileopeningfixture.h"

namespace tst_handoverwhileopening {

using namespace typingwhileopeningfixture;

// Closing a note that is still coming in, and keys for a long note handed over while
// another is read.
class TestHandoverWhileOpening : public TypingWhileOpeningTest {
    Q_OBJECT
private slots:
    void initTestCase() { TypingWhileOpeningTest::initTestCase(); }
    void cleanupTestCase() { TypingWhileOpeningTest::cleanupTestCase(); }

    void closingANoteComingInSaysWhatItWaitsFor_data();
    void closingANoteComingInSaysWhatItWaitsFor();
    void keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt_data();
    void keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt();
};

void TestHandoverWhileOpening::closingANoteComingInSaysWhatItWaitsFor_data()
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
void TestHandoverWhileOpening::closingANoteComingInSaysWhatItWaitsFor()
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

void TestHandoverWhileOpening::keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt_data()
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
void TestHandoverWhileOpening::keysForALongNoteHandedOverWhileAnotherIsReadWaitForIt()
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

QUILLMERE_TEST_MAIN(TestHandoverWhileOpening)
} // namespace tst_handoverwhileopening
#include "tst_handoverwhileopening.moc"
