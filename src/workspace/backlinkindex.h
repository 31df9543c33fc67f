#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "documents/backlinkitem.h"
#include "documents/vaultnoteref.h"
#include "foundation/uninitialisedallocator.h"
#include "linkresolver.h"
#include "vault/searchindex.h"

// The wikilinks of every note of an indexed vault, read once by the index build, and
// for each link target the notes that link to it. It answers the backlinks of the
// active note without reading any file. Immutable once made; safe to share between
// threads.
//
// Of each link it keeps only where its target and alias lie in the note's bytes and two
// hashes; the note's bytes are kept (shared with the read that produced them) and the
// line shown under a backlink is found only when the backlink is asked for.
class BacklinkIndex {
public:
    // One wikilink of a note: byte offsets into its note's text (NoteLinks::text).
    struct IndexedLink {
        qint32 location = 0; // of the link's first "["
        qint32 targetStart = 0; // the target, trimmed
        qint32 targetLength = 0;
        qint32 aliasStart = -1; // the alias, trimmed; -1 without "|"
        qint32 aliasLength = 0;
        qint32 utf16Location = 0; // location in the decoded note, in UTF-16 units (-1: counted when asked for)
        quint32 foldedTargetHash = 0; // keyHash() of the folded target and of its link key
        quint32 linkKeyHash = 0;
    };

    // Where the line shown under a link's backlink lies in its note's kept text: the line
    // trimmed (start, end), or where there is none, or that it is found only in the
    // note's composed text.
    struct PreviewPlace {
        static constexpr qint32 noLine = -1;
        static constexpr qint32 composed = -2;
        qint32 start = composed;
        qint32 end = 0;
    };

    // A note's links name at most this many distinct targets in the index; the links to
    // further targets are left out (and counted).
    static constexpr qsizetype maxTargetsPerNote = 10000;

    // The links of one note file. A note that could not be read as UTF-8 has no links.
    struct NoteLinks {
        // What is kept of the note's text, valid UTF-8; empty when it has no links. Of a
        // note in which a plain search of the bytes finds the preview lines, only the
        // lines of its links and their preview lines are kept, each whole with its line
        // break; of any other note, the text up to the line of its last link.
        QByteArray text;
        // Of a note with links whose folded text (as the search caches it) is as long as
        // the text and differs from it in few bytes, text stays empty and the whole note
        // is kept as that folded text, shared with the search's cache, and the bytes that
        // folding changed.
        QByteArray folded;
        // The bytes that folding changed, in order of their offsets, a byte or two each:
        // the distance from the one before, doubled, plus one for a capital ASCII letter
        // folded to its small one (as a variable-length number, seven bits a byte), else
        // followed by the byte before folding; with where every 64th begins, so that the
        // bytes of a span are found without going through all before it.
        struct Unfolded {
            struct Mark {
                quint32 offset;
                quint32 position;
            };
            std::vector<quint8> stream;
            std::vector<Mark> marks;
        };
        Unfolded unfolded;
        // The first link to each target, in text order: a later link to the same target
        // can never be the first of its note to match.
        std::vector<IndexedLink> links;
        qsizetype targetsLeftOut = 0; // distinct targets past maxTargetsPerNote

        // The links of a note's text, which must be valid UTF-8, found in one pass over
        // the bytes. With folded, the text's folded form, the note may keep that instead
        // of bytes of its own. Bytes that are not detached (another's buffer) are copied
        // where they are kept.
        static NoteLinks of(QByteArray utf8, const QByteArray& folded = QByteArray());
        static NoteLinks of(QStringView text) { return of(text.toUtf8()); }

        // The kept text, and a span of it (offsets of IndexedLink).
        QByteArray keptText() const;
        QByteArray keptBytes(qsizetype start, qsizetype length) const;
        // The same span written to out (room for length bytes).
        void copyKeptBytes(qsizetype start, qsizetype length, char* out) const;

