#include "renamerecoveryfixture.h"
#include "testregistry.h"

namespace tst_renamerewrites {

using namespace renamerecoveryfixture;

namespace {

// Holds the thread that finishes recorded renames just before it scans the vault, until
// the test lets it go. Should nothing let it go, a watchdog does after a long while and
// records it, so that a wait for it shows as a failure instead of a hang.
class ScanHold {
public:
    ScanHold()
    {
        VaultFileOperations::setRecoveryScanHookForTesting([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->condition.notify_all();
            if (!state->condition.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; }))
                state->releasedByWatchdog = true;
        });
    }
    ~ScanHold()
    {
        release();
        VaultFileOperations::setRecoveryScanHookForTesting({});
    }
    bool waitUntilEntered()
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->condition.wait_for(lock, std::chrono::seconds(30), [this] { return m_state->entered; });
    }
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->condition.notify_all();
    }
    bool releasedByWatchdog() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->releasedByWatchdog;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        bool entered = false;
        bool released = false;
        bool releasedByWatchdog = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

// Rewrites of a rename's links that do not all go through in the running program: a
// folder moved away midway is reported once, by name, and finished the next time the
// vault opens; files left under the names a note's new text is held under stop nothing
// and are settled; a window closed while renames are finished does not wait.
class TestRenameRewrites : public RenameRecoveryTest {
    Q_OBJECT

private slots:
    void initTestCase() { RenameRecoveryTest::initTestCase(); }
    void cleanupTestCase() { RenameRecoveryTest::cleanupTestCase(); }
    void cleanup() { RenameRecoveryTest::cleanup(); }

