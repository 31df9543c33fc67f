#include "linkrewritesaway.h"

#include "documents/textedit.h"
#include "vaultfileoperations.h"
#include "workspacelog.h"

namespace {
QString queueName()
{
    return QStringLiteral("linkRewritesAway");
}
} // namespace

LinkRewritesAway::LinkRewritesAway(MarkdownDocument& document)
    : QObject(&document)
    , m_document(document)
{
    setObjectName(queueName());
    connect(&m_job, &DocumentTextJob::outdated, this, [this] {
        if (m_queue.empty())
            return;
        if (++m_rounds < roundsAway) {
            runFront();
            return;
        }
        qCDebug(lcWorkspace) << "A rename's links found on the window's thread after" << m_rounds
                             << "texts edited while they were read";
        take((*m_queue.front().links)(m_document.content()), QString());
    });
}

LinkRewritesAway* LinkRewritesAway::find(const MarkdownDocument& document)
{
    return document.findChild<LinkRewritesAway*>(queueName(), Qt::FindDirectChildrenOnly);
}

void LinkRewritesAway::append(MarkdownDocument& document, Rewrite rewrite)
{
    LinkRewritesAway* queue = find(document);
    if (!queue)
        queue = new LinkRewritesAway(document);
    document.keepLinksRewritten(rewrite.links);
    if (rewrite.fileChecksum)
        document.setLastKnownDiskChecksum(*rewrite.fileChecksum);
    queue->m_queue.push_back(std::move(rewrite));
    if (queue->m_queue.size() == 1)
        queue->runFront();
}

void LinkRewritesAway::runFront()
{
    m_job.run(&m_document, [this, links = m_queue.front().links](const QString& text) -> DocumentTextJob::Apply {
        QList<TextEdit> edits = (*links)(text);
        QString result = edits.isEmpty() ? QString() : TextEdits::applied(text, edits);
        return [this, edits = std::move(edits), result = std::move(result)] { take(edits, result); };
    });
}

void LinkRewritesAway::take(const QList<TextEdit>& edits, const QString& result)
{
    Rewrite rewrite = std::move(m_queue.front());
    m_queue.pop_front();
    m_rounds = 0;
    // A save meanwhile wrote the file anew (through the links kept): the file written
    // by the rename is no longer the one the document stands on.
    const bool onFile = rewrite.fileChecksum && m_document.lastKnownDiskChecksum() == rewrite.fileChecksum;
    VaultFileOperations::takeRewrite(m_document, edits, rewrite.links,
                                     onFile ? rewrite.fileChecksum : std::nullopt, result,
                                     onFile ? rewrite.fileText : QString());
    if (!m_queue.empty())
        runFront();
}
