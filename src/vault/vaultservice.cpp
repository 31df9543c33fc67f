/*
 * Performs file operations on a vault's notes and folders, and keeps the list of notes that a
 * background scan found. An operation turns the name or path it is given into a Place, whose
 * parent folder is canonical and lies within the vault, then acts through SafeFileOps or direct
 * system calls, and asks for a rescan once it has succeeded. A rescan takes a new generation
 * number and cancel token, and its result is published only if that generation and the vault's id
 * are still current. The operations take their vault as an argument, so they also work on one that
 * is not active; rescans need openVault() to have succeeded first.
 */
#include "vaultservice.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QStringList>

#include "documents/filename.h"
#include "foundation/safefileops.h"
#include "foundation/safepath.h"
#include "foundation/textrules.h"
#include "foundation/timestamp.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "vaultscanservice.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Numbered names are tried up to this one; a folder holding all of them is full.
constexpr int lastNumberedName = 100000;

std::unexpected<FileError> failure(int code, const QString& path)
{
    return std::unexpected(FileError::fromCode(code, path));
}

// For requests turned down by the checks here, where no system call has failed and errno says
// nothing. The caller picks the code; checks of a cleaned name pass invalidName instead of the
// default reason.
std::unexpected<FileError> refused(int code, const QString& path, const QString& why,
                                   FileError::Reason reason = FileError::Reason::unsafePath)
{
    return std::unexpected(FileError::withMessage(code, path, why, reason));
}

// An empty folder stands for the vault folder in relative paths, so the name comes back alone, and
// "/" is dropped to avoid a double slash: ("", "a") gives "a", ("/", "a") gives "/a", ("/v", "a")
// gives "/v/a".
QString joinedPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return (folder == u"/" ? QString() : folder) + u'/' + name;
}

// The vault folder with every symbolic link resolved; it must be an existing folder.
std::expected<QString, FileError> vaultRoot(const VaultDescriptor& vault)
{
    if (!vault.path.startsWith(u'/'))
        return refused(EINVAL, vault.path, QStringLiteral("The vault folder is not an absolute path"));
    auto root = SafePath::canonical(vault.path);
    if (!root)
        return std::unexpected(root.error());
    // A canonical path alone does not prove that the folder exists, since Place::parent is made
    // the same way and may be missing still. Existence and kind are therefore tested here.
    struct stat st { };
    if (::stat(QFile::encodeName(*root).constData(), &st) != 0)
        return failure(errno, vault.path);
    if (!S_ISDIR(st.st_mode))
        return failure(ENOTDIR, vault.path);
    return root;
}

// An entry of the vault named by a relative path, confined to the vault.
struct Place {
    QString root; // canonical vault folder
    QString parent; // canonical folder that holds the entry (may not exist yet)
    QString parentRelative; // parent below the root, "" for the root itself
    QString name; // the entry's own name
    // Both paths are put together on demand, so createNote() and renameNote() can copy a Place and
    // change only its name for each numbered candidate.
    QString path() const { return joinedPath(parent, name); }
    QString relativePath() const { return joinedPath(parentRelative, name); }
};

// The folder below root at the plain relative path, with links resolved; it must be
// the root itself or lie strictly inside it.
std::expected<QString, FileError> confinedFolder(const QString& root, const QString& plainRelative)
{
    // The root is not strictly inside itself, so without this return the test below would refuse
    // the vault folder.
    if (plainRelative.isEmpty())
        return root;
    const QString written = joinedPath(root, plainRelative);
    auto folder = SafePath::canonical(written);
    if (!folder)
        return std::unexpected(folder.error());
    // The resolved path is tested, not the written one: with root "/v" and "/v/a" a link to
    // "/other", the relative path "a/b" resolves to "/other/b" and is refused.
    if (!SafePath::isStrictlyInside(root, *folder))
        return refused(EPERM, written, QStringLiteral("The path leads outside the vault"));
    return folder;
}

