/*
 * Checks what a mirror push sends and how its reply is read. The payload and link tests call
 * MirrorPush directly, on files in a temporary folder or on bare references; the others go through
 * the service to the loopback server and inspect the recorded request, the decoded summary or the
 * failure code. The reference list and copyFixture belong together: six notes are listed, but two
 * cannot be read as text, so four reach the payload. One test switches the debug log on through
 * the environment, which outlasts the test, and so has to switch it off again.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "documents/markdowndocument.h"
#include "localhttpserver.h"
#include "platform/mirrorpush.h"
#include "platform/platformconnection.h"
#include "platform/platformdebuglog.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/vaultdescriptor.h"

namespace tst_mirrorpush {

using namespace Qt::StringLiterals;

namespace {
const QString kFixture = QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/platform/fixtures/mirrorvault");
const QString kGolden = QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/platform/fixtures/mirrorvault.golden.json");
const QByteArray kMirror = "/scrivlet/v1/workspaces/w1/mirror";
// The workspace id differs from the "w1" being pushed, so a test can tell that the summary repeats
// the reply rather than the request. The extra key shows that unknown fields are ignored.
const QByteArray kSummary =
    R"({"success":true,"workspace_id":"w-platform","notes_upserted":3,"links_upserted":9,"properties_upserted":6,"deleted":0,"extra":1})";

VaultNoteRef ref(const QString& root, const QString& id, const QString& title, const QString& relative)
{
    return VaultNoteRef{id, title, relative, root + u'/' + relative};
}

// The fixture vault's notes as a scan lists them, plus one that is not UTF-8 and one
// that is missing.
QList<VaultNoteRef> fixtureRefs(const QString& root)
{
    // The order matters, as does the mix: "Broken.md" and "Gone.md" stand among good notes so that
    // skipping them is shown not to end the list early.
    return {ref(root, u"plan-001"_s, u"Plan"_s, u"Ideas/Plan.md"_s),
            ref(root, u"path:Roadmap.md"_s, u"Roadmap"_s, u"Roadmap.md"_s),
            ref(root, u"path:Broken.md"_s, u"Broken"_s, u"Broken.md"_s),
            ref(root, u"journal-2026-01-02"_s, u"2026-01-02"_s, u"Journal/2026-01-02.md"_s),
            ref(root, u"path:Gone.md"_s, u"Gone"_s, u"Gone.md"_s),
            // A second note titled Plan: links to "Plan" keep going to the first.
            ref(root, u"path:Archive/Plan.md"_s, u"Plan"_s, u"Archive/Plan.md"_s)};
}

// Works on a copy, so the tests can add notes without touching the source tree. "Gone.md" is
// deliberately never created.
QString copyFixture(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(u"vault"_s);
    for (const QString& relative : {u"Ideas/Plan.md"_s, u"Roadmap.md"_s, u"Journal/2026-01-02.md"_s}) {
        QFile source(kFixture + u'/' + relative);
        if (!source.open(QIODevice::ReadOnly) || !TestFiles::writeFile(root + u'/' + relative, source.readAll()))
            qFatal("cannot copy the fixture vault");
    }
    // The byte E9 opens a three-byte UTF-8 sequence, but a blank follows it, so the file does not
    // decode. Its link to Plan must not reach the payload either.
    TestFiles::writeFile(root + u"/Broken.md"_s, "caf\xe9 [[Plan]]");
    TestFiles::writeFile(root + u"/Archive/Plan.md"_s, "archived");
    return root;
}
} // namespace

// The mirror push: its payload against a golden file, and the request against the
// loopback server.
class TestMirrorPush : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        PlatformResult<MirrorSyncSummary> push(const QString& workspace, const QList<VaultNoteRef>& refs)
        {
            auto future = service->mirrorVaultGraph(workspace, VaultDescriptor{}, refs);
            if (!waitFor(future))
                qFatal("push did not finish");
            return future.result();
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The client's own failure texts are read in English.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    void payloadMatchesTheGoldenFile()
    {
        QTemporaryDir dir;
        const QString root = copyFixture(dir);
        const Timestamp readAt = Timestamp::fromUnixSeconds(1767323045.6);
        // The clock is passed in and always gives the same instant, so any time in the payload is
        // the same on every run and can be held against a stored file.
        const MirrorPushPayload payload = MirrorPush::buildPayload(fixtureRefs(root), [readAt] { return readAt; });
        QCOMPARE(payload.noteCount, 4);
        // Pretty-printed for review; key order and values compared exactly.
        const QByteArray pretty = QJsonDocument::fromJson(payload.json).toJson(QJsonDocument::Indented);
        // With this variable set the golden file is rewritten from the current payload, and the
        // comparison below then holds by construction. Look over the changed file and run again
        // without it for a real check.
        if (qEnvironmentVariableIsSet("QUILLMERE_UPDATE_GOLDEN")) {
            QFile out(kGolden);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(payload.json + '\n');
        }
        QFile golden(kGolden);
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Trimming takes off the newline that the update step adds after the payload.
        const QByteArray expected = golden.readAll().trimmed();
        QVERIFY2(payload.json == expected, pretty.constData());
    }

    void snippetIsCutButHashAndSizeCoverTheWholeNote()
    {
        QTemporaryDir dir;
        // Each rocket is one code point, but two QChars and four UTF-8 bytes; each "e" with its
        // accent is two code points and three bytes. The whole note is 6500 × 4 + 6000 × 3 = 44000
        // bytes, which is what size_bytes must say.
        const QString text = u"\U0001F680"_s.repeated(6500) + u"e\u0301"_s.repeated(6000);
        QVERIFY(TestFiles::writeFile(dir.filePath(u"Long.md"_s), text.toUtf8()));
        const auto payload = MirrorPush::buildPayload({ref(dir.path(), u"l"_s, u"Long"_s, u"Long.md"_s)});
        const QJsonObject note =
            QJsonDocument::fromJson(payload.json).object().value(u"notes"_s).toArray().first().toObject();
        // The snippet ends after 6000 whole rockets, that is 12000 QChars or 24000 bytes, so no
        // surrogate pair is cut in half.
        QCOMPARE(note.value(u"body_snippet"_s).toString(), u"\U0001F680"_s.repeated(6000));
        QCOMPARE(note.value(u"size_bytes"_s).toInteger(), text.toUtf8().size());
        QCOMPARE(note.value(u"body_hash"_s).toString(), MarkdownDocument::checksum(text));
        // The id is formed from the relative path here; the "l" given in the reference does not
        // appear.
        QCOMPARE(note.value(u"note_id"_s).toString(), u"path:Long.md"_s);
    }

    void linkResolutionKeepsTheFirstMatch()
    {
        // Titles and file names are crossed on purpose: the first note is titled Alpha but stored
        // as Beta.md, the second the other way round. A bare name goes to the note with that
        // title, so "beta" gives 1 although the first note's file is called that. Results are
        // positions in this list, -1 for no match, and case is ignored.
        const QList<VaultNoteRef> refs{
            VaultNoteRef{u"1"_s, u"Alpha"_s, u"b/Beta.md"_s, {}},
            VaultNoteRef{u"2"_s, u"beta"_s, u"a/Alpha.md"_s, {}},
            VaultNoteRef{u"3"_s, u"Gamma"_s, u"Gamma.md.md"_s, {}},
        };
        const MirrorPush::LinkResolver resolver(refs);
        QCOMPARE(resolver.resolve(u"ALPHA"_s), 0); // title of the first
        QCOMPARE(resolver.resolve(u"beta"_s), 1);
        QCOMPARE(resolver.resolve(u"b/beta"_s), 0); // path without ".md"
        QCOMPARE(resolver.resolve(u"a/alpha.md"_s), 1);
        QCOMPARE(resolver.resolve(u"gamma"_s), 2); // every ".md" taken out
        QCOMPARE(resolver.resolve(u"delta"_s), -1);
    }

    void pushAgainstTheServer()
    {
        QTemporaryDir state;
        // Both variables are set before the reset and the first push, so that the log is on and
        // kept in the temporary state folder when the service writes to it.
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qputenv("QUILLMERE_DEBUG_LOG", "1");
        PlatformDebugLog::resetForTesting();

        QTemporaryDir dir;
        const QString root = copyFixture(dir);
        Fixture f;
        f.server.setReply("POST", kMirror, LocalHttpServer::Reply::json(200, kSummary));
        const auto summary = f.push(u"w1"_s, fixtureRefs(root));
        // The counts are the server's own: 3 notes are reported here although 4 were sent.
        QCOMPARE(summary, PlatformResult<MirrorSyncSummary>(MirrorSyncSummary{u"w-platform"_s, 3, 9, 6, 0}));
        const auto request = f.server.requests().first();
        QCOMPARE(request.header("X-Scrivlet-Platform"), QByteArray("linux"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object().value(u"notes"_s).toArray().size(), 4);

        // An empty list still goes out whole.
        f.server.clearRequests();
        // The earlier requests were cleared, so first() is this push. Its body is compared byte
        // for byte: both arrays must be present even when empty.
        QVERIFY(f.push(u"w1"_s, {}));
        QCOMPARE(f.server.requests().first().body, QByteArray(R"({"notes":[],"delete_note_ids":[]})"));

        QFile log(PlatformDebugLog::filePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // refsCount is the number of references handed in, 6, while payloadNotes in the next line
        // counts those that could be read, 4.
        QVERIFY2(text.contains(u"]  mirrorVaultGraph: workspaceID=w1 refsCount=6\n"_s), qPrintable(text));
        QVERIFY(text.contains(u"]  mirrorVaultGraph: POST "_s + f.server.url().toString()
                              + u"/scrivlet/v1/workspaces/w1/mirror payloadNotes=4\n"_s));
        QVERIFY(text.contains(u"]  mirrorVaultGraph: HTTP 200 body_len="_s));
        // The variable is removed before the reset, so that the tests that follow start with
        // logging off.
        qunsetenv("QUILLMERE_DEBUG_LOG");
        PlatformDebugLog::resetForTesting();
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Holds "OK" for a push that must succeed, otherwise the expected failure code.
        QTest::addColumn<QString>("expected");
        QTest::newRow("success false still counts")
            << 200
            << QByteArray(
                   R"({"success":false,"workspace_id":"w1","notes_upserted":0,"links_upserted":0,"properties_upserted":0,"deleted":2})")
            << u"OK"_s;
        // The body is the complete summary that a 200 would have accepted, so it is the status
        // alone that fails this push.
        QTest::newRow("201") << 201 << kSummary << u"SYNC_SERVER"_s;
        // A missing count is a decoding failure and is not read as zero.
        QTest::newRow("without deleted")
            << 200
            << QByteArray(
                   R"({"success":true,"workspace_id":"w1","notes_upserted":0,"links_upserted":0,"properties_upserted":0})")
            << u"DECODING"_s;
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        Fixture f;
        f.server.setReply("POST", kMirror, LocalHttpServer::Reply::json(status, body));
        const auto result = f.push(u"w1"_s, {});
        if (expected == u"OK"_s)
            QVERIFY(result);
        else
            QCOMPARE(failureCode(result.error()), expected);
    }

    void workspaceIds()
    {
        Fixture f;
        // An id made only of blanks counts as missing, and the push fails before anything is sent.
        auto result = f.push(u" \n "_s, {});
        QCOMPARE(result.error().message(), u"Missing workspace ID for mirror sync."_s);
        QCOMPARE(f.server.requestCount(), 0);
        // Blanks around an id stay, encoded; so does a slash.
        f.server.setReply("POST", "/scrivlet/v1/workspaces/%20w%2F1%20/mirror",
                          LocalHttpServer::Reply::json(200, kSummary));
        // Trimming serves only the test for emptiness; the id itself goes out unchanged as
        // "%20w%2F1%20".
        QVERIFY(f.push(u" w/1 "_s, {}));
        f.key.reset();
        // Unlike the pull, a push without a key stops before the request, so the count stays at
        // the 1 from the push above.
        QCOMPARE(failureCode(f.push(u"w1"_s, {}).error()), u"AUTH_REQUIRED"_s);
        QCOMPARE(f.server.requestCount(), 1);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestMirrorPush)
} // namespace tst_mirrorpush
#include "tst_mirrorpush.moc"
