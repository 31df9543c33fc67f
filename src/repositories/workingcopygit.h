#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "externalrepositorystatus.h"
#include "foundation/expected.h"
#include "gitcommandrunner.h"
#include "settings/externalrepositoryworkspace.h"

// Reading a working copy with git and finding working copies under the clone root. Every
// function blocks and touches no shared state, so it runs on worker threads.
namespace WorkingCopyGit {

template <class T>
using Outcome = std::expected<T, ExternalRepositoryError>;

// "branch --show-current", then "status --porcelain" in the folder, as automatic reads
// that start nothing the repository configures: the filters its own configuration
// defines are switched off for the run (see filterOverrides), and the status does not
// look inside submodules' working trees, whose configuration could name commands of its
// own (a submodule checked out at another commit still counts as changed).
Outcome<ExternalRepositoryStatus> loadStatus(const QString& folder, const GitRunLimits& limits = {});

// From the output of "git config --show-scope -z --list": per-run values that switch off
// every filter driver (clean, smudge, process) that a configuration other than the
// user's own (global) or the system's defines; the user's own drivers (Git LFS) stay.
// Nothing when such a driver's name is not UTF-8 and so cannot be switched off.
std::optional<QList<GitConfigEntry>> filterOverrides(const QString& scopedConfigList);

// The status from the two outputs: each non-blank porcelain line (trimmed) counts as one
// changed file; a blank branch (detached HEAD) reads as "main".
ExternalRepositoryStatus parseStatus(const QString& branchOutput, const QString& statusOutput);

// The trimmed URL of the remote "origin" (an automatic read).
Outcome<QString> remoteURL(const QString& folder, const GitRunLimits& limits = {});

// The working copies directly below root (a visible child folder with a ".git" folder or
// file in it) whose paths are not in existing, as new GitHub entries with branch "main".
// An unreadable root gives none.
QList<ExternalRepositoryWorkspace> discoverWorkspaces(const QList<ExternalRepositoryWorkspace>& existing,
                                                      const QString& root);

} // namespace WorkingCopyGit
