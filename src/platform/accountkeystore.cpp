#include "accountkeystore.h"

#include "platformlog.h"
#include "settings/securestore.h"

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
    }
    return m_cached;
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
    if (changed)
        emit accountKeyChanged();
    return removed;
}

void AccountKeyStore::reload()
{
    m_loaded = false;
    m_cached.reset();
}
