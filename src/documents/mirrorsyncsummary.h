#pragma once

#include <QString>

#include "foundation/recordequality.h"

// The outcome of one push of a vault to its web workspace, as the platform reports it.
struct MirrorSyncSummary {
    QString workspaceID;
    qint64 notesUpserted = 0;
    qint64 linksUpserted = 0;
    qint64 propertiesUpserted = 0;
    qint64 deleted = 0;

    bool operator==(const MirrorSyncSummary& other) const
    {
        return RecordEquality::sameText(workspaceID, other.workspaceID) && notesUpserted == other.notesUpserted
            && linksUpserted == other.linksUpserted && propertiesUpserted == other.propertiesUpserted
            && deleted == other.deleted;
    }
};
