// How the desktop stores and resolves default applications: the XDG folders, the
// mimeapps.list files edited line by line, the installed desktop files, and the
// handler a type resolves to.
#include "mimeassociations.h"

#include "defaultappregistration.h"
#include "foundation/boundedfilereader.h"
#include "settingslog.h"

#include <QByteArrayList>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <functional>

namespace MimeAssociations {

using DefaultAppRegistration::applicationId;
using DefaultAppRegistration::isValidDesktopId;

namespace {

const QByteArray defaultsGroup = QByteArrayLiteral("Default Applications");
const QByteArray addedGroup = QByteArrayLiteral("Added Associations");
const QByteArray removedGroup = QByteArrayLiteral("Removed Associations");

QString ourId()
{
    return QString::fromLatin1(applicationId);
}

} // namespace

namespace {

// --- XDG folders -----------------------------------------------------------------

// An XDG base folder from its variable; relative values are ignored as the base
// directory rules require.
QString baseFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + fallbackUnderHome;
}

QStringList folderList(const char* variable, const QStringList& fallback)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    if (value.isEmpty())
        return fallback;
    QStringList out;
    for (const QString& entry : value.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            out.append(entry);
    }
    return out;
}

QString configHome()
{
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString dataHome()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString userMimeAppsPath()
{
    return configHome() + QStringLiteral("/mimeapps.list");
}

} // namespace

QString desktopFilePath()
{
    return dataHome() + QStringLiteral("/applications/") + ourId();
}

namespace {

QStringList dataFolders()
{
    return folderList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

// The folders that hold desktop files, most important first.
QStringList applicationFolders()
{
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataFolders())
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

// One mimeapps.list of the lookup order.
struct MimeAppsList {
    QString path;
    // A "<desktop>-mimeapps.list": it may only name defaults.
    bool desktopSpecific = false;
    // In $XDG_CONFIG_HOME: the user's own file, which the program may edit.
    bool usersOwn = false;
};

// Every mimeapps.list that may name a default, most important first: per folder the
// desktop-specific files (in the order of $XDG_CURRENT_DESKTOP) before the plain one.
QList<MimeAppsList> mimeAppsLookupOrder()
{
    QStringList desktops;
    for (const QString& name : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        desktops.append(name.toLower());

    QStringList folders{configHome()};
    folders += folderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders += applicationFolders();

    QList<MimeAppsList> lists;
    for (const QString& folder : folders) {
        const bool usersOwn = folder == configHome();
        for (const QString& desktop : desktops)
            lists.append({folder + u'/' + desktop + QStringLiteral("-mimeapps.list"), true, usersOwn});
        lists.append({folder + QStringLiteral("/mimeapps.list"), false, usersOwn});
    }
    return lists;
}

} // namespace

// --- Files -------------------------------------------------------------------------

// The bytes of a regular file; none when it is missing, not a regular file or unreadable.
// Most of the places looked at hold no file, which is no failure; one that is there but
// cannot be read is.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    auto read = BoundedFileReader::read(path, BoundedFileReader::smallFileLimit);
    if (!read) {
        qCWarning(lcSettings).noquote() << "Could not read" << path + u':' << read.error().message;
        return std::nullopt;
    }
    return std::move(read->bytes);
}

namespace {

// The user's file for editing: empty when it does not exist yet, an error when it
// exists but cannot be read (it must then not be replaced).
std::expected<QByteArray, QString> readFileForEditing(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    if (!info.isFile())
        return std::unexpected(path + QStringLiteral(": not a regular file"));
    auto read = BoundedFileReader::read(path, BoundedFileReader::smallFileLimit);
    if (!read)
        return std::unexpected(path + QStringLiteral(": ") + read.error().message);
    return std::move(read->bytes);
}

} // namespace

std::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(folder + QStringLiteral(": could not create the folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return std::unexpected(path + QStringLiteral(": ") + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(path + QStringLiteral(": ") + error);
    }
    if (!file.commit())
        return std::unexpected(path + QStringLiteral(": ") + file.errorString());
    return {};
}

namespace {

// --- mimeapps.list lines -----------------------------------------------------------

// A mimeapps.list as its lines, so that an edit touches only the lines it means to and
// every other byte (comments, blank lines, other groups, spacing) stays as it was.
class MimeAppsFile {
public:
    explicit MimeAppsFile(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        m_lines = bytes.split('\n');
        m_finalNewline = bytes.endsWith('\n');
        if (m_finalNewline)
            m_lines.removeLast();
        if (!m_lines.isEmpty() && m_lines.first().endsWith('\r'))
            m_lineEnd = QByteArrayLiteral("\r");
    }

