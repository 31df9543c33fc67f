#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The user's Tessaramind account key. It lives in the secure store (the keyring) under
// "quillmere.tessaramind.accountKey" and is kept in memory after the first read, so
// each request reads it without going to the keyring. It never reaches the settings
// record, a log, a URL or an error message.
class AccountKeyStore : public QObject {
    Q_OBJECT
public:
    static AccountKeyStore& shared();

    // The key, or nothing when none is stored. An empty key reads back as empty.
    std::optional<QString> accountKey();
    // Stores the key (an empty or blank key removes it). False when the secure store
    // did not take the change; the memory copy then keeps the stored state.
    bool setAccountKey(const QString& key);
    bool removeAccountKey();
    // Forgets the memory copy, so the next read goes to the secure store.
    void reload();

    static QString secureStoreKey();

signals:
    void accountKeyChanged();

private:
    AccountKeyStore() = default;
    bool m_loaded = false;
    std::optional<QString> m_cached;
};
