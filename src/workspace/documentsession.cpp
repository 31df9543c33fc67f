#include "documentsession.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include <cerrno>
#include <unistd.h>

#include "documents/filename.h"
#include "documents/frontmatter.h"
#include "documents/safefilereader.h"
#include "documents/templatedetection.h"
#include "documents/textedit.h"
#include "documentwritejob.h"
#include "fileerrortext.h"
#include "foundation/isolatedtext.h"
#include "pathform.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "workspacelog.h"
#include "workspacetablist.h"

namespace {

QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The template binding the text declares, read from its head when the head answers for
// the whole text (the front matter, or the first line that rules it out, ends inside the
// head). Only otherwise is the text put together, into `text`, which is then written.
std::optional<DocumentTemplateMetadata> detectedBinding(const MarkdownDocument::ContentSnapshot& content,
                                                        const QString& title, std::optional<QString>& text)
{
    constexpr qsizetype headLength = qsizetype(1) << 16;
    const QString head = content.head(headLength);
    if (head.size() < headLength || TemplateDetection::frontMatterExtent(head) >= 0)
        return TemplateDetection::detectTemplateMetadata(head, title);
    text = content.text();
    return TemplateDetection::detectTemplateMetadata(*text, title);
}

} // namespace

DocumentSession::DocumentSession(const WorkspaceTabList& tabs, QObject* parent)
    : QObject(parent)
    , m_tabs(tabs)
{
}

DocumentSession::~DocumentSession()
{
    // The owner is going away: its answer is not applied any more, but the file is
    // written whole before the program goes on (and may end).
    if (m_running) {
        m_running->diskCheck.waitForFinished();
        if (m_running->writing)
            m_running->written.waitForFinished();
        m_running->ended->finish();
    }
}

// --- Flags

void DocumentSession::setIsDirty(bool dirty)
{
    if (dirty == m_isDirty)
        return;
    m_isDirty = dirty;
    emit isDirtyChanged(m_isDirty);
}

void DocumentSession::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(m_isLoading);
}

void DocumentSession::setExternalChangeConflict(bool conflict)
{
    m_externalChangeConflict = conflict;
    emit externalChangeConflictChanged(m_externalChangeConflict);
}

// --- Following the current document

bool DocumentSession::isCurrent(const MarkdownDocument* document) const
{
    return document == m_tabs.document().get();
}

void DocumentSession::followCurrentDocument()
{
    m_following = std::make_unique<QObject>();
    QObject* const context = m_following.get();
    const MarkdownDocument* const document = m_tabs.document().get();
    connect(document, &MarkdownDocument::changed, context, [this, document] {
        if (isCurrent(document))
            emit documentStateChanged();
    });
    connect(document, &MarkdownDocument::contentChanged, context, [this, document] {
        if (isCurrent(document))
            emit contentChanged();
    });
    const auto renamed = [this, document] {
        if (isCurrent(document))
            emit nameChanged();
    };
    connect(document, &MarkdownDocument::titleChanged, context, renamed);
    connect(document, &MarkdownDocument::fileURLChanged, context, renamed);
}

// --- Reading

std::optional<QString> DocumentSession::checkBeforeLoading(const QString& requested)
{
    const QString path = absolutePath(requested);
    if (!QFileInfo::exists(path)) {
        QList<RecentDocument> recent = AppSettings::shared().recentDocuments();
        recent.removeIf([&](const RecentDocument& entry) { return entry.path == path || entry.path == requested; });
        AppSettings::shared().setRecentDocuments(recent);
        emit failed(L10n::f(QStringLiteral("workspace.document.no_longer_exists"),
                            {IsolatedText::name(FileName::lastComponent(path)), IsolatedText::path(path)}));
        return std::nullopt;
    }
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        emit failed(L10n::f(QStringLiteral("workspace.document.not_readable"),
                            {IsolatedText::name(FileName::lastComponent(path))}));
        return std::nullopt;
    }
    return path;
}

std::optional<std::shared_ptr<MarkdownDocument>> DocumentSession::readForLoading(const QString& requested)
{
    const std::optional<QString> path = checkBeforeLoading(requested);
    if (!path)
        return std::nullopt;
    return documentOfRead(*path, MarkdownDocument::readFile(*path), ReadKind::file);
}

