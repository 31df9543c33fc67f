#include "testregistry.h"
#include "typingwhileopeningfixture.h"

namespace tst_keyswhileopening {

using namespace typingwhileopeningfixture;

// Keys typed from the moment a window shows, while the note it was asked to open is
// read, comes into the editor and is in: every one lands in the note, in order, whatever
// the note's size, also across a tab switch, in a split's other column and in a vault.
class TestKeysWhileOpening : public TypingWhileOpeningTest {
    Q_OBJECT
private slots:
    void initTestCase() { TypingWhileOpeningTest::initTestCase(); }
    void cleanupTestCase() { TypingWhileOpeningTest::cleanupTestCase(); }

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
};

void TestKeysWhileOpening::keysTypedAsTheWindowShowsLandInTheNote_data()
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
void TestKeysWhileOpening::keysTypedAsTheWindowShowsLandInTheNote()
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

void TestKeysWhileOpening::keysTypedWhileTheFileIsReadWaitForIt_data()
{
    // Keys typed while the file is read; the rest follow one turn apart from there on,
    // while the text comes into the editor in pieces and after.
    QTest::addColumn<int>("whileRead");
    QTest::newRow("one key") << 1;
    QTest::newRow("seven keys, a composed one among them") << 7;
    QTest::newRow("all keys") << int(composedAlphabet.size());
}

void TestKeysWhileOpening::keysTypedWhileTheFileIsReadWaitForIt()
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
void TestKeysWhileOpening::keysTypedWhenTheReadFailsStayWhereTheyWereTyped()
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

void TestKeysWhileOpening::keysGoToTheNoteShownWhileAnotherIsRead_data()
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
void TestKeysWhileOpening::keysGoToTheNoteShownWhileAnotherIsRead()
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

void TestKeysWhileOpening::keysForANoteComingInSurviveATabSwitch_data()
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
void TestKeysWhileOpening::keysForANoteComingInSurviveATabSwitch()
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
void TestKeysWhileOpening::keysAndSaveLandInTheSplitsOtherColumn()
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

void TestKeysWhileOpening::keysForAVaultNoteBeingReadArrive_data()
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
void TestKeysWhileOpening::keysForAVaultNoteBeingReadArrive()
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

QUILLMERE_TEST_MAIN(TestKeysWhileOpening)
} // namespace tst_keyswhileopening
#include "tst_keyswhileopening.moc"
