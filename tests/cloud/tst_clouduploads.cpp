#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "cloud/cloudsyncmanager.h"
#include "cloud/clouduploadscheduler.h"
#include "documents/markdowndocument.h"
#include "foundation/isolatedtext.h"
#include "interfacelanguage.h"
#include "platformtestkit.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_clouduploads {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kUpload = "/scrivlet/v1/sync/upload";
const QByteArray kAcquire = "/scrivlet/v1/locks/acquire";
const QByteArray kHeartbeat = "/scrivlet/v1/locks/heartbeat";

LocalHttpServer::Reply stored()
{
    return LocalHttpServer::Reply::json(
        200, R"({"synced":true,"remoteId":"r1","conflict":false,"serverTimestamp":"2026-03-01T10:00:00Z"})");
}

LocalHttpServer::Reply conflict()
{
    return LocalHttpServer::Reply::json(
        409,
        R"({"synced":false,"conflict":true,"serverVersion":{"remoteId":"r1","title":"T","content":"server",)"
        R"("lastModified":"2026-03-01T10:00:00Z","checksum":"abc"}})");
}

LocalHttpServer::Reply lock(const QByteArray& expiresAt, const QByteArray& path = "/granted/Note.md")
{
    return LocalHttpServer::Reply::json(201,
                                        R"({"data":{"lock_id":"l1","lock_token":"tok-new","expires_at":")" + expiresAt
                                            + R"(","document_path":")" + path + R"("}})");
}

QJsonObject body(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// An expiry text secondsFromNow ahead, in whole seconds.
QByteArray expiryIn(int secondsFromNow)
{
    return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(Qt::ISODate).toUtf8();
}

std::shared_ptr<MarkdownDocument> note(const QString& title, const QString& text = u"text\n"_s)
{
    return std::make_shared<MarkdownDocument>(title, text, Timestamp::now());
}

CloudWorkspaceBinding lockedBinding(const QString& path = QString())
{
    CloudWorkspaceBinding binding;
    binding.repositoryID = u"w1"_s;
    binding.documentPath = path;
    binding.softLockEnabled = true;
    return binding;
}

// A sync manager talking to a local platform server, with an account that is online.
struct Fixture : PlatformServerKit {
    CloudSyncManager manager{service.get()};

    Fixture()
    {
        connection.setUser(TessaramindUser{});
        connection.setConnectionState(PlatformConnectionState::connected());
        server.setReply("POST", kUpload, stored());
    }

    // The method and path of every request, in order.
    QStringList calls() const
    {
        QStringList out;
        for (const auto& request : server.requests())
            out << QString::fromUtf8(request.method + ' ' + request.path);
        return out;
    }
};

const QString acquireCall = u"POST "_s + QString::fromUtf8(kAcquire);
const QString heartbeatCall = u"POST "_s + QString::fromUtf8(kHeartbeat);
const QString uploadCall = u"POST "_s + QString::fromUtf8(kUpload);

} // namespace

// Edited documents on their way to the platform: the wait for typing to pause, the
// pending set, the upload passes and the soft locks, against a local platform server.
class TestCloudUploads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void uploadsWaitForTypingToPause();
    void editTakesTheLockThenUploads();
    void offlineDocumentsWaitForThePass();
    void serverDownKeepsTheDocumentPending();
    void passStopsAtTheFirstConflict();
    void lockExpiryIsRead_data();
    void lockExpiryIsRead();
    void heartbeatOrAcquireByTimeLeft_data();
    void heartbeatOrAcquireByTimeLeft();
    void failedHeartbeatUploadsNothing();
    void editDuringTheUploadStaysPending();
    void keepServerDropsThePendingDocument();
    void nothingWithoutAnAccount();
};

