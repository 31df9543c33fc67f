/*
 * Holds a note's text with its title, file, cursor and metadata, and keeps what is worked out from
 * the text in step with it. The text is m_content with the edits in m_pendingEdits, which
 * content() lays onto it on demand. m_contentRevision goes up when the text is changed; the
 * content signature, offered edits and results brought from elsewhere count only while their
 * revision is the present one. editContentGiving() records an edit as offered before
 * updateContent() carries it out and announces it. Properties, statistics and template data are
 * read on request and remembered.
 */
#include "markdowndocument.h"

#include "documentstatistics.h"
#include "frontmatter.h"
#include "metaendblock.h"
#include "noteidentity.h"
#include "templatedetection.h"
#include "wikilinks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>

#include "filename.h"
#include "foundation/futures.h"
#include "foundation/recordequality.h"
#include "foundation/textrules.h"
#include "foundation/textsplice.h"
#include "foundation/uuidtext.h"
#include "safefilereader.h"
#include "settings/l10n.h"
#include "utf8text.h"

MarkdownDocument::MarkdownDocument(const QUuid& id, const QString& title, const QString& content,
                                   Timestamp lastModified, const std::optional<QString>& fileURL,
                                   const std::optional<DocumentTemplateMetadata>& templateMetadata,
                                   const std::optional<CloudWorkspaceBinding>& workspaceBinding)
    : m_id(id)
    , m_title(title)
    , m_content(content)
    , m_contentLength(content.size())
    , m_lastModified(lastModified)
{
    // The optional values go through their setters, like later changes.
    setFileURL(fileURL);
    setTemplateMetadata(templateMetadata);
    setWorkspaceBinding(workspaceBinding);
    // Comes last, because the clean state takes in the template metadata set above; a new document
    // thus does not differ from its clean state.
    markClean();
}

MarkdownDocument::MarkdownDocument(const QString& title, const QString& content, Timestamp lastModified,
                                   const std::optional<QString>& fileURL,
                                   const std::optional<DocumentTemplateMetadata>& templateMetadata,
                                   const std::optional<CloudWorkspaceBinding>& workspaceBinding)
    : MarkdownDocument(UuidText::random(), title, content, lastModified, fileURL, templateMetadata, workspaceBinding)
{
}

MarkdownDocument::~MarkdownDocument() = default;

namespace {

// From this size on a loaded file's checksum is worked out beside its decoding.
constexpr qsizetype checksumAwayFrom = 1 << 20;

} // namespace

