#pragma once

#include <QFuture>
#include <QList>
#include <QStringList>
#include <memory>

#include "documents/vaultnoteref.h"
#include "vaulttreenode.h"

// The shape of the indexed vault tree (VaultTreeNode::shapeOf) for one list of notes and
// folders, worked out on a thread of its own as soon as the lists are known (or at once,
// when an outline has it ready), so that the sidebar only turns the finished shape into
// rows. The lists are held (shared) until the object goes.
class VaultTreeShape {
public:
    using Result = std::shared_ptr<const VaultTreeNode::Shape>;

    // With outline, the outline of these lists (VaultTreeNode::outlineOf) made already.
    static std::shared_ptr<const VaultTreeShape> start(const QList<VaultNoteRef>& notes, const QStringList& folders,
                                                       std::shared_ptr<const VaultTreeNode::Outline> outline = {});

    // Whether this is the shape of exactly these lists (the same notes and folders).
    bool isFor(const QList<VaultNoteRef>& notes, const QStringList& folders) const;
    const QFuture<Result>& future() const { return m_future; }

private:
    VaultTreeShape(const QList<VaultNoteRef>& notes, const QStringList& folders);

    QList<VaultNoteRef> m_notes;
    QStringList m_folders;
    QFuture<Result> m_future;
};
