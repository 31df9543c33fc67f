#pragma once

#include <QString>
#include <optional>

#include "foundation/recordequality.h"
#include "vaultnoteref.h"

// A note of the vault that links to the active note.
struct BacklinkItem {
    QString id; // the source's note id, "-", and the id of the link found in it
    VaultNoteRef source; // the linking note
    QString preview; // a line of the source to show under it
    std::optional<QString> alias; // the alias written in the link, if any

    bool operator==(const BacklinkItem& other) const
    {
        using RecordEquality::sameText;
        return sameText(id, other.id) && source == other.source && sameText(preview, other.preview)
            && sameText(alias, other.alias);
    }
};