// Makes no document: it gives text, checksum and time, from which fromFile() builds one.
std::expected<MarkdownDocument::FileText, FileError> MarkdownDocument::readFile(const QString& path)
{
    auto file = SafeFileReader::readRegularFile(path);
    if (!file)
        return std::unexpected(file.error());
    // Valid UTF-8 that decodes to the text is exactly what the text encodes to: the
    // checksum is that of the bytes read, without encoding the text once more. A
    // large file's is worked out on a pool thread while the text is decoded.
    const QByteArray& bytes = file->bytes;
    // Holds a reference to the bytes in `file`, which must stay alive and unchanged until the
    // checksum is there.
    const auto checksum = [&bytes] {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    QFuture<QString> checksumAway;
    if (bytes.size() >= checksumAwayFrom)
        checksumAway = QtConcurrent::run(checksum);
    // The text gets the room that editing it in place wants now, with its one
    // allocation (see makeRoomForContentEdits).
    auto decoded = Utf8Text::decode(bytes, std::max<qsizetype>(1024, bytes.size() / 64));
    // The room asked for above is 16384 for a file of 1048576 bytes, and 1024 for a file below
    // 65536.
    FileText read;
    // Waits for the pool thread before any return below, so that the bytes it reads are not freed
    // under it. A small file started no thread: the future is then not valid and the checksum is
    // worked out here.
    read.checksum = checksumAway.isValid() ? checksumAway.result() : checksum();
    if (!decoded)
        return std::unexpected(
            FileError::withMessage(EILSEQ, path, L10n::f(QStringLiteral("services.document.not_utf8"))));
    read.text = std::move(*decoded);
    read.modificationTime = file->modificationTime;
    return read;
}

// The document gets a fresh random id at each load and its title from the file's name. The path is
// made absolute, as fromJson() accepts no other.
std::shared_ptr<MarkdownDocument> MarkdownDocument::fromFile(const QString& path, FileText file)
{
    auto document = std::make_shared<MarkdownDocument>(UuidText::random(), FileName::withoutExtension(path),
                                                       file.text, file.modificationTime,
                                                       QFileInfo(path).absoluteFilePath());
    // Lets go of this function's share of the text: a QString that others still hold is copied as
    // a whole when it is changed.
    file.text = QString();
    document->setMode(DocumentModes::forPath(path));
    document->setLastKnownDiskChecksum(file.checksum);
    return document;
}

std::expected<std::shared_ptr<MarkdownDocument>, FileError> MarkdownDocument::load(const QString& path)
{
    auto read = readFile(path);
    if (!read)
        return std::unexpected(read.error());
    return fromFile(path, std::move(*read));
}

void MarkdownDocument::setTitle(const QString& title)
{
    // The argument may refer to something a listener changes on objectWillChange(), so it is
    // copied before the signal. The other setters that take a reference do the same.
    const QString value = title;
    const bool differs = value != m_title;
    emit objectWillChange();
    m_title = value;
    emit changed();
    // changed() goes out even for an equal title, titleChanged() only for a different one.
    if (differs)
        emit titleChanged(m_title);
}

// Takes over the present text put together elsewhere, in place of m_content and the edits noted on
// it.
void MarkdownDocument::adoptContentText(const QString& text, quint64 revision)
{
    // A text that comes too late, after another change, is dropped; the length is a cheap second
    // check.
    if (revision != m_contentRevision || text.size() != m_contentLength)
        return;
    // The same text: no signal, no cache to clear.
    m_pendingEdits.clear();
    m_content = text;
    shareCleanText();
}

// Although const, this may rewrite m_content. Code that reads m_content directly misses the noted
// edits. The reference is to the member itself, so it shows later changes too.
const QString& MarkdownDocument::content() const
{
    if (!m_pendingEdits.isEmpty()) {
        m_pendingEdits.applyTo(m_content);
        shareCleanText();
    }
    return m_content;
}

void MarkdownDocument::shareCleanText() const
{
    // A clean state taken while edits were noted holds an older text and those edits. Once the
    // same revision stands whole in m_content, the clean state shares that string instead, and the
    // older text can be freed.
    if (m_cleanState && m_cleanState->revision == m_contentRevision && m_pendingEdits.isEmpty()
        && !m_cleanState->text.edits.isEmpty())
        m_cleanState->text = ContentSnapshot{m_content, {}};
}

void MarkdownDocument::setContent(const QString& content)
{
    const QString value = content;
    // Strings that share their data are equal without a comparison. The call to content() comes
    // first, so that m_content is whole when it is compared.
    const bool differs = !value.isSharedWith(this->content()) && value != m_content;
    emit objectWillChange();
    // The noted edits belong to the old text; left here they would be laid onto the new one.
    m_pendingEdits.clear();
    m_parsedProperties.reset();
    m_content = value;
    m_contentLength = m_content.size();
    m_typedLineBreak.reset();
    // Goes up even when the text is equal, which also makes the last range edit and the offered
    // edit out of date without clearing them.
    ++m_contentRevision;
    invalidateContentCaches();
    emit changed();
    if (differs)
        emit contentChanged();
}

void MarkdownDocument::setLastModified(Timestamp lastModified)
{
    emit objectWillChange();
    m_lastModified = lastModified;
    emit changed();
}

void MarkdownDocument::setTemplateMetadata(const std::optional<DocumentTemplateMetadata>& templateMetadata)
{
    const auto value = templateMetadata;
    emit objectWillChange();
    m_templateMetadata = value;
    // The cache signatures cover text and title but not this metadata, so a sidebar snapshot made
    // with the old value would otherwise still pass as current.
    clearTemplateCaches();
    emit changed();
}

void MarkdownDocument::setWorkspaceBinding(const std::optional<CloudWorkspaceBinding>& workspaceBinding)
{
    const auto value = workspaceBinding;
    emit objectWillChange();
    m_workspaceBinding = value;
    emit changed();
}

void MarkdownDocument::setFileURL(const std::optional<QString>& fileURL)
{
    const auto value = fileURL;
    const bool differs = value != m_fileURL;
    emit objectWillChange();
    m_fileURL = value;
    emit changed();
    if (differs)
        emit fileURLChanged(m_fileURL);
}

void MarkdownDocument::setMode(DocumentMode mode)
{
    const bool differs = mode != m_mode;
    emit objectWillChange();
    m_mode = mode;
    emit changed();
    if (differs)
        emit modeChanged(m_mode);
}

void MarkdownDocument::setCursorPosition(qint64 cursorPosition)
{
    emit objectWillChange();
    m_cursorPosition = cursorPosition;
    emit changed();
}

void MarkdownDocument::setCursorRow(qint64 cursorRow)
{
    emit objectWillChange();
    m_cursorRow = cursorRow;
    emit changed();
}

void MarkdownDocument::setCursorColumn(qint64 cursorColumn)
{
    emit objectWillChange();
    m_cursorColumn = cursorColumn;
    emit changed();
}

void MarkdownDocument::setLastKnownDiskChecksum(const std::optional<QString>& checksum)
{
    const auto value = checksum;
    emit objectWillChange();
    m_lastKnownDiskChecksum = value;
    emit changed();
}

// The flag is whatever callers set; it is not derived from differsFromCleanState().
void MarkdownDocument::setIsModified(bool isModified)
{
    const bool differs = isModified != m_isModified;
    emit objectWillChange();
    m_isModified = isModified;
    emit changed();
    if (differs)
        emit isModifiedChanged(m_isModified);
}

// Makes the present text and template metadata the state that differsFromCleanState() compares
// with; m_isModified is left alone.
void MarkdownDocument::markClean()
{
    // The edits noted are kept as they are: putting a long text together here would
    // copy it on the window's thread.
    m_cleanState = CleanState{contentSnapshot(), m_contentLength, m_contentRevision, m_templateMetadata};
}

// For a text that need not be the present one: `revision` is the revision of the text given, so
// changes made after it still count as differences.
void MarkdownDocument::markClean(const ContentSnapshot& text, quint64 revision,
                                 const std::optional<DocumentTemplateMetadata>& templateMetadata)
{
    m_cleanState = CleanState{text, text.length(), revision, templateMetadata};
    shareCleanText();
}

void MarkdownDocument::forgetCleanState()
{
    m_cleanState.reset();
}

bool MarkdownDocument::differsFromCleanState() const
{
    // The cheap checks come first. Without a clean state the document counts as different.
    if (!m_cleanState || m_cleanState->length != m_contentLength
        || m_cleanState->templateMetadata != m_templateMetadata)
        return true;
    // The same revision means the same text, so nothing is read.
    if (m_cleanState->revision == m_contentRevision)
        return false;
    // Compared part by part: the clean text is not put together for it.
    const QString& current = content();
    // The lengths are equal here, so the slices stay inside the present text. A text changed and
    // then changed back is found equal, though its revision is higher.
    qsizetype at = 0;
    return !m_cleanState->text.forEachStretch([&current, &at](QStringView part) {
        const bool same = QStringView(current).sliced(at, part.size()) == part;
        at += part.size();
        return same;
    });
}

void MarkdownDocument::updateContent(const QString& text)
{
    setContent(text);
    setLastModified(Timestamp::now());
}

void MarkdownDocument::updateContent(qsizetype position, qsizetype removed, QStringView text)
{
    updateContent(position, removed, text, HistoryMove::edit, false);
}

std::optional<MarkdownDocument::RangeEdit> MarkdownDocument::lastRangeEdit() const
{
    // The edit is stored with the revision it led to; after any other change of the text the
    // numbers differ and there is no last range edit.
    if (!m_lastRangeEdit || m_lastRangeEdit->first != m_contentRevision)
        return std::nullopt;
    return m_lastRangeEdit->second;
}

void MarkdownDocument::updateContent(qsizetype position, qsizetype removed, QStringView text, HistoryMove move,
                                     bool continuesPrevious)
{
    // A text that is part of the content is copied before anyone hears of the change.
    const bool inside = !text.isEmpty() && text.data() >= m_content.constData()
        && text.data() < m_content.constData() + m_content.size();
    // A view into m_content would show other characters, or freed memory, once the edits are laid
    // onto it.
    const QString ownCopy = inside ? text.toString() : QString();
    const QStringView replacement = inside ? QStringView(ownCopy) : text;
    emit objectWillChange();
    // Ranges are cut to the text: with a length of 10, position 8 and 5 removed become start 8 and
    // length 2.
    const qsizetype start = std::clamp<qsizetype>(position, 0, m_contentLength);
    const qsizetype length = std::clamp<qsizetype>(removed, 0, m_contentLength - start);
    // An edit that keeps the length may keep the text too: only then is the text read.
    const bool differs = replacement.size() != length || QStringView(content()).sliced(start, length) != replacement;
    // The caller's wish alone is not enough: the previous range edit must also have led to the
    // present text.
    const bool continues = continuesPrevious && m_lastRangeEdit && m_lastRangeEdit->first == m_contentRevision;
    // Stored under the revision that this edit is about to give, before changed() goes out, so
    // that a listener can already ask lastRangeEdit().
    m_lastRangeEdit = std::pair{m_contentRevision + 1,
                                RangeEdit{TextEdit{start, length, replacement.toString()}, move, continues}};
    m_pendingEdits.add(start, length, replacement);
    // The properties depend on the units before `extent` alone. With an extent of 40, an edit at
    // 40 keeps them and one at 39 drops them.
    if (m_parsedProperties && start < m_parsedProperties->extent)
        m_parsedProperties.reset();
    // Counted along, so that the length is known without laying the noted edits onto the text.
    m_contentLength += replacement.size() - length;
    // Past the limit the edits are laid on at once, which keeps the list of noted ones short.
    if (m_pendingEdits.count() > DeferredTextEdits::maximumCount)
        m_pendingEdits.applyTo(m_content);
    ++m_contentRevision;
    invalidateContentCaches();
    emit changed();
    if (differs)
        emit contentChanged();
    setLastModified(Timestamp::now());
}

// Expects edits in rising order, with positions in the text as it stands before the first of them;
// editContentGiving() checks this. `result`, when given, must be the whole text the edits lead to.
void MarkdownDocument::updateContent(const QList<TextEdit>& edits, const QString* result)
{
    // A single edit takes the range form, so that lastRangeEdit() knows it. Several edits leave
    // the last range edit behind at an older revision.
    if (edits.size() == 1) {
        updateContent(edits.first().position, edits.first().removed, edits.first().text);
        return;
    }
    emit objectWillChange();
    // A few edits are noted, the last in the text first, so that each is in the offsets
    // the ones noted before it leave; many are laid onto the text in one pass, which
    // reads it once whatever their number.
    if (m_pendingEdits.count() + edits.size() <= DeferredTextEdits::maximumCount) {
        // With edits at 2 and 10, noting the one at 10 first leaves the position 2 valid.
        for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit)
            m_pendingEdits.add(edit->position, edit->removed, edit->text);
    } else if (result && m_pendingEdits.isEmpty()) {
        // The finished text spares laying the edits on once more.
        m_content = *result;
    } else {
        m_content = TextEdits::applied(content(), edits);
    }
    // The first edit is the leftmost, so when it lies past the extent the others do too.
    if (m_parsedProperties && !edits.isEmpty() && edits.first().position < m_parsedProperties->extent)
        m_parsedProperties.reset();
    for (const TextEdit& edit : edits)
        m_contentLength += edit.delta();
    ++m_contentRevision;
    invalidateContentCaches();
    emit changed();
    // Does not compare texts: edits that change nothing were already taken out by
    // editContentGiving().
    if (!edits.isEmpty())
        emit contentChanged();
    setLastModified(Timestamp::now());
}

