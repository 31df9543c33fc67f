#include "securestore.h"

#include "foundation/boundedfilereader.h"
#include "foundation/infoplist.h"
#include "settingslog.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace {

// -1: the information dictionary decides; 0: keyring off; 1: keyring on.
std::atomic<int> modeOverride{-1};

// One operation at a time, so that a keyring outcome and the fallback file that
// follows from it are never interleaved with another caller's.
QMutex operationLock;

// How long a caller waits for the keyring before it counts as unavailable. The
// keyring thread goes on with an abandoned request; later requests queue behind it.
constexpr auto keyringWaitLimit = std::chrono::seconds(30);
constexpr int secretServiceQueryTimeoutMs = 10000;

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless, so a sequence cut off at the end counts as an error; a leading U+FEFF
    // belongs to the secret, so it is kept rather than skipped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

// ---- The keyring ---------------------------------------------------------------------

enum class KeyringAction { Read, Write, Remove };

struct KeyringOutcome {
    bool succeeded = false;
    QByteArray data; // the item's bytes, after a read that succeeded
};

struct KeyringRequest {
    KeyringAction action = KeyringAction::Read;
    QString key;
    QString secret;
    std::promise<KeyringOutcome> outcome;
};

// Asked before every keyring call: the keyring library would otherwise ask the user
// to unlock a locked collection, and no prompt may ever be shown. A keyring that is not
// there or locked is an ordinary case (the fallback file takes over), so it is only
// traced at debug level.
bool secretServiceOpen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcSettings) << "No session bus; the keyring counts as not there:" << bus.lastError().message();
        return false;
    }
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    query << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = bus.call(query, QDBus::Block, secretServiceQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        qCDebug(lcSettings) << "The Secret Service does not answer; the keyring counts as not there:"
                            << reply.errorName() << reply.errorMessage();
        return false;
    }
    const QVariant locked = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    const bool open = locked.metaType().id() == QMetaType::Bool && !locked.toBool();
    if (!open)
        qCDebug(lcSettings) << "The default keyring collection is locked; it counts as not there";
    return open;
}

const char* keyringErrorKind(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return "no error";
    case QKeychain::EntryNotFound: return "entry not found";
    case QKeychain::CouldNotDeleteEntry: return "could not delete the entry";
    case QKeychain::AccessDeniedByUser: return "access denied by the user";
    case QKeychain::AccessDenied: return "access denied";
    case QKeychain::NoBackendAvailable: return "no keyring available";
    case QKeychain::NotImplemented: return "not implemented";
    case QKeychain::OtherError: return "other error";
    }
    return "unknown error";
}

// Runs one keyring job to its end on the current thread. The library never writes a
// plain-text copy of its own. A missing item is an answer, not a failure; anything else
// that goes wrong is logged with the key and the keyring's reason, never with a secret.
bool runJob(QKeychain::Job& job, const QString& key, const char* action)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    const QKeychain::Error error = job.error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        qCWarning(lcSettings).nospace() << "The keyring could not " << action << " the secret for " << key << " ("
                                        << keyringErrorKind(error) << "): " << job.errorString();
    return error == QKeychain::NoError;
}

KeyringOutcome carryOut(const KeyringRequest& request)
{
    if (!secretServiceOpen())
        return {};
    const QString service = SecureStore::serviceName();
    switch (request.action) {
    case KeyringAction::Read: {
        QKeychain::ReadPasswordJob job(service);
        if (!runJob(job, request.key, "read"))
            return {};
        return {true, job.binaryData()};
    }
    case KeyringAction::Write: {
        // Any earlier item goes first, whichever form it was stored in.
        QKeychain::DeletePasswordJob earlier(service);
        runJob(earlier, request.key, "replace");
        QKeychain::WritePasswordJob job(service);
        const QByteArray bytes = request.secret.toUtf8();
        // The keyring takes text up to the first NUL; a secret holding one is stored
        // in the library's binary form, which reads back whole.
        if (bytes.contains('\0'))
            job.setBinaryData(bytes);
        else
            job.setTextData(request.secret);
        return {runJob(job, request.key, "store"), {}};
    }
    case KeyringAction::Remove: {
        QKeychain::DeletePasswordJob job(service);
        // An item that is not there is as good as removed.
        const bool removed = runJob(job, request.key, "remove") || job.error() == QKeychain::EntryNotFound;
        return {removed, {}};
    }
    }
    return {};
}

// The thread that makes every keyring call. The keyring library queues its jobs on
// the thread that first used it and needs that thread's event loop to start the next
// one, so all jobs run here and callers on any thread wait for the outcome.
class KeyringThread {
public:
    static KeyringThread& instance()
    {
        // Never destroyed: the thread waits for work until the process ends.
        static KeyringThread* const keyring = new KeyringThread;
        return *keyring;
    }