    QByteArray bytes() const
    {
        QByteArray out = m_lines.join('\n');
        if (m_finalNewline && !m_lines.isEmpty())
            out += '\n';
        return out;
    }

    // The desktop-file ids the file lists for the type in the group, in order (every
    // entry of every group of that name).
    QStringList idsFor(const QByteArray& group, const QByteArray& mime) const
    {
        QStringList out;
        for (const qsizetype index : entriesFor(group, mime)) {
            for (const QByteArray& id : idsOf(m_lines.at(index)))
                out.append(QString::fromUtf8(id));
        }
        return out;
    }

    // Makes "<mime>=<ids>;" the type's only default entry: the first entry for the type
    // becomes that line, further ones go; without an entry it is added at the end of
    // the first [Default Applications] group, or in a new group at the end.
    void setDefault(const QByteArray& mime, const QByteArrayList& ids)
    {
        const QByteArray line = mime + '=' + ids.join(';') + ';' + m_lineEnd;
        const QList<qsizetype> entries = entriesFor(defaultsGroup, mime);
        if (!entries.isEmpty()) {
            m_lines[entries.first()] = line;
            for (qsizetype i = entries.size() - 1; i > 0; --i)
                m_lines.removeAt(entries.at(i));
            return;
        }
        insertEntry(defaultsGroup, line);
    }

    // Adds the id to the type's entry in the group (the first one), or adds an entry.
    void addTo(const QByteArray& group, const QByteArray& mime, const QByteArray& id)
    {
        const QList<qsizetype> entries = entriesFor(group, mime);
        if (entries.isEmpty()) {
            insertEntry(group, mime + '=' + id + ';' + m_lineEnd);
            return;
        }
        QByteArrayList ids = idsOf(m_lines.at(entries.first()));
        if (ids.contains(id))
            return;
        ids.append(id);
        m_lines[entries.first()] = mime + '=' + ids.join(';') + ';' + m_lineEnd;
    }

    // Takes the id out of the type's entries in the group; an entry left without ids goes.
    void removeFrom(const QByteArray& group, const QByteArray& mime, const QByteArray& id)
    {
        const QList<qsizetype> entries = entriesFor(group, mime);
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const qsizetype index = entries.at(i);
            QByteArrayList ids = idsOf(m_lines.at(index));
            if (!ids.contains(id))
                continue;
            ids.removeAll(id);
            if (ids.isEmpty())
                m_lines.removeAt(index);
            else
                m_lines[index] = mime + '=' + ids.join(';') + ';' + m_lineEnd;
        }
    }

private:
    static std::optional<QByteArray> groupOf(const QByteArray& line)
    {
        const QByteArray text = line.trimmed();
        if (text.size() >= 2 && text.startsWith('[') && text.endsWith(']'))
            return text.mid(1, text.size() - 2);
        return std::nullopt;
    }

    static bool isEntry(const QByteArray& line)
    {
        const QByteArray text = line.trimmed();
        return !text.isEmpty() && !text.startsWith('#') && !text.startsWith('[') && text.contains('=');
    }

    static QByteArray keyOf(const QByteArray& line) { return line.left(line.indexOf('=')).trimmed(); }

    static QByteArrayList idsOf(const QByteArray& line)
    {
        QByteArrayList ids;
        for (const QByteArray& part : line.mid(line.indexOf('=') + 1).split(';')) {
            const QByteArray id = part.trimmed();
            if (!id.isEmpty())
                ids.append(id);
        }
        return ids;
    }

    // The indices of the type's entries in every group of that name.
    QList<qsizetype> entriesFor(const QByteArray& wanted, const QByteArray& mime) const
    {
        QList<qsizetype> out;
        bool inGroup = false;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray& line = m_lines.at(i);
            if (const std::optional<QByteArray> group = groupOf(line))
                inGroup = *group == wanted;
            else if (inGroup && isEntry(line) && keyOf(line) == mime)
                out.append(i);
        }
        return out;
    }

    // The last entry of the first group of that name (its header when it has none), so
    // that a new entry goes before any comment of the next group.
    std::optional<qsizetype> lastLineOfFirstGroup(const QByteArray& wanted) const
    {
        std::optional<qsizetype> last;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray& line = m_lines.at(i);
            if (const std::optional<QByteArray> group = groupOf(line)) {
                if (last)
                    break;
                if (*group == wanted)
                    last = i;
            } else if (last && isEntry(line)) {
                last = i;
            }
        }
        return last;
    }

    // Adds the line at the end of the first group of that name, or in a new group at
    // the end of the file.
    void insertEntry(const QByteArray& group, const QByteArray& line)
    {
        if (const std::optional<qsizetype> after = lastLineOfFirstGroup(group)) {
            if (*after == m_lines.size() - 1)
                m_finalNewline = true;
            m_lines.insert(*after + 1, line);
            return;
        }
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(m_lineEnd);
        m_lines.append('[' + group + ']' + m_lineEnd);
        m_lines.append(line);
        m_finalNewline = true;
    }

    QByteArrayList m_lines;
    bool m_finalNewline = true;
    QByteArray m_lineEnd;
};