// The folder at the plain relative path (the vault folder when empty) as the place of
// entries still to be named: it must be the vault folder or lie strictly inside it.
std::expected<Place, FileError> confinedFolderPlace(const VaultDescriptor& vault, const QString& plainRelative)
{
    auto root = vaultRoot(vault);
    if (!root)
        return std::unexpected(root.error());
    auto parent = confinedFolder(*root, plainRelative);
    if (!parent)
        return std::unexpected(parent.error());
    Place place;
    place.root = *root;
    place.parent = *parent;
    // Cuts the root and its slash off the resolved parent: root "/v" and parent "/v/a/b" give
    // "a/b" (from index 3), root "/" and parent "/a" give "a" (from index 1). When the request
    // went through a link, this is the path of the folder the link leads to, not the path as
    // requested.
    if (place.parent != place.root)
        place.parentRelative = place.parent.mid(place.root == u"/" ? 1 : place.root.size() + 1);
    return place;
}

// The entry at relativePath: a plain relative path that names something strictly
// inside the vault, found there through its canonical parent folder and, when it is a
// link, leading to a place inside the vault as well.
std::expected<Place, FileError> confinedEntry(const VaultDescriptor& vault, QStringView relativePath)
{
    const auto plain = SafePath::normalise(relativePath);
    if (!plain)
        return std::unexpected(plain.error());
    if (plain->isEmpty())
        return refused(EINVAL, relativePath.toString(), QStringLiteral("The path names the vault itself"));
    // For "a/b/c" the slash is at 3, so the parent is "a/b" and the name "c". Without a slash the
    // index is -1: the parent is the vault folder and mid(0) takes the whole path as the name.
    const qsizetype slash = plain->lastIndexOf(u'/');
    auto place = confinedFolderPlace(vault, slash < 0 ? QString() : plain->left(slash));
    if (!place)
        return std::unexpected(place.error());
    place->name = plain->mid(slash + 1);

    // The resolved target serves only for this test. The Place keeps the entry's own name, so a
    // later rename or delete acts on a link itself; yet a link that leads outside the vault is
    // refused even for those.
    const auto target = SafePath::canonical(place->path());
    if (!target)
        return std::unexpected(target.error());
    if (!SafePath::isStrictlyInside(place->root, *target))
        return refused(EPERM, place->path(), QStringLiteral("The path leads outside the vault"));
    return place;
}

