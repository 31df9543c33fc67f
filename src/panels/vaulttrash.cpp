#include "vaulttrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QStandardPaths>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "foundation/isolatedtext.h"
#include "foundation/printfformat.h"
#include "foundation/safepath.h"
#include "panelslog.h"
#include "settings/l10n.h"
#include "workspace/documentloads.h"
#include "workspace/fileerrortext.h"
#include "workspace/pathform.h"
#include "workspace/workspaceviewmodel.h"

namespace {

bool isSameOrInside(const QString& relativePath, const QString& folder)
{
    return relativePath == folder || relativePath.startsWith(folder + u'/');
}

// The user's own trash folder ("Trash" in the data folder), made when it is missing;
// the reason when it is not there and cannot be made. The system's move to the trash
// falls back to it, and without it would move the entry into a folder of the working
// directory instead.
std::optional<QString> homeTrashProblem()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return QStringLiteral("~/.local/share");
    const QString trash = QDir(dataHome).filePath(QStringLiteral("Trash"));
    // The data folder itself is not made here: only the trash inside an existing one.
    if (!QFileInfo(trash).isDir() && QFileInfo(dataHome).isDir()
        && ::mkdir(QFile::encodeName(trash).constData(), 0700) != 0)
        qCWarning(lcPanels).noquote() << "could not make the trash folder" << trash << ":" << qt_error_string(errno);
    if (!QFileInfo(trash).isDir())
        return trash;
    return std::nullopt;
}

} // namespace

VaultTrash::VaultTrash(WorkspaceViewModel& viewModel, Asker* asker, UnsavedEditsCheck unsavedEdits)
    : m_viewModel(viewModel)
    , m_asker(asker)
    , m_unsavedEdits(std::move(unsavedEdits))
{
}

bool VaultTrash::trashOnceRead(const Target& target, const Done& done)
{
    const auto finish = [&done](bool trashed) {
        if (done)
            done(trashed);
        return trashed;
    };
    // Another vault opened meanwhile: the same relative path there is another entry.
    const auto& vault = m_viewModel.activeVault();
    if (!vault || vault->path != target.vaultPath) {
        delete waitingFor(target);
        return finish(false);
    }
    // A note of the target still being read comes into its tab first, so that its tab is
    // asked about and closed with the others rather than showing a file in the trash once
    // it arrives. The window goes on meanwhile; reads of other files are not waited for.
    DocumentLoads& loads = m_viewModel.documentLoads();
    for (const QString& path : loads.reading()) {
        if (!target.holds(path))
            continue;
        const std::optional<QFuture<DocumentLoads::Outcome>> read = loads.running(path);
        if (!read)
            continue;
        qCInfo(lcPanels).noquote() << "Moving" << target.relativePath << "to the trash once" << path << "is read";
        if (!waitingFor(target))
            (new QObject(&m_viewModel))->setObjectName(waitName(target));
        // Looked at again once this read has ended: another one may have begun meanwhile.
        auto* watcher = new QFutureWatcher<DocumentLoads::Outcome>(&m_viewModel);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &m_viewModel,
                         [trash = *this, target, done, watcher]() mutable {
                             watcher->deleteLater();
                             trash.resumeWhenFree(target, done);
                         });
        watcher->setFuture(*read);
        return false;
    }
    return trashAndCloseTabs(target, done);
}

QString VaultTrash::waitName(const Target& target)
{
    return u"VaultTrash waits:"_qs + target.vaultPath + u'\n' + target.relativePath;
}

QObject* VaultTrash::waitingFor(const Target& target) const
{
    return m_viewModel.findChild<QObject*>(waitName(target), Qt::FindDirectChildrenOnly);
}

void VaultTrash::resumeWhenFree(const Target& target, const Done& done)
{
    // Not in the middle of something else: a question up (another tab's Save, Cancel,
    // Don't Save, whose tab this could close) or any other loop of its own.
    if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(resumeRetryMilliseconds, &m_viewModel,
                           [trash = *this, target, done]() mutable { trash.resumeWhenFree(target, done); });
        return;
    }
    trashOnceRead(target, done);
}

bool VaultTrash::trashAndCloseTabs(const Target& target, const Done& done)
{
    if (!m_unsavedEdits) {
        delete waitingFor(target);
        const bool went = moveAndCloseTabs(target);
        if (done)
            done(went);
        return went;
    }
    // Edits not saved yet would go nowhere: the trash keeps the notes as last saved. The
    // answers may come later (what was typed for a note lands first); meanwhile the
    // request stays marked, so that it is not taken twice.
    if (!waitingFor(target))
        (new QObject(&m_viewModel))->setObjectName(waitName(target));
    const auto outcome = std::make_shared<std::optional<bool>>();
    m_unsavedEdits(target.shows, [trash = *this, target, done, outcome](bool mayGo) mutable {
        delete trash.waitingFor(target);
        // The answers are for the vault they were asked in.
        const auto& vault = trash.m_viewModel.activeVault();
        const bool went = mayGo && vault && vault->path == target.vaultPath && trash.moveAndCloseTabs(target);
        *outcome = went;
        if (done)
            done(went);
    });
    return outcome->value_or(false);
}

bool VaultTrash::moveAndCloseTabs(const Target& target)
{
    // The tabs are picked before the move too: a file that is gone may no longer be
    // known by another spelling of its path.
    QList<QUuid> closing;
    for (const WorkspaceTab& tab : m_viewModel.openTabs())
        if (target.shows(tab))
            closing.append(tab.id());
    if (!moveToTrash(target.relativePath, target.folder, target.failurePrefix))
        return false;
    QList<WorkspaceTab> closed;
    for (const WorkspaceTab& tab : m_viewModel.openTabs())
        if (closing.contains(tab.id()) || target.shows(tab))
            closed.append(tab);
    for (const WorkspaceTab& tab : std::as_const(closed))
        m_viewModel.closeTab(tab, true);
    m_viewModel.reloadVaultIndex();
    return true;
}