void TestCloudUploads::uploadsWaitForTypingToPause()
{
    CloudUploadScheduler scheduler;
    QStringList uploaded;
    scheduler.setUpload(
        [&uploaded](const std::shared_ptr<MarkdownDocument>& document) { uploaded << document->content(); });
    auto one = std::make_shared<MarkdownDocument>(u"One"_s, QString(), Timestamp());
    auto two = std::make_shared<MarkdownDocument>(u"Two"_s, u"two"_s, Timestamp());
    for (int i = 0; i < 5; ++i) {
        one->setContent(u"one "_s + QString::number(i));
        scheduler.documentDidChange(one);
        QTest::qWait(100);
    }
    scheduler.documentDidChange(two);
    QVERIFY(scheduler.isPending(one->id()));
    QVERIFY(uploaded.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.size(), 2, CloudUploadScheduler::delayMs + 3000);
    // One upload per document, with the text it had when typing paused.
    QCOMPARE(uploaded.count(u"one 4"_s), 1);
    QCOMPARE(uploaded.count(u"two"_s), 1);
    QTest::qWait(300);
    QCOMPARE(uploaded.size(), 2);
    QVERIFY(!scheduler.isPending(one->id()));
}

// An edit of a document bound to a workspace with soft locking: once typing pauses the
// lock is taken for "/" + its file name, written into the binding, and the upload
// carries it.
void TestCloudUploads::editTakesTheLockThenUploads()
{
    Fixture f;
    f.server.setReply("POST", kAcquire, lock(expiryIn(600)));
    auto document = note(u"Note"_s);
    document->setWorkspaceBinding(lockedBinding());
    f.manager.documentDidChange(document);
    QVERIFY(f.server.requests().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.calls(), (QStringList{acquireCall, uploadCall}), CloudUploadScheduler::delayMs + 3000);
    const QJsonObject acquire = body(f.server.requests("POST", kAcquire).first());
    QCOMPARE(acquire.value(u"repositoryId"_s).toString(), u"w1"_s);
    QCOMPARE(acquire.value(u"documentPath"_s).toString(), u"/Note.md"_s);
    QCOMPARE(acquire.value(u"override"_s).toBool(true), false);
    const QJsonObject upload = body(f.server.requests("POST", kUpload).first());
    QCOMPARE(upload.value(u"lockToken"_s).toString(), u"tok-new"_s);
    QCOMPARE(upload.value(u"documentPath"_s).toString(), u"/granted/Note.md"_s);
    const CloudWorkspaceBinding binding = *document->workspaceBinding();
    QCOMPARE(binding.documentPath, u"/granted/Note.md"_s);
    QCOMPARE(binding.lockToken, std::optional(u"tok-new"_s));
    QVERIFY(binding.lockExpiresAt);
    QTRY_VERIFY(f.manager.pendingDocuments().isEmpty());
    QCOMPARE(f.manager.pendingUploads(), 0);
    QVERIFY(f.manager.lastSyncTime());
    QVERIFY(!f.manager.isSyncing());
}

// Offline, queued documents only wait; a pass once online uploads them all, and with
// nothing pending a pass changes nothing.
void TestCloudUploads::offlineDocumentsWaitForThePass()
{
    Fixture f;
    QVERIFY(f.manager.findChild<QTimer*>(u"syncTimer"_s)->isActive());
    QCOMPARE(f.manager.findChild<QTimer*>(u"syncTimer"_s)->interval(), CloudSyncManager::syncIntervalSeconds * 1000);
    QSignalSpy state(&f.manager, &CloudSyncManager::syncStateChanged);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(state.count(), 0);

    f.connection.setConnectionState(PlatformConnectionState::disconnected());
    auto one = note(u"One"_s);
    auto two = note(u"Two"_s);
    f.manager.queueDocument(one);
    f.manager.queueDocument(two);
    f.manager.queueDocument(one); // the same document once
    QCOMPARE(f.manager.pendingUploads(), 2);
    f.manager.syncAllPending();
    QTest::qWait(50);
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(!f.manager.syncError());

    f.connection.setConnectionState(PlatformConnectionState::connected());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    QTest::qWait(50);
    QVERIFY(f.server.requests().isEmpty());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(f.manager.pendingUploads(), 0);
    QCOMPARE(f.server.requests("POST", kUpload).size(), 2);
    QVERIFY(f.manager.lastSyncTime());
}

