#include "indexbuildfixture.h"
#include "testregistry.h"

namespace tst_indexbuildrefresh {

using namespace indexbuildfixture;

// Keeping the index fresh: bursts of file events, events during a build, the search cache,
// saved text, reloads of changed files and a huge note.
class TestIndexBuildRefresh : public IndexBuildTest {
    Q_OBJECT
private slots:
    void initTestCase() { IndexBuildTest::initTestCase(); }
    void cleanup() { IndexBuildTest::cleanup(); }

    void burstOfEventsGivesAtMostTwoRescans_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("rescans");
        QTest::newRow("one event") << 1 << 1;
        QTest::newRow("two events") << 2 << 2;
        QTest::newRow("a thousand events") << 1000 << 2;
    }

    void burstOfEventsGivesAtMostTwoRescans()
    {
        QFETCH(int, events);
        QFETCH(int, rescans);
        QTemporaryDir dir;
        for (int i = 0; i < 50; ++i)
            QVERIFY(writeFile(dir.filePath(u"n%1.md"_qs.arg(i)), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));

        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        for (int i = 0; i < events; ++i) {
            const QString path = dir.filePath(u"checkout/f%1.md"_qs.arg(i));
            QVERIFY(writeFile(path, "x"));
            model.handleFSEvent(VaultFSEventWatcher::Event::created(path), VaultEnumerationMode::indexedVault);
        }
        drain();
        QCOMPARE(notesSpy.count(), rescans);
        QCOMPARE(model.vaultNotes().size(), 50 + events); // the last rescan saw every file
    }

