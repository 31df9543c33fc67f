#include "accountkeystore.h"

#include "platformlog.h"
#include "settings/securestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <utility>

namespace {

constexpr int quitWaitLimitMs = 5000;

} // namespace

AccountKeyStore& AccountKeyStore::shared()
{
    static AccountKeyStore* store = new AccountKeyStore;
    return *store;
}

QString AccountKeyStore::secureStoreKey()
{
    return QStringLiteral("quillmere.tessaramind.accountKey");
}

std::optional<QString> AccountKeyStore::accountKey()
{
    if (!m_loaded) {
        m_cached = SecureStore::get(secureStoreKey());
        m_loaded = true;
        ++m_generation;
    }
    return m_cached;
}

void AccountKeyStore::loadInBackground(std::function<void()> done)
{
    if (m_loaded) {
        if (done)
            done();
        return;
    }
    if (done)
        m_waiting.append(std::move(done));
    if (m_reader)
        return; // the read under way answers this caller too
    // A thread of its own rather than the shared pool, which a vault's index build may
    // keep busy while the window starts. The secure store takes calls from any thread.
    const quint64 generation = m_generation;
    QPointer<AccountKeyStore> self(this);
    QThread* const reader = QThread::create([self, generation] {
        std::optional<QString> key = SecureStore::get(secureStoreKey());
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, key = std::move(key)]() mutable {
                if (self)
                    self->backgroundReadFinished(generation, std::move(key));
            },
            Qt::QueuedConnection);
    });
    reader->setObjectName(QStringLiteral("Account key read"));
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    m_reader = reader;
    static const bool waitsAtQuit = [this] {
        // A read still under way when the program ends finishes first (it takes well
        // under a second unless the keyring hangs), so that the secure store is not torn
        // down under it.
        if (QCoreApplication* const application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, this, [this] {
                if (m_reader)
                    m_reader->wait(QDeadlineTimer(quitWaitLimitMs));
            });
        return true;
    }();
    Q_UNUSED(waitsAtQuit);
    reader->start();
}

void AccountKeyStore::backgroundReadFinished(quint64 generation, std::optional<QString> key)
{
    m_reader = nullptr;
    // Only a read that saw the current state fills the memory copy; after a change or a
    // reload meanwhile, the copy is already right or the next read makes it.
    if (!m_loaded && generation == m_generation) {
        m_cached = std::move(key);
        m_loaded = true;
        ++m_generation;
    }
    if (!m_loaded) {
        loadInBackground({}); // reloaded meanwhile: the waiting callers get a fresh read
        return;
    }
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& done : waiting)
        done();
}

bool AccountKeyStore::setAccountKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return removeAccountKey();
    if (!SecureStore::set(trimmed, secureStoreKey())) {
        qCWarning(lcPlatform) << "the secure store did not take the account key";
        return false;
    }
    const bool changed = !m_loaded || m_cached != trimmed;
    m_cached = trimmed;
    m_loaded = true;
    ++m_generation;
    if (changed)
        emit accountKeyChanged();
    return true;
}

bool AccountKeyStore::removeAccountKey()
{
    const bool removed = SecureStore::remove(secureStoreKey());
    if (!removed)
        qCWarning(lcPlatform) << "the secure store could not remove the account key";
    // SecureStore answers nothing for a key whose removal is pending.
    const bool changed = !m_loaded || m_cached.has_value();
    m_cached.reset();
    m_loaded = true;
    ++m_generation;
    if (changed)
        emit accountKeyChanged();
    return removed;
}

void AccountKeyStore::reload()
{
    m_loaded = false;
    m_cached.reset();
    ++m_generation;
}