        QString target(const IndexedLink& link) const;
        std::optional<QString> alias(const IndexedLink& link) const;
        // Where the link lies in the decoded text, in UTF-16 units.
        qsizetype location(const IndexedLink& link) const;
        // The link's id in its note, as a document gives it.
        QString idOf(const IndexedLink& link) const;
        // The first line of the note that holds the link's target (canonically
        // equivalent, on character boundaries), trimmed; nothing when no line holds it
        // (a target holding a line break).
        std::optional<QString> previewOf(const IndexedLink& link) const;
        // Where that line lies in text (the kept text, or its start reaching past the
        // line break after the link's target), as far as the bytes tell it; plainUpTo,
        // when known, is plainPrefix() of text.
        static PreviewPlace previewPlace(QByteArrayView text, const IndexedLink& link, qsizetype plainUpTo = -1);

        // Finds the preview lines of several links of one note, doing the work that
        // does not depend on the link once.
        class Previews {
        public:
            explicit Previews(const NoteLinks& links);
            // Over the start of the kept text only, which must reach past the line
            // break that ends the last link's line asked for (or to the end).
            Previews(const NoteLinks& links, QByteArray keptStart);
            ~Previews();
            std::optional<QString> of(const IndexedLink& link);

        private:
            const NoteLinks& m_links;
            const QByteArray m_text; // the kept text
            struct Composed;
            std::unique_ptr<Composed> m_composed; // made when a link needs it
        };
    };
    // The links of each note, by the note's place in the index's list.
    using LinkCache = QList<std::shared_ptr<const NoteLinks>>;

    // The form under which link targets and note names are compared: camel-case words
    // split, lower-cased, every run of characters other than lower-case letters, letters
    // without case, digits and "-" turned into one "-", none leading, trailing "-"
    // removed. A letter without case is one of a script that has no letters with case
    // (Arabic, Hebrew, Thai, Khmer, the Indic scripts, Han, kana, Hangul and so on); the
    // marks after it (vowel signs, viramas, tone marks) stay with it, and so do the
    // letters several scripts share (the Japanese long-vowel mark, the Arabic tatweel).
    // Marks and shared letters anywhere else, and the few letters without case of the
    // scripts with case (modifier letters, "ª"), are no part of a word, as before.
    static QString linkKey(QStringView text);
    // The link key of UTF-8 bytes whose characters each key alone, in one pass over the
    // bytes: characters of the basic plane that are characters of their own (no marks),
    // unchanged by composition and lower-cased to one character (the letters, digits
    // and signs of most scripts), written into key, whose room is reused. False for any
    // other text, which linkKey() keys.
    static bool plainLinkKeyInto(QByteArrayView utf8, QByteArray& key);
    // Whether the link points to a note named by targets: the set contains the folded
    // target, the folded target with ".md", "path:" with the folded target, the link
    // key, or the link key with ".md".
    static bool matches(const NoteLinks& links, const IndexedLink& link, const QSet<QString>& targets);
    // The backlink that a link of source gives.
    static BacklinkItem item(const VaultNoteRef& source, const NoteLinks& links, const IndexedLink& link);

    BacklinkIndex() = default;
    BacklinkIndex(const BacklinkIndex&) = delete;
    BacklinkIndex& operator=(const BacklinkIndex&) = delete;
    // links[i] belongs to notes[i]; a missing entry counts as a note without links.
    BacklinkIndex(QList<VaultNoteRef> notes, LinkCache links);

    const QList<VaultNoteRef>& notes() const { return m_notes; }
    const LinkCache& links() const { return m_links; }