Asker::Question VaultTrash::folderQuestion(const QString& relativePath)
{
    return {Asker::Style::warning,
            L10n::f(u"workspace.tree.delete_folder.title"_qs, {FormatArg(IsolatedText::path(relativePath))}),
            L10n::f(u"workspace.tree.delete_folder.message"_qs),
            {L10n::f(u"workspace.tree.delete_folder.confirm"_qs), L10n::f(u"general.cancel"_qs)}};
}

bool VaultTrash::deleteNote(const VaultNoteRef& note, Done done)
{
    const auto& vault = m_viewModel.activeVault();
    if (!vault) {
        if (done)
            done(false);
        return false;
    }
    const QString notePath = note.absolutePath;
    // The note's tab closes, found by its note or by its file; one of the same id that
    // shows another file (a copied note keeps its front matter's id) stays with its edits.
    const auto showsNote = [note](const WorkspaceTab& tab) {
        if (tab.noteRef() && tab.noteRef()->noteId == note.noteId && tab.noteRef()->absolutePath == note.absolutePath)
            return true;
        const std::optional<QString> file = tab.document() ? tab.document()->fileURL() : std::nullopt;
        return file && PathForm::sameFile(*file, note.absolutePath);
    };
    const auto holdsNote = [notePath](const QString& path) { return PathForm::sameFile(path, notePath); };
    const Target target{vault->path, note.relativePath, false, L10n::f(u"workspace.error.delete_note"_qs), showsNote,
                        holdsNote};
    // Asked again while it waits for its read: it goes once, when that has ended.
    if (waitingFor(target)) {
        if (done)
            done(false);
        return false;
    }
    return trashOnceRead(target, done);
}

bool VaultTrash::deleteFolder(const QString& relativePath, Done done)
{
    const auto refuse = [&done] {
        if (done)
            done(false);
        return false;
    };
    if (!m_viewModel.activeVault() || !m_asker)
        return refuse();
    const QString vaultPath = m_viewModel.activeVault()->path;
    // Asked again while it waits for a read: it goes once, when that has ended.
    if (waitingFor(Target{vaultPath, relativePath, true, {}, {}, {}}))
        return refuse();
    if (m_asker->ask(folderQuestion(relativePath)) != Asker::firstButton)
        return refuse();
    // The answer is for the vault it was asked in.
    const auto& vault = m_viewModel.activeVault();
    if (!vault || vault->path != vaultPath)
        return refuse();
    const QString folder = SafePath::normalise(relativePath).value_or(relativePath);
    // The folder's own path in the form the files inside are compared in; none when it
    // cannot be in the vault (the move then says why).
    const auto place = SafePath::resolve(vault->path, relativePath);
    const std::optional<QString> folderPath = place ? std::optional(PathForm::of(*place)) : std::nullopt;
    const auto holdsFile = [folderPath](const QString& path) {
        return folderPath && isSameOrInside(PathForm::of(path), *folderPath);
    };
    const auto showsNoteInside = [folder, holdsFile](const WorkspaceTab& tab) {
        if (tab.noteRef() && isSameOrInside(tab.noteRef()->relativePath, folder))
            return true;
        const std::optional<QString> file = tab.document() ? tab.document()->fileURL() : std::nullopt;
        return file && holdsFile(*file);
    };
    return trashOnceRead({vault->path, relativePath, true, L10n::f(u"workspace.error.delete_folder"_qs),
                          showsNoteInside, holdsFile},
                         done);
}

bool VaultTrash::moveToTrash(const QString& relativePath, bool folder, const QString& failurePrefix)
{
    const auto& vault = m_viewModel.activeVault();
    if (!vault)
        return false;
    // A text still being written would bring what goes to the trash back.
    m_viewModel.finishPendingSaves();
    const auto place = SafePath::resolve(vault->path, relativePath);
    if (!place) {
        m_viewModel.setErrorMessage(failurePrefix + fileErrorText(place.error()));
        return false;
    }
    // The entry itself, not what a link leads to: a note is a file, a folder a folder.
    struct stat status { };
    if (::lstat(QFile::encodeName(*place).constData(), &status) != 0) {
        m_viewModel.setErrorMessage(failurePrefix + fileErrorText(FileError::fromCode(errno, *place)));
        return false;
    }
    if (folder != S_ISDIR(status.st_mode)) {
        m_viewModel.setErrorMessage(failurePrefix
                                    + fileErrorText(FileError::fromCode(folder ? ENOTDIR : EISDIR, *place)));
        return false;
    }
    if (const std::optional<QString> problem = homeTrashProblem()) {
        qCWarning(lcPanels).noquote() << "no trash folder at" << *problem << "; not moving" << *place;
        m_viewModel.setErrorMessage(
            failurePrefix + L10n::f(u"workspace.tree.trash_unavailable"_qs, {FormatArg(IsolatedText::path(*problem))}));
        return false;
    }
    QFile entry(*place);
    if (!entry.moveToTrash()) {
        qCWarning(lcPanels).noquote() << "could not move" << *place << "to the trash:" << entry.errorString();
        m_viewModel.setErrorMessage(
            failurePrefix + L10n::f(u"workspace.tree.trash_failed"_qs, {FormatArg(IsolatedText::path(*place))}));
        return false;
    }
    return true;
}
