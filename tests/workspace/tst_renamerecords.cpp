#include "renamerecoveryfixture.h"
#include "testregistry.h"

namespace tst_renamerecords {

using namespace renamerecoveryfixture;

namespace {

// Points the state folder, where the records live, somewhere else while it lives.
class StateFolder {
public:
    explicit StateFolder(const QString& path)
        : m_before(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(path));
    }
    ~StateFolder() { qputenv("XDG_STATE_HOME", m_before); }

private:
    QByteArray m_before;
};

// A vault whose record has a problem: the renamed note at its new place, notes that
// link to its old name, and one that links to a note named "passwd".
struct DamagedVault {
    QTemporaryDir dir;
    QString vault;
    QString outside;
    QMap<QString, QByteArray> texts;
    DamagedVault()
    {
        // Two levels below the temporary folder: "../../etc/passwd" names no file.
        vault = canonical(dir.path()) + u"/vault"_qs;
        outside = canonical(dir.path()) + u"/outside"_qs;
        texts = {{u"Roadmap.md"_qs, "# Roadmap\n"},
                 {u"Links.md"_qs, "[[Plan]] and [[passwd]]\n"},
                 {u"Other.md"_qs, "[[Plan|p]]\n"}};
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            writeFile(vault + u'/' + it.key(), it.value());
        QDir().mkpath(outside);
        QFile::link(outside, vault + u"/etc"_qs);
    }
    bool untouched() const
    {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (readFile(vault + u'/' + it.key()) != it.value())
                return false;
        }
        return true;
    }
};

} // namespace

// The record of a rename in progress: a move to a taken name recorded as made, a record
// of a move not made dropped, a record that does not read or check finishes nothing and
// is reported, and a rename that cannot be recorded is reported and rewritten all the
// same.
class TestRenameRecords : public RenameRecoveryTest {
    Q_OBJECT

private slots:
    void initTestCase() { RenameRecoveryTest::initTestCase(); }
    void cleanupTestCase() { RenameRecoveryTest::cleanupTestCase(); }
    void cleanup() { RenameRecoveryTest::cleanup(); }