// The note file a reference names, confined like a relative path.
std::expected<Place, FileError> confinedNote(const VaultNoteRef& note, const VaultDescriptor& vault)
{
    const QString& path = note.absolutePath;
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return refused(EINVAL, path, QStringLiteral("The note path is not an absolute path"));
    const QString name = FileName::lastComponent(path);
    if (path.endsWith(u'/') || !SafePath::isValidName(name))
        return refused(EINVAL, path, QStringLiteral("The note path names no file"));
    auto root = vaultRoot(vault);
    if (!root)
        return std::unexpected(root.error());
    // For a file directly below "/", such as "/a.md", the slash is at 0 and the part before it
    // would be empty, so "/" is named outright. Only the folder is resolved; the last component
    // stays as written, because the note may itself be a link.
    const qsizetype slash = path.lastIndexOf(u'/');
    const auto parent = SafePath::canonical(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (!parent)
        return std::unexpected(parent.error());
    QString parentRelative;
    if (*parent != *root) {
        if (!SafePath::isStrictlyInside(*root, *parent))
            return refused(EPERM, path, QStringLiteral("The note lies outside the vault"));
        parentRelative = parent->mid(*root == u"/" ? 1 : root->size() + 1);
    }
    // Goes on as a path relative to the canonical root, so a reference that spells the vault
    // folder through a link still fits, and confinedEntry() also checks where the note leads if it
    // is a link.
    return confinedEntry(vault, joinedPath(parentRelative, name));
}

// Uses lstat, which describes a link itself and not its target. A link to a folder is therefore no
// folder to the callers: deleteNote() removes the link, while renameFolder() and deleteFolder()
// answer ENOTDIR.
std::expected<struct stat, FileError> entryStatus(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return failure(errno, path);
    return st;
}

// The cleaned form of a requested name.
QString cleanedName(const QString& requested, const QString& fallback)
{
    // The order matters: NULs go first so that white space next to them is trimmed too, and the
    // fallback is chosen before the separators are replaced, so it gets the same replacement. "
    // a/b: c " becomes "a-b- c". The result may still be unusable, which is why callers test it
    // with isValidName().
    QString name = requested;
    name.remove(QChar(u'\0'));
    name = TextRules::trimmedWhitespaceAndNewlines(name);
    if (name.isEmpty() || name == u"." || name == u"..")
        name = fallback;
    for (QChar& c : name)
        if (c == u'/' || c == u':' || c == u'\\')
            c = u'-';
    return name;
}

// The name of a note file without ".md": the cleaned name with a final ".md" (exact
// letter case) removed. A name that is nothing but ".md" takes the fallback.
QString noteBaseName(const QString& requested, const QString& fallback)
{
    // Removes one ending only: "Plan.md" gives "Plan" and "Plan.md.md" gives "Plan.md". "Plan.MD"
    // is left alone and later becomes "Plan.MD.md".
    const auto base = [](const QString& name) { return name.endsWith(QStringLiteral(".md")) ? name.chopped(3) : name; };
    QString result = base(cleanedName(requested, fallback));
    if (result.isEmpty())
        result = base(cleanedName(fallback, QString()));
    return result;
}

// The n-th candidate file name for a note: "B.md", then "B 2.md", "B 3.md" and so on.
QString numberedNoteName(const QString& base, int n)
{
    // A number already in the base is not counted on: "Plan 2" is followed by "Plan 2 2.md".
    return n == 1 ? base + QStringLiteral(".md") : base + u' ' + QString::number(n) + QStringLiteral(".md");
}

// Creates every missing folder of the plain relative path below root; each one must
// end up as a folder inside the vault.
std::expected<void, FileError> createFolders(const QString& root, const QString& plainRelative)
{
    // Works from the top down: "a/b" creates and checks "a" before it tries "a/b". A link at "a"
    // that leads out of the vault thus stops the loop before anything is created through it.
    // Folders made before a failure stay.
    QString relative;
    for (const QString& component : plainRelative.split(u'/', Qt::SkipEmptyParts)) {
        relative = joinedPath(relative, component);
        const QString path = joinedPath(root, relative);
        const auto created = SafeFileOps::createFolderExclusively(path);
        // EEXIST is let through because the folder may have been there already or have just been
        // made by another program; the checks below decide whether the entry will do.
        if (!created && created.error().code != EEXIST)
            return std::unexpected(created.error());
        const auto folder = confinedFolder(root, relative);
        if (!folder)
            return std::unexpected(folder.error());
        struct stat st { };
        if (::stat(QFile::encodeName(*folder).constData(), &st) != 0)
            return failure(errno, path);
        // An existing file in the way gives EEXIST. ENOTDIR is left for the case where the entry
        // was created here but is no longer a folder when it is looked at.
        if (!S_ISDIR(st.st_mode))
            return failure(created ? ENOTDIR : EEXIST, path);
    }
    return {};
}

// Closes the directory stream on every way out of its scope, along with the descriptor that
// fdopendir took over. The pointer must not be null, and copying is deleted because a second
// closedir on the same stream would be an error.
class DirCloser {
public:
    explicit DirCloser(DIR* dir)
        : m_dir(dir)
    {
    }
    ~DirCloser() { ::closedir(m_dir); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

private:
    DIR* m_dir;
};

// Removes the entry `name` of the open folder parentFd with everything below it. No
// link is followed: a link is removed as it stands, and every folder is opened through
// its parent's descriptor.
std::expected<void, FileError> removeTree(int parentFd, const QByteArray& name, const QString& path)
{
    int fd = -1;
    do {
        // The open itself tells what the entry is, so nothing can be swapped between a test and
        // its use. O_DIRECTORY and O_NOFOLLOW make it fail for a plain file or a link with ENOTDIR
        // or ELOOP, and only those two codes lead to removal as a single entry.
        fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOTDIR && errno != ELOOP)
            return failure(errno, path);
        if (::unlinkat(parentFd, name.constData(), 0) != 0)
            return failure(errno, path);
        return {};
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // close() may change errno, so the code is kept first. The descriptor is closed by hand
        // only here, since after a successful fdopendir it belongs to the stream.
        const int code = errno;
        ::close(fd);
        return failure(code, path);
    }
    {
        const DirCloser closer(dir);
        // All names are read before any is removed, because what readdir returns is unspecified
        // for entries removed while the folder is being read.
        std::vector<QByteArray> names;
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const char* entryName = entry->d_name;
            // Following "." or ".." would lead back into this folder or up out of the tree. The
            // test is exact, so names such as "..a" or "..." are still removed.
            if (entryName[0] == '.' && (entryName[1] == '\0' || (entryName[1] == '.' && entryName[2] == '\0')))
                continue;
            names.emplace_back(entryName);
        }
        if (errno != 0)
            return failure(errno, path);
        for (const QByteArray& child : names) {
            // The decoded path is only for error messages. Removal uses the raw bytes, so a name
            // that does not decode cleanly is still found.
            const QString childPath = path + u'/' + QFile::decodeName(child);
            // fd stays open until the closer's scope ends, so each child is reached through the
            // folder opened above, even if that folder is renamed meanwhile. The first failure
            // ends the whole removal; what was removed before it is gone.
            if (auto removed = removeTree(fd, child, childPath); !removed)
                return removed;
        }
    }
    // AT_REMOVEDIR removes only an empty folder, so an entry added since the names were read makes
    // this call fail instead of being lost.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
        return failure(errno, path);
    return {};
}

} // namespace