    // Whether a link that matches counts: given the place of its note in notes() and its
    // target.
    using Accept = std::function<bool(qsizetype note, const QString& target)>;
    // One backlink per note whose links match targets (and are accepted), for its first
    // such link, in the order of notes(); the note at excludedPath (the active note's own
    // file) is left out.
    QList<BacklinkItem> backlinks(const QSet<QString>& targets, const std::optional<QString>& excludedPath,
                                  const Accept& accept = {}) const;
    // One backlink per note whose links match targets and name the note at index named
    // of notes() (nothing: name no note), as resolver() reads each link from the folder
    // of the note it is written in; otherwise as backlinks(). The note a link names is
    // found once per link, when first asked for; the last answer is given again to the
    // same question, and while the same links make it.
    QList<BacklinkItem> backlinksNaming(const QSet<QString>& targets, std::optional<qsizetype> named,
                                        const std::optional<QString>& excludedPath) const;
    // Makes the lookup by key that backlinks() needs, and the link resolver of the notes,
    // once, on any thread: the first backlinks() or resolver() call makes them unless this
    // was called before (an index is published without them and they are made in the
    // background meanwhile).
    void prepareLookup() const;
    // The link resolver of notes().
    std::shared_ptr<const LinkResolver> resolver() const;
    bool lookupReady() const { return m_lookupReady.load(std::memory_order_acquire); }

    // Finds, for the links that share a key with many others (those a query of a
    // much-linked note goes through), the note each names, where its preview line lies
    // and where it lies in its decoded note, so that a later first query of such a note
    // mostly puts its items together. Optional: a query finds whatever this has not found
    // yet itself, with the same answer. Done once per index: resolveAll() on the calling
    // thread, or resolveInBackground() on the pool, a few thousand links a step behind
    // the pool's other work, until done, until stopResolving() is called or until the
    // index is no longer held elsewhere.
    void resolveAll() const;
    static void resolveInBackground(const std::shared_ptr<const BacklinkIndex>& index);
    void stopResolving() const { m_stopResolving.store(true, std::memory_order_relaxed); }
    // Whether resolving ahead went through every such link (leaving to the queries only
    // notes with thousands of links in a long text).
    bool resolvedAhead() const { return m_resolvedAhead.load(std::memory_order_acquire); }

private:
    // A key's hash: 32 bits, which tell keys apart well enough to find a key's few links
    // among a vault's (a link is compared with the key itself before it counts) and keep
    // each link and each slot small.
    static quint32 keyHash(QByteArrayView key);
    // The folded target and the link key of a link, as UTF-8.
    static QByteArray foldedTargetOf(const NoteLinks& links, const IndexedLink& link);
    static QByteArray linkKeyOf(const NoteLinks& links, const IndexedLink& link);
    // Whether the link's folded target (or its link key) is key.
    static bool hasKey(const NoteLinks& links, const IndexedLink& link, bool byLinkKey, QByteArrayView key);
    // The key hasKey() compares.
    static QByteArray keyOf(const NoteLinks& links, const IndexedLink& link, bool byLinkKey);

