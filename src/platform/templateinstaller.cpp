/*
 * Installs a platform template as a Markdown file and lists the files already installed. An
 * install first posts the request, checks the acknowledgement, then fetches the definition through
 * the catalogue, writes its text under a free name and starts a new scan. The acknowledgement
 * carries no text, so the file depends on the second request. Writing and scanning are tied by the
 * "_TMPLT" marker in the file name, by which a scan recognises a template. Scans run in a pool of
 * their own and hand their list back to the installer, which signals only a changed one.
 */
#include "templateinstaller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/futures.h"
#include "foundation/jsonreader.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "platformfutures.h"
#include "platformjson.h"
#include "platformlog.h"
#include "platformpath.h"
#include "settings/l10n.h"
#include "templatecatalog.h"
#include "templatecatalogdecoding.h"
#include "tessaramindservice.h"

namespace {

// The longest file name most Linux file systems take, in bytes.
constexpr qsizetype maxNameBytes = 255;
// Room kept for "_TMPLT", a collision number and ".md".
constexpr qsizetype reservedNameBytes = 24;
// How many numbered names are tried before giving up.
constexpr int maxCollisionNumber = 9999;

// Each FileError met while writing a template is turned into a platform failure here, so it is
// also logged once. The path goes before the message when there is one.
PlatformFailure fileFailure(const FileError& error)
{
    qCWarning(lcPlatform) << "installing a template failed:" << error.path << error.message;
    return PlatformFailure::decoding(error.path.isEmpty() ? error.message
                                                          : error.path + QStringLiteral(": ") + error.message);
}

PlatformFailure undecodableAck()
{
    return PlatformFailure(
        TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.template_install_undecodable"))));
}

// Checks types only and throws the values away, so the true it returns carries no information. The
// members are optional, hence an empty object passes, while a member of the wrong type fails.
JsonResult<bool> decodeAck(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("TemplateInstallAck: expected an object")});
    JsonReader r(value, QStringLiteral("TemplateInstallAck"));
    r.optString(QStringLiteral("installId"));
    // The nested object has a reader of its own, so its error must be handed back for the outer
    // reader to see it.
    r.optRecord<bool>(QStringLiteral("template"), [](const QJsonValue& reference) -> JsonResult<bool> {
        if (!reference.isObject())
            return std::unexpected(JsonError{QStringLiteral("TemplateInstallReference: expected an object")});
        JsonReader t(reference, QStringLiteral("TemplateInstallReference"));
        t.optString(QStringLiteral("id"));
        t.optString(QStringLiteral("slug"));
        t.optString(QStringLiteral("title"));
        t.optInteger(QStringLiteral("version"));
        if (!t.ok())
            return std::unexpected(t.error());
        return true;
    });
    r.optBoolean(QStringLiteral("runtimeEnabled"));
    r.optBoolean(QStringLiteral("installed"));
    if (!r.ok())
        return std::unexpected(r.error());
    return true;
}

// lstat of a path: whether anything has that name, and whether it is a regular file.
struct EntryState {
    bool exists = false;
    bool regularFile = false;
    // Meaningful only together with regularFile; for a symbolic link lstat gives the size of the
    // link itself.
    qint64 size = 0;
};

// Only ENOENT means that the name is free. Any other error is passed on, since a name that cannot
// be examined must not be taken for an unused one. As lstat does not follow links, a dangling link
// counts as existing.
std::expected<EntryState, FileError> entryState(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return EntryState{};
        return std::unexpected(FileError::fromCode(errno, path));
    }
    return EntryState{true, S_ISREG(st.st_mode), qint64(st.st_size)};
}

bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Asks for one byte more than expected, so a longer file compares unequal without being read
    // whole: for 10 bytes wanted and 12 in the file, 11 are read and the comparison fails.
    return file.read(bytes.size() + 1) == bytes;
}

