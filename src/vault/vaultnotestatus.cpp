/*
 * Maps each sync state to its text and lists the states in declaration order. The switch and the
 * list are separate, so a new state must be added to both.
 */
#include "vaultnotestatus.h"

QString rawValue(VaultNoteStatus::SyncState state)
{
    using State = VaultNoteStatus::SyncState;
    switch (state) {
    case State::unknown: return QStringLiteral("unknown");
    case State::committed: return QStringLiteral("committed");
    case State::modified: return QStringLiteral("modified");
    case State::pushed: return QStringLiteral("pushed");
    case State::ignored: return QStringLiteral("ignored");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

template <>
const QList<VaultNoteStatus::SyncState>& allCases<VaultNoteStatus::SyncState>()
{
    using State = VaultNoteStatus::SyncState;
    static const QList<State> cases = {State::unknown, State::committed, State::modified, State::pushed,
                                       State::ignored};
    return cases;
}
