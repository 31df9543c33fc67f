/*
 * Checks the lists of recent documents and vaults through the settings object that holds them.
 * Entries are added newest first, and a second object from open() then shows whether the lists
 * reached the store. RecentPathMoves::follow() takes the settings object and rewrites the listed
 * paths after a rename, which a table of moves and a real symbolic link exercise. The last test
 * plants raw JSON in the store before opening, so the order of those two steps matters.
 */
#include "appsettingsfixture.h"
#include "testregistry.h"

namespace tst_appsettingsrecents {

using namespace appsettingsfixture;

// The recent documents and vaults: their order and length, entries that follow their
// files when they move, and lists that cannot be read.
class TestAppSettingsRecents : public AppSettingsTest {
    Q_OBJECT
private slots:
    void initTestCase() { AppSettingsTest::initTestCase(); }
    void init() { AppSettingsTest::init(); }
    void cleanup() { AppSettingsTest::cleanup(); }

    void recentDocuments();
    void recentVaults();
    void recentEntriesFollowMoves_data();
    void recentEntriesFollowMoves();
    void recentEntriesFollowMovesThroughALink();
    void unreadableRecentListsAreKept();
};

// The list holds ten entries, newest first, with one per path. Adding notes 0 to 10 makes eleven,
// so note 0 drops out and the list runs from 10 down to 1.
void TestAppSettingsRecents::recentDocuments()
{
    auto s = open();
    // A document without a path makes no entry, even when it has a title.
    s->addRecentDocument(std::nullopt, u"Untitled"_qs);
    QVERIFY(s->recentDocuments().isEmpty());
    for (int i = 0; i < 11; ++i)
        s->addRecentDocument(QStringLiteral("/notes/%1.md").arg(i), QStringLiteral("Note %1").arg(i));
    QCOMPARE(s->recentDocuments().size(), 10);
    QCOMPARE(s->recentDocuments().first().path, u"/notes/10.md"_qs);
    QCOMPARE(s->recentDocuments().last().path, u"/notes/1.md"_qs); // the oldest went

    // Index 4 is /notes/6.md. Its id and path are copied first, because adding the path again
    // moves it to the front under a new id.
    const QUuid oldId = s->recentDocuments().at(4).id;
    const QString path = s->recentDocuments().at(4).path;
    s->addRecentDocument(path, u"Again"_qs);
    QCOMPARE(s->recentDocuments().size(), 10);
    QCOMPARE(s->recentDocuments().first().path, path);
    QVERIFY(s->recentDocuments().first().id != oldId);
    QCOMPARE(s->recentDocuments().first().title, u"Again"_qs);
    QCOMPARE(std::count_if(s->recentDocuments().begin(), s->recentDocuments().end(),
                           [&](const RecentDocument& d) { return d.path == path; }),
             1);

    // Opened while s is still alive, so the list must have been written when it changed, not when
    // the object is destroyed.
    auto reopened = open();
    QCOMPARE(reopened->recentDocuments(), s->recentDocuments());
}

void TestAppSettingsRecents::recentVaults()
{
    auto s = open();
    s->addRecentVault(u"/v/a"_qs, u"A"_qs, u"ws-1"_qs, VaultEnumerationMode::indexedVault);
    s->addRecentVault(u"/v/b"_qs, u"B"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
    // The same path again, now without a workspace id: the entry is replaced whole and not merged,
    // so ws-1 is gone and two vaults remain.
    s->addRecentVault(u"/v/a"_qs, u"A2"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
    QCOMPARE(s->recentVaults().size(), 2);
    QCOMPARE(s->recentVaults().first().displayName, u"A2"_qs);
    QCOMPARE(s->recentVaults().first().mirrorWorkspaceId, std::nullopt); // the old entry's values are not kept
    auto reopened = open();
    QCOMPARE(reopened->recentVaults(), s->recentVaults());
}

void TestAppSettingsRecents::recentEntriesFollowMoves_data()
{
    // The lists before are fixed: documents /v/Notes/A.md ("A"), /v/Notes/Sub/B.md ("B"),
    // /v/NotesX/C.md ("C"), /v/D.md ("D"); vaults /v/ ("v"), /v/Notes ("Notes"),
    // /v/Notes/Sub/ ("Sub"), /w ("w").
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("title"); // empty: none given
    QTest::addColumn<QStringList>("documents"); // path=title, in list order
    QTest::addColumn<QStringList>("vaults"); // path=name, in list order
    const QStringList vaultsBefore{u"/v/=v"_s, u"/v/Notes=Notes"_s, u"/v/Notes/Sub/=Sub"_s, u"/w=w"_s};
    // The table gives a title only when a note is moved. It replaces the listed one, while the
    // vaults, whose folders did not move, stay as they were.
    QTest::newRow("note renamed")
        << u"/v/Notes/A.md"_s << u"/v/Notes/Renamed.md"_s << u"Renamed"_s
        << QStringList{u"/v/Notes/Renamed.md=Renamed"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s,
                       u"/v/D.md=D"_s}
        << vaultsBefore;
    QTest::newRow("note in an Arabic folder")
        << u"/v/Notes/Sub/B.md"_s << u"/v/Notes/Sub/الرئيسية.md"_s << u"الرئيسية"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/الرئيسية.md=الرئيسية"_s, u"/v/NotesX/C.md=C"_s,
                       u"/v/D.md=D"_s}
        << vaultsBefore;
    // The notes inside, deeper ones too, and the vaults at and inside the folder move
    // along; a sibling whose name begins the same stays.
    QTest::newRow("folder renamed")
        << u"/v/Notes"_s << u"/v/Papers"_s << QString()
        << QStringList{u"/v/Papers/A.md=A"_s, u"/v/Papers/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << QStringList{u"/v/=v"_s, u"/v/Papers=Papers"_s, u"/v/Papers/Sub/=Sub"_s, u"/w=w"_s};
    // The vault is listed as /v/Notes/Sub/ and the move names it without the slash: it still
    // matches, and the trailing slash is kept. The vault's name becomes the new folder name, but B
    // keeps its title.
    QTest::newRow("vault folder renamed")
        << u"/v/Notes/Sub"_s << u"/v/Notes/Archive"_s << QString()
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Archive/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << QStringList{u"/v/=v"_s, u"/v/Notes=Notes"_s, u"/v/Notes/Archive/=Archive"_s, u"/w=w"_s};
    // Only the vault at the moved folder itself is renamed, v to v2; those further in keep their
    // names and change their path alone.
    QTest::newRow("the whole vault moved")
        << u"/v"_s << u"/moved/v2"_s << QString()
        << QStringList{u"/moved/v2/Notes/A.md=A"_s, u"/moved/v2/Notes/Sub/B.md=B"_s, u"/moved/v2/NotesX/C.md=C"_s,
                       u"/moved/v2/D.md=D"_s}
        << QStringList{u"/moved/v2/=v2"_s, u"/moved/v2/Notes=Notes"_s, u"/moved/v2/Notes/Sub/=Sub"_s, u"/w=w"_s};
    QTest::newRow("something not listed")
        << u"/v/Other.md"_s << u"/v/Else.md"_s << u"Else"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s, u"/v/D.md=D"_s}
        << vaultsBefore;
    // Moved onto a file that is listed as well: listed once, where it stood first.
    QTest::newRow("onto a listed file")
        << u"/v/D.md"_s << u"/v/Notes/A.md"_s << u"A"_s
        << QStringList{u"/v/Notes/A.md=A"_s, u"/v/Notes/Sub/B.md=B"_s, u"/v/NotesX/C.md=C"_s} << vaultsBefore;
}

void TestAppSettingsRecents::recentEntriesFollowMoves()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, title);
    QFETCH(QStringList, documents);
    QFETCH(QStringList, vaults);
    auto s = open();
    s->setRecentDocuments({});
    s->setRecentVaults({});
    // Added in reverse, because each new entry goes to the front: the lists then read in the order
    // the table gives.
    for (const char* path : {"/v/D.md", "/v/NotesX/C.md", "/v/Notes/Sub/B.md", "/v/Notes/A.md"})
        s->addRecentDocument(QString::fromUtf8(path), QFileInfo(QString::fromUtf8(path)).completeBaseName());
    const QList<std::pair<QString, QString>> vaultsAdded{
        {u"/w"_s, u"w"_s}, {u"/v/Notes/Sub/"_s, u"Sub"_s}, {u"/v/Notes"_s, u"Notes"_s}, {u"/v/"_s, u"v"_s}};
    for (const auto& [path, name] : vaultsAdded)
        s->addRecentVault(path, name, std::nullopt, VaultEnumerationMode::lazyTree);
    // Ids taken before the move, to tell an entry changed in place from a new one. In the row that
    // moves D.md onto A.md, the first id shows that the entry already at A.md is the one kept.
    const QList<QUuid> ids = [&] {
        QList<QUuid> all;
        for (const RecentDocument& d : s->recentDocuments())
            all << d.id;
        return all;
    }();

