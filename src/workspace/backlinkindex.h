#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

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
        QString target; // as written, trimmed
        std::optional<QString> alias;
        qsizetype location = 0; // of the link in its note's text, UTF-16 units
        // Where the first line of the note that holds the target lies in the note's
        // previewText (that line, trimmed); previewOffset -1 when no line holds it.
        qsizetype previewOffset = -1;
        qsizetype previewLength = 0;
        QString foldedTarget; // the target lower-cased, composed (NFC)
        QString linkKey; // linkKey(target)
        size_t foldedTargetHash = 0; // keyHash() of each
        size_t linkKeyHash = 0;
    };

    // A note's links name at most this many distinct targets in the index; the links to
    // further targets are left out (and counted).
    static constexpr qsizetype maxTargetsPerNote = 10000;
    // The targets whose preview lines are looked for in one note add up to at most this
    // many UTF-16 units; a target past it has no preview line.
    static constexpr qsizetype previewPatternBudget = 512 * 1024;

    // The links of one note file as read at stamp. A note that could not be read as
    // UTF-8 has no links.
    struct NoteLinks {
        std::optional<SearchIndex::FileStamp> stamp;
        // The first link to each target, in text order: a later link to the same target
        // can never be the first of its note to match.
        QList<IndexedLink> links;
        QByteArray previewText; // the preview lines of the links, each once, UTF-8
        qsizetype targetsLeftOut = 0; // distinct targets past maxTargetsPerNote

        // The note's links, each with its preview line, found in time that grows with
        // the text (and the lengths of its distinct targets), not with their product.
        static NoteLinks of(QStringView text);
        // The link's id in its note, as a document gives it.
        static QString idOf(const IndexedLink& link);
        std::optional<QString> previewOf(const IndexedLink& link) const;
    };
    // Cache of the links of each note file, by absolute path.
    using LinkCache = QHash<QString, std::shared_ptr<const NoteLinks>>;

    // The form under which link targets and note names are compared: camel-case words
    // split, lower-cased, every run of characters other than lower-case letters, digits
    // and "-" turned into one "-", none leading, trailing "-" removed.
    static QString linkKey(QStringView text);
    // Whether the link points to a note named by targets: the set contains the folded
    // target, the folded target with ".md", "path:" with the folded target, the link
    // key, or the link key with ".md".
    static bool matches(const IndexedLink& link, const QSet<QString>& targets);
    // The backlink that a link of source gives.
    static BacklinkItem item(const VaultNoteRef& source, const NoteLinks& links, const IndexedLink& link);

    BacklinkIndex() = default;
    // links[i] belongs to notes[i]; a missing entry counts as a note without links.
    BacklinkIndex(QList<VaultNoteRef> notes, QList<std::shared_ptr<const NoteLinks>> links);

    const QList<VaultNoteRef>& notes() const { return m_notes; }

    // One backlink per note whose links match targets, for its first matching link, in
    // the order of notes(); the note at excludedPath (the active note's own file) is
    // left out.
    QList<BacklinkItem> backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath) const;

private:
    static size_t keyHash(QStringView key);

    // Every link of every note under one of its keys, ordered by the key's hash.
    struct Slot {
        size_t hash;
        qint32 note;
        qint32 link;
        bool operator<(const Slot& other) const { return hash < other.hash; }
    };
    using KeyIndex = std::vector<Slot>;
    void fill(KeyIndex& index, size_t IndexedLink::*hash) const;
    void collect(const KeyIndex& index, QString IndexedLink::*member, const QString& key,
                 QHash<qint32, qint32>& firstLink) const;

    QList<VaultNoteRef> m_notes;
    QList<std::shared_ptr<const NoteLinks>> m_links;
    KeyIndex m_byFoldedTarget;
    KeyIndex m_byLinkKey;
};
