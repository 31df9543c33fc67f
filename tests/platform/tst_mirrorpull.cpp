/*
 * Pulls a workspace's notes into a temporary vault and checks the files left there. Fixture::pull
 * takes the whole route, from the service call through the scripted loopback server and the
 * decoding of its reply to the disk, while other tests hand notes straight to MirrorPullWriter
 * with a fixed stamp, which makes conflict names predictable. Both routes end in a PullResult,
 * whose two numbers are the notes newly written and the conflict copies, or in an error. Several
 * checks compare English error texts, so the language is set before each test.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "localhttpserver.h"
#include "platform/mirrorpull.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/vaultdescriptor.h"

namespace tst_mirrorpull {

using namespace Qt::StringLiterals;

namespace {
// The "w1" here has to agree with the default workspace of Fixture::pull, or the scripted replies
// would not be found.
const QByteArray kNotes = "/scrivlet/v1/workspaces/w1/notes";

// An absent or unreadable file gives the marker text rather than an empty array, so it cannot pass
// for an empty note.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every note made here has the id "n", so the writer tests rest on path and content alone.
PullNote note(const QString& path, const QString& content)
{
    return PullNote{u"n"_s, path, std::nullopt, content, std::nullopt};
}

// Hidden and system entries are included so that a stray temporary file or a dangling link would
// show up in the comparisons. Sorting by name lets callers compare whole lists.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

// Writing a workspace's notes into a vault, and the pull request itself.
class TestMirrorPull : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        QTemporaryDir vault;
        PlatformResult<PullResult> pull(const QString& workspace = u"w1"_s)
        {
            auto future = service->pullWorkspaceMirror(workspace, VaultDescriptor::from(vault.path()));
            // Asking an unfinished future for its result would block without a time limit, so a
            // pull that misses the deadline aborts the run here.
            if (!waitFor(future))
                qFatal("pull did not finish");
            return future.result();
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The client's own failure texts are read in English.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    void newNotesThenNothingThenAConflict()
    {
        Fixture f;
        f.server.setReply("GET", kNotes, LocalHttpServer::Reply::json(200, R"({"data":[
            {"id":"1","path":"Ideas/Plan","content":"Grüße\n","updated_at":"x"}]})"));
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{1, 0}));
        QCOMPARE(read(f.vault.filePath(u"Ideas/Plan.md"_s)), "Grüße\n"_ba);
        const auto request = f.server.requests().first();
        QCOMPARE(request.target, QByteArray("/scrivlet/v1/workspaces/w1/notes?limit=500"));
        QList<QByteArray> platformHeaders;
        // Keeps only the headers the client chose itself and leaves out those the network stack
        // adds, such as Host. The list is compared in order, and the missing "content-type" shows
        // that the GET does not announce a body.
        for (const QByteArray& name : request.headerNames())
            if (name.startsWith("x-") || name == "accept" || name == "content-type")
                platformHeaders << name;
        QCOMPARE(platformHeaders, (QList<QByteArray>{"x-scrivlet-key", "accept"}));
        QVERIFY(!request.hasHeader("X-Scrivlet-Version"));

        // Equal text (also in another normalisation form): nothing written.
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{0, 0}));
        // Writes the same word with "u" followed by the combining mark U+0308 (bytes CC 88) in
        // place of the single character "ü". The literal is split before "e" because a hex escape
        // takes every hex digit that follows: "\x9fe" would be read as one oversized value.
        QVERIFY(TestFiles::writeFile(f.vault.filePath(u"Ideas/Plan.md"_s),
                                     "Gru\xcc\x88\xc3\x9f"
                                     "e\n"));
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{0, 0}));
        QCOMPARE(entries(f.vault.filePath(u"Ideas"_s)), QStringList{u"Plan.md"_s});

        // Other text: a conflict copy beside it; the local file stays.
        QVERIFY(TestFiles::writeFile(f.vault.filePath(u"Ideas/Plan.md"_s), "mine"));
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{0, 1}));
        QCOMPARE(read(f.vault.filePath(u"Ideas/Plan.md"_s)), "mine"_ba);
        // The conflict copy sorts first, since "Plan.c" comes before "Plan.m"; names.at(0) below
        // relies on that.
        const QStringList names = entries(f.vault.filePath(u"Ideas"_s));
        QCOMPARE(names.size(), 2);
        static const QRegularExpression copy(u"^Plan\\.conflict-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.md$"_s);
        QVERIFY2(copy.match(names.at(0)).hasMatch(), qPrintable(names.at(0)));
        QCOMPARE(read(f.vault.filePath(u"Ideas/"_s + names.at(0))), "Grüße\n"_ba);
    }

    // A note's bytes come through as the platform holds them (byte-order mark, CR LF, a
    // non-ASCII name), and pulling the same note again writes nothing more.
    void markedTextIsWrittenOnceAsSent_data()
    {
        // Each row carries something a text-mode read or write could lose: the leading byte-order
        // mark, or the CR before each LF.
        QTest::addColumn<QString>("content");
        QTest::newRow("BOM and CR LF") << u"\ufeff# T\r\nline\r\n"_s;
        QTest::newRow("CR LF") << u"a\r\n\r\n"_s;
    }

    void markedTextIsWrittenOnceAsSent()
    {
        QFETCH(QString, content);
        Fixture f;
        const QJsonObject pulled{{u"id"_s, u"1"_s}, {u"path"_s, u"Grüße/Café"_s}, {u"content"_s, content}};
        f.server.setReply(
            "GET", kNotes,
            LocalHttpServer::Reply::json(200, QJsonDocument(QJsonObject{{u"data"_s, QJsonArray{pulled}}}).toJson()));
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{1, 0}));
        QCOMPARE(read(f.vault.filePath(u"Grüße/Café.md"_s)), content.toUtf8());
        // The second pull compares the platform's text with the file just written. If the mark or
        // a CR were dropped on one side only, the two would differ and this would count a conflict
        // instead of nothing.
        QCOMPARE(f.pull(), PlatformResult<PullResult>(PullResult{0, 0}));
        QCOMPARE(entries(f.vault.filePath(u"Grüße"_s)), QStringList{u"Café.md"_s});
        QCOMPARE(read(f.vault.filePath(u"Grüße/Café.md"_s)), content.toUtf8());
    }

    void conflictCopiesAreUniqueAndCountedWhenWritten()
    {
        QTemporaryDir vault;
        QVERIFY(TestFiles::writeFile(vault.filePath(u"Plan.md"_s), "mine"));
        MirrorPullWriter writer(vault.path(), u"2026-01-02-030405"_s);
        // All three paths come down to "Plan.md": the first gains the extension, the second has it
        // already, the third loses its leading slash. Each text differs from "mine", so each
        // becomes a conflict copy, and since the stamp is the same the second and third need the
        // endings "-2" and "-3".
        const auto result =
            writer.write({note(u"Plan"_s, u"first"_s), note(u"Plan.md"_s, u"second"_s), note(u"/Plan"_s, u"third"_s)});
        QCOMPARE(result, PlatformResult<PullResult>(PullResult{0, 3}));
        // The numbered copies are listed before the plain one because "-" sorts before ".".
        QCOMPARE(entries(vault.path()),
                 (QStringList{u"Plan.conflict-2026-01-02-030405-2.md"_s, u"Plan.conflict-2026-01-02-030405-3.md"_s,
                              u"Plan.conflict-2026-01-02-030405.md"_s, u"Plan.md"_s}));
        QCOMPARE(read(vault.filePath(u"Plan.conflict-2026-01-02-030405.md"_s)), "first"_ba);
        QCOMPARE(read(vault.filePath(u"Plan.conflict-2026-01-02-030405-3.md"_s)), "third"_ba);
        QCOMPARE(read(vault.filePath(u"Plan.md"_s)), "mine"_ba);
    }

    void conflictNamesAndStamp()
    {
        QCOMPARE(MirrorPullWire::conflictName(u"Plan.md"_s, u"S"_s, 1), u"Plan.conflict-S.md"_s);
        // Only the last ".md" is split off, so "Notes.MD" stays whole as the stem. Number 1 adds
        // no ending; 2 gives "-2".
        QCOMPARE(MirrorPullWire::conflictName(u"Notes.MD.md"_s, u"S"_s, 2), u"Notes.MD.conflict-S-2.md"_s);
        // With nothing in front of ".md" there is no stem to keep, so the whole name is taken as
        // one and the suffix goes to the end.
        QCOMPARE(MirrorPullWire::conflictName(u".md"_s, u"S"_s, 1), u".md.conflict-S"_s);
        // Latin digits and the Gregorian calendar whatever the user's locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        // Every field below ten tests the padding: 2 January, 03:04:05 has to become
        // "2026-01-02-030405".
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
        QCOMPARE(MirrorPullWire::conflictStamp(when), u"2026-01-02-030405"_s);
        QLocale::setDefault(previous);
    }

    void pathsAndSkippedNotes()
    {
        QTemporaryDir vault;
        MirrorPullWriter writer(vault.path(), u"S"_s);
        // The extension is matched by case, so "Notes.MD" still gains ".md". "a/../x.md" goes one
        // folder down and one up, which stays inside the vault, and no folder "a" is left behind.
        // The last two notes lack a content or a path; they are passed over without an error and
        // are not counted, hence 3.
        QCOMPARE(writer.write({note(u"/Plan"_s, u"a"_s), note(u"Notes.MD"_s, u"b"_s), note(u"a/../x.md"_s, u"c"_s),
                               PullNote{u"n"_s, u"Skipped"_s, {}, std::nullopt, {}},
                               PullNote{u"n"_s, std::nullopt, {}, u"no path"_s, {}}}),
                 PlatformResult<PullResult>(PullResult{3, 0}));
        QCOMPARE(entries(vault.path()), (QStringList{u"Notes.MD.md"_s, u"Plan.md"_s, u"x.md"_s}));
    }

    void unsafePathsAreRefused_data()
    {
        // Two kinds of path are refused. The first three rows climb above the vault:
        // "a/../../x.md" goes one down and two up. The others pass through a symbolic link, and
        // even one whose target lies inside the vault is refused. The error shows the path with
        // ".md" added but its ".." parts left in.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("parent") << u"../x"_s << u"../x.md"_s;
        QTest::newRow("out and back") << u"a/../../x.md"_s << u"a/../../x.md"_s;
        QTest::newRow("deep") << u"a/b/../../../x"_s << u"a/b/../../../x.md"_s;
        QTest::newRow("symlinked folder") << u"outside/x"_s << u"outside/x.md"_s;
        QTest::newRow("below a symlinked folder") << u"outside/new/x"_s << u"outside/new/x.md"_s;
        QTest::newRow("link inside the vault") << u"inner/x"_s << u"inner/x.md"_s;
    }
    void unsafePathsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QTemporaryDir root;
        // The vault sits beside "elsewhere" under one root, so a file that escaped through "../x"
        // would land in that root, where the last check would see it.
        const QString vault = root.filePath(u"vault"_s);
        const QString elsewhere = root.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(vault + u"/real"_s));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, vault + u"/outside"_s));
        QVERIFY(QFile::link(vault + u"/real"_s, vault + u"/inner"_s));

        MirrorPullWriter writer(vault, u"S"_s);
        // The refused note stands between two good ones to show that writing goes in list order
        // and stops at the first refusal, without undoing earlier work.
        const auto result = writer.write({note(u"first"_s, u"1"_s), note(path, u"x"_s), note(u"last"_s, u"3"_s)});
        QVERIFY(!result);
        QCOMPARE(result.error().message(), u"Unsafe mirror path outside vault: "_s + shown);
        // What came before stays; nothing after, and nothing outside.
        QVERIFY(QFile::exists(vault + u"/first.md"_s));
        QVERIFY(!QFile::exists(vault + u"/last.md"_s));
        QCOMPARE(entries(elsewhere), QStringList());
        QCOMPARE(entries(vault + u"/real"_s), QStringList());
        QCOMPARE(entries(root.path()), (QStringList{u"elsewhere"_s, u"vault"_s}));
    }

    void vaultOpenedThroughALink()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(u"real"_s)));
        QVERIFY(QFile::link(root.filePath(u"real"_s), root.filePath(u"link"_s)));
        // Only links below the vault's root are refused. The root itself may be reached through
        // one, and the notes then land in the folder it points to.
        MirrorPullWriter writer(root.filePath(u"link"_s), u"S"_s);
        QCOMPARE(writer.write({note(u"a/b/Plan"_s, u"x"_s)}), PlatformResult<PullResult>(PullResult{1, 0}));
        QCOMPARE(read(root.filePath(u"real/a/b/Plan.md"_s)), "x"_ba);
    }

    void envelopes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("downloaded"); // -1: the reply does not read
        // A "data" array wins over "notes" even when it holds nothing, while a null "data" counts
        // as absent and lets "notes" through. An object with neither is a pull of zero notes, not
        // an error.
        QTest::newRow("data wins even empty")
            << QByteArray(R"({"data":[],"notes":[{"id":"1","path":"a","content":"x"}]})") << 0;
        QTest::newRow("null data") << QByteArray(R"({"data":null,"notes":[{"id":"1","path":"a","content":"x"}]})") << 1;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        // One note without an id spoils the whole reply: the good note before it is not written
        // either, as the empty vault below confirms.
        QTest::newRow("note without id") << QByteArray(
            R"({"data":[{"id":"1","path":"a","content":"x"},{"path":"b","content":"y"}]})")
                                         << -1;
        // The number under "updatedAt" does no harm, since that spelling is not the "updated_at"
        // the platform's notes use.
        QTest::newRow("snake case only") << QByteArray(
            R"({"data":[{"id":"1","path":"a","content":"x","updatedAt":5}]})")
                                         << 1;
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
    }
    void envelopes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, downloaded);
        Fixture f;
        f.server.setReply("GET", kNotes, LocalHttpServer::Reply::json(200, body));
        const auto result = f.pull();
        if (downloaded < 0) {
            QVERIFY(!result);
            QVERIFY(!result.error().isPlatformError());
            QCOMPARE(entries(f.vault.path()), QStringList());
            return;
        }
        QCOMPARE(result, PlatformResult<PullResult>(PullResult{downloaded, 0}));
    }

    void failures()
    {
        Fixture f;
        f.server.setReply("GET", kNotes, LocalHttpServer::Reply::json(401, "{}"));
        // Without a key the request still goes out, only without its header, and the 401 comes
        // back as a server error. The count of 1 shows that a 401 is not retried.
        f.key.reset();
        auto result = f.pull();
        QCOMPARE(result.error().platformError(), std::optional(TessaramindError::serverError()));
        QVERIFY(!f.server.requests().first().hasHeader("X-Scrivlet-Key"));
        QCOMPARE(f.server.requestCount(), 1);

        // 503 then 200: sent twice.
        f.server.clearRequests();
        // Queued replies come before the fixed 401 set above, so the retry meets the 200. A third
        // attempt would fall through to the 401.
        f.server.enqueue("GET", kNotes, LocalHttpServer::Reply::json(503, "{}"));
        f.server.enqueue("GET", kNotes, LocalHttpServer::Reply::json(200, "{}"));
        QVERIFY(f.pull());
        QCOMPARE(f.server.requestCount(), 2);

        // The workspace id is one path segment.
        f.server.clearRequests();
        // The slashes in "a/../b" are sent as %2F, so the dots between them cannot act as a step
        // up the path. An id that is just ".." or empty has no such encoding to protect it and is
        // refused before sending, which leaves the count at 1.
        f.server.setReply("GET", "/scrivlet/v1/workspaces/a%2F..%2Fb/notes", LocalHttpServer::Reply::json(200, "{}"));
        QVERIFY(f.pull(u"a/../b"_s));
        QCOMPARE(f.pull(u".."_s).error().message(), u"Invalid pull URL"_s);
        QCOMPARE(f.pull(QString()).error().message(), u"Invalid pull URL"_s);
        QCOMPARE(f.server.requestCount(), 1);
    }

    void fileSystemFailureIsReported()
    {
        QTemporaryDir vault;
        // "a" exists as a plain file, so the folder needed for "a/b.md" cannot be made. The
        // failure must reach the caller as a file error, not as a platform one.
        QVERIFY(TestFiles::writeFile(vault.filePath(u"a"_s), "a file, not a folder"));
        MirrorPullWriter writer(vault.path(), u"S"_s);
        const auto result = writer.write({note(u"a/b"_s, u"x"_s)});
        QVERIFY(!result);
        QVERIFY(result.error().fileError());
        QCOMPARE(result.error().domain(), u"FileError"_s);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestMirrorPull)
} // namespace tst_mirrorpull
#include "tst_mirrorpull.moc"
