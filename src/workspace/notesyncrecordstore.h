#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "documents/vaultnoteref.h"
#include "foundation/timestamp.h"
#include "vault/vaultnotestatus.h"

class KeyValueStore;

// The note-sync record of a window's vault: per note id, the time of the note's last
// successful push to the web mirror, kept in the key-value store under the vault's key.
// Every change of the record is announced with the new record. Main thread only.
class NoteSyncRecordStore : public QObject {
    Q_OBJECT
public:
    using Record = QHash<QString, Timestamp>;

    static inline const QString keyPrefix = QStringLiteral("QuillmereNoteSyncRecord:");
    static inline const QString legacyKeyPrefix = QStringLiteral("ScrivletNoteSyncRecord:");

    // The store must outlive this object.
    explicit NoteSyncRecordStore(KeyValueStore& store, QObject* parent = nullptr);

    const Record& record() const { return m_record; }

    // The key prefix and the vault folder's path without a trailing "/", or none
    // without a vault. A record stored only under the legacy key is copied over first.
    std::optional<QString> key(const std::optional<QString>& vaultPath) const;
    // Reads the vault's record; empty when it is missing or not a JSON object of numbers.
    void load(const std::optional<QString>& vaultPath);
    // Stores the record under the vault's key; nothing without a vault.
    void persist(const std::optional<QString>& vaultPath) const;
    // Stamps each note with the same current time and stores the record.
    void recordSuccess(const QList<VaultNoteRef>& notes, const std::optional<QString>& vaultPath);
    // The note's state relative to its last recorded push: unknown without one;
    // modified when the file changed more than two seconds after it; pushed otherwise,
    // also when the file cannot be examined.
    VaultNoteStatus::SyncState syncState(const VaultNoteRef& note) const;

signals:
    void recordChanged(const NoteSyncRecordStore::Record& record);

private:
    void setRecord(const Record& record);

    KeyValueStore& m_store;
    Record m_record;
};
