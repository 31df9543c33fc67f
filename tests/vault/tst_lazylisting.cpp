/*
 * Checks on real files what a lazy, one-level listing of a vault returns: which entries appear, in
 * what order, and with which ids, paths and child state. Before a test runs, a new temporary
 * folder with an empty vault inside is made. The test then usually fills it from a list of
 * relative names, asks the shared service for one folder's children and compares names, ids or
 * whole nodes. Cases about leaving the vault put a second folder beside it, so that there is
 * something to be found outside. The last test compares nodes built by hand and needs no files.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "testenvironment.h"
#include "testregistry.h"
#include "vault/lazyfoldernode.h"
#include "vault/vaultlistingservice.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tst_lazylisting {

namespace {

// True only when all 7 bytes were written. It makes no folders, so the parent has to exist
// already.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("# note\n") == 7;
}

// Creates the entries below folder; a trailing "/" makes a folder.
bool populate(const QString& folder, const QStringList& entries)
{
    QDir dir(folder);
    for (const QString& entry : entries) {
        const QString path = dir.filePath(entry);
        // The slash is cut off before mkpath() makes the folder. For a file such as
        // "Projects/2024/plan.md" the parents are made first, because opening a file for writing
        // doesn't create them. This also creates the folder argument itself when it is not there
        // yet.
        const bool ok =
            entry.endsWith(u'/') ? dir.mkpath(entry.chopped(1)) : QDir().mkpath(QFileInfo(path).path()) && touch(path);
        if (!ok)
            return false;
    }
    return true;
}

// Keeps the order of the listing, so comparing with a list of names checks the sorting too.
QStringList namesOf(const QList<LazyFolderNode>& nodes)
{
    QStringList names;
    for (const LazyFolderNode& node : nodes)
        names << node.name;
    return names;
}

QStringList idsOf(const QList<LazyFolderNode>& nodes)
{
    QStringList ids;
    for (const LazyFolderNode& node : nodes)
        ids << node.id;
    return ids;
}

// Names given to the listing as folders to leave out, unless a test passes a set of its own.
const QSet<QString> defaultSkip{u".git"_qs,  u"node_modules"_qs, u".build"_qs, u"target"_qs, u"DerivedData"_qs,
                                u".next"_qs, u"dist"_qs,         u".venv"_qs,  u"Pods"_qs,   u"vendor"_qs};

} // namespace

class TestLazyListing : public QObject {
    Q_OBJECT

private:
    // Assigning a new one deletes the previous folder with all that a test left in it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_vaultPath;
    VaultDescriptor m_vault;
    VaultListingService m_service;

    // No value for relative means the vault's root.
    QList<LazyFolderNode> list(const std::optional<QString>& relative, const QSet<QString>& skip = defaultSkip)
    {
        return m_service.listChildren(relative, m_vault, skip);
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Qt Test calls this before each test function and again for each data row, so no row sees
    // another's files.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // The vault is one level below the temporary folder, which leaves room for siblings such
        // as "outside" that are cleaned up with it.
        m_vaultPath = m_tmp->filePath(u"vault"_qs);
        QVERIFY(QDir().mkdir(m_vaultPath));
        m_vault = VaultDescriptor::from(m_vaultPath, VaultEnumerationMode::lazyTree);
    }

    void foldersFirstThenNotesEachByName()
    {
        QVERIFY(
            populate(m_vaultPath,
                     {u"B.md"_qs, u"a.md"_qs, u"README.MD"_qs, u"notes.txt"_qs, u".hidden.md"_qs, u"C/"_qs, u"b/"_qs}));
        const QList<LazyFolderNode> nodes = list(std::nullopt);
        // Case is ignored in the order: by code unit "C" would come before "b", and "B.md" before
        // "a.md". The text file and the hidden note are missing.
        QCOMPARE(namesOf(nodes), (QStringList{u"b"_qs, u"C"_qs, u"a.md"_qs, u"B.md"_qs, u"README.MD"_qs}));

        QCOMPARE(nodes.at(0), LazyFolderNode::folder(u"b"_qs, u"b"_qs, m_vaultPath + u"/b"_qs));
        QVERIFY(!nodes.at(1).isLeaf);
        // No value means the children have not been listed yet, which differs from an empty list.
        QVERIFY(!nodes.at(1).children.has_value());
        QCOMPARE(nodes.at(2), LazyFolderNode::note(u"a.md"_qs, u"a.md"_qs, m_vaultPath + u"/a.md"_qs));
        QVERIFY(nodes.at(4).isLeaf);
        // A note can have no children, so its list is present and empty from the start.
        QCOMPARE(nodes.at(4).children, std::optional<QList<LazyFolderNode>>(QList<LazyFolderNode>()));
        for (const LazyFolderNode& node : nodes)
            QVERIFY(!node.isLoading);
    }

    void onlyMarkdownFilesAreNotes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");

        QTest::newRow("md") << u"plan.md"_qs << true;
        QTest::newRow("MD") << u"PLAN.MD"_qs << true;
        QTest::newRow("Md") << u"plan.Md"_qs << true;
        QTest::newRow("two extensions") << u"plan.txt.md"_qs << true;
        QTest::newRow("markdown") << u"plan.markdown"_qs << false;
        QTest::newRow("txt") << u"plan.txt"_qs << false;
        QTest::newRow("no extension") << u"md"_qs << false;
        QTest::newRow("md in the name") << u"plan.md.bak"_qs << false;
        QTest::newRow("hidden note") << u".plan.md"_qs << false;
    }

    void onlyMarkdownFilesAreNotes()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QVERIFY(populate(m_vaultPath, {name}));
        QCOMPARE(namesOf(list(std::nullopt)), listed ? QStringList{name} : QStringList());
    }

    void aFolderNamedLikeANoteIsAFolder()
    {
        QVERIFY(populate(m_vaultPath, {u"x.md/"_qs, u"a.md"_qs}));
        const QList<LazyFolderNode> nodes = list(std::nullopt);
        // By name alone "a.md" would come first; "x.md" leads because it is a folder.
        QCOMPARE(namesOf(nodes), (QStringList{u"x.md"_qs, u"a.md"_qs}));
        QVERIFY(!nodes.at(0).isLeaf);
        QVERIFY(!nodes.at(0).children.has_value());
    }

    void idsFollowTheRelativePath_data()
    {
        QTest::addColumn<std::optional<QString>>("relative");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("root") << std::optional<QString>() << QStringList{u"Projects"_qs, u"top.md"_qs};
        // A value that holds empty text must act like no value at all.
        QTest::newRow("root as empty text")
            << std::optional<QString>(QString()) << QStringList{u"Projects"_qs, u"top.md"_qs};
        QTest::newRow("sub-folder") << std::optional<QString>(u"Projects/2024"_qs)
                                    << QStringList{u"Projects/2024/Q1"_qs, u"Projects/2024/plan.md"_qs};
        // The ids come out in the tidy form, without the "./", the doubled slash or the trailing
        // one.
        QTest::newRow("sub-folder written loosely") << std::optional<QString>(u"./Projects//2024/"_qs)
                                                    << QStringList{u"Projects/2024/Q1"_qs, u"Projects/2024/plan.md"_qs};
    }

    void idsFollowTheRelativePath()
    {
        QFETCH(std::optional<QString>, relative);
        QFETCH(QStringList, ids);
        QVERIFY(populate(m_vaultPath, {u"top.md"_qs, u"Projects/2024/plan.md"_qs, u"Projects/2024/Q1/"_qs}));
        const QList<LazyFolderNode> nodes = list(relative);
        QCOMPARE(idsOf(nodes), ids);
        for (const LazyFolderNode& node : nodes)
            QCOMPARE(node.absolutePath, m_vaultPath + u'/' + node.id);
    }

    void aVaultPathWithATrailingSlash()
    {
        QVERIFY(populate(m_vaultPath, {u"a.md"_qs}));
        VaultDescriptor vault = m_vault;
        // Plain joining with "/" would give "vault//a.md" here.
        vault.path = m_vaultPath + u'/';
        const QList<LazyFolderNode> nodes = m_service.listChildren(std::nullopt, vault, defaultSkip);
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes.at(0).absolutePath, m_vaultPath + u"/a.md"_qs);
    }

    void skipFoldersMatchExactly()
    {
        // Needs a file system that tells case apart, or the first two names would be one folder.
        QVERIFY(populate(m_vaultPath, {u"node_modules/"_qs, u"Node_Modules/"_qs, u"node_modules.md"_qs, u"dist/"_qs}));
        // The set passed here replaces the default one, so "dist" shows up; with the default set
        // below it is gone.
        QCOMPARE(namesOf(list(std::nullopt, {u"node_modules"_qs})),
                 (QStringList{u"dist"_qs, u"Node_Modules"_qs, u"node_modules.md"_qs}));
        QCOMPARE(namesOf(list(std::nullopt)), (QStringList{u"Node_Modules"_qs, u"node_modules.md"_qs}));
    }

    void hiddenFoldersNeverAppear()
    {
        QVERIFY(populate(m_vaultPath, {u".obsidian/"_qs, u".git/"_qs, u".notes/a.md"_qs, u"visible/"_qs}));
        // With an empty skip set, ".git" can only be left out for its leading dot.
        QCOMPARE(namesOf(list(std::nullopt, {})), QStringList{u"visible"_qs});
    }

    void aMissingFolderListsNothing_data()
    {
        QTest::addColumn<bool>("vanished"); // else: empty
        QTest::newRow("vanished") << true;
        QTest::newRow("empty") << false;
    }

    void aMissingFolderListsNothing()
    {
        QFETCH(bool, vanished);
        QVERIFY(populate(m_vaultPath, {u"Gone/"_qs}));
        // rmdir() removes only an empty folder, which is why "Gone" is made without entries.
        if (vanished)
            QVERIFY(QDir(m_vaultPath).rmdir(u"Gone"_qs));
        QVERIFY(list(u"Gone"_qs).isEmpty());
    }

    void aMissingVaultListsNothing()
    {
        VaultDescriptor vault = m_vault;
        vault.path = m_tmp->filePath(u"missing"_qs);
        QVERIFY(m_service.listChildren(std::nullopt, vault, defaultSkip).isEmpty());
    }

    void aFileIsNoFolder()
    {
        QVERIFY(populate(m_vaultPath, {u"a.md"_qs}));
        QVERIFY(list(u"a.md"_qs).isEmpty());
    }

    void pathsThatLeaveTheVaultListNothing_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("parent") << u".."_qs;
        QTest::newRow("parent then sibling") << u"../outside"_qs;
        // From the vault this goes into "Notes", up twice to the temporary folder, then into
        // "outside".
        QTest::newRow("down and up") << u"Notes/../../outside"_qs;
        QTest::newRow("absolute") << u"/etc"_qs;
        QTest::newRow("folder link out") << u"outlink"_qs;
        QTest::newRow("below a folder link out") << u"outlink/Sub"_qs;
    }

    void pathsThatLeaveTheVaultListNothing()
    {
        QFETCH(QString, relative);
        // The targets really exist and hold notes, so an empty result can't come from a missing
        // folder.
        const QString outside = m_tmp->filePath(u"outside"_qs);
        QVERIFY(populate(outside, {u"secret.md"_qs, u"Sub/more.md"_qs}));
        QVERIFY(populate(m_vaultPath, {u"Notes/a.md"_qs}));
        QVERIFY(QFile::link(outside, m_vaultPath + u"/outlink"_qs));
        QVERIFY(list(relative).isEmpty());
    }

    void linksAreNotFollowedOut()
    {
        const QString outside = m_tmp->filePath(u"outside"_qs);
        QVERIFY(populate(outside, {u"secret.md"_qs, u"Sub/"_qs}));
        QVERIFY(populate(m_vaultPath, {u"Notes/real.md"_qs, u"Inner/"_qs}));
        QVERIFY(QFile::link(outside, m_vaultPath + u"/outlink"_qs)); // folder out
        // The name ends in ".md" but the target is a folder, so the name alone must not make it a
        // note.
        QVERIFY(QFile::link(outside + u"/Sub"_qs, m_vaultPath + u"/sub.md"_qs)); // folder out, note name
        QVERIFY(QFile::link(outside + u"/secret.md"_qs, m_vaultPath + u"/secret.md"_qs)); // note out
        QVERIFY(QFile::link(m_vaultPath + u"/Notes/real.md"_qs, m_vaultPath + u"/alias.md"_qs)); // note inside
        QVERIFY(QFile::link(m_vaultPath + u"/Notes"_qs, m_vaultPath + u"/notelink"_qs)); // folder inside
        QVERIFY(QFile::link(m_vaultPath + u"/missing.md"_qs, m_vaultPath + u"/dangling.md"_qs));

        // Only the link to a note inside the vault is listed, as a note; a link is never
        // listed as a folder.
        QCOMPARE(namesOf(list(std::nullopt)), (QStringList{u"Inner"_qs, u"Notes"_qs, u"alias.md"_qs}));
        // The path is that of the link, not of "Notes/real.md" that it points to.
        QCOMPARE(list(std::nullopt).at(2).absolutePath, m_vaultPath + u"/alias.md"_qs);
    }

    void otherKindsOfFilesAreLeftOut()
    {
        QVERIFY(populate(m_vaultPath, {u"a.md"_qs}));
        // A named pipe has the right extension but is no regular file. Opening one to read can
        // block until a writer appears.
        QCOMPARE(::mkfifo(QFile::encodeName(m_vaultPath + u"/pipe.md"_qs).constData(), 0600), 0);
        QCOMPARE(namesOf(list(std::nullopt)), QStringList{u"a.md"_qs});
    }

    void nodeEqualityIsDeep()
    {
        LazyFolderNode unlisted = LazyFolderNode::folder(u"A"_qs, u"A"_qs, u"/v/A"_qs);
        LazyFolderNode empty = unlisted;
        empty.children = QList<LazyFolderNode>();
        // Not yet listed and listed as empty must compare unequal.
        QVERIFY(!(unlisted == empty));

        LazyFolderNode withChild = unlisted;
        withChild.children = QList<LazyFolderNode>{LazyFolderNode::note(u"A/n.md"_qs, u"n.md"_qs, u"/v/A/n.md"_qs)};
        LazyFolderNode same = withChild;
        QVERIFY(withChild == same);
        // Equal nodes must hash alike under the same seed, or a QSet or QHash would miss them.
        QCOMPARE(qHash(withChild, 7), qHash(same, 7));

        (*same.children)[0].isLoading = true;
        // The non-const access detached the list that both copies shared, so only the child in
        // "same" changed. The comparison has to look inside the children to notice.
        QVERIFY(!(withChild == same));
        LazyFolderNode loading = withChild;
        loading.isLoading = true;
        QVERIFY(!(withChild == loading));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestLazyListing)
} // namespace tst_lazylisting
#include "tst_lazylisting.moc"