    // A record left for a move to a name that was taken (the move then goes to the next
    // free name): the note is still at its old place, and the note of the taken name is
    // another one; the next open drops the record and no link changes.
    void recordOfAMoveNotMadeIsDroppedWhenTheNameIsTaken()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Roadmap.md"_qs, "# Roadmap\n"));
        QVERIFY(writeFile(vault + u"/Links.md"_qs, "[[Plan]] [[Roadmap]]\n"));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000001"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(readFile(vault + u"/Links.md"_qs), QByteArray("[[Plan]] [[Roadmap]]\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A rename to a taken name moves the note to the next free one: the record of the
    // first name tried gives way to the move made, and the links follow it.
    void renameToATakenNameRecordsTheMoveMade()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Roadmap.md"_qs, "# Roadmap\n"));
        QVERIFY(writeFile(vault + u"/Links.md"_qs, "[[Plan]] [[Roadmap]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QList<RenameJournal::Entry> seen;
        VaultFileOperations::setRenameStepHookForTesting([&](VaultFileOperations::RenameStep step) {
            if (step == VaultFileOperations::RenameStep::recorded)
                seen.append(RenameJournal::entries(vault));
        });
        model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
        QVERIFY(waitForRewrites(model));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).to, u"Roadmap.md"_qs);
        QCOMPARE(seen.at(1).to, u"Roadmap 2.md"_qs);
        QCOMPARE(seen.at(0).id, seen.at(1).id);
        QCOMPARE(readFile(vault + u"/Links.md"_qs), QByteArray("[[Roadmap 2]] [[Roadmap]]\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A record that does not read or check finishes nothing by guess: not a link changes,
    // one message names the rename and the notes that may still link to the old name,
    // and the record goes.
    void unusableRecordFinishesNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("told");
        const QStringList damaged{u"“\u2066\u2068Plan\u2069\u2069”"_qs, u"its record is damaged"_qs, u"Links"_qs, u"Other"_qs};
        QTest::newRow("last batch changed") << u"Plan.md"_qs << u"Roadmap.md"_qs << u"changed"_qs << damaged;
        QTest::newRow("not JSON") << u"Plan.md"_qs << u"Roadmap.md"_qs << u"garbage"_qs
                                  << QStringList{u"could not be finished"_qs, u"its record is damaged"_qs};
        const QStringList outside{u"“\u2066\u2068passwd\u2069\u2069”"_qs, u"outside the vault"_qs, u"Links"_qs, u"Other"_qs};
        QTest::newRow("source outside the vault") << u"../../etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("absolute source") << u"/etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("source through a link out of the vault")
            << u"etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("target outside the vault")
            << u"Plan.md"_qs << u"../Roadmap.md"_qs << QString()
            << QStringList{u"“\u2066\u2068Plan\u2069\u2069”"_qs, u"outside the vault"_qs, u"Links"_qs, u"Other"_qs};
    }
    void unusableRecordFinishesNothing()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, damage);
        QFETCH(QStringList, told);
        DamagedVault box;
        const QString& vault = box.vault;
        QVERIFY(!QFileInfo::exists(vault + u"/../../etc/passwd"_qs));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000002"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = from;
        entry.to = to;
        entry.name = FileName::withoutExtension(FileName::lastComponent(from));
        QVERIFY(RenameJournal::add(vault, entry));
        QVERIFY(RenameJournal::recordNotes(
            vault, entry.id, {{u"Links.md"_qs, {checksum(box.texts[u"Links.md"_qs]), checksum("[[Roadmap]]\n")}}}));
        QVERIFY(RenameJournal::recordNotes(
            vault, entry.id, {{u"Other.md"_qs, {checksum(box.texts[u"Other.md"_qs]), checksum("[[Roadmap|p]]\n")}}}));
        const QString file = RenameJournal::recordFile(vault, entry.id);
        QByteArray record = readFile(file);
        if (damage == u"cut") {
            record.chop(7);
        } else if (damage == u"changed") {
            const qsizetype at = record.lastIndexOf("Other.md");
            QVERIFY(at > 0);
            record[at] = 'M';
        } else if (damage == u"garbage") {
            record = "not a record\n";
        }
        QVERIFY(writeFile(file, record));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY(box.untouched());
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        for (const QString& part : std::as_const(told))
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A rename whose record cannot be written (the state folder is a file) is rewritten
    // all the same, and the user is told that a stop midway would not be finished: in a
    // vault that lists its notes and in a lazy one, whose notes are found by a scan.
    void renameThatCannotBeRecordedIsToldAndRewritten_data()
    {
        QTest::addColumn<bool>("lazy");
        QTest::addColumn<bool>("folder");
        QTest::newRow("indexed, note") << false << false;
        QTest::newRow("indexed, folder") << false << true;
        QTest::newRow("lazy, note") << true << false;
        QTest::newRow("lazy, folder") << true << true;
    }
    void renameThatCannotBeRecordedIsToldAndRewritten()
    {
        QFETCH(bool, lazy);
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path()) + u"/vault"_qs;
        QVERIFY(writeFile(vault + u"/Projects/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Linking.md"_qs, "[[Plan]] [[Projects/Plan|x]]\n"));
        QVERIFY(writeFile(dir.filePath(u"state"_qs), "a file, not a folder\n"));
        const StateFolder state(dir.filePath(u"state"_qs));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        if (lazy) {
            model.openVault(vault, VaultEnumerationMode::lazyTree);
            drain();
            QVERIFY(model.vaultNotes().isEmpty());
        } else {
            QVERIFY(openIndexed(model, vault));
        }
        if (folder) {
            model.renameFolder(u"Projects"_qs, u"Work"_qs);
        } else {
            const VaultNoteRef plan{u"path:Projects/Plan.md"_qs, u"Plan"_qs, u"Projects/Plan.md"_qs,
                                    vault + u"/Projects/Plan.md"_qs};
            model.renameNote(plan, u"Roadmap"_qs);
        }
        QVERIFY(waitForRewrites(model));
        QCOMPARE(readFile(vault + u"/Linking.md"_qs),
                 folder ? QByteArray("[[Plan]] [[Work/Plan|x]]\n")
                        : QByteArray("[[Roadmap]] [[Projects/Roadmap|x]]\n"));
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        QVERIFY2(
            message.contains(folder ? u"“\u2066\u2068Projects\u2069\u2069”"_qs : u"“\u2066\u2068Plan\u2069\u2069”"_qs)
                && message.contains(u"could not be recorded"_qs),
            qPrintable(message));
        QVERIFY(!QFileInfo(dir.filePath(u"state"_qs)).isDir());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestRenameRecords)
} // namespace tst_renamerecords
#include "tst_renamerecords.moc"
