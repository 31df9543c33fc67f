#include "testregistry.h"
#include "vaultscannerfixture.h"

namespace tst_vaultscannernotes {

using namespace vaultscannerfixture;

// What a scan lists: the notes and their names, the folders it skips, the order, the cap,
// and names that are not UTF-8.
class TestVaultScannerNotes : public VaultScannerTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultScannerTest::initTestCase(); }
    void cleanup() { VaultScannerTest::cleanup(); }
    void init() { VaultScannerTest::init(); }

    void cancelToken()
    {
        const auto token = CancelToken::create();
        QVERIFY(!token->isCancelled());
        token->cancel();
        QVERIFY(token->isCancelled());
        token->cancel();
        QVERIFY(token->isCancelled());
        QVERIFY(!CancelToken::create()->isCancelled());
    }

    void noteExtensionInAnyCase()
    {
        QVERIFY(writeFile(vaultFile(u"a.md"_qs), "a"));
        QVERIFY(writeFile(vaultFile(u"B.MD"_qs), "b"));
        QVERIFY(writeFile(vaultFile(u"c.txt"_qs), "c"));
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), (QStringList{u"B.MD"_qs, u"a.md"_qs}));
        QCOMPARE(result.totalFilesScanned, 3);
        QVERIFY(!result.capReached);
        QVERIFY(!result.cancelled);
    }

    void noteIdAndTitle_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("noteId");
        QTest::addColumn<QString>("title");

        const QString pathId = u"path:Projects/plan.md"_qs;
        QTest::newRow("no frontmatter") << QByteArray("# Plan\n") << pathId << u"plan"_qs;
        QTest::newRow("empty file") << QByteArray() << pathId << u"plan"_qs;
        QTest::newRow("note_id and quoted title")
            << QByteArray("---\nnote_id: abc\nTitle: 'My Note'\n---\nbody\n") << u"abc"_qs << u"My Note"_qs;
        QTest::newRow("id") << QByteArray("---\nid: xyz\n---\n") << u"xyz"_qs << u"plan"_qs;
        QTest::newRow("note_id over id, id first")
            << QByteArray("---\nid: one\nnote_id: two\n---\n") << u"two"_qs << u"plan"_qs;
        QTest::newRow("note_id over id, id last")
            << QByteArray("---\nnote_id: two\nid: one\n---\n") << u"two"_qs << u"plan"_qs;
        QTest::newRow("empty note_id gives way to id")
            << QByteArray("---\nnote_id:\nid: fallback\n---\n") << u"fallback"_qs << u"plan"_qs;
        QTest::newRow("later line of one key wins")
            << QByteArray("---\nid: first\nid: second\n---\n") << u"second"_qs << u"plan"_qs;
        QTest::newRow("CR LF") << QByteArray("---\r\nnote_id: crlf\r\ntitle: Windows\r\n---\r\nbody\r\n") << u"crlf"_qs
                               << u"Windows"_qs;
        QTest::newRow("CR only") << QByteArray("---\rnote_id: cr\rtitle: Classic\r---\rbody") << u"cr"_qs
                                 << u"Classic"_qs;
        QTest::newRow("quoted values") << QByteArray("---\nnote_id: \"q-1\"\ntitle: \"Quoted\"\n---\n") << u"\"q-1\""_qs
                                       << u"Quoted"_qs;
        QTest::newRow("empty title") << QByteArray("---\ntitle:\n---\n") << pathId << u"plan"_qs;
        QTest::newRow("title of quotes only") << QByteArray("---\ntitle: \"\"\n---\n") << pathId << u"plan"_qs;
        QTest::newRow("keys without fences") << QByteArray("note_id: nope\ntitle: Nope\n") << pathId << u"plan"_qs;
        QTest::newRow("block without closing fence")
            << QByteArray("---\nnote_id: open\ntitle: Open\n") << pathId << u"plan"_qs;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf---\nnote_id: bom\ntitle: Marked\n---\n")
                                         << u"bom"_qs << u"Marked"_qs;
        QTest::newRow("id nested under another key")
            << QByteArray("---\nsource:\n  id: nested\n  title: Nested\n---\n") << pathId << u"plan"_qs;
        QTest::newRow("not valid UTF-8") << QByteArray("---\nnote_id: bad\ntitle: Bad \xff\n---\n") << pathId
                                         << u"plan"_qs;

        // Heads longer than the first read.
        const QByteArray filler = QByteArray("key: ") + QByteArray(5000, 'x') + '\n';
        QTest::newRow("id beyond the first 4096 bytes")
            << QByteArray("---\n" + filler + "note_id: far\n---\n") << u"far"_qs << u"plan"_qs;
        QTest::newRow("byte order mark, id beyond the first 4096 bytes")
            << QByteArray("\xef\xbb\xbf---\n" + filler + "note_id: far\n---\n") << u"far"_qs << u"plan"_qs;
        const QByteArray body = "---\ntitle: Before the cut\nnote_id: cut\n---\n";
        QByteArray cutBody = body + QByteArray(4095 - body.size(), 'a') + QByteArray("\xc3\xa9 tail\n");
        QTest::newRow("multi-byte character cut at byte 4096") << cutBody << u"cut"_qs << u"Before the cut"_qs;
        // The head ends on "---", but the line goes on and is no fence.
        QByteArray fenceHead = "---\nnote_id: early\npad: ";
        fenceHead += QByteArray(4096 - fenceHead.size() - 4, 'p') + "\n---";
        QTest::newRow("fence cut at the end of the head")
            << QByteArray(fenceHead + "x\nnote_id: later\n---\n") << u"later"_qs << u"plan"_qs;
    }

    void noteIdAndTitle()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, noteId);
        QFETCH(QString, title);
        QVERIFY(writeFile(vaultFile(u"Projects/plan.md"_qs), content));

        const VaultScanResult result = scan();
        QCOMPARE(result.refs.size(), 1);
        const VaultNoteRef& ref = result.refs.first();
        QCOMPARE(ref.noteId, noteId);
        QCOMPARE(ref.title, title);
        QCOMPARE(ref.relativePath, u"Projects/plan.md"_qs);
        QCOMPARE(ref.absolutePath, QFileInfo(m_vaultPath).canonicalFilePath() + u"/Projects/plan.md"_qs);
        QCOMPARE(result.folders, QStringList{u"Projects"_qs});

        // A note gets the id the document model gives it once opened.
        if (!noteId.startsWith(u"path:"))
            QCOMPARE(ref.noteId,
                     NoteIdentity::resolvedNoteID(QString::fromUtf8(content), ref.relativePath, QUuid::createUuid()));
    }

    void skippedAndHiddenFolders()
    {
        QVERIFY(writeFile(vaultFile(u"keep.md"_qs), "k"));
        QVERIFY(writeFile(vaultFile(u"node_modules/pkg/readme.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"Node_modules/listed.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u".hidden/secret.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u".hidden.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/.cache/inner.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/node_modules/deep.md"_qs), "x"));
        QVERIFY(writeFile(vaultFile(u"docs/guide.md"_qs), "x"));

        const VaultScanResult result = scan(20000, {u"node_modules"_qs});
        QCOMPARE(relativePaths(result.refs),
                 (QStringList{u"Node_modules/listed.md"_qs, u"docs/guide.md"_qs, u"keep.md"_qs}));
        QCOMPARE(result.folders, (QStringList{u"Node_modules"_qs, u"docs"_qs}));
        QCOMPARE(result.totalFilesScanned, 3);
    }

    void foldersInStandardOrder()
    {
        QVERIFY(QDir(m_vaultPath).mkpath(u"a"_qs));
        QVERIFY(QDir(m_vaultPath).mkpath(u"A/B"_qs));
        QVERIFY(QDir(m_vaultPath).mkpath(u"_x"_qs));
        const VaultScanResult result = scan();
        QCOMPARE(result.folders, (QStringList{u"A"_qs, u"A/B"_qs, u"_x"_qs, u"a"_qs}));
        QVERIFY(result.refs.isEmpty());
        QCOMPARE(result.totalFilesScanned, 0);
    }

    // The standard order of notes' relative paths: scalar values of the composed forms,
    // letter case kept, equal keys in the order they were given.
    void relativePathOrder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<qsizetype>>("order");
        QTest::newRow("ASCII, capitals before _ before lower case")
            << QStringList{u"b.md"_qs, u"a/b.md"_qs, u"A.md"_qs, u"_x.md"_qs, u"a-b.md"_qs}
            << QList<qsizetype>{2, 3, 4, 1, 0};
        QTest::newRow("composed and decomposed alike, in the order given")
            << QStringList{u"z.md"_qs, u"e\u0301.md"_qs, u"\u00e9.md"_qs, u"e.md"_qs}
            << QList<qsizetype>{3, 0, 1, 2};
        QTest::newRow("outside the basic plane after U+E000 and up")
            << QStringList{u"\U0001F600.md"_qs, u"\uFF21.md"_qs, u"\uE000.md"_qs, u"\u00e4.md"_qs}
            << QList<qsizetype>{3, 2, 1, 0};
        QTest::newRow("the same path twice") << QStringList{u"x.md"_qs, u"w.md"_qs, u"x.md"_qs}
                                             << QList<qsizetype>{1, 0, 2};
        QTest::newRow("none") << QStringList{} << QList<qsizetype>{};
    }

    void relativePathOrder()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<qsizetype>, order);
        const std::vector<qsizetype> sorted = VaultScanService::relativePathOrder(
            paths.size(), [&paths](qsizetype i) -> const QString& { return paths[i]; });
        QCOMPARE(QList<qsizetype>(sorted.begin(), sorted.end()), order);
    }

    // A scan on the calling thread, from the only thread of the global pool, with the texts
    // handed over: it gives the pool's place back while its own work runs there, and
    // collects, names and orders the notes as the scan in a task of its own does.
    void scanHereOnTheOnlyThreadOfThePool()
    {
        for (int i = 0; i < 150; ++i)
            QVERIFY(writeFile(vaultFile(u"f%1/Note %2.md"_qs.arg(i % 7).arg(149 - i)),
                              "---\ntitle: T" + QByteArray::number(i) + "\n---\n[[f0/Note 1]]"));
        QVERIFY(writeFile(vaultFile(u"b\u00e4r.md"_qs), "no frontmatter"));
        const VaultDescriptor vault = VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault);
        QMutex mutex;
        QList<qsizetype> handed;
        const VaultScanService::NoteTextSink sink = [&](qsizetype index, const VaultNoteRef&,
                                                        const SearchIndex::FileStamp&, QByteArray) {
            const QMutexLocker lock(&mutex);
            handed.append(index);
            return true;
        };
        const VaultScanResult expected =
            VaultScanService::shared().scan(vault, 20000, {}, {}, CancelToken::create(), sink).result();
        QCOMPARE(handed.size(), 151);
        handed.clear();

        QThreadPool* const pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        const VaultScanResult result =
            QtConcurrent::run([&] {
                return VaultScanService::shared().scanHere(vault, 20000, {}, {}, CancelToken::create(), sink);
            }).result();
        QCOMPARE(handed.size(), 151);
        QCOMPARE(result.refs.size(), 151);
        QCOMPARE(result.walkPlaces, expected.walkPlaces);
        QCOMPARE(result.folders, expected.folders);
        for (qsizetype i = 0; i < result.refs.size(); ++i) {
            QCOMPARE(result.refs[i].relativePath, expected.refs[i].relativePath);
            QCOMPARE(result.refs[i].noteId, expected.refs[i].noteId);
            QCOMPARE(result.refs[i].title, expected.refs[i].title);
            QCOMPARE(result.searchEntries[i], expected.searchEntries[i]);
        }
        QCOMPARE(result.refs.first().relativePath, u"b\u00e4r.md"_qs);
        QCOMPARE(result.refs[1].relativePath, u"f0/Note 100.md"_qs); // in the order of the paths
        QCOMPARE(result.refs[1].title, u"T49"_qs);
    }

    // A first open with the texts handed over comes with the sidebar's outline of its
    // notes, named with their titles and ids: the shape it gives is the one worked out
    // from the result's notes alone. A large vault has its outline made on another thread
    // while the notes are read, also when the scan holds the pool's only thread.
    void outlineOfAFirstOpen_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("onlyThreadOfThePool");
        QTest::newRow("150 notes") << 150 << false;
        QTest::newRow("5,000 notes") << 5000 << false;
        QTest::newRow("5,000 notes, the pool's only thread") << 5000 << true;
    }

    void outlineOfAFirstOpen()
    {
        QFETCH(int, notes);
        QFETCH(bool, onlyThreadOfThePool);
        const QStringList folders{u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b"_qs,
                                  u"\u05de\u05e1\u05de\u05db\u05d9\u05dd/\u0627\u0644\u062f\u0631\u0648\u0633"_qs,
                                  u"\u6587\u6863"_qs, u"Notes"_qs};
        for (int i = 0; i < notes; ++i) {
            const QString folder = folders[i % folders.size()] + u"/%1"_qs.arg(i % 37);
            // Titles out of the paths' order, some equal, some ids from the frontmatter.
            const QByteArray head = "---\ntitle: T" + QByteArray::number((i * 7919) % 613)
                + (i % 5 == 0 ? "\nid: n" + QByteArray::number(i) : QByteArray()) + "\n---\nText " + QByteArray::number(i);
            QVERIFY(writeFile(vaultFile(folder + u"/Note %1.md"_qs.arg(i)), head));
        }
        const VaultDescriptor vault = VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::indexedVault);
        const VaultScanService::NoteTextSink sink = [](qsizetype, const VaultNoteRef&, const SearchIndex::FileStamp&,
                                                       QByteArray) { return true; };
        QThreadPool* const pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        if (onlyThreadOfThePool)
            pool->setMaxThreadCount(1);
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        const VaultScanResult result = QtConcurrent::run([&] {
                                           return VaultScanService::shared().scanHere(vault, 20000, {}, {},
                                                                                      CancelToken::create(), sink);
                                       }).result();
        QCOMPARE(result.refs.size(), notes);
        QVERIFY(result.treeOutline);
        const std::shared_ptr<const VaultTreeNode::Shape> outlined =
            VaultTreeNode::namedShapeOf(result.refs, result.folders, *result.treeOutline);
        QVERIFY(outlined);
        const VaultTreeNode::Shape expected = VaultTreeNode::shapeOf(result.refs, result.folders);
        QCOMPARE(outlined->folders.size(), expected.folders.size());
        for (size_t f = 0; f < expected.folders.size(); ++f) {
            QCOMPARE(outlined->folders[f].name, expected.folders[f].name);
            QCOMPARE(outlined->folders[f].folders, expected.folders[f].folders);
            QCOMPARE(outlined->folders[f].notes, expected.folders[f].notes);
            QCOMPARE(outlined->folders[f].parent, expected.folders[f].parent);
            QCOMPARE(outlined->folders[f].row, expected.folders[f].row);
        }
    }

    void cap_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("collected");
        QTest::addColumn<bool>("capReached");
        QTest::newRow("five notes, cap 2") << 5 << 2 << 2 << true;
        QTest::newRow("two notes, cap 2") << 2 << 2 << 2 << true;
        QTest::newRow("three notes, cap 10") << 3 << 10 << 3 << false;
        QTest::newRow("cap 0 still collects one") << 3 << 0 << 1 << true;
    }

    void cap()
    {
        QFETCH(int, notes);
        QFETCH(int, cap);
        QFETCH(int, collected);
        QFETCH(bool, capReached);
        for (int i = 0; i < notes; ++i)
            QVERIFY(writeFile(vaultFile(u"sub/n%1.md"_qs.arg(i)), "n"));
        const VaultScanResult result = scan(cap);
        QCOMPARE(result.refs.size(), collected);
        QCOMPARE(result.capReached, capReached);
        QVERIFY(!result.cancelled);
        QCOMPARE(result.totalFilesScanned, collected);
    }

    void missingVault()
    {
        // An empty scan, and the log says which folder and why.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Could not open the vault folder .*/missing: .+"_qs));
        ProgressLog log;
        const VaultScanResult result =
            scan(20000, {}, log.callback(), CancelToken::create(), m_tmp->filePath(u"missing"_qs));
        QCOMPARE(result, VaultScanResult{});
        QVERIFY(log.calls.isEmpty());
    }

    // Names the file-system encoding (UTF-8) cannot carry are left out, and the scan
    // says how many, in one line of the log.
    void namesThatAreNotUtf8AreCountedAndLoggedOnce()
    {
        QVERIFY(writeFile(vaultFile(u"good.md"_qs), "g"));
        const QByteArray vault = QFile::encodeName(m_vaultPath);
        QVERIFY(createRaw(vault + "/bad\xff.md", "b"));
        QVERIFY(createRaw(vault + "/caf\xe9.txt", "c"));
        QVERIFY(createRaw(vault + "/folder\xfe/"));
        QVERIFY(createRaw(vault + "/folder\xfe/inner.md", "i"));
        QVERIFY(createRaw(vault + "/.hidden\xff.md", "h")); // hidden: no entry of the walk at all
        // QTemporaryDir cannot remove what its encoding cannot name.
        const auto removeRaw = qScopeGuard([&vault] {
            for (const char* name : {"/bad\xff.md", "/caf\xe9.txt", "/folder\xfe/inner.md", "/.hidden\xff.md"})
                ::unlink((vault + name).constData());
            ::rmdir((vault + "/folder\xfe").constData());
        });

        const LogCapture log;
        const VaultScanResult result = scan();
        QCOMPARE(relativePaths(result.refs), QStringList{u"good.md"_qs});
        QCOMPARE(result.nonUtf8Names, 3);
        QCOMPARE(result.totalFilesScanned, 1);
        QVERIFY(result.folders.isEmpty());
        const QStringList lines = log.messages("quillmere.vault");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(u"3 entries"_qs) && lines.first().contains(u"UTF-8"_qs),
                 qPrintable(lines.first()));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultScannerNotes)
} // namespace tst_vaultscannernotes
#include "tst_vaultscannernotes.moc"