std::optional<std::shared_ptr<MarkdownDocument>> DocumentSession::readNote(const VaultNoteRef& ref)
{
    return documentOfRead(ref.absolutePath, MarkdownDocument::readFile(ref.absolutePath), ReadKind::note);
}

std::optional<std::shared_ptr<MarkdownDocument>>
DocumentSession::documentOfRead(const QString& path, std::expected<MarkdownDocument::FileText, FileError> read,
                                ReadKind kind)
{
    if (!read) {
        if (kind == ReadKind::note)
            emit failed(L10n::f(QStringLiteral("workspace.note.open_failed"), {readFailureText(read.error())}));
        else
            emit failed(L10n::f(QStringLiteral("workspace.document.load_failed"),
                                {IsolatedText::name(FileName::lastComponent(path)), readFailureText(read.error())}));
        return std::nullopt;
    }
    return MarkdownDocument::fromFile(path, std::move(*read));
}

// --- Saving and reloading

void DocumentSession::bindTemplateBeforeSave(MarkdownDocument& document)
{
    if (const auto metadata = document.effectiveTemplateMetadata(); metadata && metadata->templateID) {
        const QString& templateID = *metadata->templateID;
        const Frontmatter::PropertyMap frontmatter = Frontmatter::parseFrontmatter(document.content());
        const auto written = frontmatter.constFind(QStringLiteral("template_id"));
        if (written == frontmatter.cend() || *written != templateID)
            document.setDocumentProperty(
                DocumentProperty(QStringLiteral("template_id"), templateID, DocumentPropertyType::text));
    }
    // The front matter may have changed the binding in force; ask again.
    if (const auto metadata = document.effectiveTemplateMetadata(); metadata && metadata->templateID)
        document.updateMetaEndBlock();
}

bool DocumentSession::save(const std::optional<QString>& target, bool forceOverwrite)
{
    // Saves asked for earlier come first.
    finishPendingSaves();
    bool result = false;
    queueSave(QueuedSave{m_tabs.document(), target, forceOverwrite, false,
                         [&result](bool saved, const QString&) { result = saved; }});
    finishPendingSaves();
    return result;
}

void DocumentSession::saveInBackground(const std::optional<QString>& target, bool forceOverwrite, SaveDone done)
{
    queueSave(QueuedSave{m_tabs.document(), target, forceOverwrite, true, std::move(done)});
}

void DocumentSession::saveInBackground(const std::shared_ptr<MarkdownDocument>& document, SaveDone done)
{
    queueSave(QueuedSave{document, std::nullopt, false, true, std::move(done)});
}

DocumentSession::AskedState DocumentSession::askedState(const MarkdownDocument& document)
{
    return AskedState{document.contentSnapshot(), document.contentRevision(), document.templateMetadata(),
                      document.title()};
}

void DocumentSession::queueSave(QueuedSave save)
{
    // The text of this moment is written, whenever the save's turn comes: what is typed,
    // undone or redone while it waits stays unsaved.
    if (const std::shared_ptr<MarkdownDocument> document = save.document.lock())
        save.asked = askedState(*document);
    m_queued.append(std::move(save));
    if (!m_running)
        startNextSave();
}

void DocumentSession::setSaveHold(std::function<bool(const QString& path)> holds, std::function<void()> finish)
{
    m_holdsSave = std::move(holds);
    m_finishHolds = std::move(finish);
}

void DocumentSession::releaseHeldSaves()
{
    if (!m_running)
        startNextSave();
}

std::optional<QString> DocumentSession::pathOf(const QueuedSave& save) const
{
    const std::shared_ptr<MarkdownDocument> document = save.document.lock();
    if (!document)
        return std::nullopt;
    if (save.target)
        return absolutePath(*save.target);
    if (const std::optional<QString> ownFile = document->fileURL())
        return absolutePath(*ownFile);
    return std::nullopt;
}