    void failedRewriteIsReportedOnceAndFinishedOnTheNextOpen_data()
    {
        QTest::addColumn<bool>("beforeReading");
        QTest::newRow("folder moved away before its notes are read") << true;
        QTest::newRow("folder moved away before its notes are written") << false;
    }
    void failedRewriteIsReportedOnceAndFinishedOnTheNextOpen()
    {
        QFETCH(bool, beforeReading);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        const int moving = 20;
        for (int i = 0; i < moving; ++i)
            QVERIFY(writeFile(vault + QStringLiteral("/A/Note %1.md").arg(i), "see [[Plan]] and [[Plan|the plan]]\n"));
        QVERIFY(writeFile(vault + u"/Z.md"_qs, "[[Plan]]\n"));
        QVERIFY(writeFile(vault + u"/Other.md"_qs, "nothing\n"));
        {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
            // Another program moves the folder away in the middle of the rewrite.
            const QString trigger = beforeReading ? vault + u"/A/Note 0.md"_qs : vault + u"/Z.md"_qs;
            VaultFileOperations::setNoteReadHookForTesting([&](const QString& path) {
                if (path == trigger)
                    QDir().rename(vault + u"/A"_qs, vault + u"/B"_qs);
            });
            model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
            QVERIFY(waitForRewrites(model));
            VaultFileOperations::setNoteReadHookForTesting({});

            // One message that names the first notes still linking the old name and
            // counts the others.
            QCOMPARE(failures.count(), 1);
            const QString message = failures.front().front().toString();
            QVERIFY2(message.contains(u"“\u2066\u2068Plan\u2069\u2069”"_qs) && message.contains(u"Note 0"_qs)
                         && message.contains(u"and %1 more"_qs.arg(moving - 3)),
                     qPrintable(message));
            QCOMPARE(model.errorMessage().value_or(QString()), message);
            QCOMPARE(readFile(vault + u"/Z.md"_qs), QByteArray("[[Roadmap]]\n"));
            QCOMPARE(readFile(vault + u"/B/Note 7.md"_qs), QByteArray("see [[Plan]] and [[Plan|the plan]]\n"));
            QCOMPARE(RenameJournal::entries(vault).size(), 1);
        }

        // The next open of the vault finishes the rename where the notes are now.
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < moving; ++i)
            QCOMPARE(readFile(vault + QStringLiteral("/B/Note %1.md").arg(i)),
                     QByteArray("see [[Roadmap]] and [[Roadmap|the plan]]\n"));
        QCOMPARE(readFile(vault + u"/Z.md"_qs), QByteArray("[[Roadmap]]\n"));
        QCOMPARE(readFile(vault + u"/Other.md"_qs), QByteArray("nothing\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A file left under the name a note's rewrite would hold its new text under first
    // (its keeping beside failed, or a crash left it) stops no rewrite of that note: the
    // rewrite takes the next name of its key, every link is rewritten, and that file
    // stays as it is.
    void takenHeldNameDoesNotStopTheRewrite()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 3;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        const QByteArray stale = "a text an earlier run could not keep beside the note\n";
        QString staleFile;
        VaultFileOperations::setRenameStepHookForTesting([&](VaultFileOperations::RenameStep step) {
            const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
            if (step != VaultFileOperations::RenameStep::recorded || !staleFile.isEmpty() || recorded.size() != 1)
                return;
            const QString note = linkingNote(0);
            staleFile = vault + u"/L/"_qs
                + SafeFileOps::heldTemporaryNames(heldKey(recorded.front().id, note)).front();
            if (!writeFile(staleFile, stale))
                staleFile = u"<not written>"_qs;
        });
        model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
        QVERIFY(waitForRewrites(model));
        QVERIFY(!staleFile.isEmpty());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QCOMPARE(readFile(staleFile), stale);
        QCOMPARE(QDir(vault + u"/L"_qs).entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(staleFile).fileName()});
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // Held files that a crash left under any of a note's held names are found at the
    // next open: one that holds the note's text from before or after the rewrite goes,
    // another program's text is kept beside the note and named.
    void heldFilesUnderEveryNameAreSettledAtTheNextOpen()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 2;
        QVERIFY(writeLinkedNote(vault, u"/Roadmap.md"_qs, "# Plan\n## Top\n", false, notes));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000002"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));
        const QString note = linkingNote(0);
        const QString before = MarkdownDocument::checksum(QString::fromUtf8(linkingText(false, false)));
        const QString after = MarkdownDocument::checksum(QString::fromUtf8(linkingText(false, true)));
        QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{note, {before, after}}}));
        const QStringList names = SafeFileOps::heldTemporaryNames(heldKey(entry.id, note));
        const QByteArray theirs = linkingText(false, false) + theirLine;
        QVERIFY(writeFile(vault + u"/L/"_qs + names[3], theirs));
        QVERIFY(writeFile(vault + u"/L/"_qs + names.back(), linkingText(false, false)));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        const QDir folder(vault + u"/L"_qs);
        QVERIFY(folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden).isEmpty());
        const QStringList kept = folder.entryList({u"*.kept-*.md"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder.filePath(kept.front())), theirs);
        QCOMPARE(failures.count(), 1);
        QVERIFY2(IsolatedText::plain(failures.front().front().toString()).contains(kept.front()),
                 qPrintable(failures.front().front().toString()));
    }

    // A window closed while the renames of its vault are finished does not wait for the
    // scan of the vault: the finishing stops, writes nothing more, and leaves the record
    // to the next open, which finishes the rename.
    void closingDuringTheFinishingDoesNotWaitForIt()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Roadmap.md"_qs, "# Roadmap\n", false, notes));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000003"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));

        {
            ScanHold hold;
            auto model = std::make_unique<WorkspaceViewModel>();
            model->openVault(vault, VaultEnumerationMode::indexedVault);
            QVERIFY(hold.waitUntilEntered());
            QVERIFY(RenameJournal::isRunning(entry.id));
            // The close returns while the scan is held; the hold is let go only after it.
            model.reset();
            hold.release();
            QThreadPool::globalInstance()->waitForDone();
            QVERIFY(!hold.releasedByWatchdog());
        }
        drain();
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, false));
        QVERIFY(!RenameJournal::isRunning(entry.id));
        QCOMPARE(RenameJournal::entries(vault).size(), 1);

        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestRenameRewrites)
} // namespace tst_renamerewrites
#include "tst_renamerewrites.moc"