VaultService::VaultService(QObject* parent)
    : QObject(parent)
{
}

VaultService::~VaultService()
{
    // Asks a running scan to stop but does not wait for it. Its watcher is a child of this object,
    // so the result has nowhere left to arrive.
    if (m_refreshToken)
        m_refreshToken->cancel();
}

VaultService& VaultService::shared()
{
    // Never deleted, so the destructor does not run at program exit.
    static VaultService* service = new VaultService;
    return *service;
}

std::expected<VaultDescriptor, VaultError> VaultService::openVault(const QString& folderPath,
                                                                   std::optional<VaultEnumerationMode> preferredMode)
{
    // An embedded NUL would end the C string given to stat early, and a different path would be
    // tested.
    if (folderPath.isEmpty() || folderPath.contains(QChar(u'\0')))
        return std::unexpected(VaultError::notADirectory(folderPath));
    // Makes a relative path absolute but leaves links unresolved; vaultRoot() refuses a vault path
    // that does not start with "/" and resolves the links anew for each operation.
    const QString absolute = QFileInfo(folderPath).absoluteFilePath();
    struct stat st { };
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(VaultError::notADirectory(folderPath));

    // The failing returns all lie above, so a refused folder leaves the active vault, its index
    // and a running refresh as they were.
    VaultDescriptor descriptor = VaultDescriptor::from(absolute, preferredMode);
    descriptor.lastOpenedAt = Timestamp::now();

    // Whatever was found in the previous vault is no index of this one, and a scan of
    // it still under way must not publish.
    ++m_refreshGeneration;
    // Cancelling only saves work. The generation raised above is what shuts out a scan that has
    // already finished and whose handler is still waiting to run.
    if (m_refreshToken)
        m_refreshToken->cancel();
    m_refreshToken.reset();
    m_activeVault = descriptor;
    emit activeVaultChanged();
    if (!m_noteIndex.isEmpty()) {
        m_noteIndex.clear();
        emit noteIndexChanged();
    }
    return descriptor;
}

void VaultService::refreshActiveVault()
{
    if (!m_activeVault)
        return;
    if (m_refreshToken)
        m_refreshToken->cancel();
    // Each refresh remembers its own number: if 5 is still running when 6 starts, the handler of 5
    // finds 6 in the member and drops its result.
    const quint64 generation = ++m_refreshGeneration;
    const QUuid vaultId = m_activeVault->id;
    auto token = CancelToken::create();
    // The token is shared: the scan tests its copy while this one lets a later refresh,
    // openVault() or the destructor cancel it.
    m_refreshToken = token;

    const AppSettings& settings = AppSettings::shared();
    const QStringList& skipList = settings.vaultScanSkipFolders();
    const QSet<QString> skipFolders(skipList.cbegin(), skipList.cend());

    auto* watcher = new QFutureWatcher<VaultScanResult>(this);
    // Connected before setFuture() so that a scan which ends at once is not missed. With this
    // object as context the handler runs on its thread and may touch the members without a lock.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, vaultId] {
        // Comes before the checks so that the watchers of dropped refreshes are freed too;
        // deleteLater() is needed because the watcher is still emitting its signal.
        watcher->deleteLater();
        if (generation != m_refreshGeneration || !m_activeVault || m_activeVault->id != vaultId)
            return;
        const VaultScanResult result = watcher->result();
        // A cancelled walk may have collected only part of the notes, so the previous index is
        // kept.
        if (result.cancelled)
            return;
        m_refreshToken.reset();
        m_noteIndex = result.refs;
        emit noteIndexChanged();
    });
    watcher->setFuture(VaultScanService::shared().scan(*m_activeVault, settings.vaultScanFileCap(), skipFolders, {},
                                                       std::move(token)));
}

