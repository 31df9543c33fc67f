#include "vaulttreenode.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <tuple>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/textrules.h"

struct VaultTreeNode::Payload {
    Kind kind = Kind::folder;
    QString name;
    QString path;
    QList<VaultTreeNode> children;
    VaultNoteRef ref;

    ~Payload();
};

VaultTreeNode::Payload::~Payload()
{
    // A deep chain of folders goes one level at a time, not by destructors nested as
    // deep as the chain: the sub-trees that only this node holds are taken out first.
    QList<VaultTreeNode> pending = std::move(children);
    while (!pending.isEmpty()) {
        const VaultTreeNode node = pending.takeLast();
        if (node.m_payload.use_count() == 1 && node.isFolder())
            pending.append(std::move(const_cast<Payload&>(*node.m_payload).children));
    }
}

VaultTreeNode::VaultTreeNode(std::shared_ptr<const Payload> payload)
    : m_payload(std::move(payload))
{
}

VaultTreeNode VaultTreeNode::folder(const QString& name, const QString& path, const QList<VaultTreeNode>& children)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::folder;
    payload->name = name;
    payload->path = path;
    payload->children = children;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode VaultTreeNode::file(const VaultNoteRef& ref)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::file;
    payload->ref = ref;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode::Kind VaultTreeNode::kind() const
{
    return m_payload->kind;
}

const QString& VaultTreeNode::name() const
{
    return m_payload->name;
}

const QString& VaultTreeNode::path() const
{
    return m_payload->path;
}

const QList<VaultTreeNode>& VaultTreeNode::children() const
{
    return m_payload->children;
}

const VaultNoteRef& VaultTreeNode::ref() const
{
    return m_payload->ref;
}

QString VaultTreeNode::id() const
{
    if (isFolder())
        return QStringLiteral("dir:") + m_payload->path;
    return QStringLiteral("file:") + m_payload->ref.noteId;
}