bool MarkdownDocument::editContent(const QString& text)
{
    return editContent(text, nullptr);
}

bool MarkdownDocument::editContent(const QString& text, std::shared_ptr<const CompanionChange> companion, EditStep step)
{
    // Equal texts give no edit, and then there is no signal and no new revision.
    std::optional<TextEdit> edit = TextEdits::difference(content(), text);
    if (!edit)
        return false;
    return editContent(QList<TextEdit>{*std::move(edit)}, std::move(companion), step);
}

bool MarkdownDocument::editContent(QList<TextEdit> edits, std::shared_ptr<const CompanionChange> companion,
                                   EditStep step)
{
    return editContentGiving(std::move(edits), std::move(companion), step, nullptr);
}

QString MarkdownDocument::contentSlice(qsizetype from, qsizetype length) const
{
    // Reads through the noted edits without laying them onto m_content, so a short slice of a long
    // text stays cheap.
    return m_pendingEdits.slice(m_content, from, length);
}

bool MarkdownDocument::editContentGiving(QList<TextEdit> edits, std::shared_ptr<const CompanionChange> companion,
                                         EditStep step, const QString* result,
                                         std::shared_ptr<const LinkRewrite> linkRewrite)
{
    // Refuses the whole list when it is out of order or reaches past the text; nothing has changed
    // by then.
    if (!TextEdits::areOrdered(edits, m_contentLength))
        return false;
    // Edits that put back what stands there change nothing: only those of the same length
    // are read.
    edits.removeIf([this](const TextEdit& edit) {
        // An edit of another length surely changes something, so it is kept unread; replacing "ab"
        // with "ab" is dropped.
        if (edit.removed != edit.text.size())
            return false;
        if (edit.removed == 0)
            return true;
        return contentSlice(edit.position, edit.removed) == edit.text;
    });
    if (edits.isEmpty())
        return false;
    // Only an edit offered right before this one can be continued: nothing came between.
    const bool continues = step == EditStep::continuing && m_offeredEdit && m_offeredEdit->first == m_contentRevision;
    // Offered before the change is announced: the editors look for it when they hear of it.
    m_offeredEdit = std::pair{m_contentRevision + 1, OfferedEdit{edits, continues, std::move(linkRewrite)}};
    // Has no revision of its own: offeredCompanion() gives it out only while the offered edit is
    // current. That edit is stored under the next revision, so updateContent() must raise the
    // number by exactly one.
    m_offeredCompanion = std::move(companion);
    updateContent(edits, result);
    return true;
}

