#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <csignal>
#include <unistd.h>

#include "renamerecoveryfixture.h"

using namespace renamerecoveryfixture;

// A rename cut short by the program's being killed (in the middle of the rewrite, just
// after its record is written, just after the move, or between a note's new text taking
// its place and the look at what came out) is finished the next time the vault opens, and
// finishing it again changes nothing; a record cut short or damaged in the kill, or kept
// in the settings by an earlier version, is finished or reported. The program killed is a
// copy of this test's own, run as a child by a main function of its own.
namespace {

const char* const killedRenameVariable = "QUILLMERE_TEST_KILLED_RENAME";
const char* const killedRenameKindVariable = "QUILLMERE_TEST_KILLED_RENAME_KIND";
// "recorded" or "moved": the child is killed at that step of the rename instead of in
// the middle of the rewrite.
const char* const killedRenameStepVariable = "QUILLMERE_TEST_KILLED_RENAME_STEP";
constexpr int killAtRead = 100;

// In the process the test starts: renames in the vault and is killed by the note-read
// hook in the middle of the rewrite, after the first notes are written, or at a step of
// the rename when one is named.
int renameAndGetKilled(const QString& vault, bool folder, const QString& step)
{
    WorkspaceViewModel model;
    if (!openIndexed(model, vault))
        return 2;
    static std::atomic<int> reads{0};
    using Step = VaultFileOperations::RenameStep;
    if (step == u"exchanged") {
        // Another program appends to the first note written once it is checked; the
        // program is killed once the new text has changed places with it, before what
        // came out is looked at.
        SafeFileOps::setHeldReplaceHookForTesting([](SafeFileOps::HeldReplaceStep reached, const QString& path) {
            static QString first;
            if (reached == SafeFileOps::HeldReplaceStep::checked && first.isEmpty()) {
                first = path;
                QFile file(path);
                if (file.open(QIODevice::Append))
                    file.write(theirLine);
            } else if (reached == SafeFileOps::HeldReplaceStep::placed && path == first) {
                ::kill(::getpid(), SIGKILL);
            }
        });
    } else if (!step.isEmpty()) {
        const Step killAt = step == u"recorded" ? Step::recorded : Step::moved;
        VaultFileOperations::setRenameStepHookForTesting([killAt](Step reached) {
            if (reached == killAt)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        VaultFileOperations::setNoteReadHookForTesting([](const QString&) {
            if (++reads == killAtRead)
                ::kill(::getpid(), SIGKILL);
        });
    }
    if (folder) {
        model.renameFolder(QStringLiteral("Projects"), QStringLiteral("Work"));
    } else {
        const std::optional<VaultNoteRef> plan = noteAt(model, QStringLiteral("Plan.md"));
        if (!plan)
            return 3;
        model.renameNote(*plan, QStringLiteral("Roadmap"));
    }
    waitForRewrites(model);
    return 0; // not killed: the parent sees it
}

// Runs this test program as a child that renames in the vault and is killed at the
// step given (see renameAndGetKilled()); whether it ended killed.
bool killedRenamer(const QString& vault, bool folder, const QString& step)
{
    QProcess renamer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(killedRenameVariable), vault);
    environment.insert(QString::fromLatin1(killedRenameKindVariable), folder ? u"folder"_qs : u"note"_qs);
    if (!step.isEmpty())
        environment.insert(QString::fromLatin1(killedRenameStepVariable), step);
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    renamer.setProcessEnvironment(environment);
    renamer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    renamer.start(QCoreApplication::applicationFilePath(), {});
    return renamer.waitForFinished(120000) && renamer.exitStatus() == QProcess::CrashExit;
}

} // namespace

class TestRenameRecovery : public RenameRecoveryTest {
    Q_OBJECT

private slots:
    void initTestCase() { RenameRecoveryTest::initTestCase(); }
    void cleanupTestCase() { RenameRecoveryTest::cleanupTestCase(); }
    void cleanup() { RenameRecoveryTest::cleanup(); }

