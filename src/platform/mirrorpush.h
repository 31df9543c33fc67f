#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "documents/mirrorsyncsummary.h"
#include "documents/vaultnoteref.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"

// The body of a mirror push: the vault's note graph.
struct MirrorPushPayload {
    QByteArray json;
    qsizetype noteCount = 0; // notes that could be read and went in
};

namespace MirrorPush {

// Resolves wikilink targets against the notes of one push: a target matches a note,
// ignoring letter case, by its title, its relative path, or its relative path with
// every ".md" taken out; the first note in the given order that matches in any of the
// three ways wins. Built once per push, so each lookup is a few hash probes.
class LinkResolver {
public:
    explicit LinkResolver(const QList<VaultNoteRef>& refs);
    // The index of the note the trimmed target names, or -1.
    qsizetype resolve(const QString& target) const;

private:
    static QString key(const QString& text);
    QHash<QString, qsizetype> m_byTitle;
    QHash<QString, qsizetype> m_byPath;
    QHash<QString, qsizetype> m_byPathWithoutMd;
};

// The payload of one note: nothing when its file cannot be read as UTF-8 text.
// readAt is the moment it was read (its "last_modified_at").
std::optional<OrderedJson> notePayload(const VaultNoteRef& ref, const QList<VaultNoteRef>& refs,
                                       const LinkResolver& resolver, Timestamp readAt);

// {"notes": [...], "delete_note_ids": []} for the notes, in their order, leaving out
// those that cannot be read. Reads every note file: call it off the main thread. The
// clock gives each note's read time.
MirrorPushPayload buildPayload(const QList<VaultNoteRef>& refs,
                               const std::function<Timestamp()>& clock = &Timestamp::now);

// The summary of a 200 reply: all six members required, "success" decides nothing.
JsonResult<MirrorSyncSummary> readSummary(const QByteArray& body);

// The first 300 bytes of a body as UTF-8, or "<binary>" when they are not valid UTF-8.
QString bodyPreview(const QByteArray& body);

} // namespace MirrorPush