namespace {

QList<QStringView> components(QStringView path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The key under which names and note ids are one: the canonical form, which for plain
// ASCII is the text itself (shared, not copied, when it is a string already).
QString canonicalKey(const QString& text)
{
    return isAscii(text) ? text : TextRules::canonical(text);
}

QString canonicalKey(QStringView text)
{
    return isAscii(text) ? text.toString() : TextRules::canonical(text);
}

// One folder while the tree is gathered: every folder exists once, whatever its depth,
// and knows its sub-folders and the notes directly in it. Folders are numbered in the
// order they are first met, so a folder's number is always above its parent's.
struct GatheredFolder {
    QString name; // as first met
    QString key; // the canonical name, which orders the folders
    qsizetype parent = -1;
    QList<qsizetype> folders; // in the order first met
    QList<qsizetype> files; // places of the notes here, in input order
};

// A note placed in a folder, with the hash of its canonical id: notes of one folder whose
// ids are one are found by sorting these, not by a set of ids per folder.
struct PlacedNote {
    size_t idHash;
    qsizetype folder;
    qsizetype note;
};

class TreeGatherer {
public:
    TreeGatherer() { m_folders.emplace_back(); } // the level being built

    // The folder at the end of the path (the level itself for no components), made
    // with every folder above it as needed. rawPath is the path as given, for finding
    // a folder met before without looking at its components again.
    qsizetype folderAt(const QString& rawPath, const QList<QStringView>& parts)
    {
        if (parts.isEmpty())
            return 0;
        // The input lists every folder of a deep chain with its full path: a path whose
        // parent was met before costs one step, not one per level.
        qsizetype folder = 0;
        qsizetype first = 0;
        const bool plain = rawPath.size() == partsLength(parts) + parts.size() - 1;
        if (plain) {
            if (const auto it = m_byRawPath.constFind(rawPath); it != m_byRawPath.cend())
                return *it;
            if (parts.size() > 1) {
                const qsizetype parentLength = rawPath.size() - parts.last().size() - 1;
                if (const auto it = m_byRawPath.constFind(rawPath.left(parentLength)); it != m_byRawPath.cend()) {
                    folder = *it;
                    first = parts.size() - 1;
                }
            }
        }
        for (qsizetype i = first; i < parts.size(); ++i)
            folder = childFolder(folder, parts[i]);
        if (plain)
            m_byRawPath.insert(rawPath, folder);
        return folder;
    }

    void addFile(qsizetype folder, qsizetype note, const VaultNoteRef& ref)
    {
        m_folders[size_t(folder)].files.append(note);
        m_placed.push_back({qHash(canonicalKey(ref.noteId)), folder, note});
    }

    // Every folder's sub-folders and notes in their order.
    VaultTreeNode::Shape shape(const QList<VaultNoteRef>& refs)
    {
        dropRepeatedIds(refs);
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        VaultTreeNode::Shape result;
        result.folders.resize(m_folders.size());
        for (size_t number = 0; number < m_folders.size(); ++number) {
            GatheredFolder& entry = m_folders[number];
            // The keys are canonical already: they compare in the standard order as they are.
            std::stable_sort(entry.folders.begin(), entry.folders.end(), [this](qsizetype a, qsizetype b) {
                return TextRules::compareCanonical(m_folders[size_t(a)].key, m_folders[size_t(b)].key) < 0;
            });
            std::stable_sort(entry.files.begin(), entry.files.end(), [&](qsizetype a, qsizetype b) {
                return collator.compare(refs[a].title, refs[b].title) < 0;
            });
            VaultTreeNode::Shape::Folder& folder = result.folders[number];
            folder.name = std::move(entry.name);
            folder.parent = entry.parent;
            folder.folders = std::move(entry.folders);
            folder.notes = std::move(entry.files);
            entry.key = {};
        }
        for (VaultTreeNode::Shape::Folder& folder : result.folders) {
            for (qsizetype row = 0; row < folder.folders.size(); ++row)
                result.folders[size_t(folder.folders[row])].row = row;
        }
        m_folders.clear();
        return result;
    }

private:
    static qsizetype partsLength(const QList<QStringView>& parts)
    {
        qsizetype length = 0;
        for (const QStringView part : parts)
            length += part.size();
        return length;
    }

    qsizetype childFolder(qsizetype parent, QStringView name)
    {
        QString key = canonicalKey(name);
        const auto it = m_childByKey.constFind(std::pair(parent, key));
        if (it != m_childByKey.cend())
            return *it;
        const qsizetype number = qsizetype(m_folders.size());
        m_folders.emplace_back();
        GatheredFolder& made = m_folders.back();
        made.name = name.toString();
        made.parent = parent;
        m_folders[size_t(parent)].folders.append(number);
        m_childByKey.insert(std::pair(parent, key), number);
        made.key = std::move(key);
        return number;
    }

    // Of the notes of one folder whose ids are canonically one, the first in input order
    // stays.
    void dropRepeatedIds(const QList<VaultNoteRef>& refs)
    {
        std::sort(m_placed.begin(), m_placed.end(), [](const PlacedNote& a, const PlacedNote& b) {
            return std::tie(a.folder, a.idHash, a.note) < std::tie(b.folder, b.idHash, b.note);
        });
        QSet<qsizetype> dropped;
        std::vector<qsizetype> kept;
        for (size_t start = 0; start < m_placed.size();) {
            size_t end = start + 1;
            while (end < m_placed.size() && m_placed[end].folder == m_placed[start].folder
                   && m_placed[end].idHash == m_placed[start].idHash)
                ++end;
            kept.assign(1, m_placed[start].note);
            for (size_t i = start + 1; i < end; ++i) {
                const QString& id = refs[m_placed[i].note].noteId;
                const bool repeated = std::any_of(kept.cbegin(), kept.cend(), [&](qsizetype note) {
                    return TextRules::canonicallyEqual(refs[note].noteId, id);
                });
                if (repeated)
                    dropped.insert(m_placed[i].note);
                else
                    kept.push_back(m_placed[i].note);
            }
            start = end;
        }
        m_placed = {};
        if (dropped.isEmpty())
            return;
        for (GatheredFolder& folder : m_folders)
            folder.files.removeIf([&](qsizetype note) { return dropped.contains(note); });
    }

    std::vector<GatheredFolder> m_folders;
    QHash<std::pair<qsizetype, QString>, qsizetype> m_childByKey; // (parent, canonical name)
    QHash<QString, qsizetype> m_byRawPath;
    std::vector<PlacedNote> m_placed;
};

} // namespace

qsizetype VaultTreeNode::Shape::rowCount() const
{
    qsizetype count = folders.empty() ? 0 : qsizetype(folders.size()) - 1;
    for (const Folder& folder : folders)
        count += folder.notes.size();
    return count;
}

VaultTreeNode::Shape VaultTreeNode::shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    // Names and note ids are one when canonically equivalent; the first spelling met
    // stands for them. Notes are met before folders, each list in its order. No step
    // depends on the depth of a folder: a chain of thousands of nested folders costs
    // what its paths are long.
    TreeGatherer gatherer;
    // Notes come mostly in the order of their paths: the notes of one folder follow each
    // other, and the folder found for one serves the next without a look-up.
    QStringView lastPath;
    qsizetype lastFolder = -1;
    for (qsizetype note = 0; note < refs.size(); ++note) {
        const VaultNoteRef& ref = refs[note];
        // The note's folder: its path up to the last "/" before the file name. A path
        // without a folder component holds the note at this level.
        QStringView path = ref.relativePath;
        while (path.endsWith(u'/'))
            path.chop(1);
        const QStringView folderPath = path.left(qMax<qsizetype>(path.lastIndexOf(u'/'), 0));
        if (std::all_of(folderPath.begin(), folderPath.end(), [](QChar c) { return c == u'/'; })) {
            gatherer.addFile(0, note, ref);
            continue;
        }
        if (lastFolder < 0 || folderPath != lastPath) {
            const QString rawPath = folderPath.toString();
            lastFolder = gatherer.folderAt(rawPath, components(rawPath));
            lastPath = folderPath;
        }
        gatherer.addFile(lastFolder, note, ref);
    }
    for (const QString& folder : folders)
        gatherer.folderAt(folder, components(folder));
    return gatherer.shape(refs);
}

QList<VaultTreeNode> VaultTreeNode::buildTree(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    Shape shape = shapeOf(refs, folders);
    // Built from the deepest folders up, so that every folder's sub-tree is complete
    // before the folder itself is made.
    std::vector<QList<VaultTreeNode>> levels(shape.folders.size());
    for (qsizetype number = qsizetype(shape.folders.size()) - 1; number >= 0; --number) {
        const Shape::Folder& entry = shape.folders[size_t(number)];
        QList<VaultTreeNode>& nodes = levels[size_t(number)];
        nodes.reserve(entry.folders.size() + entry.notes.size());
        for (const qsizetype child : entry.folders) {
            const QString& name = shape.folders[size_t(child)].name;
            nodes.append(VaultTreeNode::folder(name, name, std::exchange(levels[size_t(child)], {})));
        }
        for (const qsizetype note : entry.notes) {
            if (number == 0) {
                nodes.append(VaultTreeNode::file(refs[note]));
                continue;
            }
            // Below the top level a note carries the part of its path below its folder.
            VaultNoteRef copy = refs[note];
            copy.relativePath = components(copy.relativePath).last().toString();
            nodes.append(VaultTreeNode::file(copy));
        }
    }
    return std::move(levels.front());
}
