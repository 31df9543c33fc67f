/*
 * Checks the names of the two vault enumeration modes and the two scores computed for a folder,
 * one for the lazy mode and one for the indexed mode. The score tests work on real temporary
 * folders, while the answers about the volume come from a fake probe, so a network share needs no
 * network. A table of cases sets marker names, entry counts and volume answers; separate tests
 * cover links, a missing folder and withdrawn permissions.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/jsonreader.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <unistd.h>

namespace tst_vaultenumerationmode {

using namespace VaultEnumerationModes;

namespace {

// A volume whose answers the test chooses; -1 stands for "unknown".
class FakeVolumeProbe : public VolumeProbe {
public:
    // Takes numbers so that a row of the test table can hold all three answers: 1 for yes, 0 for
    // no and a negative value for unknown.
    FakeVolumeProbe(int local, int internal)
        : m_local(answer(local))
        , m_internal(answer(internal))
    {
    }
    // The path is ignored: one probe gives the same answer for whatever folder is scored.
    std::optional<bool> isLocal(const QString&) const override { return m_local; }
    std::optional<bool> isInternal(const QString&) const override { return m_internal; }

private:
    static std::optional<bool> answer(int value) { return value < 0 ? std::nullopt : std::optional<bool>(value != 0); }
    std::optional<bool> m_local;
    std::optional<bool> m_internal;
};

// Both answers are yes, which adds nothing to the lazy score, so a test using it sees the points
// of the markers alone.
const FakeVolumeProbe startupDisk(1, 1);

// Opening for writing creates the empty file, and the destructor closes it. A file that already
// exists is emptied.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Fills the folder with markers (a trailing "/" makes a folder) and then with plain
// notes, and hidden ones, until it holds the given number of entries.
bool populate(const QString& folder, const QStringList& markers, int entries, int hidden = 0)
{
    QDir dir(folder);
    for (const QString& marker : markers) {
        // The slash only marks a folder and is cut off before mkdir(), which fails if the name is
        // already taken.
        const bool ok = marker.endsWith(u'/') ? dir.mkdir(marker.chopped(1)) : touch(dir.filePath(marker));
        if (!ok)
            return false;
    }
    for (int i = 0; i < hidden; ++i)
        if (!touch(dir.filePath(QStringLiteral(".hidden-%1").arg(i))))
            return false;
    // Counting starts after the markers and hidden files, so entries is the total: one marker and
    // 60 entries give 59 notes. If markers and hidden files already exceed entries, no note is
    // added and the folder holds more than asked.
    for (int i = int(markers.size()) + hidden; i < entries; ++i)
        if (!touch(dir.filePath(QStringLiteral("note-%1.md").arg(i))))
            return false;
    return true;
}

} // namespace

class TestVaultEnumerationMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rawValuesAndJson();
    void scores_data();
    void scores();
    void symbolicLinkMarkers();
    void missingFolder();
    void unlistableFolder();
};

void TestVaultEnumerationMode::initTestCase()
{
    TestEnvironment::isolate();
}

// Names are matched by exact case, and a number or null is refused rather than mapped to a default
// mode. On its own a mode is written as a bare JSON string, quotes included.
void TestVaultEnumerationMode::rawValuesAndJson()
{
    QCOMPARE(allCases<VaultEnumerationMode>(),
             (QList<VaultEnumerationMode>{VaultEnumerationMode::lazyTree, VaultEnumerationMode::indexedVault}));
    QCOMPARE(*toJson(VaultEnumerationMode::indexedVault).toJson(), QByteArray("\"indexedVault\""));
    QCOMPARE(*toJson(VaultEnumerationMode::lazyTree).toJson(), QByteArray("\"lazyTree\""));
    QCOMPARE(*fromJson(QJsonValue(u"indexedVault"_qs)), VaultEnumerationMode::indexedVault);
    QCOMPARE(*fromJson(QJsonValue(u"lazyTree"_qs)), VaultEnumerationMode::lazyTree);
    QVERIFY(!fromJson(QJsonValue(u"IndexedVault"_qs)));
    QVERIFY(!fromJson(QJsonValue(u"lazytree"_qs)));
    QVERIFY(!fromJson(QJsonValue(1)));
    QVERIFY(!fromJson(QJsonValue()));
}

// Lazy points: 2 for a volume known not to be local, 1 for one known not to be internal, 2 for a
// project marker and 1 for more than 50 entries. Indexed points: 3 for a vault marker such as
// .obsidian, whatever the volume or size.
void TestVaultEnumerationMode::scores_data()
{
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("internal");
    QTest::addColumn<int>("lazy");
    QTest::addColumn<int>("indexed");
    const QStringList none;
    QTest::newRow("empty folder") << none << 0 << 0 << 1 << 1 << 0 << 0;
    QTest::newRow("50 entries") << none << 50 << 0 << 1 << 1 << 0 << 0;
    QTest::newRow("51 entries") << none << 51 << 0 << 1 << 1 << 1 << 0;
    // Only 40 of the 51 entries are plain notes, so the point for size is reached only if the 11
    // hidden ones count too.
    QTest::newRow("hidden entries count") << none << 51 << 11 << 1 << 1 << 1 << 0;
    QTest::newRow("volume unknown") << none << 10 << 0 << -1 << -1 << 0 << 0;
    QTest::newRow("external local disk") << none << 10 << 0 << 1 << 0 << 1 << 0;
    QTest::newRow("network share, not internal unknown") << none << 10 << 0 << 0 << -1 << 2 << 0;
    // The full lazy score: 2 for not local, 1 for not internal, 2 for .git and 1 for 60 entries.
    QTest::newRow("network share with .git and 60 entries") << QStringList{u".git/"_qs} << 60 << 0 << 0 << 0 << 6 << 0;
    QTest::newRow(".git file") << QStringList{u".git"_qs} << 1 << 0 << 1 << 1 << 2 << 0;
    // Several project markers still give 2 points, not 2 for each.
    QTest::newRow("two markers count once")
        << QStringList{u"package.json"_qs, u"node_modules/"_qs} << 2 << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("last marker") << QStringList{u"go.mod"_qs} << 1 << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("Package.swift") << QStringList{u"Package.swift"_qs} << 1 << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("marker names are case-sensitive")
        << QStringList{u".GIT/"_qs, u"Go.mod"_qs} << 2 << 0 << 1 << 1 << 0 << 0;
    QTest::newRow(".quillmere with 200 entries") << QStringList{u".quillmere/"_qs} << 200 << 0 << 1 << 1 << 1 << 3;
    QTest::newRow(".obsidian file") << QStringList{u".obsidian"_qs} << 1 << 0 << 1 << 1 << 0 << 3;
    QTest::newRow(".scrivlet with a project")
        << QStringList{u".scrivlet/"_qs, u"Cargo.toml"_qs} << 2 << 0 << 1 << 1 << 2 << 3;
    QTest::newRow("everything") << QStringList{u".obsidian/"_qs, u"pom.xml"_qs} << 80 << 3 << 0 << 0 << 6 << 3;
}

void TestVaultEnumerationMode::scores()
{
    QFETCH(QStringList, markers);
    QFETCH(int, entries);
    QFETCH(int, hidden);
    QFETCH(int, local);
    QFETCH(int, internal);
    QFETCH(int, lazy);
    QFETCH(int, indexed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(populate(dir.path(), markers, entries, hidden));
    // Proves that the folder really holds the intended number before it is scored. Hidden entries
    // must be listed, or the rows that use them would come up short.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
             entries);

    const FakeVolumeProbe volume(local, internal);
    QCOMPARE(computeLazyBias(dir.path(), volume), lazy);
    QCOMPARE(computeIndexedBias(dir.path(), volume), indexed);
    // Without a probe the score must be the same, as the volume has no part in it.
    QCOMPARE(computeIndexedBias(dir.path()), indexed);
}

void TestVaultEnumerationMode::symbolicLinkMarkers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A link to an existing folder counts; a dangling one does not.
    QVERIFY(QFile::link(dir.path() + u"/missing"_qs, dir.filePath(u".git"_qs)));
    QVERIFY(QFile::link(dir.path() + u"/missing"_qs, dir.filePath(u".quillmere"_qs)));
    QCOMPARE(computeLazyBias(dir.path(), startupDisk), 0);
    QCOMPARE(computeIndexedBias(dir.path(), startupDisk), 0);
    // The dangling links stay in place, so the links that resolve use other marker names,
    // node_modules and .obsidian.
    QVERIFY(QDir(dir.path()).mkdir(u"target"_qs));
    QVERIFY(QFile::link(dir.filePath(u"target"_qs), dir.filePath(u"node_modules"_qs)));
    QVERIFY(QFile::link(dir.filePath(u"target"_qs), dir.filePath(u".obsidian"_qs)));
    QCOMPARE(computeLazyBias(dir.path(), startupDisk), 2);
    QCOMPARE(computeIndexedBias(dir.path(), startupDisk), 3);
}

// The probe would give 3 lazy points to a folder that exists, so 0 shows that a missing folder is
// not scored by its volume either.
void TestVaultEnumerationMode::missingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"not-there"_qs);
    const FakeVolumeProbe networkShare(0, 0);
    QCOMPARE(computeLazyBias(missing, networkShare), 0);
    QCOMPARE(computeIndexedBias(missing, networkShare), 0);
    // QDir takes an empty path as the current directory; the score must not be that of wherever
    // the test happens to run.
    QCOMPARE(computeLazyBias(QString(), networkShare), 0);
    QCOMPARE(computeIndexedBias(QString(), networkShare), 0);
}

void TestVaultEnumerationMode::unlistableFolder()
{
    if (geteuid() == 0)
        QSKIP("root lists every folder");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"vault"_qs);
    QVERIFY(QDir().mkdir(folder));
    // With 60 entries the size would add a point if they could be counted, which makes its absence
    // visible below.
    QVERIFY(populate(folder, {u".git/"_qs, u".quillmere/"_qs}, 60));
    const FakeVolumeProbe networkShare(0, 0);
    const QFileDevice::Permissions all = QFile::permissions(folder);

    // Searchable but not readable: the markers are seen, the entries cannot be counted.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // 2 for not local, 1 for not internal and 2 for .git. The sixth point, for size, is missing
    // because the folder cannot be listed.
    QCOMPARE(computeLazyBias(folder, networkShare), 2 + 1 + 2);
    QCOMPARE(computeIndexedBias(folder, networkShare), 3);

    // Closed altogether: only the volume is known.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));
    // Without search permission the markers inside cannot be looked up, so their points go. The
    // folder itself is still found through its parent, and the 3 points of the volume remain.
    QCOMPARE(computeLazyBias(folder, networkShare), 2 + 1);
    QCOMPARE(computeIndexedBias(folder, networkShare), 0);

    // QTemporaryDir can empty and remove the folder only once its permissions are back.
    QVERIFY(QFile::setPermissions(folder, all));
}

QUILLMERE_TEST_GUILESS_MAIN(TestVaultEnumerationMode)
} // namespace tst_vaultenumerationmode
#include "tst_vaultenumerationmode.moc"
