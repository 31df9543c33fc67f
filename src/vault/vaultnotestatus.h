#pragma once

#include <QList>
#include <QString>

#include "foundation/rawvalue.h"

// The status of one note as the sidebar shows it beside the note.
struct VaultNoteStatus {
    // The note's state relative to the web platform mirror. Raw values are the case
    // names.
    enum class SyncState { unknown, committed, modified, pushed, ignored };

    bool modifiedInEditor = false; // an open tab holds unsaved edits of the note
    SyncState sync = SyncState::unknown;

    bool operator==(const VaultNoteStatus&) const = default;
};

QString rawValue(VaultNoteStatus::SyncState state);
template <>
const QList<VaultNoteStatus::SyncState>& allCases<VaultNoteStatus::SyncState>();
