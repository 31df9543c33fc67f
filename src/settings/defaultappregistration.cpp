#include "defaultappregistration.h"

#include "foundation/keyvaluestore.h"
#include "mimeassociations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "foundation/expected.h"
#include <cstdio>

namespace DefaultAppRegistration {

using namespace MimeAssociations;

namespace {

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

// --- Our desktop file ----------------------------------------------------------------

QString programPath()
{
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::applicationFilePath();
}

QByteArray desktopFileText(const QString& program)
{
    // Files opened from the file manager arrive as arguments (%F); the action is the
    // desktop's "new Markdown file" entry.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillmere\n"
                          "Exec=%1\n"
                          "Icon=quillmere\n"
                          "Terminal=false\n"
                          "StartupNotify=true\n"
                          "Categories=Office;TextEditor;Utility;\n"
                          "MimeType=text/markdown;text/plain;application/json;\n"
                          "Actions=new-markdown-file;\n"
                          "\n"
                          "[Desktop Action new-markdown-file]\n"
                          "Name=New Quillmere File…\n"
                          "Exec=%2 --new-markdown-file\n")
        .arg(desktopExecValue(program), desktopExecProgram(program))
        .toUtf8();
}

// Whether an Exec line's program is this program: the same path, or one that leads to
// the same file (a link, or a bare name found on $PATH).
bool startsProgram(const QString& execProgram, const QString& program)
{
    if (execProgram == program)
        return true;
    const QString found = QDir::isAbsolutePath(execProgram) ? execProgram : QStandardPaths::findExecutable(execProgram);
    const QString canonical = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(program).canonicalFilePath();
}

// Writes our desktop file when it is missing, and again when it starts another program
// than this one (the program was moved or updated in another place). A file that
// starts this program stays as the user may have edited it; a symbolic link or a
// folder in its place is left alone.
std::expected<void, QString> installDesktopFile(const QString& program, bool onlyWhenPresent)
{
    const QString path = desktopFilePath();
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return {};
    if (info.exists()) {
        const std::optional<QByteArray> bytes = readRegularFile(path);
        if (!bytes)
            return std::unexpected(path + QStringLiteral(": could not be read"));
        const std::optional<QString> exec = desktopEntryValue(*bytes, "Exec");
        const std::optional<QString> execProgram = exec ? programOfExecValue(*exec) : std::nullopt;
        if (execProgram && startsProgram(*execProgram, program))
            return {};
    } else if (onlyWhenPresent) {
        return {};
    }
    return writeFileAtomically(path, desktopFileText(program));
}

} // namespace

std::optional<QString> contentType(const QString& ext)
{
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("dummy.") + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

std::optional<QString> currentHandler(const QString& ext)
{
    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return std::nullopt;
    if (std::optional<Handler> handler = effectiveHandler(*mime))
        return handler->id;
    return std::nullopt;
}

bool isRegistered(const QString& ext)
{
    return currentHandler(ext) == ourId();
}

bool registerFor(const QString& ext)
{
    const QString program = programPath();
    if (program.isEmpty())
        return false;
    const std::optional<QString> mime = contentType(ext);
    if (!mime) {
        say(QStringLiteral("Could not determine UTType for .") + ext);
        return false;
    }
    const QString failure = QStringLiteral("Failed to set default app for .") + ext + QStringLiteral(": ");

    // Remember who handled the type, unless it is already us: remembering ourselves
    // would leave nothing to hand the type back to.
    const std::optional<QString> current = currentHandler(ext);
    if (current && *current != ourId()) {
        if (!KeyValueStore::shared().setString(previousKey(ext), *current)) {
            say(failure + QStringLiteral("could not remember the previous default application"));
            return false;
        }
    }

    if (const auto installed = installDesktopFile(program, false); !installed) {
        say(failure + installed.error());
        return false;
    }
    if (const auto made = makeDefault(*mime, ourId()); !made) {
        say(failure + made.error());
        return false;
    }
    say(QStringLiteral("Successfully registered Quillmere as default app for .") + ext);
    return true;
}

bool unregister(const QString& ext)
{
    KeyValueStore& store = KeyValueStore::shared();
    const QString key = previousKey(ext);
    std::optional<QString> previous = store.string(key);
    if (previous && *previous == ourId()) {
        // Handing the type "back" to ourselves would keep it: forget that and fall back.
        store.remove(key);
        previous.reset();
    } else if (previous && isValidDesktopId(*previous)) {
        // Forgotten at once, whatever comes of handing the type back.
        store.remove(key);
    } else {
        previous.reset(); // the key stays: its text is no desktop-file id
    }

    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return !isRegistered(ext);
    const QString failure = QStringLiteral("Failed to restore default app for .") + ext + QStringLiteral(": ");
    const auto written = MimeAssociations::restoreUserDefault(*mime, previous);
    if (!written) {
        say(failure + written.error());
        return false;
    }
    if (const auto handed = handOver(*mime, previous); !handed) {
        say(failure + handed.error());
        return false;
    }
    return true;
}

bool setDefaultApp(const QString& desktopId, const QString& ext)
{
    const std::optional<QString> mime = contentType(ext);
    if (!mime)
        return false;
    const QString failure = QStringLiteral("Failed to restore default app for .") + ext + QStringLiteral(": ");
    if (!isValidDesktopId(desktopId)) {
        say(failure + QStringLiteral("not a valid desktop-file id"));
        return false;
    }
    if (const auto made = makeDefault(*mime, desktopId); !made) {
        say(failure + made.error());
        return false;
    }
    return true;
}

bool refreshDesktopFile()
{
    const QString program = programPath();
    if (program.isEmpty())
        return false;
    const auto refreshed = installDesktopFile(program, true);
    if (!refreshed)
        say(QStringLiteral("Failed to update ") + desktopFilePath() + QStringLiteral(": ") + refreshed.error());
    return bool(refreshed);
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
    return desktopExecProgram(programPath) + QStringLiteral(" %F");
}

QString desktopExecProgram(const QString& programPath)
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
    return value;
}

std::optional<QString> programOfExecValue(const QString& value)
{
    // The string value's own escapes come first.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == u's')
            text += u' ';
        else if (next == u'n')
            text += u'\n';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else
            text += next;
    }

    // Then the first argument, quoted or up to the first blank.
    QString program;
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    if (i < text.size() && text.at(i) == u'"') {
        for (++i;; ++i) {
            if (i == text.size())
                return std::nullopt; // no closing quote
            const QChar c = text.at(i);
            if (c == u'"')
                break;
            if (c == u'\\' && i + 1 < text.size())
                program += text.at(++i);
            else
                program += c;
        }
    } else {
        while (i < text.size() && text.at(i) != u' ' && text.at(i) != u'\t')
            program += text.at(i++);
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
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