// Writes bytes to a hidden temporary file in folder and moves it to target, which must
// not exist. EEXIST when the name was taken meanwhile.
std::expected<void, FileError> writeNewFileAtomically(const QString& folder, const QString& target,
                                                      const QByteArray& bytes)
{
    // Created in the target's own folder so that the move stays within one file system. The
    // leading dot keeps a scan from listing the file while it is being written.
    QTemporaryFile temporary(folder + QStringLiteral("/.quillmere-install-XXXXXX"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return std::unexpected(FileError::withMessage(EIO, folder, temporary.errorString()));
    // The order matters: flush hands Qt's buffer to the kernel, and fsync can only force out what
    // the kernel already has. The text is thus on disk before the final name appears.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return std::unexpected(FileError::withMessage(EIO, temporary.fileName(), temporary.errorString()));
    // QTemporaryFile creates its file for the owner alone; the installed template is to be
    // readable by group and others as well.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    temporary.close();
    auto moved = SafeFileOps::moveWithoutOverwrite(temporary.fileName(), target);
    // After a successful move the temporary name is no longer this function's to delete. On every
    // failure auto-removal stays on and the destructor clears the file away.
    if (moved)
        temporary.setAutoRemove(false);
    return moved;
}

// Does not follow links, so a link to a regular file gives false, as does a path that cannot be
// examined.
bool isRegularFile(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Stands in for a modification time that cannot be read, so such a file sorts to the end of the
// newest-first list.
Timestamp distantPast()
{
    return Timestamp::fromDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
}

} // namespace

// Both references are kept, not owned: the service and the catalogue must outlive the installer.
TemplateInstaller::TemplateInstaller(TessaramindService& service, TemplateCatalog& catalog, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_catalog(catalog)
{
}

// Created on the first call and owned by the shared service as its QObject parent, which deletes
// it; hence a pointer and not a static object.
TemplateInstaller& TemplateInstaller::shared()
{
    static TemplateInstaller* installer =
        new TemplateInstaller(TessaramindService::shared(), TemplateCatalog::shared(), &TessaramindService::shared());
    return *installer;
}

// Accepts an acknowledgement inside "data" or as the body itself. Success returns no value,
// because installTemplate takes the text and title from the definition.
PlatformResult<void> TemplateInstaller::decodeTemplateInstallAck(const QByteArray& body)
{
    const auto parsed = PlatformJson::parseConverted(body);
    if (!parsed)
        return std::unexpected(undecodableAck());
    if (parsed->isObject()) {
        const QJsonValue data = parsed->toObject().value(QStringLiteral("data"));
        if (!data.isNull() && !data.isUndefined() && decodeAck(data))
            return {};
    }
    if (decodeAck(*parsed))
        return {};
    return std::unexpected(undecodableAck());
}

// Builds a file name stem from free text: letters, marks, numbers, "-" and "_" stay, everything
// else becomes "_". "Lab Report: Draft 2" gives "Lab_Report__Draft_2", the colon and the space
// after it each leaving one underscore. Slashes and dots are replaced too, so the result is a
// single path component without an extension.
QString TemplateInstaller::sanitizeTemplateFileName(const QString& name)
{
    QString sanitized;
    sanitized.reserve(name.size());
    // Goes by code point, not by UTF-16 unit, so a letter outside the basic plane is classified as
    // a whole and not as two surrogates.
    for (const uint scalar : name.toUcs4()) {
        const char32_t c = scalar;
        const auto category = QChar::category(c);
        // The two ranges rely on the order of QChar::Category, where marks are followed by numbers
        // and the letter categories are contiguous.
        const bool kept = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || c == U'-' || c == U'_'
            || c == U' ';
        if (kept)
            sanitized += QString::fromUcs4(&c, 1);
        else
            sanitized += QLatin1Char('_');
    }
    // Must come before spaces turn into underscores: " Plan " becomes "Plan", where the other
    // order would give "_Plan_".
    sanitized = sanitized.trimmed();
    sanitized.replace(QLatin1Char(' '), QLatin1Char('_'));
    // One path component within the file system's limit, cut between characters.
    while (sanitized.toUtf8().size() > maxNameBytes - reservedNameBytes) {
        // The stem may take 255 - 24 = 231 bytes of UTF-8. The longest addition, "_TMPLT", "_9999"
        // and ".md", needs 6 + 5 + 3 = 14, so it fits in the reserve. Removing the low half of a
        // surrogate pair leaves the high half at the end, which has to go as well.
        sanitized.chop(1);
        if (!sanitized.isEmpty() && sanitized.back().isHighSurrogate())
            sanitized.chop(1);
    }
    // Reached for a name that is empty or only spaces; a name of punctuation has become
    // underscores and is kept.
    if (sanitized.isEmpty())
        return QStringLiteral("template");
    return sanitized;
}

QString TemplateInstaller::installedFileName(const QString& stem)
{
    // The marker is not added twice, whatever its case: "plan" gives "plan_TMPLT.md" and
    // "plan_tmplt" gives "plan_tmplt.md". The scan ignores case as well and finds both.
    if (stem.toUpper().endsWith(QLatin1String("_TMPLT")))
        return stem + QStringLiteral(".md");
    return stem + QStringLiteral("_TMPLT.md");
}

// Uses no installer state, so the reply handler can call it even when the installer is gone.
// Returns the path actually written, which may carry a number.
PlatformResult<QString> TemplateInstaller::writeInstalledTemplate(const TemplateInstallPayload& payload,
                                                                  const QString& templateID, const QString& storageRoot)
{
    const QString folder = QDir::cleanPath(QDir(storageRoot).absolutePath());
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made)
        return std::unexpected(fileFailure(FileError::fromCode(made.value(), folder)));

    // The file name wins over the title, and the template id is the last resort.
    const QString baseName = payload.fileName ? *payload.fileName : payload.title.value_or(templateID);
    const QString fileName = installedFileName(sanitizeTemplateFileName(baseName));

    const std::optional<QString> content = payload.content ? payload.content : payload.previewMarkdown;
    // Text of nothing but white space is refused, but the text written below is the original, with
    // its leading and trailing white space.
    if (!TemplateCatalogDecoding::nilIfEmpty(content))
        return std::unexpected(PlatformFailure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.template_content_empty")))));
    const QByteArray bytes = content->toUtf8();

    const QString stem = fileName.chopped(3); // without ".md"
    // The first try has no number, the next ones start at 2: "Lab_TMPLT.md", "Lab_TMPLT_2.md", up
    // to "Lab_TMPLT_9999.md".
    for (int number = 1; number <= maxCollisionNumber; ++number) {
        const QString candidate = number == 1 ? fileName : stem + QStringLiteral("_%1.md").arg(number);
        if (!SafePath::isValidName(candidate))
            return std::unexpected(fileFailure(FileError::fromCode(EINVAL, folder + QLatin1Char('/') + candidate)));
        const QString target = folder + QLatin1Char('/') + candidate;
        const auto state = entryState(target);
        if (!state)
            return std::unexpected(fileFailure(state.error()));
        // Size is compared before content, so a file of another length is passed over without
        // being opened.
        if (state->exists) {
            // The same text again (the same template installed anew) replaces its file;
            // anything else keeps its name.
            if (state->regularFile && state->size == bytes.size() && holdsExactly(target, bytes)) {
                if (auto replaced = SafeFileOps::replaceFile(target, bytes); !replaced)
                    return std::unexpected(fileFailure(replaced.error()));
                // Returning the existing path keeps a repeated install from leaving a numbered
                // copy each time.
                return target;
            }
            // A different text, a folder, a link or a file that cannot be read stays untouched,
            // and the next number is tried.
            continue;
        }
        auto written = writeNewFileAtomically(folder, target, bytes);
        if (written)
            return target;
        // The name can be taken between the lstat and the move. EEXIST then counts as one more
        // collision and the loop goes on; any other error ends the install.
        if (written.error().code != EEXIST)
            return std::unexpected(fileFailure(written.error()));
    }
    // Reached only when all 9999 names are taken.
    return std::unexpected(fileFailure(FileError::fromCode(EEXIST, folder + QLatin1Char('/') + fileName)));
}

// Touches no member, so it can run on a pool thread. A folder that is missing or unreadable gives
// an empty list, not an error.
QList<InstalledTemplateArtifact> TemplateInstaller::scanInstalledTemplates(const QString& storageRoot)
{
    const QDir folder(QDir::cleanPath(QDir(storageRoot).absolutePath()));
    if (!folder.exists() || !folder.isReadable())
        return {};
    // Regular files only: a link in the folder may point anywhere (a system file).
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    QList<InstalledTemplateArtifact> artifacts;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || entry.isSymLink() || !isRegularFile(entry.filePath()))
            continue;
        // The marker may stand anywhere in the name, since a collision number follows it, as in
        // "Lab_TMPLT_2.md".
        if (entry.suffix().toLower() != QLatin1String("md") || !name.toUpper().contains(QLatin1String("_TMPLT")))
            continue;
        InstalledTemplateArtifact artifact;
        // A scanned artifact is identified by its path, whereas the one installTemplate returns
        // carries the platform's template id; the two ids do not compare equal.
        artifact.id = entry.filePath();
        artifact.templateID = entry.completeBaseName();
        // Takes out the marker in upper case only and leaves a collision number: "Lab_TMPLT_2"
        // becomes "Lab_2".
        artifact.title = QString(artifact.templateID).remove(QStringLiteral("_TMPLT"));
        artifact.fileURL = QUrl::fromLocalFile(entry.filePath());
        const QDateTime modified = entry.lastModified().toUTC();
        artifact.installedAt = modified.isValid() ? Timestamp::fromDateTime(modified) : distantPast();
        artifacts.append(artifact);
    }
    // Newest first. The listing is unsorted, and files with equal times keep the order in which it
    // gave them.
    std::stable_sort(artifacts.begin(), artifacts.end(),
                     [](const InstalledTemplateArtifact& a, const InstalledTemplateArtifact& b) {
                         return a.installedAt > b.installedAt;
                     });
    return artifacts;
}

// Returns at once; the list changes later, when the scan's result has come back to the installer's
// thread.
void TemplateInstaller::refreshInstalledTemplates(const QString& storageRoot)
{
    const QString folder = QDir::cleanPath(QDir(storageRoot).absolutePath());
    // Scans run at low priority, each on its own; they are never cancelled.
    static QThreadPool* const scanPool = [] {
        auto* pool = new QThreadPool;
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    // The watcher is a child: an installer that is gone receives nothing.
    auto* watcher = new QFutureWatcher<QList<InstalledTemplateArtifact>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QList<InstalledTemplateArtifact> artifacts = watcher->result();
        watcher->deleteLater();
        // An unchanged list is dropped without a signal, so repeated refreshes cause no needless
        // updates.
        if (m_installedTemplates == artifacts)
            return;
        // Stored before the signal, so that receivers already find the new list.
        m_installedTemplates = artifacts;
        emit installedTemplatesChanged();
    });
    // Set after the connection above, so the finished signal cannot be missed. The task holds its
    // own copy of the folder and no pointer to the installer.
    watcher->setFuture(QtConcurrent::run(scanPool, [folder] { return scanInstalledTemplates(folder); }));
}

