#include "testregistry.h"
#include "vaultoperationsfixture.h"

namespace tst_vaultrenamelargevault {

using namespace vaultoperationsfixture;

// Rewriting links in a larger vault, renames in a row, and renames that fail.
class TestVaultRenameLargeVault : public VaultOperationsTest {
    Q_OBJECT
private slots:
    void initTestCase() { VaultOperationsTest::initTestCase(); }
    void cleanupTestCase() { VaultOperationsTest::cleanupTestCase(); }
    void cleanup() { VaultOperationsTest::cleanup(); }

    // --- Rewriting links in a larger vault

    void renameInAGeneratedVaultRewritesTheSameLinksInTheBackground()
    {
        Sandbox box;
        // Most notes link elsewhere; some link to the note that is renamed, in every
        // form such a link takes, beside near misses that must stay.
        QStringList forms{u"[[Plan]]"_qs,
                          u"[[Plan|the plan]]"_qs,
                          u"[[Projects/Plan.md]]"_qs,
                          u"[[Projects/Plan]] and [[Projects/Plan|p]]"_qs,
                          u"[[plan]] [[PLAN|x]]"_qs,
                          u"[[Plan#Goals]] [[ Plan ]] [[Plans]] [[Plan.md]]"_qs,
                          u"Plan [Plan] [[Plan]\r\n"_qs,
                          u"[[Plan]] [[[Plan]] [[Plan|]] [[x|[[Plan]]"_qs,
                          u"\u00DCber [[Plan]] \u2014 \u043E\u043A"_qs};
        // Text that the link parser does not take as a link to the note, and that
        // rewriting every note rewrote all the same.
        forms << u"start typing [[and it will \u2026 Example: [[Plan]]"_qs << u"[[[Plan]] only"_qs
              << u"unclosed [[Plan|"_qs << u"[[a [[Projects/Plan]] b]]"_qs << u"[[x|[[Plan|y]]\n[[Plan"_qs;
        const int noteCount = 3000;
        for (int i = 0; i < noteCount; ++i) {
            QString text = QStringLiteral("# Note %1\n\nSee [[Note %2]] and [[Area %3/Note %4|that]].\n")
                               .arg(i)
                               .arg((i * 7 + 3) % noteCount)
                               .arg(i % 30)
                               .arg((i * 13) % noteCount);
            if (i % 11 == 0)
                text += forms[(i / 11) % forms.size()] + u'\n';
            QVERIFY(writeFile(box.inVault(QStringLiteral("Area %1/Note %2.md").arg(i % 30).arg(i)), text.toUtf8()));
        }
        QVERIFY(writeFile(box.inVault(u"Projects/Plan.md"_qs), "# Plan\n[[Plan]] links itself\n"));
        QVERIFY(writeFile(box.inVault(u"Latin.md"_qs), "caf\xE9 [[Plan]]\n"));
        QVERIFY(writeFile(box.inVault(u"Bom.md"_qs), "\xEF\xBB\xBF[[Plan]]\r\n"));
        // Links past the head that the index reads of a large note.
        QVERIFY(writeFile(box.inVault(u"Huge.md"_qs), QByteArray(5 * 1024 * 1024, 'x') + "\n[[Plan]] [[Plan|p]] [[plan#tail]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto plan = noteAt(model, u"Projects/Plan.md"_qs);
        QVERIFY(plan);
        const QMap<QString, QByteArray> before = snapshot(box.vault);
        const auto resolver = std::make_shared<const LinkResolver>(model.vaultNotes());
        const qsizetype planIndex = *resolver->indexOfRelativePath(plan->relativePath);
        const VaultNoteRef roadmap{u"path:Projects/Roadmap.md"_qs, u"Roadmap"_qs, u"Projects/Roadmap.md"_qs,
                                   box.inVault(u"Projects/Roadmap.md"_qs)};
        const LinkRewriter links(resolver, LinkResolver::withReplaced(resolver, planIndex, roadmap), planIndex);
        const QMap<QString, QByteArray> expected =
            renamedByFullRead(before, u"Projects/Plan.md"_qs, u"Projects/Roadmap.md"_qs, links);
        qsizetype changed = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            changed += before.contains(it.key()) && before.value(it.key()) != it.value() ? 1 : 0;
        QVERIFY(changed > noteCount / 20);

        // The first note read waits until the main thread has run a step queued after
        // the rename: it cannot, unless the reading is elsewhere.
        QMutex lock;
        QStringList read;
        QSet<QThread*> readers;
        QSemaphore mainRan;
        bool waitedForMain = false;
        VaultFileOperations::setNoteReadHookForTesting([&](const QString& path) {
            QMutexLocker locker(&lock);
            if (read.isEmpty())
                waitedForMain = mainRan.tryAcquire(1, 10000);
            read.append(path);
            readers.insert(QThread::currentThread());
        });
        model.renameNote(*plan, u"Roadmap"_qs);
        QVERIFY(model.vaultFileOperations().isRewritingLinks());
        QTimer::singleShot(0, [&] { mainRan.release(); });
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        VaultFileOperations::setNoteReadHookForTesting({});
        drain();

        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(waitedForMain);
        QVERIFY(!readers.contains(QThread::currentThread()));
        const QMap<QString, QByteArray> actual = snapshot(box.vault);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(), qPrintable(it.key() + u": "_qs + actual.value(it.key())));
        QCOMPARE(actual.keys(), expected.keys());
        // Only the notes that may link to it were read (about one in eleven), each once.
        QVERIFY2(read.size() >= changed && read.size() < noteCount / 5, qPrintable(QString::number(read.size())));
        QCOMPARE(QSet<QString>(read.begin(), read.end()).size(), read.size());
        QVERIFY(noteAt(model, u"Projects/Roadmap.md"_qs));
    }

    void renamesInARowRewriteTheLinksOfEachOther()
    {
        // The second rename comes before the index knows the links the first one wrote.
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]] [[Old|x]]\n"));
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "[[Middle]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"Middle"_qs);
        QVERIFY(!noteAt(model, u"Middle.md"_qs)); // not reloaded yet
        VaultNoteRef middle = *noteAt(model, u"Old.md"_qs);
        middle.title = u"Middle"_qs;
        middle.relativePath = u"Middle.md"_qs;
        middle.absolutePath = box.inVault(u"Middle.md"_qs);
        model.renameNote(middle, u"Last"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Last]] [[Last|x]]\n"));
        QCOMPARE(readFile(box.inVault(u"Other.md"_qs)), QByteArray("[[Last]]\n"));
        QVERIFY(noteAt(model, u"Last.md"_qs));
    }

    void renameNeverOverwrites()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Taken.md"_qs), "# Taken\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"Taken"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Taken.md"_qs)), QByteArray("# Taken\n"));
        QCOMPARE(readFile(box.inVault(u"Taken 2.md"_qs)), QByteArray("# Old\n"));
    }

    void failedRenameChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const VaultNoteRef old = *noteAt(model, u"Old.md"_qs);
        model.openNote(old, true);
        QVERIFY(QFile::remove(box.inVault(u"Old.md"_qs)));

        model.renameNote(old, u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to rename note: "_qs));
        QCOMPARE(model.activeTab()->noteRef(), std::optional<VaultNoteRef>(old));
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(old.absolutePath));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Old]]\n"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultRenameLargeVault)
} // namespace tst_vaultrenamelargevault
#include "tst_vaultrenamelargevault.moc"
