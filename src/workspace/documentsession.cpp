#include "documentsession.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

#include "documents/filename.h"
#include "documents/frontmatter.h"
#include "documents/safefilereader.h"
#include "fileerrortext.h"
#include "foundation/safefileops.h"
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


} // namespace

DocumentSession::DocumentSession(const WorkspaceTabList& tabs, QObject* parent)
    : QObject(parent)
    , m_tabs(tabs)
{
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

std::optional<std::shared_ptr<MarkdownDocument>> DocumentSession::readForLoading(const QString& requested)
{
    const QString path = absolutePath(requested);
    if (!QFileInfo::exists(path)) {
        QList<RecentDocument> recent = AppSettings::shared().recentDocuments();
        recent.removeIf([&](const RecentDocument& entry) { return entry.path == path || entry.path == requested; });
        AppSettings::shared().setRecentDocuments(recent);
        emit failed(L10n::f(QStringLiteral("workspace.document.no_longer_exists"),
                            {FileName::lastComponent(path), path}));
        return std::nullopt;
    }
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        emit failed(L10n::f(QStringLiteral("workspace.document.not_readable"),
                            {FileName::lastComponent(path)}));
        return std::nullopt;
    }
    auto loaded = MarkdownDocument::load(path);
    if (!loaded) {
        emit failed(L10n::f(QStringLiteral("workspace.document.load_failed"),
                            {FileName::lastComponent(path), readFailureText(loaded.error())}));
        return std::nullopt;
    }
    return std::move(*loaded);
}

std::optional<std::shared_ptr<MarkdownDocument>> DocumentSession::readNote(const VaultNoteRef& ref)
{
    auto read = MarkdownDocument::load(ref.absolutePath);
    if (!read) {
        emit failed(L10n::f(QStringLiteral("workspace.note.open_failed"), {readFailureText(read.error())}));
        return std::nullopt;
    }
    return std::move(*read);
}

// --- Saving and reloading

bool DocumentSession::diskCopyDiffers(const MarkdownDocument& document, const QString& path)
{
    const std::optional<QString>& known = document.lastKnownDiskChecksum();
    if (!known)
        return false;
    const auto disk = SafeFileReader::readUtf8File(path);
    if (!disk) {
        // Gone is the one case in which the file may simply be written again. A file
        // that is there but cannot be read as text (no longer UTF-8, no longer
        // readable, no longer a regular file) was changed by someone else as surely as
        // one with other text, and must not be written over unasked.
        if (disk.error().code != ENOENT)
            qCWarning(lcWorkspace).noquote()
                << "Could not compare" << path + u':' << fileErrorText(disk.error()) << "- treated as changed on disk";
        return disk.error().code != ENOENT;
    }
    return MarkdownDocument::checksum(disk->text) != *known;
}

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
    const std::shared_ptr<MarkdownDocument> document = m_tabs.document();
    const std::optional<QString> ownFile = document->fileURL();
    if (!target && !ownFile) {
        emit failed(L10n::f(QStringLiteral("workspace.error.no_file_url")));
        return false;
    }
    const QString path = absolutePath(target ? *target : *ownFile);

    // Only a save to the document's own file asks whether the file changed on disk;
    // Save As to another file was confirmed in the save panel.
    const bool toOwnFile = !target || (ownFile && PathForm::same(absolutePath(*ownFile), path));
    if (!forceOverwrite && toOwnFile && diskCopyDiffers(*document, path)) {
        setExternalChangeConflict(true);
        return false;
    }

    bindTemplateBeforeSave(*document);

    const QString content = document->content();
    // Written beside the file under a short name and moved over it, so that the old
    // text stays whole until the new one is complete, whatever the length of its name.
    if (auto written = SafeFileOps::replaceFile(path, content.toUtf8()); !written) {
        qCWarning(lcWorkspace).noquote() << "Could not save" << path + u':' << fileErrorText(written.error());
        emit failed(L10n::f(QStringLiteral("workspace.document.save_failed"), {writeFailureText(written.error())}));
        return false;
    }

    document->setFileURL(path);
    document->setTitle(FileName::withoutExtension(path));
    document->setLastModified(Timestamp::now());
    document->setIsModified(false);
    document->markClean();
    document->setLastKnownDiskChecksum(MarkdownDocument::checksum(content));
    setIsDirty(false);
    setExternalChangeConflict(false);
    AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
    return true;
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
    document->setContent(disk->text);
    document->invalidateContentCaches();
    document->setLastModified(Timestamp::now());
    document->setLastKnownDiskChecksum(MarkdownDocument::checksum(disk->text));
    document->setIsModified(false);
    document->markClean();
    setIsDirty(false);
    setExternalChangeConflict(false);
    return true;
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
