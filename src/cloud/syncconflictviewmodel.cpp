/*
 * Holds the merge text and the mode of a conflict sheet and signals real changes only.
 */
#include "syncconflictviewmodel.h"

SyncConflictViewModel::SyncConflictViewModel(const PendingSyncConflict& conflict, QObject* parent)
    : QObject(parent)
    , m_conflict(conflict)
    , m_mergedBuffer(prepareMergeBuffer(conflict))
{
}

// Equal text returns without a signal, which ends the round trip between editor and buffer.
void SyncConflictViewModel::setMergedBuffer(const QString& text)
{
    if (text == m_mergedBuffer)
        return;
    m_mergedBuffer = text;
    emit mergedBufferChanged();
}

void SyncConflictViewModel::setMerging(bool merging)
{
    if (merging == m_isMerging)
        return;
    m_isMerging = merging;
    emit isMergingChanged();
}

// The last-modified text goes in as it is: "Mon" gives "## Server (Mon)", an empty one "## Server
// ()".
QString SyncConflictViewModel::prepareMergeBuffer(const PendingSyncConflict& conflict)
{
    // Texts go in unchanged: no trimming, no final line feed after the server text.
    return QStringLiteral("<!-- Quillmere merge buffer -->\n"
                          "<!-- Resolve the conflict by editing the text below. -->\n\n"
                          "## Mine (local)\n\n")
        + conflict.myContent + QStringLiteral("\n\n---\n\n## Server (") + conflict.serverLastModified
        + QStringLiteral(")\n\n") + conflict.serverContent;
}
