#include "renamejournal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <functional>

#include "foundation/keyvaluestore.h"
#include "workspacelog.h"

namespace {

// Reading, changing and writing the record is one step for every thread of this run.
QMutex& journalLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& runningRenames()
{
    static QSet<QString> running;
    return running;
}

QString journalKey(const QString& vaultRoot)
{
    QString path = vaultRoot;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return RenameJournal::keyPrefix + path;
}

QList<RenameJournal::Entry> readEntries(const QString& vaultRoot)
{
    QList<RenameJournal::Entry> entries;
    const std::optional<QByteArray> data = KeyValueStore::shared().data(journalKey(vaultRoot));
    if (!data)
        return entries;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray()) {
        qCWarning(lcWorkspace).noquote() << "The record of renames in progress of" << vaultRoot
                                         << "is not a JSON array - it is left as it is";
        return entries;
    }
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        RenameJournal::Entry entry;
        entry.id = object.value(u"id").toString();
        entry.processId = qint64(object.value(u"process").toDouble());
        entry.folder = object.value(u"kind").toString() == u"folder";
        entry.from = object.value(u"from").toString();
        entry.to = object.value(u"to").toString();
        entry.name = object.value(u"name").toString();
        const QJsonObject notes = object.value(u"notes").toObject();
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            const QJsonArray sums = it.value().toArray();
            entry.notes.insert(it.key(), {sums.at(0).toString(), sums.at(1).toString()});
        }
        if (entry.id.isEmpty() || entry.from.isEmpty() || entry.to.isEmpty())
            continue;
        entries.append(entry);
    }
    return entries;
}

bool writeEntries(const QString& vaultRoot, const QList<RenameJournal::Entry>& entries, QString* failure)
{
    KeyValueStore& store = KeyValueStore::shared();
    const QString key = journalKey(vaultRoot);
    bool written = false;
    if (entries.isEmpty()) {
        written = store.remove(key);
    } else {
        QJsonArray array;
        for (const RenameJournal::Entry& entry : entries) {
            QJsonObject notes;
            for (auto it = entry.notes.cbegin(); it != entry.notes.cend(); ++it)
                notes.insert(it.key(), QJsonArray{it->before, it->after});
            array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                     {QStringLiteral("process"), double(entry.processId)},
                                     {QStringLiteral("kind"), entry.folder ? QStringLiteral("folder") : QStringLiteral("note")},
                                     {QStringLiteral("from"), entry.from},
                                     {QStringLiteral("to"), entry.to},
                                     {QStringLiteral("name"), entry.name},
                                     {QStringLiteral("notes"), notes}});
        }
        written = store.setData(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    if (!written && failure)
        *failure = store.errorString();
    return written;
}

bool change(const QString& vaultRoot, const std::function<void(QList<RenameJournal::Entry>&)>& edit, QString* failure)
{
    QMutexLocker locker(&journalLock());
    QList<RenameJournal::Entry> entries = readEntries(vaultRoot);
    edit(entries);
    return writeEntries(vaultRoot, entries, failure);
}

} // namespace

QList<RenameJournal::Entry> RenameJournal::entries(const QString& vaultRoot)
{
    QMutexLocker locker(&journalLock());
    KeyValueStore::shared().reload();
    return readEntries(vaultRoot);
}

bool RenameJournal::add(const QString& vaultRoot, const Entry& entry, QString* failure)
{
    return change(
        vaultRoot,
        [&](QList<Entry>& entries) {
            const auto same =
                std::find_if(entries.begin(), entries.end(), [&](const Entry& each) { return each.id == entry.id; });
            if (same != entries.end())
                *same = entry;
            else
                entries.append(entry);
        },
        failure);
}

bool RenameJournal::recordNotes(const QString& vaultRoot, const QString& id, const QHash<QString, NoteState>& notes,
                                QString* failure)
{
    return change(
        vaultRoot,
        [&](QList<Entry>& entries) {
            for (Entry& entry : entries) {
                if (entry.id == id)
                    entry.notes.insert(notes);
            }
        },
        failure);
}

bool RenameJournal::remove(const QString& vaultRoot, const QString& id)
{
    QString failure;
    const bool removed = change(
        vaultRoot, [&](QList<Entry>& entries) { entries.removeIf([&](const Entry& entry) { return entry.id == id; }); },
        &failure);
    if (!removed)
        qCWarning(lcWorkspace).noquote() << "The finished rename" << id << "stays in the record of" << vaultRoot
                                         << "for now:" << failure;
    return removed;
}

void RenameJournal::setRunning(const QString& id, bool running)
{
    QMutexLocker locker(&journalLock());
    if (running)
        runningRenames().insert(id);
    else
        runningRenames().remove(id);
}

bool RenameJournal::isRunning(const QString& id)
{
    QMutexLocker locker(&journalLock());
    return runningRenames().contains(id);
}

bool RenameJournal::belongsToAnotherRun(const Entry& entry)
{
    if (entry.processId <= 0 || entry.processId == QCoreApplication::applicationPid())
        return false;
    // A running process of the same program: after a restart of the machine the number
    // may belong to anything else.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry.processId)).symLinkTarget();
    return !program.isEmpty() && program == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}
