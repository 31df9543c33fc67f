#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "cloudworkspacebinding.h"
#include "documentcontentsnapshot.h"
#include "documentderivedvalues.h"
#include "documentlink.h"
#include "documentmode.h"
#include "documentproperty.h"
#include "documents/templatesidebarsnapshot.h"
#include "documents/textedit.h"
#include "documentstats.h"
#include "documentstatscore.h"
#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"
#include "pendinginput.h"
#include "settings/documenttemplatemetadata.h"

// One open document in memory: its text, title and file, mode, caret, template and
// cloud bindings, the checksum of the text last seen on disk, the modified flag, and
// caches of values derived from the text.
//
// Documents are shared (a tab, a view model and the sync manager may hold the same
// one): hand them around as std::shared_ptr<MarkdownDocument>, created without a
// parent. Every published field emits objectWillChange() before its new value is
// stored and changed() after it, also when the value stays the same. Main thread only.
class MarkdownDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(Timestamp lastModified READ lastModified WRITE setLastModified NOTIFY changed)
    Q_PROPERTY(std::optional<DocumentTemplateMetadata> templateMetadata READ templateMetadata WRITE setTemplateMetadata
                   NOTIFY changed)
    Q_PROPERTY(std::optional<CloudWorkspaceBinding> workspaceBinding READ workspaceBinding WRITE setWorkspaceBinding
                   NOTIFY changed)
    Q_PROPERTY(std::optional<QString> fileURL READ fileURL WRITE setFileURL NOTIFY changed)
    Q_PROPERTY(DocumentMode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(qint64 cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY changed)
    Q_PROPERTY(qint64 cursorRow READ cursorRow WRITE setCursorRow NOTIFY changed)
    Q_PROPERTY(qint64 cursorColumn READ cursorColumn WRITE setCursorColumn NOTIFY changed)
    Q_PROPERTY(std::optional<QString> lastKnownDiskChecksum READ lastKnownDiskChecksum WRITE setLastKnownDiskChecksum
                   NOTIFY changed)
    Q_PROPERTY(bool isModified READ isModified WRITE setIsModified NOTIFY changed)
    Q_PROPERTY(QString formattedTitle READ formattedTitle NOTIFY changed)

public:
    // fileURL is the absolute path of the document's file; none for an untitled
    // document. The mode starts as markdown, the caret as 0 / 1 / 1.
    MarkdownDocument(const QUuid& id, const QString& title, const QString& content, Timestamp lastModified,
                     const std::optional<QString>& fileURL = std::nullopt,
                     const std::optional<DocumentTemplateMetadata>& templateMetadata = std::nullopt,
                     const std::optional<CloudWorkspaceBinding>& workspaceBinding = std::nullopt);
    // The same with a new random id.
    MarkdownDocument(const QString& title, const QString& content, Timestamp lastModified,
                     const std::optional<QString>& fileURL = std::nullopt,
                     const std::optional<DocumentTemplateMetadata>& templateMetadata = std::nullopt,
                     const std::optional<CloudWorkspaceBinding>& workspaceBinding = std::nullopt);
    ~MarkdownDocument() override;

    // Loads a regular file as strict UTF-8 text into a new document: title from the
    // file name without its last extension, mode from the extension, lastModified
    // from the file, lastKnownDiskChecksum from the text. A FIFO, device, socket or
    // directory is refused without being read.
    static std::expected<std::shared_ptr<MarkdownDocument>, FileError> load(const QString& path);
    // The two halves of load(): reading and decoding the file, which touches no object
    // and may run on any thread, and making the document of what was read (the thread
    // that is to own it).
    struct FileText {
        QString text;
        QString checksum;
        Timestamp modificationTime;
    };
    static std::expected<FileText, FileError> readFile(const QString& path);
    static std::shared_ptr<MarkdownDocument> fromFile(const QString& path, FileText file);

    const QUuid& id() const { return m_id; }
    const QString& title() const { return m_title; }
    // The text as every edit so far left it (edits noted by updateContent are laid onto
    // it first).
    const QString& content() const;
    // The text of this moment without putting it together here: the text as last put
    // together (a shared copy) and the edits noted since. text() puts it together on
    // whichever thread asks, into memory of its own; nothing of the document is read.
    using ContentSnapshot = DocumentContentSnapshot;
    ContentSnapshot contentSnapshot() const { return ContentSnapshot{m_content, m_pendingEdits}; }
    // Takes `text`, the content of content revision `revision` put together elsewhere
    // (ContentSnapshot::text()), as the content, so that it need not be put together
    // again here (a clean state of that revision takes it too). Nothing changes when the
    // content has changed since.
    void adoptContentText(const QString& text, quint64 revision);
    // Its length, without laying noted edits onto it.
    qsizetype contentLength() const { return m_contentLength; }
    // The `length` units (at most) of the text at `from`, read through the noted edits
    // without laying them onto it: a stretch costs its own length, not the text's.
    QString contentSlice(qsizetype from, qsizetype length) const;
    Timestamp lastModified() const { return m_lastModified; }
    const std::optional<DocumentTemplateMetadata>& templateMetadata() const { return m_templateMetadata; }
    const std::optional<CloudWorkspaceBinding>& workspaceBinding() const { return m_workspaceBinding; }
    const std::optional<QString>& fileURL() const { return m_fileURL; }
    DocumentMode mode() const { return m_mode; }
    qint64 cursorPosition() const { return m_cursorPosition; }
    qint64 cursorRow() const { return m_cursorRow; }
    qint64 cursorColumn() const { return m_cursorColumn; }
    const std::optional<QString>& lastKnownDiskChecksum() const { return m_lastKnownDiskChecksum; }
    bool isModified() const { return m_isModified; }

    void setTitle(const QString& title);
    // Clears all caches; lastModified stays (updateContent sets it too).
    void setContent(const QString& content);
    void setLastModified(Timestamp lastModified);
    // Clears the template detection and template sidebar caches, not the statistics.
    void setTemplateMetadata(const std::optional<DocumentTemplateMetadata>& templateMetadata);
    void setWorkspaceBinding(const std::optional<CloudWorkspaceBinding>& workspaceBinding);
    void setFileURL(const std::optional<QString>& fileURL);
    void setMode(DocumentMode mode);
    void setCursorPosition(qint64 cursorPosition);
    void setCursorRow(qint64 cursorRow);
    void setCursorColumn(qint64 cursorColumn);
    void setLastKnownDiskChecksum(const std::optional<QString>& checksum);
    // Driven by the document's owners; the document never sets it itself.
    void setIsModified(bool isModified);

    // The clean state: the text and the explicit template binding as they were when the
    // document was made, loaded or last saved. Edits that bring both back (undoing them,
    // above all) leave the document as clean as it was; the owners set the modified flag
    // from differsFromCleanState() after each edit. The text is kept as it stands (a
    // snapshot, shared with the content), never put together for it.
    void markClean();
    // The clean state is the text of content revision `revision` and the binding given:
    // what a save wrote while the document went on being edited.
    void markClean(const ContentSnapshot& text, quint64 revision,
                   const std::optional<DocumentTemplateMetadata>& templateMetadata);
    // The revision to give markClean() for a text that no revision of the content was (a
    // text written with a rename's links, the file's text once its links were rewritten).
    static constexpr quint64 noRevision = ~quint64(0);
    // The document has no clean state (a new document made from a template counts as
    // unsaved until it is saved): it differs from it whatever it holds.
    void forgetCleanState();
    bool hasCleanState() const { return m_cleanState.has_value(); }
    // The clean state's text as it is kept (empty without a clean state): for an owner
    // that lets a long text go elsewhere before it marks the document clean again.
    ContentSnapshot cleanText() const { return m_cleanState ? m_cleanState->text : ContentSnapshot{}; }
    // Whether the text or the explicit binding differs from the clean state. Reads the
    // text only when its length is that of the clean text and it has been edited since.
    bool differsFromCleanState() const;

    // Sets the content (clearing the caches) and lastModified to now, also when the
    // text is unchanged. The modified flag is left to the owner.
    void updateContent(const QString& text);
    // The same for an edit of the content: `removed` units at `position` (both clamped
    // to the content) replaced by `text`. The edit is noted and laid onto the content
    // when it is next read (content() and everything built on it), several at once, so
    // that a keystroke in a long text moves none of it. Signals and caches as
    // updateContent.
    void updateContent(qsizetype position, qsizetype removed, QStringView text);
    // The same for an edit made in an editor, with where it stands in that editor's undo
    // history: other editors that show the content take it as the same kind of step
    // (lastRangeEdit()). `continuesPrevious`: the edit joined the undo step of the one
    // before it (a run of typing), which was the content's change before this one.
    void updateContent(qsizetype position, qsizetype removed, QStringView text, HistoryMove move,
                       bool continuesPrevious);
    // An edit of a range (updateContent of a range, or an editContent() of one edit),
    // while it is the content's last change: an editor that held the text from before it
    // (the other column showing the same note) takes it as an edit of its own instead of
    // reading the text afresh.
    struct RangeEdit {
        TextEdit edit;
        HistoryMove move = HistoryMove::edit;
        bool continuesPrevious = false;
    };
    std::optional<RangeEdit> lastRangeEdit() const;
    // Sets the content to the text as one edit of the stretch in which the two differ
    // (updateContent of a range), and offers that edit to the editors showing the
    // document (offeredEdit()): an editor that held the text from before takes it as an
    // edit of its own, one step that its undo takes back. False, and nothing changed,
    // when the text is the same.
    bool editContent(const QString& text);
    // How an edit offered to the editors stands to the edit offered before it.
    enum class EditStep {
        own, // a step of its own in an editor's undo history
        // The next keystroke of a run typed into one field: while the edit offered before
        // it is still the content's last change, an editor whose last undo step that edit
        // is takes this one into the same step, so that one undo takes back the run.
        continuing,
    };
    // What turns the links of a text of the note to a renamed note's new name, given that
    // text (the edits, ascending, see TextEdit). Any thread.
    using LinkRewrite = std::function<QList<TextEdit>(QStringView text)>;
    // A change made by editContent(): its edits, ascending in the offsets of the text
    // before it (see TextEdit).
    struct OfferedEdit {
        QList<TextEdit> edits;
        // Continues the edit offered before it, which was the content's change before
        // this one (EditStep::continuing).
        bool continuesPrevious = false;
        // The change is a rename's rewrite of links, made by this (rewriteLinks): no step
        // of anyone's undo history.
        std::shared_ptr<const LinkRewrite> linkRewrite;
    };
    // The change editContent() made, while it is the content's last change.
    std::optional<OfferedEdit> offeredEdit() const;
    // A change of the document's own state that goes with an offered edit (a template
    // binding made with the text it inserts): an editor that takes the edit as one step
    // of its undo history undoes and redoes this change with it. Called on the main
    // thread; the document may be gone by then (the callbacks hold it weakly).
    struct CompanionChange {
        std::function<void()> undo;
        std::function<void()> redo;
    };
    // editContent() with a change that goes with it. The change has been made already;
    // it only joins the edit's step in the undo history.
    bool editContent(const QString& text, std::shared_ptr<const CompanionChange> companion,
                     EditStep step = EditStep::own);
    // Changes the content by several edits at once, each in the offsets of the content
    // before the change, ascending and apart (see TextEdit; edits that change nothing are
    // left out): one content revision and one contentChanged, and the edits are offered
    // to the editors as one change (offeredEdit()), which an editor takes as one step
    // that keeps its caret and selection with the text around them. Only the edited
    // stretches are read and written while few edits are noted; many are laid onto the
    // content in one pass. False, and nothing changed, when no edit changes anything or
    // the edits are not ordered within the content.
    bool editContent(QList<TextEdit> edits, std::shared_ptr<const CompanionChange> companion = {},
                     EditStep step = EditStep::own);
    // The same edits, with the content they give put together already (elsewhere, on a
    // pool thread, from this content): taken as it is when many edits would be laid onto
    // the content here, instead of copying a long text on the window's thread.
    bool editContent(QList<TextEdit> edits, const QString& result);
    // The link edits a rename made to the content (`rewrite` of it), as editContent() of
    // them, offered to the editors as a change that is no step of their undo history: an
    // editor takes the new links into its text and into every step of its history, so
    // that undo and redo take back and bring back only what the user did, never the old
    // links. The document keeps `rewrite` for its saves (keepLinksRewritten). `result`,
    // when given, is the content the edits give, put together elsewhere.
    bool rewriteLinks(QList<TextEdit> edits, std::shared_ptr<const LinkRewrite> rewrite,
                      const QString& result = QString());
    // A rename that changes nothing of the content (rewriteLinks() with no edit that
    // changes anything, say): the editors' undo histories take its links all the same, as
    // their texts before and after may hold links it rewrites (historyLinksRewritten).
    void offerLinkRewriteToHistories(std::shared_ptr<const LinkRewrite> rewrite);
    // The change offered with the last edit, while that edit is offered.
    std::shared_ptr<const CompanionChange> offeredCompanion() const;
    // The line break that editors showing the document put in for a new line: the one the
    // first editor to show the content took for it. Edits of the content keep it;
    // setContent forgets it, so that a text set anew (a load, a reload) gives its own.
    const std::optional<QString>& typedLineBreak() const { return m_typedLineBreak; }
    void setTypedLineBreak(const QString& lineBreak) { m_typedLineBreak = lineBreak; }
    // Increases by one with every change of the content (setContent, updateContent and
    // everything built on them), also when the text stays the same.
    quint64 contentRevision() const { return m_contentRevision; }
    // Gives the content room to grow at its start and its end, so that the first edits
    // of a range near its start need not make that room while someone types (see
    // TextSplice). The content stays as it is; nothing is announced. A content of
    // roomAwayLength units or more is copied into its room on a pool thread (a tenth of
    // a second for 70 MB), and the copy takes its place only while the content is still
    // the text copied; an edit made meanwhile makes the room itself, as without it.
    void makeRoomForContentEdits();
    static constexpr qsizetype roomAwayLength = qsizetype(1) << 22;
    // Clears the template detection, template sidebar and statistics caches.
    void invalidateContentCaches();
    // The queue of input that waits for the note's text (see PendingInput); null until
    // an editor first holds input for the note. The document owns it: it goes with the
    // document, and a document set a queue keeps it.
    PendingInput* pendingInput() const { return m_pendingInput; }
    void setPendingInput(PendingInput* input);
    // The link edits of a rename that the document took (see rewriteLinks): every save
    // writes its text through them, until a save finds nothing left for them to change. A
    // text that stood from before the document took them (a save asked while the links
    // were rewritten, keys that waited for the text and were stored over it) thus never
    // writes the old links back. The function is called on the thread that saves.
    void keepLinksRewritten(std::shared_ptr<const LinkRewrite> rewrite);
    const QList<std::shared_ptr<const LinkRewrite>>& linkRewrites() const { return m_linkRewrites; }
    // A save wrote a text in which these changed nothing: they are let go.
    void letGoOfLinkRewrites(const QList<std::shared_ptr<const LinkRewrite>>& settled);
    // cursorPosition = row * 10000 + column (held at the 64-bit limits), then
    // cursorRow, then cursorColumn.
    void updateCursorPosition(qint64 row, qint64 column);

    // SHA-256 of the text's UTF-8 bytes as 64 lowercase hexadecimal digits. The bytes
    // are those QString::toUtf8 gives and a save writes, so an unpaired surrogate
    // (which no file can bring in) counts as the "?" written in its place. They are
    // made and hashed a stretch at a time (ContentSnapshot::forEachUtf8Stretch).
    static QString checksum(const QString& text);
    static QString checksum(const ContentSnapshot& text);

    // The file name to show: with a file, the title plus "." and the file's extension
    // when it has one; without a file, the title, with ".md" added unless it already
    // ends so (case-sensitive).
    QString formattedTitle() const;

    // Equal id, title, content, lastModified, templateMetadata and workspaceBinding;
    // the file, mode, caret, checksum, modified flag and caches take no part.
    bool equals(const MarkdownDocument& other) const;
    bool operator==(const MarkdownDocument& other) const { return equals(other); }

    // Keys "id", "title", "content", "lastModified", "fileURL" (absolute path or null),
    // "cursorPosition", "isModified", then "templateMetadata" and "workspaceBinding"
    // when present, then "mode".
    OrderedJson toJson() const;
    // "id", "title", "content" and "lastModified" are required; a missing "mode" is
    // markdown and any text other than the three modes fails; a "fileURL" must be an
    // absolute path. The caret row and column stay 1, the checksum and caches empty.
    static JsonResult<std::shared_ptr<MarkdownDocument>> fromJson(const QJsonValue& value);

    // The template binding in force: the explicit one, else the one detected from the
    // front matter and title (cached until the content or title changes).
    void refreshTemplateMetadataIfNeeded();
    std::optional<DocumentTemplateMetadata> effectiveTemplateMetadata();
    bool isTemplateDefinition();
    // What the template sidebar shows; none without a binding in force.
    void refreshTemplateSidebarIfNeeded();
    std::optional<TemplateSidebarSnapshot> templateSidebarSnapshot();

    // Front matter of the content.
    QList<DocumentProperty> parsedProperties() const;
    // The same when it is at hand: remembered for the current content, or read from
    // its first propertiesAtHandLength units (a block that closes there, no block at
    // all). Nothing when the block runs on past them (a value of megabytes): that
    // reading is for a pool thread (Frontmatter::parsedProperties over a snapshot of
    // the text), and adoptParsedProperties() takes its result.
    std::optional<QList<DocumentProperty>> propertiesAtHand() const;
    static constexpr qsizetype propertiesAtHandLength = qsizetype(1) << 16;
    // Takes properties read elsewhere from the content of `revision`, with the
    // Frontmatter::readExtent of that text, while the content is still that of
    // `revision`; false, and nothing taken, otherwise.
    bool adoptParsedProperties(quint64 revision, const QList<DocumentProperty>& properties, qsizetype extent);
    // Rewrites the front matter from a property map, adds or replaces one property, or
    // removes one; only the lines concerned change. False (content unchanged) when a
    // key cannot be written (empty, or holding ":" or a line break) or, for
    // setDocumentProperty, holds a nested value. Each is offered to the editors as the
    // edits of the lines it changes (editContent(), TextEdits::lineDifferences), so that
    // undo takes it back and a caret elsewhere stays with its text; `step` says whether a
    // setting continues the one before it (typing into the value's field).
    bool updateFrontmatter(const QHash<QString, QString>& properties);
    bool setDocumentProperty(const DocumentProperty& property, EditStep step = EditStep::own);
    void removeDocumentProperty(const QString& key);
    // The wikilinks of the content in text order.
    QList<DocumentLink> wikilinks() const;
    // The note identity: front matter "note_id" or "id", else "path:" + the relative path.
    QString resolvedNoteID(const std::optional<QString>& relativePath) const;

    // Rewrites the trailing meta block of a template-bound document (called while
    // saving); every byte outside the block stays. Nothing changes without a binding.
    void updateMetaEndBlock();

    // Words, characters, lines and links of the content; computed once per content.
    DocumentStatsCore documentStatsCore();
    // DocumentStatistics::signature of the content, hashed once per content revision.
    quint64 contentSignature() const;
    // Whether the statistics, template detection and template sidebar caches answer for
    // the current content and title without reading the text (see DocumentAnalyzer).
    bool hasCurrentDerivedValues() const;
    // Takes in values computed elsewhere (DocumentDerivedValues::compute over a copy of
    // the text): only while the content is still that of `revision` and the title and
    // explicit template binding are those they were computed for. Fills the caches as
    // reading them would; nothing is announced. False, and nothing taken, otherwise.
    bool adoptDerivedValues(quint64 revision, const DocumentDerivedValues& values);
    // The same with the caret's row and column.
    DocumentStats documentStats();

    // Caches of values derived from the text, kept for the template detection, the
    // template sidebar and the statistics. A cache is valid only when both its
    // signature and its value are present and the signature equals a fresh one.
    const std::optional<quint64>& cachedTemplateDetectionSignature() const
    {
        return m_cachedTemplateDetectionSignature;
    }
    const std::optional<DocumentTemplateMetadata>& cachedDetectedTemplateMetadata() const
    {
        return m_cachedDetectedTemplateMetadata;
    }
    const std::optional<quint64>& cachedTemplateSidebarSignature() const { return m_cachedTemplateSidebarSignature; }
    const std::optional<TemplateSidebarSnapshot>& cachedTemplateSidebarSnapshot() const
    {
        return m_cachedTemplateSidebarSnapshot;
    }
    const std::optional<quint64>& cachedDocumentStatsSignature() const { return m_cachedDocumentStatsSignature; }
    const std::optional<DocumentStatsCore>& cachedDocumentStatsCore() const { return m_cachedDocumentStatsCore; }

    void setCachedTemplateDetectionSignature(const std::optional<quint64>& signature)
    {
        m_cachedTemplateDetectionSignature = signature;
    }
    void setCachedDetectedTemplateMetadata(const std::optional<DocumentTemplateMetadata>& value)
    {
        m_cachedDetectedTemplateMetadata = value;
    }
    void setCachedTemplateSidebarSignature(const std::optional<quint64>& signature)
    {
        m_cachedTemplateSidebarSignature = signature;
    }
    void setCachedTemplateSidebarSnapshot(const std::optional<TemplateSidebarSnapshot>& value)
    {
        m_cachedTemplateSidebarSnapshot = value;
    }
    void setCachedDocumentStatsSignature(const std::optional<quint64>& signature)
    {
        m_cachedDocumentStatsSignature = signature;
    }
    void setCachedDocumentStatsCore(const std::optional<DocumentStatsCore>& value)
    {
        m_cachedDocumentStatsCore = value;
    }

signals:
    // Before a published field takes its new value.
    void objectWillChange();
    // After it took it.
    void changed();
    // After changed(), only when the field's value really changed: the text (in place
    // or whole), the title, the file, the mode and the modified flag.
    void contentChanged();
    // A rename's link edits for the editors' undo histories alone (offerLinkRewriteToHistories).
    void historyLinksRewritten(std::shared_ptr<const MarkdownDocument::LinkRewrite> rewrite);
    void titleChanged(const QString& title);
    void fileURLChanged(const std::optional<QString>& fileURL);
    void modeChanged(DocumentMode mode);
    void isModifiedChanged(bool isModified);

private:
    void clearTemplateCaches();

    QUuid m_id;
    QString m_title;
    // Holds the text once m_pendingEdits are laid onto it (see content()).
    mutable QString m_content;
    std::optional<QString> m_typedLineBreak;
    mutable DeferredTextEdits m_pendingEdits;
    qsizetype m_contentLength = 0;
    // The last reading of the front matter and how many leading units of the content it
    // depended on (Frontmatter::readExtent): an edit after those keeps it.
    struct ParsedProperties {
        QList<DocumentProperty> properties;
        qsizetype extent = 0;
    };
    mutable std::optional<ParsedProperties> m_parsedProperties;
    quint64 m_contentRevision = 0;
    // Room for edits is being made on a pool thread (makeRoomForContentEdits).
    bool m_makingRoom = false;
    // Notes edits (ordered, in the offsets of the content as it stands) as one change of
    // the content: signals and caches as updateContent.
    void updateContent(const QList<TextEdit>& edits, const QString* result = nullptr);
    // editContent() of edits; result, when given, is the content they give.
    bool editContentGiving(QList<TextEdit> edits, std::shared_ptr<const CompanionChange> companion, EditStep step,
                           const QString* result, std::shared_ptr<const LinkRewrite> linkRewrite = {});
    // The last edit of a range and the revision it made.
    std::optional<std::pair<quint64, RangeEdit>> m_lastRangeEdit;
    // The edit editContent() made and the revision it made.
    std::optional<std::pair<quint64, OfferedEdit>> m_offeredEdit;
    std::shared_ptr<const CompanionChange> m_offeredCompanion;
    PendingInput* m_pendingInput = nullptr;
    QList<std::shared_ptr<const LinkRewrite>> m_linkRewrites;
    struct CleanState {
        ContentSnapshot text;
        qsizetype length = 0;
        // The content revision whose text it is.
        quint64 revision = 0;
        std::optional<DocumentTemplateMetadata> templateMetadata;
    };
    // Once the content of the clean state's revision has been put together, the clean
    // state holds that text instead of its parts (which may hold a text no one else does).
    void shareCleanText() const;
    mutable std::optional<CleanState> m_cleanState;
    Timestamp m_lastModified;
    std::optional<DocumentTemplateMetadata> m_templateMetadata;
    std::optional<CloudWorkspaceBinding> m_workspaceBinding;
    std::optional<QString> m_fileURL;
    DocumentMode m_mode = DocumentMode::markdown;
    std::optional<quint64> m_cachedTemplateDetectionSignature;
    std::optional<DocumentTemplateMetadata> m_cachedDetectedTemplateMetadata;
    std::optional<quint64> m_cachedTemplateSidebarSignature;
    std::optional<TemplateSidebarSnapshot> m_cachedTemplateSidebarSnapshot;
    std::optional<quint64> m_cachedDocumentStatsSignature;
    std::optional<DocumentStatsCore> m_cachedDocumentStatsCore;
    // contentSignature() and the content revision it was hashed for.
    mutable std::optional<std::pair<quint64, quint64>> m_contentSignature;
    qint64 m_cursorPosition = 0;
    qint64 m_cursorRow = 1;
    qint64 m_cursorColumn = 1;
    std::optional<QString> m_lastKnownDiskChecksum;
    bool m_isModified = false;
};
