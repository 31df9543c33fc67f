#include "vaulttrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <sys/stat.h>

#include "foundation/isolatedtext.h"
#include "foundation/printfformat.h"
#include "foundation/safepath.h"
#include "panelslog.h"
#include "settings/l10n.h"
#include "workspace/fileerrortext.h"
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

bool VaultTrash::mayClose(const std::function<bool(const WorkspaceTab&)>& closes)
{
    return !m_unsavedEdits || m_unsavedEdits(closes);
}

bool VaultTrash::trashAndCloseTabs(const QString& relativePath, bool folder, const QString& failurePrefix,
                                   const std::function<bool(const WorkspaceTab&)>& shows)
{
    // Edits not saved yet would go nowhere: the trash keeps the notes as last saved.
    if (!mayClose(shows))
        return false;
    if (!moveToTrash(relativePath, folder, failurePrefix))
        return false;
    QList<WorkspaceTab> closing;
    for (const WorkspaceTab& tab : m_viewModel.openTabs())
        if (shows(tab))
            closing.append(tab);
    for (const WorkspaceTab& tab : std::as_const(closing))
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

bool VaultTrash::deleteNote(const VaultNoteRef& note)
{
    if (!m_viewModel.activeVault())
        return false;
    // The note's tab closes; one of the same id that shows another file (a copied note
    // keeps its front matter's id) stays with its edits.
    const auto showsNote = [&note](const WorkspaceTab& tab) {
        return tab.noteRef() && tab.noteRef()->noteId == note.noteId
            && tab.noteRef()->absolutePath == note.absolutePath;
    };
    return trashAndCloseTabs(note.relativePath, false, L10n::f(u"workspace.error.delete_note"_qs), showsNote);
}

bool VaultTrash::deleteFolder(const QString& relativePath)
{
    if (!m_viewModel.activeVault())
        return false;
    if (!m_asker || m_asker->ask(folderQuestion(relativePath)) != Asker::firstButton)
        return false;
    const QString folder = SafePath::normalise(relativePath).value_or(relativePath);
    const auto showsNoteInside = [&folder](const WorkspaceTab& tab) {
        return tab.noteRef() && isSameOrInside(tab.noteRef()->relativePath, folder);
    };
    return trashAndCloseTabs(relativePath, true, L10n::f(u"workspace.error.delete_folder"_qs), showsNoteInside);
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