// With the platform unreachable the document stays pending with the failure reported;
// when it answers again, the next pass uploads it.
void TestCloudUploads::serverDownKeepsTheDocumentPending()
{
    Fixture f;
    bool down = true;
    f.server.clearReplies();
    f.server.setHandler([&down](const LocalHttpServer::Request&) -> std::optional<LocalHttpServer::Reply> {
        return down ? LocalHttpServer::Reply::drop() : stored();
    });
    auto document = note(u"Away"_s, u"written offline\n"_s);
    f.manager.queueDocument(document);
    QTRY_VERIFY(f.manager.syncError().has_value());
    QTRY_VERIFY(!f.manager.isSyncing());
    QCOMPARE(f.manager.pendingDocuments(), QList{document});
    QCOMPARE(f.manager.pendingUploads(), 1);
    QVERIFY(!f.manager.lastSyncTime());

    down = false;
    f.server.clearRequests();
    f.manager.syncAllPending();
    QTRY_COMPARE(f.manager.pendingUploads(), 0);
    QCOMPARE(body(f.server.requests("POST", kUpload).first()).value(u"content"_s).toString(), u"written offline\n"_s);
    QVERIFY(!f.manager.syncError());
    QVERIFY(f.manager.lastSyncTime());
}

// A pass over five documents whose third conflicts: the first two are stored and leave
// the set, the pass ends there, and the conflict is recorded for the third (the message,
// here in German, names it).
void TestCloudUploads::passStopsAtTheFirstConflict()
{
    // The message names the document in the interface language's quotation marks.
    const InterfaceLanguage german(AppLanguage::de);
    Fixture f;
    f.connection.setConnectionState(PlatformConnectionState::disconnected());
    QList<std::shared_ptr<MarkdownDocument>> documents;
    for (const QString& title : {u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s, u"Five"_s}) {
        documents << note(title, title + u"\n"_s);
        f.manager.queueDocument(documents.last());
    }
    f.server.clearReplies();
    f.server.setHandler([](const LocalHttpServer::Request& request) -> std::optional<LocalHttpServer::Reply> {
        return body(request).value(u"title"_s).toString() == u"Three" ? conflict() : stored();
    });
    f.connection.setConnectionState(PlatformConnectionState::connected());
    QSignalSpy conflicts(&f.manager, &CloudSyncManager::conflictChanged);
    f.manager.syncAllPending();
    QTRY_VERIFY(f.manager.conflictDetected());
    QTRY_VERIFY(!f.manager.isSyncing());
    QCOMPARE(f.server.requests("POST", kUpload).size(), 3);
    QCOMPARE(f.manager.pendingDocuments(), (QList{documents[2], documents[3], documents[4]}));
    QCOMPARE(f.manager.pendingUploads(), 3);
    // The status is a sentence of the interface, the note's title isolated in it.
    QCOMPARE(f.manager.syncError(), std::optional(u"\u200EKonflikt in „"_s + IsolatedText::name(u"Three"_s) + u"“"_s));
    QVERIFY(f.manager.lastSyncTime());
    QCOMPARE(conflicts.count(), 1);
    QCOMPARE(f.manager.pendingConflict()->documentId, PendingSyncConflict::documentKey(documents[2]->id()));
    QCOMPARE(f.manager.pendingConflict()->serverContent, u"server"_s);

    // Dismissed, the next pass tries the third again (and conflicts again).
    f.manager.dismissConflict();
    f.server.clearRequests();
    f.manager.syncAllPending();
    QTRY_VERIFY(f.manager.conflictDetected());
    QCOMPARE(f.server.requests("POST", kUpload).size(), 1);
}

