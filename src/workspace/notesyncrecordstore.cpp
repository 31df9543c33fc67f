/*
 * Holds the push times in memory and mirrors them as one JSON object per vault in the key-value
 * store. Loading replaces the whole map, a successful push stamps notes and writes the whole map
 * back, and the state query compares a file's modification time with its stamp. The map does not
 * remember its vault: persist writes what is held under whichever path it is given, so load a
 * vault's record before recording pushes for it.
 */
#include "notesyncrecordstore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <sys/stat.h>

#include "foundation/keyvaluestore.h"
#include "foundation/orderedjson.h"
#include "workspacelog.h"

NoteSyncRecordStore::NoteSyncRecordStore(KeyValueStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

std::optional<QString> NoteSyncRecordStore::key(const std::optional<QString>& vaultPath) const
{
    if (!vaultPath)
        return std::nullopt;
    QString path = *vaultPath;
    // "/home/a/Notes//" becomes "/home/a/Notes"; the size check keeps a lone "/" intact.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString key = keyPrefix + path;
    // Copying only while the new key is absent keeps an old legacy record from overwriting a newer
    // one.
    if (!m_store.contains(key)) {
        if (const auto legacy = m_store.data(legacyKeyPrefix + path))
            m_store.setData(key, *legacy); // a failure is logged by the store
    }
    return key;
}

void NoteSyncRecordStore::load(const std::optional<QString>& vaultPath)
{
    Record record;
    if (const auto key = this->key(vaultPath)) {
        if (const auto data = m_store.data(*key)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
            const QJsonObject object = document.object();
            // One value that is not a number discards the entries read before it too.
            for (auto it = object.begin(); document.isObject() && it != object.end(); ++it) {
                if (!it.value().isDouble()) {
                    record.clear();
                    break;
                }
                record.insert(it.key(), Timestamp::fromUnixSeconds(it.value().toDouble()));
            }
            // A stored "{}" is a valid empty record and gives no warning.
            if (record.isEmpty() && !(document.isObject() && object.isEmpty()))
                qCWarning(lcWorkspace).noquote()
                    << "The note-sync record" << *key << "is not a JSON object of numbers"
                    << (error.error != QJsonParseError::NoError ? u'(' + error.errorString() + u')' : QString())
                    << "- it counts as empty";
        }
    }
    // Reached without a vault or data too, so the previous vault's entries do not linger.
    setRecord(record);
}

void NoteSyncRecordStore::persist(const std::optional<QString>& vaultPath) const
{
    const auto key = this->key(vaultPath);
    if (!key)
        return;
    // A QHash has no fixed order; sorting gives the ids a stable one.
    QStringList ids = m_record.keys();
    ids.sort();
    OrderedJson object = OrderedJson::object();
    for (const QString& id : std::as_const(ids))
        object.insert(id, OrderedJson(m_record.value(id).unixSeconds()));
    if (const auto bytes = object.toJson())
        m_store.setData(*key, *bytes); // a failure is logged by the store
    else
        qCWarning(lcWorkspace).noquote() << "Could not encode the note-sync record" << *key;
}

void NoteSyncRecordStore::recordSuccess(const QList<VaultNoteRef>& notes, const std::optional<QString>& vaultPath)
{
    const Timestamp now = Timestamp::now();
    Record record = m_record;
    for (const VaultNoteRef& note : notes)
        record.insert(note.noteId, now);
    // Listeners hear of the change before it is stored.
    setRecord(record);
    persist(vaultPath);
}

VaultNoteStatus::SyncState NoteSyncRecordStore::syncState(const VaultNoteRef& note) const
{
    const auto pushed = m_record.constFind(note.noteId);
    if (pushed == m_record.cend())
        return VaultNoteStatus::SyncState::unknown;
    struct stat st { };
    if (::stat(QFile::encodeName(note.absolutePath).constData(), &st) != 0) {
        // A missing file counts as pushed without a warning.
        if (const int error = errno; error != ENOENT)
            qCWarning(lcWorkspace).noquote()
                << "Could not examine" << note.absolutePath + u':' << qt_error_string(error) << "- counted as pushed";
        return VaultNoteStatus::SyncState::pushed;
    }
    const Timestamp modified = Timestamp::fromUnixSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
    // With a push at 100.0, a file changed at 102.0 is still pushed, one at 102.5 modified.
    return modified > pushed->addingSeconds(2.0) ? VaultNoteStatus::SyncState::modified
                                                 : VaultNoteStatus::SyncState::pushed;
}

void NoteSyncRecordStore::setRecord(const Record& record)
{
    m_record = record;
    emit recordChanged(m_record);
}
