#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/keyvaluestore.h"
#include "testenvironment.h"

class TestKeyValueStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void valuesSurviveAReopen();
    void keysWithPathsStayExact();
    void typedReadsRefuseOtherTypes();
    void sharedStoreFollowsXdgConfigHome();
    void failedWriteIsReportedAndTheNextOneCounts();
};

void TestKeyValueStore::valuesSurviveAReopen()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"defaults.conf"_qs);
    const QByteArray json =
        QByteArray("{\"templateId\":\"coder\",\"path\":\"/a\\\\b\",\"x\":\"\xc3\xa9\"}\n\0tail", 49);
    {
        KeyValueStore store(file);
        QVERIFY(store.setData(u"QuillmereSettings"_qs, json));
        QVERIFY(store.setString(u"QuillmereLanguageOverride"_qs, u"de"_qs));
        QVERIFY(store.setNumber(u"NSInitialToolTipDelay"_qs, 2.0));
        QVERIFY(store.setBoolean(u"flag"_qs, false));
        QVERIFY(store.setStringList(u"list"_qs, {u"a"_qs, u"b, c"_qs}));
    }
    KeyValueStore reopened(file);
    QCOMPARE(reopened.data(u"QuillmereSettings"_qs), std::optional<QByteArray>(json));
    QCOMPARE(reopened.string(u"QuillmereLanguageOverride"_qs), std::optional<QString>(u"de"_qs));
    QCOMPARE(reopened.number(u"NSInitialToolTipDelay"_qs), std::optional<double>(2.0));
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
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"Could not write .*defaults\\.conf - not a regular file"_qs));
    QVERIFY(!store.setString(u"key"_qs, u"lost"_qs));
    QCOMPARE(store.errorString(), u"not a regular file"_qs);

    // The store's earlier failure does not make the next write fail.
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY(store.setString(u"key"_qs, u"kept"_qs));
    QCOMPARE(store.errorString(), QString());
    QCOMPARE(KeyValueStore(file).string(u"key"_qs), std::optional<QString>(u"kept"_qs));
}

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