    KeyringOutcome perform(KeyringAction action, const QString& key, const QString& secret = {})
    {
        auto request = std::make_shared<KeyringRequest>();
        request->action = action;
        request->key = key;
        request->secret = secret;
        std::future<KeyringOutcome> outcome = request->outcome.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(request));
        }
        m_wake.notify_one();
        if (outcome.wait_for(keyringWaitLimit) != std::future_status::ready) {
            qCWarning(lcSettings) << "The keyring did not answer within" << keyringWaitLimit.count()
                                  << "seconds; the request for" << key << "counts as failed";
            return {};
        }
        return outcome.get();
    }

private:
    KeyringThread()
    {
        m_thread = QThread::create([this] { run(); });
        m_thread->setObjectName(QStringLiteral("SecureStore keyring"));
        m_thread->start();
    }

    void run()
    {
        for (;;) {
            std::shared_ptr<KeyringRequest> request;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
            request->outcome.set_value(carryOut(*request));
            request->secret.clear();
        }
    }

    QThread* m_thread = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<KeyringRequest>> m_queue;
};

// ---- The fallback file ---------------------------------------------------------------

enum class FileState { Missing, Read, Unreadable };

struct FallbackEntries {
    FileState state = FileState::Missing;
    QJsonObject entries;
};

FallbackEntries loadFallbackFile()
{
    const QString path = SecureStore::fallbackFilePath();
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile()) {
        qCWarning(lcSettings) << "The secure store's fallback file" << path << "is not a regular file";
        return {FileState::Unreadable, {}};
    }
    auto read = BoundedFileReader::read(path, BoundedFileReader::smallFileLimit);
    if (!read) {
        qCWarning(lcSettings).noquote() << "Could not read the secure store's fallback file" << path + u':'
                                        << read.error().message;
        return {FileState::Unreadable, {}};
    }
    const QByteArray bytes = std::move(read->bytes);
    // A damaged file holds no entries; the next write replaces it. The parser's message
    // names the kind of damage, never the file's content.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject())
        qCWarning(lcSettings).noquote() << "The secure store's fallback file" << path
                                        << "is damaged and holds no entries:"
                                        << (error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                                    : error.errorString());
    return {FileState::Read, document.object()};
}

constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool ensurePrivateFolder(const QString& folder)
{
    if (!QFileInfo::exists(folder)) {
        QDir dir;
        dir.mkpath(QFileInfo(folder).absolutePath());
        dir.mkdir(folder, ownerOnlyFolder);
    }
    const QFileInfo info(folder);
    if (!info.isDir()) {
        qCWarning(lcSettings) << "Could not create the secure store's private folder" << folder;
        return false;
    }
    // Open to the owner alone, whoever created it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & others) && !QFile::setPermissions(folder, ownerOnlyFolder))
        qCWarning(lcSettings) << "Could not make the secure store's folder" << folder << "private to its owner";
    return true;
}

bool saveFallbackFile(const QJsonObject& entries)
{
    const QString path = SecureStore::fallbackFilePath();
    const auto failed = [&path](const char* step, const QString& reason) {
        qCWarning(lcSettings).noquote() << "Could not" << step << "the secure store's fallback file" << path + u':'
                                        << reason;
        return false;
    };
    if (entries.isEmpty()) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return true;
        return failed("remove", file.errorString());
    }
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed("open", file.errorString());
    // Owner-only before a single secret byte is written.
    if (!file.setPermissions(ownerOnlyFile)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed("restrict the permissions of", reason);
    }
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed("write", reason);
    }
    if (!file.commit())
        return failed("replace", file.errorString());
    return true;
}

QStringList pendingRemovals(const QJsonObject& entries)
{
    QStringList keys;
    for (const QJsonValue& key : entries.value(SecureStore::pendingRemovalsEntryKey()).toArray()) {
        if (key.isString() && !keys.contains(key.toString()))
            keys.append(key.toString());
    }
    return keys;
}

void setPendingRemovals(QJsonObject& entries, const QStringList& keys)
{
    if (keys.isEmpty())
        entries.remove(SecureStore::pendingRemovalsEntryKey());
    else
        entries.insert(SecureStore::pendingRemovalsEntryKey(), QJsonArray::fromStringList(keys));
}

void markPending(QJsonObject& entries, const QString& key, bool pending)
{
    QStringList keys = pendingRemovals(entries);
    keys.removeAll(key);
    if (pending)
        keys.append(key);
    setPendingRemovals(entries, keys);
}

} // namespace

// ---- SecureStore ---------------------------------------------------------------------

bool SecureStore::keyringOpen()
{
    return secretServiceOpen();
}

QString SecureStore::serviceName()
{
    return QStringLiteral("org.quillmere.Quillmere.securestore");
}

QString SecureStore::fallbackFilePath()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quillmere/securestore-fallback.json");
}

QString SecureStore::fallbackEntryKey(const QString& key)
{
    return QStringLiteral("quillmere.securestore.fallback.") + key;
}

QString SecureStore::pendingRemovalsEntryKey()
{
    return QStringLiteral("quillmere.securestore.pendingKeyringRemovals");
}

