#include "defaultappregistration.h"

#include "foundation/keyvaluestore.h"
#include "settingslog.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include <cstdio>
#include "foundation/expected.h"
#include <functional>

namespace DefaultAppRegistration {

namespace {

const QByteArray defaultsGroup = QByteArrayLiteral("Default Applications");

// One line of the registration's report on standard output, where its outcome has
// always been told (also when it succeeded), so it stays there rather than in the log.
void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString previousKey(const QString& ext)
{
    return QString::fromLatin1(previousDefaultAppKeyPrefix) + ext;
}

QString ourId()
{
    return QString::fromLatin1(applicationId);
}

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

QString desktopFilePath()
{
    return dataHome() + QStringLiteral("/applications/") + ourId();
}

// Every mimeapps.list that may name a default, most important first: per folder the
// desktop-specific files (in the order of $XDG_CURRENT_DESKTOP) before the plain one.
QStringList mimeAppsLookupPaths()
{
    QStringList desktops;
    for (const QString& name : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        desktops.append(name.toLower());

    QStringList folders{configHome()};
    folders += folderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders.append(dataHome() + QStringLiteral("/applications"));
    const QStringList dataDirs = folderList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString& dir : dataDirs)
        folders.append(dir + QStringLiteral("/applications"));

    QStringList paths;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            paths.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        paths.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return paths;
}

// --- Files -------------------------------------------------------------------------

// The bytes of a regular file; none when it is missing, not a regular file or unreadable.
// Most of the places looked at hold no file, which is no failure; one that is there but
// cannot be read is.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings).noquote() << "Could not read" << path + u':' << file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// The user's file for editing: empty when it does not exist yet, an error when it
// exists but cannot be read (it must then not be replaced).
std::expected<QByteArray, QString> readFileForEditing(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    if (!info.isFile())
        return std::unexpected(path + QStringLiteral(": not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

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

    // The first desktop-file id the file names as default for the type.
    std::optional<QString> defaultFor(const QByteArray& mime) const
    {
        for (const qsizetype index : entriesFor(mime)) {
            const QByteArrayList ids = idsOf(m_lines.at(index));
            if (!ids.isEmpty())
                return QString::fromUtf8(ids.first());
        }
        return std::nullopt;
    }

    // Makes "<mime>=<id>;" the type's only default entry: the first entry for the type
    // becomes that line, further ones go; without an entry it is added at the end of
    // the first [Default Applications] group, or in a new group at the end.
    void setDefault(const QByteArray& mime, const QByteArray& id)
    {
        const QByteArray line = mime + '=' + id + ';' + m_lineEnd;
        const QList<qsizetype> entries = entriesFor(mime);
        if (!entries.isEmpty()) {
            m_lines[entries.first()] = line;
            for (qsizetype i = entries.size() - 1; i > 0; --i)
                m_lines.removeAt(entries.at(i));
            return;
        }
        if (const std::optional<qsizetype> after = lastLineOfFirstDefaultsGroup()) {
            if (*after == m_lines.size() - 1)
                m_finalNewline = true;
            m_lines.insert(*after + 1, line);
            return;
        }
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(m_lineEnd);
        m_lines.append('[' + defaultsGroup + ']' + m_lineEnd);
        m_lines.append(line);
        m_finalNewline = true;
    }

    // Takes the id out of the type's default entries; an entry left without ids goes.
    void removeFromDefault(const QByteArray& mime, const QByteArray& id)
    {
        const QList<qsizetype> entries = entriesFor(mime);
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

    static QByteArray keyOf(const QByteArray& line)
    {
        return line.left(line.indexOf('=')).trimmed();
    }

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

    // The indices of the type's entries in every [Default Applications] group.
    QList<qsizetype> entriesFor(const QByteArray& mime) const
    {
        QList<qsizetype> out;
        bool inDefaults = false;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray& line = m_lines.at(i);
            if (const std::optional<QByteArray> group = groupOf(line))
                inDefaults = *group == defaultsGroup;
            else if (inDefaults && isEntry(line) && keyOf(line) == mime)
                out.append(i);
        }
        return out;
    }

    // The last entry of the first [Default Applications] group (its header when it
    // has none), so that a new entry goes before any comment of the next group.
    std::optional<qsizetype> lastLineOfFirstDefaultsGroup() const
    {
        std::optional<qsizetype> last;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray& line = m_lines.at(i);
            if (const std::optional<QByteArray> group = groupOf(line)) {
                if (last)
                    break;
                if (*group == defaultsGroup)
                    last = i;
            } else if (last && isEntry(line)) {
                last = i;
            }
        }
        return last;
    }

    QByteArrayList m_lines;
    bool m_finalNewline = true;
    QByteArray m_lineEnd;
};

// Reads the user's mimeapps.list, applies the edit and writes the file back when the
// edit changed it (creating it when missing).
std::expected<void, QString> editUserMimeApps(const std::function<void(MimeAppsFile&)>& edit)
{
    const QString path = userMimeAppsPath();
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

// --- Our desktop file ----------------------------------------------------------------

QString programPath()
{
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::applicationFilePath();
}

std::expected<void, QString> installDesktopFileIfMissing(const QString& program)
{
    const QString path = desktopFilePath();
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return {};
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quillmere\n"
                                        "Exec=%1\n"
                                        "Icon=quillmere\n"
                                        "Terminal=false\n"
                                        "StartupNotify=true\n"
                                        "Categories=Office;TextEditor;Utility;\n"
                                        "MimeType=text/markdown;text/plain;\n")
                             .arg(desktopExecValue(program));
    return writeFileAtomically(path, text.toUtf8());
}

// Removes our id from the type's default entries in the user's file, so that the next
// file in the lookup order (the desktop's own default) applies again.
void removeOurAssociation(const QString& ext)
{
    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return;
    const auto result = editUserMimeApps([&](MimeAppsFile& file) {
        file.removeFromDefault(mime->toUtf8(), QByteArray(applicationId));
    });
    if (!result)
        say(QStringLiteral("Failed to restore default app for .") + ext + QStringLiteral(": ") + result.error());
}

} // namespace

std::optional<QString> contentType(const QString& ext)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("dummy.") + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

std::optional<QString> currentHandler(const QString& ext)
{
    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return std::nullopt;
    const QByteArray key = mime->toUtf8();
    for (const QString& path : mimeAppsLookupPaths()) {
        const std::optional<QByteArray> bytes = readRegularFile(path);
        if (!bytes)
            continue;
        if (std::optional<QString> id = MimeAppsFile(*bytes).defaultFor(key))
            return id;
    }
    return std::nullopt;
}

bool isRegistered(const QString& ext)
{
    return currentHandler(ext) == ourId();
}

void registerFor(const QString& ext)
{
    const QString program = programPath();
    if (program.isEmpty())
        return;
    const std::optional<QString> mime = contentType(ext);
    if (!mime) {
        say(QStringLiteral("Could not determine UTType for .") + ext);
        return;
    }
    const QString failure = QStringLiteral("Failed to set default app for .") + ext + QStringLiteral(": ");

    // Remember who handled the type, unless it is already us: remembering ourselves
    // would leave nothing to hand the type back to.
    const std::optional<QString> current = currentHandler(ext);
    if (current && *current != ourId()) {
        if (!KeyValueStore::shared().setString(previousKey(ext), *current)) {
            say(failure + QStringLiteral("could not remember the previous default application"));
            return;
        }
    }

    if (const auto installed = installDesktopFileIfMissing(program); !installed) {
        say(failure + installed.error());
        return;
    }
    const auto written = editUserMimeApps([&](MimeAppsFile& file) {
        file.setDefault(mime->toUtf8(), QByteArray(applicationId));
    });
    if (!written) {
        say(failure + written.error());
        return;
    }
    say(QStringLiteral("Successfully registered Quillmere as default app for .") + ext);
}

void unregister(const QString& ext)
{
    KeyValueStore& store = KeyValueStore::shared();
    const QString key = previousKey(ext);
    const std::optional<QString> previous = store.string(key);

    if (previous && *previous == ourId()) {
        // Handing the type "back" to ourselves would keep it: forget that and fall back.
        store.remove(key);
    } else if (previous && isValidDesktopId(*previous)) {
        setDefaultApp(*previous, ext);
        store.remove(key);
        return;
    }
    removeOurAssociation(ext);
}

void setDefaultApp(const QString& desktopId, const QString& ext)
{
    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return;
    const QString failure = QStringLiteral("Failed to restore default app for .") + ext + QStringLiteral(": ");
    if (!isValidDesktopId(desktopId)) {
        say(failure + QStringLiteral("not a valid desktop-file id"));
        return;
    }
    const auto written = editUserMimeApps([&](MimeAppsFile& file) {
        file.setDefault(mime->toUtf8(), desktopId.toUtf8());
    });
    if (!written)
        say(failure + written.error());
}

bool isValidDesktopId(const QString& text)
{
    static const QString suffix = QStringLiteral(".desktop");
    if (text.size() <= suffix.size() || !text.endsWith(suffix))
        return false;
    for (const QChar c : text) {
        if (c == u'/' || c == u';' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString desktopExecValue(const QString& programPath)
{
    // Characters that make an Exec argument need quoting, and those that must be
    // escaped with a backslash inside the quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");

    bool needsQuotes = false;
    for (const QChar c : programPath)
        needsQuotes = needsQuotes || reserved.contains(c);

    QString argument;
    if (needsQuotes) {
        argument += u'"';
        for (const QChar c : programPath) {
            if (escapedInQuotes.contains(c))
                argument += u'\\';
            argument += c;
        }
        argument += u'"';
    } else {
        argument = programPath;
    }

    // The Exec value is a string value, whose own escapes apply before the quoting
    // rules; "%" starts a field code and is doubled.
    QString value;
    for (const QChar c : argument) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value + QStringLiteral(" %F");
}

StartupAction startupAction(bool wish, bool registered)
{
    StartupAction action;
    action.registerAgain = wish && !registered;
    action.turnSettingOn = !wish && registered;
    return action;
}

QPair<bool, bool> currentRegistrations()
{
    return {isRegistered(QStringLiteral("md")), isRegistered(QStringLiteral("txt"))};
}

} // namespace DefaultAppRegistration
