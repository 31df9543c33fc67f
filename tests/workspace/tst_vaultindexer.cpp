#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "testenvironment.h"
#include "testfiles.h"
#include "vault/searchindex.h"
#include "workspace/vaultindexer.h"

namespace {

using TestFiles::writeFile;
using Index = VaultIndexer::Index;

qsizetype placeOf(const Index& index, const QString& relativePath)
{
    for (qsizetype i = 0; i < index.scan.refs.size(); ++i) {
        if (index.scan.refs[i].relativePath == relativePath)
            return i;
    }
    return -1;
}

const BacklinkIndex::NoteLinks* linksOf(const Index& index, const QString& relativePath)
{
    return index.backlinkIndex->links().value(placeOf(index, relativePath)).get();
}

} // namespace

// A reload compares each note's file with what the last pass knew of it: an unchanged
// note is neither read nor indexed again, and an unchanged vault keeps its index.
class TestVaultIndexer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void reloadKeepsWhatDidNotChange()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "A links to [[b]].\n"));
        QVERIFY(writeFile(dir.filePath(u"b.md"_qs), "---\nid: bee\ntitle: Bee\n---\nback to [[a]]\n"));
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_qs));
        QVERIFY(writeFile(dir.filePath(u"sub/c.md"_qs), "see [[b|the bee]]\n"));
        const VaultDescriptor vault = VaultDescriptor::from(dir.path(), VaultEnumerationMode::indexedVault);
        SearchIndex search;
        VaultIndexer indexer(search);
        const auto pass = [&](const std::shared_ptr<const Index>& previous, const QStringList& changed = {}) {
            std::optional<Index> result;
            indexer.start(vault, previous, changed, CancelToken::create(), {}, [&](Index index) { result = index; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
            return std::make_shared<const Index>(result.value_or(Index{}));
        };

        const auto first = pass(nullptr);
        QCOMPARE(first->scan.refs.size(), 3);
        QVERIFY(!first->unchanged);
        QCOMPARE(first->scan.refs[placeOf(*first, u"b.md"_qs)].noteId, u"bee"_qs);

        // Nothing changed: the same index, the same names.
        const auto second = pass(first);
        QVERIFY(second->unchanged);
        QCOMPARE(second->backlinkIndex.get(), first->backlinkIndex.get());
        QCOMPARE(second->scan.refs, first->scan.refs);

        // One note changed: only it is indexed again.
        QVERIFY(writeFile(dir.filePath(u"sub/c.md"_qs), "now see [[a|the a]] instead\n"));
        const auto third = pass(second);
        QVERIFY(!third->unchanged);
        QCOMPARE(linksOf(*third, u"a.md"_qs), linksOf(*first, u"a.md"_qs));
        QCOMPARE(linksOf(*third, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        QVERIFY(linksOf(*third, u"sub/c.md"_qs) != linksOf(*first, u"sub/c.md"_qs));
        QCOMPARE(third->scan.refs[placeOf(*third, u"b.md"_qs)].title, u"Bee"_qs);
        const QList<BacklinkItem> toA = third->backlinkIndex->backlinks({u"a"_qs}, std::nullopt);
        QCOMPARE(toA.size(), 2);
        QCOMPARE(toA[0].source.relativePath, u"b.md"_qs);
        QCOMPARE(toA[0].preview, u"back to [[a]]"_qs);
        QCOMPARE(toA[1].alias, u"the a"_qs);
        QVERIFY(search.holdsBody(third->scan.refs[placeOf(*third, u"sub/c.md"_qs)].absolutePath,
                                 third->known->stamps[size_t(placeOf(*third, u"sub/c.md"_qs))]));

        // A note said to have changed, or below a folder said to have changed, is read
        // again whatever its stamp.
        const QString a = third->scan.refs[placeOf(*third, u"a.md"_qs)].absolutePath;
        const auto fourth = pass(third, {a});
        QVERIFY(linksOf(*fourth, u"a.md"_qs) != linksOf(*third, u"a.md"_qs));
        QCOMPARE(linksOf(*fourth, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        const QString sub = QFileInfo(third->scan.refs[placeOf(*third, u"sub/c.md"_qs)].absolutePath).path();
        const auto fifth = pass(fourth, {sub});
        QVERIFY(!fifth->unchanged);
        QVERIFY(linksOf(*fifth, u"sub/c.md"_qs) != linksOf(*fourth, u"sub/c.md"_qs));
        QCOMPARE(linksOf(*fifth, u"b.md"_qs), linksOf(*first, u"b.md"_qs));
        QCOMPARE(fifth->scan.refs[placeOf(*fifth, u"b.md"_qs)].noteId, u"bee"_qs);

        // A note removed and one added.
        QVERIFY(QFile::remove(dir.filePath(u"a.md"_qs)));
        QVERIFY(writeFile(dir.filePath(u"d.md"_qs), "[[b]]"));
        const auto sixth = pass(fifth);
        QCOMPARE(sixth->scan.refs.size(), 3);
        QCOMPARE(placeOf(*sixth, u"a.md"_qs), -1);
        QCOMPARE(sixth->backlinkIndex->backlinks({u"b"_qs}, std::nullopt).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVaultIndexer)
#include "tst_vaultindexer.moc"