    void eventsDuringABuildWaitForIt()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "x"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QSignalSpy notesSpy(&model, &WorkspaceViewModel::vaultNotesChanged);
        model.startIndexBuild();
        for (int i = 0; i < 10; ++i)
            model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"a.md"_qs)),
                                VaultEnumerationMode::indexedVault);
        drain();
        QCOMPARE(notesSpy.count(), 2); // the build, then one reload
    }

    void watcherEventRefreshesTheSearchCache_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("throughLink");
        for (const bool throughLink : {false, true}) {
            const char* vault = throughLink ? "vault opened through a link" : "vault opened directly";
            QTest::addRow("modified, %s", vault) << int(VaultFSEventWatcher::Event::Kind::modified) << throughLink;
            QTest::addRow("created, %s", vault) << int(VaultFSEventWatcher::Event::Kind::created) << throughLink;
            QTest::addRow("renamed, %s", vault) << int(VaultFSEventWatcher::Event::Kind::renamed) << throughLink;
        }
    }

    void watcherEventRefreshesTheSearchCache()
    {
        QFETCH(int, kind);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        // The watcher reports paths under the vault's path as the user spelled it.
        const QString real = QFileInfo(dir.path()).canonicalFilePath() + u"/real"_qs;
        QVERIFY(QDir().mkpath(real));
        const QString spelled = throughLink ? dir.filePath(u"linked"_qs) : real;
        if (throughLink)
            QVERIFY(QFile::link(real, spelled));
        const QString path = spelled + u"/note.md"_qs;
        QVERIFY(writeFile(path, "the old wording"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(spelled, VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 1);

        // Same size, so only the event tells the cache.
        QVERIFY(writeFile(path, "the new wording"));
        VaultFSEventWatcher::Event event = VaultFSEventWatcher::Event::modified(path);
        if (kind == int(VaultFSEventWatcher::Event::Kind::created))
            event = VaultFSEventWatcher::Event::created(path);
        else if (kind == int(VaultFSEventWatcher::Event::Kind::renamed))
            event = VaultFSEventWatcher::Event::renamed(spelled + u"/elsewhere.md"_qs, path);
        model.handleFSEvent(event, VaultEnumerationMode::indexedVault);
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
        drain();
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
    }

    // A saved note is searched in its saved text at once, before the reload that the
    // save asks for has run, whichever spelling of its path the document has.
    void savedTextIsSearchedAtOnce_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("vault opened directly") << false;
        QTest::newRow("vault and note opened through a link") << true;
    }

    void savedTextIsSearchedAtOnce()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString real = QFileInfo(dir.path()).canonicalFilePath() + u"/real"_qs;
        QVERIFY(QDir().mkpath(real));
        const QString spelled = throughLink ? dir.filePath(u"linked"_qs) : real;
        if (throughLink)
            QVERIFY(QFile::link(real, spelled));
        QVERIFY(writeFile(real + u"/note.md"_qs, "the old wording\n"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(spelled, VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 1);

        model.loadDocument(spelled + u"/note.md"_qs);
        model.updateContent(u"the new wording\n"_qs);
        model.saveDocument();
        QVERIFY(!model.errorMessage());
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
        drain();
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 1);
    }

    // A note and a link to it inside the vault are searched in one text: a change of the
    // note, reported under either path, is seen through both.
    void noteLinkedInsideTheVaultSharesItsText_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::newRow("reported for the note") << u"sub/n.md"_qs;
        QTest::newRow("reported for the link") << u"alias.md"_qs;
    }

    void noteLinkedInsideTheVaultSharesItsText()
    {
        QFETCH(QString, reported);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"sub/n.md"_qs), "the old wording"));
        QVERIFY(QFile::link(u"sub/n.md"_qs, dir.filePath(u"alias.md"_qs)));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        SearchIndex& index = SearchIndex::shared();
        QCOMPARE(index.query(u"old wording"_qs, 10).size(), 2);

        QVERIFY(writeFile(dir.filePath(u"sub/n.md"_qs), "the new wording")); // same size
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(reported)),
                            VaultEnumerationMode::indexedVault);
        QVERIFY(index.query(u"old wording"_qs, 10).isEmpty());
        QCOMPARE(index.query(u"new wording"_qs, 10).size(), 2);
    }

    void reloadRereadsChangedFilesOnly()
    {
        QTemporaryDir dir;
        const QString changed = dir.filePath(u"changed.md"_qs);
        const QString kept = dir.filePath(u"kept.md"_qs);
        QVERIFY(writeFile(changed, "before"));
        QVERIFY(writeFile(kept, "kept text"));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QVERIFY(writeFile(changed, "after, longer"));
        // A kept file whose cached text was replaced behind the build's back keeps it
        // while its file is unchanged.
        const auto keptStamp = SearchIndex::FileStamp::of(kept);
        QVERIFY(keptStamp);
        // The build caches the texts it read after it is done; the marker goes in once
        // they are in (a look-up waits for them), so that they cannot replace it.
        QVERIFY(SearchIndex::shared().holdsBody(kept, *keptStamp));
        SearchIndex::shared().storeBody(kept, *keptStamp, u"marker"_qs);
        model.reloadVaultIndex();
        drain();
        QCOMPARE(SearchIndex::shared().query(u"after"_qs, 10).size(), 1);
        QVERIFY(SearchIndex::shared().query(u"before"_qs, 10).isEmpty());
        QCOMPARE(SearchIndex::shared().query(u"marker"_qs, 10).size(), 1);
    }

    // One note of tens of megabytes, a line and a distinct link after another: the
    // vault opens in bounded memory and time (the build runs in a child process under
    // both limits). The note is listed, its head is searched and its first links give
    // backlinks, and the log names it as cut short in the index.
    void hugeNoteIsIndexedWithinBounds()
    {
        QTemporaryDir dir;
        const QString bigPath = dir.filePath(u"big.md"_qs);
        {
            QFile big(bigPath);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray chunk = "# Big\nzebrahead opens the note\n";
            for (int line = 1; line <= 1500000; ++line) {
                chunk += "[[target-" + QByteArray::number(line).rightJustified(7, '0') + "]] and some words\n";
                if (chunk.size() > 1024 * 1024) {
                    QVERIFY(big.write(chunk) == chunk.size());
                    chunk.clear();
                }
            }
            chunk += "zebratail closes it\n";
            QVERIFY(big.write(chunk) == chunk.size());
            QVERIFY(big.size() > 40 * 1024 * 1024);
        }
        QVERIFY(writeFile(dir.filePath(u"target-0000001.md"_qs), "# Target\n"));
        QVERIFY(writeFile(dir.filePath(u"small.md"_qs), "see [[target-0000001]]\n"));

        const BoundedChild::Outcome outcome = BoundedChild::run(256 * 1024 * 1024, 60, [&] {
            const LogCapture log;
            WorkspaceViewModel model;
            model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
            model.startIndexBuild();
            while (model.indexBuildCancelToken())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

            const QList<VaultNoteRef> notes = model.vaultNotes();
            const QStringList listed = relativePaths(notes);
            const auto big = noteAt(notes, u"big.md"_qs);
            const auto target = noteAt(notes, u"target-0000001.md"_qs);
            QStringList found;
            for (const SearchHit& hit : model.searchIndex().query(u"zebrahead"_qs, 10))
                found << hit.ref.relativePath;
            QStringList sources;
            if (target) {
                model.openNote(*target, true);
                for (const BacklinkItem& item : model.backlinks())
                    sources << item.source.relativePath;
            }
            const QStringList lines = log.messages("quillmere.workspace");
            const bool named =
                std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(bigPath); });
            const bool passed = big && listed.size() == 3 && found == QStringList{u"big.md"_qs}
                && sources == QStringList({u"big.md"_qs, u"small.md"_qs}) && named;
            if (!passed)
                std::fprintf(stderr, "listed: %s; found: %s; backlinks from: %s; log: %s\n",
                             qPrintable(listed.join(u", "_qs)), qPrintable(found.join(u", "_qs)),
                             qPrintable(sources.join(u", "_qs)), qPrintable(lines.join(u" | "_qs)));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));

        // The note opens whole all the same (outside the bounds, which are the index's).
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        const VaultNoteRef bigNote = *noteAt(model.vaultNotes(), u"big.md"_qs);
        model.openNote(bigNote, true);
        // A note this long is read on a pool thread; its tab comes once it is read.
        QTRY_VERIFY_WITH_TIMEOUT(model.document()->fileURL() == std::optional<QString>(bigNote.absolutePath), 60000);
        QVERIFY(!model.errorMessage());
        QCOMPARE(model.document()->content().size(), QFileInfo(bigPath).size());
        QVERIFY(model.document()->content().endsWith(u"zebratail closes it\n"_qs));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestIndexBuildRefresh)
} // namespace tst_indexbuildrefresh
#include "tst_indexbuildrefresh.moc"