    // An empty title in the table stands for none, and is passed as nullopt so that the notes in a
    // moved folder keep their own titles.
    RecentPathMoves::follow(*s, from, to, title.isEmpty() ? std::nullopt : std::optional(title));
    QStringList shownDocuments;
    for (const RecentDocument& d : s->recentDocuments())
        shownDocuments << d.path + u'=' + d.title;
    QStringList shownVaults;
    for (const RecentVault& v : s->recentVaults())
        shownVaults << v.path + u'=' + v.displayName;
    QCOMPARE(shownDocuments, documents);
    QCOMPARE(shownVaults, vaults);
    // The entries are the same ones, in their places: only their paths changed.
    QCOMPARE(s->recentDocuments().first().id, ids.first());
    // Stored, as every change of the lists.
    auto reopened = open();
    QCOMPARE(reopened->recentDocuments(), s->recentDocuments());
    QCOMPARE(reopened->recentVaults(), s->recentVaults());
}

void TestAppSettingsRecents::recentEntriesFollowMovesThroughALink()
{
    // A vault opened through a link to its folder is listed by the link's path; a rename
    // names the folder's real path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"real"_s);
    QVERIFY(QDir().mkpath(real + u"/Inner"_s));
    QVERIFY(QFile::link(real, dir.filePath(u"link"_s)));
    auto s = open();
    s->setRecentDocuments({});
    s->setRecentVaults({});
    s->addRecentDocument(dir.filePath(u"link/Inner/Note.md"_s), u"Note"_s);
    s->addRecentVault(dir.filePath(u"link/Inner"_s), u"Inner"_s, std::nullopt, VaultEnumerationMode::lazyTree);
    // The folder is renamed on disk before follow() is called, so the listed path link/Inner no
    // longer exists by then, though link itself still leads to the real folder.
    QVERIFY(QDir(real).rename(u"Inner"_s, u"Outer"_s));
    RecentPathMoves::follow(*s, real + u"/Inner"_s, real + u"/Outer"_s);
    // Both entries come out with the real path, not the link's, and the vault takes the new
    // folder's name.
    QCOMPARE(s->recentDocuments().first().path, real + u"/Outer/Note.md"_s);
    QCOMPARE(s->recentVaults().first().path, real + u"/Outer"_s);
    QCOMPARE(s->recentVaults().first().displayName, u"Outer"_s);
}

// One entry lacks a field, the other names a mode that is not accepted. Each list then reads as
// empty, and its exact bytes are kept under a backup key, so that a later write to the list does
// not destroy the only copy.
void TestAppSettingsRecents::unreadableRecentListsAreKept()
{
    const QByteArray noFavourite =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/a.md","title":"A","lastOpened":1}])";
    const QByteArray badMode =
        R"([{"id":"0B6A4B8E-3F7A-4C59-9E1A-2B7C5D9E1F30","path":"/v","displayName":"V","lastOpened":2,"enumerationMode":"tree"}])";
    m_store->setData(AppSettings::recentDocumentsKey, noFavourite);
    m_store->setData(AppSettings::recentVaultsKey, badMode);
    auto s = open();
    QVERIFY(s->recentDocuments().isEmpty());
    QVERIFY(s->recentVaults().isEmpty());
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::recentDocumentsKey)),
             std::optional(noFavourite));
    QCOMPARE(m_store->data(AppSettings::unreadableBackupKey(AppSettings::recentVaultsKey)), std::optional(badMode));
}

QUILLMERE_TEST_MAIN(TestAppSettingsRecents)
} // namespace tst_appsettingsrecents
#include "tst_appsettingsrecents.moc"