bool MarkdownDocument::editContent(QList<TextEdit> edits, const QString& result)
{
    // Only a text of the length the edits give can be what they give.
    qsizetype length = m_contentLength;
    // With a text of 100 and edits of +3 and -1, only a result of 102 is used. Otherwise the
    // result is ignored and the edits are carried out themselves.
    for (const TextEdit& edit : std::as_const(edits))
        length += edit.delta();
    return editContentGiving(std::move(edits), nullptr, EditStep::own, length == result.size() ? &result : nullptr);
}

bool MarkdownDocument::rewriteLinks(QList<TextEdit> edits, std::shared_ptr<const LinkRewrite> rewrite,
                                    const QString& result)
{
    qsizetype length = m_contentLength;
    for (const TextEdit& edit : std::as_const(edits))
        length += edit.delta();
    // An empty result counts as none given. `rewrite` is passed as a copy because one of the
    // branches below still needs it.
    const bool edited = editContentGiving(std::move(edits), nullptr, EditStep::own,
                                          !result.isEmpty() && length == result.size() ? &result : nullptr, rewrite);
    // When the text changed, the rewrite went out with the offered edit and is kept here. When
    // nothing in the text changed, no edit carries it, so a signal of its own tells the listeners.
    if (edited)
        keepLinksRewritten(std::move(rewrite));
    else
        offerLinkRewriteToHistories(std::move(rewrite));
    return edited;
}

