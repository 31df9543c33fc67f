// The current document between disk and its tab: loading a file into a tab, saving
// with the test for changes made on disk by someone else, reloading, and recording
// edits of the text and the title.

#include "workspaceviewmodel.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

#include "documents/filename.h"
#include "documents/frontmatter.h"
#include "documents/safefilereader.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"

namespace {

QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// "Dokument "name"", the start of every message about a file that could not be loaded.
QString documentNamed(const QString& path)
{
    return QStringLiteral("Dokument \"") + FileName::lastComponent(path) + u'"';
}

// Writes the bytes in place of the file at path in one step: a temporary file beside
// it is filled and then renamed over it, so the old file stays whole until the new
// one is complete. The reason of a failure otherwise.
std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(reason);
    }
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace

QString WorkspaceViewModel::describeFileError(const FileError& error)
{
    if (!error.message.isEmpty())
        return error.message;
    return QStringLiteral("POSIX Code ") + QString::number(error.code);
}

std::optional<std::shared_ptr<MarkdownDocument>> WorkspaceViewModel::readDocumentForLoading(const QString& requested)
{
    const QString path = absolutePath(requested);
    if (!QFileInfo::exists(path)) {
        QList<RecentDocument> recent = AppSettings::shared().recentDocuments();
        recent.removeIf([&](const RecentDocument& entry) { return entry.path == path || entry.path == requested; });
        AppSettings::shared().setRecentDocuments(recent);
        setErrorMessage(documentNamed(path) + QStringLiteral(" existiert nicht mehr unter ") + path
                        + QStringLiteral(" — Eintrag wurde entfernt."));
        return std::nullopt;
    }
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        setErrorMessage(documentNamed(path)
                        + QStringLiteral(" ist nicht lesbar (Berechtigung fehlt). Bitte im Finder pruefen."));
        return std::nullopt;
    }
    auto loaded = MarkdownDocument::load(path);
    if (!loaded) {
        setErrorMessage(documentNamed(path) + QStringLiteral(" konnte nicht geladen werden: ")
                        + describeFileError(loaded.error()));
        return std::nullopt;
    }
    return std::move(*loaded);
}

void WorkspaceViewModel::loadDocument(const QString& path)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    if (auto document = readDocumentForLoading(path)) {
        const std::shared_ptr<MarkdownDocument> loaded = *document;
        appendOrActivateTab(loaded, vaultNoteAt(*loaded->fileURL()));
        AppSettings::shared().addRecentDocument(loaded->fileURL(), loaded->title());
    }
    setIsLoading(false);
}

bool WorkspaceViewModel::diskCopyDiffers(const MarkdownDocument& document, const QString& path)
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
        return disk.error().code != ENOENT;
    }
    return MarkdownDocument::checksum(disk->text) != *known;
}

void WorkspaceViewModel::bindTemplateBeforeSave(MarkdownDocument& document)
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

void WorkspaceViewModel::saveDocument(const std::optional<QString>& target, bool forceOverwrite)
{
    const std::shared_ptr<MarkdownDocument> document = m_document;
    const std::optional<QString> ownFile = document->fileURL();
    if (!target && !ownFile) {
        setErrorMessage(L10n::f(QStringLiteral("workspace.error.no_file_url")));
        return;
    }
    const QString path = absolutePath(target ? *target : *ownFile);

    // Only a save to the document's own file asks whether the file changed on disk;
    // Save As to another file was confirmed in the save panel.
    const bool toOwnFile = !target || (ownFile && absolutePath(*ownFile) == path);
    if (!forceOverwrite && toOwnFile && diskCopyDiffers(*document, path)) {
        setExternalChangeConflict(true);
        return;
    }

    bindTemplateBeforeSave(*document);

    const QString content = document->content();
    if (auto written = writeAtomically(path, content.toUtf8()); !written) {
        setErrorMessage(QStringLiteral("Failed to save document: ") + written.error());
        return;
    }

    document->setFileURL(path);
    document->setTitle(FileName::withoutExtension(path));
    document->setLastModified(Timestamp::now());
    document->setIsModified(false);
    document->setLastKnownDiskChecksum(MarkdownDocument::checksum(content));
    setIsDirty(false);
    setExternalChangeConflict(false);
    AppSettings::shared().addRecentDocument(document->fileURL(), document->title());
    refreshVaultIfNeeded();
}

void WorkspaceViewModel::reloadFromDisk()
{
    const std::shared_ptr<MarkdownDocument> document = m_document;
    const std::optional<QString> file = document->fileURL();
    if (!file)
        return;
    const auto disk = SafeFileReader::readUtf8File(*file);
    if (!disk) {
        setErrorMessage(QStringLiteral("Failed to reload document: ") + describeFileError(disk.error()));
        return;
    }
    document->setContent(disk->text);
    document->invalidateContentCaches();
    document->setLastModified(Timestamp::now());
    document->setLastKnownDiskChecksum(MarkdownDocument::checksum(disk->text));
    document->setIsModified(false);
    setIsDirty(false);
    setExternalChangeConflict(false);
    refreshDerivedState();
}

void WorkspaceViewModel::updateContent(const QString& text)
{
    m_document->updateContent(text);
    m_document->setIsModified(true);
    setIsDirty(true);
    refreshDerivedState();
}

void WorkspaceViewModel::updateTitle(const QString& title)
{
    m_document->setTitle(title);
    m_document->setIsModified(true);
    setIsDirty(true);
    refreshDerivedState();
}

void WorkspaceViewModel::refreshVaultIfNeeded()
{
    if (m_activeVault)
        reloadVaultIndex();
}
