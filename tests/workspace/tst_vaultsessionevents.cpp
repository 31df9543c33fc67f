#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/vaultsession.h"

namespace tst_vaultsessionevents {

namespace {

using Event = VaultFSEventWatcher::Event;
using TestFiles::writeFile;

// The notes of a small folder tree, each with its text cached in the index.
struct CachedTree {
    QTemporaryDir dir;
    QString root;
    QStringList cached; // absolute paths

    CachedTree()
    {
        root = QDir(dir.path()).canonicalPath();
        for (const QString& relative : {u"a.md"_qs, u"b.md"_qs, u"Sub/c.md"_qs, u"Sub/Deep/d.md"_qs, u"Subway/e.md"_qs,
                                        u"Gone/f.md"_qs, u"Gone/Inner/g.md"_qs, u"Moved/h.md"_qs, u"Kept/i.md"_qs})
            cached.append(root + u'/' + relative);
        for (const QString& path : std::as_const(cached))
            writeFile(path, "text\n");
    }
    void fill(SearchIndex& index) const
    {
        for (const QString& path : cached)
            index.storeBody(path, SearchIndex::FileStamp::of(path).value_or(SearchIndex::FileStamp{}), u"text"_qs);
    }
    QStringList cachedIn(const SearchIndex& index) const
    {
        QStringList held;
        for (const QString& path : cached) {
            if (index.isBodyCached(path))
                held.append(path);
        }
        return held;
    }
};

} // namespace

// The watcher's events are handled in batches; a batch leaves the same state as its
// events handled one by one.
class TestVaultSessionEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void aBatchEqualsItsEventsOneByOne()
    {
        CachedTree tree;
        const QString& r = tree.root;
        // What a burst of writes looks like: saved files with their temporary files
        // made and gone, a folder removed, another moved, one changed, files changed.
        QVERIFY(QDir(r + u"/Gone"_qs).removeRecursively());
        QVERIFY(QDir().rename(r + u"/Moved"_qs, r + u"/Moved2"_qs));
        QList<Event> events;
        for (int i = 0; i < 50; ++i) {
            events << Event::created(r + QStringLiteral("/Kept/i.md.%1tmp").arg(i))
                   << Event::removed(r + QStringLiteral("/Kept/i.md.%1tmp").arg(i));
        }
        events << Event::modified(r + u"/a.md"_qs) << Event::removed(r + u"/Gone"_qs)
               << Event::renamed(r + u"/Moved"_qs, r + u"/Moved2"_qs) << Event::modified(r + u"/Sub/Deep/d.md"_qs)
               << Event::modified(r + u"/Subway"_qs) << Event::removed(r + u"/Sub/"_qs + u"nothing.md"_qs);

        SearchIndex oneByOne;
        SearchIndex batched;
        tree.fill(oneByOne);
        tree.fill(batched);
        {
            VaultSession session(oneByOne);
            for (const Event& event : std::as_const(events))
                session.handleFSEvent(event, VaultEnumerationMode::indexedVault);
        }
        {
            VaultSession session(batched);
            session.handleFSEvents(events, VaultEnumerationMode::indexedVault);
        }
        // A folder that changed drops the texts of the files in it, and no others.
        const QStringList expected{r + u"/b.md"_qs, r + u"/Sub/c.md"_qs, r + u"/Kept/i.md"_qs};
        QCOMPARE(tree.cachedIn(oneByOne), expected);
        QCOMPARE(tree.cachedIn(batched), expected);
    }

    void aBatchRemovingTheRootDropsEverything()
    {
        CachedTree tree;
        SearchIndex index;
        tree.fill(index);
        index.invalidatePaths({tree.root + u"/Kept/tmp1"_qs, u"/"_qs});
        QCOMPARE(tree.cachedIn(index), QStringList());
    }
};

QUILLMERE_TEST_MAIN(TestVaultSessionEvents)
} // namespace tst_vaultsessionevents
#include "tst_vaultsessionevents.moc"