void DocumentSession::startNextSave(bool unheld)
{
    while (!m_running && !m_queued.isEmpty()) {
        // A save of a file rewritten elsewhere waits for that rewrite, and those after it
        // wait their turn behind it.
        if (!unheld && m_holdsSave) {
            if (const std::optional<QString> path = pathOf(m_queued.first()); path && m_holdsSave(*path))
                return;
        }
        QueuedSave next = m_queued.takeFirst();
        const std::shared_ptr<MarkdownDocument> document = next.document.lock();
        if (!document) {
            // Closed meanwhile: its edits were asked about then.
            if (next.done)
                next.done(false, QString());
            continue;
        }
        const std::optional<QString> ownFile = document->fileURL();
        if (!next.target && !ownFile) {
            emit failed(L10n::f(QStringLiteral("workspace.error.no_file_url")));
            if (next.done)
                next.done(false, QString());
            continue;
        }
        PendingSave save;
        save.document = document;
        save.path = absolutePath(next.target ? *next.target : *ownFile);
        // Only a save to the document's own file asks whether the file changed on disk;
        // Save As to another file was confirmed in the save panel.
        const bool toOwnFile = !next.target || (ownFile && PathForm::same(absolutePath(*ownFile), save.path));
        // Those who write the file too hear of it before its text is taken.
        m_savingPath = save.path;
        emit savingChanged();
        if (!next.forceOverwrite && toOwnFile)
            save.knownChecksum = document->lastKnownDiskChecksum();
        // A short text is saved at once: its disk work takes less than a frame.
        save.inBackground = next.inBackground && document->contentLength() >= m_backgroundSaveLength;
        save.done = std::move(next.done);
        // The text of the moment the save was asked for is written: its last flat form
        // (shared) and the edits since, put together where it is written, not here.
        const AskedState asked = next.asked ? *next.asked : askedState(*document);
        save.content = asked.content;
        save.contentRevision = asked.contentRevision;
        save.templateMetadata = asked.templateMetadata;
        save.title = asked.title;
        // With the links a rename rewrote in the document, also when the text was taken
        // before the document took them.
        save.linkRewrites = document->linkRewrites();
        save.serial = ++m_saveSerial;
        save.ended = std::make_shared<QPromise<void>>();
        save.ended->start();
        const quint64 serial = save.serial;
        // The file's test, and whether the text binds a template (which then must be
        // written into it first), are worked out away from the window: both read all
        // of a long text.
        const QString path = save.path;
        const std::optional<QString> known = save.knownChecksum;
        const std::optional<DocumentTemplateMetadata> explicitBinding = save.templateMetadata;
        const MarkdownDocument::ContentSnapshot content = save.content;
        const QString title = save.title;
        const auto check = [path, known, explicitBinding, content, title] {
            DiskCheck result;
            result.diskCopyDiffers = known && DocumentWriteJob::diskCopyDiffers(path, *known);
            if (!result.diskCopyDiffers) {
                std::optional<DocumentTemplateMetadata> binding = explicitBinding;
                if (!binding)
                    binding = detectedBinding(content, title, result.text);
                result.bindsTemplate = binding && binding->templateID;
            }
            return result;
        };
        save.diskCheck = save.inBackground ? QtConcurrent::run(check) : QtFuture::makeReadyFuture(check());
        m_running = std::move(save);
        if (m_running->inBackground)
            whenFinished(m_running->diskCheck, [this, serial] { afterDiskCheck(serial); });
        else
            afterDiskCheck(serial);
    }
}

template <class T>
void DocumentSession::whenFinished(const QFuture<T>& future, std::function<void()> next)
{
    // A watcher of the session's own: the session hears only of its own work, and not
    // at all once it is gone.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, next = std::move(next)] {
        watcher->deleteLater();
        next();
    });
    watcher->setFuture(future);
}