    // Every link of every note under one of its keys, ordered by the key's hash.
    struct Slot {
        quint32 hash;
        qint32 note;
        qint32 link;
        bool operator<(const Slot& other) const { return hash < other.hash; }
    };
    // Slots are written once each when the index is filled, so a new one is left
    // uninitialised rather than zeroed first.
    using KeyIndex = std::vector<Slot, UninitialisedAllocator<Slot>>;
    void fillKeyIndexes() const;
    // Whether a link that matches counts, given its note's place and the link's.
    using AcceptLink = std::function<bool(qint32 note, qint32 link)>;
    // Marks in firstLink the first link of each note that has the key and is accepted.
    void collect(const KeyIndex& index, bool byLinkKey, const QByteArray& key, const AcceptLink& accept,
                 std::vector<qint32>& firstLink) const;
    // One key a query looks links up under.
    struct KeyLookup {
        const KeyIndex* index;
        bool byLinkKey;
        QByteArray key;
    };
    // Each test of matches() turned around: the keys under which a link matches targets.
    std::vector<KeyLookup> lookupsOf(const QSet<QString>& targets) const;
    // What backlinksNaming() was asked: the same question has the same answer.
    struct Question {
        QSet<QString> targets;
        qint32 named = -1;
        std::optional<QString> excludedPath;
        bool operator==(const Question&) const = default;
    };
    // A question of backlinksNaming() is remembered with its answer.
    QList<BacklinkItem> backlinksAccepted(const std::vector<KeyLookup>& lookups,
                                          const std::optional<QString>& excludedPath, const AcceptLink& accept,
                                          const Question* question) const;
    // backlinksNaming() for keys of many links: every step of the query (whether each
    // link has a key, the note it names, the first such link of each note, its item) is
    // taken on the pool's threads in one pass over the notes.
    QList<BacklinkItem> backlinksNamingInParallel(const std::vector<KeyLookup>& lookups,
                                                  const Question& question) const;
    // Keeps items as the answer to question, made of links (note, link); the last answer
    // instead where the same links made it.
    QList<BacklinkItem> remembered(const Question& question, std::vector<std::pair<qint32, qint32>> links,
                                   QList<BacklinkItem> items) const;
    // A link's place among the links of all notes, in the notes' order.
    size_t linkSlot(qint32 note, qint32 link) const { return size_t(m_firstSlot[size_t(note)] + link); }
    // The notes each target names, by the target's bytes as written.
    using Candidates = QHash<QByteArray, QList<qsizetype>>;
    // The place in notes() of the note a link names; -1: none. The notes a target may
    // name are looked up once per target in candidates.
    qint32 namedBy(qint32 note, qint32 link, Candidates& candidates) const;

    // The backlink the first matching link of a note gives: put together from what
    // resolving found, or made from the note's links as item() makes it.
    BacklinkItem itemOf(qint32 note, qint32 link) const;
    // The links resolved ahead, (note, link) in the notes' order.
    std::vector<std::pair<qint32, qint32>> linksToResolveAhead() const;
    // Resolves links[first, end); whether it was not stopped.
    bool resolveLinks(const std::vector<std::pair<qint32, qint32>>& links, size_t first, size_t end) const;

    QList<VaultNoteRef> m_notes;
    LinkCache m_links;
    mutable std::once_flag m_lookupMade;
    mutable std::atomic<bool> m_lookupReady = false;
    mutable KeyIndex m_byFoldedTarget;
    mutable KeyIndex m_byLinkKey;
    mutable std::shared_ptr<const LinkResolver> m_resolver;
    // Made with the lookup, filled as queries ask: by link slot, the note each link
    // names (-2: not resolved yet, -1: none).
    mutable std::vector<qint64> m_firstSlot;
    mutable std::unique_ptr<std::atomic<qint32>[]> m_named;
    // Filled by resolving ahead, by link slot: where its preview line lies and where the
    // link lies in UTF-16 units; readable once the link's flag is set.
    // (Left uninitialised until written: the pages of notes never resolved are not touched.)
    struct ResolvedLink {
        qint32 previewStart;
        qint32 previewEnd;
        qint32 utf16Location;
    };
    mutable std::unique_ptr<ResolvedLink[]> m_resolved;
    // Filled by resolving ahead, by place in each key index (folded target, link key):
    // sameKey when the slot's key is that of the slot before it (0: not known), so that
    // a query compares the key of a run of equal keys once.
    static constexpr quint8 sameKey = 1;
    mutable std::unique_ptr<std::atomic<quint8>[]> m_sameKeyAsBefore[2];
    mutable std::unique_ptr<std::atomic<bool>[]> m_linkResolved;
    mutable std::atomic<bool> m_resolvedAhead = false;
    mutable std::atomic<bool> m_resolvingStarted = false;
    mutable std::atomic<bool> m_stopResolving = false;
    // The last answer of backlinksNaming(), the question it answered and the links it was
    // made of: the same question, or other keys that find the same links, give the same
    // list again, shared rather than copied.
    mutable std::mutex m_lastAnswerMutex;
    mutable std::optional<Question> m_lastQuestion;
    mutable std::vector<std::pair<qint32, qint32>> m_lastAnswerLinks;
    mutable QList<BacklinkItem> m_lastAnswer;
};
