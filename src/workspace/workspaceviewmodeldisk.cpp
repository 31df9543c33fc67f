// WorkspaceViewModel: open documents that follow their files after the program changed
// them on disk.

#include "workspaceviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/futures.h"
#include "pathform.h"
#include "workspacelog.h"

namespace {

// An open document's file and what the document knows of it.
struct Watched {
    std::weak_ptr<MarkdownDocument> document;
    QString path;
    QString knownChecksum;
};

// What its file holds now, when that is not the text the document knows.
struct Changed {
    Watched watched;
    MarkdownDocument::FileText file;
};

bool liesIn(const QString& path, const QString& folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty())
        return false;
    return root == u"/" ? file.startsWith(u'/') : file.startsWith(root + u'/');
}

} // namespace

QFuture<void> WorkspaceViewModel::followFilesChangedOnDisk(const QString& folder)
{
    QList<Watched> watched;
    QSet<const MarkdownDocument*> seen;
    for (const WorkspaceTab& tab : openTabs()) {
        const std::shared_ptr<MarkdownDocument>& document = tab.document();
        // A document never read from its file knows no text of it to compare with.
        if (!document || !document->fileURL() || !document->lastKnownDiskChecksum() || seen.contains(document.get()))
            continue;
        seen.insert(document.get());
        watched.append({document, *document->fileURL(), *document->lastKnownDiskChecksum()});
    }
    if (watched.isEmpty())
        return QtFuture::makeReadyFuture();
    const QFuture<QList<Changed>> read = QtConcurrent::run([watched, folder] {
        QList<Changed> changed;
        for (const Watched& each : watched) {
            if (!liesIn(each.path, folder))
                continue;
            auto file = MarkdownDocument::readFile(each.path);
            if (file && file->checksum != each.knownChecksum)
                changed.append({each, std::move(*file)});
        }
        return changed;
    });
    return Futures::then(read, this, [this](const QList<Changed>& changed) {
        for (const Changed& each : changed) {
            const std::shared_ptr<MarkdownDocument> document = each.watched.document.lock();
            // Closed, saved or loaded again meanwhile, or its file being written: what was
            // read says nothing of it any more.
            if (!document || document->fileURL() != std::optional(each.watched.path)
                || document->lastKnownDiskChecksum() != std::optional(each.watched.knownChecksum))
                continue;
            if (const auto& saving = m_documents.fileBeingSaved(); saving && PathForm::same(*saving, each.watched.path))
                continue;
            const bool current = document == this->document();
            const bool edited = document->isModified() || document->differsFromCleanState()
                || (m_holdsInput && m_holdsInput(*document));
            if (edited) {
                qCInfo(lcWorkspace).noquote() << "Changed on disk under unsaved edits:" << each.watched.path;
                if (current)
                    setExternalChangeConflict(true);
                emit changedOnDiskUnderEdits(document);
                continue;
            }
            qCInfo(lcWorkspace).noquote() << "Shows the text its file took on disk:" << each.watched.path;
            DocumentSession::takeFileText(*document, each.file);
            m_vault.fileChanged(each.watched.path);
            if (current) {
                setIsDirty(false);
                setExternalChangeConflict(false);
                refreshDerivedState();
            }
        }
    });
}
