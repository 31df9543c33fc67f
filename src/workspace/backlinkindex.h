#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include "documents/backlinkitem.h"
#include "documents/vaultnoteref.h"
#include "vault/searchindex.h"

// The wikilinks of every note of an indexed vault, read once by the index build, and
// for each link target the notes that link to it. It answers the backlinks of the
// active note without reading any file. Immutable once made; safe to share between
// threads.
class BacklinkIndex {
public:
    // One wikilink of a note, with what the backlinks need of it.
    struct IndexedLink {
        QString id;                    // the link's id in its note
        QString target;                // as written, trimmed
        std::optional<QString> alias;
        // The first line of the note that holds the target, trimmed of white space and
        // line breaks; none when no line holds it.
        std::optional<QString> preview;
        QString foldedTarget;          // the target lower-cased, composed (NFC)
        QString linkKey;               // WorkspaceViewModel::normalizeForLink(target)
    };

    // The links of one note file as read at stamp. A note that could not be read as
    // UTF-8 has no links.
    struct NoteLinks {
        std::optional<SearchIndex::FileStamp> stamp;
        QList<IndexedLink> links;
    };
    // Cache of the links of each note file, by absolute path.
    using LinkCache = QHash<QString, std::shared_ptr<const NoteLinks>>;

    // The links of a note text, in text order.
    static QList<IndexedLink> linksOf(QStringView text);
    // Whether the link points to a note named by targets: the set contains the folded
    // target, the folded target with ".md", "path:" with the folded target, the link
    // key, or the link key with ".md".
    static bool matches(const IndexedLink& link, const QSet<QString>& targets);
    // The backlink that link in source gives.
    static BacklinkItem item(const VaultNoteRef& source, const IndexedLink& link);

    BacklinkIndex() = default;
    // links[i] belongs to notes[i]; a missing entry counts as a note without links.
    BacklinkIndex(QList<VaultNoteRef> notes, QList<std::shared_ptr<const NoteLinks>> links);

    const QList<VaultNoteRef>& notes() const { return m_notes; }

    // One backlink per note whose links match targets, for its first matching link, in
    // the order of notes(); the note at excludedPath (the active note's own file) is
    // left out.
    QList<BacklinkItem> backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath) const;

private:
    struct Position {
        qsizetype note;
        qsizetype link;
    };
    void collect(const QHash<QString, QList<Position>>& map, const QString& key,
                 QHash<qsizetype, qsizetype>& firstLink) const;

    QList<VaultNoteRef> m_notes;
    QList<std::shared_ptr<const NoteLinks>> m_links;
    QHash<QString, QList<Position>> m_byFoldedTarget;
    QHash<QString, QList<Position>> m_byLinkKey;
};
