#include "testregistry.h"
#include "vaultscannerfixture.h"

namespace tst_vaultscannerwalk {

using namespace vaultscannerfixture;

// How a scan walks: cancelled before and during it, its progress, links and special files
// it does not follow, deep folder chains, and the walk against one folder by one.
class TestVaultScannerWalk : public VaultScannerTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultScannerTest::initTestCase(); }
    void cleanup() { VaultScannerTest::cleanup(); }
    void init() { VaultScannerTest::init(); }

    void cancelledBeforeStart()
    {
        QVERIFY(writeFile(vaultFile(u"a.md"_qs), "a"));
        QVERIFY(writeFile(vaultFile(u"f/b.md"_qs), "b"));
        const auto token = CancelToken::create();
        token->cancel();
        ProgressLog log;
        const VaultScanResult result = scan(20000, {}, log.callback(), token);
        QVERIFY(result.refs.isEmpty());
        QVERIFY(result.folders.isEmpty());
        QCOMPARE(result.totalFilesScanned, 0);
        QVERIFY(result.cancelled);
        QVERIFY(!result.capReached);
        QCOMPARE(log.calls, (QList<QPair<qint64, qint64>>{{0, 0}}));
    }

    // Every top folder holds one note only: once the first note cancels the scan, the
    // next entry met is a folder, and it is neither recorded nor entered.
    void cancelledMidScanStopsBeforeTheNextFolder()
    {
        for (const QString& folder : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs})
            QVERIFY(writeFile(vaultFile(folder + u"/n.md"_qs), "n"));
        const auto token = CancelToken::create();
        const VaultScanResult result = scan(
            20000, {},
            [token](qint64 notes, qint64) {
                if (notes == 1)
                    token->cancel();
            },
            token);
        QCOMPARE(result.refs.size(), 1);
        QCOMPARE(result.folders.size(), 1);
        QCOMPARE(result.refs.first().relativePath, result.folders.first() + u"/n.md"_qs);
        QVERIFY(result.cancelled);
        QVERIFY(!result.capReached);
    }

    void cancelledMidScanStopsAtTheNextNote()
    {
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeFile(vaultFile(u"n%1.md"_qs.arg(i)), "n"));
        const auto token = CancelToken::create();
        const VaultScanResult result = scan(
            20000, {},
            [token](qint64 notes, qint64) {
                if (notes == 3)
                    token->cancel();
            },
            token);
        QCOMPARE(result.refs.size(), 3);
        QCOMPARE(result.totalFilesScanned, 3);
        QVERIFY(result.cancelled);
    }

    void progress()
    {
        for (int i = 0; i < 120; ++i)
            QVERIFY(writeFile(vaultFile(u"files/f%1.txt"_qs.arg(i)), "x"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(vaultFile(u"n%1.md"_qs.arg(i)), "n"));
        ProgressLog log;
        const VaultScanResult result = scan(20000, {}, log.callback());
        QCOMPARE(result.totalFilesScanned, 123);
        // One call per note, one per fiftieth file, one at the end.
        QCOMPARE(log.calls.size(), 3 + 2 + 1);
        QCOMPARE(log.calls.last(), (QPair<qint64, qint64>{3, 0}));
        for (qsizetype i = 0; i < log.calls.size(); ++i) {
            QCOMPARE(log.calls[i].second, 0);
            if (i > 0)
                QVERIFY(log.calls[i].first >= log.calls[i - 1].first);
        }
    }

    void symbolicLinksAreNotFollowed()
    {
        const QString outside = m_tmp->filePath(u"outside"_qs);
        QVERIFY(writeFile(outside + u"/secret.md"_qs, "---\nnote_id: secret\n---\n"));
        QVERIFY(writeFile(vaultFile(u"real.md"_qs), "---\nnote_id: real\n---\n"));
        QVERIFY(QFile::link(outside, vaultFile(u"linked-folder"_qs)));
        QVERIFY(QFile::link(outside + u"/secret.md"_qs, vaultFile(u"out.md"_qs)));
        QVERIFY(QFile::link(vaultFile(u"real.md"_qs), vaultFile(u"alias.md"_qs)));
        QVERIFY(QFile::link(vaultFile(u"gone.md"_qs), vaultFile(u"dangling.md"_qs)));

        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), (QStringList{u"alias.md"_qs, u"real.md"_qs}));
        for (const VaultNoteRef& ref : result.refs)
            QCOMPARE(ref.noteId, u"real"_qs);
        // The link is named as such, with the note it leads to, for whoever caches by file.
        const QString canonicalVault = QFileInfo(m_vaultPath).canonicalFilePath();
        QCOMPARE(result.linkedNotes,
                 (QHash<QString, QString>{{canonicalVault + u"/alias.md"_qs, canonicalVault + u"/real.md"_qs}}));
        QVERIFY(result.folders.isEmpty());
        QCOMPARE(result.totalFilesScanned, 5);
        // With the texts handed over, the search's entries come with the scan: the text of
        // a link is cached under the note it leads to.
        const VaultScanService::NoteTextSink sink = [](qsizetype, const VaultNoteRef&, const SearchIndex::FileStamp&,
                                                       QByteArray) { return true; };
        const VaultScanResult withTexts =
            VaultScanService::shared()
                .scan(VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault), 20000, {}, {},
                      CancelToken::create(), sink)
                .result();
        QCOMPARE(relativePaths(withTexts.refs), (QStringList{u"alias.md"_qs, u"real.md"_qs}));
        QCOMPARE(withTexts.searchEntries.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            QCOMPARE(withTexts.searchEntries[i].bodyKey, canonicalVault + u"/real.md"_qs);
            QCOMPARE(withTexts.searchEntries[i].foldedTitle, CanonicalMatch::foldedUtf8(withTexts.refs[i].title));
            QCOMPARE(withTexts.searchEntries[i].foldedPath, CanonicalMatch::foldedUtf8(withTexts.refs[i].relativePath));
        }
    }

    // A chain of nested folders costs memory in proportion to its folders, whatever its
    // depth: a folder whose path would be longer than the system lets a path be is
    // passed over with everything in it (nothing could open it by its path), and the log
    // says so once. Each chain is scanned in a child process whose memory and time are
    // bounded.
    void deepFolderChainsStayWithinTheirBounds_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("depth");
        QTest::newRow("10,000 folders of one letter") << QByteArray("d") << 10000;
        QTest::newRow("5,000 folders of longer names") << QByteArray("nested-folder") << 5000;
    }

    void deepFolderChainsStayWithinTheirBounds()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, depth);
        constexpr int noteEvery = 100;
        const FolderChain chain(m_vaultPath, name, depth, noteEvery);
        QVERIFY(chain.made());

        // What lies within reach: folders and notes whose paths fit the system's limit.
        const qsizetype root = QFile::encodeName(QFileInfo(m_vaultPath).canonicalFilePath()).size();
        const auto fits = [&](int level, qsizetype tail) { return root + level * (name.size() + 1) + tail < PATH_MAX; };
        int reachable = 0;
        while (reachable < depth && fits(reachable + 1, 0))
            ++reachable;
        QVERIFY(reachable < depth);
        int notes = 0;
        for (int level = noteEvery; level <= reachable; level += noteEvery)
            notes += fits(level, 5) ? 1 : 0; // "/n.md"

        const BoundedChild::Outcome outcome = BoundedChild::run(128 * 1024 * 1024, 60, [&] {
            const LogCapture log;
            const VaultScanResult result = scan();
            const QStringList lines = log.messages("quillmere.vault");
            const bool passed = result.folders.size() == reachable && result.refs.size() == notes && !result.capReached
                && lines.size() == 1 && lines.first().contains(u"path"_qs);
            if (!passed)
                std::fprintf(stderr, "folders %lld (expected %d), notes %lld (expected %d), log: %s\n",
                             qlonglong(result.folders.size()), reachable, qlonglong(result.refs.size()), notes,
                             qPrintable(lines.join(u" | "_qs)));
            return passed;
        });
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }

    void fifoIsNotRead()
    {
        QVERIFY(::mkfifo(QFile::encodeName(vaultFile(u"pipe.md"_qs)).constData(), 0600) == 0);
        QVERIFY(writeFile(vaultFile(u"note.md"_qs), "n"));
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), QStringList{u"note.md"_qs});
        QCOMPARE(result.totalFilesScanned, 2);
    }

    // The folders are listed on several threads; the notes, their order, the folders,
    // the links, the counts and where the cap stops the walk are those of a walk that
    // lists one folder at a time.
    void walkMatchesAFolderByFolderWalk_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::newRow("no cap") << qint64(100000);
        QTest::newRow("cap in the middle") << qint64(131);
        QTest::newRow("cap at the first note") << qint64(1);
    }

    void walkMatchesAFolderByFolderWalk()
    {
        QFETCH(qint64, cap);
        const QByteArray vault = QFile::encodeName(m_vaultPath);
        for (int a = 0; a < 6; ++a) {
            for (int b = 0; b < 5; ++b) {
                for (int c = 0; c < 3; ++c) {
                    const QString folder = u"area-%1/topic-%2/part-%3"_qs.arg(a).arg(b).arg(c);
                    for (int n = 0; n < 3; ++n)
                        QVERIFY(writeFile(vaultFile(folder + u"/n%1.md"_qs.arg(n)), "n"));
                    QVERIFY(writeFile(vaultFile(folder + u"/data.txt"_qs), "d"));
                }
                QVERIFY(writeFile(vaultFile(u"area-%1/topic-%2/Übersicht.MD"_qs.arg(a).arg(b)), "u"));
            }
            QVERIFY(writeFile(vaultFile(u"area-%1/.hidden/h.md"_qs.arg(a)), "h"));
            QVERIFY(writeFile(vaultFile(u"area-%1/node_modules/m.md"_qs.arg(a)), "m"));
            QVERIFY(QFile::link(vaultFile(u"area-%1/topic-0/part-0/n0.md"_qs.arg(a)),
                                vaultFile(u"area-%1/alias.md"_qs.arg(a))));
            QVERIFY(QFile::link(vaultFile(u"area-%1/topic-1"_qs.arg(a)), vaultFile(u"area-%1/linked-topic"_qs.arg(a))));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/bad\xff.md", "b"));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/topic-2/bad\xfe/"));
            QVERIFY(createRaw(vault + "/area-" + QByteArray::number(a) + "/topic-2/bad\xfe/inside.md", "i"));
        }
        QVERIFY(writeFile(m_tmp->filePath(u"outside/secret.md"_qs), "s"));
        QVERIFY(QFile::link(m_tmp->filePath(u"outside/secret.md"_qs), vaultFile(u"out.md"_qs)));

        const QString canonicalVault = QFileInfo(m_vaultPath).canonicalFilePath();
        const QSet<QString> skip{u"node_modules"_qs};
        const SerialWalk expected(QFile::encodeName(canonicalVault), cap, skip);
        QVERIFY(expected.notes.size() > 1 || cap == 1);
        const LogCapture log; // the names that are not UTF-8 are logged
        for (int run = 0; run < 5; ++run) {
            const VaultScanResult result = scan(cap, skip);
            QStringList notes;
            for (const VaultNoteRef& ref : result.refs)
                notes << ref.relativePath;
            QCOMPARE(notes, expected.notes);
            QStringList folders = result.folders;
            folders.sort();
            QCOMPARE(folders, expected.folders);
            QStringList linked;
            for (auto it = result.linkedNotes.cbegin(); it != result.linkedNotes.cend(); ++it)
                linked << it.key().sliced(canonicalVault.size() + 1);
            linked.sort();
            QCOMPARE(linked, expected.linked);
            QCOMPARE(result.totalFilesScanned, expected.files);
            QCOMPARE(result.nonUtf8Names, expected.nonUtf8);
            QCOMPARE(result.capReached, expected.capReached);
            QVERIFY(!result.cancelled);
        }
    }

    void vaultReachedThroughALink()
    {
        QVERIFY(writeFile(vaultFile(u"Projects/plan.md"_qs), "p"));
        QVERIFY(QDir().mkdir(m_tmp->filePath(u"vault2"_qs)));
        QVERIFY(writeFile(m_tmp->filePath(u"vault2/other.md"_qs), "o"));
        const QString link = m_tmp->filePath(u"via-link"_qs);
        QVERIFY(QFile::link(m_vaultPath, link));

        const VaultScanResult result = scan(20000, {}, {}, CancelToken::create(), link + u"/"_qs);
        QCOMPARE(result.refs.size(), 1);
        QCOMPARE(result.refs.first().relativePath, u"Projects/plan.md"_qs);
        QCOMPARE(result.refs.first().noteId, u"path:Projects/plan.md"_qs);
        QCOMPARE(result.refs.first().absolutePath,
                 QFileInfo(m_vaultPath).canonicalFilePath() + u"/Projects/plan.md"_qs);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultScannerWalk)
} // namespace tst_vaultscannerwalk
#include "tst_vaultscannerwalk.moc"