// Reads a mimeapps.list of the user's, applies the edit and writes the file back when
// the edit changed it (creating it when missing).
std::expected<void, QString> editMimeApps(const QString& path, const std::function<void(MimeAppsFile&)>& edit)
{
    const std::expected<QByteArray, QString> before = readFileForEditing(path);
    if (!before)
        return std::unexpected(before.error());
    MimeAppsFile file(*before);
    edit(file);
    const QByteArray after = file.bytes();
    if (after == *before)
        return {};
    return writeFileAtomically(path, after);
}

std::expected<void, QString> editUserMimeApps(const std::function<void(MimeAppsFile&)>& edit)
{
    return editMimeApps(userMimeAppsPath(), edit);
}

} // namespace

// --- Desktop files -------------------------------------------------------------------

// The value of a key in a desktop file's [Desktop Entry] group.
std::optional<QString> desktopEntryValue(const QByteArray& bytes, const QByteArray& key)
{
    bool inEntry = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || line.startsWith('#') || equals <= 0)
            continue;
        if (line.left(equals).trimmed() == key)
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

namespace {

// The desktop file of an id: "a-b.desktop" may also lie at "a/b.desktop" below an
// applications folder.
std::optional<QString> findDesktopFile(const QString& folder, const QString& id)
{
    const QString direct = folder + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString subfolder = folder + u'/' + id.left(dash);
        if (QFileInfo(subfolder).isDir()) {
            if (std::optional<QString> found = findDesktopFile(subfolder, id.mid(dash + 1)))
                return found;
        }
    }
    return std::nullopt;
}

// The desktop file that the id stands for: the first found in the applications folders.
std::optional<QByteArray> desktopFileOf(const QString& id)
{
    if (!isValidDesktopId(id))
        return std::nullopt;
    for (const QString& folder : applicationFolders()) {
        if (const std::optional<QString> path = findDesktopFile(folder, id))
            return readRegularFile(*path);
    }
    return std::nullopt;
}

// Whether a desktop file of that id is installed (and not hidden, which counts as deleted).
bool isInstalled(const QString& id)
{
    const std::optional<QByteArray> bytes = desktopFileOf(id);
    return bytes && desktopEntryValue(*bytes, "Hidden") != QStringLiteral("true");
}

// Every installed desktop file that lists the type, by id, in the order of the
// applications folders and by name within one.
QStringList desktopFilesListing(const QString& mime)
{
    QStringList ids;
    QStringList seen;
    for (const QString& folder : applicationFolders()) {
        QStringList found;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.append(QDir(folder).relativeFilePath(path).replace(u'/', u'-'));
        }
        found.sort();
        for (const QString& id : found) {
            if (seen.contains(id))
                continue;
            seen.append(id);
            const std::optional<QByteArray> bytes = desktopFileOf(id);
            if (!bytes || desktopEntryValue(*bytes, "Hidden") == QStringLiteral("true"))
                continue;
            const QStringList types =
                desktopEntryValue(*bytes, "MimeType").value_or(QString()).split(u';', Qt::SkipEmptyParts);
            if (types.contains(mime))
                ids.append(id);
        }
    }
    return ids;
}

// --- Effective association ----------------------------------------------------------

} // namespace

// The type's default handler as the desktop resolves it: in the lookup order, the
// first id of a [Default Applications] entry that is installed and that no list of
// higher precedence removed through [Removed Associations].
std::optional<Handler> effectiveHandler(const QString& mime)
{
    const QByteArray key = mime.toUtf8();
    QStringList removed;
    for (const MimeAppsList& list : mimeAppsLookupOrder()) {
        const std::optional<QByteArray> bytes = readRegularFile(list.path);
        if (!bytes)
            continue;
        const MimeAppsFile file(*bytes);
        for (const QString& id : file.idsFor(defaultsGroup, key)) {
            if (!removed.contains(id) && isInstalled(id))
                return Handler{id, list.path, list.usersOwn && list.desktopSpecific};
        }
        if (!list.desktopSpecific)
            removed += file.idsFor(removedGroup, key);
    }
    return std::nullopt;
}