void MarkdownDocument::offerLinkRewriteToHistories(std::shared_ptr<const LinkRewrite> rewrite)
{
    if (rewrite)
        emit historyLinksRewritten(std::move(rewrite));
}

std::optional<MarkdownDocument::OfferedEdit> MarkdownDocument::offeredEdit() const
{
    // Works as lastRangeEdit() does: the next change of the text ends the offer.
    if (!m_offeredEdit || m_offeredEdit->first != m_contentRevision)
        return std::nullopt;
    return m_offeredEdit->second;
}

void MarkdownDocument::keepLinksRewritten(std::shared_ptr<const LinkRewrite> rewrite)
{
    // Compares pointers, not contents: the same rewrite is kept once, however often it is handed
    // in.
    if (rewrite && !m_linkRewrites.contains(rewrite))
        m_linkRewrites.append(std::move(rewrite));
}

void MarkdownDocument::letGoOfLinkRewrites(const QList<std::shared_ptr<const LinkRewrite>>& settled)
{
    // Also goes by pointer, so the list must hold the very objects that were kept.
    m_linkRewrites.removeIf([&settled](const std::shared_ptr<const LinkRewrite>& each) { return settled.contains(each); });
}

std::shared_ptr<const MarkdownDocument::CompanionChange> MarkdownDocument::offeredCompanion() const
{
    return offeredEdit() ? m_offeredCompanion : nullptr;
}

void MarkdownDocument::makeRoomForContentEdits()
{
    // Lays the noted edits on first, so that the room is made in the whole text.
    content();
    // A short text, or one that has its room already, is dealt with at once; a long one is copied
    // on a pool thread.
    if (m_content.size() < roomAwayLength || TextSplice::hasRoomAtBothEnds(m_content)) {
        TextSplice::makeRoomAtBothEnds(m_content);
        return;
    }
    // One copy at a time: a call made while one is under way leaves it to that one.
    if (m_makingRoom)
        return;
    m_makingRoom = true;
    const quint64 revision = m_contentRevision;
    // The copy shares the content until it is made: the content is never changed in
    // place meanwhile.
    Futures::then(QtConcurrent::run([text = m_content]() mutable {
                      TextSplice::makeRoomAtBothEnds(text);
                      return text;
                  }),
                  this, [this, revision](QString roomy) {
                      // Cleared before the checks, so that a later call can try again even when
                      // this copy is dropped.
                      m_makingRoom = false;
                      // After any change in between, the copy is out of date; taking it would undo
                      // that change.
                      if (m_contentRevision != revision || !m_pendingEdits.isEmpty() || roomy.size() != m_content.size())
                          return;
                      // The characters are the same, so there is no signal and no new revision.
                      m_content = std::move(roomy);
                  });
}

void MarkdownDocument::clearTemplateCaches()
{
    // Signatures go together with their values: an empty value is a valid answer under a matching
    // signature.
    m_cachedTemplateDetectionSignature.reset();
    m_cachedDetectedTemplateMetadata.reset();
    m_cachedTemplateSidebarSignature.reset();
    m_cachedTemplateSidebarSnapshot.reset();
}

void MarkdownDocument::setPendingInput(PendingInput* input)
{
    // The first input stays for good. A null one or a second one is ignored, and the second still
    // belongs to its caller.
    if (!input || m_pendingInput)
        return;
    // As its parent, the document deletes the input along with itself.
    input->setParent(this);
    m_pendingInput = input;
}

void MarkdownDocument::invalidateContentCaches()
{
    // The content signature is not reset here because it carries its revision, nor are the parsed
    // properties, which survive edits past their extent.
    clearTemplateCaches();
    m_cachedDocumentStatsSignature.reset();
    m_cachedDocumentStatsCore.reset();
}

void MarkdownDocument::updateCursorPosition(qint64 row, qint64 column)
{
    // Rows and columns come from the editor and are small; should they not be, the
    // packed value is held at the limits instead of overflowing.
    qint64 packed = 0;
    // Row 12 and column 5 pack to 120005.
    if (__builtin_mul_overflow(row, qint64(10000), &packed) || __builtin_add_overflow(packed, column, &packed))
        packed = (row < 0 || (row == 0 && column < 0)) ? std::numeric_limits<qint64>::min()
                                                       : std::numeric_limits<qint64>::max();
    // Three setters mean three rounds of signals; a listener in the first round still sees the old
    // row and column.
    setCursorPosition(packed);
    setCursorRow(row);
    setCursorColumn(column);
}