bool SecureStore::useKeychain(const QJsonObject& dictionary)
{
    QJsonValue mode = dictionary.value(QStringLiteral("QuillmereSecureStoreMode"));
    if (!mode.isString())
        mode = dictionary.value(QStringLiteral("ScrivletSecureStoreMode"));
    return !(mode.isString() && mode.toString() == QStringLiteral("user-defaults-only"));
}

bool SecureStore::useKeychain()
{
    const int forced = modeOverride.load();
    if (forced >= 0)
        return forced == 1;
    return useKeychain(InfoPlist::dictionary());
}

void SecureStore::setModeOverrideForTesting(std::optional<bool> useKeychain)
{
    modeOverride.store(useKeychain ? (*useKeychain ? 1 : 0) : -1);
}

std::optional<QString> SecureStore::get(const QString& key)
{
    const QMutexLocker lock(&operationLock);
    if (useKeychain() && !retryPendingRemovals().contains(key)) {
        const KeyringOutcome found = KeyringThread::instance().perform(KeyringAction::Read, key);
        if (found.succeeded) {
            if (std::optional<QString> text = strictUtf8(found.data))
                return text;
            qCWarning(lcSettings) << "The keyring item for" << key << "is not valid UTF-8 text; it is passed over";
        }
    }
    return readFallback(key);
}

bool SecureStore::set(const QString& value, const QString& key)
{
    const QMutexLocker lock(&operationLock);
    if (useKeychain()) {
        retryPendingRemovals();
        if (KeyringThread::instance().perform(KeyringAction::Write, key, value).succeeded) {
            // The keyring holds it now; an older copy in the file must not outlive it.
            removeFallback(key, false);
            return true;
        }
        // An older secret may still lie in the keyring, which would answer again once
        // it opens: the file's copy is the secret now, and that item goes later.
        return writeFallback(value, key, true);
    }
    return writeFallback(value, key);
}

bool SecureStore::remove(const QString& key)
{
    const QMutexLocker lock(&operationLock);
    if (!useKeychain())
        return removeFallback(key);
    retryPendingRemovals();
    if (KeyringThread::instance().perform(KeyringAction::Remove, key).succeeded)
        return removeFallback(key, false);
    // Locked or not reachable: the item would answer again once the keyring opens.
    if (removeFallback(key, true))
        qCWarning(lcSettings).noquote() << "The keyring item" << key
                                        << "could not be removed now; it is removed once the keyring opens";
    else
        qCWarning(lcSettings).noquote() << "The keyring item" << key << "could not be removed, nor the removal"
                                        << "recorded in" << fallbackFilePath();
    return false;
}

QStringList SecureStore::retryPendingRemovals()
{
    FallbackEntries file = loadFallbackFile();
    const QStringList pending = pendingRemovals(file.entries);
    if (pending.isEmpty() || !secretServiceOpen())
        return pending;
    QStringList left;
    for (const QString& key : pending) {
        if (!KeyringThread::instance().perform(KeyringAction::Remove, key).succeeded)
            left.append(key);
    }
    if (left != pending) {
        setPendingRemovals(file.entries, left);
        if (!saveFallbackFile(file.entries))
            qCWarning(lcSettings).noquote() << "Could not update" << fallbackFilePath();
    }
    return left;
}

std::optional<QString> SecureStore::readFallback(const QString& key)
{
    const FallbackEntries file = loadFallbackFile();
    const QJsonValue entry = file.entries.value(fallbackEntryKey(key));
    if (!entry.isString())
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(entry.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        qCWarning(lcSettings) << "The fallback file's entry for" << key << "is not valid Base64; it is passed over";
        return std::nullopt;
    }
    std::optional<QString> text = strictUtf8(*decoded);
    if (!text)
        qCWarning(lcSettings) << "The fallback file's entry for" << key << "is not valid UTF-8 text; it is passed over";
    return text;
}

bool SecureStore::writeFallback(const QString& value, const QString& key, std::optional<bool> keyringItemPending)
{
    FallbackEntries file = loadFallbackFile();
    if (file.state == FileState::Unreadable)
        return false;
    file.entries.insert(fallbackEntryKey(key), QString::fromLatin1(value.toUtf8().toBase64()));
    if (keyringItemPending)
        markPending(file.entries, key, *keyringItemPending);
    return saveFallbackFile(file.entries);
}

bool SecureStore::removeFallback(const QString& key, std::optional<bool> keyringItemPending)
{
    FallbackEntries file = loadFallbackFile();
    if (file.state == FileState::Unreadable)
        return false;
    QJsonObject entries = file.entries;
    entries.remove(fallbackEntryKey(key));
    if (keyringItemPending)
        markPending(entries, key, *keyringItemPending);
    if (file.state == FileState::Missing && entries.isEmpty())
        return true;
    if (entries == file.entries)
        return true;
    return saveFallbackFile(entries);
}
