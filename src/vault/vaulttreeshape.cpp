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
    // The task holds its own copies of the lists (shared, never written to).
    shape->m_future = QtConcurrent::run(&treeShapePool(), [notes, folders, outline = std::move(outline)]() -> Result {
        QElapsedTimer timer;
        timer.start();
        auto made = std::make_shared<const VaultTreeNode::Shape>(
            outline ? VaultTreeNode::shapeOf(notes, folders, *outline) : VaultTreeNode::shapeOf(notes, folders));
        qCDebug(lcVault) << "Tree shape of" << notes.size() << "notes and" << made->folders.size() << "folders in"
                         << timer.nsecsElapsed() / 1000 << "us";
        return made;
    });
    return shape;
}

bool VaultTreeShape::isFor(const QList<VaultNoteRef>& notes, const QStringList& folders) const
{
    return notes == m_notes && folders == m_folders;
}
