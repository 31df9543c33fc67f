#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "canceltoken.h"
#include "documents/vaultnoteref.h"
#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "settings/vaultenumerationmode.h"
#include "vaultdescriptor.h"
#include "vaulterror.h"

// The owner of the vault's file operations: opens a folder as the active vault and
// creates, renames and deletes its notes and folders, then rescans the active vault
// in the background and publishes the notes found as its note index. Main thread only.
//
// Every path an operation receives is confined to the vault it names: relative paths
// in their plain form only (no absolute path, no ".."), no operation on the vault
// folder itself, and every target, a note reference's absolutePath included, must lie
// strictly inside the vault once symbolic links are resolved. Entries themselves are
// renamed and deleted, never what a link leads to, and a folder is deleted without
// following any link inside it. New notes are created exclusively and moves never
// replace an existing entry. A refused path gives EINVAL (not a plain relative path,
// the vault itself, an unusable name) or EPERM (leads outside the vault); otherwise
// errors are the system's, unchanged, with the path concerned.
class VaultService : public QObject {
    Q_OBJECT
public:
    explicit VaultService(QObject* parent = nullptr);
    ~VaultService() override;

    // The shared instance, created on first use.
    static VaultService& shared();

    // The last folder opened with openVault(); none at start.
    const std::optional<VaultDescriptor>& activeVault() const { return m_activeVault; }
    // The notes of the active vault as its last refresh found them, in walk order.
    const QList<VaultNoteRef>& noteIndex() const { return m_noteIndex; }

    // Makes the folder the active vault: a new descriptor (mode as preferred, else as
    // the folder's scores propose), opened now. notADirectory when the path names no
    // folder; the active vault then stays. Opening another vault empties the note
    // index and drops every refresh still under way; it starts no scan itself.
    std::expected<VaultDescriptor, VaultError>
    openVault(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode = std::nullopt);

    // Rescans the active vault in the background with the settings' file cap and skip
    // folders. Only the latest refresh of the vault that is still active publishes;
    // earlier ones are cancelled. Nothing happens without an active vault.
    void refreshActiveVault();

    // The operations below refresh the active vault after success when `vault` is it
    // (same id). Names are cleaned: NUL dropped, white space and line breaks trimmed,
    // "/", ":" and "\" replaced by "-"; an empty name, "." and ".." take the fallback.

    // Creates the folder (fallback name: the localised "new folder" text) inside the
    // parent folder (the vault folder when absent or empty), with any missing folders
    // on the way. An existing folder of that name is no error.
    std::expected<void, FileError> createFolder(const QString& name, const VaultDescriptor& vault,
                                                const std::optional<QString>& parentRelativePath = std::nullopt);

    // Creates a note named after the cleaned name (fallback: the localised "untitled"
    // text) with the extension ".md" unless it already ends so, in the parent folder
    // (created when missing); a taken name gets the next free number ("Plan 2.md").
    // The note holds "# " and its file name without extension, and a line feed.
    std::expected<VaultNoteRef, FileError> createNote(const QString& name, const VaultDescriptor& vault,
                                                      const std::optional<QString>& parentRelativePath = std::nullopt);

    // Called with the relative paths (below the canonical vault folder) of a move just
    // before it is tried, so that the caller can record it first.
    using BeforeMove = std::function<void(const QString& fromRelative, const QString& toRelative)>;

    // Moves the note to the first free name made from newName (fallback: its current
    // name) in its folder; its own name counts as taken. Gives the moved note's reference.
    // beforeMove hears of each name tried, before the move to it.
    std::expected<VaultNoteRef, FileError> renameNote(const VaultNoteRef& note, const VaultDescriptor& vault,
                                                      const QString& newName, const BeforeMove& beforeMove = {});

    // Removes the note file (a link is removed, not what it leads to).
    std::expected<void, FileError> deleteNote(const VaultNoteRef& note, const VaultDescriptor& vault);

    // Renames the folder within its parent (fallback: its current name); EEXIST when
    // the new name is taken. beforeMove hears of the move before it is made.
    std::expected<void, FileError> renameFolder(const QString& relativePath, const VaultDescriptor& vault,
                                                const QString& newName, const BeforeMove& beforeMove = {});

    // Removes the folder with everything in it.
    std::expected<void, FileError> deleteFolder(const QString& relativePath, const VaultDescriptor& vault);

signals:
    void activeVaultChanged();
    void noteIndexChanged();

private:
    void refreshIfActive(const VaultDescriptor& vault);

    std::optional<VaultDescriptor> m_activeVault;
    QList<VaultNoteRef> m_noteIndex;
    // Tells the latest refresh from earlier ones; bumped by every refresh and by every
    // change of the active vault.
    quint64 m_refreshGeneration = 0;
    std::shared_ptr<CancelToken> m_refreshToken;
};
