#include "vaulttreenode.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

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
    QHash<QString, qsizetype> folderByKey; // canonical name -> number
    QList<qsizetype> folders; // in the order first met
    QSet<QString> fileKeys; // canonical note ids of the notes here
    QList<qsizetype> files; // places of the notes here, in input order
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
        GatheredFolder& entry = m_folders[size_t(folder)];
        const QString key = canonicalKey(ref.noteId);
        if (entry.fileKeys.contains(key))
            return;
        entry.fileKeys.insert(key);
        entry.files.append(note);
    }

    // Every folder's sub-folders and notes in their order.
    VaultTreeNode::Shape shape(const QList<VaultNoteRef>& refs)
    {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        VaultTreeNode::Shape result;
        result.folders.resize(m_folders.size());
        for (size_t number = 0; number < m_folders.size(); ++number) {
            GatheredFolder& entry = m_folders[number];
            std::stable_sort(entry.folders.begin(), entry.folders.end(), [this](qsizetype a, qsizetype b) {
                return TextRules::lessStandard(m_folders[size_t(a)].name, m_folders[size_t(b)].name);
            });
            std::stable_sort(entry.files.begin(), entry.files.end(), [&](qsizetype a, qsizetype b) {
                return collator.compare(refs[a].title, refs[b].title) < 0;
            });
            entry.folderByKey = {};
            entry.fileKeys = {};
        }
        for (size_t number = 0; number < m_folders.size(); ++number) {
            GatheredFolder& entry = m_folders[number];
            VaultTreeNode::Shape::Folder& folder = result.folders[number];
            folder.name = std::move(entry.name);
            folder.folders = std::move(entry.folders);
            folder.notes = std::move(entry.files);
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
        const QString key = canonicalKey(name);
        if (const auto it = m_folders[size_t(parent)].folderByKey.constFind(key);
            it != m_folders[size_t(parent)].folderByKey.cend())
            return *it;
        const qsizetype number = qsizetype(m_folders.size());
        m_folders.emplace_back();
        m_folders.back().name = name.toString();
        GatheredFolder& above = m_folders[size_t(parent)];
        above.folderByKey.insert(key, number);
        above.folders.append(number);
        return number;
    }

    std::vector<GatheredFolder> m_folders;
    QHash<QString, qsizetype> m_byRawPath;
};

} // namespace

VaultTreeNode::Shape VaultTreeNode::shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    // Names and note ids are one when canonically equivalent; the first spelling met
    // stands for them. Notes are met before folders, each list in its order. No step
    // depends on the depth of a folder: a chain of thousands of nested folders costs
    // what its paths are long.
    TreeGatherer gatherer;
    for (qsizetype note = 0; note < refs.size(); ++note) {
        const VaultNoteRef& ref = refs[note];
        const QList<QStringView> parts = components(ref.relativePath);
        if (parts.size() < 2) {
            gatherer.addFile(0, note, ref);
            continue;
        }
        // The note's folder: its path up to the last "/" before the file name.
        QStringView path = ref.relativePath;
        while (path.endsWith(u'/'))
            path.chop(1);
        const QString folderPath = path.left(path.lastIndexOf(u'/')).toString();
        gatherer.addFile(gatherer.folderAt(folderPath, components(folderPath)), note, ref);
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