QString MarkdownDocument::checksum(const QString& text)
{
    // Goes through the snapshot form, so that both ways hash the same UTF-8 bytes.
    return checksum(ContentSnapshot{text, {}});
}

QString MarkdownDocument::checksum(const ContentSnapshot& text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Fed piece by piece, so that a long text is not encoded as a whole. Returning true asks for
    // the next piece.
    text.forEachUtf8Stretch([&hash](QByteArrayView bytes) {
        hash.addData(bytes);
        return true;
    });
    // Gives 64 lowercase hexadecimal digits, the form that readFile() gives as well.
    return QString::fromLatin1(hash.result().toHex());
}

QString MarkdownDocument::formattedTitle() const
{
    // A file's own extension is put after the title: "Plan" with a .txt file gives "Plan.txt", and
    // with a file that has no extension just "Plan".
    if (m_fileURL) {
        const QString extension = FileName::extension(*m_fileURL);
        return extension.isEmpty() ? m_title : m_title + u'.' + extension;
    }
    // Without a file, "Plan" becomes "Plan.md" and "Plan.md" stays as it is.
    if (m_title.endsWith(u".md"))
        return m_title;
    return m_title + u".md"_qs;
}

bool MarkdownDocument::equals(const MarkdownDocument& other) const
{
    using RecordEquality::sameText;
    // The text comes last, as it costs the most. File, mode, cursor and the modified flag take no
    // part, so two documents that differ in these are still equal.
    return m_id == other.m_id && sameText(m_title, other.m_title) && m_lastModified == other.m_lastModified
        && m_templateMetadata == other.m_templateMetadata && m_workspaceBinding == other.m_workspaceBinding
        && sameText(content(), other.content());
}

OrderedJson MarkdownDocument::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"id"_qs, OrderedJson::uuid(m_id));
    o.insert(u"title"_qs, m_title);
    o.insert(u"content"_qs, content());
    o.insert(u"lastModified"_qs, OrderedJson::date(m_lastModified));
    // A missing file is written as null, while missing template metadata or a missing binding
    // leaves its key out. Cursor row and column and the disk checksum are not written.
    o.insert(u"fileURL"_qs, m_fileURL ? OrderedJson(*m_fileURL) : OrderedJson(nullptr));
    o.insert(u"cursorPosition"_qs, m_cursorPosition);
    o.insert(u"isModified"_qs, m_isModified);
    if (m_templateMetadata)
        o.insert(u"templateMetadata"_qs, m_templateMetadata->toJson());
    if (m_workspaceBinding)
        o.insert(u"workspaceBinding"_qs, m_workspaceBinding->toJson());
    o.insert(u"mode"_qs, rawValue(m_mode));
    return o;
}

JsonResult<std::shared_ptr<MarkdownDocument>> MarkdownDocument::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("MarkdownDocument"));
    const QUuid id = r.uuid(u"id"_qs);
    const QString title = r.string(u"title"_qs);
    const QString content = r.string(u"content"_qs);
    const Timestamp lastModified = r.date(u"lastModified"_qs);
    const auto fileURL = r.optString(u"fileURL"_qs);
    const auto cursorPosition = r.optInteger(u"cursorPosition"_qs);
    const auto isModified = r.optBoolean(u"isModified"_qs);
    const auto templateMetadata =
        r.optRecord<DocumentTemplateMetadata>(u"templateMetadata"_qs, &DocumentTemplateMetadata::fromJson);
    const auto workspaceBinding =
        r.optRecord<CloudWorkspaceBinding>(u"workspaceBinding"_qs, &CloudWorkspaceBinding::fromJson);
    const auto mode = r.optEnumeration<DocumentMode>(u"mode"_qs);
    // Looked at only when the fields were read without a failure.
    if (r.ok() && fileURL && !QDir::isAbsolutePath(*fileURL))
        r.fail(QStringLiteral("\"fileURL\" is not an absolute path"));
    if (!r.ok())
        return std::unexpected(r.error());

    auto document = std::make_shared<MarkdownDocument>(id, title, content, lastModified, fileURL, templateMetadata,
                                                       workspaceBinding);
    // Missing optional fields get their defaults: position 0, not modified, Markdown mode.
    document->setCursorPosition(cursorPosition.value_or(0));
    // The constructor has already taken the text read as the clean state, so the flag may be set
    // while differsFromCleanState() says no.
    document->setIsModified(isModified.value_or(false));
    document->setMode(mode.value_or(DocumentMode::markdown));
    return document;
}

quint64 MarkdownDocument::contentSignature() const
{
    // Worked out at most once for a revision, and again only when asked for after a change.
    if (!m_contentSignature || m_contentSignature->first != m_contentRevision)
        m_contentSignature = std::pair{m_contentRevision, DocumentStatistics::signature(content())};
    return m_contentSignature->second;
}