// Every outcome, including a bad id or a request that cannot be built, arrives through the
// returned future. The handlers share one promise, and each of their paths must fulfil it exactly
// once, or the caller would wait forever or get two results.
QFuture<PlatformResult<InstalledTemplateArtifact>> TemplateInstaller::installTemplate(const QString& templateID,
                                                                                      const QString& storageRoot)
{
    using Result = PlatformResult<InstalledTemplateArtifact>;
    const auto segment = PlatformPath::segment(templateID);
    if (!segment)
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure(TemplateCatalog::invalidEndpoint())));
    auto request =
        m_service.makeQuillmereRequest(QStringLiteral("/templates/") + *segment + QStringLiteral("/install"), "POST");
    if (!request)
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    request->body = QByteArrayLiteral("{\"source\":\"catalog\"}");
    // Taken before sending, so installedAt in the result is the moment of the call and not that of
    // the write.
    const Timestamp calledAt = Timestamp::now();

    auto promise = PlatformFutures::started<Result>();
    // The reply can arrive after the installer is destroyed; the guarded pointer lets the handlers
    // notice this.
    QPointer<TemplateInstaller> self(this);
    m_service.sendWithRetry(
        *request, 1, [self, promise, templateID, storageRoot, calledAt](PlatformResult<PlatformResponse> reply) {
            const auto fail = [&promise](const PlatformFailure& failure) {
                PlatformFutures::fulfil<Result>(promise, std::unexpected(failure));
            };
            if (!reply)
                return fail(reply.error());
            if (reply->status == 200 || reply->status == 201) {
                if (auto ack = decodeTemplateInstallAck(reply->body); !ack)
                    return fail(ack.error());
            } else if (reply->status == 404) {
                return fail(TessaramindError::documentNotFound());
            } else if (reply->status == 403) {
                return fail(TessaramindError::featureNotAvailable());
            } else {
                return fail(TessaramindError::serverError());
            }
            // The platform has accepted the install by now, but the definition comes through the
            // installer's catalogue reference, so without the installer no file can be written.
            if (!self)
                return fail(TessaramindError::unknown(
                    L10n::f(QStringLiteral("services.tessaramindservice.template_install_cancelled"))));
            Futures::then(
                self->m_catalog.fetchTemplateDefinition(templateID), self.data(),
                [self, promise, templateID, storageRoot, calledAt](PlatformResult<RemoteTemplatePreview> definition) {
                    if (!definition) {
                        PlatformFutures::fulfil<Result>(promise, std::unexpected(definition.error()));
                        return;
                    }
                    TemplateInstallPayload payload;
                    payload.id = definition->templateID;
                    payload.title = definition->title;
                    // The title also names the file. The decoder fills in a missing title, so an
                    // untitled definition is written as "Untitled_Template_TMPLT.md".
                    payload.fileName = definition->title;
                    payload.content = definition->previewMarkdown;
                    payload.previewMarkdown = definition->previewMarkdown;
                    const auto written = writeInstalledTemplate(payload, templateID, storageRoot);
                    if (!written) {
                        PlatformFutures::fulfil<Result>(promise, std::unexpected(written.error()));
                        return;
                    }
                    InstalledTemplateArtifact artifact;
                    artifact.id = templateID;
                    artifact.templateID = templateID;
                    artifact.title = payload.title.value_or(templateID);
                    artifact.fileURL = QUrl::fromLocalFile(*written);
                    artifact.installedAt = calledAt;
                    // Only the list needs the installer; the file is already written, so the
                    // result is delivered either way. The scan reports later, so the future can
                    // finish before the list has changed.
                    if (self)
                        self->refreshInstalledTemplates(storageRoot);
                    PlatformFutures::fulfil<Result>(promise, artifact);
                });
        });
    return promise->future();
}