void VaultService::refreshIfActive(const VaultDescriptor& vault)
{
    // Only the id is compared. The scan then uses the stored active descriptor, not the one passed
    // in.
    if (m_activeVault && m_activeVault->id == vault.id)
        refreshActiveVault();
}

std::expected<void, FileError> VaultService::createFolder(const QString& name, const VaultDescriptor& vault,
                                                          const std::optional<QString>& parentRelativePath)
{
    const QString cleaned = cleanedName(name, L10n::f(QStringLiteral("workspace.new_folder_name")));
    if (!SafePath::isValidName(cleaned))
        return refused(EINVAL, cleaned, QStringLiteral("The name cannot name a folder"),
                       FileError::Reason::invalidName);
    const auto parent = SafePath::normalise(parentRelativePath.value_or(QString()));
    if (!parent)
        return std::unexpected(parent.error());
    // The new name is confined as well as its parent, because a link of that name may already
    // exist and lead outside the vault.
    const auto place = confinedEntry(vault, joinedPath(*parent, cleaned));
    if (!place)
        return std::unexpected(place.error());
    if (auto created = createFolders(place->root, place->relativePath()); !created)
        return created;
    refreshIfActive(vault);
    return {};
}

std::expected<VaultNoteRef, FileError> VaultService::createNote(const QString& name, const VaultDescriptor& vault,
                                                                const std::optional<QString>& parentRelativePath)
{
    const QString base = noteBaseName(name, L10n::f(QStringLiteral("workspace.untitled_document")));
    if (!SafePath::isValidName(numberedNoteName(base, 1)))
        return refused(EINVAL, base, QStringLiteral("The name cannot name a note"),
                       FileError::Reason::invalidName);
    const auto parent = SafePath::normalise(parentRelativePath.value_or(QString()));
    if (!parent)
        return std::unexpected(parent.error());
    // Only the folder is confined here: each new name is created exclusively, which
    // never follows whatever already has that name.
    const auto folder = confinedFolderPlace(vault, *parent);
    if (!folder)
        return std::unexpected(folder.error());
    if (auto created = createFolders(folder->root, folder->parentRelative); !created)
        return std::unexpected(created.error());

    // Each name is taken by creating the file exclusively, so a file that appears under
    // a name meanwhile is never replaced: the next number is tried instead.
    for (int n = 1; n <= lastNumberedName; ++n) {
        // Starts from the unnamed folder each time. For the base "Plan" and n = 2 the file is
        // "Plan 2.md" and its text is "# Plan 2" with a line feed, so heading and file name agree.
        Place place = *folder;
        place.name = numberedNoteName(base, n);
        const QString heading = QStringLiteral("# ") + place.name.chopped(3) + u'\n';
        const auto created = SafeFileOps::createFileExclusively(place.path(), heading.toUtf8());
        if (!created) {
            // Only a taken name is worth another number; an error such as a missing permission
            // would come back for each of them.
            if (created.error().code == EEXIST)
                continue;
            return std::unexpected(created.error());
        }
        // Built from the file on disk by the scan service's own function. The rescan asked for
        // next runs in the background, so the caller gets this reference before noteIndex() lists
        // the note.
        VaultNoteRef ref = VaultScanService::noteRef(place.path(), place.relativePath());
        refreshIfActive(vault);
        return ref;
    }
    // Reached only when every candidate up to lastNumberedName was taken; the error names the last
    // one tried.
    return failure(EEXIST, joinedPath(folder->parent, numberedNoteName(base, lastNumberedName)));
}