bool MarkdownDocument::hasCurrentDerivedValues() const
{
    // Computes nothing: without a signature for the present revision the answer is no, and
    // content() is not called.
    if (!m_contentSignature || m_contentSignature->first != m_contentRevision)
        return false;
    const quint64 templateSignature = TemplateDetection::cacheSignatureOf(m_contentSignature->second, m_title);
    // The detected metadata and the sidebar snapshot are not checked for a value, since having
    // none is a valid answer for both.
    return m_cachedDocumentStatsSignature == m_contentSignature->second && m_cachedDocumentStatsCore
        && m_cachedTemplateDetectionSignature == templateSignature
        && m_cachedTemplateSidebarSignature == templateSignature;
}

bool MarkdownDocument::adoptDerivedValues(quint64 revision, const DocumentDerivedValues& values)
{
    // Values worked out elsewhere are refused when text, title or template metadata have changed
    // since, because each of them goes into what the values say.
    if (revision != m_contentRevision || values.title != m_title || values.templateMetadata != m_templateMetadata)
        return false;
    // Signatures and values are set together, so that the getters below find them current and
    // compute nothing.
    m_contentSignature = std::pair{revision, values.contentSignature};
    m_cachedDocumentStatsSignature = values.contentSignature;
    m_cachedDocumentStatsCore = values.stats;
    m_cachedTemplateDetectionSignature = values.templateSignature;
    m_cachedDetectedTemplateMetadata = values.detectedTemplateMetadata;
    m_cachedTemplateSidebarSignature = values.templateSignature;
    m_cachedTemplateSidebarSnapshot = values.templateSidebarSnapshot;
    return true;
}

DocumentStatsCore MarkdownDocument::documentStatsCore()
{
    const quint64 signature = contentSignature();
    // Both parts are needed: unlike the template values, statistics have no valid empty answer.
    if (m_cachedDocumentStatsSignature == signature && m_cachedDocumentStatsCore)
        return *m_cachedDocumentStatsCore;
    const DocumentStatsCore core = DocumentStatistics::compute(content());
    m_cachedDocumentStatsSignature = signature;
    m_cachedDocumentStatsCore = core;
    return core;
}

DocumentStats MarkdownDocument::documentStats()
{
    // The cursor is added at each call and not cached, so moving it costs no new count.
    return DocumentStats::from(documentStatsCore(), m_cursorRow, m_cursorColumn);
}

void MarkdownDocument::refreshTemplateMetadataIfNeeded()
{
    // "Nothing detected" is a valid cached answer, so the signature alone decides.
    const quint64 signature = TemplateDetection::cacheSignatureOf(contentSignature(), m_title);
    // The signature covers the title too, which is why setTitle() need not clear this cache.
    if (m_cachedTemplateDetectionSignature == signature)
        return;
    m_cachedTemplateDetectionSignature = signature;
    m_cachedDetectedTemplateMetadata = TemplateDetection::detectTemplateMetadata(content(), m_title);
}

std::optional<DocumentTemplateMetadata> MarkdownDocument::effectiveTemplateMetadata()
{
    refreshTemplateMetadataIfNeeded();
    // Metadata set on the document takes precedence over what was detected in the text.
    return m_templateMetadata ? m_templateMetadata : m_cachedDetectedTemplateMetadata;
}

bool MarkdownDocument::isTemplateDefinition()
{
    return TemplateDetection::isTemplateDefinition(effectiveTemplateMetadata());
}

void MarkdownDocument::refreshTemplateSidebarIfNeeded()
{
    const quint64 signature = TemplateDetection::cacheSignatureOf(contentSignature(), m_title);
    if (m_cachedTemplateSidebarSignature == signature)
        return;
    m_cachedTemplateSidebarSignature = signature;
    // Must run before the snapshot is made, which otherwise would use the metadata detected for an
    // earlier text.
    refreshTemplateMetadataIfNeeded();
    m_cachedTemplateSidebarSnapshot = TemplateDetection::sidebarSnapshot(
        content(), m_templateMetadata ? m_templateMetadata : m_cachedDetectedTemplateMetadata);
}

std::optional<TemplateSidebarSnapshot> MarkdownDocument::templateSidebarSnapshot()
{
    refreshTemplateSidebarIfNeeded();
    return m_cachedTemplateSidebarSnapshot;
}

QList<DocumentProperty> MarkdownDocument::parsedProperties() const
{
    // Tries the cheap way first; only when that cannot decide is the whole text put together and
    // read.
    if (std::optional<QList<DocumentProperty>> atHand = propertiesAtHand())
        return *std::move(atHand);
    const QString& text = content();
    QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
    // A negative extent means the reading is not remembered, and the next call reads again.
    if (const qsizetype extent = Frontmatter::readExtent(text); extent >= 0)
        m_parsedProperties = ParsedProperties{properties, extent};
    return properties;
}