namespace {

// The installed applications associated with the type, most preferred first: the
// defaults and added associations of each list (unless a list before it removed them),
// then the desktop files that list the type and that no list removed.
QStringList associatedHandlers(const QString& mime)
{
    const QByteArray key = mime.toUtf8();
    QStringList out;
    QStringList removed;
    for (const MimeAppsList& list : mimeAppsLookupOrder()) {
        const std::optional<QByteArray> bytes = readRegularFile(list.path);
        if (!bytes)
            continue;
        const MimeAppsFile file(*bytes);
        QStringList named = file.idsFor(defaultsGroup, key);
        if (!list.desktopSpecific)
            named += file.idsFor(addedGroup, key);
        for (const QString& id : named) {
            if (!removed.contains(id) && !out.contains(id) && isInstalled(id))
                out.append(id);
        }
        if (!list.desktopSpecific)
            removed += file.idsFor(removedGroup, key);
    }
    for (const QString& id : desktopFilesListing(mime)) {
        if (!removed.contains(id) && !out.contains(id))
            out.append(id);
    }
    return out;
}

QString describe(const std::optional<Handler>& handler)
{
    if (!handler)
        return QStringLiteral("no installed default application is named afterwards");
    return handler->id + QStringLiteral(" stays the default application, named in ") + handler->listPath;
}

} // namespace

// Makes the id the type's default: the entry in the user's mimeapps.list (with any
// removal of the id there taken back), and in the user's desktop-specific lists that
// would otherwise win over it. Gives why when the id is not the default afterwards.
std::expected<void, QString> makeDefault(const QString& mime, const QString& id)
{
    const QByteArray key = mime.toUtf8();
    const auto written = editUserMimeApps([&](MimeAppsFile& file) {
        file.setDefault(key, {id.toUtf8()});
        file.removeFrom(removedGroup, key, id.toUtf8());
    });
    if (!written)
        return written;
    std::optional<Handler> handler = effectiveHandler(mime);
    for (int round = 0; round < 8 && handler && handler->id != id && handler->listIsUsersDesktopSpecific; ++round) {
        const auto edited =
            editMimeApps(handler->listPath, [&](MimeAppsFile& file) { file.setDefault(key, {id.toUtf8()}); });
        if (!edited)
            return edited;
        handler = effectiveHandler(mime);
    }
    if (handler && handler->id == id)
        return {};
    if (!isInstalled(id))
        return std::unexpected(id + QStringLiteral(" is not installed"));
    return std::unexpected(describe(handler));
}

// Makes sure Quillmere is no longer the type's default once our own entry is gone from
// the user's mimeapps.list (or names `previous`): the user's desktop-specific lists
// that name us get `previous` or lose our id; when a system list still names us, the
// user's list names another installed application for the type, or, when there is
// none, removes our association with it.
std::expected<void, QString> handOver(const QString& mime, const std::optional<QString>& previous)
{
    const QByteArray key = mime.toUtf8();
    const QByteArray ours = QByteArray(applicationId);
    bool systemListAnswered = false;
    std::optional<Handler> handler = effectiveHandler(mime);
    for (int round = 0; round < 8 && handler && handler->id == ourId(); ++round) {
        std::expected<void, QString> edited;
        if (handler->listIsUsersDesktopSpecific) {
            edited = editMimeApps(handler->listPath, [&](MimeAppsFile& file) {
                if (previous)
                    file.setDefault(key, {previous->toUtf8()});
                else
                    file.removeFrom(defaultsGroup, key, ours);
            });
        } else if (handler->listPath == userMimeAppsPath() || systemListAnswered) {
            break; // our own entry could not be taken out: nothing more to try
        } else {
            systemListAnswered = true;
            QStringList others = associatedHandlers(mime);
            others.removeAll(ourId());
            edited = editUserMimeApps([&](MimeAppsFile& file) {
                if (!others.isEmpty()) {
                    QByteArrayList ids;
                    if (previous && *previous != others.first())
                        ids.append(previous->toUtf8());
                    ids.append(others.first().toUtf8());
                    file.setDefault(key, ids);
                } else {
                    file.addTo(removedGroup, key, ours);
                }
            });
        }
        if (!edited)
            return edited;
        handler = effectiveHandler(mime);
    }
    if (handler && handler->id == ourId())
        return std::unexpected(QStringLiteral("Quillmere stays the default application, named in ")
                               + handler->listPath);
    return {};
}

std::expected<void, QString> restoreUserDefault(const QString& mime, const std::optional<QString>& previous)
{
    const QByteArray type = mime.toUtf8();
    return editUserMimeApps([&](MimeAppsFile& file) {
        if (previous)
            file.setDefault(type, {previous->toUtf8()});
        else
            file.removeFrom(defaultsGroup, type, QByteArray(DefaultAppRegistration::applicationId));
    });
}

} // namespace MimeAssociations