std::expected<VaultNoteRef, FileError> VaultService::renameNote(const VaultNoteRef& note, const VaultDescriptor& vault,
                                                                const QString& newName, const BeforeMove& beforeMove)
{
    const auto source = confinedNote(note, vault);
    if (!source)
        return std::unexpected(source.error());
    const auto status = entryStatus(source->path());
    if (!status)
        return std::unexpected(status.error());
    // The confinement accepts any kind of entry, and a folder moved from here would end up with a
    // ".md" name.
    if (S_ISDIR(status->st_mode))
        return failure(EISDIR, source->path());

    const QString base = noteBaseName(newName, FileName::withoutExtension(source->name));
    if (!SafePath::isValidName(numberedNoteName(base, 1)))
        return refused(EINVAL, base, QStringLiteral("The name cannot name a note"),
                       FileError::Reason::invalidName);
    for (int n = 1; n <= lastNumberedName; ++n) {
        // Only the name changes, so the note stays in its folder. Renaming "Plan.md" to "Plan"
        // first tries "Plan.md", which the note itself holds, and so moves on to "Plan 2.md".
        Place target = *source;
        target.name = numberedNoteName(base, n);
        // May be called several times in one rename. Only the last pair can be the move that took
        // place, and after an error not even that one.
        if (beforeMove)
            beforeMove(source->relativePath(), target.relativePath());
        const auto moved = SafeFileOps::moveWithoutOverwrite(source->path(), target.path());
        if (!moved) {
            // The path is compared too, so that an EEXIST reported about anything but the
            // candidate ends the rename instead of using up numbers.
            if (moved.error().code == EEXIST && moved.error().path == target.path())
                continue;
            return std::unexpected(moved.error());
        }
        VaultNoteRef ref = VaultScanService::noteRef(target.path(), target.relativePath());
        refreshIfActive(vault);
        return ref;
    }
    return failure(EEXIST, joinedPath(source->parent, numberedNoteName(base, lastNumberedName)));
}

std::expected<void, FileError> VaultService::deleteNote(const VaultNoteRef& note, const VaultDescriptor& vault)
{
    const auto place = confinedNote(note, vault);
    if (!place)
        return std::unexpected(place.error());
    const auto status = entryStatus(place->path());
    if (!status)
        return std::unexpected(status.error());
    // Answered here because the code that unlink gives for a folder differs between systems.
    if (S_ISDIR(status->st_mode))
        return failure(EISDIR, place->path());
    if (::unlink(QFile::encodeName(place->path()).constData()) != 0)
        return failure(errno, place->path());
    refreshIfActive(vault);
    return {};
}

std::expected<void, FileError> VaultService::renameFolder(const QString& relativePath, const VaultDescriptor& vault,
                                                          const QString& newName, const BeforeMove& beforeMove)
{
    const auto source = confinedEntry(vault, relativePath);
    if (!source)
        return std::unexpected(source.error());
    const auto status = entryStatus(source->path());
    if (!status)
        return std::unexpected(status.error());
    if (!S_ISDIR(status->st_mode))
        return failure(ENOTDIR, source->path());

    const QString cleaned = cleanedName(newName, source->name);
    if (!SafePath::isValidName(cleaned))
        return refused(EINVAL, cleaned, QStringLiteral("The name cannot name a folder"),
                       FileError::Reason::invalidName);
    // An entry that already has the new name passes this check if it lies inside the vault; the
    // move then refuses to replace it. Unlike notes, folders get no numbered second try.
    const auto target = confinedEntry(vault, joinedPath(source->parentRelative, cleaned));
    if (!target)
        return std::unexpected(target.error());
    if (beforeMove)
        beforeMove(source->relativePath(), target->relativePath());
    if (auto moved = SafeFileOps::moveWithoutOverwrite(source->path(), target->path()); !moved)
        return moved;
    refreshIfActive(vault);
    return {};
}

std::expected<void, FileError> VaultService::deleteFolder(const QString& relativePath, const VaultDescriptor& vault)
{
    const auto place = confinedEntry(vault, relativePath);
    if (!place)
        return std::unexpected(place.error());
    const auto status = entryStatus(place->path());
    if (!status)
        return std::unexpected(status.error());
    if (!S_ISDIR(status->st_mode))
        return failure(ENOTDIR, place->path());

    int parentFd = -1;
    do {
        // The parent is already canonical, so O_NOFOLLOW fails only if its last component has
        // become a link since it was resolved. From here on removeTree() works from this
        // descriptor and not from the path.
        parentFd = ::open(QFile::encodeName(place->parent).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (parentFd < 0 && errno == EINTR);
    if (parentFd < 0)
        return failure(errno, place->parent);
    const auto removed = removeTree(parentFd, QFile::encodeName(place->name), place->path());
    ::close(parentFd);
    // The result already holds its error code, so closing the descriptor first cannot disturb it.
    if (!removed)
        return removed;
    refreshIfActive(vault);
    return {};
}