// The lock's expiry as the platform sends it, with or without fractional seconds;
// any other text leaves none, so the next upload acquires again.
void TestCloudUploads::lockExpiryIsRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("unixSeconds"); // < 0: none
    QTest::newRow("whole seconds") << QByteArray("2030-01-02T03:04:05Z") << 1893553445.0;
    QTest::newRow("milliseconds") << QByteArray("2030-01-02T03:04:05.250Z") << 1893553445.25;
    QTest::newRow("microseconds, offset") << QByteArray("2030-01-02T04:04:05.000001+01:00") << 1893553445.000001;
    QTest::newRow("no zone") << QByteArray("2030-01-02T03:04:05") << -1.0;
    QTest::newRow("date only") << QByteArray("2030-01-02") << -1.0;
    QTest::newRow("words") << QByteArray("tomorrow") << -1.0;
    QTest::newRow("empty") << QByteArray() << -1.0;
}

void TestCloudUploads::lockExpiryIsRead()
{
    QFETCH(QByteArray, text);
    QFETCH(double, unixSeconds);
    Fixture f;
    f.server.setReply("POST", kAcquire, lock(text));
    f.server.setReply("POST", kHeartbeat,
                      LocalHttpServer::Reply::json(200, R"({"data":{"expires_at":")" + expiryIn(600) + R"("}})"));
    auto document = note(u"Note"_s);
    document->setWorkspaceBinding(lockedBinding(u"/a.md"_s));
    f.manager.queueDocument(document);
    QTRY_COMPARE(f.calls(), (QStringList{acquireCall, uploadCall}));
    QTRY_VERIFY(!f.manager.isSyncing());
    const auto expiry = document->workspaceBinding()->lockExpiresAt;
    QCOMPARE(expiry.has_value(), unixSeconds >= 0);
    if (expiry)
        QVERIFY(qAbs(expiry->unixSeconds() - unixSeconds) < 1e-5);
    // The next upload renews a lock whose expiry was read and lies ahead; else it
    // acquires again.
    f.server.clearRequests();
    f.manager.queueDocument(document);
    QTRY_COMPARE(f.calls().size(), 2);
    QCOMPARE(f.calls().first(), expiry ? heartbeatCall : acquireCall);
}

// A held lock with more than 45 s left is renewed by a heartbeat (its new expiry goes
// into the binding); with 45 s or less, none, or no token, it is acquired anew.
void TestCloudUploads::heartbeatOrAcquireByTimeLeft_data()
{
    QTest::addColumn<int>("secondsLeft"); // INT_MIN: no expiry
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("heartbeat");
    QTest::newRow("46 s left") << 46 << u"tok-old"_s << true;
    QTest::newRow("an hour left") << 3600 << u"tok-old"_s << true;
    QTest::newRow("45 s left") << 45 << u"tok-old"_s << false;
    QTest::newRow("10 s left") << 10 << u"tok-old"_s << false;
    QTest::newRow("expired") << -60 << u"tok-old"_s << false;
    QTest::newRow("no expiry") << INT_MIN << u"tok-old"_s << false;
    QTest::newRow("empty token") << 3600 << QString() << false;
}

void TestCloudUploads::heartbeatOrAcquireByTimeLeft()
{
    QFETCH(int, secondsLeft);
    QFETCH(QString, token);
    QFETCH(bool, heartbeat);
    Fixture f;
    f.server.setReply("POST", kAcquire, lock("2031-01-01T00:00:00Z"));
    f.server.setReply("POST", kHeartbeat,
                      LocalHttpServer::Reply::json(200, R"({"data":{"expires_at":"2032-01-01T00:00:00.5Z"}})"));
    CloudWorkspaceBinding binding = lockedBinding(u"/kept.md"_s);
    binding.lockToken = token;
    if (secondsLeft != INT_MIN)
        binding.lockExpiresAt = Timestamp::now().addingSeconds(secondsLeft);
    auto document = note(u"Note"_s);
    document->setWorkspaceBinding(binding);
    f.manager.queueDocument(document);
    QTRY_COMPARE(f.calls(), (QStringList{heartbeat ? heartbeatCall : acquireCall, uploadCall}));
    QTRY_VERIFY(!f.manager.isSyncing());
    const CloudWorkspaceBinding after = *document->workspaceBinding();
    if (heartbeat) {
        QCOMPARE(body(f.server.requests("POST", kHeartbeat).first()).value(u"lockToken"_s).toString(), token);
        QCOMPARE(after.lockToken, std::optional(token));
        QCOMPARE(after.documentPath, u"/kept.md"_s);
        QCOMPARE(after.lockExpiresAt, WorkspaceLock::parseExpiry(u"2032-01-01T00:00:00.5Z"_s));
    } else {
        const QJsonObject acquire = body(f.server.requests("POST", kAcquire).first());
        QCOMPARE(acquire.value(u"documentPath"_s).toString(), u"/kept.md"_s);
        QCOMPARE(acquire.value(u"override"_s).toBool(true), false);
        QCOMPARE(after.lockToken, std::optional(u"tok-new"_s));
        QCOMPARE(after.lockExpiresAt, WorkspaceLock::parseExpiry(u"2031-01-01T00:00:00Z"_s));
    }
    QVERIFY(f.manager.pendingDocuments().isEmpty());
}

