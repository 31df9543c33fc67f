#include "keyvaluestore.h"

#include "foundationlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include "boundedfilereader.h"
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {
// QSettings treats "/" and "\" in keys as group separators; our keys hold paths, so
// those characters (and the escape character itself) are escaped.
QString storageKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString userKey(const QString& stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'%' && i + 2 < stored.size()) {
            const QStringView code = QStringView(stored).mid(i + 1, 2);
            if (code == u"25") {
                out += u'%';
                i += 2;
                continue;
            }
            if (code == u"2F") {
                out += u'/';
                i += 2;
                continue;
            }
            if (code == u"5C") {
                out += u'\\';
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

// Whether the store may open the file at path: it is a regular file, or there is none
// yet. Anything else (a FIFO, a device, a socket, a folder) could block a read for ever
// or be no place for settings at all.
bool opensAsFile(const QString& path, QString* why)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode)) {
        // A settings file past the limit is not read (QSettings would read it whole),
        // nor written over: the program starts with the defaults and leaves it be. A
        // file that says it is empty may be one that never ends (/proc), so it is read
        // once up to the limit to tell.
        bool tooLarge = qint64(st.st_size) > KeyValueStore::fileLimit;
        if (st.st_size == 0) {
            const auto probe = BoundedFileReader::read(path, KeyValueStore::fileLimit);
            tooLarge = !probe && probe.error().code == EFBIG;
        }
        if (!tooLarge)
            return true;
        if (why)
            *why = QStringLiteral("larger than ") + BoundedFileReader::limitText(KeyValueStore::fileLimit);
        return false;
    }
    if (why) {
        *why = S_ISFIFO(st.st_mode) ? QStringLiteral("a FIFO")
            : S_ISDIR(st.st_mode)   ? QStringLiteral("a folder")
            : S_ISSOCK(st.st_mode)  ? QStringLiteral("a socket")
                                    : QStringLiteral("a device or other special file");
    }
    return false;
}

} // namespace

KeyValueStore& KeyValueStore::shared()
{
    static KeyValueStore store(defaultFilePath());
    return store;
}

QString KeyValueStore::defaultFilePath()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quillmere/defaults.conf");
}

KeyValueStore::KeyValueStore(const QString& filePath)
    : m_filePath(filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        qCWarning(lcFoundation) << "Could not create the settings folder" << folder;
    QString why;
    if (opensAsFile(filePath, &why)) {
        openSettings();
    } else {
        qCWarning(lcFoundation).noquote()
            << "The settings file" << filePath << "is" << why << "and is not read; starting with the defaults";
    }
}

void KeyValueStore::openSettings()
{
    m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    // The store syncs every write itself, after looking at the file. QSettings would
    // also sync on its own from the event loop, reading the file again when it changed
    // on disk, unguarded: without a thread it receives no such event.
    m_settings->moveToThread(nullptr);
}

KeyValueStore::~KeyValueStore() = default;

QString KeyValueStore::filePath() const
{
    return m_filePath;
}

QVariant KeyValueStore::rawValue(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return m_memory.value(storageKey(key));
    return m_settings->value(storageKey(key));
}

bool KeyValueStore::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings)
        return m_memory.contains(storageKey(key));
    return m_settings->contains(storageKey(key));
}

QStringList KeyValueStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const QString& k : m_settings ? m_settings->allKeys() : m_memory.keys())
        out.append(userKey(k));
    return out;
}

std::optional<QByteArray> KeyValueStore::data(const QString& key) const
{
    const QVariant v = rawValue(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

std::optional<QString> KeyValueStore::string(const QString& key) const
{
    const QVariant v = rawValue(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<double> KeyValueStore::number(const QString& key) const
{
    const QVariant v = rawValue(key);
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::QString)
        d = QLocale::c().toDouble(v.toString(), &ok);
    else if (v.canConvert<double>())
        d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<bool> KeyValueStore::boolean(const QString& key) const
{
    const QVariant v = rawValue(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<QStringList> KeyValueStore::stringList(const QString& key) const
{
    const QVariant v = rawValue(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString) // a one-element list reads back as a string
        return QStringList{v.toString()};
    return std::nullopt;
}

bool KeyValueStore::write(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    QString why;
    if (!opensAsFile(m_filePath, &why)) {
        // Kept in memory, and written with the next write that finds a file again.
        if (m_settings) {
            for (const QString& k : m_settings->allKeys())
                m_memory.insert(k, m_settings->value(k));
            m_settings.reset();
        }
        if (value.isValid())
            m_memory.insert(storageKey(key), value);
        else
            m_memory.remove(storageKey(key));
        m_error = QStringLiteral("not a regular file");
        qCWarning(lcFoundation).noquote() << "Could not write" << m_filePath << "-" << m_error << "(" + why + ")";
        return false;
    }
    if (!m_settings) {
        // Back from memory: what was kept there goes to the file now.
        reopen();
        for (auto it = m_memory.cbegin(); it != m_memory.cend(); ++it)
            m_settings->setValue(it.key(), it.value());
        m_memory.clear();
    }
    // QSettings keeps the first error it met for good: start from the file as it is now,
    // so that this write's own outcome is reported.
    else if (m_settings->status() != QSettings::NoError)
        reopen();
    if (value.isValid())
        m_settings->setValue(storageKey(key), value);
    else
        m_settings->remove(storageKey(key));
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        m_error.clear();
        return true;
    }
    m_error = describeFailure();
    qCWarning(lcFoundation).noquote() << "Could not write" << m_filePath << "-" << m_error;
    return false;
}

void KeyValueStore::reopen()
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    openSettings();
}

QString KeyValueStore::describeFailure() const
{
    const QFileInfo file(m_filePath);
    if (file.exists() && !file.isFile())
        return QStringLiteral("not a regular file");
    if (m_settings->status() == QSettings::FormatError)
        return QStringLiteral("the file's contents could not be read");
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist and could not be created");
    if (!folder.isWritable())
        return QStringLiteral("its folder is not writable");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file is not writable");
    return QStringLiteral("the file could not be written");
}

QString KeyValueStore::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

bool KeyValueStore::setData(const QString& key, const QByteArray& value)
{
    return write(key, value);
}
bool KeyValueStore::setString(const QString& key, const QString& value)
{
    return write(key, value);
}
bool KeyValueStore::setNumber(const QString& key, double value)
{
    return write(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}
bool KeyValueStore::setBoolean(const QString& key, bool value)
{
    return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}
bool KeyValueStore::setStringList(const QString& key, const QStringList& value)
{
    return write(key, value);
}
bool KeyValueStore::remove(const QString& key)
{
    return write(key, QVariant());
}

void KeyValueStore::reload()
{
    QMutexLocker lock(&m_mutex);
    if (m_settings && opensAsFile(m_filePath, nullptr))
        m_settings->sync();
}
