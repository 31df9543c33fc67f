#include "lazyfoldernode.h"

#include <QHashFunctions>

LazyFolderNode LazyFolderNode::folder(const QString& id, const QString& name, const QString& absolutePath)
{
    return LazyFolderNode{id, name, absolutePath, false, std::nullopt, false};
}

LazyFolderNode LazyFolderNode::note(const QString& id, const QString& name, const QString& absolutePath)
{
    return LazyFolderNode{id, name, absolutePath, true, QList<LazyFolderNode>(), false};
}

bool LazyFolderNode::operator==(const LazyFolderNode& other) const
{
    // File names are compared as the file system does, code unit by code unit: two
    // names in different Unicode normal forms are two different files here.
    return id == other.id && name == other.name && absolutePath == other.absolutePath && isLeaf == other.isLeaf
        && children == other.children && isLoading == other.isLoading;
}

size_t qHash(const LazyFolderNode& node, size_t seed)
{
    seed = qHashMulti(seed, node.id, node.name, node.absolutePath, node.isLeaf, node.children.has_value());
    if (node.children) {
        seed = qHashMulti(seed, node.children->size());
        for (const LazyFolderNode& child : *node.children)
            seed = qHash(child, seed);
    }
    return qHashMulti(seed, node.isLoading);
}