    void killedRenameIsFinishedOnTheNextOpen_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("note") << false;
        QTest::newRow("folder") << true;
    }
    void killedRenameIsFinishedOnTheNextOpen()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, linkingNotes));
        QVERIFY(writeFile(vault + u"/Unrelated.md"_qs, "[[Other]] Plan\n"));

        QVERIFY(killedRenamer(vault, folder, QString()));

        // Half done: the rename made, some notes rewritten, the others not.
        const QString renamed = folder ? u"/Work/Plan.md"_qs : u"/Roadmap.md"_qs;
        QVERIFY(QFileInfo::exists(vault + renamed));
        int rewritten = 0;
        for (int i = 0; i < linkingNotes; ++i)
            rewritten += readFile(vault + u'/' + linkingNote(i)) == linkingText(folder, true) ? 1 : 0;
        QVERIFY2(rewritten > 0 && rewritten < linkingNotes, qPrintable(QString::number(rewritten)));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.front().folder, folder);
        QCOMPARE(recorded.front().problem, RenameJournal::Problem::none);
        QVERIFY(!recorded.front().notes.isEmpty());
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        const QByteArray record = readFile(file);

        for (int round = 0; round < 2; ++round) {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QVERIFY(waitForRewrites(model));
            QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
            for (int i = 0; i < linkingNotes; ++i)
                QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, true));
            QCOMPARE(readFile(vault + renamed), QByteArray("# Plan\n## Top\n"));
            QCOMPARE(readFile(vault + u"/Unrelated.md"_qs), QByteArray("[[Other]] Plan\n"));
            QVERIFY(RenameJournal::entries(vault).isEmpty());
            QVERIFY(!QFileInfo::exists(file));
            // Finishing the same record again changes nothing.
            QVERIFY(writeFile(file, record));
        }
        QVERIFY(RenameJournal::remove(vault, recorded.front().id));
    }

    // The record is written before the move: a kill just after it (the move not made)
    // or just after the move (no link rewritten yet) leaves a record that the next open
    // drops or finishes, so that every link opens a note; doing so twice changes nothing.
    void killedAroundTheMoveLeavesEveryLinkWorking_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("step");
        QTest::newRow("note, recorded, not moved") << false << u"recorded"_qs;
        QTest::newRow("note, moved") << false << u"moved"_qs;
        QTest::newRow("folder, recorded, not moved") << true << u"recorded"_qs;
        QTest::newRow("folder, moved") << true << u"moved"_qs;
    }
    void killedAroundTheMoveLeavesEveryLinkWorking()
    {
        QFETCH(bool, folder);
        QFETCH(QString, step);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        const QString renamed = folder ? u"/Work/Plan.md"_qs : u"/Roadmap.md"_qs;
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, notes));

        QVERIFY(killedRenamer(vault, folder, step));

        // Killed with the record written and, at the second step, the move made; no
        // link rewritten either way.
        const bool moved = step == u"moved";
        QCOMPARE(QFileInfo::exists(vault + plan), !moved);
        QCOMPARE(QFileInfo::exists(vault + renamed), moved);
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, false));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.front().folder, folder);
        QCOMPARE(recorded.front().from, folder ? u"Projects"_qs : u"Plan.md"_qs);
        QCOMPARE(recorded.front().to, folder ? u"Work"_qs : u"Roadmap.md"_qs);
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        const QByteArray record = readFile(file);

        for (int round = 0; round < 2; ++round) {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QVERIFY(waitForRewrites(model));
            QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
            // Not moved: dropped, every link as it was; moved: finished.
            QCOMPARE(QFileInfo::exists(vault + plan), !moved);
            QCOMPARE(readFile(vault + (moved ? renamed : plan)), QByteArray("# Plan\n## Top\n"));
            for (int i = 0; i < notes; ++i)
                QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, moved));
            QVERIFY(RenameJournal::entries(vault).isEmpty());
            QVERIFY(writeFile(file, record));
        }
        QVERIFY(RenameJournal::remove(vault, recorded.front().id));
    }

    // Killed after the rewritten text of a note changed places with the note and before
    // the text that came out was looked at, while another program had appended to the
    // note: the next open finishes the rename, and that program's text is kept beside
    // the note under a name the sweep of stale temporaries never takes, which the message
    // names; nothing is left under a temporary name.
    void killedBetweenTheExchangeAndThePutBackKeepsTheOtherText()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));

        QVERIFY(killedRenamer(vault, false, u"exchanged"_qs));
        const QDir folder(vault + u"/L"_qs);
        const QStringList held = folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden);
        QCOMPARE(held.size(), 1);
        QVERIFY2(held.front().endsWith(u".held"_qs), qPrintable(held.front()));
        QCOMPARE(readFile(folder.filePath(held.front())), linkingText(false, false) + theirLine);
        QCOMPARE(RenameJournal::entries(vault).size(), 1);
        // A start's sweep of stale temporaries leaves it.
        QCOMPARE(SafeFileOps::removeStaleTemporaries(folder.path()), 0);

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden).isEmpty());
        const QStringList kept = folder.entryList({u"*.kept-*.md"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder.filePath(kept.front())), linkingText(false, false) + theirLine);
        QCOMPARE(failures.count(), 1);
        // The names in it isolated, each in its own direction.
        const QString message = IsolatedText::plain(failures.front().front().toString());
        QVERIFY2(message.contains(kept.front()) && message.contains(kept.front().section(u".kept-"_qs, 0, 0)),
                 qPrintable(message));
        QCOMPARE(SafeFileOps::removeStaleTemporaries(folder.path()), 0);
        QVERIFY(QFileInfo::exists(folder.filePath(kept.front())));
    }

    // A crash while a batch's line was appended to the record leaves that line cut short;
    // the batch's notes were not written yet. The line is left out and the rename
    // finished: every note links to the new name, and the record goes.
    void killedRenameWithItsRecordCutShortIsFinished_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("cut"); // bytes taken off the end of the record
        QTest::newRow("note, last line cut in its notes") << false << 40;
        QTest::newRow("note, last line without its line end") << false << 1;
        QTest::newRow("folder, last line cut in its notes") << true << 40;
    }
    void killedRenameWithItsRecordCutShortIsFinished()
    {
        QFETCH(bool, folder);
        QFETCH(int, cut);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, linkingNotes));
        QVERIFY(killedRenamer(vault, folder, QString()));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QVERIFY(!recorded.front().notes.isEmpty());
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        QByteArray record = readFile(file);
        record.chop(cut);
        QVERIFY(writeFile(file, record));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(failures.count(), 0);
        for (int i = 0; i < linkingNotes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(!QFileInfo::exists(file));
    }

    // A record damaged in a way no cut-short append explains names or counts every note
    // that still links to the old name (those the killed rename had not rewritten, found
    // by going over the whole vault, not only those the record names), not those it had.
    void damagedRecordNamesTheNotesThatStillLinkToTheOldName_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("told");
        QTest::newRow("a byte of the last batch changed") << u"changed"_qs << u"its record is damaged"_qs;
        QTest::newRow("a note outside the vault, its line checking")
            << u"outside"_qs << u"outside the vault"_qs;
    }
    void damagedRecordNamesTheNotesThatStillLinkToTheOldName()
    {
        QFETCH(QString, damage);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, linkingNotes));
        QVERIFY(killedRenamer(vault, false, QString()));
        QStringList rewritten;
        QStringList still;
        for (int i = 0; i < linkingNotes; ++i) {
            const QString name = FileName::withoutExtension(FileName::lastComponent(linkingNote(i)));
            (readFile(vault + u'/' + linkingNote(i)) == linkingText(false, true) ? rewritten : still).append(name);
        }
        QVERIFY(rewritten.size() > 3 && still.size() > 3);
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        QByteArray record = readFile(file);
        if (damage == u"changed") {
            // A byte of the last batch changed, its line end kept.
            const qsizetype at = record.lastIndexOf("Note ");
            QVERIFY(at > record.lastIndexOf('\n', record.size() - 2));
            record[at] = 'M';
        } else {
            // A line that checks, naming a note above the vault.
            const QByteArray json = "{\"notes\":{\"../Elsewhere.md\":[\"" + checksum("a").toLatin1() + "\",\""
                + checksum("b").toLatin1() + "\"]}}";
            record += QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex() + ' ' + json + '\n';
        }
        QVERIFY(writeFile(file, record));
        QCOMPARE(RenameJournal::entries(vault).front().problem,
                 damage == u"changed" ? RenameJournal::Problem::unreadable : RenameJournal::Problem::outside);

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        QVERIFY2(message.contains(u"“\u2066\u2068Plan\u2069\u2069”"_qs) && message.contains(told)
                     && message.contains(u"and %1 more"_qs.arg(still.size() - 3)),
                 qPrintable(message));
        for (const QString& name : std::as_const(rewritten))
            QVERIFY2(!message.contains(name), qPrintable(message));
        QCOMPARE(
            std::count_if(still.cbegin(), still.cend(), [&](const QString& name) { return message.contains(name); }),
            3);
        // Nothing was finished from it, and it is gone.
        for (int i = 0; i < linkingNotes; ++i) {
            const QString name = FileName::withoutExtension(FileName::lastComponent(linkingNote(i)));
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, rewritten.contains(name)));
        }
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // The renames an earlier version kept in the settings are finished once, as their
    // records are, and the settings no longer hold them; a stored value that does not
    // read is reported and goes, and no link changes by guess.
    void renamesKeptInTheSettingsAreTakenOver_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("finished");
        QTest::newRow("stored rename") << QByteArray() << true;
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << false;
        QTest::newRow("rename without its paths") << QByteArray("[{\"id\":\"x\",\"name\":\"Plan\"}]") << false;
    }
    void renamesKeptInTheSettingsAreTakenOver()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, finished);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));
        QVERIFY(killedRenamer(vault, false, u"moved"_qs));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        const RenameJournal::Entry& entry = recorded.front();
        if (stored.isEmpty()) {
            // As earlier versions wrote it.
            stored = QJsonDocument(QJsonArray{QJsonObject{{u"id"_qs, entry.id},
                                                          {u"process"_qs, double(entry.processId)},
                                                          {u"kind"_qs, u"note"_qs},
                                                          {u"from"_qs, entry.from},
                                                          {u"to"_qs, entry.to},
                                                          {u"name"_qs, entry.name},
                                                          {u"notes"_qs, QJsonObject()}}})
                         .toJson(QJsonDocument::Compact);
        }
        QVERIFY(RenameJournal::remove(vault, entry.id));
        const QString key = RenameJournal::keyPrefix + vault;
        QVERIFY(KeyValueStore::shared().setData(key, stored));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, finished));
        QCOMPARE(failures.count(), finished ? 0 : 1);
        if (!finished)
            QVERIFY2(failures.front().front().toString().contains(u"its record is damaged"_qs),
                     qPrintable(failures.front().front().toString()));
        QVERIFY(!KeyValueStore::shared().contains(key));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(QDir(RenameJournal::folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString vault = qEnvironmentVariable(killedRenameVariable); !vault.isEmpty())
        return renameAndGetKilled(vault, qEnvironmentVariable(killedRenameKindVariable) == u"folder",
                                  qEnvironmentVariable(killedRenameStepVariable));
    TestRenameRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_renamerecovery.moc"
