#include "vaulttreeshape.h"

#include "vaultlog.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A thread of its own: the shared pool is taken by the search's text index at the time a
// vault's notes are published, and the tree's shape is what the first paint waits for.
QThreadPool& treeShapePool()
{
    // Never destroyed: a shape still being worked out at exit is simply dropped.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// An outline holds a name, a key and lists for every folder, and the titles and ids of
// every note: thousands of blocks, freed on a thread of the shared pool rather than where
// the sidebar waits.
void releaseOutline(std::shared_ptr<const VaultTreeNode::Outline> outline)
{
    if (outline && outline.use_count() == 1)
        QThreadPool::globalInstance()->start([gone = std::move(outline)] {});
}

} // namespace

VaultTreeShape::VaultTreeShape(const QList<VaultNoteRef>& notes, const QStringList& folders)
    : m_notes(notes)
    , m_folders(folders)
{
}

std::shared_ptr<const VaultTreeShape> VaultTreeShape::start(const QList<VaultNoteRef>& notes,
                                                             const QStringList& folders,
                                                             std::shared_ptr<const VaultTreeNode::Outline> outline)
{
    auto shape = std::shared_ptr<VaultTreeShape>(new VaultTreeShape(notes, folders));
    // An outline in which the scan named every note holds the shape made already: it
    // serves at once.
    if (outline) {
        if (Result named = VaultTreeNode::namedShapeOf(notes, folders, *outline)) {
            shape->m_future = QtFuture::makeReadyFuture(std::move(named));
            releaseOutline(std::move(outline));
            return shape;
        }
    }
    // The task holds its own copies of the lists (shared, never written to).
    shape->m_future =
        QtConcurrent::run(&treeShapePool(), [notes, folders, outline = std::move(outline)]() mutable -> Result {
            QElapsedTimer timer;
            timer.start();
            auto made = std::make_shared<const VaultTreeNode::Shape>(
                outline ? VaultTreeNode::shapeOf(notes, folders, *outline) : VaultTreeNode::shapeOf(notes, folders));
            qCDebug(lcVault) << "Tree shape of" << notes.size() << "notes and" << made->folders.size()
                             << "folders in" << timer.nsecsElapsed() / 1000 << "us";
            // The future is done only once the task's captures are gone.
            releaseOutline(std::move(outline));
            return made;
        });
    return shape;
}

bool VaultTreeShape::isFor(const QList<VaultNoteRef>& notes, const QStringList& folders) const
{
    return notes == m_notes && folders == m_folders;
}
