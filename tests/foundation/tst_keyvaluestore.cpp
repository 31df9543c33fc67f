/*
 * Exercises a file-backed store of typed values, mostly by writing through one instance and
 * reading through another on the same path, so that the compared values have passed through the
 * file. It also covers a path occupied by something that is not a regular file: the write reports
 * failure, and a later write succeeds once the path is free. Tests work in their own temporary
 * folder, except the one for the shared store, which relies on the environment set up in
 * initTestCase(). The case that might block runs in a child process and hands back a single
 * verdict.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "boundedchild.h"
#include "foundation/keyvaluestore.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_keyvaluestore {

class TestKeyValueStore : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots, so the redirected environment is in place before
    // the shared store is first used here.
    void initTestCase() { TestEnvironment::isolate(); }
    void valuesSurviveAReopen();
    void keysWithPathsStayExact();
    void typedReadsRefuseOtherTypes();
    void sharedStoreFollowsXdgConfigHome();
    void failedWriteIsReportedAndTheNextOneCounts();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
};

void TestKeyValueStore::valuesSurviveAReopen()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.conf"_qs);
    // The length is given because the data contains a NUL, where a plain C string would end. The
    // 49 bytes are 46 of JSON, the newline, the NUL and the "t" after it, so a store that stopped
    // at the NUL would return too little.
    const QByteArray json =
        QByteArray("{\"templateId\":\"coder\",\"path\":\"/a\\\\b\",\"x\":\"\xc3\xa9\"}\n\0tail", 49);
    {
        // The inner scope destroys this store before the file is opened again, so nothing can be
        // answered from its memory.
        KeyValueStore store(file);
        QVERIFY(store.setData(u"QuillmereSettings"_qs, json));
        QVERIFY(store.setString(u"QuillmereLanguageOverride"_qs, u"de"_qs));
        QVERIFY(store.setNumber(u"NSInitialToolTipDelay"_qs, 2.0));
        QVERIFY(store.setBoolean(u"flag"_qs, false));
        // The second entry contains a comma; a list joined and split at commas would come back
        // with three entries.
        QVERIFY(store.setStringList(u"list"_qs, {u"a"_qs, u"b, c"_qs}));
    }
    KeyValueStore reopened(file);
    QCOMPARE(reopened.data(u"QuillmereSettings"_qs), std::optional<QByteArray>(json));
    QCOMPARE(reopened.string(u"QuillmereLanguageOverride"_qs), std::optional<QString>(u"de"_qs));
    QCOMPARE(reopened.number(u"NSInitialToolTipDelay"_qs), std::optional<double>(2.0));
    // A stored false must come back as false, distinct from the empty optional of a key that was
    // never set.
    QCOMPARE(reopened.boolean(u"flag"_qs), std::optional<bool>(false));
    QCOMPARE(reopened.stringList(u"list"_qs), std::optional<QStringList>({u"a"_qs, u"b, c"_qs}));
    QVERIFY(reopened.remove(u"flag"_qs));
    QVERIFY(!reopened.contains(u"flag"_qs));
    QCOMPARE(reopened.data(u"missing"_qs), std::nullopt);
}

void TestKeyValueStore::keysWithPathsStayExact()
{
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(u"d.conf"_qs));
    // These keys differ in details that path-like handling could fold together: a trailing slash,
    // doubled slashes, a backslash, a literal %2F. Each is stored with its index, so if the first
    // two were merged, the "1" would overwrite the "0" and the first lookup would fail.
    const QStringList keys = {u"QuillmereNoteSyncRecord:/home/u/vault"_qs,
                              u"QuillmereNoteSyncRecord:/home/u/vault/"_qs,
                              u"QuillmereNoteSyncRecord://home//u"_qs,
                              u"a\\b"_qs,
                              u"100%2F"_qs,
                              u"quillmere.securestore.fallback.github token"_qs};
    for (int i = 0; i < keys.size(); ++i)
        QVERIFY(store.setString(keys[i], QString::number(i)));
    KeyValueStore reopened(dir.filePath(u"d.conf"_qs));
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(reopened.string(keys[i]), std::optional<QString>(QString::number(i)));
    // Both lists are sorted because only the set of keys matters here, not the order in which
    // keys() returns them.
    QStringList listed = reopened.keys();
    listed.sort();
    QStringList expected = keys;
    expected.sort();
    QCOMPARE(listed, expected);
}

void TestKeyValueStore::typedReadsRefuseOtherTypes()
{
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(u"d.conf"_qs));
    store.setString(u"s"_qs, u"not a number"_qs);
    // Text that is not a number reads as no value, not as a converted 0 or false.
    QCOMPARE(store.number(u"s"_qs), std::nullopt);
    QCOMPARE(store.boolean(u"s"_qs), std::nullopt);
}

void TestKeyValueStore::sharedStoreFollowsXdgConfigHome()
{
    QVERIFY(KeyValueStore::shared().filePath().startsWith(TestEnvironment::root()));
    QVERIFY(KeyValueStore::shared().filePath().endsWith(u"/quillmere/defaults.conf"));
}

void TestKeyValueStore::failedWriteIsReportedAndTheNextOneCounts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.conf"_qs);
    QVERIFY(QDir().mkpath(file)); // a folder in the file's place
    KeyValueStore store(file);
    // This must be registered before the write that logs the warning. It is also a check, since Qt
    // Test fails the test if the expected message never arrives.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"Could not write .*defaults\\.conf - not a regular file"_qs));
    QVERIFY(!store.setString(u"key"_qs, u"lost"_qs));
    QCOMPARE(store.errorString(), u"not a regular file"_qs);

    // The store's earlier failure does not make the next write fail.
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY(store.setString(u"key"_qs, u"kept"_qs));
    // A successful write also clears the error text left by the failed one.
    QCOMPARE(store.errorString(), QString());
    QCOMPARE(KeyValueStore(file).string(u"key"_qs), std::optional<QString>(u"kept"_qs));
}

// Whatever lies at the store's path that is not a regular file (nothing ever writes to
// a FIFO there, so reading it would wait for ever) leaves the store with no values, and
// the log says why; values written meanwhile are kept in memory and go to the file once
// a regular one can be made there. Each case runs in a child process whose time is
// bounded, so that a store that waits cannot hang the test run.
void TestKeyValueStore::onlyARegularFileIsOpened_data()
{
    // The text does double duty: it selects what is created at the path, and the log line is later
    // searched for the same word.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"FIFO"_qs;
    QTest::newRow("socket") << u"socket"_qs;
}

void TestKeyValueStore::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.conf"_qs);
    const QByteArray native = QFile::encodeName(file);
    int listener = -1;
    if (kind == u"FIFO") {
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
    } else {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array. The strict comparison leaves room for a terminating
        // zero, which the zero-initialised address already supplies.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Binding is what creates the socket's entry in the file system; the descriptor stays open
        // until the child has finished.
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
    }

    // The body collects its findings in flags and returns one bool instead of using QVERIFY; on
    // failure the flags go to stderr to show which step went wrong.
    const BoundedChild::Outcome outcome = BoundedChild::run(64 * 1024 * 1024, 10, [&] {
        // The capture starts before the store is constructed, so that warnings logged while
        // opening the path are caught too.
        const LogCapture log;
        KeyValueStore store(file);
        const bool empty = store.keys().isEmpty() && !store.data(u"QuillmereSettings"_qs);
        const bool refused =
            !store.setString(u"QuillmereLanguageOverride"_qs, u"de"_qs) && store.errorString() == u"not a regular file";
        const bool kept = store.string(u"QuillmereLanguageOverride"_qs) == std::optional<QString>(u"de"_qs);
        // The value held in memory has to outlive this reload, because the later write is expected
        // to put it on disk.
        store.reload();
        const QStringList lines = log.messages("quillmere.foundation");
        const bool logged = !lines.isEmpty() && lines.first().contains(kind) && lines.first().contains(file);

        // Once the path is free, the next write puts everything on disk.
        const bool freed = ::unlink(QFile::encodeName(file).constData()) == 0;
        // Only the flag is set here, but the language written while the path was blocked must
        // reach the file with it.
        const bool written = store.setBoolean(u"flag"_qs, true);
        const KeyValueStore reopened(file);
        const bool onDisk = reopened.string(u"QuillmereLanguageOverride"_qs) == std::optional<QString>(u"de"_qs)
            && reopened.boolean(u"flag"_qs) == std::optional<bool>(true);
        const bool passed = empty && refused && kept && logged && freed && written && onDisk;
        if (!passed)
            std::fprintf(stderr, "empty %d refused %d kept %d logged %d (%s) freed %d written %d on disk %d\n", empty,
                         refused, kept, logged, qPrintable(lines.join(u" | "_qs)), freed, written, onDisk);
        return passed;
    });
    // Closing comes before the verdict, because a failing QVERIFY2 returns at once and would leave
    // the descriptor open.
    if (listener >= 0)
        ::close(listener);
    QVERIFY2(outcome.passed, qPrintable(outcome.description));
}

QUILLMERE_TEST_GUILESS_MAIN(TestKeyValueStore)
} // namespace tst_keyvaluestore
#include "tst_keyvaluestore.moc"
