#pragma once

#include <QList>
#include <QString>

#include "externalrepositorystatus.h"
#include "foundation/expected.h"
#include "gitcommandrunner.h"
#include "settings/externalrepositoryworkspace.h"

// Reading a working copy with git and finding working copies under the clone root. Every
// function blocks and touches no shared state, so it runs on worker threads.
namespace WorkingCopyGit {

template <class T>
using Outcome = std::expected<T, ExternalRepositoryError>;

// "branch --show-current", then "status --porcelain" in the folder.
Outcome<ExternalRepositoryStatus> loadStatus(const QString& folder, const GitRunLimits& limits = {});

// The status from the two outputs: each non-blank porcelain line (trimmed) counts as one
// changed file; a blank branch (detached HEAD) reads as "main".
ExternalRepositoryStatus parseStatus(const QString& branchOutput, const QString& statusOutput);

// The trimmed URL of the remote "origin".
Outcome<QString> remoteURL(const QString& folder, const GitRunLimits& limits = {});

// The working copies directly below root (a visible child folder with a ".git" folder or
// file in it) whose paths are not in existing, as new GitHub entries with branch "main".
// An unreadable root gives none.
QList<ExternalRepositoryWorkspace> discoverWorkspaces(const QList<ExternalRepositoryWorkspace>& existing,
                                                      const QString& root);

} // namespace WorkingCopyGit