void DocumentSession::afterDiskCheck(quint64 serial)
{
    // Gone on already (a wait for it), or another save.
    if (!m_running || m_running->serial != serial || m_running->writing)
        return;
    PendingSave& save = *m_running;
    const std::shared_ptr<MarkdownDocument> document = save.document.lock();
    const DiskCheck check = save.diskCheck.result();
    if (check.diskCopyDiffers) {
        if (document && isCurrent(document.get())) {
            setExternalChangeConflict(true);
        } else {
            // The alert asks about the current document; this one is no longer it.
            qCWarning(lcWorkspace).noquote() << "Not saved, changed on disk meanwhile:" << save.path;
            emit failed(L10n::f(QStringLiteral("workspace.document.changed_on_disk"),
                                {IsolatedText::name(FileName::lastComponent(save.path))}));
        }
        endRunningSave(false);
        return;
    }
    if (!document) {
        // Closed meanwhile: its edits were asked about then.
        endRunningSave(false);
        return;
    }
    // A template-bound document gets its id and meta block now that the file may be
    // written; the text written is then the one with them.
    // A text that bound no template when it was looked at, unchanged since, needs no
    // look again (it would read all of it here).
    // Typing meanwhile does not count: the text written is the one of the moment Save
    // was asked for (the edits since keep the document modified), and that text was
    // looked at. Looking again here would put a long text together on the window's
    // thread while it is shared with the save: seconds, and a copy of it.
    const bool unchanged = document->templateMetadata() == save.templateMetadata && document->title() == save.title;
    const quint64 revision = document->contentRevision();
    if (check.bindsTemplate || !unchanged)
        bindTemplateBeforeSave(*document);
    if (document->contentRevision() != revision) {
        save.content = document->contentSnapshot();
        save.contentRevision = document->contentRevision();
        save.templateMetadata = document->templateMetadata();
    } else if (check.text) {
        // The text the check put together is the text to write.
        save.content = MarkdownDocument::ContentSnapshot{*check.text, {}};
    }
    const QString path = save.path;
    const MarkdownDocument::ContentSnapshot content = save.content;
    save.writing = true;
    const auto write = [path, content, rewrites = save.linkRewrites] {
        Written written;
        if (rewrites.isEmpty()) {
            written.result = DocumentWriteJob::write(path, content);
            return written;
        }
        // Links a rename rewrote in the document stay rewritten in what it writes: the
        // text is put together here, away from the window, and written through them.
        QString text = content.text();
        bool changed = false;
        for (const std::shared_ptr<const MarkdownDocument::LinkRewrite>& rewrite : rewrites) {
            if (const QList<TextEdit> edits = (*rewrite)(text); !edits.isEmpty()) {
                text = TextEdits::applied(text, edits);
                changed = true;
            }
        }
        written.result = DocumentWriteJob::write(path, MarkdownDocument::ContentSnapshot{text, {}});
        if (changed)
            written.linksRewritten = std::move(text);
        return written;
    };
    if (save.inBackground) {
        save.written = QtConcurrent::run(write);
        whenFinished(save.written, [this, serial] { afterWrite(serial); });
    } else {
        save.written = QtFuture::makeReadyFuture(write());
        afterWrite(serial);
    }
}

void DocumentSession::afterWrite(quint64 serial)
{
    if (!m_running || m_running->serial != serial)
        return;
    PendingSave& save = *m_running;
    const Written written = save.written.result();
    const DocumentWriteJob::Result& result = written.result;
    if (!result.written) {
        qCWarning(lcWorkspace).noquote() << "Could not save" << save.path + u':' << fileErrorText(result.error);
        emit failed(L10n::f(QStringLiteral("workspace.document.save_failed"), {writeFailureText(result.error)}));
        endRunningSave(false);
        return;
    }
    const std::shared_ptr<MarkdownDocument> document = save.document.lock();
    if (!document) {
        endRunningSave(true); // closed meanwhile; the file holds its text
        return;
    }
    document->setFileURL(save.path);
    document->setTitle(FileName::withoutExtension(save.path));
    document->setLastModified(Timestamp::now());
    document->setLastKnownDiskChecksum(result.checksum);
    const bool current = isCurrent(document.get());
    if (written.linksRewritten) {
        // The text taken held links the rename had rewritten in the document since (or
        // that waited to take them): the file holds them rewritten, and the document is
        // clean once its text is the one written.
        qCInfo(lcWorkspace).noquote() << "Saved with the links a rename rewrote:" << save.path;
        letGoAway({document->cleanText()});
        document->markClean(MarkdownDocument::ContentSnapshot{*written.linksRewritten, {}}, MarkdownDocument::noRevision,
                            save.templateMetadata);
        const bool modified = document->differsFromCleanState();
        document->setIsModified(modified);
        if (current) {
            setIsDirty(modified);
            setExternalChangeConflict(false);
        }
        AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
        endRunningSave(true);
        return;
    }
    // The text written needed none of the rename's link edits: the document holds the
    // new links itself.
    document->letGoOfLinkRewrites(save.linkRewrites);
    // An edit made while the text was written is not in the file: the document stays
    // modified, and the file's checksum is that of what was written.
    const bool editedMeanwhile =
        document->contentRevision() != save.contentRevision || document->templateMetadata() != save.templateMetadata;
    // The texts replaced here (the clean state's, and the one a text the check put
    // together replaces) are let go on a pool thread: handing hundreds of megabytes back
    // to the system takes time the window need not wait.
    QList<MarkdownDocument::ContentSnapshot> replaced{document->cleanText()};
    // A text the check put together is the document's text while it has not changed
    // since: taken, so that it is not put together again.
    if (save.content.edits.isEmpty() && document->contentRevision() == save.contentRevision
        && !document->contentSnapshot().base.isSharedWith(save.content.base)) {
        replaced.append(document->contentSnapshot());
        document->adoptContentText(save.content.base, save.contentRevision);
    }
    if (editedMeanwhile) {
        qCInfo(lcWorkspace).noquote() << "Edited while it was saved, stays modified:" << save.path;
        // Saved is now what the file holds: an undo back to the text from before the
        // save is an unsaved change, one back to the text written is none.
        document->markClean(save.content, save.contentRevision, save.templateMetadata);
    } else {
        document->setIsModified(false);
        document->markClean();
        if (current)
            setIsDirty(false);
    }
    if (current)
        setExternalChangeConflict(false);
    AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
    letGoAway(std::move(replaced));
    endRunningSave(true);
}

