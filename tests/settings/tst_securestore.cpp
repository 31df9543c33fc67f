#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

#include <thread>

#include "foundation/infoplist.h"
#include "settings/securestore.h"
#include "testenvironment.h"

namespace {

// A child run of this binary performs one store operation and exits; see main().
constexpr char childActionVariable[] = "QUILLMERE_SECURESTORE_TEST_ACTION";
constexpr char childKeyVariable[] = "QUILLMERE_SECURESTORE_TEST_KEY";

constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

// Keys unique to this run: the keyring outlives the test process.
QString uniqueKey(const QString& name)
{
    static const QString run = QUuid::createUuid().toString(QUuid::Id128).left(12);
    return QStringLiteral("repository-provider-token-test-%1-%2").arg(name, run);
}

bool keyringReachable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty() && SecureStore::keyringOpen();
}

#define REQUIRE_KEYRING()                                                                                              \
    do {                                                                                                               \
        if (!keyringReachable())                                                                                       \
            QSKIP("no unlocked Secret Service on this session bus");                                                   \
    } while (false)

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// secret-tool addresses the items by the attributes the keyring library gives them:
// "user" (the key), "server" (the service name) and "type" (the stored form).
ToolRun secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(-1))
        return {};
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(-1);
    if (tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

std::optional<QByteArray> keyringItem(const QString& key)
{
    const ToolRun run = secretTool(
        {QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"), SecureStore::serviceName()});
    if (run.exitCode != 0)
        return std::nullopt;
    return run.output;
}

void clearKeyringItem(const QString& key)
{
    secretTool(
        {QStringLiteral("clear"), QStringLiteral("user"), key, QStringLiteral("server"), SecureStore::serviceName()});
}

bool storeKeyringItem(const QString& key, const QString& type, const QByteArray& value)
{
    return secretTool({QStringLiteral("store"), QStringLiteral("--label=test item"), QStringLiteral("user"), key,
                       QStringLiteral("server"), SecureStore::serviceName(), QStringLiteral("type"), type},
                      value)
               .exitCode
        == 0;
}

// The fallback file's entries; nothing when there is no file.
std::optional<QJsonObject> fallbackEntries()
{
    QFile file(SecureStore::fallbackFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool hasFallbackEntry(const QString& key)
{
    const auto entries = fallbackEntries();
    return entries && entries->contains(SecureStore::fallbackEntryKey(key));
}

void writeFallbackFile(const QByteArray& bytes)
{
    const QString path = SecureStore::fallbackFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString base64Of(const QString& secret)
{
    return QString::fromLatin1(secret.toUtf8().toBase64());
}

// A text of more than 32 bytes, with two-, three- and four-byte UTF-8 sequences.
QString longMultibyteSecret()
{
    return QStringLiteral("glpat-Žluťoučký-кінь-ключ-€-🔑-") + QString(40, u'x') + QStringLiteral("-終わり");
}

// Runs this binary once more with no session bus at all, so the keyring cannot be
// reached, and has it perform one operation. The secret travels on standard input.
int runWithoutSessionBus(const QString& action, const QString& key, const QString& secret = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + TestEnvironment::root() + QStringLiteral("/no-bus"));
    environment.insert(QString::fromLatin1(childActionVariable), action);
    environment.insert(QString::fromLatin1(childKeyVariable), key);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(-1))
        return -1;
    child.write(secret.toUtf8());
    child.closeWriteChannel();
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// What the store logged while a capture runs.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages->append(message);
}

// Exit codes of a child run: 0 done (get: the secret equals standard input), 1 set or
// try-remove reported failure or get found a different secret, 2 get found nothing.
int childMain()
{
    const QString action = qEnvironmentVariable(childActionVariable);
    const QString key = qEnvironmentVariable(childKeyVariable);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 3;
    const QString secret = QString::fromUtf8(input.readAll());
    if (action == u"set")
        return SecureStore::set(secret, key) ? 0 : 1;
    if (action == u"get") {
        const std::optional<QString> found = SecureStore::get(key);
        return !found ? 2 : (*found == secret ? 0 : 1);
    }
    if (action == u"remove") {
        SecureStore::remove(key);
        return 0;
    }
    if (action == u"try-remove")
        return SecureStore::remove(key) ? 0 : 1;
    return 3;
}

} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modeSwitch_data();
    void modeSwitch();

    void keyringRoundTrip_data();
    void keyringRoundTrip();
    void itemDeletedOutsideGivesNothing();
    void keyringWriteRetiresFallbackCopy();
    void keyringItemNotUtf8LeavesItToTheFile();
    void fallbackModeLeavesKeyringAlone();

    void fallbackModeRoundTrip_data();
    void fallbackModeRoundTrip();
    void removeTakesOnlyItsEntry();
    void fallbackEntriesThatAreNoSecret_data();
    void fallbackEntriesThatAreNoSecret();
    void damagedFallbackFileIsReplaced();
    void keyringUnreachableUsesFallbackFile();
    void failuresAreLoggedWithoutTheSecret_data();
    void failuresAreLoggedWithoutTheSecret();
    void itemLeftWhileKeyringUnreachableNeverAnswers_data();
    void itemLeftWhileKeyringUnreachableNeverAnswers();

    void callableFromAnyThread_data();
    void callableFromAnyThread();
};

void TestSecureStore::initTestCase()
{
    TestEnvironment::isolate();
}

void TestSecureStore::init()
{
    QFile::remove(SecureStore::fallbackFilePath());
}

void TestSecureStore::cleanup()
{
    SecureStore::setModeOverrideForTesting(std::nullopt);
}

void TestSecureStore::modeSwitch_data()
{
    QTest::addColumn<QJsonObject>("dictionary");
    QTest::addColumn<bool>("keyring");

    const QString current = QStringLiteral("QuillmereSecureStoreMode");
    const QString earlier = QStringLiteral("ScrivletSecureStoreMode");
    const QString off = QStringLiteral("user-defaults-only");
    QTest::newRow("no keys") << QJsonObject() << true;
    QTest::newRow("compiled dictionary") << InfoPlist::dictionary() << true;
    QTest::newRow("current key off") << QJsonObject{{current, off}} << false;
    QTest::newRow("current key keychain") << QJsonObject{{current, QStringLiteral("keychain")}} << true;
    QTest::newRow("current key not a text, earlier off") << QJsonObject{{current, 1}, {earlier, off}} << false;
    QTest::newRow("current key null, earlier off") << QJsonObject{{current, QJsonValue::Null}, {earlier, off}} << false;
    QTest::newRow("current keychain wins over earlier off")
        << QJsonObject{{current, QStringLiteral("keychain")}, {earlier, off}} << true;
    QTest::newRow("current empty text wins over earlier off")
        << QJsonObject{{current, QString()}, {earlier, off}} << true;
    QTest::newRow("earlier key alone off") << QJsonObject{{earlier, off}} << false;
    QTest::newRow("earlier key not a text") << QJsonObject{{earlier, true}} << true;
    QTest::newRow("match is exact") << QJsonObject{{current, QStringLiteral("User-Defaults-Only")}} << true;
}

void TestSecureStore::modeSwitch()
{
    QFETCH(QJsonObject, dictionary);
    QFETCH(bool, keyring);
    QCOMPARE(SecureStore::useKeychain(dictionary), keyring);
}

void TestSecureStore::keyringRoundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("storedAsText");

    QTest::newRow("token") << QStringLiteral("ghp_16C7e42F292c6912E7710c838347Ae178B4a") << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("long multibyte") << longMultibyteSecret() << true;
    QTest::newRow("leading byte order mark") << QStringLiteral("\uFEFFtoken") << true;
    QTest::newRow("holds NUL") << QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after") << false;
}

void TestSecureStore::keyringRoundTrip()
{
    REQUIRE_KEYRING();
    QFETCH(QString, secret);
    QFETCH(bool, storedAsText);
    SecureStore::setModeOverrideForTesting(true);
    const QString key = uniqueKey(QStringLiteral("round-trip"));

    QVERIFY(SecureStore::set(secret, key));
    const std::optional<QByteArray> item = keyringItem(key);
    QVERIFY(item.has_value());
    if (storedAsText)
        QCOMPARE(*item, secret.toUtf8());
    QVERIFY(!QFileInfo::exists(SecureStore::fallbackFilePath()));

    const std::optional<QString> found = SecureStore::get(key);
    QVERIFY(found.has_value());
    QCOMPARE(*found, secret);
    // A keyring read leaves no copy behind.
    QVERIFY(!QFileInfo::exists(SecureStore::fallbackFilePath()));

    SecureStore::remove(key);
    QCOMPARE(keyringItem(key), std::nullopt);
    QCOMPARE(SecureStore::get(key), std::nullopt);
}

void TestSecureStore::itemDeletedOutsideGivesNothing()
{
    REQUIRE_KEYRING();
    SecureStore::setModeOverrideForTesting(true);
    const QString key = uniqueKey(QStringLiteral("deleted-outside"));
    QVERIFY(SecureStore::set(QStringLiteral("glpat-outside"), key));
    QVERIFY(keyringItem(key).has_value());

    clearKeyringItem(key);
    QCOMPARE(SecureStore::get(key), std::nullopt);
}

void TestSecureStore::keyringWriteRetiresFallbackCopy()
{
    REQUIRE_KEYRING();
    const QString key = uniqueKey(QStringLiteral("retire-copy"));
    SecureStore::setModeOverrideForTesting(false);
    QVERIFY(SecureStore::set(QStringLiteral("written-while-off"), key));
    QVERIFY(hasFallbackEntry(key));

    // Turned on, the keyring has no item yet and the file answers.
    SecureStore::setModeOverrideForTesting(true);
    QCOMPARE(SecureStore::get(key), std::optional<QString>(QStringLiteral("written-while-off")));
    QCOMPARE(keyringItem(key), std::nullopt);

    QVERIFY(SecureStore::set(QStringLiteral("written-while-on"), key));
    QCOMPARE(keyringItem(key), std::optional<QByteArray>("written-while-on"));
    QVERIFY(!hasFallbackEntry(key));
    QCOMPARE(SecureStore::get(key), std::optional<QString>(QStringLiteral("written-while-on")));

    SecureStore::remove(key);
    QCOMPARE(keyringItem(key), std::nullopt);
}

void TestSecureStore::keyringItemNotUtf8LeavesItToTheFile()
{
    REQUIRE_KEYRING();
    const QString key = uniqueKey(QStringLiteral("not-utf8"));
    SecureStore::setModeOverrideForTesting(false);
    QVERIFY(SecureStore::set(QStringLiteral("from-the-file"), key));

    // The library's binary form: Base64 of the bytes, here a lone 0xFF.
    QVERIFY(storeKeyringItem(key, QStringLiteral("base64"), "/w=="));
    SecureStore::setModeOverrideForTesting(true);
    QCOMPARE(SecureStore::get(key), std::optional<QString>(QStringLiteral("from-the-file")));

    QVERIFY(QFile::remove(SecureStore::fallbackFilePath()));
    QCOMPARE(SecureStore::get(key), std::nullopt);
    clearKeyringItem(key);
}

void TestSecureStore::fallbackModeLeavesKeyringAlone()
{
    REQUIRE_KEYRING();
    const QString key = uniqueKey(QStringLiteral("mode-off"));
    SecureStore::setModeOverrideForTesting(true);
    QVERIFY(SecureStore::set(QStringLiteral("in-the-keyring"), key));

    SecureStore::setModeOverrideForTesting(false);
    QVERIFY(SecureStore::set(QStringLiteral("in-the-file"), key));
    QCOMPARE(keyringItem(key), std::optional<QByteArray>("in-the-keyring"));
    QCOMPARE(SecureStore::get(key), std::optional<QString>(QStringLiteral("in-the-file")));

    SecureStore::remove(key);
    QVERIFY(!hasFallbackEntry(key));
    QCOMPARE(keyringItem(key), std::optional<QByteArray>("in-the-keyring"));
    // The keyring is not asked while it is off.
    QCOMPARE(SecureStore::get(key), std::nullopt);

    clearKeyringItem(key);
}

void TestSecureStore::fallbackModeRoundTrip_data()
{
    QTest::addColumn<QString>("secret");

    QTest::newRow("token") << QStringLiteral("glpat-xxxxxxxxxxxxxxxxxxxx");
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("long multibyte") << longMultibyteSecret();
    QTest::newRow("holds NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
}

void TestSecureStore::fallbackModeRoundTrip()
{
    QFETCH(QString, secret);
    SecureStore::setModeOverrideForTesting(false);
    const QString key = uniqueKey(QStringLiteral("file"));

    QVERIFY(SecureStore::set(secret, key));
    const QFileInfo file(SecureStore::fallbackFilePath());
    QVERIFY(file.isFile());
    QCOMPARE(file.permissions(), ownerReadWrite);
    QCOMPARE(QFileInfo(file.absolutePath()).permissions(), ownerAll);
    const auto entries = fallbackEntries();
    QVERIFY(entries.has_value());
    QCOMPARE(entries->value(SecureStore::fallbackEntryKey(key)).toString(), base64Of(secret));

    const std::optional<QString> found = SecureStore::get(key);
    QVERIFY(found.has_value());
    QCOMPARE(*found, secret);

    SecureStore::remove(key);
    QVERIFY(!hasFallbackEntry(key));
    QCOMPARE(SecureStore::get(key), std::nullopt);
}

void TestSecureStore::removeTakesOnlyItsEntry()
{
    SecureStore::setModeOverrideForTesting(false);
    const QString kept = uniqueKey(QStringLiteral("kept"));
    const QString removed = uniqueKey(QStringLiteral("removed"));
    QVERIFY(SecureStore::set(QStringLiteral("stays"), kept));
    QVERIFY(SecureStore::set(QStringLiteral("goes"), removed));

    SecureStore::remove(removed);
    QCOMPARE(fallbackEntries(),
             std::optional<QJsonObject>(
                 QJsonObject{{SecureStore::fallbackEntryKey(kept), base64Of(QStringLiteral("stays"))}}));
    QCOMPARE(QFileInfo(SecureStore::fallbackFilePath()).permissions(), ownerReadWrite);
    QCOMPARE(SecureStore::get(kept), std::optional<QString>(QStringLiteral("stays")));
    QCOMPARE(SecureStore::get(removed), std::nullopt);
}

void TestSecureStore::fallbackEntriesThatAreNoSecret_data()
{
    QTest::addColumn<QJsonValue>("entry");

    const auto base64 = [](const char* bytes) { return QJsonValue(QString::fromLatin1(QByteArray(bytes).toBase64())); };
    QTest::newRow("invalid UTF-8") << base64("token\xff\xfe");
    QTest::newRow("overlong encoding") << base64("\xc0\xaf");
    QTest::newRow("encoded surrogate") << base64("\xed\xa0\x80");
    QTest::newRow("cut-off sequence") << base64("ok\xe2\x82");
    QTest::newRow("not Base64") << QJsonValue(QStringLiteral("***"));
    QTest::newRow("a number") << QJsonValue(42);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
}

void TestSecureStore::fallbackEntriesThatAreNoSecret()
{
    QFETCH(QJsonValue, entry);
    const QString key = uniqueKey(QStringLiteral("bad-entry"));
    writeFallbackFile(QJsonDocument(QJsonObject{{SecureStore::fallbackEntryKey(key), entry}}).toJson());

    SecureStore::setModeOverrideForTesting(false);
    QCOMPARE(SecureStore::get(key), std::nullopt);
}

void TestSecureStore::damagedFallbackFileIsReplaced()
{
    writeFallbackFile("{ not json");
    QVERIFY(QFile::setPermissions(SecureStore::fallbackFilePath(),
                                  ownerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SecureStore::setModeOverrideForTesting(false);
    const QString key = uniqueKey(QStringLiteral("damaged"));
    QCOMPARE(SecureStore::get(key), std::nullopt);

    QVERIFY(SecureStore::set(QStringLiteral("fresh"), key));
    QCOMPARE(QFileInfo(SecureStore::fallbackFilePath()).permissions(), ownerReadWrite);
    QCOMPARE(fallbackEntries(),
             std::optional<QJsonObject>(
                 QJsonObject{{SecureStore::fallbackEntryKey(key), base64Of(QStringLiteral("fresh"))}}));
}

void TestSecureStore::keyringUnreachableUsesFallbackFile()
{
    // The child keeps the compiled dictionary, so the keyring is on but not there.
    QVERIFY(SecureStore::useKeychain(InfoPlist::dictionary()));
    const QString key = uniqueKey(QStringLiteral("no-bus"));
    const QString secret = longMultibyteSecret();

    QCOMPARE(runWithoutSessionBus(QStringLiteral("set"), key, secret), 0);
    QCOMPARE(QFileInfo(SecureStore::fallbackFilePath()).permissions(), ownerReadWrite);
    const auto entries = fallbackEntries();
    QVERIFY(entries.has_value());
    QCOMPARE(entries->value(SecureStore::fallbackEntryKey(key)).toString(), base64Of(secret));

    QCOMPARE(runWithoutSessionBus(QStringLiteral("get"), key, secret), 0);
    QCOMPARE(runWithoutSessionBus(QStringLiteral("set"), key, QStringLiteral("")), 0);
    QCOMPARE(runWithoutSessionBus(QStringLiteral("get"), key, QStringLiteral("")), 0);
    QCOMPARE(runWithoutSessionBus(QStringLiteral("remove"), key), 0);
    QVERIFY(!hasFallbackEntry(key));
    QCOMPARE(runWithoutSessionBus(QStringLiteral("get"), key), 2);
}

void TestSecureStore::failuresAreLoggedWithoutTheSecret_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("fallback path is a folder") << u"fallback path is a folder"_qs;
    QTest::newRow("private folder is a file") << u"private folder is a file"_qs;
    QTest::newRow("entry is no Base64") << u"entry is no Base64"_qs;
    QTest::newRow("entry is no UTF-8") << u"entry is no UTF-8"_qs;
}

void TestSecureStore::failuresAreLoggedWithoutTheSecret()
{
    QFETCH(QString, failure);
    const QString secret = QStringLiteral("tok-9f2e41c7d0b3");
    const QString key = uniqueKey(QStringLiteral("logged"));
    const QString path = SecureStore::fallbackFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    SecureStore::setModeOverrideForTesting(false);

    const bool writes = failure == u"fallback path is a folder" || failure == u"private folder is a file";
    QString entry; // what the file holds for the key, as stored
    if (failure == u"fallback path is a folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (failure == u"private folder is a file") {
        QVERIFY(QDir(folder).removeRecursively());
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        entry = failure == u"entry is no Base64" ? secret : QString::fromLatin1(("\xff" + secret.toUtf8()).toBase64());
        writeFallbackFile(QJsonDocument(QJsonObject{{SecureStore::fallbackEntryKey(key), entry}}).toJson());
    }

    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool stored = writes && SecureStore::set(secret, key);
    const std::optional<QString> found = writes ? std::nullopt : SecureStore::get(key);
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;

    if (failure == u"fallback path is a folder")
        QVERIFY(QDir(path).removeRecursively());
    else if (failure == u"private folder is a file")
        QVERIFY(QFile::remove(folder));

    QVERIFY(!stored);
    QCOMPARE(found, std::nullopt);
    QVERIFY2(!messages.isEmpty(), "the failure is logged");
    for (const QString& message : std::as_const(messages)) {
        QVERIFY2(!message.contains(u"9f2e41c7d0b3"), qPrintable(message));
        QVERIFY2(!message.contains(base64Of(secret)), qPrintable(message));
        if (!entry.isEmpty())
            QVERIFY2(!message.contains(entry), qPrintable(message));
    }
}

void TestSecureStore::itemLeftWhileKeyringUnreachableNeverAnswers_data()
{
    QTest::addColumn<QString>("action"); // of a run that cannot reach the keyring
    QTest::addColumn<QString>("secret"); // the secret that action passes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("after"); // what get() answers later; null: nothing

    QTest::newRow("removed") << u"try-remove"_qs << QString() << 1 << QString();
    QTest::newRow("replaced") << u"set"_qs << u"glpat-new"_qs << 0 << u"glpat-new"_qs;
}

void TestSecureStore::itemLeftWhileKeyringUnreachableNeverAnswers()
{
    REQUIRE_KEYRING();
    QFETCH(QString, action);
    QFETCH(QString, secret);
    QFETCH(int, exitCode);
    QFETCH(QString, after);
    SecureStore::setModeOverrideForTesting(true);
    const QString key = uniqueKey(QStringLiteral("left-") + action);
    const QString old = QStringLiteral("glpat-old-secret-") + action;
    QVERIFY(SecureStore::set(old, key));

    // A run without the keyring cannot touch its item, and says so for a removal.
    QCOMPARE(runWithoutSessionBus(action, key, secret), exitCode);
    QCOMPARE(keyringItem(key), std::optional<QByteArray>(old.toUtf8()));
    QFile file(SecureStore::fallbackFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(!stored.contains(old.toUtf8()));
    QVERIFY(!stored.contains(old.toUtf8().toBase64()));
    file.close();

    // The next operation that finds the keyring open removes the item, whichever key it
    // is about, and the old secret is never answered again.
    QCOMPARE(SecureStore::get(uniqueKey(QStringLiteral("unrelated"))), std::nullopt);
    QCOMPARE(keyringItem(key), std::nullopt);
    QCOMPARE(SecureStore::get(key), after.isNull() ? std::nullopt : std::optional<QString>(after));

    QVERIFY(SecureStore::remove(key));
    QVERIFY(!QFileInfo::exists(SecureStore::fallbackFilePath()));
}

void TestSecureStore::callableFromAnyThread_data()
{
    QTest::addColumn<bool>("keyring");
    QTest::newRow("keyring") << true;
    QTest::newRow("fallback file") << false;
}

void TestSecureStore::callableFromAnyThread()
{
    QFETCH(bool, keyring);
    if (keyring)
        REQUIRE_KEYRING();
    SecureStore::setModeOverrideForTesting(keyring);

    // The main thread goes first, then callers without an event loop of their own
    // while the main thread only waits for them.
    const QString mainKey = uniqueKey(QStringLiteral("thread-main"));
    QVERIFY(SecureStore::set(QStringLiteral("from-main"), mainKey));

    struct Outcome {
        bool stored = false;
        std::optional<QString> own;
        std::optional<QString> main;
        std::optional<QString> afterRemove;
    };
    const auto work = [&mainKey](const QString& name, Outcome& outcome) {
        const QString key = uniqueKey(name);
        outcome.stored = SecureStore::set(QStringLiteral("secret-of-") + name, key);
        outcome.own = SecureStore::get(key);
        outcome.main = SecureStore::get(mainKey);
        SecureStore::remove(key);
        outcome.afterRemove = SecureStore::get(key);
    };

    Outcome pooled;
    Outcome plainA;
    Outcome plainB;
    QThreadPool::globalInstance()->start([&] { work(QStringLiteral("thread-pool"), pooled); });
    std::thread a([&] { work(QStringLiteral("thread-a"), plainA); });
    std::thread b([&] { work(QStringLiteral("thread-b"), plainB); });
    a.join();
    b.join();
    QThreadPool::globalInstance()->waitForDone();

    const std::pair<QString, const Outcome*> outcomes[] = {{QStringLiteral("thread-pool"), &pooled},
                                                           {QStringLiteral("thread-a"), &plainA},
                                                           {QStringLiteral("thread-b"), &plainB}};
    for (const auto& [name, outcome] : outcomes) {
        QVERIFY2(outcome->stored, qPrintable(name));
        QCOMPARE(outcome->own, std::optional<QString>(QStringLiteral("secret-of-") + name));
        QCOMPARE(outcome->main, std::optional<QString>(QStringLiteral("from-main")));
        QCOMPARE(outcome->afterRemove, std::nullopt);
    }
    if (keyring)
        QVERIFY(!QFileInfo::exists(SecureStore::fallbackFilePath()));

    SecureStore::remove(mainKey);
    QCOMPARE(SecureStore::get(mainKey), std::nullopt);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childActionVariable))
        return childMain();
    TestSecureStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_securestore.moc"
