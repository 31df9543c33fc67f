#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Small secrets (access tokens of Git hosting providers and the like), kept as
// strings under string keys.
//
// A secret lives in the user's keyring (the Secret Service, through qtkeychain): one
// item per key, under the service serviceName() with the key as its account. Only
// when the keyring cannot take a secret (no Secret Service, keyring locked, any
// error), or when the information dictionary turns the keyring off, is the secret
// kept in the store's private fallback file instead (fallbackFilePath(), in a folder
// of mode 0700, the file itself 0600). No keyring prompt is ever shown: a locked
// keyring counts as not there.
//
// A keyring item that must go while the keyring cannot be reached (a removal, or an
// older secret replaced by one kept in the file) is remembered by its key in the
// fallback file and removed at the next operation that finds the keyring open; until
// then the keyring's copy is never answered.
//
// Every operation may be called from any thread. Keyring calls run one after another
// on a thread of the store's own and the caller waits for them, so all of the
// program's keyring access must go through this type. Secrets never reach a log, an
// argument list or an error message.
class SecureStore {
public:
    SecureStore() = delete;

    // The secret stored under the key, or nothing. An empty secret reads back as the
    // empty string.
    static std::optional<QString> get(const QString& key);
    // Stores the secret under the key, replacing any earlier one. False when neither
    // the keyring nor the fallback file took it.
    static bool set(const QString& value, const QString& key);
    // Removes the secret from the fallback file and the keyring. False when either
    // still holds it: the file could not be rewritten, or the keyring could not be
    // reached (the removal is then retried once it can, and get() answers nothing).
    static bool remove(const QString& key);

    // The mode switch of the information dictionary: "QuillmereSecureStoreMode", or
    // "ScrivletSecureStoreMode" when that is missing or not a text. Exactly
    // "user-defaults-only" turns the keyring off; anything else leaves it on.
    static bool useKeychain(const QJsonObject& dictionary);

    // "org.quillmere.Quillmere.securestore"
    static QString serviceName();
    // Whether the Secret Service answers and its default collection is unlocked.
    static bool keyringOpen();
    // $XDG_DATA_HOME/quillmere/securestore-fallback.json (~/.local/share when unset).
    static QString fallbackFilePath();
    // The fallback file's entry for a key: "quillmere.securestore.fallback." + key.
    static QString fallbackEntryKey(const QString& key);
    // The fallback file's entry that lists the keys whose keyring items are still to be
    // removed.
    static QString pendingRemovalsEntryKey();

    // Tests only: forces the keyring on (true) or off (false) in place of the
    // information dictionary; nothing restores the dictionary's say.
    static void setModeOverrideForTesting(std::optional<bool> useKeychain);

private:
    // The mode for one operation: the test override, else the information dictionary.
    static bool useKeychain();
    // The fallback file; callers hold the store's lock. `keyringItemPending` marks the
    // key's keyring item as still to be removed (true), clears that mark (false) or
    // leaves it as it is (nothing: the keyring is off and out of the question).
    static std::optional<QString> readFallback(const QString& key);
    static bool writeFallback(const QString& value, const QString& key,
                              std::optional<bool> keyringItemPending = std::nullopt);
    static bool removeFallback(const QString& key, std::optional<bool> keyringItemPending = std::nullopt);
    // Removes the keyring items that earlier operations could not, when the keyring is
    // open; gives the keys still waiting.
    static QStringList retryPendingRemovals();
};
