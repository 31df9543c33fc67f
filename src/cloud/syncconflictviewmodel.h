#pragma once

#include <QObject>
#include <QString>

#include "pendingsyncconflict.h"

// The state of one presentation of the conflict sheet: the conflict, the merge buffer
// the user edits, and whether the sheet shows the merge editor. Main thread only.
class SyncConflictViewModel : public QObject {
    Q_OBJECT
public:
    // The choice the sheet reports.
    struct Resolution {
        enum class Kind { manualMerge, keepMine, keepServer };
        Kind kind = Kind::keepMine;
        // The merged text, for manualMerge only.
        QString merged;

        static Resolution manualMerge(const QString& text) { return {Kind::manualMerge, text}; }
        static Resolution keepMine() { return {Kind::keepMine, {}}; }
        static Resolution keepServer() { return {Kind::keepServer, {}}; }
        bool operator==(const Resolution&) const = default;
    };

    explicit SyncConflictViewModel(const PendingSyncConflict& conflict, QObject* parent = nullptr);

    const PendingSyncConflict& conflict() const { return m_conflict; }
    const QString& mergedBuffer() const { return m_mergedBuffer; }
    void setMergedBuffer(const QString& text);
    bool isMerging() const { return m_isMerging; }
    void setMerging(bool merging);

    // The buffer the merge editor starts from: a comment header, the local text under
    // "## Mine (local)", a rule, then the server text under "## Server (<last modified>)".
    static QString prepareMergeBuffer(const PendingSyncConflict& conflict);

signals:
    void mergedBufferChanged();
    void isMergingChanged();

private:
    PendingSyncConflict m_conflict;
    QString m_mergedBuffer;
    bool m_isMerging = false;
};
