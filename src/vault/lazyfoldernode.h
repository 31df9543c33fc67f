#pragma once

#include <QList>
#include <QString>
#include <optional>

// One node of the lazy folder tree of a vault: a folder or a note file, keyed by its
// path relative to the vault folder.
struct LazyFolderNode {
    QString id; // relative path, "/"-separated; "" for the vault folder itself
    QString name; // the entry's own name; for the vault folder, the vault's name
    QString absolutePath; // the entry's full path
    bool isLeaf = false; // a note file (true) or a folder (false)
    // Absent: a folder that has not been listed yet. Present: the listed entries, empty
    // for a note file, an empty folder and a folder that could not be listed.
    std::optional<QList<LazyFolderNode>> children;
    bool isLoading = false; // a listing of this folder is under way

    // A folder that has not been listed yet.
    static LazyFolderNode folder(const QString& id, const QString& name, const QString& absolutePath);
    // A note file: a leaf with an empty list of children.
    static LazyFolderNode note(const QString& id, const QString& name, const QString& absolutePath);

    // All six fields; children compared deeply, in order.
    bool operator==(const LazyFolderNode& other) const;
};

// Covers id, name, absolutePath, isLeaf, whether children are present and, when they
// are, their count and each child in turn, then isLoading.
size_t qHash(const LazyFolderNode& node, size_t seed = 0);
