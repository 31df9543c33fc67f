#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The user's Tessaramind account key. It lives in the secure store (the keyring) under
// "quillmere.tessaramind.accountKey" and is kept in memory after the first read, so
// each request reads it without going to the keyring. It never reaches the settings
// record, a log, a URL or an error message.
class QThread;

class AccountKeyStore : public QObject {
    Q_OBJECT
public:
    static AccountKeyStore& shared();

    // The key, or nothing when none is stored. An empty key reads back as empty. The
    // first read waits for the keyring (which may have to start first).
    std::optional<QString> accountKey();
    // Reads the key from the keyring on a thread of its own, so the caller's thread
    // never waits for it, and then calls done on this object's thread, with the memory
    // copy filled: accountKey() then answers from memory. Calls done at once (before
    // returning) when the key was read before. A change made meanwhile (setAccountKey(),
    // removeAccountKey()) wins over what the read found.
    void loadInBackground(std::function<void()> done);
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
    void backgroundReadFinished(quint64 generation, std::optional<QString> key);

    bool m_loaded = false;
    std::optional<QString> m_cached;
    // Counts the memory copy's changes and reloads, so that a background read started
    // before one of them is not taken for the current state.
    quint64 m_generation = 0;
    QPointer<QThread> m_reader; // the background read under way
    QList<std::function<void()>> m_waiting;
};
