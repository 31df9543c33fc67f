/*
 * Runs an editor window against a local HTTP server that plays the sync platform, and checks both
 * the requests that reach it and what the window does with the replies. One server serves the
 * whole run: it starts listening before its address goes into the environment, and its replies and
 * recorded requests are cleared before each test. The sync manager, key store and connection are
 * shared objects that outlive a test, so what one test leaves in them has to be undone before the
 * next. The first test follows typed text to a lock and an upload; the second drives a pass over
 * three queued documents in which one is refused.
 */
#include <QTest>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include "cloud/cloudsyncmanager.h"
#include "cloud/clouduploadscheduler.h"
#include "cloud/syncconflictsheet.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/isolatedtext.h"
#include "localhttpserver.h"
#include "platform/accountkeystore.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "window/platformconnector.h"
#include "windowfixture.h"

namespace tst_cloudsync {

using namespace Qt::StringLiterals;

namespace {

// The two paths serve both as keys for the canned replies and as the expected paths of the
// recorded requests.
const QByteArray kUpload = "/scrivlet/v1/sync/upload";
const QByteArray kAcquire = "/scrivlet/v1/locks/acquire";

LocalHttpServer::Reply stored()
{
    return LocalHttpServer::Reply::json(
        200, R"({"synced":true,"remoteId":"r1","conflict":false,"serverTimestamp":"2026-03-01T10:00:00Z"})");
}

// The server text "server" in this body is what the conflicting document must hold once the
// sheet's server choice is taken. Its title "T" differs from the local one, so a test can tell
// which of the two the sheet shows.
LocalHttpServer::Reply conflict()
{
    return LocalHttpServer::Reply::json(
        409,
        R"({"synced":false,"conflict":true,"serverVersion":{"remoteId":"r1","title":"T","content":"server",)"
        R"("lastModified":"2026-03-01T10:00:00Z","checksum":"abc"}})");
}

// Reads the title out of an upload's JSON body. A body that is not a JSON object, or has no title,
// gives an empty string, so the handler below answers it with stored().
QString title(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object().value(u"title"_s).toString();
}

} // namespace

// The window's part in document sync, against a local platform server: typing in a
// bound document leads to its lock and its upload, and a pass that meets a conflict
// opens the conflict sheet for that document.
class TestCloudSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        QVERIFY(m_server.listen());
        // Asked for only after listen(), because the URL has to name the port the server is really
        // listening on.
        qputenv(TessaramindService::siteRootVariable, m_server.url().toString().toUtf8());
        // Connecting becomes a no-op, so the connection state is whatever init() and the tests set
        // by hand.
        PlatformConnector::setConnect([] {});
    }

    void init()
    {
        // The key has to be in the store before a test syncs. A machine without a usable store
        // skips the test rather than failing it.
        if (!AccountKeyStore::shared().setAccountKey(u"test-key"_s))
            QSKIP("no secure store to hold the account key here");
        PlatformConnection::shared().setUser(TessaramindUser{});
        PlatformConnection::shared().setConnectionState(PlatformConnectionState::connected());
        // Request counts and indexes in the tests start from zero here; the server itself keeps
        // running between tests.
        m_server.clearReplies();
        m_server.clearRequests();
    }

    // Empties the shared manager. The conflict test ends with its third document still queued, and
    // that document would otherwise be part of the next test's pass.
    void cleanup()
    {
        CloudSyncManager::shared().dismissConflict();
        // Answering for the server takes a document out of the pending set, so it is used here
        // with a blank server version just to drop what is left.
        for (const auto& document : CloudSyncManager::shared().pendingDocuments())
            CloudSyncManager::shared().resolveConflictWithServer(PendingSyncConflict::documentKey(document->id()),
                                                                 CloudDocument{});
        AccountKeyStore::shared().removeAccountKey();
    }

    void cleanupTestCase() { PlatformConnector::setConnect({}); }

    // Types into a bound document and reads the outcome from the server's request list: the lock
    // must come first, because the upload carries the token from the lock's reply.
    void typingLocksThenUploads()
    {
        m_server.setReply("POST", kAcquire,
                          LocalHttpServer::Reply::json(201,
                                                       R"({"data":{"lock_id":"l1","lock_token":"tok",)"
                                                       R"("expires_at":"2031-01-01T00:00:00.250Z",)"
                                                       R"("document_path":"/Typed.md"}})"));
        m_server.setReply("POST", kUpload, stored());
        Window w;
        const auto document = w.model()->document();
        document->setTitle(u"Typed"_s);
        CloudWorkspaceBinding binding;
        binding.repositoryID = u"w1"_s;
        // The lock request is expected for a binding that has soft locking on; the path and expiry
        // are left unset, so that the checks below can only find values from the lock's reply.
        binding.softLockEnabled = true;
        document->setWorkspaceBinding(binding);
        w.content()->editor()->textView()->setFocus();
        QTest::keyClicks(w.content()->editor()->textView(), u"hello"_s);
        // The upload waits for the scheduler's delay after typing, so the time allowed is that
        // delay plus four seconds for both requests.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), 2, CloudUploadScheduler::delayMs + 4000);
        QCOMPARE(m_server.requests().at(0).path, kAcquire);
        QCOMPARE(m_server.requests().at(1).path, kUpload);
        const QJsonObject upload = QJsonDocument::fromJson(m_server.requests().at(1).body).object();
        QCOMPARE(upload.value(u"content"_s).toString(), document->content());
        QVERIFY(document->content().contains(u"hello"_s));
        QCOMPARE(upload.value(u"lockToken"_s).toString(), u"tok"_s);
        QCOMPARE(document->workspaceBinding()->documentPath, u"/Typed.md"_s);
        // The reply gives the expiry with milliseconds (".250Z"), so a value here also shows that
        // such a time is read.
        QVERIFY(document->workspaceBinding()->lockExpiresAt);
        // The server records a request before the client has handled its reply, so the count may
        // reach zero a little after the second request is seen.
        QTRY_COMPARE(CloudSyncManager::shared().pendingUploads(), 0);
    }

    // Queues three documents, lets the server refuse the middle one, and answers the sheet from
    // inside the presenter. The three end in different states: the first uploaded, the second
    // replaced by the server's text, the third not sent.
    void passConflictOpensTheSheetForItsDocument()
    {
        Window w;
        w.model()->updateContent(u"first\n"_s);
        // Held as a copy, so it still names this document after createNewDocument() has made
        // another one current.
        const auto first = w.model()->document();
        first->setTitle(u"First"_s);
        w.model()->createNewDocument();
        w.model()->updateContent(u"second\n"_s);
        const auto second = w.model()->document();
        second->setTitle(u"Second"_s);
        w.model()->createNewDocument();
        w.model()->updateContent(u"third\n"_s);
        const auto third = w.model()->document();
        third->setTitle(u"Third"_s);

        CloudSyncManager& manager = CloudSyncManager::shared();
        // Offline while queueing, so the three documents are still waiting together when the pass
        // starts.
        PlatformConnection::shared().setConnectionState(PlatformConnectionState::disconnected());
        manager.queueDocument(first);
        manager.queueDocument(second);
        manager.queueDocument(third);
        QCOMPARE(manager.pendingUploads(), 3);
        m_server.setHandler([](const LocalHttpServer::Request& request) -> std::optional<LocalHttpServer::Reply> {
            return title(request) == u"Second" ? conflict() : stored();
        });
        QString shownTitle;
        // Stands in for showing the dialog: it notes the title and clicks the button in place of a
        // user, then returns at once, so no modal loop blocks the test.
        w.content()->setSheetPresenter([&](QDialog& dialog) -> int {
            if (auto* sheet = qobject_cast<SyncConflictSheet*>(&dialog)) {
                shownTitle = sheet->findChild<QLabel*>(u"documentTitle"_s)->text();
                sheet->findChild<QAbstractButton*>(u"keepServer"_s)->click();
            }
            return int(QDialog::Rejected);
        });
        PlatformConnection::shared().setConnectionState(PlatformConnectionState::connected());
        manager.syncAllPending();
        QTRY_COMPARE(shownTitle, u"Second"_s);
        QTRY_VERIFY(!manager.isSyncing());
        // The first document is stored and the second meets the 409, which ends the pass: two
        // uploads for three queued documents.
        QCOMPARE(m_server.requests("POST", kUpload).size(), 2);
        // The message starts with a left-to-right mark and wraps the title through IsolatedText,
        // so a comparison with the plain visible text would fail.
        QCOMPARE(manager.syncError(), std::optional(u"\u200EConflict in '"_s + IsolatedText::name(u"Second"_s) + u"'"_s));
        // The answer went to the conflict's document: it holds the server's text and
        // has left the set; the document the pass did not reach still waits.
        QTRY_VERIFY(!manager.conflictDetected());
        QCOMPARE(second->content(), u"server"_s);
        QCOMPARE(first->content(), u"first\n"_s);
        QCOMPARE(third->content(), u"third\n"_s);
        QCOMPARE(manager.pendingDocuments(), QList{third});
    }

private:
    LocalHttpServer m_server;
};

QUILLMERE_TEST_MAIN(TestCloudSync)
} // namespace tst_cloudsync
#include "tst_cloudsync.moc"
