#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "platformfailure.h"

// What a mirror pull wrote into the vault.
struct PullResult {
    qint64 downloaded = 0; // notes written as new files
    qint64 conflicts = 0; // conflict copies written

    bool operator==(const PullResult&) const = default;
};

// One note of a workspace as the pull reply lists it (member names matched exactly).
struct PullNote {
    QString id;
    std::optional<QString> path; // relative to the vault, with or without ".md"
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> updatedAt; // "updated_at"
};

namespace MirrorPullWire {

// The notes of a reply {"data": [...], "notes": [...]}: "data" when present and not
// null (also when empty), else "notes", else none. A note without "id" fails the whole
// reply.
JsonResult<QList<PullNote>> readEnvelope(const QByteArray& body);

// The pull's time stamp "yyyy-MM-dd-HHmmss" in local time, with Latin digits whatever
// the user's locale.
QString conflictStamp(const QDateTime& localTime);

// The name of a conflict copy: "Plan.md" gives "Plan.conflict-<stamp>.md", with
// "-2", "-3"... after the stamp for the later copies of the same note and second
// (attempt 1 is the plain name).
QString conflictName(const QString& fileName, const QString& stamp, int attempt);

} // namespace MirrorPullWire

// Writes the notes of one pull into a vault folder. Nothing local is ever changed or
// overwritten: missing notes are written, notes whose file holds the same text are
// left alone, and notes whose file differs are written beside it as uniquely named
// conflict copies.
//
// A note's path must stay inside the vault, judged twice: as written (".." resolved as
// text) and, for the deepest folder that exists on the way, by its canonical path
// against the vault's, so that a symbolic link inside the vault cannot lead out.
// Folders are created one level at a time and entered without following symbolic
// links; files are created exclusively beside their final name and then moved into
// place without replacing anything. A refused path ends the pull with
// unknown("Unsafe mirror path outside vault: <path>"), a file-system failure with that
// failure; what was written before stays.
class MirrorPullWriter {
public:
    MirrorPullWriter(QString vaultPath, QString stamp);

    PlatformResult<PullResult> write(const QList<PullNote>& notes);

private:
    PlatformResult<void> writeOne(const QString& relativePath, const QString& content, PullResult& result);

    QString m_root;
    QString m_stamp;
};
