#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

#include "documents/vaultnoteref.h"

// One node of the indexed vault tree: a folder with its sub-tree, or a note. Nodes are
// immutable and hold their payload by reference, so copying a node copies a pointer
// and sub-trees are shared between copies.
class VaultTreeNode {
public:
    enum class Kind { folder, file };

    static VaultTreeNode folder(const QString& name, const QString& path, const QList<VaultTreeNode>& children);
    static VaultTreeNode file(const VaultNoteRef& ref);

    Kind kind() const;
    bool isFolder() const { return kind() == Kind::folder; }

    // Folder payload; empty for a file.
    const QString& name() const;
    const QString& path() const;
    const QList<VaultTreeNode>& children() const;
    // File payload; an empty reference for a folder.
    const VaultNoteRef& ref() const;

    // "dir:" and the folder's path, or "file:" and the note's id. Unique among the
    // children of one folder only.
    QString id() const;

    // The nodes of one level built from the notes and the folder paths below it ("/"-
    // separated; empty components are ignored): first a folder node for every distinct
    // first component, in the standard order, each carrying the level below it, then a
    // file node for every note lying at this level (the first of each note id), by
    // title in the locale's case-insensitive order, notes of equal titles in input
    // order. A folder's path is its name; a note below the top level is a copy whose
    // relativePath is the part below its folder.
    static QList<VaultTreeNode> buildTree(const QList<VaultNoteRef>& refs, const QStringList& folders);

    // The tree buildTree() makes, as places instead of nodes: every folder once, with its
    // name, its sub-folders (their places in folders) and the notes directly in it
    // (places in refs, the first of each note id), each in buildTree()'s order. Folder 0
    // is the level itself; a folder's place is always above its parent's.
    struct Shape {
        struct Folder {
            QString name;
            QList<qsizetype> folders;
            QList<qsizetype> notes;
            qsizetype parent = -1; // the folder above (-1 for the level itself)
            qsizetype row = 0; // its place among the parent's sub-folders
        };
        std::vector<Folder> folders;
        // Every folder below the level and every note placed, all depths.
        qsizetype rowCount() const;
    };
    static Shape shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders);

    // What the notes' relative paths alone decide of a shape: every folder with its name,
    // its parent and its sub-folders in order, and the folder of each note. A first open
    // knows the paths long before the notes' titles and ids are read, and works this out
    // meanwhile; as the notes are read and named, each folder whose notes are all named
    // has them put in order (unless they are more than a thousand), so that the shape is
    // made by the time all are.
    class Outline;
    // The outline of notes whose relative paths pathOf(i) gives, i from 0 to notes, in
    // the order of the references a shape will be made of, and of folders.
    static std::shared_ptr<Outline> outlineOf(qsizetype notes, const std::function<QStringView(qsizetype)>& pathOf,
                                              const QStringList& folders);
    // Gives the outline note's final title and id (once each note; on one thread at a
    // time).
    static void nameInOutline(Outline& outline, qsizetype note, const QString& title, const QString& noteId);
    // The same shape, from an outline of these references' relative paths (in their
    // order) and of these folders. Where every note was named as refs name it, the
    // notes' order is the outline's, but for folders of too many notes to be put in
    // order as they were named (the last of them to be named would hold the notes back),
    // which are put in order here.
    static Shape shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders, const Outline& outline);
    // That shape, made already, when every note was named in the outline as refs name it
    // and every folder's notes are in order; else null.
    static std::shared_ptr<const Shape> namedShapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders,
                                                     const Outline& outline);

private:
    struct Payload;
    explicit VaultTreeNode(std::shared_ptr<const Payload> payload);

    std::shared_ptr<const Payload> m_payload;
};
