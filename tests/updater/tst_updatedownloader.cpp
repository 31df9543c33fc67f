/*
 * Runs the update downloader against local HTTPS servers and checks the file it leaves, the state
 * it sets on the update checker and the progress it reports. A test builds an update answer that
 * fits a served body, changes the one field or reply under test, starts the download and waits in
 * the event loop for its callback. The server and the checker are shared between tests and reset
 * before each one, while each test that downloads makes its own downloader. Tests that need
 * control over timing or headers serve hand-written response pieces from a raw TLS server instead.
 * File naming is tested on its own, without a transfer.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "rawtlsserver.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "updater/updatechecker.h"
#include "updater/updatedownloader.h"
#include "updatertestkit.h"

namespace tst_updatedownloader {

namespace {

using UpdateError = UpdateState::UpdateError;
using Reply = LocalHttpServer::Reply;

// Keeps two kinds of "no file" apart: ended stays false when the wait ran out, while ended with an
// empty file means the downloader reported a failure. Tests therefore check ended before they read
// anything from file.
struct Outcome {
    bool ended = false;
    std::optional<QString> file;
};

} // namespace

// Downloads from a local HTTPS server into the updates folder of the cache, with
// progress, cancel and the SHA-256 check.
class TestUpdateDownloader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void landsInTheCacheUpdatesFolder();
    // Qt Test pairs a test with its table by name, checksum() with checksum_data(), and runs the
    // test once per row. Renaming one without the other leaves the test without its rows.
    void checksum_data();
    void checksum();
    void refusedAddresses_data();
    void refusedAddresses();
    void failedTransfers_data();
    void failedTransfers();
    void cancelMidway_data();
    void cancelMidway();
    void idleTimeout_data();
    void idleTimeout();
    void sizeLimit_data();
    void sizeLimit();
    void safeFileName_data();
    void safeFileName();

private:
    Outcome download(UpdateDownloader& downloader, const UpdateResult& result);
    UpdateResult offer(const QByteArray& path, const QByteArray& body);

    // Shared by the tests and rows, so replies, recorded requests and the checker's state would
    // leak from one to the next without init().
    LocalHttpServer m_server;
    UpdateChecker m_checker;
};

void TestUpdateDownloader::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(UpdaterTestKit::listen(m_server));
}

// Qt Test calls this before each data row as well as before each plain test. The request counts
// compared with 0 and 1 below depend on it.
void TestUpdateDownloader::init()
{
    m_server.clearReplies();
    m_server.clearRequests();
    m_checker.setState(UpdateState::idle());
}

// Builds an answer that agrees with the body in checksum and size, so a test that spoils one field
// knows which one caused the refusal. The address points at m_server; tests with a raw server
// replace it afterwards.
UpdateResult TestUpdateDownloader::offer(const QByteArray& path, const QByteArray& body)
{
    UpdateResult r;
    r.updateAvailable = true;
    r.version = QStringLiteral("2.0");
    r.downloadUrl = m_server.url(QString::fromUtf8(path)).toString();
    r.checksumSha256 = UpdaterTestKit::sha256(body);
    r.fileSize = body.size();
    return r;
}

// Turns the callback interface into a plain return value by spinning the event loop for up to 20
// seconds. A callback that runs before downloadUpdate() returns is handled too, as the condition
// is tested before any waiting.
Outcome TestUpdateDownloader::download(UpdateDownloader& downloader, const UpdateResult& result)
{
    // Shared with the callback, because a download that outlasts the wait may still report after
    // this function has returned. A captured local would be gone by then.
    auto outcome = std::make_shared<Outcome>();
    downloader.downloadUpdate(result, this, [outcome](std::optional<QString> file) {
        outcome->ended = true;
        outcome->file = file;
    });
    // The caller's comparisons say whether the download ended.
    (void)QTest::qWaitFor([&] { return outcome->ended; }, 20000);
    return *outcome;
}

void TestUpdateDownloader::landsInTheCacheUpdatesFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/com.tessaramind.quillmere/updates");
    QVERIFY(folder.startsWith(TestEnvironment::root()));
    // Leftovers of an earlier update, one folder and one file, are planted so that the listing
    // further down shows that both kinds are removed.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/old-folder")));
    QVERIFY(QFile(folder + QStringLiteral("/quillmere-1.0.zip")).open(QIODevice::WriteOnly));

    // 3145745 bytes, so the body is no multiple of a usual buffer size and the last chunk is a
    // short one. The pattern i * 7 runs through all 256 byte values, as 7 is odd, so a text
    // conversion on the way to disk would show in the comparison.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    m_server.setReply("GET", "/files/quillmere-2.0.tar.gz", Reply::make(200, body));
    // The address carries a query that the reply is not registered with. The query must not end up
    // in the file name either, which is expected to be the last part of the path alone.
    const UpdateResult result = offer("/files/quillmere-2.0.tar.gz?token=abc", body);
    m_checker.setState(UpdateState::updateAvailable(result));

    UpdateDownloader downloader(m_checker);
    QCOMPARE(downloader.updatesDirectory(), folder);
    QList<UpdateState> states;
    // Context object of the next connection. The checker outlives this test, so a connection bound
    // to the test object would go on appending to a list that no longer exists; this one ends with
    // the function.
    QObject scope;
    connect(&m_checker, &UpdateChecker::stateChanged, &scope, [&](const UpdateState& s) { states << s; });
    QList<DownloadProgress> reports;
    connect(&downloader, &UpdateDownloader::progressChanged, this, [&](const DownloadProgress& p) { reports << p; });
    QSignalSpy downloading(&downloader, &UpdateDownloader::isDownloadingChanged);

    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.file, folder + QStringLiteral("/quillmere-2.0.tar.gz"));
    QFile file(*outcome.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
    // The folder holds this download alone.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"quillmere-2.0.tar.gz"_qs});

    // One change to downloading and one back, with no flicker between.
    QCOMPARE(downloading.size(), 2);
    QVERIFY(!downloader.isDownloading());
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), (DownloadProgress{body.size(), body.size()}));
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].bytesDownloaded >= reports[i - 1].bytesDownloaded);
    // The state shows the transfer from its start with the announced size, then verifying.
    QVERIFY(states.size() >= 2);
    QCOMPARE(states.first(), UpdateState::downloading(DownloadProgress{0, body.size()}));
    // The downloader's part ends here: a matching checksum leaves the checker at verifying, and no
    // further state is set by the download.
    QCOMPARE(states.last(), UpdateState::verifying());
    QCOMPARE(m_checker.state(), UpdateState::verifying());
}

// Two flags are needed because a bad checksum can fail at two points. A missing or malformed one
// is refused before any request, so fetched is false; a well-formed one that does not match can
// only be found out once the bytes are there.
void TestUpdateDownloader::checksum_data()
{
    const QByteArray body = "the update's bytes";
    const QString right = UpdaterTestKit::sha256(body);
    QTest::addColumn<std::optional<QString>>("checksum");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("matching") << std::optional<QString>(right) << true << true;
    QTest::newRow("matching, upper case") << std::optional<QString>(right.toUpper()) << true << true;
    QTest::newRow("different") << std::optional<QString>(QString(64, u'0')) << false << true;
    QTest::newRow("missing") << std::optional<QString>() << false << false;
    QTest::newRow("empty") << std::optional<QString>(QString()) << false << false;
    // The text must be exactly 64 hexadecimal digits and is not trimmed or repaired: the space
    // makes it 65 characters and the prefix 71. The last row has the right length but uses g, the
    // first letter past the hexadecimal digits.
    QTest::newRow("with a space") << std::optional<QString>(u' ' + right) << false << false;
    QTest::newRow("with a prefix") << std::optional<QString>(u"sha256:"_qs + right) << false << false;
    QTest::newRow("63 digits") << std::optional<QString>(right.left(63)) << false << false;
    QTest::newRow("not hexadecimal") << std::optional<QString>(QString(64, u'g')) << false << false;
}

void TestUpdateDownloader::checksum()
{
    QFETCH(std::optional<QString>, checksum);
    QFETCH(bool, passes);
    QFETCH(bool, fetched);
    const QByteArray body = "the update's bytes";
    m_server.setReply("GET", "/u.zip", Reply::make(200, body));
    UpdateResult result = offer("/u.zip", body);
    result.checksumSha256 = checksum;
    m_checker.setState(UpdateState::updateAvailable(result));

    UpdateDownloader downloader(m_checker);
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QCOMPARE(m_server.requests("GET", "/u.zip").size(), fetched ? 1 : 0);
    const QString target = downloader.updatesDirectory() + QStringLiteral("/u.zip");
    if (passes) {
        QCOMPARE(outcome.file, target);
        QCOMPARE(m_checker.state(), UpdateState::verifying());
    } else {
        QVERIFY(!outcome.file);
        QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::verificationFailed()));
        // Matters most for the row that was fetched: bytes that failed the check must not stay
        // under the final name.
        QVERIFY(!QFile::exists(target));
    }
    QVERIFY(!downloader.isDownloading());
}

void TestUpdateDownloader::refusedAddresses_data()
{
    QTest::addColumn<std::optional<QString>>("address");
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("plain http") << std::optional<QString>(u"http://127.0.0.1:1/u.zip"_qs);
    QTest::newRow("file") << std::optional<QString>(u"file:///etc/passwd"_qs);
    // The scheme is the accepted one, but there is no host to connect to.
    QTest::newRow("not an address") << std::optional<QString>(u"https://"_qs);
}

void TestUpdateDownloader::refusedAddresses()
{
    QFETCH(std::optional<QString>, address);
    UpdateResult result = offer("/u.zip", "x");
    result.downloadUrl = address;
    UpdateDownloader downloader(m_checker);
    QSignalSpy downloading(&downloader, &UpdateDownloader::isDownloadingChanged);
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QVERIFY(!outcome.file);
    QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::downloadFailed()));
    // The refusal comes before the downloader ever counts as downloading. This check also covers
    // the addresses that do not lead to m_server, whose request count could not show an attempt.
    QCOMPARE(downloading.size(), 0);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestUpdateDownloader::failedTransfers_data()
{
    QTest::addColumn<Reply>("reply");
    // The error page must not be taken for the update. Its bytes do not match the offered checksum
    // either, yet the expected error is the download one, so the status has to decide before the
    // checksum does.
    QTest::newRow("404 with a body") << Reply::make(404, "not here");
    QTest::newRow("500") << Reply::make(500, "oops");
    QTest::newRow("dropped") << Reply::drop();
}

void TestUpdateDownloader::failedTransfers()
{
    QFETCH(Reply, reply);
    m_server.setReply("GET", "/u.zip", reply);
    const UpdateResult result = offer("/u.zip", "x");
    UpdateDownloader downloader(m_checker);
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QVERIFY(!outcome.file);
    QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::downloadFailed()));
    // Hidden files are listed too, so a partial file is noticed under whatever name it was
    // written.
    QCOMPARE(QDir(downloader.updatesDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestUpdateDownloader::cancelMidway_data()
{
    QTest::addColumn<bool>("quietly");
    // Cancel ends in the download error and leaves no partial file behind.
    QTest::newRow("cancel") << false;
    // Putting the update off cancels without an error: the state the user chose stays.
    QTest::newRow("put off") << true;
}

void TestUpdateDownloader::cancelMidway()
{
    QFETCH(bool, quietly);
    // The server sends the head and a first part of the body, and the rest only once the
    // download was cancelled: the transfer is midway when it is cancelled however slowly
    // the test runs, and a cancel that does not stop it ends in a complete file. The first
    // part trickles in over a second and a half, as the network layer reports progress at
    // most every 150 ms.
    const QByteArray body(4 * 1024 * 1024, 'q');
    // The pieces are the head, 30 pieces of 1 KiB and one last piece with the remaining 4163584
    // bytes.
    QList<QByteArray> pieces{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"};
    constexpr int firstPieces = 30;
    for (int i = 0; i < firstPieces; ++i)
        pieces << body.mid(i * 1024, 1024);
    pieces << body.mid(firstPieces * 1024);
    RawTlsServer server(pieces, 50, RawTlsServer::Ending::close);
    // The head counts as a piece, so the server stops after 31 of the 32, with 30720 of 4194304
    // bytes sent.
    server.holdAfter(1 + firstPieces);
    QVERIFY(server.listen());
    UpdateResult result = offer("/big.tar.gz", body);
    result.downloadUrl = server.url(u"/big.tar.gz"_qs).toString();
    m_checker.setState(UpdateState::updateAvailable(result));
    UpdateDownloader downloader(m_checker);
    bool cancelled = false;
    bool stillDownloading = true;
    connect(&downloader, &UpdateDownloader::progressChanged, this, [&](const DownloadProgress& p) {
        // Cancels once only, and only on a report that is short of the total, so a report made
        // during or after the cancel does not start a second one.
        if (!cancelled && p.bytesDownloaded < p.totalBytes) {
            cancelled = true;
            if (quietly) {
                // Set before the cancel, so that an error state written by the quiet cancel would
                // overwrite it and be seen at the end.
                m_checker.setState(UpdateState::idle()); // the user put the update off
                downloader.cancelDownloadQuietly();
            } else {
                downloader.cancelDownload();
            }
            // Kept in a variable and checked after the wait, because a failing QVERIFY in here
            // would return from the lambda only and let the test run on.
            stillDownloading = downloader.isDownloading();
            server.release();
        }
    });
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QVERIFY(cancelled);
    QVERIFY(!stillDownloading); // at once, not when the transfer reports back
    QVERIFY(!outcome.file);
    QCOMPARE(QDir(downloader.updatesDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
    if (quietly)
        QCOMPARE(m_checker.state(), UpdateState::idle());
    else
        QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::downloadFailed()));
}

void TestUpdateDownloader::idleTimeout_data()
{
    QTest::addColumn<int>("pauseMs"); // between the pieces of the body
    QTest::addColumn<RawTlsServer::Ending>("ending");
    QTest::addColumn<bool>("passes");
    // Half the body, then nothing more on an open connection: the transfer fails.
    QTest::newRow("stalled") << 0 << RawTlsServer::Ending::stall << false;
    // Slow but steady: longer in all than the idle timeout, never idle that long.
    QTest::newRow("slow but steady") << 120 << RawTlsServer::Ending::close << true;
}

void TestUpdateDownloader::idleTimeout()
{
    QFETCH(int, pauseMs);
    QFETCH(RawTlsServer::Ending, ending);
    QFETCH(bool, passes);
    const QByteArray body(8 * 1024, 'b');
    QList<QByteArray> pieces{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"};
    // The steady row gets all eight 1 KiB pieces. The stalled row gets four, 4096 of the 8192
    // bytes its head promises, so the downloader still has something to wait for.
    for (qsizetype at = 0; at < (passes ? body.size() : body.size() / 2); at += 1024)
        pieces << body.mid(at, 1024);
    RawTlsServer server(pieces, pauseMs, ending);
    QVERIFY(server.listen());
    UpdateResult result = offer("/u.tar.gz", body);
    result.downloadUrl = server.url(u"/u.tar.gz"_qs).toString();
    m_checker.setState(UpdateState::updateAvailable(result));

    UpdateDownloader downloader(m_checker);
    // Lies between the two times of the steady row: a gap of 120 ms is well below it, while eight
    // gaps add up to about 960 ms. A limit on the whole transfer instead of on silence would fail
    // that row.
    downloader.setIdleTimeout(std::chrono::milliseconds(500));
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QVERIFY(!downloader.isDownloading());
    if (passes) {
        QCOMPARE(outcome.file, downloader.updatesDirectory() + u"/u.tar.gz"_qs);
    } else {
        QVERIFY(!outcome.file);
        QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::downloadFailed()));
        QCOMPARE(QDir(downloader.updatesDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The size in the answer is the limit where there is one, and the downloader's cap stands in where
// there is none. Rows without a Content-Length make the downloader count what arrives, as the head
// gives it nothing to refuse.
void TestUpdateDownloader::sizeLimit_data()
{
    QTest::addColumn<bool>("announced"); // the server sends a Content-Length
    QTest::addColumn<std::optional<qint64>>("fileSize"); // the update answer's size
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("passes");
    // The checksum matches what is sent: only the size can stop these.
    QTest::newRow("more than the answer says") << true << std::optional<qint64>(4096) << qint64(256 * 1024) << false;
    QTest::newRow("more than the answer says, no length")
        << false << std::optional<qint64>(4096) << qint64(256 * 1024) << false;
    QTest::newRow("exactly what the answer says, no length")
        << false << std::optional<qint64>(4096) << qint64(4096) << true;
    QTest::newRow("no size in the answer, past the cap")
        << false << std::optional<qint64>() << qint64(256 * 1024) << false;
    QTest::newRow("no size in the answer, within the cap") << true << std::optional<qint64>() << qint64(8192) << true;
}

void TestUpdateDownloader::sizeLimit()
{
    QFETCH(bool, announced);
    QFETCH(std::optional<qint64>, fileSize);
    QFETCH(qint64, sent);
    QFETCH(bool, passes);
    QByteArray body(sent, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 13);
    // Without a length, HTTP/1.1 marks the end of the body by closing the connection, which is why
    // the server below ends with close.
    const QByteArray head = announced
        ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        : QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    RawTlsServer server({head, body}, 0, RawTlsServer::Ending::close);
    QVERIFY(server.listen());
    UpdateResult result = offer("/u.zip", body);
    result.downloadUrl = server.url(u"/u.zip"_qs).toString();
    result.fileSize = fileSize;
    m_checker.setState(UpdateState::updateAvailable(result));

    UpdateDownloader downloader(m_checker);
    // 16384 bytes, low enough for small bodies to land on both sides: 8192 passes and 262144 does
    // not.
    downloader.setSizeCap(16 * 1024);
    const Outcome outcome = download(downloader, result);
    QVERIFY(outcome.ended);
    QVERIFY(!downloader.isDownloading());
    if (passes) {
        QCOMPARE(outcome.file, downloader.updatesDirectory() + u"/u.zip"_qs);
        QCOMPARE(m_checker.state(), UpdateState::verifying());
    } else {
        QVERIFY(!outcome.file);
        // Too many bytes count as a failed download, not as a failed verification, although the
        // checksum would have matched.
        QCOMPARE(m_checker.state(), UpdateState::error(UpdateError::downloadFailed()));
        QCOMPARE(QDir(downloader.updatesDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The name is the last part of the decoded path, and the fallback replaces a result that is empty,
// starts with a dot or holds a control character.
void TestUpdateDownloader::safeFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    const QString fallback = UpdateDownloader::fallbackFileName;
    QTest::newRow("plain") << "https://h/a/b/quillmere-2.0.zip"
                           << "quillmere-2.0.zip";
    QTest::newRow("query and fragment") << "https://h/a/q.tar.gz?x=1#y"
                                        << "q.tar.gz";
    QTest::newRow("encoded space") << "https://h/a/Quill%20mere.zip"
                                   << "Quill mere.zip";
    QTest::newRow("no name") << "https://h/a/" << fallback;
    QTest::newRow("host only") << "https://h" << fallback;
    // Decodes to "..", which would name the parent folder.
    QTest::newRow("encoded dots") << "https://h/a/%2E%2E" << fallback;
    // Decodes to "../../bashrc". Cutting at the last slash has to come after decoding, or the
    // slashes would still be hidden in the name; what is left is a plain file name inside the
    // updates folder.
    QTest::newRow("encoded slash") << "https://h/a/..%2F..%2Fbashrc"
                                   << "bashrc";
    QTest::newRow("hidden") << "https://h/a/.profile" << fallback;
    QTest::newRow("encoded NUL") << "https://h/a/x%00y.zip" << fallback;
    QTest::newRow("encoded line feed") << "https://h/a/x%0Ay.zip" << fallback;
}

void TestUpdateDownloader::safeFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(UpdateDownloader::safeFileName(QUrl(url)), name);
}

QUILLMERE_TEST_GUILESS_MAIN(TestUpdateDownloader)
} // namespace tst_updatedownloader
#include "tst_updatedownloader.moc"