// A failing heartbeat is reported; no acquisition is tried and nothing is uploaded, and
// the document stays pending.
void TestCloudUploads::failedHeartbeatUploadsNothing()
{
    Fixture f;
    f.server.setReply("POST", kHeartbeat, LocalHttpServer::Reply::json(404, "{}"));
    CloudWorkspaceBinding binding = lockedBinding(u"/a.md"_s);
    binding.lockToken = u"tok-old"_s;
    binding.lockExpiresAt = Timestamp::now().addingSeconds(600);
    auto document = note(u"Note"_s);
    document->setWorkspaceBinding(binding);
    f.manager.queueDocument(document);
    QTRY_VERIFY(f.manager.syncError().has_value());
    QTRY_VERIFY(!f.manager.isSyncing());
    QCOMPARE(f.calls(), QStringList{heartbeatCall});
    QCOMPARE(f.manager.pendingUploads(), 1);
}

// An edit made while its upload is on the way is not on the platform: the document
// stays pending although the platform stored the earlier text.
void TestCloudUploads::editDuringTheUploadStaysPending()
{
    Fixture f;
    LocalHttpServer::Reply slow = stored();
    slow.delayMs = 300;
    f.server.setReply("POST", kUpload, slow);
    auto document = note(u"Note"_s, u"first\n"_s);
    f.manager.queueDocument(document);
    QVERIFY(f.server.waitForRequests(1));
    document->updateContent(u"second\n"_s);
    QTRY_VERIFY(f.manager.lastSyncTime());
    QTRY_VERIFY(!f.manager.isSyncing());
    QCOMPARE(f.manager.pendingDocuments(), QList{document});
    f.server.setReply("POST", kUpload, stored());
    f.manager.syncAllPending();
    QTRY_COMPARE(f.manager.pendingUploads(), 0);
    QCOMPARE(body(f.server.requests("POST", kUpload).last()).value(u"content"_s).toString(), u"second\n"_s);
}

// Taking the server's version drops the document from the set; an id that is not
// pending only clears the conflict.
void TestCloudUploads::keepServerDropsThePendingDocument()
{
    Fixture f;
    f.connection.setConnectionState(PlatformConnectionState::disconnected());
    auto document = note(u"Note"_s);
    f.manager.queueDocument(document);
    f.manager.resolveConflictWithServer(u"not-pending"_s, CloudDocument{});
    QCOMPARE(f.manager.pendingUploads(), 1);
    f.manager.resolveConflictWithServer(PendingSyncConflict::documentKey(document->id()), CloudDocument{});
    QCOMPARE(f.manager.pendingUploads(), 0);
}

void TestCloudUploads::nothingWithoutAnAccount()
{
    Fixture f;
    f.connection.setUser(std::nullopt);
    f.manager.queueDocument(note(u"Note"_s));
    f.manager.syncAllPending();
    QTest::qWait(50);
    QCOMPARE(f.manager.pendingUploads(), 0);
    QVERIFY(f.server.requests().isEmpty());
}

QUILLMERE_TEST_MAIN(TestCloudUploads)
} // namespace tst_clouduploads
#include "tst_clouduploads.moc"