// No value means that the head of the text does not settle the question; an empty list means that
// there are no properties.
std::optional<QList<DocumentProperty>> MarkdownDocument::propertiesAtHand() const
{
    // The workspace asks after every edit: an edit after the units the last reading
    // depended on leaves it as it was (see updateContent()).
    if (m_parsedProperties)
        return m_parsedProperties->properties;
    const auto remember = [this](QStringView text, QList<DocumentProperty> properties) {
        if (const qsizetype extent = Frontmatter::readExtent(text); extent >= 0)
            m_parsedProperties = ParsedProperties{properties, extent};
        return properties;
    };
    // Only the head of the text is read here (with the noted edits laid onto it alone),
    // whatever the length of the text.
    const QString edited = m_pendingEdits.isEmpty() ? QString() : m_pendingEdits.head(m_content, propertiesAtHandLength);
    // The head is a view of m_content or of `edited`, so that string must live until the end of
    // the function.
    const QStringView head = m_pendingEdits.isEmpty()
        ? QStringView(m_content).first(std::min(m_content.size(), propertiesAtHandLength))
        : QStringView(edited);
    // The whole text is in the head: read as it is.
    if (head.size() == m_contentLength)
        return remember(head, Frontmatter::parsedProperties(head));
    // Front matter opens with a "---" line at the top: when the first line holds none,
    // there is no front matter.
    const qsizetype lineEnd = std::min<qsizetype>(head.indexOf(u'\n') < 0 ? head.size() : head.indexOf(u'\n'),
                                                  head.indexOf(u'\r') < 0 ? head.size() : head.indexOf(u'\r'));
    // The first line ends at the earlier of the two kinds of break, at 3 in "# A" followed by CR
    // LF. Without a break in the head, the line may go on beyond it.
    const bool wholeLine = lineEnd < head.size();
    const QStringView firstLine = head.first(lineEnd);
    if (wholeLine && !firstLine.contains(u"---"))
        return remember(head, {});
    // A first line longer than the head is no "---" line either when the head's part
    // of it holds no "---" and a character that trimming keeps, other than '-': a line
    // of millions of characters is not put together, nor read, after each key.
    if (!wholeLine && !firstLine.contains(u"---")
        && std::any_of(firstLine.cbegin(), firstLine.cend(), [](QChar c) {
               return c != u'-' && c.unicode() != 0xFEFF && !TextRules::isWhitespaceOrLineBreak(c.unicode());
           }))
        return remember(head, {});
    // A block that closes well inside the head reads the same from the head.
    const qsizetype extent = Frontmatter::readExtent(head);
    // An extent that reaches the end of the head is not enough: text beyond it could still change
    // the reading.
    if (extent >= 0 && extent < head.size())
        return remember(head, Frontmatter::parsedProperties(head));
    return std::nullopt;
}

bool MarkdownDocument::adoptParsedProperties(quint64 revision, const QList<DocumentProperty>& properties,
                                             qsizetype extent)
{
    // A reading of an older text is refused.
    if (revision != m_contentRevision)
        return false;
    // With a negative extent nothing is kept, though the answer is still true because the revision
    // was current.
    if (extent >= 0)
        m_parsedProperties = ParsedProperties{properties, extent};
    return true;
}

bool MarkdownDocument::updateFrontmatter(const QHash<QString, QString>& properties)
{
    const auto text = Frontmatter::updatingFrontmatter(content(), properties);
    // Without a new text nothing is touched and no signal goes out.
    if (!text)
        return false;
    // Offered as edits of the lines that differ, not as a whole new text. When no line differs
    // there is no edit, yet the answer is still true.
    editContent(TextEdits::lineDifferences(content(), *text));
    return true;
}

bool MarkdownDocument::setDocumentProperty(const DocumentProperty& property, EditStep step)
{
    const auto text = Frontmatter::settingProperty(content(), property);
    if (!text)
        return false;
    // With a continuing step, this edit joins the one offered just before it, provided that
    // nothing changed the text in between.
    editContent(TextEdits::lineDifferences(content(), *text), nullptr, step);
    return true;
}

void MarkdownDocument::removeDocumentProperty(const QString& key)
{
    // When removing the key leaves the text as it was, there are no edits and nothing is
    // announced.
    editContent(TextEdits::lineDifferences(content(), Frontmatter::removingProperty(content(), key)));
}

QList<DocumentLink> MarkdownDocument::wikilinks() const
{
    return Wikilinks::wikilinks(content());
}

QString MarkdownDocument::resolvedNoteID(const std::optional<QString>& relativePath) const
{
    // A missing path is passed on as empty text.
    return NoteIdentity::resolvedNoteID(content(), relativePath.value_or(QString()), m_id);
}

void MarkdownDocument::updateMetaEndBlock()
{
    // Goes through updateContent(), not editContent(): the text is replaced as a whole, with no
    // offered edit. Without a rebuilt text, content and modification time stay as they are.
    if (const auto text = MetaEndBlock::rebuiltContent(content(), effectiveTemplateMetadata(), Timestamp::now()))
        updateContent(*text);
}
