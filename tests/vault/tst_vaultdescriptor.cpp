/*
 * Checks how a VaultDescriptor is built from a folder path, compared, and turned into JSON and
 * back. The building tests call VaultDescriptor::from with a fake volume probe, so the chosen mode
 * depends on the folder's entries, the preference and the answers set here, not on the disk the
 * tests run on. Most of the others start from one fully filled descriptor and alter it. In the
 * JSON tests toJson gives an ordered document, parsed() reads its text back into a QJsonObject,
 * and fromJson returns an optional that is empty when the input is refused. No test changes state
 * that another one reads, so their order does not matter.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/uuidtext.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "vault/vaultdescriptor.h"

namespace tst_vaultdescriptor {

namespace {

// A volume whose answers the test chooses.
class FakeVolumeProbe : public VolumeProbe {
public:
    FakeVolumeProbe(bool local, bool internal)
        : m_local(local)
        , m_internal(internal)
    {
    }
    // Both answers ignore the path, so a temporary folder can pass for one on a network volume.
    std::optional<bool> isLocal(const QString&) const override { return m_local; }
    std::optional<bool> isInternal(const QString&) const override { return m_internal; }

private:
    bool m_local;
    bool m_internal;
};

// The arguments are local, then internal. The probes are constant and shared by the tests, which
// is fine because they hold nothing but their two answers.
const FakeVolumeProbe startupDisk(true, true);
const FakeVolumeProbe networkVolume(false, false);

// Opening for writing creates the file, or empties one that exists; the destructor closes it. The
// result is false when the file cannot be opened, for example because its folder is missing.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Goes through the JSON text, so the tests see what a reader of the stored form would see. If
// toJson fails, the fallback is an empty object, and the comparisons that follow fail on missing
// values instead of reading an empty optional.
QJsonObject parsed(const OrderedJson& json)
{
    return QJsonDocument::fromJson(json.toJson().value_or(QByteArray())).object();
}

// Every optional is set, and the mode is indexedVault rather than the lazyTree that decoding falls
// back to. A field lost on the way through JSON therefore shows up as a difference.
VaultDescriptor sample()
{
    VaultDescriptor d;
    // The result of parse is dereferenced unchecked, so this literal has to stay a well-formed
    // UUID.
    d.id = *UuidText::parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
    d.displayName = u"Notes"_qs;
    d.path = u"/home/ada/Notes"_qs;
    d.bookmarkData = QByteArray("/home/ada/Notes");
    // The half second shows that fractions survive. 0.5 is exact in binary, so the tests can
    // compare the value without a tolerance.
    d.lastOpenedAt = Timestamp::fromSecondsSinceReference(700000000.5);
    d.mirrorWorkspaceId = u"ws-42"_qs;
    d.enumerationMode = VaultEnumerationMode::indexedVault;
    return d;
}

} // namespace

class TestVaultDescriptor : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        QVERIFY(m_tmp.isValid());
    }

    // Qt Test runs this first and then calls the slot of the same name without _data once for each
    // row.
    void fromTakesTheFoldersOwnName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");

        QTest::newRow("plain") << u"/home/ada/My Vault"_qs << u"/home/ada/My Vault"_qs << u"My Vault"_qs;
        QTest::newRow("trailing slash") << u"/home/ada/My Vault/"_qs << u"/home/ada/My Vault"_qs << u"My Vault"_qs;
        QTest::newRow("two trailing slashes") << u"/home/ada/v//"_qs << u"/home/ada/v"_qs << u"v"_qs;
        // Stripping slashes must stop at the root: "/" stays the path and also serves as the name,
        // since there is no last component to take.
        QTest::newRow("file-system root") << u"/"_qs << u"/"_qs << u"/"_qs;
    }

    void fromTakesTheFoldersOwnName()
    {
        QFETCH(QString, given);
        QFETCH(QString, path);
        QFETCH(QString, name);
        const VaultDescriptor d = VaultDescriptor::from(given, VaultEnumerationMode::lazyTree, startupDisk);
        QCOMPARE(d.path, path);
        QCOMPARE(d.displayName, name);
        QVERIFY(!d.bookmarkData);
        QVERIFY(!d.mirrorWorkspaceId);
        QVERIFY(!d.id.isNull());
        // from stamps the current time. The minute of tolerance, in either direction, covers a
        // slow machine between that call and this one.
        QVERIFY(qAbs(d.lastOpenedAt.secondsSince(Timestamp::now())) < 60);
    }

    void fromGivesANewIdEachTime()
    {
        const VaultDescriptor a = VaultDescriptor::from(m_tmp.path(), VaultEnumerationMode::lazyTree, startupDisk);
        const VaultDescriptor b = VaultDescriptor::from(m_tmp.path(), VaultEnumerationMode::lazyTree, startupDisk);
        QCOMPARE(a.path, b.path);
        QCOMPARE(a.displayName, b.displayName);
        // The same folder gives the same path and name, so the id is what tells two descriptors of
        // it apart.
        QVERIFY(a.id != b.id);
        QVERIFY(!(a == b));
    }

    void fromChoosesTheMode_data()
    {
        QTest::addColumn<QStringList>("entries"); // a trailing "/" makes a folder
        QTest::addColumn<bool>("network");
        // Held as an int because -1 has to stand for "no preference" beside the enum's own values.
        QTest::addColumn<int>("preferred"); // -1: none
        QTest::addColumn<VaultEnumerationMode>("mode");

        QStringList tenNotes;
        for (int i = 0; i < 10; ++i)
            tenNotes << QStringLiteral("note-%1.md").arg(i);
        QTest::newRow("plain local folder") << tenNotes << false << -1 << VaultEnumerationMode::indexedVault;
        QTest::newRow("empty local folder") << QStringList() << false << -1 << VaultEnumerationMode::indexedVault;
        // The same entries appear again below with a local disk and give indexedVault there, so
        // this pair of rows shows the volume alone tipping the choice.
        QTest::newRow("quillmere folder with git on a network volume")
            << QStringList{u".quillmere/"_qs, u".git/"_qs} << true << -1 << VaultEnumerationMode::lazyTree;
        QTest::newRow("git project on a local disk")
            << QStringList{u".git/"_qs} << false << -1 << VaultEnumerationMode::lazyTree;
        QTest::newRow("quillmere folder on a local disk")
            << QStringList{u".quillmere/"_qs, u".git/"_qs} << false << -1 << VaultEnumerationMode::indexedVault;
        QTest::newRow("preferred lazy beats the scores")
            << tenNotes << false << int(VaultEnumerationMode::lazyTree) << VaultEnumerationMode::lazyTree;
        // Here .git and the network volume both speak for lazyTree in the rows above, yet the
        // preference wins.
        QTest::newRow("preferred indexed beats the scores")
            << QStringList{u".git/"_qs} << true << int(VaultEnumerationMode::indexedVault)
            << VaultEnumerationMode::indexedVault;
    }

    void fromChoosesTheMode()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, network);
        QFETCH(int, preferred);
        QFETCH(VaultEnumerationMode, mode);

        // Each row gets a folder of its own, because entries left by an earlier row would count in
        // the choice of mode.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QDir dir(folder.path());
        // The slash decides the kind: ".git/" becomes mkdir(".git"), while "note-0.md" becomes an
        // empty file.
        for (const QString& entry : entries)
            QVERIFY(entry.endsWith(u'/') ? dir.mkdir(entry.chopped(1)) : touch(dir.filePath(entry)));

        const std::optional<VaultEnumerationMode> preferredMode =
            preferred < 0 ? std::nullopt : std::optional(VaultEnumerationMode(preferred));
        // Both probes have the same type, so the conditional yields a reference to one of them and
        // no copy is made.
        const VaultDescriptor d =
            VaultDescriptor::from(folder.path(), preferredMode, network ? networkVolume : startupDisk);
        QCOMPARE(d.enumerationMode, mode);
    }

    void equalityCoversEveryField()
    {
        const VaultDescriptor d = sample();
        QVERIFY(d == sample());
        // Each step alters one field of a fresh copy of d. Without the reassignment in between, an
        // earlier difference would hide a field that the comparison ignores.
        VaultDescriptor changed = d;
        changed.lastOpenedAt = d.lastOpenedAt.addingSeconds(1);
        QVERIFY(!(changed == d));
        changed = d;
        changed.bookmarkData.reset();
        QVERIFY(!(changed == d));
        changed = d;
        changed.mirrorWorkspaceId.reset();
        QVERIFY(!(changed == d));
        changed = d;
        changed.enumerationMode = VaultEnumerationMode::lazyTree;
        QVERIFY(!(changed == d));
    }

    void jsonWritesTheKeysInOrder()
    {
        // The order is checked on the OrderedJson itself, since a QJsonObject sorts its keys and
        // would lose it.
        const OrderedJson json = sample().toJson();
        QCOMPARE(json.keys(),
                 (QStringList{u"id"_qs, u"displayName"_qs, u"path"_qs, u"bookmarkData"_qs, u"lastOpenedAt"_qs,
                              u"mirrorWorkspaceId"_qs, u"enumerationMode"_qs}));
        const QJsonObject o = parsed(json);
        QCOMPARE(o.value(u"id"_qs).toString(), u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_qs);
        QCOMPARE(o.value(u"bookmarkData"_qs).toString(), QString::fromLatin1(QByteArray("/home/ada/Notes").toBase64()));
        QCOMPARE(o.value(u"lastOpenedAt"_qs).toDouble(), 700000000.5);
        QCOMPARE(o.value(u"enumerationMode"_qs).toString(), u"indexedVault"_qs);
    }

    void jsonOmitsAbsentOptionals()
    {
        // An unset optional leaves its key out rather than writing null. The mode is written even
        // when it is lazyTree, the value that decoding would assume anyway.
        VaultDescriptor d = sample();
        d.bookmarkData.reset();
        d.mirrorWorkspaceId.reset();
        d.enumerationMode = VaultEnumerationMode::lazyTree;
        const OrderedJson json = d.toJson();
        QCOMPARE(json.keys(),
                 (QStringList{u"id"_qs, u"displayName"_qs, u"path"_qs, u"lastOpenedAt"_qs, u"enumerationMode"_qs}));
        QCOMPARE(parsed(json).value(u"enumerationMode"_qs).toString(), u"lazyTree"_qs);
    }

    void jsonRoundTrips_data()
    {
        QTest::addColumn<bool>("optionals");
        QTest::newRow("with optionals") << true;
        QTest::newRow("without optionals") << false;
    }

    void jsonRoundTrips()
    {
        QFETCH(bool, optionals);
        VaultDescriptor d = sample();
        if (!optionals) {
            d.bookmarkData.reset();
            d.mirrorWorkspaceId.reset();
        }
        // The descriptor passes through real JSON text here, so number and string formatting are
        // part of the round trip.
        const auto decoded = VaultDescriptor::fromJson(QJsonValue(parsed(d.toJson())));
        QVERIFY(decoded.has_value());
        QVERIFY(*decoded == d);
    }

    void decodingWithOnlyTheRequiredKeys()
    {
        // The id is in lower case and must still equal the upper-case one of sample(). The unknown
        // key must be ignored, not refused.
        const QJsonObject o{{u"id"_qs, u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_qs},
                            {u"displayName"_qs, u"Notes"_qs},
                            {u"path"_qs, u"/home/ada/Notes"_qs},
                            {u"lastOpenedAt"_qs, 12.25},
                            {u"somethingElse"_qs, true}};
        const auto d = VaultDescriptor::fromJson(o);
        QVERIFY(d.has_value());
        QCOMPARE(d->enumerationMode, VaultEnumerationMode::lazyTree);
        QVERIFY(!d->bookmarkData);
        QVERIFY(!d->mirrorWorkspaceId);
        QCOMPARE(d->lastOpenedAt.secondsSinceReference(), 12.25);
        QCOMPARE(d->id, sample().id);
    }

    void decodingNullOptionals()
    {
        // A null for one of these three keys has to decode like a missing key: no value for the
        // first two, lazyTree for the mode.
        QJsonObject o = parsed(sample().toJson());
        o.insert(u"bookmarkData"_qs, QJsonValue::Null);
        o.insert(u"mirrorWorkspaceId"_qs, QJsonValue::Null);
        o.insert(u"enumerationMode"_qs, QJsonValue::Null);
        const auto d = VaultDescriptor::fromJson(o);
        QVERIFY(d.has_value());
        QVERIFY(!d->bookmarkData);
        QVERIFY(!d->mirrorWorkspaceId);
        QCOMPARE(d->enumerationMode, VaultEnumerationMode::lazyTree);
    }

    void decodingFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed

        QTest::newRow("no id") << u"id"_qs << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no displayName") << u"displayName"_qs << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no path") << u"path"_qs << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no lastOpenedAt") << u"lastOpenedAt"_qs << QJsonValue(QJsonValue::Undefined);
        // Unlike the optional keys, a required one may not be null.
        QTest::newRow("null path") << u"path"_qs << QJsonValue(QJsonValue::Null);
        QTest::newRow("malformed id") << u"id"_qs << QJsonValue(u"not-a-uuid"_qs);
        // A mode has to match a written name exactly. Neither a shortened name nor another case
        // falls back to lazyTree; only a missing or null key does.
        QTest::newRow("unknown mode") << u"enumerationMode"_qs << QJsonValue(u"lazy"_qs);
        QTest::newRow("mode in another case") << u"enumerationMode"_qs << QJsonValue(u"IndexedVault"_qs);
        QTest::newRow("bookmark not Base64") << u"bookmarkData"_qs << QJsonValue(u"***"_qs);
        QTest::newRow("date as text") << u"lastOpenedAt"_qs << QJsonValue(u"2024-01-01"_qs);
    }

    void decodingFails()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // The object is valid before the one change below, as the round-trip test shows, so a
        // refusal can be put down to that change.
        QJsonObject o = parsed(sample().toJson());
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        QVERIFY(!VaultDescriptor::fromJson(o).has_value());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultDescriptor)
} // namespace tst_vaultdescriptor
#include "tst_vaultdescriptor.moc"
