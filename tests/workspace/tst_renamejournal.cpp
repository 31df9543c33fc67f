#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/keyvaluestore.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/renamejournal.h"

namespace tst_renamejournal {

// The record of renames in progress: a file per rename below the state folder, to which
// each batch of notes is appended; read back with the latest state of each note, and
// checked when read (every line against its checksum, every path against the vault).
namespace {

using TestFiles::writeFile;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString sum(char c)
{
    return QString(64, QChar::fromLatin1(c));
}

// A line as the record writes it: the SHA-256 of the text in hexadecimal, a blank, the
// text.
QByteArray line(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + ' ' + text + '\n';
}

const QString renameId = QStringLiteral("6A1F0C3E-0000-4000-8000-00000000000A");

RenameJournal::Entry plan()
{
    RenameJournal::Entry entry;
    entry.id = renameId;
    entry.processId = 4242;
    entry.from = QStringLiteral("Plan.md");
    entry.to = QStringLiteral("Roadmap.md");
    entry.name = QStringLiteral("Plan");
    return entry;
}

} // namespace

class TestRenameJournal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Each batch is appended to what the record holds, which is never written again;
    // read back, the latest state recorded for a note wins. A later form of the rename
    // replaces it, notes and all. The file goes with the rename, its vault's folder with
    // its last rename.
    void batchesAreAppendedAndTheLatestStateWins()
    {
        QTemporaryDir dir;
        const QString vault = dir.path();
        RenameJournal::Entry entry = plan();
        entry.notes.insert(u"A.md"_qs, {sum('0'), sum('1')});
        QVERIFY(RenameJournal::add(vault, entry));
        const QString file = RenameJournal::recordFile(vault, entry.id);
        QVERIFY(file.startsWith(TestEnvironment::root() + u"/state/quillmere/renames/"_qs));
        QVERIFY(file.startsWith(RenameJournal::folder() + u'/'));
        const QByteArray first = readFile(file);

        QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{u"B.md"_qs, {sum('2'), sum('3')}}}));
        const QByteArray second = readFile(file);
        QVERIFY(second.size() > first.size() && second.startsWith(first));
        QVERIFY(RenameJournal::recordNotes(
            vault, entry.id, {{u"A.md"_qs, {sum('4'), sum('5')}}, {u"Sub/C.md"_qs, {sum('6'), sum('7')}}}));
        const QByteArray third = readFile(file);
        QVERIFY(third.size() > second.size() && third.startsWith(second));
        QCOMPARE(third.count('\n'), 3);

        QList<RenameJournal::Entry> entries = RenameJournal::entries(vault);
        QCOMPARE(entries.size(), 1);
        const RenameJournal::Entry& read = entries.front();
        QCOMPARE(read.problem, RenameJournal::Problem::none);
        QCOMPARE(read.id, entry.id);
        QCOMPARE(read.processId, entry.processId);
        QCOMPARE(read.folder, false);
        QCOMPARE(read.from, entry.from);
        QCOMPARE(read.to, entry.to);
        QCOMPARE(read.name, entry.name);
        QCOMPARE(read.notes.size(), 3);
        QCOMPARE(read.notes.value(u"A.md"_qs).before, sum('4'));
        QCOMPARE(read.notes.value(u"A.md"_qs).after, sum('5'));
        QCOMPARE(read.notes.value(u"B.md"_qs).after, sum('3'));
        QCOMPARE(read.notes.value(u"Sub/C.md"_qs).before, sum('6'));

        // The name first tried was taken: the move made replaces it.
        RenameJournal::Entry moved = plan();
        moved.to = u"Roadmap 2.md"_qs;
        QVERIFY(RenameJournal::add(vault, moved));
        QVERIFY(readFile(file).startsWith(third));
        entries = RenameJournal::entries(vault);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.front().to, moved.to);
        QVERIFY(entries.front().notes.isEmpty());

        QVERIFY(RenameJournal::remove(vault, entry.id));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(QDir(RenameJournal::folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(RenameJournal::remove(vault, entry.id)); // gone already
    }

    // Renames come back in the order they began, whatever their ids; each vault has
    // its own.
    void renamesComeBackInTheOrderTheyBegan()
    {
        QTemporaryDir dir;
        const QString vault = dir.filePath(u"one"_qs);
        const QString other = dir.filePath(u"two"_qs);
        const QStringList ids{u"C"_qs, u"A"_qs, u"B"_qs};
        for (const QString& id : ids) {
            RenameJournal::Entry entry = plan();
            entry.id = id;
            QVERIFY(RenameJournal::add(vault, entry));
        }
        QStringList read;
        for (const RenameJournal::Entry& entry : RenameJournal::entries(vault))
            read << entry.id;
        QCOMPARE(read, ids);
        QVERIFY(RenameJournal::entries(other).isEmpty());
        for (const QString& id : ids)
            QVERIFY(RenameJournal::remove(vault, id));
    }

    // A record that does not read comes back with its problem and what could be read
    // before it; a record written by hand in the same form reads as one written here. A
    // last line without its line end (an append a crash cut short) is left out, and the
    // rest reads.
    void recordsThatDoNotReadComeBackWithTheirProblem_data()
    {
        QTest::addColumn<QByteArrayList>("lines"); // "@VAULT@" stands for the vault
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("notes");
        const QByteArray header = "{\"rename\":\"" + renameId.toLatin1()
            + "\",\"vault\":\"@VAULT@\",\"process\":7,\"kind\":\"note\",\"from\":\"Plan.md\",\"to\":\"Roadmap.md\","
              "\"name\":\"Plan\",\"started\":1,\"notes\":{}}";
        const QByteArray batchA =
            "{\"notes\":{\"A.md\":[\"" + sum('0').toLatin1() + "\",\"" + sum('1').toLatin1() + "\"]}}";
        const QByteArray batchB =
            "{\"notes\":{\"B.md\":[\"" + sum('2').toLatin1() + "\",\"" + sum('3').toLatin1() + "\"]}}";
        const QStringList both{u"A.md"_qs, u"B.md"_qs};
        const QStringList first{u"A.md"_qs};
        QTest::newRow("written by hand") << QByteArrayList{header, batchA, batchB} << QString() << true << u"Plan"_qs
                                         << both;
        QTest::newRow("last batch cut short")
            << QByteArrayList{header, batchA, batchB} << u"cut"_qs << true << u"Plan"_qs << first;
        // Its text checks whole: only the line end is missing.
        QTest::newRow("last batch without its line end")
            << QByteArrayList{header, batchA, batchB} << u"no line end"_qs << true << u"Plan"_qs << both;
        QTest::newRow("middle batch cut short") << QByteArrayList{header, batchA, batchB} << u"cut in the middle"_qs
                                                << false << u"Plan"_qs << QStringList();
        QTest::newRow("a byte changed") << QByteArrayList{header, batchA, batchB} << u"changed"_qs << false
                                        << u"Plan"_qs << first;
        QTest::newRow("checksummed, not JSON")
            << QByteArrayList{header, batchA, "{\"notes\":"} << QString() << false << u"Plan"_qs << first;
        QTest::newRow("notes before the rename")
            << QByteArrayList{batchA, header} << QString() << false << QString() << QStringList();
        QTest::newRow("a state that is no checksum")
            << QByteArrayList{header, batchA, "{\"notes\":{\"B.md\":[\"x\",\"y\"]}}"} << QString() << false
            << u"Plan"_qs << first;
        QByteArray otherVault = header;
        otherVault.replace("@VAULT@", "/elsewhere");
        QTest::newRow("another vault's rename")
            << QByteArrayList{otherVault, batchA} << QString() << false << QString() << QStringList();
        QByteArray otherId = header;
        otherId.replace(renameId.toLatin1(), "OTHER");
        QTest::newRow("another rename's record")
            << QByteArrayList{otherId, batchA} << QString() << false << QString() << QStringList();
        QTest::newRow("empty") << QByteArrayList{} << QString() << false << QString() << QStringList();
    }
    void recordsThatDoNotReadComeBackWithTheirProblem()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QString, damage);
        QFETCH(bool, readable);
        QFETCH(QString, name);
        QFETCH(QStringList, notes);
        QTemporaryDir dir;
        const QString vault = dir.path();
        QByteArray bytes;
        for (QByteArray each : std::as_const(lines))
            bytes += line(each.replace("@VAULT@", vault.toUtf8()));
        if (damage == u"cut")
            bytes.chop(20);
        else if (damage == u"cut in the middle")
            bytes.remove(bytes.indexOf("A.md") + 10, 20);
        else if (damage == u"no line end")
            bytes.chop(1);
        else if (damage == u"changed")
            bytes[bytes.lastIndexOf("B.md")] = 'C';
        QVERIFY(writeFile(RenameJournal::recordFile(vault, renameId), bytes));

        const QList<RenameJournal::Entry> entries = RenameJournal::entries(vault);
        QCOMPARE(entries.size(), 1);
        const RenameJournal::Entry& entry = entries.front();
        QCOMPARE(entry.id, renameId);
        QCOMPARE(entry.problem, readable ? RenameJournal::Problem::none : RenameJournal::Problem::unreadable);
        QCOMPARE(entry.name, name);
        QStringList read = entry.notes.keys();
        read.sort();
        QCOMPARE(read, notes);
        QVERIFY(RenameJournal::remove(vault, renameId));
    }

    // A batch appended after a last line that a crash cut short takes that line's place:
    // the record reads whole, with the batches before it and the new one, and the cut
    // line's notes are not among them. Also when the cut line is the record's only one
    // (the rename's own line goes in again first); a last line that lacks only its line
    // end is read whole and keeps its place.
    void batchAfterALineCutShortTakesItsPlace_data()
    {
        QTest::addColumn<int>("keptLines"); // whole lines before the cut one
        QTest::addColumn<int>("cut"); // bytes taken off the end
        QTest::addColumn<QStringList>("readBeforeAppend");
        QTest::addColumn<QStringList>("readAfterAppend");
        const QStringList none;
        QTest::newRow("batch cut in its notes") << 2 << 30 << QStringList{u"A.md"_qs}
                                                << QStringList{u"A.md"_qs, u"C.md"_qs};
        QTest::newRow("batch without its line end")
            << 2 << 1 << QStringList{u"A.md"_qs, u"B.md"_qs} << QStringList{u"A.md"_qs, u"B.md"_qs, u"C.md"_qs};
        QTest::newRow("the rename's line cut, the only one") << 0 << 30 << none << QStringList{u"C.md"_qs};
        QTest::newRow("the rename's line without its line end, the only one")
            << 0 << 1 << none << QStringList{u"C.md"_qs};
    }
    void batchAfterALineCutShortTakesItsPlace()
    {
        QFETCH(int, keptLines);
        QFETCH(int, cut);
        QFETCH(QStringList, readBeforeAppend);
        QFETCH(QStringList, readAfterAppend);
        QTemporaryDir dir;
        const QString vault = dir.path();
        const RenameJournal::Entry entry = plan();
        QVERIFY(RenameJournal::add(vault, entry));
        const QString file = RenameJournal::recordFile(vault, entry.id);
        const QByteArray renameLine = readFile(file);
        QByteArray whole = renameLine;
        if (keptLines > 0) {
            QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{u"A.md"_qs, {sum('0'), sum('1')}}}));
            whole = readFile(file);
            QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{u"B.md"_qs, {sum('2'), sum('3')}}}));
        }
        QByteArray torn = readFile(file);
        torn.chop(cut);
        QVERIFY(writeFile(file, torn));
        const auto notesRead = [&] {
            const QList<RenameJournal::Entry> entries = RenameJournal::entries(vault);
            QStringList notes;
            if (entries.size() != 1 || entries.front().problem != RenameJournal::Problem::none
                || entries.front().from != entry.from || entries.front().to != entry.to)
                return QStringList{u"<unread>"_qs};
            notes = entries.front().notes.keys();
            notes.sort();
            return notes;
        };
        // A rename's line that is not whole names no rename yet.
        if (keptLines == 0 && cut > 1)
            QCOMPARE(RenameJournal::entries(vault).front().problem, RenameJournal::Problem::unreadable);
        else
            QCOMPARE(notesRead(), readBeforeAppend);

        QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{u"C.md"_qs, {sum('4'), sum('5')}}}));
        const QByteArray after = readFile(file);
        QVERIFY(after.startsWith(keptLines > 0 ? whole : renameLine));
        QVERIFY(after.endsWith('\n'));
        QCOMPARE(after.count('\n'), readAfterAppend.size() + 1);
        QCOMPARE(notesRead(), readAfterAppend);
        QVERIFY(RenameJournal::remove(vault, entry.id));
    }

    // A record cut down to a torn line by another run (whose rename this run never
    // wrote) takes no notes: they would name no rename. It says why.
    void batchForARecordWithoutItsRenameIsRefused()
    {
        QTemporaryDir dir;
        const QString vault = dir.path();
        RenameJournal::Entry entry = plan();
        entry.id = u"6A1F0C3E-0000-4000-8000-00000000000B"_qs;
        const QString file = RenameJournal::recordFile(vault, entry.id);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(writeFile(file, line("{\"from\":\"Plan.md\",\"kind\":\"note\"}").chopped(5)));
        QString failure;
        QVERIFY(!RenameJournal::recordNotes(vault, entry.id, {{u"C.md"_qs, {sum('4'), sum('5')}}}, &failure));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(readFile(file), QByteArray());
        QVERIFY(RenameJournal::remove(vault, entry.id));
    }

    // What a record renamed, and the notes it names, are taken as written only while
    // they lie inside the vault: no absolute path, no "..", no symbolic link out of it.
    void pathsOutsideTheVaultAreFound_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside") << u"Plan.md"_qs << u"Sub/Roadmap.md"_qs << u"Sub/A.md"_qs << true;
        QTest::newRow("source above the vault") << u"../../etc/passwd"_qs << u"Roadmap.md"_qs << u"A.md"_qs << false;
        QTest::newRow("absolute source") << u"/etc/passwd"_qs << u"Roadmap.md"_qs << u"A.md"_qs << false;
        QTest::newRow("source through a link out") << u"out/passwd"_qs << u"Roadmap.md"_qs << u"A.md"_qs << false;
        QTest::newRow("target above the vault") << u"Plan.md"_qs << u"Sub/../../Roadmap.md"_qs << u"A.md"_qs << false;
        QTest::newRow("absolute target") << u"Plan.md"_qs << u"/tmp/Roadmap.md"_qs << u"A.md"_qs << false;
        QTest::newRow("the vault itself") << u"Plan.md"_qs << u"."_qs << u"A.md"_qs << false;
        QTest::newRow("note above the vault") << u"Plan.md"_qs << u"Roadmap.md"_qs << u"../A.md"_qs << false;
    }
    void pathsOutsideTheVaultAreFound()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, note);
        QFETCH(bool, inside);
        QTemporaryDir dir;
        const QString vault = dir.filePath(u"vault"_qs);
        QVERIFY(QDir().mkpath(vault + u"/Sub"_qs));
        QVERIFY(QDir().mkpath(dir.filePath(u"outside"_qs)));
        QVERIFY(QFile::link(dir.filePath(u"outside"_qs), vault + u"/out"_qs));
        RenameJournal::Entry entry = plan();
        entry.from = from;
        entry.to = to;
        entry.notes.insert(note, {sum('0'), sum('1')});
        QVERIFY(RenameJournal::add(vault, entry));
        const QList<RenameJournal::Entry> entries = RenameJournal::entries(vault);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.front().problem, inside ? RenameJournal::Problem::none : RenameJournal::Problem::outside);
        QCOMPARE(entries.front().from, from);
        QVERIFY(RenameJournal::remove(vault, entry.id));
    }

    // A record that cannot be written says why, and leaves nothing behind.
    void recordThatCannotBeWrittenSaysWhy()
    {
        QTemporaryDir dir;
        const QString vault = dir.filePath(u"vault"_qs);
        QString failure;
        // Notes without their rename: there is no record to add them to.
        QVERIFY(!RenameJournal::recordNotes(vault, renameId, {{u"A.md"_qs, {sum('0'), sum('1')}}}, &failure));
        QVERIFY(!failure.isEmpty());
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        // An id that cannot name a file.
        RenameJournal::Entry entry = plan();
        entry.id = u"../x"_qs;
        failure.clear();
        QVERIFY(!RenameJournal::add(vault, entry, &failure));
        QVERIFY(!failure.isEmpty());
        // A state folder that is a file.
        QVERIFY(writeFile(dir.filePath(u"state"_qs), "a file\n"));
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(u"state"_qs)));
        failure.clear();
        const bool added = RenameJournal::add(vault, plan(), &failure);
        qputenv("XDG_STATE_HOME", before);
        QVERIFY(!added);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(readFile(dir.filePath(u"state"_qs)), QByteArray("a file\n"));
    }

    // Renames an earlier version kept in the settings become records the first time the
    // vault's renames are read, and the settings no longer hold them.
    void renamesKeptInTheSettingsBecomeRecords()
    {
        QTemporaryDir dir;
        const QString vault = dir.path();
        const QString key = RenameJournal::keyPrefix + vault;
        const QJsonObject stored{{u"id"_qs, renameId},
                                 {u"process"_qs, 4242.0},
                                 {u"kind"_qs, u"folder"_qs},
                                 {u"from"_qs, u"Projects"_qs},
                                 {u"to"_qs, u"Work"_qs},
                                 {u"name"_qs, u"Projects"_qs},
                                 {u"notes"_qs, QJsonObject{{u"Work/A.md"_qs, QJsonArray{sum('a'), sum('b')}}}}};
        QVERIFY(KeyValueStore::shared().setData(key, QJsonDocument(QJsonArray{stored}).toJson()));
        const QList<RenameJournal::Entry> entries = RenameJournal::entries(vault);
        QVERIFY(!KeyValueStore::shared().contains(key));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.front().problem, RenameJournal::Problem::none);
        QCOMPARE(entries.front().id, renameId);
        QCOMPARE(entries.front().folder, true);
        QCOMPARE(entries.front().from, u"Projects"_qs);
        QCOMPARE(entries.front().to, u"Work"_qs);
        QCOMPARE(entries.front().notes.value(u"Work/A.md"_qs).after, sum('b'));
        QVERIFY(QFileInfo::exists(RenameJournal::recordFile(vault, renameId)));
        QCOMPARE(RenameJournal::entries(vault).size(), 1);
        QVERIFY(RenameJournal::remove(vault, renameId));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestRenameJournal)
} // namespace tst_renamejournal

#include "tst_renamejournal.moc"