void DocumentSession::endRunningSave(bool saved)
{
    PendingSave save = std::move(*m_running);
    m_running.reset();
    m_savingPath.reset();
    emit savingChanged();
    // The text written may be held by nothing else any more (a document closed meanwhile).
    letGoAway({std::exchange(save.content, {})});
    save.ended->finish();
    if (save.done)
        save.done(saved, save.path);
    startNextSave();
    if (!m_running)
        emit savesEnded();
}

void DocumentSession::letGoAway(QList<MarkdownDocument::ContentSnapshot> texts) const
{
    const bool anyLong =
        std::any_of(texts.cbegin(), texts.cend(), [this](const MarkdownDocument::ContentSnapshot& text) {
            return text.base.size() >= m_backgroundSaveLength;
        });
    if (anyLong)
        QThreadPool::globalInstance()->start([texts = std::move(texts)]() mutable { texts.clear(); });
}

void DocumentSession::stepRunningSave()
{
    const quint64 serial = m_running->serial;
    if (!m_running->writing) {
        m_running->diskCheck.waitForFinished();
        afterDiskCheck(serial);
    } else {
        m_running->written.waitForFinished();
        afterWrite(serial);
    }
}

void DocumentSession::finishPendingSaves()
{
    for (;;) {
        while (m_running)
            stepRunningSave();
        if (m_queued.isEmpty())
            return;
        // Held back: the hold ends now, and the save goes.
        if (m_finishHolds)
            m_finishHolds();
        startNextSave(true);
    }
}

std::optional<QFuture<void>> DocumentSession::saveEndOf(const QString& path) const
{
    if (!m_running || !PathForm::same(m_running->path, path))
        return std::nullopt;
    return m_running->ended->future();
}

void DocumentSession::waitForRunningWrite()
{
    if (m_running && m_running->writing)
        m_running->written.waitForFinished();
}

bool DocumentSession::reloadFromDisk()
{
    const std::shared_ptr<MarkdownDocument> document = m_tabs.document();
    const std::optional<QString> file = document->fileURL();
    if (!file)
        return false;
    const auto disk = SafeFileReader::readUtf8File(*file);
    if (!disk) {
        emit failed(L10n::f(QStringLiteral("workspace.document.reload_failed"), {fileErrorText(disk.error())}));
        return false;
    }
    takeFileText(*document, {disk->text, MarkdownDocument::checksum(disk->text), Timestamp::now()});
    setIsDirty(false);
    setExternalChangeConflict(false);
    return true;
}

void DocumentSession::takeFileText(MarkdownDocument& document, const MarkdownDocument::FileText& file)
{
    document.setContent(file.text);
    document.invalidateContentCaches();
    document.setLastModified(Timestamp::now());
    document.setLastKnownDiskChecksum(file.checksum);
    document.setIsModified(false);
    document.markClean();
}

void DocumentSession::updateContent(const QString& text)
{
    const std::shared_ptr<MarkdownDocument> document = m_tabs.document();
    document->updateContent(text);
    document->setIsModified(true);
    setIsDirty(true);
}

void DocumentSession::updateTitle(const QString& title)
{
    const std::shared_ptr<MarkdownDocument> document = m_tabs.document();
    document->setTitle(title);
    document->setIsModified(true);
    setIsDirty(true);
}
