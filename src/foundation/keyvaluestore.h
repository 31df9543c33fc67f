#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

// The user's key-value store ("user defaults"): each value lies under exactly the
// key the rest of the program names ("QuillmereSettings", "QuillmereLanguageOverride",
// ...). Backed by an INI file written atomically; every write is flushed at once and
// its success reported. Safe to use from any thread.
class KeyValueStore {
public:
    // The shared store: $XDG_CONFIG_HOME/quillmere/defaults.conf (~/.config when unset).
    static KeyValueStore& shared();
    static QString defaultFilePath();

    // The largest settings file that is read: 64 MiB, hundreds of times what the
    // settings, recent lists and per-vault sync records of a large vault take. A larger
    // file (or one that never ends) is left unread and unwritten; the store then starts
    // with the defaults and keeps its writes in memory.
    static constexpr qint64 fileLimit = qint64(64) * 1024 * 1024;

    explicit KeyValueStore(const QString& filePath);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    QString filePath() const;

    bool contains(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    QStringList keys() const;

    // Each returns false when the value could not be written to disk; errorString()
    // then says why. The file stays as it was; the value is still read back from
    // memory and goes to disk with the next write that succeeds.
    bool setData(const QString& key, const QByteArray& value);
    bool setString(const QString& key, const QString& value);
    bool setNumber(const QString& key, double value);
    bool setBoolean(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // Re-reads the file (another process may have written it). Only a regular file is
    // ever opened: a store whose path names anything else (a FIFO, a device) starts
    // with no values, says so in the log, and keeps its values in memory; its writes
    // fail with "not a regular file" until a regular file, or none, is there again.
    void reload();

    // Why the last write failed; empty when it succeeded.
    QString errorString() const;

private:
    QVariant rawValue(const QString& key) const;
    bool write(const QString& key, const QVariant& value);
    QString describeFailure() const;
    void reopen();
    void openSettings();

    mutable QMutex m_mutex;
    QString m_filePath;
    std::unique_ptr<QSettings> m_settings; // absent while the values live in memory only
    QHash<QString, QVariant> m_memory; // by storage key
    QString m_error;
};
