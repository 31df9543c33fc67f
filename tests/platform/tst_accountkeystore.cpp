#include <QDirIterator>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "localhttpserver.h"
#include "logcapture.h"
#include "platform/accountkeystore.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestsupport.h"
#include "settings/appsettings.h"
#include "settings/securestore.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_accountkeystore {

using namespace Qt::StringLiterals;

// The account key: kept by the secure store, cached in memory, never in the settings
// record or a log.
class TestAccountKeyStore : public QObject {
    Q_OBJECT

    static bool anyFileUnderContains(const QString& folder, const QByteArray& needle)
    {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        // The keyring when the test session has one, else the store's private file.
        SecureStore::setModeOverrideForTesting(SecureStore::keyringOpen());
    }

    void storesCachesAndRemoves()
    {
        AccountKeyStore& store = AccountKeyStore::shared();
        QSignalSpy changed(&store, &AccountKeyStore::accountKeyChanged);
        QVERIFY(store.setAccountKey(u"  tk_live_4242  "_s));
        QCOMPARE(store.accountKey(), std::optional<QString>(u"tk_live_4242"_s));
        QCOMPARE(SecureStore::get(AccountKeyStore::secureStoreKey()), std::optional<QString>(u"tk_live_4242"_s));
        QCOMPARE(changed.count(), 1);

        // Read from memory: a change behind the store's back shows only after reload().
        QVERIFY(SecureStore::set(u"tk_other"_s, AccountKeyStore::secureStoreKey()));
        QCOMPARE(store.accountKey(), std::optional<QString>(u"tk_live_4242"_s));
        store.reload();
        QCOMPARE(store.accountKey(), std::optional<QString>(u"tk_other"_s));

        // Never in the settings record.
        AppSettings::shared().setFontSize(15); // writes the settings record
        QVERIFY(!anyFileUnderContains(TestEnvironment::root() + u"/config"_s, "tk_other"));

        // An empty key removes it.
        QVERIFY(store.setAccountKey(u"   "_s));
        QVERIFY(!store.accountKey());
        QVERIFY(!SecureStore::get(AccountKeyStore::secureStoreKey()));
        QCOMPARE(changed.count(), 2);
    }

    // The key read off the caller's thread: the memory copy is filled before the
    // callback runs on the store's thread; a change made while the read is under way
    // wins over what the read found.
    void backgroundReadFillsTheCopy()
    {
        AccountKeyStore& store = AccountKeyStore::shared();
        QVERIFY(SecureStore::set(u"tk_background"_s, AccountKeyStore::secureStoreKey()));
        store.reload();
        std::optional<QString> seen;
        bool called = false;
        Qt::HANDLE callbackThread = nullptr;
        store.loadInBackground([&] {
            called = true;
            callbackThread = QThread::currentThreadId();
            seen = store.accountKey();
        });
        QTRY_VERIFY(called);
        QCOMPARE(callbackThread, QThread::currentThreadId());
        QCOMPARE(seen, std::optional<QString>(u"tk_background"_s));

        // Read before: answered at once.
        bool again = false;
        store.loadInBackground([&] { again = true; });
        QVERIFY(again);

        store.reload();
        bool changedCalled = false;
        store.loadInBackground([&] { changedCalled = true; });
        QVERIFY(store.setAccountKey(u"tk_newer"_s));
        QTRY_VERIFY(changedCalled);
        QCOMPARE(store.accountKey(), std::optional<QString>(u"tk_newer"_s));
        QVERIFY(store.removeAccountKey());
    }

    void keyIsNeverLogged()
    {
        QLoggingCategory::setFilterRules(u"quillmere.*=true"_s);
        LogCapture capture;
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setReply("GET", "/scrivlet/v1/account", LocalHttpServer::Reply::make(403, "{\"message\":\"denied\"}"));
        ManualScheduler scheduler(true);
        PlatformConnection connection;
        TessaramindService::Options options;
        options.scheduler = &scheduler;
        options.connection = &connection;
        options.accountKey = [] { return std::optional<QString>(u"tk_secret_99"_s); };
        options.siteRoot = server.url();
        TessaramindService service(options);
        QVERIFY(waitFor(service.connect()));
        server.close();
        auto listing = service.listWorkspaceTree();
        QVERIFY(waitFor(listing));
        for (const char* category : {"quillmere.platform", "default", "qt.network.access"})
            for (const QString& message : capture.messages(category, QtDebugMsg))
                QVERIFY2(!message.contains(u"tk_secret_99"_s), qPrintable(message));
        QLoggingCategory::setFilterRules(QString());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestAccountKeyStore)
} // namespace tst_accountkeystore
#include "tst_accountkeystore.moc"
