#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "foundation/recordequality.h"

// The outcome of one status query of a local repository. Kept in memory only, one per
// workspace id.
struct ExternalRepositoryStatus {
    QString branch;
    bool isDirty = false;
    qint64 changedFiles = 0;
    std::optional<QString> lastOutput; // the status listing, when not empty

    bool operator==(const ExternalRepositoryStatus& other) const
    {
        using RecordEquality::sameText;
        return sameText(branch, other.branch) && isDirty == other.isDirty && changedFiles == other.changedFiles
            && sameText(lastOutput, other.lastOutput);
    }
};
